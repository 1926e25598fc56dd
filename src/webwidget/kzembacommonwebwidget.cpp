/*
 * Hosts a store web page inside a widget: it builds the browser with a per-product cache folder,
 * loads the main URL, and switches a stacked layout from a waiting widget to the view once the
 * page is shown. A load failure, a listed HTTP status for the current URL, a render-process crash
 * or a load timeout sends the view to a local error page, with loadFinished routed to a separate
 * handler until that page has loaded. Calls into the page's JavaScript and other closures queue
 * until the page is ready, then run in order. It also pushes account cookies into the browser,
 * reports the first show of the process with timings, and forwards skin and user-info changes to
 * the page.
 */
#include "kzembacommonwebwidget.h"

#include "interfaces/ikzembaaccount.h"
#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembauserinfo.h"
#include "jsapi/kzembacommonjsapi.h"
#include "jsapi/kzembalibrary.h"
#include "resource/kzembapluginloader.h"
#include "safe/kzembapagehosthelper.h"
#include "webwidget/kzembaeventreporter.h"

#include <krt/kcoreapplication.h>
#include <krt/kdcinfoc.h>
#include <krt/kdomainmgr.h>
#include <krt/kpluginconfig.h>
#include <krt/krt.h>
#include <ui/kliteskeletonwaitingwidgetbase.h>
#include <ui/kskin.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kcefcacheloadingwidget.h>
#include <vdllite/kxjscore.h>
#include <vdllite/kxloggerlite.h>
#include <vdllite/kxurlutils.h>
#include <vdllite/kxwebviewcontainer.h>
#include <vdllite/kxwebviewhost.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QStackedLayout>

namespace {
const char kModule[] = "KZembaCommonWebWidget";
// Page flag under which the browser container is registered with the web view host.
const char kPageFlag[] = "ZembaPage";

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString productName()
{
    // Read once per process; an empty configured value falls back to qox.
    static const QString name = [] {
        const QString configured
            = krt::config::value(QStringLiteral("PluginPlatformProductName/value")).toString();
        return configured.isEmpty() ? QStringLiteral("qox") : configured;
    }();
    return name;
}

// Set by the first show of the process, whatever it reported.
bool& showReported()
{
    // Shared by all widgets, so at most one show event is posted per process.
    static bool reported = false;
    return reported;
}

IKZembaAccount* accountService()
{
    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    // Null when the core plug-in is not loaded; callers treat that as no account.
    return coreLite ? coreLite->getAccount() : nullptr;
}
} // namespace

KZembaCommonWebWidget::KZembaCommonWebWidget(QWidget* parent, const QString& name,
                                             zemba::base::KZembaWidgetType type)
    : vdllite::KxCommonWebWidget(parent)
    , m_profiler(name)
    , m_widgetType(type)
    , m_name(name)
    , m_loadStartTime(now())
    , m_loadTimeout(krt::config::value(QStringLiteral("qoxoffice/plugins/webwidget/timeout"), 20000).toInt())
{
    setPageFlag(QString::fromLatin1(kPageFlag));
    setProperty("qtspyName", QStringLiteral("ZembaCommonWebWidget"));

    if (KSkin* skin = KSkin::applicationSkin())
        connect(skin, &KSkin::skinChanged, this, &KZembaCommonWebWidget::onSkinChanged, Qt::UniqueConnection);
    if (IKZembaUserInfo* userInfo = kzemba::KZembaPluginLoader::getZembaUserInfo())
        userInfo->queryAllInfo(kzemba::libraryModuleName(), this);
    if (IKZembaAccount* account = accountService())
        account->notifyCookiesChanged(this, "1updateCookies()");
}

KZembaCommonWebWidget::~KZembaCommonWebWidget()
{
    if (IKZembaUserInfo* userInfo = kzemba::KZembaPluginLoader::getZembaUserInfo())
        userInfo->removeListener(this);
}

void KZembaCommonWebWidget::log(const QString& message) const
{
    KxLoggerLite::writeInfo(QString::fromLatin1(kModule), QStringLiteral("[%1] ").arg(m_name) + message);
}

