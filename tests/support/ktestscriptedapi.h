#ifndef KZEMBA_TESTS_KTESTSCRIPTEDAPI_H
#define KZEMBA_TESTS_KTESTSCRIPTEDAPI_H

#include <vdllite/kxcommonjsapi.h>

/// A JS API object whose methods do what their arguments say, so that a test
/// knows how long each call takes and how it answers: "work" spends "us"
/// microseconds and answers ok; "fail" answers the error envelope; "later"
/// answers its "callback" after "ms" milliseconds ("fail": true for an error);
/// "stream" sends "events" events to its "callback", one per "ms", then "done";
/// "saved" answers as the result of the call after "ms". It counts as holding
/// "requests" requests in flight for a host's figures.
class KTestScriptedApi : public vdllite::KxCommonJsApi
{
    Q_OBJECT
    Q_CLASSINFO("answer:later", "callback")
    Q_CLASSINFO("answer:stream", "events")
    Q_CLASSINFO("answer:saved", "result")
public:
    // The host widget is not needed; the page host passes one.
    explicit KTestScriptedApi(KxWebViewContainer* container, QWidget* host = nullptr);

    QWidget* widgetParent() override { return nullptr; }
    PendingWork pendingWork() const override;

    int requests = 0;

public slots:
    void work(KxWebViewJSContext& context);
    void fail(KxWebViewJSContext& context);
    void later(KxWebViewJSContext& context);
    void stream(KxWebViewJSContext& context);
    void saved(KxWebViewJSContext& context);
};

#endif
