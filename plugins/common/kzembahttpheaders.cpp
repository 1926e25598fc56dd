/*
 * Prepares outgoing HTTP requests. applyHeaders copies a header map onto a QNetworkRequest,
 * dropping any name or value that could break the header line, and turns a nested map into one
 * "k=v; k=v" value. isHttpUrl accepts only valid http or https URLs that have a host.
 * connectTarget rewrites host and port from the "network/connectTo" rules and keeps the rest of
 * the URL.
 */
#include "kzembahttpheaders.h"

#include <krt/kruntimeconfig.h>

#include <QList>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>

namespace kzembahttp {

namespace {

bool isHeaderSafe(const QByteArray& text)
{
    // A CR, LF or NUL inside a name or value would end the header line and start another.
    return !text.contains('\n') && !text.contains('\r') && !text.contains('\0');
}

QString bareHost(const QString& host)
{
    // Strips the brackets of an IPv6 literal, so "[::1]" becomes "::1", and lowercases the result
    // to match QUrl::host, which returns IPv6 hosts without brackets.
    return host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2).toLower() : host.toLower();
}

} // namespace

void applyHeaders(QNetworkRequest& request, const QVariantMap& headers)
{
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // A name that is empty or contains ':' or a space is not a valid header name and is
        // skipped silently.
        if (name.isEmpty() || !isHeaderSafe(name) || name.contains(':') || name.contains(' '))
            continue;
        if (it.value().userType() == QMetaType::QVariantMap) {
            QList<QByteArray> pairs;
            const QVariantMap cookies = it.value().toMap();
            for (auto cookie = cookies.constBegin(); cookie != cookies.constEnd(); ++cookie) {
                const QByteArray pair = cookie.key().toUtf8() + '=' + cookie.value().toString().toUtf8();
                // Each pair is filtered on its own; a ';' would split it into two. When no pair
                // survives, no header is set at all.
                if (!cookie.key().isEmpty() && isHeaderSafe(pair) && !pair.contains(';'))
                    pairs.append(pair);
            }
            if (!pairs.isEmpty())
                request.setRawHeader(name, pairs.join("; "));
            continue;
        }
        const QByteArray value = it.value().toString().toUtf8();
        if (isHeaderSafe(value))
            request.setRawHeader(name, value);
    }
}

bool isHttpUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl connectTarget(const QUrl& url)
{
    if (!isHttpUrl(url))
        return url;
    static const QRegularExpression entry(
        QStringLiteral("\\A(\\[[^\\]]+\\]|[^:\\[\\]]+):(\\d{1,5}):(\\[[^\\]]+\\]|[^:\\[\\]]+):(\\d{1,5})\\z"));
    const int defaultPort = url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    // Without an explicit port the scheme's default is used, so a rule for port 443 matches a
    // plain https URL.
    const int port = url.port(defaultPort);
    const QStringList rules = krt::KRuntimeConfig::value(QStringLiteral("network/connectTo")).toStringList();
    for (const QString& rule : rules) {
        const QRegularExpressionMatch match = entry.match(rule.trimmed());
        // The first rule that matches wins; malformed rules and rules for other hosts or ports are
        // skipped.
        if (!match.hasMatch() || bareHost(match.captured(1)) != host || match.captured(2).toInt() != port)
            continue;
        const int toPort = match.captured(4).toInt();
        // \d{1,5} also accepts values such as 0 or 99999, so the range is checked here.
        if (toPort < 1 || toPort > 65535)
            continue;
        QUrl target(url);
        target.setHost(bareHost(match.captured(3)));
        target.setPort(toPort);
        // If the rewritten URL is invalid, the original URL is used unchanged.
        return target.isValid() ? target : url;
    }
    return url;
}

} // namespace kzembahttp
