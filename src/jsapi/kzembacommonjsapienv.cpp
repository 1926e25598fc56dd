// KZembaCommonJsApi: the page's environment, account and configuration methods.
#include "kzembacommonjsapi.h"

#include "jsapi/kzembalibrary.h"
#include "profession/kuserprofessionhelper.h"
#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembaaccount.h"
#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembauserinfo.h"
#include "interfaces/ksremonitorrecord.h"

#include <krt/kcoreapplication.h>
#include <krt/kdcinfocdetail.h>
#include <krt/kdomainmgr.h>
#include <krt/kpluginconfig.h>
#include <krt/krt.h>
#include <privilege/kprivilegeresource.h>
#include <ui/kdrawhelper.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxloggerlite.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <limits>

namespace {

// Tag under which this file writes its warnings.
const char kModule[] = "KZembaCommonJsApi";
// Tag for the log lines of account state queries.
const char kLibraryTag[] = "kzembajsapilite";
const char kMonitorLibrary[] = "kappesstoolbox";
// A VIP change this close to a change of user belongs to that change.
const qint64 kVipChangeQuietMs = 1001;

// An int argument of a page: a JSON number or decimal text whose value fits in an int. What
// does not fit is no int at all, rather than wrapped round into another one.
bool intArgument(const QVariant& value, int* out)
{
    // Worked cases: 2147483646.6 rounds to 2147483647 and is accepted; 2147483647.4 lies above the
    // int maximum and is refused; NaN fails both comparisons and is refused; the text " 42 " gives
    // 42 after trimming; an invalid QVariant fails toLongLong and is refused.
    bool ok = false;
    qint64 wide = 0;
    switch (value.userType()) {
    case QMetaType::Double: {
        const double number = value.toDouble();
        ok = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
        wide = ok ? qRound64(number) : 0;
        break;
    }
    case QMetaType::ULongLong:
        ok = value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<int>::max());
        wide = ok ? value.toLongLong() : 0;
        break;
    case QMetaType::QString:
        wide = value.toString().trimmed().toLongLong(&ok);
        break;
    default:
        wide = value.toLongLong(&ok);
        break;
    }
    if (!ok || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(wide);
    return true;
}

// Whether the device falls into the A/B test bucket: the last byte of the MD5 of `text`
// below 128, about half of all devices, always the same for one device.
bool hitsAbTestBucket(const QString& text)
{
    // The hex digest's last two characters are its last byte, so the value runs from 0 to 255 and
    // the cut at 128 splits it in half.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex();
    bool parsed = false;
    const int value = digest.right(2).toInt(&parsed, 16);
    return parsed && value < 128;
}

SREMonitorPostFn resolveMonitorPost()
{
    const QString name = QString::fromLatin1(kMonitorLibrary);
    // An empty folder means the monitor library is not installed, and nothing is reported.
    const QString folder = kpluginconfig::getPluginPath(name, QString());
    if (folder.isEmpty())
        return nullptr;
    // The library stays loaded: Qt unloads only on an explicit unload().
    QLibrary library(QDir(folder).absoluteFilePath(krt::getLibFileName(name)));
    return reinterpret_cast<SREMonitorPostFn>(library.resolve("SREMonitorPost"));
}

// Pages that already reported their use of the legacy account API, for the whole process.
QSet<QString>& reportedLegacyUrls()
{
    // A function-local static, so the set is made on first use and lasts the whole process, across
    // all objects and documents.
    static QSet<QString> urls;
    return urls;
}

KxWebViewContainer* findContainer(QObject* object)
{
    // The search starts at the parent, so the object itself is never returned even if it is a
    // container.
    for (QObject* ancestor = object ? object->parent() : nullptr; ancestor; ancestor = ancestor->parent()) {
        if (auto* container = qobject_cast<KxWebViewContainer*>(ancestor))
            return container;
    }
    return nullptr;
}

IKZembaAccount* accountService()
{
    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    return coreLite ? coreLite->getAccount() : nullptr;
}

} // namespace

QString KZembaCommonJsApi::getLocalStoragePath() const
{
    // The database path is built from the library's module name, so all objects of this library
    // share one local storage.
    return kzemba::localStoreDatabasePath(kzemba::libraryModuleName());
}

