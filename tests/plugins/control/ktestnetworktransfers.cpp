/*
 * Runs the network service's transfers on a private QNetworkAccessManager: single GETs that end in
 * a success or failure handler, and POSTed event streams tracked by session id. openStream posts
 * the body and stores a Stream entry under an id of the form sse-N. Each complete data: line of
 * the reply becomes a delivery map, and so does the reply's finish. deliver queues maps in the
 * entry's waiting list until readStream sets a handler, which then replays them in order, and it
 * hands later maps straight to that handler. closeStream erases the entry and aborts its reply,
 * and every stream method ignores ids it does not hold.
 */
#include "ktestnetworktransfers.h"

#include "ktestplugincontrol.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

namespace {

// Each entry becomes one raw header named by its key; a map value is joined as name=value pairs in
// key order, e.g. {a: 1, b: 2} gives a=1; b=2.
void applyHeaders(QNetworkRequest& request, const QVariantMap& headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.value().userType() == QMetaType::QVariantMap) {
            // A map of cookies becomes one Cookie header.
            QStringList pairs;
            const QVariantMap cookies = it.value().toMap();
            for (auto cookie = cookies.begin(); cookie != cookies.end(); ++cookie)
                pairs.append(cookie.key() + QLatin1Char('=') + cookie.value().toString());
            request.setRawHeader(it.key().toUtf8(), pairs.join(QStringLiteral("; ")).toUtf8());
        } else {
            request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
        }
    }
}

} // namespace

KTestNetworkTransfers::KTestNetworkTransfers(KTestPluginControl* control, QObject* parent)
    : QObject(parent)
    , m_control(control)
    , m_network(new QNetworkAccessManager(this))
{
}

KTestNetworkTransfers::~KTestNetworkTransfers() = default;

void KTestNetworkTransfers::request(const QUrl& url, const QVariantMap& headers, int timeoutMs,
                                    const kzembanetwork::SuccessHandler& onSuccess,
                                    const kzembanetwork::FailHandler& onFail)
{
    QNetworkRequest request(url);
    applyHeaders(request, headers);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, onSuccess, onFail]() {
        // Scheduled first, so the reply is freed after this handler on both paths; either handler
        // may be empty.
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            if (onSuccess)
                onSuccess(reply->readAll());
            return;
        }
        kzembanetwork::FailInfo info;
        info.httpStatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        info.errorCode = static_cast<int>(reply->error());
        info.errorString = reply->errorString();
        info.body = reply->readAll();
        if (onFail)
            onFail(info);
    });
}

QString KTestNetworkTransfers::openStream(const QUrl& url, const QVariantMap& options, int timeoutMs)
{
    // The network/streamOpens option, true when unset, lets a test make the open fail with an
    // empty id.
    if (!m_control->option(QStringLiteral("network/streamOpens"), true).toBool())
        return QString();
    QNetworkRequest request(url);
    applyHeaders(request, options.value(QStringLiteral("header")).toMap());
    request.setTransferTimeout(timeoutMs);
    // A body without a declared type is sent as a form.
    if (!request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QNetworkReply* reply = m_network->post(request, options.value(QStringLiteral("data")).toByteArray());

    // Pre-increment, so the first id is sse-1 and ids never repeat within one object.
    const QString id = QStringLiteral("sse-%1").arg(++m_lastSession);
    m_streams.insert(id, Stream{reply, nullptr, {}});
    connect(reply, &QNetworkReply::readyRead, this, [this, id]() { onStreamData(id); });
    connect(reply, &QNetworkReply::finished, this, [this, id]() { onStreamFinished(id); });
    return id;
}

void KTestNetworkTransfers::readStream(const QString& sessionId, const kzembanetwork::StreamHandler& handler)
{
    auto it = m_streams.find(sessionId);
    if (it == m_streams.end())
        return;
    it->handler = handler;
    // Copied and cleared before the replay. The handler is set now, so deliver hands each map
    // straight to it, and a handler that closes the stream cannot break this loop, because deliver
    // looks the id up again each time and drops the remaining maps once the entry is gone.
    const QList<QVariantMap> waiting = it->waiting;
    it->waiting.clear();
    for (const QVariantMap& delivery : waiting)
        deliver(sessionId, delivery);
}

void KTestNetworkTransfers::closeStream(const QString& sessionId)
{
    auto it = m_streams.find(sessionId);
    if (it == m_streams.end())
        return;
    // Kept before the erase, which destroys the entry; the guarded pointer is null if the reply is
    // already gone.
    QPointer<QNetworkReply> reply = it->reply;
    m_streams.erase(it);
    if (reply) {
        // Disconnected first, so the finished signal raised by the abort does not run the stream
        // lambdas.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void KTestNetworkTransfers::deliver(const QString& sessionId, const QVariantMap& delivery)
{
    auto it = m_streams.find(sessionId);
    if (it == m_streams.end())
        return;
    if (!it->handler) {
        it->waiting.append(delivery);
        return;
    }
    // Copied, so the handler survives even if it closes the stream and erases the entry it came
    // from.
    const kzembanetwork::StreamHandler handler = it->handler;
    handler(delivery);
}

void KTestNetworkTransfers::onStreamData(const QString& sessionId)
{
    const auto it = m_streams.constFind(sessionId);
    if (it == m_streams.constEnd() || !it->reply)
        return;
    QNetworkReply* reply = it->reply;
    // Only whole lines are read, and a partial line stays buffered until a later readyRead; lines
    // without the data: prefix are consumed and dropped.
    while (reply->canReadLine()) {
        const QByteArray line = reply->readLine();
        if (line.startsWith("data:")) {
            deliver(sessionId, {{QStringLiteral("session_id"), sessionId},
                                {QStringLiteral("data"), QString::fromUtf8(line.mid(5).trimmed())}});
        }
    }
}

void KTestNetworkTransfers::onStreamFinished(const QString& sessionId)
{
    const auto it = m_streams.constFind(sessionId);
    if (it == m_streams.constEnd() || !it->reply)
        return;
    QNetworkReply* reply = it->reply;
    // The entry stays in m_streams until closeStream; only the reply is released here.
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError)
        deliver(sessionId, {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("done"), true}});
    else
        deliver(sessionId, {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("error"), int(reply->error())}});
}
