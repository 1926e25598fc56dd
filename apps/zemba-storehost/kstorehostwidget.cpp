#include "kstorehostwidget.h"

#include "open/kzembajsapilite.h"
#include "safe/kzembasafejsapilite.h"

#include <vdllite/kxwebviewcontainer.h>

#include <QTimer>

KStoreHostWidget::KStoreHostWidget(QWidget* parent)
    : KZembaWebWidgetLite(parent, QStringLiteral("zembastore"), zemba::base::KZembaWidgetTypeLite)
{
}

KStoreHostWidget::~KStoreHostWidget() = default;

vdllite::KxCommonJsApi* KStoreHostWidget::createJsApi(KxWebViewContainer* container)
{
    return createApi(container, m_restricted);
}

vdllite::KxCommonJsApi* KStoreHostWidget::createRestrictedJsApi(KxWebViewContainer* container)
{
    return m_untrustedRestricted ? createApi(container, true) : nullptr;
}

QString KStoreHostWidget::documentApi() const
{
    KxWebViewContainer* view = container();
    auto* api = view ? view->documentJsApiObject() : nullptr;
    if (!api)
        return QStringLiteral("none");
    return qobject_cast<KZembaSafeJSAPILite*>(api) ? QStringLiteral("safe") : QStringLiteral("lite");
}

vdllite::KxCommonJsApi* KStoreHostWidget::createApi(KxWebViewContainer* container, bool restricted)
{
    // The page's own ready report makes the page ready, and the window shows it then. The
    // restricted API has no script-ready method; its page reports through webLoadFinish.
    if (restricted) {
        auto* api = new KZembaSafeJSAPILite(container, this);
        connect(api, &KZembaSafeCommonJSAPI::webPageInitialed, this, &KStoreHostWidget::onPageReady);
        return api;
    }
    auto* api = new KZembaJsApiLite(container, this);
    connect(api, &KZembaCommonJsApi::webScriptReady, this, &KStoreHostWidget::onPageReady);
    return api;
}

void KStoreHostWidget::onPageReady()
{
    onScriptReady();
    showWebWidget();
}

void KStoreHostWidget::startLoadMonitor()
{
    if (!m_loadTimer) {
        m_loadTimer = new QTimer(this);
        m_loadTimer->setSingleShot(true);
        connect(m_loadTimer, &QTimer::timeout, this, &KStoreHostWidget::onLoadedTimeout);
    }
    m_loadTimer->start(loadTimeout());
}

void KStoreHostWidget::stopLoadMonitor()
{
    if (m_loadTimer)
        m_loadTimer->stop();
}

void KStoreHostWidget::onLoadedFinished(bool ok)
{
    KZembaWebWidgetLite::onLoadedFinished(ok);
    // A page without an API cannot say it is ready: once loaded, it is shown as it is.
    if (ok && !isErrorPageShown() && container() && !container()->documentJsApiObject()
        && !container()->isDocumentDeciding())
        onPageReady();
}

void KStoreHostWidget::onBrowserCreated()
{
    // Objects published on the page's channel must be there before the page connects.
    emit browserCreated();
    KZembaWebWidgetLite::onBrowserCreated();
}
