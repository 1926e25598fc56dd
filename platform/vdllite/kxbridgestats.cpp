/*
 * Turns a bridge statistics snapshot into JSON for a host: the top-level counters, a nested
 * "pending" object of current counts, and one object per method. Each method object comes from
 * Method::toJson(), which embeds two Latency objects. method() looks up one entry by name without
 * changing the list.
 */
#include "kxbridgestats.h"

#include <QJsonArray>

#include <cmath>

namespace {
// Milliseconds with microseconds as the last digits: what a reader compares.
double rounded(double ms)
{
    // Rounds to three decimals, so 1.23456789 ms becomes round(1234.56789) = 1235, then 1.235.
    return std::round(ms * 1000.0) / 1000.0;
}
} // namespace

QJsonObject KxBridgeStats::Latency::toJson() const
{
    // The qint64 counters go in as doubles, the number type a QJsonObject holds.
    return QJsonObject{
        {QStringLiteral("count"), static_cast<double>(count)},
        {QStringLiteral("p50"), rounded(p50Ms)},
        {QStringLiteral("p95"), rounded(p95Ms)},
        {QStringLiteral("p99"), rounded(p99Ms)},
        {QStringLiteral("max"), rounded(maxMs)},
    };
}

QJsonObject KxBridgeStats::Method::toJson() const
{
    return QJsonObject{
        {QStringLiteral("method"), name},
        {QStringLiteral("answers"), answers},
        {QStringLiteral("calls"), static_cast<double>(calls)},
        {QStringLiteral("errors"), static_cast<double>(errors)},
        {QStringLiteral("refusals"), static_cast<double>(refusals)},
        {QStringLiteral("toAnswerMs"), toAnswer.toJson()},
        {QStringLiteral("toFinalAnswerMs"), toFinalAnswer.toJson()},
    };
}

// A linear scan returns the first entry with that name. An unknown name gives a default Method
// carrying only the name, so all its counts and latencies are zero.
KxBridgeStats::Method KxBridgeStats::method(const QString& name) const
{
    for (const Method& entry : methods) {
        if (entry.name == name)
            return entry;
    }
    Method none;
    none.name = name;
    return none;
}

QJsonObject KxBridgeStats::toJson() const
{
    QJsonArray perMethod;
    // Methods keep the list's order in the array.
    for (const Method& entry : methods)
        perMethod.append(entry.toJson());
    return QJsonObject{
        {QStringLiteral("calls"), static_cast<double>(calls)},
        {QStringLiteral("errors"), static_cast<double>(errors)},
        {QStringLiteral("refusals"), static_cast<double>(refusals)},
        {QStringLiteral("laterAnswers"), static_cast<double>(laterAnswers)},
        {QStringLiteral("abandoned"), static_cast<double>(abandoned)},
        {QStringLiteral("untracked"), static_cast<double>(untracked)},
        {QStringLiteral("pending"),
         QJsonObject{
             {QStringLiteral("answers"), pendingAnswers},
             {QStringLiteral("waitingForCheck"), waitingForCheck},
             {QStringLiteral("queuedPushes"), queuedPushes},
             {QStringLiteral("waitingDeliveries"), waitingDeliveries},
             {QStringLiteral("requests"), requests},
             {QStringLiteral("streams"), streams},
         }},
        {QStringLiteral("methods"), perMethod},
    };
}
