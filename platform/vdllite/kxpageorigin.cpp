#include "kxpageorigin.h"

namespace {
int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}
} // namespace

KxPageOrigin KxPageOrigin::fromUrl(const QUrl& url)
{
    KxPageOrigin origin;
    if (!url.isValid())
        return origin;
    const QString scheme = url.scheme().toLower();
    const int port = defaultPort(scheme);
    if (port > 0) {
        // Network schemes name their server; without a host there is none.
        if (url.host().isEmpty())
            return origin;
        origin.m_scheme = scheme;
        origin.m_host = url.host(QUrl::FullyEncoded).toLower();
        origin.m_port = url.port(port);
        return origin;
    }
    // Local pages: one origin per scheme. Everything else (about:, data:, blob:, javascript:,
    // made-up schemes) has no origin a host could have loaded or pinned.
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc")) {
        origin.m_scheme = scheme;
        origin.m_host = url.host(QUrl::FullyEncoded).toLower();
    }
    return origin;
}

QString KxPageOrigin::toString() const
{
    if (isOpaque())
        return QStringLiteral("null");
    // An IPv6 address is written in brackets, as in a URL.
    const QString host = m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    if (m_port < 0)
        return m_scheme + (m_scheme == QLatin1String("qrc") ? QStringLiteral(":") : QStringLiteral("://") + host);
    QString text = m_scheme + QStringLiteral("://") + host;
    if (m_port != defaultPort(m_scheme))
        text += QLatin1Char(':') + QString::number(m_port);
    return text;
}

QUrl KxPageOrigin::toUrl() const
{
    return isOpaque() ? QUrl() : QUrl(toString() + (m_scheme == QLatin1String("qrc") ? QStringLiteral("/") : QString()));
}

bool KxPageOrigin::operator==(const KxPageOrigin& other) const
{
    return !isOpaque() && m_scheme == other.m_scheme && m_host == other.m_host && m_port == other.m_port;
}