void KZembaCommonJsApi::initUserInfo()
{
    IKZembaUserInfo* userInfo = kzemba::KZembaPluginLoader::getZembaUserInfo();
    if (!userInfo)
        return;
    const QString module = kzemba::libraryModuleName();
    KZembaUserInfoRegistration existing;
    // A module that is already registered is left as it is, so repeated calls register once.
    if (userInfo->isRegistered(module, existing))
        return;

    QString accountInfoUrl;
    if (QCoreApplication::instance()) {
        if (KDomainMgr* domains = KCoreApplication::getDomainMgr())
            accountInfoUrl = domains->getDomainUrl(QStringLiteral("zembaapiqox"))
                + QStringLiteral("/proxy/client/user/v1/all_info_v6");
    }
    // The version is fixed text, the same one getModuleVersion returns.
    KZembaUserInfoRegistration registration;
    registration.moduleId = module;
    registration.moduleName = module;
    registration.version = QStringLiteral("0.0.0.0");
    registration.queryUrls = QStringList{accountInfoUrl};
    userInfo->registerModule(registration);
}

void KZembaCommonJsApi::getMatchParams(KxWebViewJSContext& context)
{
    // Every call fails with "not support.", whatever its arguments.
    context.result()[g_str_callstatus] = g_str_error;
    context.result()[g_str_errormsg] = "not support.";
}

void KZembaCommonJsApi::checkNetworkOnline(KxWebViewJSContext& context)
{
    // Always reports online; the network is not checked.
    context.result()["online"] = 1;
}

void KZembaCommonJsApi::getCurrentSkinName(KxWebViewJSContext& context)
{
    context.result()[g_str_result] = KDrawHelper::getCurrentSkinNameFromTheme().toUtf8().toStdString();
}

void KZembaCommonJsApi::getScreenResolution(KxWebViewJSContext& context)
{
    QScreen* screen = nullptr;
    // Walks up the parent widgets until one has a native window; a page with none gets an empty
    // result.
    for (QWidget* widget = widgetParent(); widget && !screen; widget = widget->parentWidget()) {
        if (QWindow* window = widget->windowHandle())
            screen = window->screen();
    }
    QVariantMap answer;
    if (screen) {
        const QRect available = screen->availableGeometry();
        // The logical DPI as a scale against 96, so 144 DPI gives 1.5.
        answer.insert(QStringLiteral("dpi"), screen->logicalDotsPerInch() / 96.0);
        answer.insert(QStringLiteral("width"), available.width());
        answer.insert(QStringLiteral("height"), available.height());
    }
    setResult(context, answer);
}

void KZembaCommonJsApi::isHitABTest(KxWebViewJSContext& context)
{
    // The hardware id is the hashed text, so the answer stays the same on one device.
    setResult(context, QVariantMap{{QStringLiteral("devabtest"), hitsAbTestBucket(KDcInfoCDetail::getHdid())}});
}

void KZembaCommonJsApi::getUserProfessionNew(KxWebViewJSContext& context)
{
    setResult(context,
              QVariantMap{{QStringLiteral("profession"), KUserProfessionHelper::Instance().getUserProfession()}});
}

void KZembaCommonJsApi::getConfig(KxWebViewJSContext& context)
{
    // Without readable arguments the call ends with no result set.
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    QVariantMap answer{{QStringLiteral("message"), QStringLiteral("error")}};
    // Key and default are both lower-cased, so a default of "ABC" comes back as "abc".
    const QString key = args.value(QStringLiteral("key")).toString().toLower();
    const QString defaultValue = args.value(QStringLiteral("defaultValue")).toString().toLower();
    // No configuration is looked up: a page gets its own default back.
    if (!key.isEmpty() && !defaultValue.isEmpty())
        answer = {{QStringLiteral("message"), QStringLiteral("success")}, {QStringLiteral("value"), defaultValue}};
    setResult(context, answer);
}

void KZembaCommonJsApi::writeLogInfo(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    const QString text = args.value(QStringLiteral("text")).toString();
    if (text.isEmpty())
        return;
    // The prefix marks lines that came from page script.
    const QString line = QStringLiteral("--XX jscall XX-- ") + text;
    const QString module = QString::fromLatin1(kModule);
    // Only the level "error" logs as an error; any other or missing level logs as info.
    if (args.value(QStringLiteral("level")).toString() == QLatin1String("error"))
        KxLoggerLite::error(module) << line;
    else
        KxLoggerLite::info(module) << line;
}

