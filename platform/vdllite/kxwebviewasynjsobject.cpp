/*
 * Routes page calls by name and carries later answers back through the owning web view container.
 * Calls go either to the handler registered under the longest matching name prefix or to this
 * object's own page methods. Handlers sit in a map of guarded pointers, so an entry whose handler
 * has been destroyed stays in the map but is skipped. The table of methods that answer later is
 * built lazily and cached until setHandler() changes the map. Two container signals work as a
 * pair: the access decision records whether this object serves the new document, and the next
 * document change reports that flag and clears it.
 */
#include "kxwebviewasynjsobject.h"

#include "kxjsapiskinhandler.h"
#include "kxwebviewcontainer.h"
#include "kxwebviewjscontext.h"

#include <utility>

KxWebViewAsynJSObject::KxWebViewAsynJSObject(KxWebViewContainer* container)
    : KxWebViewJSApiHandler(container, this)
    , m_container(container)
{
    if (container) {
        // std::exchange hands over whether the document being left was served by this object and
        // resets the flag, so the new document counts as unserved until its access is decided.
        connect(container, &KxWebViewContainer::documentChanged, this, [this](quint64 generation) {
            documentChanged(generation, std::exchange(m_servingDocument, false));
        });
        connect(container, &KxWebViewContainer::documentAccessDecided, this, [this]() {
            // True only when a document with a real origin was given this object as its API; an
            // opaque origin or another API object leaves it false.
            m_servingDocument = !m_container->documentOrigin().isOpaque() && m_container->documentJsApiObject() == this;
        });
    }
}

KxWebViewAsynJSObject::~KxWebViewAsynJSObject() = default;

KxWebViewContainer* KxWebViewAsynJSObject::container() const
{
    return m_container.data();
}

quint64 KxWebViewAsynJSObject::documentGeneration() const
{
    // With the container gone there is no document, so the result is 0.
    return m_container ? m_container->documentGeneration() : 0;
}

void KxWebViewAsynJSObject::initHandlers()
{
    // The framework's own name spaces, which every page may use.
    const QString skin = QStringLiteral("common.skin");
    if (!findHandler(skin))
        setHandler(skin, new KxJSApiSkinHandler(this, this));
    // Set even when a "common.skin" handler was already registered, which keeps it.
    m_handlersValid = true;
}

bool KxWebViewAsynJSObject::isHandlersValid() const
{
    return m_handlersValid;
}

void KxWebViewAsynJSObject::setHandler(const QString& name, KxWebViewJSApiHandler* handler)
{
    if (name.isEmpty())
        return;
    if (handler)
        m_handlers.insert(name, handler);
    else
        m_handlers.remove(name);
    // Any change to the map drops the cached table of later answers; laterAnswers() rebuilds it on
    // its next call.
    m_laterAnswersKnown = false;
}

KxWebViewJSApiHandler* KxWebViewAsynJSObject::findHandler(const QString& name) const
{
    // A destroyed handler reads as null through its guarded pointer, so its name finds nothing.
    if (KxWebViewJSApiHandler* handler = m_handlers.value(name).data())
        return handler;
    // "zemba.util." is the prefix of the handler registered as "zemba.util".
    if (name.endsWith(QLatin1Char('.')))
        return m_handlers.value(name.chopped(1)).data();
    return nullptr;
}

QStringList KxWebViewAsynJSObject::handlerNames() const
{
    QStringList names;
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        // Entries whose handler has been destroyed stay in the map but are not listed.
        if (it.value())
            names.append(it.key());
    }
    return names;
}

QStringList KxWebViewAsynJSObject::pageMethodNames() const
{
    QStringList names = jsMethodNames();
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if (!it.value())
            continue;
        // A name that ends with a dot is its own separator, as in dispatchCall().
        const QString prefix = it.key().endsWith(QLatin1Char('.')) ? it.key() : it.key() + QLatin1Char('.');
        for (const QString& method : it.value()->jsMethodNames()) {
            const QString name = prefix + method;
            // Duplicates are skipped: handlers registered as "x" and as "x." both produce "x.m"
            // for a method m.
            if (!names.contains(name))
                names.append(name);
        }
    }
    names.sort();
    return names;
}

