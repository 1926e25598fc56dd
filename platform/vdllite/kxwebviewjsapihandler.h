#ifndef KZEMBA_VDLLITE_KXWEBVIEWJSAPIHANDLER_H
#define KZEMBA_VDLLITE_KXWEBVIEWJSAPIHANDLER_H

#include "kzembaplatform_export.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class KxWebViewAsynJSObject;
class KxWebViewJSContext;

/// Base of every object whose methods a page calls by name: a JS API object or
/// one of its sub-handlers (a name space such as "common.util"). A page method
/// is an invokable `void name(KxWebViewJSContext&)`; nothing else is reachable
/// from a page. A handler answers later through the JS API object it serves.
/// A page method that answers later says so where it is declared, with a class
/// info "answer:NAME" naming how (see AnswerMode); every other one answers now.
class KZEMBAPLATFORM_EXPORT KxWebViewJSApiHandler : public QObject
{
    Q_OBJECT
public:
    // How a page method answers, as its class declares it (Q_CLASSINFO("answer:NAME", "callback")).
    enum AnswerMode {
        // Its synchronous answer is all there is (null when it answers nothing).
        AnswerNow,
        // Later, once, to the page function named by the arguments' "callback".
        AnswerCallback,
        // Later, once, as the result of the call itself (to the call's own callback name, by
        // the call's id), unless its synchronous answer already says it all.
        AnswerResult,
        // To the arguments' "callback", event after event, until one with "done" or "error".
        AnswerEvents,
        // To the arguments' "callback": progress answers ({"result": {"status": "progress"}})
        // until the final one.
        AnswerProgress,
    };
    Q_ENUM(AnswerMode)

    KxWebViewJSApiHandler(QObject* parent, KxWebViewAsynJSObject* jsObject);
    ~KxWebViewJSApiHandler() override;

    KxWebViewAsynJSObject* jsObject() const;

    // The call's argument object as a map; empty when the page passed none. The flag is
    // the framework's and does not change what is read.
    QVariantMap parseContextArgs(KxWebViewJSContext& context, bool flag = true) const;

    bool hasJsMethod(const QString& method) const;
    // Runs this object's page method `method`; false when there is none.
    virtual bool invokeJsMethod(const QString& method, KxWebViewJSContext& context);
    // The names of this object's own page methods, sorted. A handler that answers from a table
    // of its own instead of its meta-object lists that table.
    virtual QStringList jsMethodNames() const;
    // How this object's page method `method` answers; AnswerNow unless its class declares another way.
    AnswerMode answerMode(const QString& method) const;

    // "now", "callback", "result", "events", "progress"; the name of a class info's value.
    static QString answerModeName(AnswerMode mode);
    // AnswerNow for a name that is none of them.
    static AnswerMode answerModeFromName(const QString& name);

private:
    QPointer<KxWebViewAsynJSObject> m_jsObject;
};

#endif
