/*
 * Provides the base JS API object whose page methods share answer helpers, form and cookie
 * encoders, and a network access manager owned by this object. httpGet and httpPost check the URL
 * and start a reply parented to that manager. They answer the call ok at once and later pass the
 * outcome to the page's callback through callbackToDocument, with the document generation read at
 * send time. pendingWork and documentChanged both walk the manager's reply children: the first
 * counts running requests and the second aborts them. The account methods answer as if nobody is
 * logged in, and the widget-opening methods rely on a subclass's createNewUrlWidget.
 */
#include "kxcommonjsapi.h"

#include "jsonhelper.h"
#include "kxjsapiconstants.h"
#include "kxjsapiutilhandler.h"
#include "net/khttpreply.h"
#include "kxwebviewcontainer.h"
#include "kxwebviewjscontext.h"
#include "krt/krt.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWidget>
#include <QUrl>
#include <QUuid>

namespace vdllite {

KxCommonJsApi::KxCommonJsApi(KxWebViewContainer* container)
    : KxWebViewAsynJSObject(container)
    , m_networkAccessManager(new QNetworkAccessManager(this))
{
    // The jar is a child of the manager, so it lives and goes with it, and every request through
    // this manager shares its cookies.
    m_networkAccessManager->setCookieJar(new QNetworkCookieJar(m_networkAccessManager));
}

KxCommonJsApi::~KxCommonJsApi() = default;

void KxCommonJsApi::init()
{
}

QWidget* KxCommonJsApi::createNewUrlWidget(QWidget*, int, int, bool, bool)
{
    return nullptr;
}

QString KxCommonJsApi::getLocalStoragePath() const
{
    // A fixed relative path under the directory that krt::dirs::officeData returns.
    return krt::dirs::officeData() + QStringLiteral("/KZembaCommon/localstorage.db");
}

QString KxCommonJsApi::getSkinConfigPath() const
{
    // Empty by default: the base class has no skin configuration.
    return QString();
}

void KxCommonJsApi::setResult(KxWebViewJSContext& context, const QVariantMap& result)
{
    context.result() = JsonHelper::variantToJsonValue(result);
}

void KxCommonJsApi::setResult(KxWebViewJSContext& context, const QVariant& result)
{
    context.result() = JsonHelper::variantToJsonValue(result);
}

QString KxCommonJsApi::formatResult(const QVariant& value) const
{
    return formatResult(QString::fromLatin1(g_str_result), value);
}

QString KxCommonJsApi::formatResult(const QString& key, const QVariant& value) const
{
    Json::Value answer(Json::objectValue);
    answer[g_str_callstatus] = g_str_ok;
    // The key goes in as UTF-8 through toStdString.
    answer[key.toStdString()] = JsonHelper::variantToJsonValue(value);
    return JsonHelper::jsonValueToString(answer);
}

QList<QNetworkCookie> KxCommonJsApi::organizeCookieData(const QVariantMap& cookies) const
{
    // Entries with an empty name are dropped; values pass through QVariant::toString and go out as
    // UTF-8 bytes.
    QList<QNetworkCookie> list;
    for (auto it = cookies.begin(); it != cookies.end(); ++it) {
        if (it.key().isEmpty())
            continue;
        list.append(QNetworkCookie(it.key().toUtf8(), it.value().toString().toUtf8()));
    }
    return list;
}

// Containers become JSON text, byte arrays pass unchanged, and anything else goes through
// toString; the caller percent-encodes the result.
static QByteArray formValue(const QVariant& value)
{
    const int type = value.userType();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList
        || type == QMetaType::QStringList) {
        return JsonHelper::jsonValueToString(JsonHelper::variantToJsonValue(value)).toUtf8();
    }
    if (type == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

QByteArray KxCommonJsApi::organizePostData(const QVariantMap& data) const
{
    // QVariantMap iterates in key order, so {"b": "x y", "a": "1&2"} becomes a=1%262&b=x%20y.
    // toPercentEncoding escapes everything except letters, digits and -._~.
    QByteArray body;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!body.isEmpty())
            body.append('&');
        body.append(it.key().toUtf8().toPercentEncoding());
        body.append('=');
        body.append(formValue(it.value()).toPercentEncoding());
    }
    return body;
}

QString KxCommonJsApi::errorCodeString(int code)
{
    return QString::number(code);
}

QNetworkAccessManager* KxCommonJsApi::networkAccessManager() const
{
    return m_networkAccessManager;
}

void KxCommonJsApi::onVipInfoChange(const QVariantMap&)
{
}

