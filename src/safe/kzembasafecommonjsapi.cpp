/*
 * Implements the restricted JS API object. Page calls land in its slots, and each slot does one of
 * three things: it refuses with an error, checks the call's "url" with the suite's URL check
 * before handing it to the framework's implementation, or forwards to the inner lite API.
 * initHandlers registers the subclass's util name space first, then the core-lite plug-in's
 * restricted handlers under the regular "common.*" names, and only then lets the framework fill
 * the rest. The inner API is replaced on every push-handler registration, and its pending work is
 * counted with this object's own.
 */
#include "kzembasafecommonjsapi.h"

#include "open/kzembajsapilite.h"
#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembacorelite.h"

#include <krt/kprocess.h>
#include <vdllite/kxjsapiutilhandler.h>
#include <vdllite/kxwebviewjscontext.h>

namespace {

void refuse(KxWebViewJSContext& context, const char* message)
{
    KxJSApiUtilHandler::setError(context, QString::fromLatin1(message));
}

const char* const kEmptyInterface = "empty interface";
const char* const kIllegalUrlMessage = "parameter of 'url' is empty or is not legal";

// Registered name and the restricted handler the core-lite plug-in makes for it.
const char* const kSafeHandlers[][2] = {
    {"common.payment", "common.safe.payment"},     {"common.report", "common.safe.report"},
    {"common.account", "common.safe.account"},     {"common.event", "common.safe.event"},
    {"common.skin", "common.safe.skin"},           {"common.qoxoffice", "common.safe.qoxoffice"},
    {"common.profile", "common.safe.profile"},     {"common.network", "common.safe.network"},
};

} // namespace

KZembaSafeCommonJSAPI::KZembaSafeCommonJSAPI(KxWebViewContainer* container, QWidget* host)
    : vdllite::KxCommonJsApi(container)
    , m_hostWidget(host)
{
    // The account slots refuse while this is non-zero; nothing in this file changes it after
    // construction.
    m_nRestrict = 1;
}

KZembaSafeCommonJSAPI::~KZembaSafeCommonJSAPI() = default;

void KZembaSafeCommonJSAPI::initHandlers()
{
    // Handlers are set up once; any later call returns at once.
    if (isHandlersValid())
        return;
    // Registered ahead of the framework's defaults, so the subclass's "common.util" is the one
    // that stays.
    initCommonUtil();
    // Without the core-lite plug-in none of the eight restricted handlers is registered.
    if (IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite()) {
        for (const auto& names : kSafeHandlers) {
            setHandler(QLatin1String(names[0]),
                       coreLite->createJsApiHandler(QLatin1String(names[1]), this, this));
        }
    }
    // The framework only adds its own name spaces where nothing is registered yet.
    vdllite::KxCommonJsApi::initHandlers();
}

QWidget* KZembaSafeCommonJSAPI::widgetParent()
{
    return nullptr;
}

QWidget* KZembaSafeCommonJSAPI::createNewUrlWidget(QWidget*, int, int, bool, bool)
{
    return nullptr;
}

KxWebViewAsynJSObject::PendingWork KZembaSafeCommonJSAPI::pendingWork() const
{
    // With an inner API, its queued pushes, requests and streams are added to the framework's
    // counts; without one, the framework's counts stand alone.
    PendingWork work = vdllite::KxCommonJsApi::pendingWork();
    if (m_innerApi) {
        const PendingWork inner = m_innerApi->pendingWork();
        work.queuedPushes += inner.queuedPushes;
        work.requests += inner.requests;
        work.streams += inner.streams;
    }
    return work;
}

void KZembaSafeCommonJSAPI::setInnerApi(KZembaJsApiLite* api)
{
    // The previous inner object still holds the page's old push handler and its own event
    // sources; left alive it would go on pushing to the page. Page calls reach this object,
    // never the inner one, so it is not on the call stack here.
    delete m_innerApi.data();
    // Parented here so the new object is deleted along with this one; a null api leaves no inner
    // API.
    if (api)
        api->setParent(this);
    m_innerApi = api;
}

