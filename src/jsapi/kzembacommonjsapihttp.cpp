// KZembaCommonJsApi: the page's HTTP requests and encrypted request content.
#include "kzembacommonjsapi.h"

#include "network/khttpaccessencryptapicontent.h"
#include "network/kzembacommonhttpaccess.h"
#include "network/kzembahttplimits.h"
#include "network/kzembaservicekey.h"
#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembanetwork.h"
#include "interfaces/ikzembarequestdecorator.h"
#include "interfaces/ikzembarequestservice.h"

#include <crypto/kaesencrypt.h>
#include <crypto/krsaencrypt.h>
#include <krt/krt.h>
#include <net/khttpreply.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxloggerlite.h>

#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

// Result codes of a page's HTTP answer.
enum HttpAnswerCode { AnswerOk = 0, AnswerNotJson = 1, AnswerNetworkError = 7, AnswerTimeout = 8 };

// Walks from core lite to request service to decorator, returning null when any link is missing;
// the caller then sends the request undecorated instead of failing.
IKZembaRequestDecorator* requestDecorator()
{
    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    IKZembaRequestService* service = coreLite ? coreLite->getRequestService() : nullptr;
    return service ? service->getRequestDecorator() : nullptr;
}

// The request URL as the page meant it: "bEncode" false takes the text as already encoded.
QUrl pageUrl(const QVariantMap& args)
{
    // "bEncode" defaults to true, so by default the text is parsed tolerantly and stray characters
    // such as a space are percent-encoded; with false, the bytes must already be a valid encoded
    // URL.
    const QString text = args.value(QStringLiteral("url")).toString();
    return args.value(QStringLiteral("bEncode"), true).toBool() ? QUrl(text, QUrl::TolerantMode)
                                                                : QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
}

// The call's answer when it is refused: an error envelope with the reason.
void answerRefusal(KxWebViewJSContext& context, const QString& reason)
{
    // Replaces the whole result with a fresh object, so nothing written earlier in the call
    // survives into the envelope.
    context.result() = Json::Value(Json::objectValue);
    context.result()[g_str_callstatus] = g_str_error;
    context.result()[g_str_errormsg] = reason.toStdString();
}

// Checks what a page wants sent before anything is: the URL, its headers and its cookies. A
// refusal is the call's answer, an error envelope with the reason; true when it was refused.
bool refusePageRequest(KxWebViewJSContext& context, const QString& method, const QUrl& url, const QVariantMap& args)
{
    // The checks run in order: URL, then headers, then cookies. The first non-empty reason wins
    // and the later checks are skipped; an empty reason means the part passed.
    QString reason = KZembaHttpLimits::checkUrl(url);
    if (reason.isEmpty())
        reason = KZembaHttpLimits::checkHeaders(args.value(QStringLiteral("header")).toMap());
    if (reason.isEmpty())
        reason = KZembaHttpLimits::checkCookies(args.value(QStringLiteral("cookie")).toMap());
    if (reason.isEmpty())
        return false;
    // The log names the call, e.g. "httpPost refused, nothing sent: " followed by the reason.
    KxLoggerLite::writeWarning(QStringLiteral("KZembaCommonJsApi"),
                               QStringLiteral("%1 refused, nothing sent: %2").arg(method, reason));
    answerRefusal(context, reason);
    return true;
}

} // namespace

// Builds the URL from the arguments the same way the http calls do, then delegates.
QNetworkRequest KZembaCommonJsApi::getNetRequest(const QVariantMap& args, QNetworkAccessManager::Operation operation)
{
    return netRequest(args, pageUrl(args), operation);
}