void KZembaCommonWebWidget::init(const QString& url, const QString& appId, bool createBrowser,
                                 KxWebViewCefJsApiFlag jsApiFlag)
{
    // Load timing restarts on each init, so the show report measures from the latest page.
    m_loadStartTime = now();
    m_profiler.createStart = now();
    startLoadMonitor();
    log(QStringLiteral("init appid: %1, url: %2").arg(appId, url));
    // Store pages may move between store hosts: an https page the host did not load itself
    // gets the API when it passes the page-host check of the widget's app.
    if (!trustPolicy().hostCheck && !appId.isEmpty()) {
        KxTrustPolicy policy = trustPolicy();
        policy.hostCheck = KZembaPageHostHelper::trustPolicyCheck(appId);
        setTrustPolicy(policy);
    }
    vdllite::KxCommonWebWidget::init(url, appId, createBrowser, jsApiFlag);
}

QWidget* KZembaCommonWebWidget::createWaitingWidget()
{
    // Kept in m_waitingWidget so showTransit can bring it back after a background switch or an
    // error reload.
    auto* waiting = new KCefCacheLoadingWidget(this, QString(), 0.0, true, false);
    m_waitingWidget = waiting;
    waiting->installEventFilter(this);
    m_loadStartTime = now();
    return waiting;
}

bool KZembaCommonWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is needed only until the waiting widget first hides, so it is removed then.
    if (watched == m_waitingWidget && event->type() == QEvent::Hide)
        watched->removeEventFilter(this);
    return vdllite::KxCommonWebWidget::eventFilter(watched, event);
}

void KZembaCommonWebWidget::initWebView()
{
    vdllite::KxCommonWebWidget::initWebView();
    // The restricted JS API objects have neither signal.
    connectIfPresent(jsApi(), SIGNAL(sig_notifyWebPerfCollect()), this, SLOT(onNotifyWebPerfCollect()));
    connectIfPresent(jsApi(), SIGNAL(sig_queryUserAccountInfoState()), this, SLOT(onQueryUserAccountInfoState()));
}

void KZembaCommonWebWidget::connectIfPresent(QObject* sender, const char* signal, QObject* receiver,
                                             const char* method, Qt::ConnectionType type)
{
    if (!sender || !receiver)
        return;
    // SIGNAL() and SLOT() texts start with a code digit.
    const QByteArray signalName = QMetaObject::normalizedSignature(signal + 1);
    const QByteArray methodName = QMetaObject::normalizedSignature(method + 1);
    // Both names are normalized first, so spellings such as const QRect& match; a missing signal
    // or method leaves the connection out silently.
    if (sender->metaObject()->indexOfSignal(signalName.constData()) < 0
        || receiver->metaObject()->indexOfMethod(methodName.constData()) < 0) {
        return;
    }
    QObject::connect(sender, signal, receiver, method, type);
}

void KZembaCommonWebWidget::loadWebView()
{
    KxWebViewContainer* view = container();
    if (!view)
        return;
    const QString url = getMainUrl();
    const QNetworkProxy proxy(QNetworkProxy::DefaultProxy, QString(), 0, QString(), QString());
    // Browser data lives under the office home in a folder named after the product, such as
    // <home>/qox/addons/data/linux-x64, with the cache in its zembas subfolder; mkpath leaves
    // existing folders alone.
    const QString dataFolder
        = krt::dirs::officeHome() + QLatin1Char('/') + productName() + QStringLiteral("/addons/data/linux-x64");
    QDir().mkpath(dataFolder);
    const QString cacheFolder = QDir::toNativeSeparators(dataFolder + QDir::separator() + QStringLiteral("zembas"));
    QDir().mkpath(cacheFolder);
    // The cookie path is empty unless a subclass overrides getCookiePath.
    view->createBrowser(url, KxWebViewLinkClickDelegate, KxWebViewCustomHeaderAll, proxy, cacheFolder,
                        getCookiePath());
    if (QWidget* viewWidget = view->viewWidget()) {
        viewWidget->setProperty("EnableMouseDownEditMenu", true);
        viewWidget->setProperty("ResetCocoaMenuBar", true);
    }
}

