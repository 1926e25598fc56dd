/*
 * Records per-method call counts and latencies for page bridge calls, and follows the calls whose
 * final answer comes later. answered() updates a Row found or created through Data::rowOf and
 * always adds the synchronous time. For a later-answering call it parks a Pending, either in a
 * queue per page function (matched by calledBack) or under a call id (matched by resultDelivered).
 * Those two methods read the delivered text to decide whether the answer is final and whether it
 * failed, and finish() then records the time from the original start. documentChanged() moves
 * every parked call to the abandoned count, and stats() merges the totals with one Method per row,
 * sorted by calls.
 */
#include "kxbridgetelemetry.h"

#include "jsonhelper.h"
#include "kxjsapiconstants.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <array>
#include <vector>

namespace {
// Later answers are read for their kind only while they are this short; longer texts are
// bodies, never an error envelope or the end of a stream.
constexpr int kMaxInspectedText = 64 * 1024;
// Name of the shared row that takes new method names once kMaxMethods - 1 rows exist.
const QString kOtherMethods = QStringLiteral("(other methods)");

// Microseconds: exact below 16, then 8 buckets per doubling up to 2^32 µs; longer times share
// the last bucket (and still count for the maximum).
class Histogram
{
public:
    static constexpr int kExact = 16;
    static constexpr int kPerDoubling = 8;
    static constexpr int kTopExponent = 31;
    // 240 buckets: 16 exact ones, then 8 for each exponent from 4 to 31.
    static constexpr int kBuckets = kExact + (kTopExponent - 3) * kPerDoubling;

    void add(quint64 us)
    {
        ++m_counts[bucketOf(us)];
        ++m_count;
        m_maxUs = std::max(m_maxUs, us);
    }

    // With no samples only the count of 0 is set, and the times keep their defaults.
    KxBridgeStats::Latency latency() const
    {
        KxBridgeStats::Latency latency;
        latency.count = static_cast<qint64>(m_count);
        if (m_count == 0)
            return latency;
        latency.p50Ms = percentileUs(0.50) / 1000.0;
        latency.p95Ms = percentileUs(0.95) / 1000.0;
        latency.p99Ms = percentileUs(0.99) / 1000.0;
        latency.maxMs = static_cast<double>(m_maxUs) / 1000.0;
        return latency;
    }

private:
    // For us = 100: exponent 6, sub = (100 >> 3) & 7 = 4, so the bucket is 16 + 2*8 + 4 = 36,
    // which covers 96 to 103 µs.
    static int bucketOf(quint64 us)
    {
        if (us < kExact)
            return static_cast<int>(us);
        // us is at least 16 here, so __builtin_clzll never sees zero and exponent is at least 4.
        const int exponent = 63 - __builtin_clzll(us);
        if (exponent > kTopExponent)
            return kBuckets - 1;
        const int sub = static_cast<int>((us >> (exponent - 3)) & (kPerDoubling - 1));
        return kExact + (exponent - 4) * kPerDoubling + sub;
    }

    // The middle of the bucket that holds the q-quantile, never past the longest time seen.
    double percentileUs(double q) const
    {
        // The rank rounds q*count up, with a tiny tolerance, and is at least 1. With 10 samples,
        // p50 is rank 5 (5.999999 truncates to 5) and p95 is rank 10.
        const quint64 rank = std::max<quint64>(1, static_cast<quint64>(q * static_cast<double>(m_count) + 0.999999));
        quint64 seen = 0;
        for (int bucket = 0; bucket < kBuckets; ++bucket) {
            seen += m_counts[bucket];
            if (seen < rank)
                continue;
            // An exact bucket holds a single value, so its index is the time.
            if (bucket < kExact)
                return bucket;
            // Past the top the bucket has no upper bound; the longest time bounds it.
            if (bucket == kBuckets - 1)
                return static_cast<double>(m_maxUs);
            const int exponent = 4 + (bucket - kExact) / kPerDoubling;
            const int sub = (bucket - kExact) % kPerDoubling;
            // Bucket 36 gives exponent 6 and sub 4, so low = 12 << 3 = 96 and high = 104, and the
            // result is 100 µs unless the maximum is smaller.
            const double low = static_cast<double>(quint64(kPerDoubling + sub) << (exponent - 3));
            const double high = static_cast<double>(quint64(kPerDoubling + sub + 1) << (exponent - 3));
            return std::min((low + high) / 2, static_cast<double>(m_maxUs));
        }
        return static_cast<double>(m_maxUs);
    }