void KxCommonJsApi::login(KxWebViewJSContext&)
{
    // Each log-in replaces the previous id, so only the latest one is kept.
    m_confirmId = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void KxCommonJsApi::logout(KxWebViewJSContext&)
{
}

namespace {
// Given to setTransferTimeout, which cancels a transfer that moves no data for this long.
const int kHttpTimeoutMs = 30000;
// 8 MiB, compared with the bytes received so far in downloadProgress.
const qint64 kHttpBodyLimit = 8 * 1024 * 1024;
} // namespace

static void answerOk(KxWebViewJSContext& context, const Json::Value& value)
{
    // Marks the context ok first, then stores value under the result key.
    KxJSApiUtilHandler::setOk(context);
    context.result()[g_str_result] = value;
}

void KxCommonJsApi::checkUserLogin(KxWebViewJSContext& context)
{
    answerOk(context, false);
}

void KxCommonJsApi::getUserInfoCookie(KxWebViewJSContext& context)
{
    answerOk(context, "");
}

void KxCommonJsApi::getUserLoginInfo(KxWebViewJSContext& context)
{
    answerOk(context, Json::Value(Json::objectValue));
}

void KxCommonJsApi::httpGet(KxWebViewJSContext& context)
{
    sendHttpRequest(context, false);
}

void KxCommonJsApi::httpPost(KxWebViewJSContext& context)
{
    sendHttpRequest(context, true);
}

void KxCommonJsApi::sendHttpRequest(KxWebViewJSContext& context, bool post)
{
    const QVariantMap args = parseContextArgs(context, true);
    // StrictMode rejects malformed text instead of correcting it.
    const QUrl url(args.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only http and https URLs that have a host pass.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        KxJSApiUtilHandler::setError(context, QStringLiteral("url is not valid."));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kHttpTimeoutMs);

    QNetworkReply* reply = nullptr;
    if (post) {
        const QVariant data = args.value(QStringLiteral("data"));
        // A map is form-encoded; any other value is sent as its UTF-8 text, so missing data gives
        // an empty body.
        const QByteArray body = data.userType() == QMetaType::QVariantMap ? organizePostData(data.toMap()) : data.toString().toUtf8();
        if (!request.header(QNetworkRequest::ContentTypeHeader).isValid())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        // Sent once, and a body cut short by the connection is an error, not an answer.
        reply = KHttpReply::post(m_networkAccessManager, request, body);
    } else {
        reply = KHttpReply::get(m_networkAccessManager, request);
    }
    // Owned by the manager, as Qt's own replies are: it goes with this object, and a new
    // document aborts what the manager still has running.
    reply->setParent(m_networkAccessManager);
    // A page gets at most kHttpBodyLimit bytes; a longer answer is cut off and reported.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Abort ends the reply with a cancel error, which is below ContentAccessDenied and so
        // reaches the page as a transfer error.
        if (received > kHttpBodyLimit)
            reply->abort();
    });
    const QString callback = args.value(QStringLiteral("callback")).toString();
    const quint64 generation = context.generation();
    // The lambda's context is this object, so no callback is sent once it is gone.
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, callback]() {
        // deleteLater comes first so that every return path frees the reply.
        reply->deleteLater();
        if (callback.isEmpty())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        QVariantMap answer;
        // An HTTP status is an answer for the page; a failed transfer is an error, also when a
        // status came before the connection failed (a body cut short).
        const QNetworkReply::NetworkError error = reply->error();
        // A 404 arrives as ContentNotFoundError with a valid status, so the page gets ok with
        // status 404. A refused connection has no status and becomes an error.
        const bool transferFailed = error != QNetworkReply::NoError
            && (!status.isValid() || error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure);
        if (transferFailed) {
            answer.insert(QLatin1String(g_str_callstatus), QLatin1String(g_str_error));
            answer.insert(QLatin1String(g_str_errormsg), reply->errorString());
        } else {
            answer.insert(QLatin1String(g_str_callstatus), QLatin1String(g_str_ok));
            answer.insert(QLatin1String(g_str_result),
                          QVariantMap{{QStringLiteral("status"), status.toInt()},
                                      {QStringLiteral("response"), QString::fromUtf8(reply->readAll())}});
        }
        callbackToDocument(generation, callback, JsonHelper::variantMapSerialize(answer), false);
    });
    // The synchronous answer only confirms sending; the HTTP outcome travels through the callback
    // and is dropped when there is none.
    KxJSApiUtilHandler::setOk(context);
}

KxWebViewAsynJSObject::PendingWork KxCommonJsApi::pendingWork() const
{
    PendingWork work = KxWebViewAsynJSObject::pendingWork();
    // Finished replies stay children until deleteLater runs, so only running ones are counted.
    const QList<QNetworkReply*> replies = m_networkAccessManager->findChildren<QNetworkReply*>();
    for (const QNetworkReply* reply : replies)
        work.requests += reply->isRunning() ? 1 : 0;
    return work;
}

void KxCommonJsApi::documentChanged(quint64 generation, bool leftOwnDocument)
{
    const QList<QNetworkReply*> replies = m_networkAccessManager->findChildren<QNetworkReply*>();
    // Every running reply is aborted before the base class handles the new generation.
    for (QNetworkReply* reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
    KxWebViewAsynJSObject::documentChanged(generation, leftOwnDocument);
}

void KxCommonJsApi::navigateOnNewWidget(KxWebViewJSContext& context)
{
    openUrlWidget(context);
}

void KxCommonJsApi::openZembaUnifyPayDlg(KxWebViewJSContext& context)
{
    openUrlWidget(context);
}

void KxCommonJsApi::openUrlWidget(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    const QUrl url(args.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
    // Unlike the HTTP methods, any scheme passes here; only an invalid or empty URL is refused.
    if (!url.isValid() || url.isEmpty()) {
        KxJSApiUtilHandler::setError(context, QStringLiteral("url is not valid."));
        return;
    }
    // Missing arguments default to 800 by 600, not modal, and resizable.
    QWidget* widget = createNewUrlWidget(widgetParent(), args.value(QStringLiteral("width"), 800).toInt(),
                                         args.value(QStringLiteral("height"), 600).toInt(),
                                         args.value(QStringLiteral("modal")).toBool(),
                                         args.value(QStringLiteral("resizable"), true).toBool());
    if (!widget) {
        KxJSApiUtilHandler::setError(context, QStringLiteral("can not create widget."));
        return;
    }
    // The widget may be a container or hold one; if it is neither, it is still shown, but nothing
    // is loaded.
    auto* view = qobject_cast<KxWebViewContainer*>(widget);
    if (!view)
        view = widget->findChild<KxWebViewContainer*>();
    if (view)
        view->loadURL(url);
    widget->show();
    KxJSApiUtilHandler::setOk(context);
}

} // namespace vdllite
