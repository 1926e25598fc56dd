/*
 * Builds the core-lite plug-in's page handlers by name. Each name is given a table of page
 * methods, and the full and "safe" names share the same method makers, so they differ only in what
 * they list and in report's restriction. Account and theme are held through QPointer guards inside
 * each method, so a method that outlives them answers with inactive or empty values, or with an
 * error, rather than touching a deleted object. Every method answers through KZembaPageHandler::ok
 * or error, and an unknown name creates no handler.
 */
#include "kzembapagehandlerfactory.h"

#include "kzembaaccount.h"
#include "kzembapagehandler.h"
#include "kzembaresourcehandler.h"
#include "kzembathemestylehelper.h"

#include <krt/kdcinfoc.h>
#include <krt/kdcinfocdetail.h>
#include <krt/kdomainmgr.h>
#include <krt/krt.h>
#include <krt/kruntimeconfig.h>
#include <vanta/kvantapluginchecker.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

namespace {

using Method = KZembaPageHandler::Method;

// Pages get "" for a text nobody set, never null.
QString text(const QVariant& value)
{
    // An invalid or unset QVariant gives a null string, and pages get "" for it instead; a
    // non-null empty text passes through as it is.
    const QString string = value.toString();
    return string.isNull() ? QStringLiteral("") : string;
}

Method payEnv(KZembaAccount* account)
{
    // The guard is taken when the table is built, and each call checks it again.
    const QPointer<KZembaAccount> guard(account);
    return [guard](KZembaPageHandler&, KxWebViewJSContext& context) {
        // "active" is false once the account is gone; the URL and source come from the domain
        // manager and runtime configuration on each call, not when the table is built.
        KZembaPageHandler::ok(context, QVariantMap{
                                           {QStringLiteral("active"), guard && guard->isActive()},
                                           {QStringLiteral("payUrl"), text(KDomainMgr().getDomainUrl(QStringLiteral("zembapay")))},
                                           {QStringLiteral("source"), text(krt::KRuntimeConfig::value(QStringLiteral("payment/source")))},
                                       });
    };
}

// {"event", "params"}: one data-collection event. Restricted pages may only report the store's
// own events ("zemba_...").
Method report(bool restricted)
{
    return [restricted](KZembaPageHandler& handler, KxWebViewJSContext& context) {
        // Only lowercase letters, digits and underscore, 1 to 64 of them. Example: "zemba_open"
        // passes both modes, "page_open" passes only the unrestricted one, and "Zemba_open" fails
        // both.
        static const QRegularExpression validName(QStringLiteral("^[a-z0-9_]{1,64}$"));
        const QVariantMap args = handler.parseContextArgs(context);
        const QString event = args.value(QStringLiteral("event")).toString();
        if (!validName.match(event).hasMatch() || (restricted && !event.startsWith(QLatin1String("zemba_")))) {
            KZembaPageHandler::error(context, QStringLiteral("event not allowed"));
            return;
        }
        // No data-collection instance means an error, and the event is not counted as sent.
        KDcInfoC* dc = KDcInfoC::instance();
        if (!dc) {
            KZembaPageHandler::error(context, QStringLiteral("data collection off"));
            return;
        }
        QHash<QString, QString> params;
        const QVariantMap given = args.value(QStringLiteral("params")).toMap();
        // Each value is sent as its QVariant::toString text, and a missing "params" gives an empty
        // set.
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            params.insert(it.key(), it.value().toString());
        dc->postGeneralEvent(event, params);
        KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("event"), event}});
    };
}

void pluginAvailable(KZembaPageHandler&, KxWebViewJSContext& context)
{
    // The name is read straight from the context rather than through parseContextArgs.
    const QString name = context.getValue(QStringLiteral("pluginName")).toString();
    KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("available"), KVantaPluginChecker::isPluginAvailable(name)}});
}

void resourcePath(KZembaPageHandler& handler, KxWebViewJSContext& context)
{
    const QVariantMap args = handler.parseContextArgs(context);
    const QVariantMap record = KZembaResourceHandler::appliedResource(args.value(QStringLiteral("resType")).toString(),
                                                                      args.value(QStringLiteral("id")).toString());
    // An empty record, meaning nothing applied for that type and id, is an error, not an empty
    // success.
    if (record.isEmpty())
        KZembaPageHandler::error(context, QStringLiteral("resource not applied"));
    else
        KZembaPageHandler::ok(context, record);
}

void pluginInfo(KZembaPageHandler&, KxWebViewJSContext& context)
{
    // The handler list is the same one create accepts, so a page can find out which name spaces
    // exist.
    KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("name"), QStringLiteral("kzembacorelite")},
                                               {QStringLiteral("handlers"), KZembaPageHandlerFactory::handlerNames()},
                                               {QStringLiteral("resourceTypes"), KZembaResourceHandler::knownTypes()}});
}

void aiConfig(KZembaPageHandler&, KxWebViewJSContext& context)
{
    QSettings settings(krt::KRuntimeConfig::configFilePath(), QSettings::IniFormat);
    // Keys are reported relative to the "ai" group; a missing group gives an empty map, which is
    // still an ok answer.
    settings.beginGroup(QStringLiteral("ai"));
    QVariantMap config;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        config.insert(key, settings.value(key));
    KZembaPageHandler::ok(context, config);
}

void aiEnabled(KZembaPageHandler&, KxWebViewJSContext& context)
{
    // Unset means disabled.
    KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("enabled"),
                                                krt::KRuntimeConfig::value(QStringLiteral("ai/enabled"), false).toBool()}});
}