const QHash<QString, KxWebViewJSApiHandler::AnswerMode>& KxWebViewAsynJSObject::laterAnswers() const
{
    if (m_laterAnswersKnown)
        return m_laterAnswers;
    // Own methods go in first, so a handler method with the same full name replaces their entry.
    m_laterAnswers.clear();
    for (const QString& method : jsMethodNames()) {
        const AnswerMode mode = answerMode(method);
        if (mode != AnswerNow)
            m_laterAnswers.insert(method, mode);
    }
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        if (!it.value())
            continue;
        const QString prefix = it.key().endsWith(QLatin1Char('.')) ? it.key() : it.key() + QLatin1Char('.');
        for (const QString& method : it.value()->jsMethodNames()) {
            const AnswerMode mode = it.value()->answerMode(method);
            if (mode != AnswerNow)
                m_laterAnswers.insert(prefix + method, mode);
        }
    }
    m_laterAnswersKnown = true;
    return m_laterAnswers;
}

KxWebViewJSApiHandler::AnswerMode KxWebViewAsynJSObject::answerModeOf(const QString& method) const
{
    // Takes the full routed name, such as "common.util.openUrl", as the page calls it.
    return laterAnswers().value(method, AnswerNow);
}

KxWebViewAsynJSObject::PendingWork KxWebViewAsynJSObject::pendingWork() const
{
    // Nothing pending here; subclasses that start work report it.
    return PendingWork();
}

bool KxWebViewAsynJSObject::dispatchCall(KxWebViewJSContext& context)
{
    const QString& method = context.method();
    QString bestName;
    QString bestMethod;
    KxWebViewJSApiHandler* bestHandler = nullptr;
    // Longest prefix wins: for "common.util.openUrl" with handlers "common" and "common.util",
    // "common" leaves "util.openUrl", then "common.util" is longer and leaves "openUrl", so that
    // handler is called.
    for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
        const QString& name = it.key();
        if (!it.value() || name.length() <= bestName.length() || !method.startsWith(name))
            continue;
        // "common.util" takes "common.util.openUrl" but not "common.utility"; a name that ends
        // with a dot is its own separator.
        QString rest = method.mid(name.length());
        if (!name.endsWith(QLatin1Char('.'))) {
            if (!rest.startsWith(QLatin1Char('.')))
                continue;
            rest.remove(0, 1);
        }
        bestName = name;
        bestMethod = rest;
        bestHandler = it.value();
    }
    if (bestHandler)
        return bestHandler->invokeJsMethod(bestMethod, context);
    // No handler prefix matched, so the full name is looked up among this object's own methods.
    return invokeJsMethod(method, context);
}

void KxWebViewAsynJSObject::callbackToJS(const QString& name, const QString& json, bool)
{
    // The flag is unused, and generation 0 ties the callback to no particular call's document.
    callbackToDocument(0, name, json, false);
}

void KxWebViewAsynJSObject::callbackToJSRaw(const QString& name, const QString& text, bool)
{
    callbackToDocument(0, name, text, true);
}

void KxWebViewAsynJSObject::callbackToDocument(quint64 generation, const QString& name, const QString& text, bool raw)
{
    // Once the container is gone, callbacks and results are dropped without notice.
    if (m_container)
        m_container->deliverCallback(this, generation, name, text, raw);
}

void KxWebViewAsynJSObject::publishResult(KxWebViewJSContext& context)
{
    if (m_container)
        m_container->deliverResult(this, context);
}

// Nothing to drop here; subclasses that keep per-document work override this.
void KxWebViewAsynJSObject::documentChanged(quint64, bool)
{
}
