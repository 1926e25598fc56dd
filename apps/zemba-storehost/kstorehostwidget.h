#ifndef KZEMBA_STOREHOST_KSTOREHOSTWIDGET_H
#define KZEMBA_STOREHOST_KSTOREHOSTWIDGET_H

#include "webwidget/kzembawebwidgetlite.h"

/// The demo host's store page widget: a lite web widget whose trusted pages talk to the lite
/// JS API object, or to the restricted one (`KZembaSafeJSAPILite`) when the widget is
/// restricted; partly trusted pages get the restricted one when the host allows it. The
/// page's own ready report makes it ready, and a page without any API is ready once it has
/// loaded; a single-shot timer over the widget's load time-out stands in for the suite's
/// load monitor. `browserCreated` lets the host reach the browser before the page loads.
class KStoreHostWidget : public KZembaWebWidgetLite
{
    Q_OBJECT
public:
    explicit KStoreHostWidget(QWidget* parent = nullptr);
    ~KStoreHostWidget() override;

    // Whether the page gets the restricted JS API; takes effect when the page is created.
    void setRestricted(bool restricted) { m_restricted = restricted; }
    bool isRestricted() const { return m_restricted; }
    // Whether partly trusted pages may have the restricted API; takes effect with the page.
    void setUntrustedRestricted(bool allowed) { m_untrustedRestricted = allowed; }

    vdllite::KxCommonJsApi* createJsApi(KxWebViewContainer* container) override;
    vdllite::KxCommonJsApi* createRestrictedJsApi(KxWebViewContainer* container) override;
    // "lite" or "safe" for the page shown now, "none" when it has no JS API.
    QString documentApi() const;
    void startLoadMonitor() override;
    void stopLoadMonitor() override;

signals:
    void browserCreated();

protected slots:
    void onBrowserCreated() override;
    void onLoadedFinished(bool ok) override;

private:
    void onPageReady();
    vdllite::KxCommonJsApi* createApi(KxWebViewContainer* container, bool restricted);

    bool m_restricted = false;
    bool m_untrustedRestricted = false;
};

#endif