Method accountState(KZembaAccount* account)
{
    const QPointer<KZembaAccount> guard(account);
    return [guard](KZembaPageHandler&, KxWebViewJSContext& context) {
        // A missing account, or a profile without a field, gives "" for that field instead of
        // null.
        const QVariantMap profile = guard ? guard->profile() : QVariantMap();
        KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("active"), guard && guard->isActive()},
                                                   {QStringLiteral("userid"), text(profile.value(QStringLiteral("userid")))},
                                                   {QStringLiteral("nickname"), text(profile.value(QStringLiteral("nickname")))}});
    };
}

Method profile(KZembaAccount* account)
{
    const QPointer<KZembaAccount> guard(account);
    return [guard](KZembaPageHandler&, KxWebViewJSContext& context) {
        const QVariantMap profile = guard ? guard->profile() : QVariantMap();
        KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("userid"), text(profile.value(QStringLiteral("userid")))},
                                                   {QStringLiteral("nickname"), text(profile.value(QStringLiteral("nickname")))},
                                                   {QStringLiteral("avatar"), text(profile.value(QStringLiteral("avatar")))}});
    };
}

Method skinInfo(KZembaThemeStyleHelper* theme)
{
    const QPointer<KZembaThemeStyleHelper> guard(theme);
    return [guard](KZembaPageHandler&, KxWebViewJSContext& context) {
        // Unlike the account methods, a missing theme is an error, since no neutral skin can be
        // given.
        if (!guard) {
            KZembaPageHandler::error(context, QStringLiteral("no theme"));
            return;
        }
        KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("name"), guard->skinName()},
                                                   {QStringLiteral("colors"), guard->skinColors()}});
    };
}

void appInfo(KZembaPageHandler&, KxWebViewJSContext& context)
{
    KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("appName"), krt::appName()},
                                               {QStringLiteral("version"), KDcInfoCDetail::getVersion()},
                                               {QStringLiteral("channel"), KDcInfoCDetail::getMC()}});
}

void isOnline(KZembaPageHandler&, KxWebViewJSContext& context)
{
    bool online = false;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        // Counts an interface that is up, running, not loopback and has an address. This reflects
        // local link state only, not whether any server can be reached.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty()) {
            online = true;
            break;
        }
    }
    KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("online"), online}});
}

void storeUrl(KZembaPageHandler&, KxWebViewJSContext& context)
{
    const QString service = context.getValue(QStringLiteral("service")).toString();
    // An empty URL, for an unknown or empty service name, is an error.
    const QString url = KDomainMgr().getDomainUrl(service);
    if (url.isEmpty())
        KZembaPageHandler::error(context, QStringLiteral("unknown service"));
    else
        KZembaPageHandler::ok(context, QVariantMap{{QStringLiteral("url"), url}});
}

} // namespace

KZembaPageHandlerFactory::KZembaPageHandlerFactory(KZembaAccount* account, KZembaThemeStyleHelper* theme)
    : m_account(account)
    , m_theme(theme)
{
}

QStringList KZembaPageHandlerFactory::handlerNames()
{
    // These are the names create accepts; a name added to one list must be added to the other.
    return {QStringLiteral("common.payment"),      QStringLiteral("common.event"),
            QStringLiteral("common.plugin"),       QStringLiteral("zemba.vanta.ai"),
            QStringLiteral("common.safe.payment"), QStringLiteral("common.safe.report"),
            QStringLiteral("common.safe.account"), QStringLiteral("common.safe.event"),
            QStringLiteral("common.safe.skin"),    QStringLiteral("common.safe.qoxoffice"),
            QStringLiteral("common.safe.profile"), QStringLiteral("common.safe.network")};
}

KZembaPageHandler* KZembaPageHandlerFactory::create(const QString& name, QObject* parent,
                                                    KxWebViewAsynJSObject* jsObject) const
{
    QMap<QString, Method> methods;
    // Both payment names get the same single method, so the restricted one lists nothing extra.
    if (name == QLatin1String("common.payment") || name == QLatin1String("common.safe.payment")) {
        methods.insert(QStringLiteral("getPayEnv"), payEnv(m_account));
    } else if (name == QLatin1String("common.event")) {
        methods.insert(QStringLiteral("report"), report(false));
    } else if (name == QLatin1String("common.safe.event") || name == QLatin1String("common.safe.report")) {
        methods.insert(QStringLiteral("report"), report(true));
    } else if (name == QLatin1String("common.plugin")) {
        methods.insert(QStringLiteral("isPluginAvailable"), pluginAvailable);
        methods.insert(QStringLiteral("getResourcePath"), resourcePath);
        methods.insert(QStringLiteral("getPluginInfo"), pluginInfo);
    } else if (name == QLatin1String("zemba.vanta.ai")) {
        methods.insert(QStringLiteral("getAiConfig"), aiConfig);
        methods.insert(QStringLiteral("isAiEnabled"), aiEnabled);
    } else if (name == QLatin1String("common.safe.account")) {
        methods.insert(QStringLiteral("getAccountState"), accountState(m_account));
    } else if (name == QLatin1String("common.safe.skin")) {
        methods.insert(QStringLiteral("getSkinInfo"), skinInfo(m_theme));
    } else if (name == QLatin1String("common.safe.qoxoffice")) {
        methods.insert(QStringLiteral("getAppInfo"), appInfo);
    } else if (name == QLatin1String("common.safe.profile")) {
        methods.insert(QStringLiteral("getProfile"), profile(m_account));
    } else if (name == QLatin1String("common.safe.network")) {
        methods.insert(QStringLiteral("isOnline"), isOnline);
        methods.insert(QStringLiteral("getStoreUrl"), storeUrl);
    } else {
        // An unknown name creates no handler, and the caller gets nullptr.
        return nullptr;
    }
    // The table is handed to the handler, whose page method names are its keys.
    return new KZembaPageHandler(name, methods, parent, jsObject);
}