void KZembaCommonWebWidget::onBrowserCreated()
{
    log(QStringLiteral("onBrowserCreated"));
    // Registered with the host on every call, including a creation that follows an error page.
    KxWebViewHost::instance()->addInstance(pageFlag(), container(), QString());
    if (container()) {
        // After an error page, this creation brings back the waiting widget, restarts the monitor
        // and runs the base handling before the flag clears; only the other branch records
        // createDone.
        if (m_errorPageShown) {
            showTransit();
            startLoadMonitor();
            vdllite::KxCommonWebWidget::onBrowserCreated();
            m_errorPageShown = false;
        } else {
            m_profiler.createDone = now();
        }
        // Load-phase times restart at zero so the profiler measures only this load.
        m_profiler.loadStart = now();
        m_profiler.loadDone = 0;
        m_profiler.scriptReady = 0;
        m_profiler.finished = 0;
    }
    // Cookies are pushed on every browser creation, after the host registration.
    updateCookies();
}

void KZembaCommonWebWidget::loadMainPage()
{
    log(QStringLiteral("loadMainPage"));
    if (KxWebViewContainer* view = container()) {
        if (takeFocus())
            view->setFocusPolicy(Qt::NoFocus);
        view->loadURL(QUrl(url()));
    }
}

void KZembaCommonWebWidget::onLoadedFinished(bool ok)
{
    const QString message = container() ? container()->getCurrentErrorMessage() : QString();
    log(QStringLiteral("onLoadedFinished status: %1, message: %2").arg(ok ? 1 : 0).arg(message));
    m_profiler.loadDone = now();
    if (!ok) {
        m_profiler.webLoadFailed(message);
        if (!container())
            return;
        // A failed error page stops here, so it cannot loop back into loadErrorPage.
        if (m_errorPageShown) {
            log(QStringLiteral("load error page failed."));
            return;
        }
        loadErrorPage();
        return;
    }
    // A successful load while the error flag is set shows the view; otherwise nothing is shown
    // here.
    if (m_errorPageShown)
        showWebWidget();
}

void KZembaCommonWebWidget::onLoadedFinishedWithCode(const QUrl& url, int code)
{
    log(QStringLiteral("onLoadedFinishedWithCode code: %1 url: %2").arg(code).arg(url.toString()));
    KxWebViewContainer* view = container();
    // Only a status for the view's current URL counts.
    if (!view || url.toString() != view->url().toString())
        return;
    // Only 302, 404 and 503 count as failure; 500, for example, is ignored.
    if (code != 302 && code != 404 && code != 503)
        return;
    // An error page that is already showing is not loaded again.
    if (!m_errorPageShown) {
        m_profiler.webLoadFailed(QStringLiteral("error code: %1").arg(code));
        loadErrorPage();
    }
}

void KZembaCommonWebWidget::onLoadedTimeout()
{
    // Tells whether the page had reported ready before the timer ran out; used only in the log.
    const QString status = m_pageReady ? QStringLiteral("ready") : QStringLiteral("loading");
    log(QStringLiteral("onLoadedTimeout timeout: %1ms, url: %2, status: %3").arg(m_loadTimeout).arg(url(), status));
    m_profiler.webLoadFailed(QStringLiteral("timeout %1").arg(m_loadTimeout));
    loadErrorPage();
}

void KZembaCommonWebWidget::loadErrorPage()
{
    log(QStringLiteral("loadErrorPage"));
    // Stopped first so the timer cannot fire again while the error page loads.
    stopLoadMonitor();
    if (KxWebViewContainer* view = container()) {
        view->loadURL(QUrl(getErrorPage()));
        // Routing loadFinished to the error-page handler keeps onLoadedFinished from taking the
        // error page's own load as the main page's result.
        disconnect(view, SIGNAL(loadFinished(bool)), this, SLOT(onLoadedFinished(bool)));
        connect(view, SIGNAL(loadFinished(bool)), this, SLOT(onErrorPageLoadedFinished(bool)), Qt::UniqueConnection);
    }
    // Set even without a container, which stops later failures from loading the error page again.
    m_errorPageShown = true;
}