QNetworkRequest KZembaCommonJsApi::netRequest(const QVariantMap& args, const QUrl& url,
                                              QNetworkAccessManager::Operation operation)
{
    // Only has an effect when the page also sends cookies.
    const bool eraseHisCookie = args.value(QStringLiteral("eraseHisCookie"), false).toBool();
    const QVariantMap cookies = args.value(QStringLiteral("cookie")).toMap();
    const QVariantMap headers = args.value(QStringLiteral("header")).toMap();

    QNetworkRequest request(url);

    // The jar belongs to the access manager, so cookies stored here are also sent with later
    // requests to the same URL.
    QNetworkCookieJar* jar = networkAccessManager()->cookieJar();
    if (!cookies.isEmpty()) {
        if (eraseHisCookie) {
            // Deletes every cookie the jar would send to this URL before the page's cookies are
            // stored, so the page's set replaces the old ones instead of merging with them.
            const QList<QNetworkCookie> old = jar->cookiesForUrl(url);
            for (const QNetworkCookie& cookie : old)
                jar->deleteCookie(cookie);
        }
        // The cookies are scoped to this URL.
        jar->setCookiesFromUrl(organizeCookieData(cookies), url);
    }

    // Set before the page's headers, so a page header with the same name replaces it.
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    // Each value goes through QVariant::toString, so a value it cannot convert, such as a nested
    // map, is sent as an empty header.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toString().toUtf8());
    // Without the page's own Accept-Encoding the transport would ask for gzip and deflate and
    // inflate the answer without any bound; asking for them here leaves the decoding to the
    // access, within the body limit.
    if (!request.hasRawHeader("Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
        // The attribute is set only together with the header added here; a page that names its own
        // Accept-Encoding gets neither.
        request.setAttribute(KZembaCommonHttpAccess::transportDecodingAttribute(), true);
    }

    if (krt::product::isHttpsSecurityBypass()) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }

    // The decorator works on the jar and on the page's own cookie and header maps, not on the
    // built request, and only then decorates the request itself. It does so under its own name for
    // the Qt operation.
    if (IKZembaRequestDecorator* decorator = requestDecorator()) {
        decorator->decorateCookies(networkAccessManager()->cookieJar(), cookies, request.url());
        decorator->decorateHeaders(networkAccessManager()->cookieJar(), headers, request.url());
        decorator->decorateAccount(networkAccessManager()->cookieJar(), request.url());
        const QString operationName = decorator->operationName(operation);
        decorator->decorateRequest(request, operationName, request.url());
    }
    return request;
}

void KZembaCommonJsApi::httpGet(KxWebViewJSContext& context)
{
    // An empty argument map ends the call without setting a result or sending anything.
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    // The URL is parsed once, and the same QUrl is both checked and sent, so the check sees
    // exactly what goes out.
    const QUrl url = pageUrl(args);
    if (refusePageRequest(context, QStringLiteral("httpGet"), url, args))
        return;
    const QNetworkRequest request = netRequest(args, url, QNetworkAccessManager::GetOperation);
    httpAction(KHttpReply::get(networkAccessManager(), request), args, QStringLiteral("get"));
}

