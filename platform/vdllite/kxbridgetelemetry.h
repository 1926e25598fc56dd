#ifndef KZEMBA_VDLLITE_KXBRIDGETELEMETRY_H
#define KZEMBA_VDLLITE_KXBRIDGETELEMETRY_H

#include "kxbridgestats.h"
#include "kxwebviewjsapihandler.h"

#include <QString>

#include <chrono>
#include <memory>

/// The figures a web view container keeps of its page's calls: per method the
/// calls, errors and refusals, and the time to the synchronous and to the final
/// answer, and the later answers the page still waits for. The container tells
/// it what happens; it costs a clock reading, a table look-up and a few counts
/// per call, and nothing per delivery while no later answer is pending.
///
/// Memory is bounded: times go into a fixed log histogram per method (exact to
/// 16 µs, then eight buckets per doubling up to about 71 minutes, so a
/// percentile is off by at most 6%), at most kMaxMethods methods get a row of
/// their own (names past that share one row), and at most kMaxPending later
/// answers are followed at a time.
class KZEMBAPLATFORM_EXPORT KxBridgeTelemetry
{
public:
    using Clock = std::chrono::steady_clock;
    using AnswerMode = KxWebViewJSApiHandler::AnswerMode;
    enum Outcome {
        Answered,
        // The method answered the error envelope.
        Failed,
        // The container turned the call down before any method ran.
        Refused,
    };
    static constexpr int kMaxMethods = 512;
    static constexpr int kMaxPending = 4096;

    KxBridgeTelemetry();
    ~KxBridgeTelemetry();
    KxBridgeTelemetry(const KxBridgeTelemetry&) = delete;
    KxBridgeTelemetry& operator=(const KxBridgeTelemetry&) = delete;

    // On by default; while off nothing is counted.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // A call of `method` made at `start` got its synchronous answer. A call that answers
    // later and is not over yet waits for its answer: by the page function `waitName`
    // (callback, events, progress), or by its id `waitCall` (result); with neither, the
    // synchronous answer was its final one.
    void answered(const QString& method, Clock::time_point start, Outcome outcome, AnswerMode mode,
                  const QString& waitName = QString(), qint64 waitCall = 0);
    // A callback reached the page function `function` with `text`.
    void calledBack(const QString& function, const QString& text);
    // The result of call `callId` reached the page.
    void resultDelivered(qint64 callId, const QString& text);
    // The page's document changed: the later answers of the old one will never come.
    void documentChanged();

    int pendingAnswers() const;
    // Counts and times; the container adds what else is pending.
    KxBridgeStats stats() const;

private:
    struct Data;
    struct Pending;
    void finish(const Pending& pending, bool failed);

    bool m_enabled = true;
    std::unique_ptr<Data> d;
};

#endif