void KZembaCommonWebWidget::onErrorPageLoadedFinished(bool ok)
{
    // A failed error-page load leaves the routing as it is and shows nothing.
    if (!ok)
        return;
    showWebWidget();
    if (KxWebViewContainer* view = container()) {
        // UniqueConnection keeps repeated switches from connecting onLoadedFinished twice.
        connect(view, SIGNAL(loadFinished(bool)), this, SLOT(onLoadedFinished(bool)), Qt::UniqueConnection);
        disconnect(view, SIGNAL(loadFinished(bool)), this, SLOT(onErrorPageLoadedFinished(bool)));
    }
}

QString KZembaCommonWebWidget::getErrorPage()
{
    const QString library = kpluginconfig::getPluginPath(QStringLiteral("kzembacore"))
        + QLatin1Char('/') + krt::getLibFileName(QStringLiteral("kzembacore"));
    const QString folder = QFileInfo(library).absoluteDir().absolutePath();
    // Looks for a localized error-net.html in the mui folder beside the kzembacore library; the
    // first match becomes a file URL, otherwise the base page is used.
    const QStringList files = krt::i18n::getLocalizedFiles(QStringLiteral("res/web/common/error-net.html"),
                                                           folder + QStringLiteral("/mui/"), QString());
    if (!files.isEmpty() && !files.first().isEmpty())
        return QUrl::fromLocalFile(QDir::fromNativeSeparators(files.first())).toString();
    return vdllite::KxCommonWebWidget::getErrorPage();
}

void KZembaCommonWebWidget::onCefRenderProcAbnormalTerminate(int status)
{
    m_profiler.webLoadFailed(QStringLiteral("cef render error"));
    log(QStringLiteral("onCefRenderProcAbnormalTerminate type: %1").arg(status));
    loadErrorPage();
}

void KZembaCommonWebWidget::onBrowserException(int code)
{
    m_profiler.webLoadFailed(QStringLiteral("cef browser error"));
    vdllite::KxCommonWebWidget::onBrowserException(code);
}

void KZembaCommonWebWidget::showWebWidget()
{
    log(QStringLiteral("showWebWidget"));
    if (!showReported()) {
        showReported() = true;
        // startLoadTime and needDownload are dynamic properties such as setLoadInfo sets; without
        // a non-zero startLoadTime nothing is posted, yet the once-per-process flag is still
        // spent.
        const qint64 startLoadTime = property("startLoadTime").toLongLong();
        if (startLoadTime != 0 && KDcInfoC::instance()) {
            const qint64 current = now();
            // plugin_pageload counts from the latest init or waiting widget, plugin_total from the
            // caller's start: with startLoadTime 1000, load start 1500 and now 2200, they are 700
            // and 1200.
            const QHash<QString, QString> params{
                {QStringLiteral("plugin_name"), m_name},
                {QStringLiteral("plugin_pageload"), QString::number(current - m_loadStartTime)},
                {QStringLiteral("contain_download"), property("needDownload").toString()},
                {QStringLiteral("plugin_total"), QString::number(current - startLoadTime)},
                {QStringLiteral("version"), QStringLiteral("1.0")}};
            kzemba::KZembaEventReporter::post(QStringLiteral("zemba_common_plugin_show"), params, 0, 0, true);
            // Cleared so the same start time is not reported again.
            setProperty("startLoadTime", QVariant());
        }
    }
    // An error page is not recorded as a finished load.
    if (!m_errorPageShown)
        m_profiler.webLoadDone();
    auto* stack = qobject_cast<QStackedLayout*>(layout());
    QWidget* viewWidget = container() ? container()->viewWidget() : nullptr;
    if (stack && viewWidget)
        stack->setCurrentWidget(viewWidget);
    // Ready is set before the queued closures run, so callbacks they queue are delivered at once;
    // the monitor stops before loadFinished is emitted.
    m_pageReady = true;
    runDelayClosure();
    stopLoadMonitor();
    emit loadFinished(true);
}

