#ifndef KZEMBA_TESTS_KTESTROUNDTRIP_H
#define KZEMBA_TESTS_KTESTROUNDTRIP_H

#include <QByteArray>

#include <functional>

/// Times a request's round trip, one request at a time. `median` runs `once` (which sends one
/// request and waits for its answer, true when it came) `rounds` times and gives the median
/// time of a round in milliseconds, or -1 when a round had no answer: the median, so that one
/// round slowed by a busy machine does not decide. `waitUntil` is the wait to use inside a
/// round: it handles events as they come and looks at `done` after each, where QTest's waits
/// sleep 10 ms between looks, which would hide a delay of that size. `form` is what a page
/// posts: a form of numbered records (ids, names, prices) of at least `bytes` bytes;
/// `formRows` fills a data table's column "bytes" with the sizes a POST is tried with: a small
/// form, and one past the 16 KiB blocks of a Qt socket's write buffer.
class KTestRoundTrip
{
public:
    static QByteArray form(int bytes);
    static void formRows();
    // The most a median round of one small request on loopback may take: a request that waits
    // for a delayed acknowledgement takes 40 ms or more, one that does not takes a few, up to
    // some 20 under a sanitizer on a machine busy with other builds.
    static constexpr double kAtOnceMs = 30;
    static double median(int rounds, const std::function<bool()>& once);
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
};

#endif
