#include "khttpaccesstimeouts.h"

#include "network/kzembacommonhttpaccess.h"

#include <QPointer>
#include <QThreadStorage>

#include <chrono>
#include <limits>

namespace {

constexpr qint64 kNsPerMs = 1000 * 1000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

KHttpAccessTimeouts* KHttpAccessTimeouts::forCurrentThread()
{
    // Deleted when its thread ends (the main thread's with the application object).
    static QThreadStorage<KHttpAccessTimeouts*> perThread;
    if (!perThread.hasLocalData()) {
        auto* timeouts = new KHttpAccessTimeouts;
        timeouts->m_timer.setSingleShot(true);
        // Never early: a deadline is a promise to the page.
        timeouts->m_timer.setTimerType(Qt::PreciseTimer);
        connect(&timeouts->m_timer, &QTimer::timeout, timeouts, &KHttpAccessTimeouts::onTimer);
        perThread.setLocalData(timeouts);
    }
    return perThread.localData();
}

KHttpAccessTimeouts::Key KHttpAccessTimeouts::start(KZembaCommonHttpAccess* access, int milliseconds)
{
    const qint64 now = nowNs();
    const Key key(now + qMax(milliseconds, 0) * kNsPerMs, ++m_started);
    m_deadlines.emplace(key, access);
    if (m_deadlines.begin()->first == key)
        arm(now);
    return key;
}

void KHttpAccessTimeouts::stop(const Key& key)
{
    const auto it = m_deadlines.find(key);
    if (it == m_deadlines.end())
        return;
    const bool earliest = it == m_deadlines.begin();
    m_deadlines.erase(it);
    if (earliest)
        arm(nowNs());
}

void KHttpAccessTimeouts::arm(qint64 now)
{
    if (m_deadlines.empty()) {
        m_timer.stop();
        m_armedFor = -1;
        return;
    }
    const qint64 deadline = m_deadlines.begin()->first.first;
    if (m_timer.isActive() && m_armedFor == deadline)
        return;
    m_armedFor = deadline;
    // Whole milliseconds, rounded up: the timer may fire a little late, never early.
    const qint64 wait = (qMax<qint64>(deadline - now, 0) + kNsPerMs - 1) / kNsPerMs;
    m_timer.start(int(qMin<qint64>(wait, std::numeric_limits<int>::max())));
}

void KHttpAccessTimeouts::onTimer()
{
    const QPointer<KHttpAccessTimeouts> self(this);
    m_armedFor = -1;
    // One at a time: what an access does when it ends may stop or start other time-outs.
    for (;;) {
        if (m_deadlines.empty() || m_deadlines.begin()->first.first > nowNs())
            break;
        KZembaCommonHttpAccess* access = m_deadlines.begin()->second;
        m_deadlines.erase(m_deadlines.begin());
        access->onTimeout();
        if (!self)
            return;
    }
    arm(nowNs());
}
