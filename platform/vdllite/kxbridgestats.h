#ifndef KZEMBA_VDLLITE_KXBRIDGESTATS_H
#define KZEMBA_VDLLITE_KXBRIDGESTATS_H

#include "kzembaplatform_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

/// What a page's bridge has done and holds, as a host reads it from its web view
/// container (KxWebViewContainer::bridgeStats()): calls, errors and refusals in
/// all and per method, how long calls took to their synchronous and to their
/// final answer (p50, p95, p99 and the longest, in milliseconds), and what is
/// pending now: later answers a page waits for, calls waiting for the page-host
/// check, pushed events queued for a page that has not registered its handler,
/// deliveries waiting for a page's script, HTTP requests and event streams. A
/// value: it does not change once read; toJson() gives the same as JSON.
struct KZEMBAPLATFORM_EXPORT KxBridgeStats
{
    struct Latency
    {
        qint64 count = 0;
        double p50Ms = 0;
        double p95Ms = 0;
        double p99Ms = 0;
        double maxMs = 0;

        QJsonObject toJson() const;
    };

    struct Method
    {
        QString name;
        // How the method answers: "now", "callback", "result", "events" or "progress".
        QString answers;
        qint64 calls = 0;
        // Error envelopes ({"callstatus": "error"}) the method answered, at once or later.
        qint64 errors = 0;
        // Calls the container turned down before any method ran (the document may not use
        // the API or is gone, no such method, arguments that are no JSON object, too many
        // calls waiting for the check).
        qint64 refusals = 0;
        // From the call to its synchronous answer (which may wait for the page-host check).
        Latency toAnswer;
        // From the call to its final answer: the synchronous one for methods that answer now,
        // else the later answer that ends the call.
        Latency toFinalAnswer;

        QJsonObject toJson() const;
    };

    qint64 calls = 0;
    qint64 errors = 0;
    qint64 refusals = 0;
    // Later answers that reached the page, and those that never will: their document went.
    qint64 laterAnswers = 0;
    qint64 abandoned = 0;
    // Calls whose later answer was not followed because too many were pending already.
    qint64 untracked = 0;

    int pendingAnswers = 0;
    int waitingForCheck = 0;
    int queuedPushes = 0;
    int waitingDeliveries = 0;
    int requests = 0;
    int streams = 0;

    // Most called first.
    QList<Method> methods;

    // The entry of `name`; an empty one (no calls) when the method was never called.
    Method method(const QString& name) const;
    QJsonObject toJson() const;
};

#endif
