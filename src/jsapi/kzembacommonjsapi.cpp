/*
 * Serves the script of store pages through handlers and page methods, holding the state each
 * document starts. The constructor subscribes to user-info changes and to batch download signals,
 * and initHandlers adds this library's handlers after the base ones. Push events go out through
 * the page function named by registPushUIEventHandler; events sent earlier with
 * ensureNotifyJsActionAndData wait in m_pendingNotifications until registDone flushes them.
 * documentChanged ends what the old document started: its push handler, HTTP accesses, event
 * streams, downloads and watches. Many virtual methods here are empty defaults for subclasses to
 * fill.
 */
#include "kzembacommonjsapi.h"

#include "network/kzembacommonhttpaccess.h"
#include "resource/kzembapluginloader.h"
#include "util/kzembajsutilhandler.h"

#include "interfaces/ikzembabatchdownload.h"
#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembanetwork.h"
#include "interfaces/ikzembashellthemestylehelper.h"

#include <krt/kcoreapplication.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxloggerlite.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QDateTime>

namespace {
// Tag under which this file writes its log lines.
const char kModule[] = "KZembaCommonJsApi";
// Handlers that the core-lite plug-in makes for every store page, in registration order.
const char* const kCoreLiteHandlers[] = {"common.payment", "common.event", "common.plugin", "zemba.vanta.ai"};
} // namespace

KZembaCommonJsApi::KZembaCommonJsApi(KxWebViewContainer* container, QWidget* host)
    : vdllite::KxCommonJsApi(container)
    , m_hostWidget(host)
{
    // Without an application or a user-info source no change is ever recorded, and
    // lastUserInfoChangeTime stays 0.
    if (KCoreApplication* app = KCoreApplication::instance()) {
        if (QObject* source = app->userInfoSource())
            connect(source, SIGNAL(userInfoChange(int)), this, SLOT(onUserInfoChange(int)));
    }

    // When the batch download service is missing, no download of this object reports success,
    // failure or progress.
    if (IKZembaBatchDownload* downloads = kzemba::KZembaPluginLoader::getZembaBatchDownload()) {
        downloads->connectDownloadSuccess(this, SLOT(onResDownloadSuccess(const QString&)), 0);
        downloads->connectDownloadError(this, SLOT(onResDownloadError(const QString&, DownloadFailInfo)), 0);
        downloads->connectDownloadProgress(this, SLOT(onUpdateResDownloadProgress(const QString&, int)), 0);
    }
}

KZembaCommonJsApi::~KZembaCommonJsApi()
{
    // Requests still in flight end here unanswered; their replies are aborted.
    qDeleteAll(m_httpAccessList);
}

void KZembaCommonJsApi::initHandlers()
{
    // Base handlers first, then the subclass's resource handler, then the core-lite ones, so a
    // later setHandler with the same name takes over an earlier one.
    KxWebViewAsynJSObject::initHandlers();
    initZembaResourceHandler();

    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    // Without the core-lite plug-in the four handlers in kCoreLiteHandlers are simply not
    // registered.
    if (!coreLite)
        return;
    for (const char* name : kCoreLiteHandlers) {
        const QString handlerName = QString::fromLatin1(name);
        setHandler(handlerName, coreLite->createJsApiHandler(handlerName, this, this));
    }
}

void KZembaCommonJsApi::init()
{
    // The default path is empty; a subclass returns its own skin configuration.
    const QString skinConfigPath = getSkinConfigPath();
    if (IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite()) {
        if (IKZembaShellThemeStyleHelper* theme = coreLite->getThemeStyleHelper())
            theme->registerModule(getModuleName(), skinConfigPath);
    }
    // The base init runs only after the theme helper knows this module.
    vdllite::KxCommonJsApi::init();
}

QWidget* KZembaCommonJsApi::createNewUrlWidget(QWidget*, int, int, bool, bool)
{
    return nullptr;
}

QString KZembaCommonJsApi::getSkinConfigPath() const
{
    return QString();
}

void KZembaCommonJsApi::notifyJsActionAndDataObject(const QString& action, const QString& data)
{
    // With no handler yet the event is dropped, not queued; callers that must not lose it use
    // ensureNotifyJsActionAndData.
    if (m_pushHandler.isEmpty())
        return;
    QJsonObject event;
    event.insert(QStringLiteral("action"), action);
    // `data` is parsed as JSON text and sent as the "params" object, not as a string.
    event.insert(QStringLiteral("params"), JsonHelper::convertStringToQJson(data));
    callbackToJS(m_pushHandler, JsonHelper::convertQJsonToString(event), true);
}