void KZembaCommonJsApi::getUserAccountInfoState(KxWebViewJSContext& context)
{
    if (KxWebViewContainer* container = findContainer(this)) {
        const QString url = container->url().toString();
        QSet<QString>& reported = reportedLegacyUrls();
        // Each page URL is reported once per process, however often it calls.
        if (!reported.contains(url)) {
            reported.insert(url);
            KSREMonitorRecord record;
            record.eventName = QStringLiteral("zemba_legacy_web_api");
            record.apiName = QStringLiteral("getUserAccountInfoState");
            record.params = {{QStringLiteral("web_version"), QStringLiteral("web1")}, {QStringLiteral("url"), url}};
            record.errorCode = 0;
            record.category = 4;
            record.source = 3;
            record.flags = 0;
            if (!KDcInfoCDetail::isFirebasePlatform()) {
                // Resolved once, on the first report, and reused for every later one.
                static const SREMonitorPostFn post = resolveMonitorPost();
                if (post)
                    post(record);
            }
        }
    }

    // Without a callback name nobody can be answered, so no query is made.
    const QString callback = context.getValue(QStringLiteral("callback"), QString()).toString();
    if (callback.isEmpty())
        return;
    const bool forceUpdate = context.getValue(QStringLiteral("forceUpdate"), false).toBool();

    // Listeners hear of the query even when the user-info service turns out to be missing.
    emit sig_queryUserAccountInfoState();
    initUserInfo();

    IKZembaUserInfo* userInfo = kzemba::KZembaPluginLoader::getZembaUserInfo();
    if (!userInfo)
        return;
    // The query answers later; the QPointer lets the reply see that this object is gone, and the
    // generation ties the answer to the document that asked.
    QPointer<KZembaCommonJsApi> self(this);
    const quint64 generation = context.generation();
    userInfo->queryAccountState(
        kzemba::libraryModuleName(),
        [self, generation, callback](const KZembaUserInfoQueryResult& result) {
            if (!self)
                return;
            const QVariantMap state{{QStringLiteral("state"), result.queryResult}};
            // The page learns the state even when the query failed; the log keeps the failure.
            self->callbackToDocument(generation, callback, self->formatResult(QVariant(state)), false);
            const QStringList line = result.failed
                ? QStringList{QStringLiteral("KZembaCommonJsApi::getUserAccountInfoState:result error"),
                              QStringLiteral("queryResult:"), result.queryResult, QStringLiteral("respInfo:"),
                              JsonHelper::variantMapSerialize(result.respInfo)}
                : QStringList{QStringLiteral("KZembaCommonJsApi::getUserAccountInfoState:result"),
                              QStringLiteral("queryResult:"), result.queryResult};
            KxLoggerLite::info(QString::fromLatin1(kLibraryTag)) << line.join(QLatin1Char(' '));
        },
        forceUpdate);
}

void KZembaCommonJsApi::login(KxWebViewJSContext& context)
{
    // The base login runs first; the account service then gets the page's arguments with this
    // object's confirmId added.
    vdllite::KxCommonJsApi::login(context);
    QVariantMap args = parseContextArgs(context);
    args.insert(QStringLiteral("confirmId"), confirmId());
    if (IKZembaAccount* account = accountService())
        account->login(args);
}

void KZembaCommonJsApi::logout(KxWebViewJSContext& context)
{
    // The base logout runs first, then the account service gets the page's arguments.
    vdllite::KxCommonJsApi::logout(context);
    const QVariantMap args = parseContextArgs(context);
    if (IKZembaAccount* account = accountService())
        account->logout(args);
}

void KZembaCommonJsApi::onVipInfoChange(const QVariantMap& info)
{
    // An account service that is missing or inactive means no VIP change reaches the page.
    IKZembaAccount* account = accountService();
    if (!account || !account->isActive())
        return;
    // A log-in or an account switch changes the VIP state too; the page re-reads everything then.
    if (qAbs(QDateTime::currentMSecsSinceEpoch() - lastUserInfoChangeTime()) < kVipChangeQuietMs)
        return;

    // QVariantMap iterates in key order, so {"a":"1","byPush":true} gives "a1" whatever order the
    // keys came in.
    QString signature;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it) {
        if (it.key() == QLatin1String("byPush"))
            continue;
        signature += it.key() + it.value().toString();
    }
    // The same state again, e.g. sent once more by push, is not passed on.
    if (signature == m_lastVipInfo)
        return;
    // The page gets only the event name, with no data, and reads the state itself.
    callbackToJS(QStringLiteral("onVipInfoChange"), QString(), true);
    m_lastVipInfo = signature;
}

