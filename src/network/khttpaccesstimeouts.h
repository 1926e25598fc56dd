#ifndef KZEMBA_NETWORK_KHTTPACCESSTIMEOUTS_H
#define KZEMBA_NETWORK_KHTTPACCESSTIMEOUTS_H

#include <QObject>
#include <QTimer>

#include <map>
#include <utility>

class KZembaCommonHttpAccess;

/// The time-outs of one thread's HTTP accesses, run by one timer armed for the earliest
/// deadline. A running timer per access made Qt's timer bookkeeping, and with it the cost of
/// every request, grow with the number of requests in flight; here starting and stopping a
/// time-out costs a lookup in the deadlines, and the thread wakes for deadlines only. A
/// time-out fires at its deadline (never before, as a precise timer fires), in the order of
/// the deadlines, accesses with the same deadline in the order they started.
class KHttpAccessTimeouts : public QObject
{
    Q_OBJECT
public:
    // The deadline of a running time-out: nanoseconds of a monotonic clock, and the order of
    // starting among equal deadlines.
    using Key = std::pair<qint64, quint64>;

    // The current thread's; made on first use, it goes when the thread ends.
    static KHttpAccessTimeouts* forCurrentThread();

    // Starts a time-out of `milliseconds` for `access`, whose onTimeout() is called at the
    // deadline unless stop() came first.
    Key start(KZembaCommonHttpAccess* access, int milliseconds);
    void stop(const Key& key);
    bool isRunning(const Key& key) const { return m_deadlines.count(key) != 0; }
    int runningCount() const { return int(m_deadlines.size()); }

    // The timer itself: active while any time-out of the thread runs.
    QTimer* timer() { return &m_timer; }

private:
    KHttpAccessTimeouts() = default;
    void onTimer();
    // Arms the timer for the earliest deadline, or stops it when none is left.
    void arm(qint64 now);

    std::map<Key, KZembaCommonHttpAccess*> m_deadlines;
    quint64 m_started = 0;
    qint64 m_armedFor = -1;
    QTimer m_timer;
};

#endif