void KZembaCommonJsApi::ensureNotifyJsActionAndData(const QString& action, const QString& data)
{
    if (m_pushHandler.isEmpty())
        m_pendingNotifications.append(qMakePair(action, data));
    else
        notifyJsActionAndDataObject(action, data);
}

KxWebViewAsynJSObject::PendingWork KZembaCommonJsApi::pendingWork() const
{
    // Worked case: the base reports 2 requests and three accesses are in flight, so the result is
    // 3, not 5.
    PendingWork work = vdllite::KxCommonJsApi::pendingWork();
    work.queuedPushes += m_pendingNotifications.size();
    // Every access holds one request; replies that are not the manager's own count here too.
    work.requests = qMax(work.requests, m_httpAccessList.size());
    work.streams += m_streamSessions.size();
    return work;
}

void KZembaCommonJsApi::notifyCallback(QString callbackName, QVariantMap result)
{
    // The map is wrapped in the standard answer envelope before it reaches the page function.
    callbackToJS(callbackName, formatResult(QVariant(result)), true);
}

QWidget* KZembaCommonJsApi::hostWidget() const
{
    return m_hostWidget.data();
}

KZembaJsUtilHandler* KZembaCommonJsApi::zembaUtilHandler() const
{
    // Looked up by the registered name with its trailing dot; a handler of another type gives
    // null.
    return qobject_cast<KZembaJsUtilHandler*>(findHandler(QStringLiteral("zemba.util.")));
}

QString KZembaCommonJsApi::GetModuleName() const
{
    return getModuleName();
}

QWidget* KZembaCommonJsApi::GetHostWidget() const
{
    return hostWidget();
}

void KZembaCommonJsApi::NotifyJsHidePreview()
{
    notifyJsHidePreview();
}

void KZembaCommonJsApi::CallbackToJS(QString name, QString json, bool flag)
{
    callbackToJS(name, json, flag);
}

void KZembaCommonJsApi::notifyJsHidePreview()
{
}

QString KZembaCommonJsApi::getModuleName() const
{
    return QStringLiteral("zemba");
}

QString KZembaCommonJsApi::getModuleVersion() const
{
    return QStringLiteral("0.0.0.0");
}

QString KZembaCommonJsApi::getFeedBackUrl() const
{
    return QString();
}

void KZembaCommonJsApi::applyLocalRes(const ResourceInfo&)
{
}

void KZembaCommonJsApi::beforeOpenZembaResourceShop()
{
}

void KZembaCommonJsApi::registPushUIEventHandler(KxWebViewJSContext& context)
{
    // A call with no readable arguments leaves any earlier handler and the queue untouched.
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    // Only a JSON string naming a page function: a number or a bool would otherwise become a
    // function name of its own, and the queued events would be lost on it.
    const QVariant value = args.value(QStringLiteral("handler"));
    const QString handler = value.userType() == QMetaType::QString ? value.toString() : QString();
    // A rejected name keeps the previous handler in place.
    if (!KxWebViewContainer::isValidCallbackName(handler))
        return;
    // The handler must be set before registDone, because the flush sends through
    // notifyJsActionAndDataObject, which drops events while m_pushHandler is empty.
    m_pushHandlerRegistered = true;
    m_pushHandler = handler;
    registDone();
}

void KZembaCommonJsApi::notifyWebPageInitialed(KxWebViewJSContext&)
{
    // Both this method and webLoadFinish emit the same signal, so listeners may see it twice for
    // one page.
    emit webPageInitialed();
}

void KZembaCommonJsApi::webLoadFinish(KxWebViewJSContext&)
{
    emit webPageInitialed();
}

void KZembaCommonJsApi::onScriptReady(KxWebViewJSContext&)
{
    emit webScriptReady();
}

void KZembaCommonJsApi::notifyWebPerfCollect(KxWebViewJSContext&)
{
    emit sig_notifyWebPerfCollect();
}

void KZembaCommonJsApi::showWindow(KxWebViewJSContext&)
{
    emit showView();
}

void KZembaCommonJsApi::showUserInfoTips(KxWebViewJSContext&)
{
}

void KZembaCommonJsApi::dispatchMethod(KxWebViewJSContext&)
{
}

void KZembaCommonJsApi::localStorageBatchDelete(KxWebViewJSContext&)
{
}

void KZembaCommonJsApi::localStorageBatchGet(KxWebViewJSContext&)
{
}