void KZembaCommonJsApi::httpPost(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    const QUrl url = pageUrl(args);
    if (refusePageRequest(context, QStringLiteral("httpPost"), url, args))
        return;
    // With "bRawData" the "data" string is sent as UTF-8 as it stands; otherwise "data" is read as
    // a map and encoded by organizePostData.
    const QByteArray body = args.value(QStringLiteral("bRawData"), false).toBool()
        ? args.value(QStringLiteral("data")).toString().toUtf8()
        : organizePostData(args.value(QStringLiteral("data")).toMap());
    QNetworkRequest request = netRequest(args, url, QNetworkAccessManager::PostOperation);
    // The type Qt would send anyway, named here so that Qt does not warn about it on every post.
    if (!request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    httpAction(KHttpReply::post(networkAccessManager(), request, body), args, QStringLiteral("post"));
}

void KZembaCommonJsApi::httpDelete(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    const QUrl url = pageUrl(args);
    if (refusePageRequest(context, QStringLiteral("httpDelete"), url, args))
        return;
    const QNetworkRequest request = netRequest(args, url, QNetworkAccessManager::DeleteOperation);
    // Sends no body; only the URL, headers and cookies go out.
    httpAction(KHttpReply::deleteResource(networkAccessManager(), request), args, QStringLiteral("delete"));
}

void KZembaCommonJsApi::httpAction(QNetworkReply* reply, const QVariantMap& args, const QString& method)
{
    // Without a callback the answer is dropped, since handleHttpAccess returns early; "type"
    // defaults to "json".
    const QString callback = args.value(QStringLiteral("callback")).toString();
    const QString type = args.value(QStringLiteral("type"), QStringLiteral("json")).toString();
    // An absent timeout reaches the limits as 0, and they decide the value used.
    const int timeout = KZembaHttpLimits::timeoutFrom(args.value(QStringLiteral("timeout"), 0));

    // Has no parent; it stays alive until releaseHttpAccess schedules its deletion after done.
    auto* access = new KZembaCommonHttpAccess(reply, callback, type, timeout);
    access->setMethod(method);
    // Tags the access with the document it was made for, so callbackToDocument can tell an answer
    // meant for a document that has since been replaced.
    access->setGeneration(documentGeneration());
    // The connection and the registration both come before go(), so even a done emitted at once is
    // handled and finds the access in the set.
    connect(access, &KZembaCommonHttpAccess::done, this, &KZembaCommonJsApi::onHttpAccessDone);
    addHttpAccess(access);
    access->go();
}

void KZembaCommonJsApi::addHttpAccess(KZembaCommonHttpAccess* access)
{
    // The set answers "already there?" without walking a list of thousands in flight.
    if (access && !m_httpAccessSet.contains(access)) {
        // The set and the list are always changed together, so they hold the same accesses.
        m_httpAccessSet.insert(access);
        m_httpAccessList.append(access);
    }
}

void KZembaCommonJsApi::onHttpAccessDone(KZembaCommonHttpAccess* access)
{
    // Handled before it is released. The access is deleted only later, so it is still valid while
    // it is read.
    handleHttpAccess(access);
    releaseHttpAccess(access);
}

void KZembaCommonJsApi::releaseHttpAccess(KZembaCommonHttpAccess* access)
{
    // Requests mostly end in the order they were sent: the one to remove is near the front.
    if (m_httpAccessSet.remove(access)) {
        // The set's remove is true only for a registered access, so a second done for the same
        // access neither removes nor deletes it twice.
        m_httpAccessList.removeOne(access);
        access->deleteLater();
    }
}

void KZembaCommonJsApi::handleHttpAccess(KZembaCommonHttpAccess* access)
{
    // An access without a callback delivers nothing, but its caller still releases it.
    if (!access || access->callback().isEmpty())
        return;

    // A network error takes precedence over a timeout; code 0 means neither happened.
    int code = access->isNetworkError() ? AnswerNetworkError : access->isTimeout() ? AnswerTimeout : AnswerOk;
    const QString startTime = QString::number(access->startTime());
    // The end time is the start plus the elapsed time, e.g. a start of 1000 with 250 elapsed gives
    // "1250".
    const QString endTime = QString::number(access->startTime() + access->elapsed());
    const QByteArray& raw = access->rawResult();

    // The match is exact, so a type of "JSON" takes the raw branch below.
    if (access->type() == QLatin1String("json")) {
        QJsonValue data;
        Json::Value parsed;
        // The parse result is ignored: a failed parse leaves parsed null, which fails the
        // object-or-array test below.
        JsonHelper::parseUntrusted(raw, parsed);
        // Only a non-empty object or array counts as JSON. A body of "42", "{}" or "[]" is
        // answered with access->result() as data and code 1, but only when there was neither a
        // network error nor a timeout.
        if ((parsed.isObject() || parsed.isArray()) && !parsed.empty()) {
            data = JsonHelper::jsonValueToQJsonValue(parsed);
        } else {
            data = access->result();
            if (code == AnswerOk)
                code = AnswerNotJson;
        }
        const QJsonObject answer{
            {QStringLiteral("data"), data},
            {QStringLiteral("error_code"), errorCodeString(code)},
            {QStringLiteral("network_error_code"), access->errorCode()},
            {QStringLiteral("network_start_time"), startTime},
            {QStringLiteral("network_end_time"), endTime},
        };
        // The page receives the answer wrapped as {"result": answer}.
        callbackToDocument(access->generation(), access->callback(),
                           JsonHelper::convertQJsonToString({{QStringLiteral("result"), answer}}), false);
        return;
    }

    // Latin-1 maps each byte to one character, so high bytes and NULs reach the page one to one.
    if (!access->isNetworkError() && !access->isTimeout()) {
        // Every byte, NULs included.
        callbackToDocument(access->generation(), access->callback(), QString::fromLatin1(raw.constData(), raw.size()),
                           true);
        return;
    }
    // A failed non-JSON request still hands the page whatever raw bytes arrived before the
    // failure.
    const QVariantMap answer{
        {QStringLiteral("error_code"), errorCodeString(code)},
        {QStringLiteral("network_error_code"), access->errorCode()},
        {QStringLiteral("network_start_time"), startTime},
        {QStringLiteral("network_end_time"), endTime},
        {QStringLiteral("data"), raw},
    };
    callbackToDocument(access->generation(), access->callback(), formatResult(QStringLiteral("result"), answer), false);
}

void KZembaCommonJsApi::rsaAesEncrypt(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    // The page's "data" map is serialised to JSON text, which is what gets encrypted.
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(args.value(QStringLiteral("data")).toMap())).toJson());
    const bool urlEncode = args.value(QStringLiteral("urlEncode"), false).toBool();

    // Every failure answers {"encrypted": "error", "msg": reason} and ends the call.
    auto answerError = [this, &context](const char* message) {
        setResult(context, QVariantMap{{QStringLiteral("encrypted"), QStringLiteral("error")},
                                       {QStringLiteral("msg"), QString::fromLatin1(message)}});
    };
    if (json.isEmpty()) {
        answerError("param error");
        return;
    }
    QByteArray aesKey;
    // A fresh 32-byte AES key is made for each call, and nothing is kept between calls.
    if (!KAesEncrypt::generateAesKey(aesKey, 32)) {
        answerError("generateAesKey error");
        return;
    }
    QString sessionKey;
    // The AES key, encrypted with the service's public key, goes back to the page as "sk".
    if (!KRsaEncrypt::rsaEncrypt(kzembaServicePublicKey(), aesKey, sessionKey)) {
        answerError("rsaEncrypt error");
        return;
    }
    QByteArray plain = json.toUtf8();
    // The plain text is cut at its first NUL, the same rule KHttpAccessEncryptApiContent applies
    // to its bodies.
    const int nul = plain.indexOf('\0');
    if (nul >= 0)
        plain.truncate(nul);
    QString encrypted;
    if (!KAesEncrypt::aesEncryptCBCMode(aesKey, KHttpAccessEncryptApiContent::zeroIv(), plain, encrypted)) {
        answerError("aesEncrypt error");
        return;
    }
    // Percent-encoding is applied after encryption, to both the session key and the cipher text,
    // only when the page asks for it.
    if (urlEncode) {
        sessionKey = KHttpAccessEncryptApiContent::percentEncoded(sessionKey);
        encrypted = KHttpAccessEncryptApiContent::percentEncoded(encrypted);
    }
    setResult(context, QVariantMap{
                           {QStringLiteral("encrypted"), QStringLiteral("ok")},
                           {QStringLiteral("kv"), KHttpAccessEncryptApiContent::keyVersion()},
                           {QStringLiteral("sk"), sessionKey},
                           {QStringLiteral("len"), QString::number(json.length())},
                           {QStringLiteral("en"), encrypted},
                       });
}

