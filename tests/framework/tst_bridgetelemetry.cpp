// The bridge's figures: counts, errors, refusals and answer times per method, and what is
// pending, as a host reads them from its web view container. The percentiles are checked on
// times the test gives; the counts and the later answers against a scripted page.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"
#include "ktestscriptedapi.h"

#include <vdllite/kxbridgetelemetry.h>

#include <QJsonArray>
#include <QtTest>

namespace {
using Clock = KxBridgeTelemetry::Clock;
// Groups of calls: how many, and how many microseconds each took.
using Groups = QList<QPair<int, qint64>>;

// A call that took `us` microseconds, answered now.
void answerAfter(KxBridgeTelemetry& telemetry, const QString& method, qint64 us)
{
    telemetry.answered(method, Clock::now() - std::chrono::microseconds(us), KxBridgeTelemetry::Answered,
                       KxWebViewJSApiHandler::AnswerNow);
}

// Within `fraction` of `expected`, or at most 0.05 ms above that: the test's own time to count.
bool within(double value, double expected, double fraction)
{
    return value >= expected * (1 - fraction) && value <= expected * (1 + fraction) + 0.05;
}
} // namespace

class TstBridgeTelemetry : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }
    KxBridgeStats stats() const { return m_host->container()->bridgeStats(); }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestScriptedApi>();
    }

    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // Times in groups of known sizes: each percentile falls in a known group, and the
    // histogram gives it within its bucket (under 7%, and a little more for the time the test
    // itself takes to count).
    void percentilesOfKnownTimes_data()
    {
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<double>("p50");
        QTest::addColumn<double>("p95");
        QTest::addColumn<double>("p99");
        QTest::addColumn<double>("max");
        QTest::newRow("spread") << Groups{{500, 1000}, {450, 5000}, {40, 20000}, {10, 100000}} << 1.0 << 5.0 << 20.0
                                << 100.0;
        QTest::newRow("one slow call in a hundred") << Groups{{99, 2000}, {1, 2000000}} << 2.0 << 2.0 << 2.0 << 2000.0;
        // Past the histogram's top the time still counts, as the longest seen.
        QTest::newRow("beyond the last bucket")
            << Groups{{3, 5000000000LL}} << 5000000.0 << 5000000.0 << 5000000.0 << 5000000.0;
    }

    void percentilesOfKnownTimes()
    {
        QFETCH(Groups, groups);
        QFETCH(double, p50);
        QFETCH(double, p95);
        QFETCH(double, p99);
        QFETCH(double, max);
        KxBridgeTelemetry telemetry;
        for (const auto& group : groups) {
            for (int i = 0; i < group.first; ++i)
                answerAfter(telemetry, "work", group.second);
        }
        const KxBridgeStats::Method method = telemetry.stats().method("work");
        QCOMPARE(method.calls, method.toAnswer.count);
        QVERIFY2(within(method.toAnswer.p50Ms, p50, 0.07), qPrintable(QString::number(method.toAnswer.p50Ms)));
        QVERIFY2(within(method.toAnswer.p95Ms, p95, 0.07), qPrintable(QString::number(method.toAnswer.p95Ms)));
        QVERIFY2(within(method.toAnswer.p99Ms, p99, 0.07), qPrintable(QString::number(method.toAnswer.p99Ms)));
        // The clock moves a little between the test's start time and the count.
        QVERIFY2(method.toAnswer.maxMs >= max && method.toAnswer.maxMs < max * 1.01 + 0.5,
                 qPrintable(QString::number(method.toAnswer.maxMs)));
        // A method that answers now has its final answer then.
        QCOMPARE(method.toFinalAnswer.p95Ms, method.toAnswer.p95Ms);
    }

    // Names past the row limit share one row, and later answers past the pending limit are not
    // followed: what the figures hold does not grow with what a page sends.
    void memoryIsBounded()
    {
        KxBridgeTelemetry telemetry;
        for (int i = 0; i < KxBridgeTelemetry::kMaxPending + 10; ++i) {
            telemetry.answered("later", Clock::now(), KxBridgeTelemetry::Answered, KxWebViewJSApiHandler::AnswerCallback,
                               QStringLiteral("cb%1").arg(i));
        }
        const int names = KxBridgeTelemetry::kMaxMethods + 300;
        for (int i = 0; i < names; ++i)
            answerAfter(telemetry, QStringLiteral("made.up.name%1").arg(i), 10);
        const KxBridgeStats stats = telemetry.stats();
        QCOMPARE(stats.methods.size(), KxBridgeTelemetry::kMaxMethods);
        QCOMPARE(stats.method("(other methods)").calls, qint64(names - (KxBridgeTelemetry::kMaxMethods - 2)));
        QCOMPARE(stats.pendingAnswers, KxBridgeTelemetry::kMaxPending);
        QCOMPARE(stats.untracked, qint64(10));
        QCOMPARE(stats.calls, qint64(names + KxBridgeTelemetry::kMaxPending + 10));
    }

    void countsCallsErrorsAndRefusals()
    {
        for (int i = 0; i < 20; ++i)
            page()->call("work", {{"us", 0}});
        for (int i = 0; i < 3; ++i)
            page()->call("fail");
        page()->call("noSuchMethod");
        page()->callWithText("work", "[1]");
        page()->callFromDocument(page()->container()->documentGeneration() + 5, "work");

        const KxBridgeStats figures = stats();
        QCOMPARE(figures.calls, qint64(26));
        QCOMPARE(figures.errors, qint64(3));
        QCOMPARE(figures.refusals, qint64(3));
        const KxBridgeStats::Method work = figures.method("work");
        QCOMPARE(work.calls, qint64(22));
        QCOMPARE(work.refusals, qint64(2));
        QCOMPARE(work.answers, QStringLiteral("now"));
        QCOMPARE(figures.method("fail").errors, qint64(3));
        QCOMPARE(figures.method("noSuchMethod").refusals, qint64(1));
        // Busiest first.
        QCOMPARE(figures.methods.first().name, QStringLiteral("work"));
    }

    // Later answers: pending until they reach the page, then timed to the final answer; an
    // error that comes later counts as an error of the method.
    void laterAnswersArePendingUntilTheyCome()
    {
        for (int i = 0; i < 4; ++i)
            page()->call("later", {{"ms", 80}, {"callback", QStringLiteral("cb%1").arg(i)}});
        page()->call("later", {{"ms", 80}, {"callback", "failing"}, {"fail", true}});
        page()->call("stream", {{"ms", 20}, {"events", 3}, {"callback", "onEvent"}});
        page()->call("saved", {{"ms", 60}});
        QCOMPARE(stats().pendingAnswers, 7);
        QCOMPARE(stats().method("later").answers, QStringLiteral("callback"));

        QVERIFY(m_host->waitForDeliveries("failing"));
        QVERIFY(m_host->waitForDeliveries("onEvent", 4));
        QTRY_COMPARE(stats().pendingAnswers, 0);
        const KxBridgeStats figures = stats();
        QCOMPARE(figures.laterAnswers, qint64(7));
        QCOMPARE(figures.errors, qint64(1));
        const KxBridgeStats::Method later = figures.method("later");
        QCOMPARE(later.errors, qint64(1));
        QCOMPARE(later.toFinalAnswer.count, qint64(5));
        QVERIFY2(later.toFinalAnswer.p50Ms >= 75, qPrintable(QString::number(later.toFinalAnswer.p50Ms)));
        QVERIFY2(later.toAnswer.p99Ms < 75, qPrintable(QString::number(later.toAnswer.p99Ms)));
        // A stream ends with its last event, four timer turns after the call.
        QVERIFY(figures.method("stream").toFinalAnswer.p50Ms >= 75);
        QCOMPARE(figures.method("stream").answers, QStringLiteral("events"));
        QVERIFY(figures.method("saved").toFinalAnswer.p50Ms >= 55);
        QCOMPARE(figures.method("saved").toFinalAnswer.count, qint64(1));

        // Without a callback to answer, a call waits for nothing.
        page()->call("later", {{"ms", 10}});
        QCOMPARE(stats().pendingAnswers, 0);
    }

    // What a document waited for never comes once the page shows another document.
    void aNewDocumentAbandonsWhatTheOldOneWaitedFor()
    {
        page()->call("later", {{"ms", 50}, {"callback", "cb"}});
        page()->call("saved", {{"ms", 50}});
        QCOMPARE(stats().pendingAnswers, 2);
        page()->load(QUrl("http://127.0.0.1:9/next"));
        const KxBridgeStats figures = stats();
        QCOMPARE(figures.pendingAnswers, 0);
        QCOMPARE(figures.abandoned, qint64(2));
        QTest::qWait(150);
        QCOMPARE(stats().laterAnswers, qint64(0));
    }

    // The gauges: calls waiting for the page-host check, what the objects hold.
    void pendingWorkOfTheObjects()
    {
        m_api->requests = 2;
        // A common object as the restricted one; its page has not registered for its events.
        auto* common = new KTestCommonJsApi(m_host->container(), m_host->hostWidget());
        m_host->container()->setRestrictedJsApiObject(common);
        KxTrustPolicy policy;
        policy.hostCheck = [](const QUrl&, std::function<void(bool)>) {};
        m_host->container()->setTrustPolicy(policy);
        page()->load(QUrl("https://store.example/"));
        QVERIFY(m_host->container()->isDocumentDeciding());
        common->ensureNotifyJsActionAndData("queued", "{}");
        page()->call("work");
        page()->call("work");
        KxBridgeStats figures = stats();
        QCOMPARE(figures.waitingForCheck, 2);
        QCOMPARE(figures.requests, 2);
        QCOMPARE(figures.queuedPushes, 1);
        QCOMPARE(figures.waitingDeliveries, 0);
        // Not counted until answered; then with the time they waited.
        QCOMPARE(figures.method("work").calls, qint64(0));

        const QJsonObject json = figures.toJson();
        QCOMPARE(json.value("pending").toObject().value("waitingForCheck").toInt(), 2);
        QCOMPARE(json.value("pending").toObject().value("queuedPushes").toInt(), 1);
        QVERIFY(json.value("methods").isArray());
    }

    void jsonOfAMethod()
    {
        page()->call("later", {{"ms", 1}, {"callback", "cb"}});
        QVERIFY(m_host->waitForDeliveries("cb"));
        QTRY_COMPARE(stats().laterAnswers, qint64(1));
        const QJsonObject json = stats().toJson();
        QCOMPARE(json.value("calls").toInt(), 1);
        const QJsonObject later = json.value("methods").toArray().first().toObject();
        QCOMPARE(later.value("method").toString(), QStringLiteral("later"));
        QCOMPARE(later.value("answers").toString(), QStringLiteral("callback"));
        QCOMPARE(later.value("toFinalAnswerMs").toObject().value("count").toInt(), 1);
        QVERIFY(later.value("toAnswerMs").toObject().contains("p99"));
    }

    void switchedOffCountsNothing()
    {
        m_host->container()->setBridgeTelemetryEnabled(false);
        page()->call("work");
        page()->call("later", {{"ms", 1}, {"callback", "cb"}});
        QVERIFY(m_host->waitForDeliveries("cb"));
        const KxBridgeStats figures = stats();
        QCOMPARE(figures.calls, qint64(0));
        QCOMPARE(figures.pendingAnswers, 0);
        QVERIFY(figures.methods.isEmpty());
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    KTestScriptedApi* m_api = nullptr;
};

KZEMBA_TEST_MAIN(TstBridgeTelemetry)
#include "tst_bridgetelemetry.moc"
