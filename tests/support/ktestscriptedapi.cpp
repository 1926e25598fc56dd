/*
 * Implements the scripted test API. Each slot reads its arguments from the call context and either
 * writes its answer into the context's result at once or, for later, stream and saved, starts
 * timers on this object that answer afterwards. Delayed answers carry the generation read from the
 * context at call time and go out through the base API's callbackToDocument or publishResult.
 * pendingWork adds the public requests counter to the base class's figures.
 */
#include "ktestscriptedapi.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

KTestScriptedApi::KTestScriptedApi(KxWebViewContainer* container, QWidget*)
    : vdllite::KxCommonJsApi(container)
{
}

KxWebViewAsynJSObject::PendingWork KTestScriptedApi::pendingWork() const
{
    PendingWork work = vdllite::KxCommonJsApi::pendingWork();
    // The counter set by a test is added to whatever the base class already reports.
    work.requests += requests;
    return work;
}

void KTestScriptedApi::work(KxWebViewJSContext& context)
{
    // A missing "us" reads as 0, so the busy loop ends at once.
    const qint64 us = parseContextArgs(context).value(QStringLiteral("us")).toLongLong();
    QElapsedTimer timer;
    timer.start();
    // Busy: the call's own time, as a method that computes would spend it.
    while (timer.nsecsElapsed() < us * 1000) {
    }
    // The status is written only after the spin, so the measured call time includes all of it.
    context.result()[g_str_callstatus] = g_str_ok;
}

void KTestScriptedApi::fail(KxWebViewJSContext& context)
{
    context.result()[g_str_callstatus] = g_str_error;
    context.result()[g_str_errormsg] = "scripted failure";
}

void KTestScriptedApi::later(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    const QString callback = args.value(QStringLiteral("callback")).toString();
    const bool failing = args.value(QStringLiteral("fail")).toBool();
    // The generation is read now, at call time, and travels with the delayed answer.
    const quint64 generation = context.generation();
    const QPointer<KTestScriptedApi> self(this);
    // The timer's context object is this, so the timer does not fire once the object is gone. A
    // missing "ms" gives 0, which answers on a later pass of the event loop.
    QTimer::singleShot(args.value(QStringLiteral("ms")).toInt(), this, [self, generation, callback, failing]() {
        const QVariantMap answer = failing
            ? QVariantMap{{QStringLiteral("callstatus"), QStringLiteral("error")}, {QStringLiteral("errormsg"), QStringLiteral("late failure")}}
            : QVariantMap{{QStringLiteral("callstatus"), QStringLiteral("ok")}, {QStringLiteral("result"), 1}};
        self->callbackToDocument(generation, callback, JsonHelper::variantMapSerialize(answer), false);
    });
}

void KTestScriptedApi::stream(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    const QString callback = args.value(QStringLiteral("callback")).toString();
    const int events = args.value(QStringLiteral("events")).toInt();
    const quint64 generation = context.generation();
    auto* timer = new QTimer(this);
    // The counter is shared by every timeout of this timer, so each tick sees the deliveries made
    // before it.
    auto sent = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, sent, events, generation, callback]() {
        const QVariantMap delivery = *sent < events
            ? QVariantMap{{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("data"), QString::number(*sent)}}
            : QVariantMap{{QStringLiteral("done"), true}};
        callbackToDocument(generation, callback, JsonHelper::variantMapSerialize(delivery), false);
        // Post-increment: with events 2 the ticks send data "0", then data "1", then done on the
        // third tick. On that tick sent is 2, so the timer is released. With events 0 the first
        // tick already sends done.
        if ((*sent)++ >= events)
            timer->deleteLater();
    });
    // Ticks come ms apart, and the first one comes ms after the call.
    timer->start(args.value(QStringLiteral("ms")).toInt());
}

void KTestScriptedApi::saved(KxWebViewJSContext& context)
{
    const int ms = parseContextArgs(context).value(QStringLiteral("ms")).toInt();
    // A copy of the context is kept, so the answer can be published as this call's result after
    // the slot has returned.
    const KxWebViewJSContext kept(context);
    const QPointer<KTestScriptedApi> self(this);
    QTimer::singleShot(ms, this, [self, kept]() {
        // A fresh copy is made because kept is const inside the lambda.
        KxWebViewJSContext answer(kept);
        answer.result()[g_str_callstatus] = g_str_ok;
        answer.result()["result"] = "saved";
        self->publishResult(answer);
    });
}
