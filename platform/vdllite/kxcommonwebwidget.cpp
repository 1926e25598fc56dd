/*
 * Hosts a web view in a stacked layout. init stores the URL, app id and JS API flag, shows an
 * optional waiting widget, builds the container in initWebView and, if asked, creates the browser.
 * Subclasses adapt it through virtual hooks: createWaitingWidget, createJsApi and
 * createRestrictedJsApi for the page objects, webViewEventFilter for the container's events, and
 * the slots that initWebView connects by signature. Once the browser exists, onBrowserCreated
 * loads the stored URL if the browser is somewhere else.
 */
#include "kxcommonwebwidget.h"

#include "kxcommonjsapi.h"
#include "kxloggerlite.h"
#include "kxwebviewcontainer.h"

#include <QStackedLayout>

namespace vdllite {

namespace {
const char kModule[] = "KxCommonWebWidget";
}

KxCommonWebWidget::KxCommonWebWidget(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
}

KxCommonWebWidget::~KxCommonWebWidget() = default;

void KxCommonWebWidget::init(const QString& url, const QString& appId, bool createBrowser,
                             KxWebViewCefJsApiFlag jsApiFlag)
{
    m_url = url;
    m_appId = appId;
    m_jsApiFlag = jsApiFlag;
    // QStackedLayout makes only the first added widget current, so with a waiting widget the
    // container added later stays behind it; without one the container becomes current.
    if (QWidget* waiting = createWaitingWidget()) {
        m_stack->addWidget(waiting);
        m_stack->setCurrentWidget(waiting);
    }
    initWebView();
    // loadWebView does nothing without a container, so it has to follow initWebView.
    if (createBrowser)
        loadWebView();
}

KxWebViewContainer* KxCommonWebWidget::container() const
{
    return m_container.data();
}

KxCommonJsApi* KxCommonWebWidget::jsApi() const
{
    return m_jsApi.data();
}

KxCommonJsApi* KxCommonWebWidget::createRestrictedJsApi(KxWebViewContainer*)
{
    return nullptr;
}

void KxCommonWebWidget::setTrustPolicy(const KxTrustPolicy& policy)
{
    m_trustPolicy = policy;
    // The policy is also stored, so a container built later by initWebView gets it too.
    if (m_container)
        m_container->setTrustPolicy(policy);
}

QString KxCommonWebWidget::getErrorPage()
{
    return defaultErrorPage();
}

QString KxCommonWebWidget::defaultErrorPage()
{
    return QStringLiteral("qrc:/vdllite/kxerrorpage.html");
}

bool KxCommonWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only the container's events reach webViewEventFilter; others get QWidget's default handling.
    if (watched && watched == m_container)
        return webViewEventFilter(watched, event);
    return QWidget::eventFilter(watched, event);
}

bool KxCommonWebWidget::webViewEventFilter(QObject*, QEvent*)
{
    return false;
}

void KxCommonWebWidget::closeWindow()
{
    if (QWidget* top = window())
        top->close();
}

QWidget* KxCommonWebWidget::createWaitingWidget()
{
    return nullptr;
}

void KxCommonWebWidget::initWebView()
{
    // A second call keeps the first container and its JS objects.
    if (m_container)
        return;
    m_container = new KxWebViewContainer(this);
    m_container->setTrustPolicy(m_trustPolicy);
    // With KxWebViewCefJsApiNone, neither the main nor the restricted JS object is created.
    if (m_jsApiFlag != KxWebViewCefJsApiNone) {
        m_jsApi = createJsApi(m_container);
        if (m_jsApi) {
            m_container->setJsApiObject(m_jsApi);
            m_jsApi->initHandlers();
            m_jsApi->init();
        }
        // The restricted object is requested even when createJsApi returned none.
        if (KxCommonJsApi* restricted = createRestrictedJsApi(m_container)) {
            m_container->setRestrictedJsApiObject(restricted);
            restricted->initHandlers();
            restricted->init();
        }
    }
    m_stack->addWidget(m_container);
    // The container is the view once its browser exists.
    m_container->installEventFilter(this);
    // Connected by signature, so that subclasses can move a report to another slot.
    connect(m_container, SIGNAL(browserCreated()), this, SLOT(onBrowserCreated()));
    connect(m_container, SIGNAL(loadFinished(bool)), this, SLOT(onLoadedFinished(bool)));
    connect(m_container, SIGNAL(loadFinishedWithCode(QUrl, int)), this, SLOT(onLoadedFinishedWithCode(QUrl, int)));
    connect(m_container, SIGNAL(renderProcessTerminated(int)), this, SLOT(onCefRenderProcAbnormalTerminate(int)));
    connect(m_container, SIGNAL(browserException(int)), this, SLOT(onBrowserException(int)));
}

void KxCommonWebWidget::loadWebView()
{
    if (m_container) {
        m_container->createBrowser(m_url, KxWebViewLinkClickInView, KxWebViewCustomHeaderNone, QNetworkProxy(),
                                   QString(), QString());
    }
}

void KxCommonWebWidget::onBrowserCreated()
{
    // Loads the stored URL only when the browser is not already on it, which avoids a second load.
    if (m_container && m_container->url() != QUrl(m_url))
        m_container->loadURL(QUrl(m_url));
}

void KxCommonWebWidget::onLoadedFinished(bool)
{
}

void KxCommonWebWidget::onLoadedFinishedWithCode(const QUrl&, int)
{
}

void KxCommonWebWidget::onCefRenderProcAbnormalTerminate(int)
{
}

void KxCommonWebWidget::onBrowserException(int code)
{
    KxLoggerLite::writeError(QString::fromLatin1(kModule), QStringLiteral("browser exception %1").arg(code));
}

} // namespace vdllite
