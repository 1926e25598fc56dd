/*
 * Checks the inputs of an HTTP request against fixed bounds: the URL's scheme and host, header and
 * cookie maps, and timeouts. It also reads the configured body limit. Each check returns an empty
 * string when the input passes, and a short reason otherwise.
 */
#include "kzembahttplimits.h"

#include <krt/krt.h>

#include <QUrl>

#include <cmath>

namespace {

bool hasLineBreakOrNul(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

// One pass over a name-to-text map: count, characters and total size, in that order.
QString checkPairs(const QVariantMap& pairs, const QString& what, int maxCount, int maxBytes)
{
    if (pairs.size() > maxCount)
        return QStringLiteral("more than %1 %2s").arg(QString::number(maxCount), what);
    // The sum is 64-bit, so adding int sizes cannot overflow before the comparison. The loop stops
    // at the first pair that breaks a rule.
    qint64 total = 0;
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        const QByteArray value = it.value().toString().toUtf8();
        if (hasLineBreakOrNul(name))
            return QStringLiteral("%1 name with CR, LF or NUL").arg(what);
        if (hasLineBreakOrNul(value))
            return QStringLiteral("%1 value with CR, LF or NUL").arg(what);
        // Sizes are in UTF-8 bytes: the name "a" with the value "é" adds 1 + 2 = 3.
        total += name.size() + value.size();
        if (total > maxBytes)
            return QStringLiteral("%1s longer than %2 bytes").arg(what, QString::number(maxBytes));
    }
    return QString();
}

} // namespace

QString KZembaHttpLimits::maxBodyBytesKey()
{
    return QStringLiteral("qoxoffice/plugins/zemba/http/maxbodybytes");
}

qint64 KZembaHttpLimits::maxBodyBytes()
{
    bool ok = false;
    const qint64 configured = krt::config::value(maxBodyBytesKey()).toLongLong(&ok);
    // A missing, non-numeric, zero, negative or over-large setting falls back to
    // kDefaultMaxBodyBytes.
    return ok && configured > 0 && configured <= kMaxMaxBodyBytes ? configured : kDefaultMaxBodyBytes;
}

QString KZembaHttpLimits::checkUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("only http and https URLs are allowed");
    if (url.host().isEmpty())
        return QStringLiteral("URL without a host");
    return QString();
}

QString KZembaHttpLimits::checkHeaders(const QVariantMap& headers)
{
    return checkPairs(headers, QStringLiteral("header"), kMaxHeaderCount, kMaxHeaderBytes);
}

QString KZembaHttpLimits::checkCookies(const QVariantMap& cookies)
{
    return checkPairs(cookies, QStringLiteral("cookie"), kMaxCookieCount, kMaxCookieBytes);
}

int KZembaHttpLimits::timeoutFrom(const QVariant& value)
{
    bool ok = false;
    const double milliseconds = value.toDouble(&ok);
    if (!ok || std::isnan(milliseconds) || milliseconds <= 0)
        return 0;
    // The bound is compared before the cast, because casting infinity or an out-of-range double to
    // int is undefined. Fractions are cut: 1500.9 gives 1500.
    return milliseconds >= kMaxTimeoutMs ? kMaxTimeoutMs : static_cast<int>(milliseconds);
}

int KZembaHttpLimits::clampTimeout(qint64 milliseconds)
{
    // Negative values become 0, and larger ones become kMaxTimeoutMs.
    return static_cast<int>(qBound(qint64(0), milliseconds, qint64(kMaxTimeoutMs)));
}