bool KZembaSafeCommonJSAPI::isUrlAllowed(KxWebViewJSContext& context) const
{
    const QString url = context.getValue(QStringLiteral("url")).toString();
    // An empty url fails without reaching the suite's URL check.
    return !url.isEmpty() && krt::ksafe::KProcess::checkUrl(url);
}

void KZembaSafeCommonJSAPI::navigateOnNewWidget(KxWebViewJSContext& context)
{
    // A refused url is dropped with no error answer, unlike in httpGet and httpPost.
    if (isUrlAllowed(context))
        vdllite::KxCommonJsApi::navigateOnNewWidget(context);
}

void KZembaSafeCommonJSAPI::checkNetworkUrl(KxWebViewJSContext& context)
{
    // Refused as an empty interface, whatever the arguments; httpDelete, drovOpenVipAutoLoginUrl
    // and navigateOnNewCefWidget do the same.
    refuse(context, kEmptyInterface);
}

void KZembaSafeCommonJSAPI::checkUserLogin(KxWebViewJSContext& context)
{
    // Since the constructor sets m_nRestrict to 1, this and the other two account calls are
    // refused unless it is cleared elsewhere.
    if (m_nRestrict)
        refuse(context, kEmptyInterface);
    else
        vdllite::KxCommonJsApi::checkUserLogin(context);
}

void KZembaSafeCommonJSAPI::getUserInfoCookie(KxWebViewJSContext& context)
{
    if (m_nRestrict)
        refuse(context, kEmptyInterface);
    else
        vdllite::KxCommonJsApi::getUserInfoCookie(context);
}

void KZembaSafeCommonJSAPI::getUserLoginInfo(KxWebViewJSContext& context)
{
    if (m_nRestrict)
        refuse(context, kEmptyInterface);
    else
        vdllite::KxCommonJsApi::getUserLoginInfo(context);
}

void KZembaSafeCommonJSAPI::httpGet(KxWebViewJSContext& context)
{
    if (isUrlAllowed(context))
        vdllite::KxCommonJsApi::httpGet(context);
    else
        refuse(context, kIllegalUrlMessage);
}

void KZembaSafeCommonJSAPI::httpPost(KxWebViewJSContext& context)
{
    if (isUrlAllowed(context))
        vdllite::KxCommonJsApi::httpPost(context);
    else
        refuse(context, kIllegalUrlMessage);
}

void KZembaSafeCommonJSAPI::httpDelete(KxWebViewJSContext& context)
{
    refuse(context, kEmptyInterface);
}

void KZembaSafeCommonJSAPI::drovOpenVipAutoLoginUrl(KxWebViewJSContext& context)
{
    refuse(context, kEmptyInterface);
}

void KZembaSafeCommonJSAPI::openZembaUnifyPayDlg(KxWebViewJSContext& context)
{
    // As in navigateOnNewWidget, a refused url gets no error answer.
    if (isUrlAllowed(context))
        vdllite::KxCommonJsApi::openZembaUnifyPayDlg(context);
}

void KZembaSafeCommonJSAPI::navigateOnNewCefWidget(KxWebViewJSContext& context)
{
    refuse(context, kEmptyInterface);
}

void KZembaSafeCommonJSAPI::registPushUIEventHandler(KxWebViewJSContext& context)
{
    // A fresh inner API is made first, destroying the old one; if the subclass leaves none, the
    // registration goes nowhere.
    initBaseUtil();
    if (KZembaJsApiLite* api = m_innerApi.data())
        api->registPushUIEventHandler(context);
}

void KZembaSafeCommonJSAPI::webLoadFinish(KxWebViewJSContext&)
{
    // The page's load-finished call becomes the webPageInitialed signal; no result is set on the
    // context.
    emit webPageInitialed();
}