void KZembaCommonJsApi::getFpcCombConfig(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty())
        return;
    // A missing projectId defaults to 0 and so is valid, while a missing moduleGroupId is invalid
    // QVariant and fails.
    int projectId = 0;
    const bool projectValid = intArgument(args.value(QStringLiteral("projectId"), 0), &projectId);
    int moduleGroupId = 0;
    const bool groupValid = intArgument(args.value(QStringLiteral("moduleGroupId")), &moduleGroupId);

    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    QString failure;
    // The first failure in this order is the one reported; a failure is answered as a normal
    // result carrying "msg", not as an error status.
    if (!groupValid)
        failure = QStringLiteral("moduleGroupId is not valid");
    else if (!projectValid)
        failure = QStringLiteral("projectId is not valid");
    else if (!coreLite)
        failure = QStringLiteral("zembaCoreLite is not valid");
    else if (!coreLite->isFpcCombConfigReady())
        failure = QStringLiteral("zembaCoreLite fpc init is not finished");
    if (!failure.isEmpty()) {
        KxLoggerLite::writeWarning(QString::fromLatin1(kModule), failure);
        setResult(context, QVariantMap{{QStringLiteral("msg"), failure}});
        return;
    }

    // A projectId of 0 asks for the group's configuration without a project.
    const QJsonObject config =
        projectId != 0 ? coreLite->getFpcCombConfig(projectId, moduleGroupId) : coreLite->getFpcCombConfig(moduleGroupId);
    // m_watchedFpcGroups is cleared with each document, but m_connectedFpcGroups is not, so a
    // group is connected to the service at most once per object.
    if (args.value(QStringLiteral("addWatch"), false).toBool() && !m_watchedFpcGroups.contains(moduleGroupId)) {
        m_watchedFpcGroups.append(moduleGroupId);
        // The service keeps reporting a group for as long as this object lives.
        if (!m_connectedFpcGroups.contains(moduleGroupId)) {
            m_connectedFpcGroups.insert(moduleGroupId);
            coreLite->watchFpcCombConfig(moduleGroupId, this, SLOT(onFpcCombConfigNotify(qint64, qint64)));
        }
    }
    setResult(context, config.toVariantMap());
}

void KZembaCommonJsApi::onFpcCombConfigNotify(qint64, qint64 moduleGroupId)
{
    bool watched = false;
    // Only groups the current document asked to watch are passed on, though the service keeps
    // reporting older ones.
    for (int group : qAsConst(m_watchedFpcGroups))
        watched = watched || group == moduleGroupId;
    if (!watched)
        return;
    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    if (!coreLite || !coreLite->isFpcCombConfigReady())
        return;
    const QJsonObject config = coreLite->getFpcCombConfig(moduleGroupId);
    // Without a push handler the page has nobody to hand the change to.
    if (config.isEmpty() || pushHandler().isEmpty())
        return;
    QJsonObject param;
    param.insert(QStringLiteral("params"), config);
    param.insert(QStringLiteral("moduleId"), moduleGroupId);
    QJsonObject event;
    event.insert(QStringLiteral("action"), QStringLiteral("onFpcCombConfigNotify"));
    // This event carries its data under "param", and is sent raw, not through the queue, so it is
    // lost while no handler is registered.
    event.insert(QStringLiteral("param"), param);
    callbackToJSRaw(pushHandler(), JsonHelper::convertQJsonToString(event), true);
}

void KZembaCommonJsApi::getInsufficientSorvelConfig(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    // Both argument failures answer with an error status and a message.
    if (args.isEmpty()) {
        context.result()[g_str_callstatus] = g_str_error;
        context.result()[g_str_errormsg] = "contextArgs is empty";
        return;
    }
    const QString channelCode = args.value(QStringLiteral("channelCode")).toString();
    if (channelCode.isEmpty()) {
        // A non-empty channelCode is the only argument that must be present; the others have
        // defaults.
        context.result()[g_str_callstatus] = g_str_error;
        context.result()[g_str_errormsg] = "channelCode is empty";
        return;
    }
    // The service answers the page itself.
    KPrivilegeResource::getInsufficientSorvelConfig(
        channelCode, args.value(QStringLiteral("from")).toString(), args.value(QStringLiteral("extraData")).toMap(),
        args.value(QStringLiteral("noCache"), false).toBool(), args.value(QStringLiteral("timeOut"), 0).toInt(),
        QVariantMap(), true);
}
