#ifndef KZEMBA_VDLLITE_KXPAGEORIGIN_H
#define KZEMBA_VDLLITE_KXPAGEORIGIN_H

#include "kzembaplatform_export.h"

#include <QMetaType>
#include <QString>
#include <QUrl>

/// The origin of a document: scheme, host and port, as a browser compares them.
/// Two origins are the same only when all three are; "http://127.0.0.1:8080" and
/// "http://127.0.0.1:8081" are two origins, so are "http://localhost" and
/// "http://127.0.0.1", and so are the http and https origins of one host. The port
/// is the effective one (443 for "https://store.example/"). Documents without an
/// origin of their own (about:blank, data:, javascript:, blob:, or no URL at all)
/// have an opaque origin, which equals no origin, itself included.
class KZEMBAPLATFORM_EXPORT KxPageOrigin
{
public:
    KxPageOrigin() = default;
    static KxPageOrigin fromUrl(const QUrl& url);

    bool isOpaque() const { return m_scheme.isEmpty(); }
    const QString& scheme() const { return m_scheme; }
    const QString& host() const { return m_host; }
    // -1 for schemes without ports (file:, qrc:).
    int port() const { return m_port; }
    // Pages served over TLS; the only ones whose host a check can vouch for.
    bool isSecure() const { return m_scheme == QLatin1String("https"); }

    // "https://store.example", "http://127.0.0.1:8080", "qrc:", "file://"; "null" when opaque.
    QString toString() const;
    // A URL of the origin's root, for checks that take a URL.
    QUrl toUrl() const;

    bool operator==(const KxPageOrigin& other) const;
    bool operator!=(const KxPageOrigin& other) const { return !(*this == other); }

private:
    QString m_scheme;
    QString m_host;
    int m_port = -1;
};

Q_DECLARE_METATYPE(KxPageOrigin)

#endif
