/*
 * Runs the base plug-in's plain GETs, its event-stream sessions and its plug-in installs over one
 * lazily made QNetworkAccessManager. openStream registers a Session under an "sse-N" id, and every
 * reply and timer signal later finds it again by that id, so a signal for a forgotten session does
 * nothing. For each session, bytes go from the reply through the parser into `waiting`, and from
 * there to the reader, in order. endStream queues the one last map, and flush forgets the session
 * right before handing that map over. Any handler can close or open sessions, so after each
 * delivery the session is looked up again instead of being held.
 */
#include "kzembanetworkservice.h"

#include "kzembaeventstreamparser.h"
#include "kzembafiledownload.h"
#include "kzembahttpheaders.h"

#include <net/khttpreply.h>

#include <krt/krt.h>
#include <krt/kruntimeconfig.h>
#include <vanta/kvantapluginchecker.h>
#include <vdllite/kxloggerlite.h>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

namespace {

const QString kLogModule = QStringLiteral("KZembaBase");
// Error code of a stream that sent nothing for its time-out (QNetworkReply::TimeoutError).
constexpr int kTimeoutCode = 4;
// Error code of a stream whose event grew too large.
constexpr int kOverflowCode = 99;

// Builds the last map of a failed stream; `httpStatus` is 0 when no answer came.
QVariantMap errorDelivery(const QString& sessionId, int code, const QString& message, int httpStatus)
{
    return {{QStringLiteral("session_id"), sessionId},
            {QStringLiteral("error"), code},
            {QStringLiteral("errormsg"), message},
            {QStringLiteral("httpStatusCode"), httpStatus}};
}

} // namespace

struct KZembaNetworkService::Session
{
    // Becomes null once the reply is deleted, which endStream and forget schedule with
    // deleteLater.
    QPointer<KHttpReply> reply;
    QString server;
    // Owned by the service and deleted in forget; the timer runs the connect bound first and the
    // idle time-out after that.
    QTimer* idle = nullptr;
    int timeoutMs = 0;
    // Set once the POST is out; from then on the timer measures the server's silence.
    bool sent = false;
    // Bounds an unfinished line plus an unfinished event's data at kMaxEventBytes; feed fails past
    // that.
    KZembaEventStreamParser parser{kMaxEventBytes};
    kzembanetwork::StreamHandler reader;
    // Deliveries not yet handed to a reader. waitingBytes counts their data as UTF-16 bytes (two
    // per character), and flush subtracts the same amount.
    QList<QVariantMap> waiting;
    qsizetype waitingBytes = 0;
    // The last map is queued; nothing more is read, and a second end is ignored.
    bool ended = false;
    // Status and content type have been checked; this happens once per session.
    bool checked = false;
};

KZembaNetworkService::KZembaNetworkService(QObject* parent)
    : QObject(parent)
{
}

KZembaNetworkService::~KZembaNetworkService()
{
    // The keys are copied first because forget takes entries out of the hash during the loop.
    const QStringList ids = m_sessions.keys();
    for (const QString& id : ids)
        forget(id);
}

QNetworkAccessManager* KZembaNetworkService::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

// The unnamed ints are not used. The download deletes itself with deleteLater in whichever handler
// runs, and only one of the two handlers is called.
void KZembaNetworkService::request(const QUrl& url, const QVariantMap& headers, int, const kzembanetwork::SuccessHandler& onSuccess,
                                   const kzembanetwork::FailHandler& onFail, int timeoutMs, int, int)
{
    auto* download = new KZembaFileDownload(network(), this);
    download->setHeaders(headers);
    download->setTimeout(timeoutMs);
    download->start(
        url, QString(),
        [download, onSuccess]() {
            download->deleteLater();
            if (onSuccess)
                onSuccess(download->bytes());
        },
        nullptr,
        [download, onFail](const KZembaFileDownload::Failure& failure) {
            download->deleteLater();
            kzembanetwork::FailInfo info;
            info.httpStatusCode = failure.httpStatusCode;
            info.errorCode = failure.errorCode;
            info.errorString = failure.description;
            info.body = failure.content;
            if (onFail)
                onFail(info);
        });
}