void KZembaCommonJsApi::ssePost(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    // The URL text is kept raw here and parsed separately for the check and for the stream.
    const QString url = args.value(QStringLiteral("url")).toString();
    // The stream's URL is always read tolerantly, whatever "bEncode" says.
    if (refusePageRequest(context, QStringLiteral("ssePost"), QUrl(url, QUrl::TolerantMode), args))
        return;
    const QVariantMap cookies = args.value(QStringLiteral("cookie")).toMap();
    QVariantMap headers = args.value(QStringLiteral("header")).toMap();
    const bool rawData = args.value(QStringLiteral("bRawData"), false).toBool();
    const QByteArray body = rawData ? args.value(QStringLiteral("data")).toString().toUtf8()
                                    : organizePostData(args.value(QStringLiteral("data")).toMap());

    // The page's cookie map goes in as the "Cookie" header value, replacing any "Cookie" header
    // the page sent.
    headers.insert(QStringLiteral("Cookie"), cookies);
    const QVariantMap options{
        {QStringLiteral("data"), body},
        {QStringLiteral("header"), headers},
        {QStringLiteral("bRawData"), rawData},
    };

    IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
    if (!network) {
        // Without the network plugin the page gets an empty map, not an error envelope.
        setResult(context, QVariantMap());
        return;
    }
    // The service says at once why it refuses a stream (too many open to the server).
    QString refusal;
    // The refusal is captured by reference, so only a failure reported while openStream runs
    // reaches the check below.
    const QString sessionId = network->openStream(
        QUrl(url, QUrl::TolerantMode), options, 6, nullptr, nullptr,
        [&refusal](const kzembanetwork::FailInfo& info) { refusal = info.errorString; }, 0, 5000, 0, true);
    // An empty id with no reason is answered with an empty map rather than an error envelope.
    if (sessionId.isEmpty() && !refusal.isEmpty()) {
        answerRefusal(context, refusal);
        return;
    }
    if (!sessionId.isEmpty())
        m_streamSessions.insert(sessionId);
    setResult(context, sessionId.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("session_id"), sessionId}});
}

