/*
 * Opens a plug-in page for a web page's JS call: it asks the network plug-in to prepare the named
 * plug-in and reports each stage back to the requesting page as a pushed JS function call.
 * doOpenVantaPluginPage holds the handler in a QPointer and records the page's document generation
 * when the request starts. The ready and progress callbacks then go through pushToPage, which
 * drops the push once the handler or its JS object is gone. Once the plug-in is ready the page is
 * shown, and showVantaPluginPage is handed a closer built on closeRequestingPage.
 */
#include "kzembajsliteutilhandler.h"

#include "kzembaopenpage.h"
#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembanetwork.h"

#include <vanta/kvantamainwindow.h>
#include <vanta/kvantapage.h>
#include <vanta/kvantasubpage.h>
#include <vanta/kvantasubpages.h>
#include <vanta/kvantatab.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxwebviewasynjsobject.h>

#include <QJsonObject>
#include <QPointer>

namespace {

// Pushes `function` with {"name": pluginName, extra...} to the document of `generation` while the
// handler and its JS API object live.
void pushToPage(const QPointer<KZembaJsLiteUtilHandler>& handler, quint64 generation, const QString& function,
                const QString& pluginName, QJsonObject data = QJsonObject())
{
    KxWebViewAsynJSObject* jsObject = handler ? handler->jsObject() : nullptr;
    if (!jsObject)
        return;
    // Inserted after the extras, so "name" always holds pluginName even if `data` carried its own.
    data.insert(QStringLiteral("name"), pluginName);
    jsObject->callbackToDocument(generation, function, JsonHelper::convertQJsonToString(data), false);
}

// A requesting page marked "closeAfterOpen" gives up its tab, except in a standalone window.
void closeRequestingPage(QObject* requester, KVantaMainWindow* window)
{
    KVantaPage* page = vantaPageContaining(requester);
    // `window` must be non-null whenever the page exists and is marked, since it is only read
    // then.
    if (!page || !page->property("closeAfterOpen").toBool()
        || window->headerbarType() == KVantaMainWindow::StandaloneHeaderbar)
        return;
    KVantaSubPage* initial = page->subPages()->initialSubPage();
    if (KVantaTab* tab = initial ? initial->tab() : nullptr) {
        tab->setAllowReAttachSubwindow(true);
        tab->reAttachSubPage(nullptr);
    }
}

} // namespace

KZembaJsLiteUtilHandler::KZembaJsLiteUtilHandler(QObject* parent, KxWebViewAsynJSObject* jsObject)
    : KZembaJsUtilHandler(parent, jsObject)
{
}

KZembaJsLiteUtilHandler::~KZembaJsLiteUtilHandler() = default;

void KZembaJsLiteUtilHandler::doOpenVantaPluginPage(const QString& pluginName, const QString& pageType,
                                                    const QString& query, bool moveToNext)
{
    const QPointer<KZembaJsLiteUtilHandler> self(this);
    // Recorded now, so later pushes are addressed to the document that made the request; 0 when
    // there is no JS object.
    const quint64 generation = jsObject() ? jsObject()->documentGeneration() : 0;
    IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
    // Without the network plug-in nothing can be prepared, so the page hears of the failure at
    // once.
    if (!network) {
        pushToPage(self, generation, QStringLiteral("pluginloadFailed"), pluginName);
        return;
    }

    auto onReady = [self, generation, pluginName, pageType, query, moveToNext](bool ready) {
        if (!ready) {
            pushToPage(self, generation, QStringLiteral("pluginloadFailed"), pluginName);
            return;
        }
        const QPointer<QObject> requester(self.data());
        auto closeRequester = [self](KVantaMainWindow* window) { closeRequestingPage(self, window); };
        // Completion is pushed only when the page was actually shown; a false result pushes
        // nothing at all.
        if (showVantaPluginPage(query, pageType, moveToNext, requester, closeRequester))
            pushToPage(self, generation, QStringLiteral("pluginloadComplete"), pluginName);
    };
    auto onProgress = [self, generation, pluginName](double fraction) {
        // Progress is sent as a whole percent, truncated toward zero: a fraction of 0.456 becomes
        // 45.
        pushToPage(self, generation, QStringLiteral("pluginloadProgress"), pluginName,
                   QJsonObject{{QStringLiteral("progress"), static_cast<int>(fraction * 100)}});
    };
    network->preparePlugin(pluginName, onReady, onProgress);
}
