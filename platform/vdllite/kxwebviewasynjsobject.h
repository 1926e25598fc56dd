#ifndef KZEMBA_VDLLITE_KXWEBVIEWASYNJSOBJECT_H
#define KZEMBA_VDLLITE_KXWEBVIEWASYNJSOBJECT_H

#include "kxwebviewjsapihandler.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>

class KxWebViewContainer;
class KxWebViewJSContext;

/// A JS API object as the page sees it: it routes each call by name, either to
/// the sub-handler registered under the longest matching name prefix or to its
/// own page method, and it answers later through its web view container
/// (named callbacks, raw callbacks and results of saved contexts). The object
/// is a child of its container, so it can find the container among its
/// ancestors and dies with it. Work a call starts belongs to the document that
/// made it: its later answers go through callbackToDocument() with the call's
/// generation, and when the page commits a new document documentChanged() lets the
/// object drop or abort what the old one started.
class KZEMBAPLATFORM_EXPORT KxWebViewAsynJSObject : public KxWebViewJSApiHandler
{
    Q_OBJECT
public:
    explicit KxWebViewAsynJSObject(KxWebViewContainer* container);
    ~KxWebViewAsynJSObject() override;

    KxWebViewContainer* container() const;
    // The generation of the document shown now; a page method runs for it.
    quint64 documentGeneration() const;

    // Registers the framework's own handlers ("common.skin", KxJSApiSkinHandler).
    virtual void initHandlers();
    bool isHandlersValid() const;

    // Registers `handler` for calls whose name starts with `name`; an empty handler removes the name.
    void setHandler(const QString& name, KxWebViewJSApiHandler* handler);
    // The handler registered as `name`; a name that ends with a dot also finds the
    // handler registered without it.
    virtual KxWebViewJSApiHandler* findHandler(const QString& name) const;
    QStringList handlerNames() const;
    // Every name a page can call on this object as it stands: its own page methods and, for
    // each registered handler, the handler's name joined with each of its methods
    // ("common.util.openUrl"), sorted.
    QStringList pageMethodNames() const;
    // The page methods of pageMethodNames() that answer later, with how each answers (the
    // declarations of this object's class and of its handlers' classes). Kept until a handler
    // is set again.
    const QHash<QString, AnswerMode>& laterAnswers() const;
    // How the call `method` answers, as routed: AnswerNow for every name not in laterAnswers().
    AnswerMode answerModeOf(const QString& method) const;

    // What this object has started for the page and not finished, for a host's figures.
    struct PendingWork
    {
        int queuedPushes = 0; // events waiting for the page to register its push handler
        int requests = 0;     // HTTP requests in flight
        int streams = 0;      // event streams open
    };
    virtual PendingWork pendingWork() const;

    // Routes one call; false when neither a handler nor this object has the method.
    bool dispatchCall(KxWebViewJSContext& context);

    // Calls a function of the document shown now: for events that are the page's as such.
    virtual void callbackToJS(const QString& name, const QString& json, bool flag);
    virtual void callbackToJSRaw(const QString& name, const QString& text, bool flag);
    // Calls a function of the document of `generation` (a call's KxWebViewJSContext::generation),
    // or nothing once that document is gone.
    void callbackToDocument(quint64 generation, const QString& name, const QString& text, bool raw);
    // Answers the call that `context` saved, in the document that made it.
    virtual void publishResult(KxWebViewJSContext& context);

protected:
    // The page committed a new document: drop or abort what earlier documents started.
    // `leftOwnDocument`: the document left was a page of its own origin that talked to this
    // object (not the empty view before the first page, not a page without this object).
    virtual void documentChanged(quint64 generation, bool leftOwnDocument);

private:
    QPointer<KxWebViewContainer> m_container;
    QMap<QString, QPointer<KxWebViewJSApiHandler>> m_handlers;
    bool m_handlersValid = false;
    bool m_servingDocument = false;
    mutable QHash<QString, AnswerMode> m_laterAnswers;
    mutable bool m_laterAnswersKnown = false;
};

#endif