void KZembaCommonWebWidget::onScriptReady()
{
    log(QStringLiteral("onScriptReady"));
    // Script readiness alone releases queued closures, without switching away from the waiting
    // widget.
    m_profiler.scriptLoadDone();
    m_pageReady = true;
    runDelayClosure();
}

void KZembaCommonWebWidget::onNotifyWebPerfCollect()
{
    m_profiler.scriptLoadDone();
}

void KZembaCommonWebWidget::onQueryUserAccountInfoState()
{
    if (IKZembaUserInfo* userInfo = kzemba::KZembaPluginLoader::getZembaUserInfo())
        userInfo->queryAllInfo(kzemba::libraryModuleName(), this);
}

void KZembaCommonWebWidget::callOnLoadFinish(const std::function<void()>& closure)
{
    // An empty function is dropped; others run now when the page is ready, or wait in order for
    // showWebWidget or onScriptReady.
    if (!closure)
        return;
    if (m_pageReady)
        closure();
    else
        m_delayedClosures.enqueue(closure);
}

void KZembaCommonWebWidget::runDelayClosure()
{
    // A closure may queue more work or change the state; take them one at a time.
    while (!m_delayedClosures.isEmpty()) {
        const std::function<void()> closure = m_delayedClosures.dequeue();
        closure();
    }
}

void KZembaCommonWebWidget::showTransit()
{
    auto* stack = qobject_cast<QStackedLayout*>(layout());
    if (stack && m_waitingWidget)
        stack->setCurrentWidget(m_waitingWidget);
}

void KZembaCommonWebWidget::setLoadInfo(QVariantMap info)
{
    // Each key becomes a dynamic property; {"startLoadTime": 1000} is what showWebWidget reads for
    // the show report.
    for (auto it = info.begin(); it != info.end(); ++it)
        setProperty(it.key().toLatin1().constData(), it.value());
}

void KZembaCommonWebWidget::setWidgetType(zemba::base::KZembaWidgetType type)
{
    m_widgetType = type;
}

bool KZembaCommonWebWidget::isInZembaEmbedQhPanel() const
{
    return false;
}

zemba::base::KZembaWidgetType KZembaCommonWebWidget::widgetType() const
{
    return m_widgetType;
}

QString KZembaCommonWebWidget::getMainUrl()
{
    return url();
}

QString KZembaCommonWebWidget::getCookiePath()
{
    return QString();
}

void KZembaCommonWebWidget::startLoadMonitor()
{
}

void KZembaCommonWebWidget::stopLoadMonitor()
{
}

int KZembaCommonWebWidget::GetWidgetType()
{
    return widgetType();
}

void KZembaCommonWebWidget::OnBackGround()
{
    // Both flags reset, so later page callbacks queue until the page reports ready again, and the
    // waiting widget is shown meanwhile.
    m_errorPageShown = false;
    m_pageReady = false;
    showTransit();
}

void KZembaCommonWebWidget::NotifyDisplay()
{
    // Dropped, not queued, while the page is not ready.
    if (m_pageReady)
        callbackToJS(QStringLiteral("notifyDisplay"), QString(), true);
}

void KZembaCommonWebWidget::callbackToJS(const QString& name, const QString& json, bool flag)
{
    // The guard lets a queued delivery skip quietly if the widget is destroyed before the page
    // becomes ready.
    QPointer<KZembaCommonWebWidget> self(this);
    auto deliver = [self, name, json, flag]() {
        if (self && self->jsApi())
            self->jsApi()->callbackToJS(name, json, flag);
    };
    if (m_pageReady)
        deliver();
    else
        m_delayedClosures.enqueue(deliver);
}

void KZembaCommonWebWidget::callbackToJS(const QString& name, const QString& json)
{
    callbackToJS(name, json, true);
}

void KZembaCommonWebWidget::callbackToJS(const QString& name, const QVariantMap& result)
{
    // Without a JS API object the result is dropped, since the formatter comes from it.
    if (vdllite::KxCommonJsApi* api = jsApi())
        callbackToJS(name, api->formatResult(QVariant(result)), true);
}