// Returns true when it has refused, after writing the error envelope as the call's answer.
bool KZembaCommonJsApi::refuseForeignStream(KxWebViewJSContext& context, const QString& sessionId)
{
    // A document reads and closes only the streams it opened itself.
    if (m_streamSessions.contains(sessionId))
        return false;
    context.result() = Json::Value(Json::objectValue);
    context.result()[g_str_callstatus] = g_str_error;
    context.result()[g_str_errormsg] = "no such stream on this page";
    return true;
}

void KZembaCommonJsApi::sseRead(KxWebViewJSContext& context)
{
    const QString sessionId = context.getValue(QStringLiteral("session_id")).toString();
    // An empty id ends the call silently, with no error envelope.
    if (sessionId.isEmpty() || refuseForeignStream(context, sessionId))
        return;
    const QString callback = context.getValue(QStringLiteral("callback"), QString()).toString();
    IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
    if (!network)
        return;
    // The stream may outlive the page's object or its document; deliveries after either is
    // gone are dropped.
    const QPointer<KZembaCommonJsApi> self(this);
    const quint64 generation = context.generation();
    // The callback and the generation are captured by value because deliveries arrive after this
    // call has returned; each delivery is serialised and sent on its own.
    network->readStream(sessionId, [self, generation, callback](const QVariantMap& delivery) {
        if (self)
            self->callbackToDocument(generation, callback, JsonHelper::variantMapSerialize(delivery), false);
    });
}

void KZembaCommonJsApi::sseClose(KxWebViewJSContext& context)
{
    const QString sessionId = context.getValue(QStringLiteral("session_id")).toString();
    if (sessionId.isEmpty() || refuseForeignStream(context, sessionId))
        return;
    // The id is forgotten even when the network plugin is gone, so later reads and closes of it
    // are refused.
    m_streamSessions.remove(sessionId);
    if (IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork())
        network->closeStream(sessionId);
}
