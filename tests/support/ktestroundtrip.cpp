/*
 * Builds POST bodies and data rows for round-trip tests, times a callback over several rounds to
 * take the median, and waits on a condition while handling events. A round's callback is expected
 * to use waitUntil for its answer. median gives up at the first round that reports no answer.
 */
#include "ktestroundtrip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <vector>

QByteArray KTestRoundTrip::form(int bytes)
{
    QByteArray text = "page=2&sort=downloads";
    // Whole records are appended until the size reaches bytes, so the result can exceed bytes by
    // up to one record. With bytes at or below the 21-byte prefix, no record is added.
    for (int i = 0; text.size() < bytes; ++i)
        text += "&id" + QByteArray::number(i) + '=' + QByteArray::number(1042 + i * 7) + "&name" + QByteArray::number(i)
            + "=Quarterly%20report%20template%20" + QByteArray::number(i) + "&price" + QByteArray::number(i) + '='
            + QByteArray::number(3.5 + i * 0.25, 'f', 2);
    return text;
}

void KTestRoundTrip::formRows()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("small form") << 200;
    QTest::newRow("form of 20 KB") << 20 * 1024;
}

double KTestRoundTrip::median(int rounds, const std::function<bool()>& once)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        // One failed round abandons the whole measurement, even after earlier rounds succeeded.
        if (!once())
            return -1;
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (ms.empty())
        return -1;
    std::sort(ms.begin(), ms.end());
    // Upper median: with 4 rounds the sorted index is 2, the third value; the two middle values
    // are not averaged.
    return ms[ms.size() / 2];
}

bool KTestRoundTrip::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait now and then, so that it sees its time run out.
    QTimer wake;
    // The repeating timer makes WaitForMoreEvents return at least every 50 ms, or sooner when
    // timeoutMs is smaller, even when nothing else arrives.
    wake.start(qMin(timeoutMs, 50));
    while (!done()) {
        // Time is checked only after done fails, so a condition met exactly at the timeout still
        // counts as success.
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Pending deleteLater deletions are delivered explicitly, so objects released during the
        // wait are destroyed before done is checked again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