void KZembaCommonWebWidget::onSkinChanged()
{
    // Sent directly, not through the ready queue.
    if (vdllite::KxCommonJsApi* api = jsApi())
        api->callbackToJS(QStringLiteral("onSkinChanged"), QString(), true);
    if (auto* skeleton = qobject_cast<KLiteSkeletonWaitingWidgetBase*>(m_waitingWidget.data()))
        skeleton->applySkin();
}

void KZembaCommonWebWidget::allInfoUpdate(const QVariantMap& info)
{
    // Produces {"callstatus":"ok","result":{...}} as compact JSON; it waits in the queue until the
    // page is ready.
    const QJsonObject answer{{QStringLiteral("callstatus"), QStringLiteral("ok")},
                             {QStringLiteral("result"), QJsonObject::fromVariantMap(info)}};
    callbackToJS(QStringLiteral("onAllInfoUpdate"),
                 QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)), true);
    KxLoggerLite::writeInfo(kzemba::libraryModuleName(),
                            QStringLiteral("KZembaCommonWebWidget::onAllInfoUpdate callback to js ")
                                + JsonHelper::variantMapSerialize(info));
}

void KZembaCommonWebWidget::updateCookies()
{
    addCookies(QStringLiteral("home"));
}

void KZembaCommonWebWidget::addCookies(const QString& domainKey)
{
    IKZembaAccount* account = accountService();
    KxWebViewContainer* view = container();
    if (!account || !account->isActive() || domainKey.isEmpty() || !view)
        return;
    KDomainMgr* domains = KCoreApplication::getDomainMgr();
    if (!domains)
        return;
    // client-mall has no domain entry of its own; its cookies go to the zembaapiqox domain URL
    // plus /proxy/client-mall.
    const QString domainUrl = domainKey == QLatin1String("client-mall")
        ? domains->getDomainUrl(QStringLiteral("zembaapiqox")) + QStringLiteral("/proxy/client-mall")
        : domains->getDomainUrl(domainKey);
    if (domainUrl.isEmpty())
        return;
    QString domain = vdllite::getDomainFromUrl(domainUrl);
    // When no domain can be taken from the URL, the URL text itself is used, without a leading
    // dot.
    if (domain.isEmpty()) {
        domain = domainUrl;
        if (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
    }
    if (domain.isEmpty())
        return;

    // Each cookie is split at its first '=': "a=1;t=x=y;b=;c" sets a to 1 and t to x=y, and skips
    // b for its empty value and c for having no '='.
    const QStringList parts = account->getCookies().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const int separator = part.indexOf(QLatin1Char('='));
        const QString name = separator < 0 ? part : part.left(separator);
        const QString value = separator < 0 ? QString() : part.mid(separator + 1);
        if (name.isEmpty() || value.isEmpty())
            continue;
        QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
        // Expires seven days from now; Secure only when the domain URL is https.
        cookie.setExpirationDate(QDateTime::currentDateTime().addDays(7));
        cookie.setDomain(domain);
        cookie.setPath(QStringLiteral("/"));
        cookie.setHttpOnly(true);
        cookie.setSecure(domainUrl.startsWith(QLatin1String("https")));
        // The old cookie of that name is deleted before the new one is set.
        view->deleteCookie(domainUrl, name);
        view->setCookie(domainUrl, cookie);
    }
}

void KZembaCommonWebWidget::injectJsObject(const QString& name, const QVariantMap& properties)
{
    vdllite::KxJsCore* core = vdllite::GetVDLJSCore();
    // Nothing is injected for an empty name, no properties or no JS core.
    if (name.isEmpty() || properties.isEmpty() || !core)
        return;
    KxJsPropertyInjector injector = core->propertyInjector(container());
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Each property is injected as name=value text under the object name in the top frame;
        // finish() runs once after all of them.
        injector.injectProperty(it.key(), QStringLiteral("%1=%2").arg(it.key(), it.value().toString()), name,
                                QStringLiteral("top"), QStringLiteral("false"));
    }
    injector.finish();
}