    std::array<quint32, kBuckets> m_counts{};
    quint64 m_count = 0;
    quint64 m_maxUs = 0;
};

struct Row
{
    QString name;
    // The mode from the last non-refused call; stats() reports it and uses it to choose the
    // final-answer figures.
    KxWebViewJSApiHandler::AnswerMode mode = KxWebViewJSApiHandler::AnswerNow;
    qint64 calls = 0;
    qint64 errors = 0;
    qint64 refusals = 0;
    Histogram toAnswer;
    // Only for methods that answer later; the others' final answer is the synchronous one.
    std::unique_ptr<Histogram> toFinalAnswer;

    // Created on first use, so a method that never answers later carries no second histogram.
    Histogram& finalHistogram()
    {
        if (!toFinalAnswer)
            toFinalAnswer = std::make_unique<Histogram>();
        return *toFinalAnswer;
    }
};

// A negative duration is clamped to 0 before the unsigned conversion.
quint64 microsecondsSince(KxBridgeTelemetry::Clock::time_point start)
{
    const auto elapsed = KxBridgeTelemetry::Clock::now() - start;
    return static_cast<quint64>(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
}

// The JSON object of a short answer text; null for anything else.
Json::Value shortObject(const QString& text)
{
    Json::Value value;
    if (text.size() > kMaxInspectedText || !JsonHelper::parseUntrusted(text, value, nullptr) || !value.isObject())
        return Json::Value();
    return value;
}

bool isErrorEnvelope(const Json::Value& value)
{
    // A null value from shortObject has no callstatus, so it gives false.
    const Json::Value& status = value[g_str_callstatus];
    return status.isString() && status.asString() == g_str_error;
}
} // namespace

struct KxBridgeTelemetry::Pending
{
    int row = 0;
    Clock::time_point start;
    AnswerMode mode = KxWebViewJSApiHandler::AnswerNow;
};

struct KxBridgeTelemetry::Data
{
    std::vector<std::unique_ptr<Row>> rows;
    QHash<QString, int> rowByName;
    // The counts in all; the rows and the gauges are added when read.
    KxBridgeStats totals;
    // Oldest first per page function: a page may name one function for several calls.
    QHash<QString, QVector<Pending>> pendingByName;
    QHash<qint64, Pending> pendingByCall;

