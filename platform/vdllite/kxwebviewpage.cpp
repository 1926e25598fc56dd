/*
 * The base page only records the requested URL and clears the last error; reload goes back through
 * the virtual load with the stored URL, so a subclass's load also handles reloads.
 */
#include "kxwebviewpage.h"

#include "kxwebviewcontainer.h"

KxWebViewPage::KxWebViewPage(QObject* parent)
    : QObject(parent)
{
}

KxWebViewPage::~KxWebViewPage() = default;

KxWebViewContainer* KxWebViewPage::container() const
{
    return qobject_cast<KxWebViewContainer*>(parent());
}

void KxWebViewPage::load(const QUrl& url)
{
    m_url = url;
    m_errorMessage.clear();
}

void KxWebViewPage::reload()
{
    load(m_url);
}

QUrl KxWebViewPage::url() const
{
    return m_url;
}