QString KZembaNetworkService::serverOf(const QUrl& url)
{
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

int KZembaNetworkService::openStreamCount(const QUrl& url) const
{
    const QString server = serverOf(url);
    int count = 0;
    // A session counts only while its reply exists and is unfinished, so ended sessions stop
    // counting even before their last map is delivered.
    for (const std::shared_ptr<Session>& session : m_sessions)
        count += session->server == server && session->reply && !session->reply->isFinished() ? 1 : 0;
    return count;
}

QString KZembaNetworkService::openStream(const QUrl& url, const QVariantMap& options, int,
                                         const kzembanetwork::SuccessHandler&, const kzembanetwork::ProgressHandler&,
                                         const kzembanetwork::FailHandler& onFail, int, int timeoutMs, int, bool)
{
    // A refused stream gets no id and no session; onFail, when set, hears the reason once, with no
    // status or code.
    const auto refuse = [&onFail](const QString& why) {
        KxLoggerLite::writeWarning(kLogModule, QStringLiteral("event stream refused: %1").arg(why));
        if (onFail) {
            kzembanetwork::FailInfo info;
            info.errorString = why;
            onFail(info);
        }
        return QString();
    };
    if (!kzembahttp::isHttpUrl(url))
        return refuse(QStringLiteral("not an http or https URL: %1").arg(url.toString()));
    // Each stream holds a connection for as long as it runs; a bound per server keeps a page
    // from holding the server's (and this process's) connections without end.
    if (openStreamCount(url) >= kMaxStreamsPerServer) {
        return refuse(QStringLiteral("too many event streams to %1: at most %2 at once")
                          .arg(serverOf(url), QString::number(kMaxStreamsPerServer)));
    }
    QNetworkRequest request(url);
    // The caller's headers go first. Content-Type is only filled in when the caller left it out,
    // but Accept and Cache-Control are always set afterwards, so they replace any given values.
    kzembahttp::applyHeaders(request, options.value(QStringLiteral("header")).toMap());
    if (!request.hasRawHeader("Content-Type")) {
        request.setRawHeader("Content-Type", options.value(QStringLiteral("bRawData")).toBool()
                                                 ? QByteArray("application/json")
                                                 : QByteArray("application/x-www-form-urlencoded"));
    }
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");

    // The pre-increment makes the first id "sse-1". The counter never goes back, so an id is not
    // reused while the service lives.
    const QString id = QStringLiteral("sse-%1").arg(++m_lastSession);
    auto session = std::make_shared<Session>();
    session->server = serverOf(url);
    session->timeoutMs = timeoutMs;
    // A connection of its own: the stream never waits behind other requests, and its POST is
    // sent once, on a connection no earlier exchange has used.
    KHttpReply* reply = KHttpReply::post(network(), request, options.value(QStringLiteral("data")).toByteArray(),
                                         KHttpReply::OwnConnection);
    reply->setParent(this);
    // A limited read buffer makes pausing work: bytes that are not read stay in the network, and
    // the server has to wait.
    reply->setReadBufferSize(kReadBufferBytes);
    session->reply = reply;
    session->idle = new QTimer(this);
    session->idle->setSingleShot(true);
    connect(session->idle, &QTimer::timeout, this, [this, id]() { onStreamTimeout(id); });
    // Until the request is out the connection has its own bound; the time-out starts then.
    session->idle->start(qMax(timeoutMs, kConnectTimeoutMs));
    connect(reply, &KHttpReply::requestSent, this, [this, id]() { onRequestSent(id); });
    // The status and headers can arrive before any body byte, so a wrong answer is caught at
    // metaDataChanged.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id]() { onStreamData(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id]() { onStreamData(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id]() { onStreamFinished(id); });
    m_sessions.insert(id, session);
    return id;
}

void KZembaNetworkService::readStream(const QString& sessionId, const kzembanetwork::StreamHandler& handler)
{
    const auto it = m_sessions.constFind(sessionId);
    if (it == m_sessions.constEnd())
        return;
    (*it)->reader = handler;
    // Any maps kept while no reader was set go out first; an unknown id is ignored.
    flush(sessionId);
    // A stream that stopped for want of a reader goes on now.
    onStreamData(sessionId);
}

void KZembaNetworkService::closeStream(const QString& sessionId)
{
    forget(sessionId);
}

void KZembaNetworkService::forget(const QString& sessionId)
{
    const std::shared_ptr<Session> session = m_sessions.take(sessionId);
    if (!session)
        return;
    // The reply is disconnected before abort, so any signal that abort raises no longer reaches
    // this service.
    delete session->idle;
    if (session->reply) {
        session->reply->disconnect(this);
        session->reply->abort();
        session->reply->deleteLater();
    }
}

void KZembaNetworkService::onRequestSent(const QString& sessionId)
{
    const std::shared_ptr<Session> session = m_sessions.value(sessionId);
    if (!session || session->ended)
        return;
    session->sent = true;
    // A time-out of 0 or less means no idle bound once the request is out; only the connect bound
    // applied before.
    if (session->timeoutMs > 0)
        session->idle->start(session->timeoutMs);
    else
        session->idle->stop();
}

void KZembaNetworkService::onStreamData(const QString& sessionId)
{
    std::shared_ptr<Session> session = m_sessions.value(sessionId);
    if (!session || session->ended || !session->reply)
        return;
    // The status attribute is only valid once headers have arrived; before that, data is read
    // unchecked until a later call sees them.
    if (!session->checked && session->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        session->checked = true;
        QNetworkReply* reply = session->reply;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The type is lowercased and checked by prefix, so "Text/Event-Stream; charset=utf-8"
        // passes.
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        if (status < 200 || status >= 300) {
            endStream(sessionId, errorDelivery(sessionId, int(QNetworkReply::ProtocolFailure),
                                               QStringLiteral("http status %1").arg(status), status));
            return;
        }
        if (!type.startsWith("text/event-stream")) {
            endStream(sessionId, errorDelivery(sessionId, int(QNetworkReply::ProtocolFailure),
                                               QStringLiteral("not an event stream: %1").arg(QString::fromLatin1(type)),
                                               status));
            return;
        }
    }
    for (;;) {
        // The check comes before each read, so a pause only starts at a boundary between reads.
        // The reply then holds the rest, and readStream calls back here to go on.
        if (!session->reader && session->waitingBytes >= kMaxWaitingBytes) {
            // Nobody reads yet: the stream waits in the network, and its silence is ours.
            session->idle->stop();
            return;
        }
        QNetworkReply* reply = session->reply;
        if (!reply || reply->bytesAvailable() <= 0)
            break;
        // Read what has arrived as it is: the parser keeps a partial line itself.
        if (!session->parser.feed(reply->read(kReadBufferBytes))) {
            endStream(sessionId, errorDelivery(sessionId, kOverflowCode, QStringLiteral("event too large"), 200));
            return;
        }
        const QVector<KZembaEventStreamParser::Event> events = session->parser.takeEvents();
        for (const KZembaEventStreamParser::Event& event : events) {
            // The size passed in matches what flush subtracts from waitingBytes: two bytes per
            // character of data.
            queue(*session, {{QStringLiteral("session_id"), sessionId},
                             {QStringLiteral("event"), event.type},
                             {QStringLiteral("id"), event.id},
                             {QStringLiteral("data"), event.data}},
                  event.data.size() * 2);
        }
        flush(sessionId);
        // The reader may have closed the stream.
        session = m_sessions.value(sessionId);
        if (!session || session->ended || !session->reply)
            return;
    }
    // Reached when everything available has been read; a finished reply ends the stream only after
    // its last events.
    if (session->reply->isFinished()) {
        onStreamFinished(sessionId);
        return;
    }
    // Every burst of data restarts the idle time-out, so only a silence as long as the time-out
    // ends the stream.
    if (session->sent && session->timeoutMs > 0)
        session->idle->start(session->timeoutMs);
}

void KZembaNetworkService::onStreamFinished(const QString& sessionId)
{
    const std::shared_ptr<Session> session = m_sessions.value(sessionId);
    if (!session || session->ended || !session->reply)
        return;
    QNetworkReply* reply = session->reply;
    // No status and not checked means the request failed before any answer, so the status reported
    // is 0.
    if (!session->checked && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Failed before any answer: report the network error, not a missing status.
        endStream(sessionId, errorDelivery(sessionId, int(reply->error()), reply->errorString(), 0));
        return;
    }
    // onStreamData comes back through its isFinished check once the bytes are drained. If it
    // pauses for want of a reader, the end waits until readStream resumes it.
    if (reply->bytesAvailable() > 0) {
        // Events still to read first; they come back here once they are all read.
        onStreamData(sessionId);
        return;
    }
    // An answer that finished before its headers were checked gets checked here. The nested call
    // may already have ended the stream, either with a wrong status or through its own call back
    // into this method, so the ended flag guards against a second last map.
    if (!session->checked) {
        onStreamData(sessionId);
        if (session->ended)
            return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A cut connection after a good status still reports the network error; only a clean end gives
    // "done".
    if (reply->error() != QNetworkReply::NoError)
        endStream(sessionId, errorDelivery(sessionId, int(reply->error()), reply->errorString(), status));
    else
        endStream(sessionId, {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("done"), true}});
}

void KZembaNetworkService::onStreamTimeout(const QString& sessionId)
{
    const std::shared_ptr<Session> session = m_sessions.value(sessionId);
    if (!session || session->ended)
        return;
    // Before the request was out, the server cannot have been silent: say what happened.
    endStream(sessionId, errorDelivery(sessionId, kTimeoutCode,
                                       session->sent ? QStringLiteral("timeout")
                                                     : QStringLiteral("connect timeout: the request was not sent"),
                                       0));
}

void KZembaNetworkService::endStream(const QString& sessionId, const QVariantMap& last)
{
    const std::shared_ptr<Session> session = m_sessions.value(sessionId);
    if (!session || session->ended)
        return;
    // The flag is set before abort and the deliveries, so every re-entrant call sees the stream as
    // ended.
    session->ended = true;
    if (session->idle)
        session->idle->stop();
    if (session->reply) {
        session->reply->disconnect(this);
        session->reply->abort();
        session->reply->deleteLater();
    }
    // The last map counts 0 bytes, matching the 0 that flush subtracts for a map without "data".
    queue(*session, last, 0);
    flush(sessionId);
}

void KZembaNetworkService::queue(Session& session, const QVariantMap& delivery, qsizetype bytes)
{
    session.waiting.append(delivery);
    session.waitingBytes += bytes;
}

void KZembaNetworkService::flush(const QString& sessionId)
{
    // The reader may close the session, or open others, from inside a delivery.
    for (;;) {
        const std::shared_ptr<Session> session = m_sessions.value(sessionId);
        // Nothing goes out while no reader is set; the maps keep their order until readStream sets
        // one.
        if (!session || !session->reader || session->waiting.isEmpty())
            return;
        const QVariantMap delivery = session->waiting.takeFirst();
        session->waitingBytes -= delivery.value(QStringLiteral("data")).toString().size() * 2;
        // The handler is copied, so the running call stays valid even when readStream replaces the
        // reader or forget drops the session during the call.
        const kzembanetwork::StreamHandler reader = session->reader;
        const bool last = session->ended && session->waiting.isEmpty();
        // The session is forgotten before its last map is handed over, so the reader already sees
        // it gone. The next turn finds no session and stops.
        if (last)
            forget(sessionId);
        reader(delivery);
    }
}

void KZembaNetworkService::preparePlugin(const QString& name, const PluginReadyHandler& onReady,
                                         const PluginProgressHandler& onProgress)
{
    // The name must be 1 to 64 characters, start with a letter, digit or underscore, and then use
    // only those characters plus "." or "-". This keeps it to a single path and config-key part.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    if (validName.match(name).hasMatch() && KVantaPluginChecker::isPluginAvailable(name)) {
        // Answered synchronously here, while the failure below is answered on a later event-loop
        // turn.
        if (onReady)
            onReady(true);
        return;
    }
    const QUrl url(krt::KRuntimeConfig::value(QStringLiteral("pluginPackages/") + name).toString());
    // An invalid name is refused here even when a package URL is configured, so no download starts
    // for it.
    if (!validName.match(name).hasMatch() || url.isEmpty()) {
        KxLoggerLite::writeWarning(kLogModule, QStringLiteral("no package for plugin %1").arg(name));
        // Tied to this service, so the answer is dropped if the service is destroyed first.
        QTimer::singleShot(0, this, [onReady]() {
            if (onReady)
                onReady(false);
        });
        return;
    }
    auto* download = new KZembaFileDownload(network(), this);
    const QString target = KVantaPluginChecker::addonLibraryPath(name);
    download->start(
        url, target,
        [download, name, onReady, onProgress]() {
            download->deleteLater();
            if (onProgress)
                onProgress(1.0);
            // Readiness is checked again after the download, so a file that landed but does not
            // pass the check answers false.
            if (onReady)
                onReady(KVantaPluginChecker::isPluginAvailable(name));
        },
        [onProgress](qint64 received, qint64 total) {
            // Without a known total no fraction is reported; success still reports 1.0.
            if (onProgress && total > 0)
                onProgress(double(received) / double(total));
        },
        [download, name, onReady](const KZembaFileDownload::Failure& failure) {
            download->deleteLater();
            // The plug-in's folder was made for the download; an empty one must not look installed.
            QDir().rmdir(QFileInfo(KVantaPluginChecker::addonLibraryPath(name)).absolutePath());
            KxLoggerLite::writeWarning(kLogModule, QStringLiteral("installing plugin %1 failed: %2")
                                                       .arg(name, failure.description));
            if (onReady)
                onReady(false);
        });
}
