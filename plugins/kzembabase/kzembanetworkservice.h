#ifndef KZEMBA_PLUGINS_KZEMBANETWORKSERVICE_H
#define KZEMBA_PLUGINS_KZEMBANETWORKSERVICE_H

#include "interfaces/ikzembanetwork.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;

/// The base plug-in's network service. `request` is a GET whose one handler is
/// called once. `openStream` POSTs and reads the answer as an event stream; the
/// session's reader gets {"session_id", "event", "id", "data"} per event and
/// one last map: {"session_id", "done": true} when the server ends the stream,
/// or {"session_id", "error": code, "errormsg", "httpStatusCode"} on a network
/// error (a stream cut off by the connection included), an HTTP error, an answer
/// that is no event stream, or no byte for the time-out (code 4, "timeout").
///
/// Every stream has a connection of its own, opened at once: streams never wait
/// behind each other or behind other requests, and the POST goes out once, on
/// that fresh connection, never again on its own. At most kMaxStreamsPerServer
/// streams are open to one server (host and port) at a time; past that,
/// openStream refuses at once, tells `onFail` why and returns no session. The
/// time-out counts from the moment the request has been sent (before that, the
/// connection has kConnectTimeoutMs, or the time-out when longer, to come up).
///
/// The stream is read only as fast as it is delivered: the answer is taken in
/// pieces of at most kReadBufferBytes, and while no reader is registered the
/// session keeps at most about kMaxWaitingBytes of events and then stops
/// reading, so that the server waits. A stream delivered to the end ends with
/// its normal end; what a stream holds in memory stays bounded by those sizes
/// and one event of at most kMaxEventBytes (a larger one ends the stream with
/// error 99). Deliveries wait until a reader registers; the session is forgotten
/// after its last map has been delivered or on close.
/// `preparePlugin` answers ready at once for an installed shell plug-in, and
/// otherwise installs "lib<name>.so" into "<frameworks>/addons/<name>/" from the
/// URL under "pluginPackages/<name>" of the runtime configuration.
class KZembaNetworkService : public QObject, public IKZembaNetWork
{
    Q_OBJECT
public:
    static constexpr int kMaxStreamsPerServer = 32;
    static constexpr int kConnectTimeoutMs = 30 * 1000;
    // What a session takes from its connection at once.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // Events (as text bytes) a session keeps for a reader that is not there yet before it
    // stops reading the stream.
    static constexpr qsizetype kMaxWaitingBytes = qsizetype(8) * 1024 * 1024;
    // The largest event (its data and an unfinished line, as received).
    static constexpr qsizetype kMaxEventBytes = qsizetype(16) * 1024 * 1024;

    explicit KZembaNetworkService(QObject* parent = nullptr);
    ~KZembaNetworkService() override;

    void preparePlugin(const QString& name, const PluginReadyHandler& onReady,
                       const PluginProgressHandler& onProgress) override;
    void request(const QUrl& url, const QVariantMap& headers, int flag, const kzembanetwork::SuccessHandler& onSuccess,
                 const kzembanetwork::FailHandler& onFail, int timeoutMs, int flag2, int flag3) override;
    QString openStream(const QUrl& url, const QVariantMap& options, int requestKind,
                       const kzembanetwork::SuccessHandler& onFinished, const kzembanetwork::ProgressHandler& onProgress,
                       const kzembanetwork::FailHandler& onFail, int flag, int timeoutMs, int flag2,
                       bool flag3) override;
    void readStream(const QString& sessionId, const kzembanetwork::StreamHandler& handler) override;
    void closeStream(const QString& sessionId) override;

    int sessionCount() const { return m_sessions.size(); }
    // Streams whose connection is open to `url`'s host and port.
    int openStreamCount(const QUrl& url) const;

private:
    struct Session;

    static QString serverOf(const QUrl& url);
    void onRequestSent(const QString& sessionId);
    void onStreamData(const QString& sessionId);
    void onStreamFinished(const QString& sessionId);
    void onStreamTimeout(const QString& sessionId);
    void endStream(const QString& sessionId, const QVariantMap& last);
    void queue(Session& session, const QVariantMap& delivery, qsizetype bytes);
    void flush(const QString& sessionId);
    void forget(const QString& sessionId);
    QNetworkAccessManager* network();

    QPointer<QNetworkAccessManager> m_network;
    QHash<QString, std::shared_ptr<Session>> m_sessions;
    quint64 m_lastSession = 0;
};

#endif