    // Once 511 rows exist, the next unseen name creates "(other methods)" as row 511, and every
    // later unseen name maps to it. Names already in rowByName keep their own rows. Unseen names
    // are never added to rowByName, so each of their calls repeats this check.
    int rowOf(const QString& method)
    {
        const auto found = rowByName.constFind(method);
        if (found != rowByName.cend())
            return found.value();
        const bool full = int(rows.size()) >= kMaxMethods - 1;
        const QString& name = full ? kOtherMethods : method;
        if (full) {
            const auto other = rowByName.constFind(kOtherMethods);
            if (other != rowByName.cend())
                return other.value();
        }
        auto row = std::make_unique<Row>();
        row->name = name;
        rows.push_back(std::move(row));
        const int index = int(rows.size()) - 1;
        rowByName.insert(name, index);
        return index;
    }
};

KxBridgeTelemetry::KxBridgeTelemetry()
    : d(std::make_unique<Data>())
{
}

KxBridgeTelemetry::~KxBridgeTelemetry() = default;

void KxBridgeTelemetry::answered(const QString& method, Clock::time_point start, Outcome outcome, AnswerMode mode,
                                 const QString& waitName, qint64 waitCall)
{
    if (!m_enabled)
        return;
    const quint64 us = microsecondsSince(start);
    const int index = d->rowOf(method);
    Row& row = *d->rows[size_t(index)];
    // A refused call never reached the method that would say how it answers.
    if (outcome != Refused)
        row.mode = mode;
    ++row.calls;
    ++d->totals.calls;
    if (outcome == Refused) {
        ++row.refusals;
        ++d->totals.refusals;
    } else if (outcome == Failed) {
        ++row.errors;
        ++d->totals.errors;
    }
    // The synchronous time is recorded for every outcome, refusals included.
    row.toAnswer.add(us);
    // AnswerNow rows need no final histogram: stats() reuses the synchronous one.
    if (mode == KxWebViewJSApiHandler::AnswerNow)
        return;
    // Only an answered call with a wait key is followed. A failed, refused or keyless call of a
    // later mode ends here, with its synchronous time as its final one.
    const bool waits = outcome == Answered && (waitCall != 0 || !waitName.isEmpty());
    if (!waits) {
        row.finalHistogram().add(us);
        return;
    }
    // Past the cap, a call counts as untracked and never gets a final time.
    if (d->totals.pendingAnswers >= kMaxPending) {
        ++d->totals.untracked;
        return;
    }
    const Pending pending{index, start, mode};
    // AnswerResult calls are matched by id in resultDelivered; every other later mode is matched
    // by function name in calledBack, oldest first.
    if (mode == KxWebViewJSApiHandler::AnswerResult)
        d->pendingByCall.insert(waitCall, pending);
    else
        d->pendingByName[waitName].append(pending);
    ++d->totals.pendingAnswers;
}

void KxBridgeTelemetry::finish(const Pending& pending, bool failed)
{
    Row& row = *d->rows[size_t(pending.row)];
    // The final time runs from the original call start. Parked calls were never Failed, so an
    // error counted here is never counted twice.
    row.finalHistogram().add(microsecondsSince(pending.start));
    ++d->totals.laterAnswers;
    if (failed) {
        ++row.errors;
        ++d->totals.errors;
    }
    --d->totals.pendingAnswers;
}

void KxBridgeTelemetry::calledBack(const QString& function, const QString& text)
{
    // The emptiness check keeps deliveries nearly free while nothing waits.
    if (!m_enabled || d->pendingByName.isEmpty())
        return;
    const auto found = d->pendingByName.find(function);
    if (found == d->pendingByName.end())
        return;
    // Only the oldest call waiting on this function is matched; later calls wait for their own
    // ending answer.
    const Pending pending = found->first();
    bool ends = true;
    bool failed = false;
    switch (pending.mode) {
    case KxWebViewJSApiHandler::AnswerEvents: {
        // A stream's events until the one that ends it.
        const Json::Value value = shortObject(text);
        // Long text or text that is not an object gives a null value, which neither fails nor ends
        // the stream.
        failed = value.isMember("error");
        ends = failed || value.isMember("done");
        break;
    }
    case KxWebViewJSApiHandler::AnswerProgress: {
        const Json::Value value = shortObject(text);
        failed = isErrorEnvelope(value);
        const Json::Value& status = value["result"]["status"];
        // Anything other than result.status "progress" ends the call, including unreadable or long
        // text.
        ends = failed || !(status.isString() && status.asString() == "progress");
        break;
    }
    // Every other mode ends on its first answer; the substring test skips the JSON parse for texts
    // that cannot be an error envelope.
    default:
        // One answer; the only kind worth reading for is the error envelope.
        failed = text.contains(QLatin1String(g_str_error)) && isErrorEnvelope(shortObject(text));
        break;
    }
    // A non-ending event or progress update leaves the call queued, and its time keeps running.
    if (!ends)
        return;
    found->removeFirst();
    // Empty queues are erased so that the isEmpty check above holds once nothing waits.
    if (found->isEmpty())
        d->pendingByName.erase(found);
    finish(pending, failed);
}

void KxBridgeTelemetry::resultDelivered(qint64 callId, const QString& text)
{
    if (!m_enabled || d->pendingByCall.isEmpty())
        return;
    const auto found = d->pendingByCall.find(callId);
    if (found == d->pendingByCall.end())
        return;
    const Pending pending = found.value();
    d->pendingByCall.erase(found);
    finish(pending, text.contains(QLatin1String(g_str_error)) && isErrorEnvelope(shortObject(text)));
}

// Runs even while disabled: all parked calls move to abandoned with no time recorded, and old ids
// and names can no longer match.
void KxBridgeTelemetry::documentChanged()
{
    d->totals.abandoned += d->totals.pendingAnswers;
    d->totals.pendingAnswers = 0;
    d->pendingByName.clear();
    d->pendingByCall.clear();
}

int KxBridgeTelemetry::pendingAnswers() const
{
    return d->totals.pendingAnswers;
}

KxBridgeStats KxBridgeTelemetry::stats() const
{
    // totals already holds the running counts; only the per-method entries are built here.
    KxBridgeStats stats = d->totals;
    for (const std::unique_ptr<Row>& row : d->rows) {
        KxBridgeStats::Method method;
        method.name = row->name;
        method.answers = KxWebViewJSApiHandler::answerModeName(row->mode);
        method.calls = row->calls;
        method.errors = row->errors;
        method.refusals = row->refusals;
        method.toAnswer = row->toAnswer.latency();
        // A later-mode row with no final answer yet keeps a default toFinalAnswer.
        if (row->mode == KxWebViewJSApiHandler::AnswerNow)
            method.toFinalAnswer = method.toAnswer;
        else if (row->toFinalAnswer)
            method.toFinalAnswer = row->toFinalAnswer->latency();
        stats.methods.append(method);
    }
    // Most-called first, with ties ordered by name: 5 calls of "b" come before 3 of "a", and 3 of
    // "a" come before 3 of "c".
    std::stable_sort(stats.methods.begin(), stats.methods.end(),
                     [](const KxBridgeStats::Method& a, const KxBridgeStats::Method& b) {
                         return a.calls != b.calls ? a.calls > b.calls : a.name < b.name;
                     });
    return stats;
}