void KZembaCommonJsApi::onUserInfoChange(int)
{
    // Read by onVipInfoChange to tell a VIP change caused by a change of user from one of its own.
    m_lastUserInfoChangeTime = QDateTime::currentMSecsSinceEpoch();
}

void KZembaCommonJsApi::registDone()
{
    // Events produced while the page was still loading go out in the order they came.
    while (!m_pendingNotifications.isEmpty()) {
        // takeFirst keeps the queue first-in first-out; a subclass overriding registDone without
        // calling it leaves the queue waiting.
        const QPair<QString, QString> event = m_pendingNotifications.takeFirst();
        notifyJsActionAndDataObject(event.first, event.second);
    }
}

void KZembaCommonJsApi::documentChanged(quint64 generation, bool leftOwnDocument)
{
    // The push handler is a function of the old document: the next one registers its own.
    // Events queued while a page of ours was shown were that page's; events queued while the
    // view had none yet (the first page still loading) wait for the page that comes.
    m_pushHandler.clear();
    m_pushHandlerRegistered = false;
    if (leftOwnDocument)
        m_pendingNotifications.clear();
    m_watchedFpcGroups.clear();

    // Iterates a copy, since releaseHttpAccess removes entries from m_httpAccessList.
    const QList<KZembaCommonHttpAccess*> accesses = m_httpAccessList;
    for (KZembaCommonHttpAccess* access : accesses) {
        // Cutting the access's connections first keeps a request that ends later from answering
        // the new document.
        access->disconnectSlot();
        disconnect(access, nullptr, this, nullptr);
        releaseHttpAccess(access);
    }
    if (!m_streamSessions.isEmpty()) {
        // Without the network service the sessions are only forgotten, not closed.
        if (IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork()) {
            for (const QString& sessionId : qAsConst(m_streamSessions))
                network->closeStream(sessionId);
        }
        m_streamSessions.clear();
    }
    // Ids of both kinds of download are gathered before the maps are cleared.
    QStringList downloads = m_pendingDownloadRequests.keys();
    downloads += m_downloadKeys.keys();
    m_pendingDownloadRequests.clear();
    m_downloadKeys.clear();
    // The service is looked up only when there is something to cancel.
    if (IKZembaBatchDownload* service = downloads.isEmpty() ? nullptr : kzemba::KZembaPluginLoader::getZembaBatchDownload()) {
        for (const QString& id : qAsConst(downloads))
            service->cancelDownload(id);
    }
    // The base class gets the change last, after this object's own state is gone.
    vdllite::KxCommonJsApi::documentChanged(generation, leftOwnDocument);
}

void KZembaCommonJsApi::beforeApplyLocalRes(const ResourceInfo&)
{
}

void KZembaCommonJsApi::beforeDownloadAndApplyOnlineRes(const QVariantMap&)
{
}

void KZembaCommonJsApi::afterDownloadAndApplyOnlineRes(const ResourceInfo&)
{
}

bool KZembaCommonJsApi::getDownloadResData(const QVariantMap&, KZembaBatchDownloadParam&)
{
    return false;
}

void KZembaCommonJsApi::publishMsg(zemba::FunctionError, const QString&)
{
}

void KZembaCommonJsApi::onPublishApplyResult(const ApplyResultInfo& info)
{
    // "status" is true only for errorCode 0.
    const QVariantMap result{
        {QStringLiteral("resType"), info.resType},
        {QStringLiteral("status"), info.errorCode == 0},
        {QStringLiteral("errorCode"), info.errorCode},
        {QStringLiteral("id"), info.id},
    };
    // A result without a saved call goes to the page function "onPublishApplyResult" instead.
    const QString savedContext = info.extraData.value(QStringLiteral("jsContextJsonIn")).toString();
    if (savedContext.isEmpty()) {
        callbackToJS(QStringLiteral("onPublishApplyResult"), formatResult(QVariant(result)), true);
        return;
    }

    KxWebViewJSContext context;
    if (!context.parse(savedContext)) {
        // Without the call it came from there is nobody to answer.
        KxLoggerLite::writeWarning(QString::fromLatin1(kModule),
                                   QStringLiteral("onPublishApplyResult: saved context unreadable, id %1").arg(info.id));
        return;
    }
    // The answer takes the envelope of the original call, so the page's promise for it resolves.
    context.result()[g_str_callstatus] = g_str_ok;
    context.result()[g_str_errormsg] = "success";
    context.result()[g_str_result] = JsonHelper::variantToJsonValue(result);
    publishResult(context);
}
