// Event streams through the reference base plug-in: the page's ssePost, sseRead
// and sseClose against the local server, with the plug-in found where the
// runtime looks by default.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestroundtrip.h"
#include "ktestruntime.h"

#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembanetwork.h"

#include <krt/kruntimeconfig.h>

#include <QNetworkReply>
#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator knows what the program holds; its header is not always installed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

// Lets KTestHttpAnswer be a column of test data, as failuresAreTheLastDelivery_data uses it.
Q_DECLARE_METATYPE(KTestHttpAnswer)

namespace {

// What a page receives for one event.
QJsonObject eventOf(const QString& session, const QString& data, const QString& type = "message",
                    const QString& id = QString())
{
    // Built in the shape of the plug-in's delivery, so whole objects can be compared. eventOf(s,
    // "x") gives {session_id: s, event: "message", id: "", data: "x"}, an unnamed event with no
    // id.
    return QJsonObject{{"session_id", session}, {"event", type}, {"id", id}, {"data", data}};
}

// Heap bytes the process has in use now.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // uordblks counts the bytes malloc's arenas have handed out and hblkhd the bytes in separately
    // mapped blocks. Their sum covers both kinds of allocation.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// The most heap in use above where it stood when made, looked at every few milliseconds and
// whenever asked.
class HeapWatch
{
public:
    // The base is taken at construction, so peak() measures growth from that moment. The 5 ms
    // timer only fires while the event loop runs, as in qWait or qWaitFor, so callers also call
    // look() from their own callbacks.
    HeapWatch()
        : m_base(heapInUse())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(5);
    }
    // m_peak starts at 0, so a heap that only shrinks reports no growth.
    void look() { m_peak = qMax(m_peak, heapInUse() - m_base); }
    qint64 peak() const { return m_peak; }

private:
    const qint64 m_base;
    qint64 m_peak = 0;
    QTimer m_timer;
};

// One event of `size` bytes on the wire: a data line and the blank line.
QByteArray wireEvent(int size)
{
    // "data: " takes 6 bytes and the two newlines 2, so the payload is size - 8. wireEvent(65536)
    // is 65536 bytes carrying 65528 'e's, the figure the tests multiply by.
    return "data: " + QByteArray(size - 8, 'e') + "\n\n";
}

// The documented number of streams one server may have open at once.
constexpr int kStreamsPerServer = 32;

} // namespace

// Each test gets a new runtime, page host and test API from init, against the one server member,
// whose answers and requests are cleared between tests. Page-side tests go through page()->call
// and the callbacks it records; the last two tests call the network plug-in directly.
class TstRefEventStream : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }

    // Returns the session id of a new stream on path, or an empty string when ssePost refuses and
    // returns no session_id.
    QString open(const QString& path)
    {
        return page()->call("ssePost", QJsonObject{{"url", m_server.url(path)}}).toObject().value("session_id").toString();
    }

    // Every delivery to callback so far, in arrival order, as JSON objects.
    QList<QJsonObject> received(const QString& callback = "onEvent") const
    {
        QList<QJsonObject> list;
        for (const KxPageDelivery& delivery : page()->deliveriesTo(callback))
            list.append(delivery.json().toObject());
        return list;
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        // A fresh runtime with nothing about plug-ins: the shipped ones are found.
        krt::KRuntimeConfig::remove("paths/plugins");
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
    }

    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // Each row holds the wire bytes, in chunks, and the events the page must receive, each given
    // as type, id and data, before the final done delivery.
    void eventsReachThePageInOrder_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QStringList>>("events"); // type, id, data

        QTest::newRow("multi-line data") << QList<QByteArray>{"data: a\ndata: b\n\ndata:c\n\n"}
                                         << QList<QStringList>{{"message", "", "a\nb"}, {"message", "", "c"}};
        // Comment lines and retry make no event. The id set by the first event still applies to
        // the second, while the type falls back to message.
        QTest::newRow("comments and fields")
            << QList<QByteArray>{": hello\nevent: tick\nid: 7\nretry: 100\ndata: x\n\n: again\ndata: y\n\n"}
            << QList<QStringList>{{"tick", "7", "x"}, {"message", "7", "y"}};
        QTest::newRow("CRLF and CR") << QList<QByteArray>{"data: one\r\n\r\ndata: two\r\rdata: three\r\n\r\n"}
                                     << QList<QStringList>{{"message", "", "one"}, {"message", "", "two"},
                                                           {"message", "", "three"}};
        // A CR at the end of one chunk followed by LF at the start of the next is one line end. If
        // they were counted apart, the LF would be a blank line ending the event after a, giving
        // two events instead of a\nb.
        QTest::newRow("CR and LF in two chunks") << QList<QByteArray>{"data: a\r", "\ndata: b\r", "\n\r", "\n"}
                                                  << QList<QStringList>{{"message", "", "a\nb"}};
        QTest::newRow("event split across chunks")
            << QList<QByteArray>{"ev", "ent: sp", "lit\nda", "ta: hal", "ves\n", "\n"}
            << QList<QStringList>{{"split", "", "halves"}};
        // The byte order mark is split between chunks and dropped. A bare data field gives an
        // event with empty data, while event: only followed by a blank line has no data and
        // dispatches nothing.
        QTest::newRow("byte order mark and empty data")
            << QList<QByteArray>{"\xEF\xBB", "\xBF" "data\n\nevent: only\n\n"} << QList<QStringList>{{"message", "", ""}};
        // One two-byte UTF-8 character cut between chunks must be decoded as a whole.
        QTest::newRow("UTF-8 split inside a character")
            << QList<QByteArray>{"data: \xC3", "\xBC\n\n"} << QList<QStringList>{{"message", "", QString::fromUtf8("\xC3\xBC")}};
        QTest::newRow("unfinished event at the end is dropped")
            << QList<QByteArray>{"data: kept\n\ndata: lost\n"} << QList<QStringList>{{"message", "", "kept"}};
    }

    // Chunks are sent 10 ms apart. The page must get each expected event in order, then one
    // delivery holding only session_id and done.
    void eventsReachThePageInOrder()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QStringList>, events);
        m_server.setAnswer("/s", KTestHttpAnswer::eventStream(chunks, 10));
        const QString session = open("/s");
        QVERIFY(!session.isEmpty());
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", events.size() + 1, 10000));

        const QList<QJsonObject> got = received();
        QCOMPARE(got.size(), events.size() + 1);
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(got.at(i), eventOf(session, events.at(i).at(2), events.at(i).at(0), events.at(i).at(1)));
        QCOMPARE(got.last(), (QJsonObject{{"session_id", session}, {"done", true}}));
    }

    // The cookie object's pairs, the extra header and the raw body reach the server in one POST,
    // and Accept is set to text/event-stream without the page asking for it.
    void requestCarriesBodyHeadersAndCookies()
    {
        m_server.setAnswer("/s", KTestHttpAnswer::eventStream({"data: ok\n\n"}));
        const QJsonObject opened = page()->call("ssePost", QJsonObject{{"url", m_server.url("/s")},
                                                                       {"cookie", QJsonObject{{"a", "1"}, {"b", "2"}}},
                                                                       {"header", QJsonObject{{"X-H", "v"}}},
                                                                       {"bRawData", true},
                                                                       {"data", "{\"q\":1}"}})
                                       .toObject();
        QVERIFY(!opened.value("session_id").toString().isEmpty());
        QVERIFY(m_server.waitForRequests(1));
        const KTestHttpRequest request = m_server.lastRequest();
        QCOMPARE(request.method(), QByteArray("POST"));
        QCOMPARE(request.body(), QByteArray("{\"q\":1}"));
        QCOMPARE(request.header("X-H"), QByteArray("v"));
        QCOMPARE(request.cookie("a"), QByteArray("1"));
        QCOMPARE(request.cookie("b"), QByteArray("2"));
        QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
    }

    void headerWithLineBreakOpensNothing()
    {
        // The library refuses the whole stream before the plug-in sees it: nothing reaches the wire.
        m_server.setAnswer("/s", KTestHttpAnswer::eventStream({"data: ok\n\n"}));
        const QJsonObject opened =
            page()->call("ssePost", QJsonObject{{"url", m_server.url("/s")},
                                                {"header", QJsonObject{{"X-Bad", "a\r\nX-Injected: 1"}}}})
                .toObject();
        // An empty session id is how a refused open shows. The wait lets any request that did
        // leave arrive before the server's list is checked.
        QVERIFY(opened.value("session_id").toString().isEmpty());
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), 0);
    }

    void largeDataLineInManyChunks()
    {
        // 8 MB of data on one line, in 1024 chunks that cut it anywhere.
        QByteArray payload(8 * 1024 * 1024, Qt::Uninitialized);
        // Letters cycle through the alphabet in steps of 7, so the content, not just the length,
        // is checked at the end.
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char('a' + (i * 7) % 26);
        const QByteArray stream = "data: " + payload + "\n\ndata: after\n\n";
        QList<QByteArray> chunks;
        // Rounded up: the stream is 6 + 8388608 + 2 + 13 = 8388629 bytes, and 8388629 / 1024 + 1 =
        // 8193. Pieces of 8193 bytes make exactly 1024 chunks, the last one shorter.
        const int size = stream.size() / 1024 + 1;
        for (int at = 0; at < stream.size(); at += size)
            chunks.append(stream.mid(at, size));
        QCOMPARE(chunks.size(), 1024);
        m_server.setAnswer("/big", KTestHttpAnswer::eventStream(chunks));

        const QString session = open("/big");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        // Three deliveries: the 8 MB event, the short one after it, and done.
        QVERIFY(m_host->waitForDeliveries("onEvent", 3, 60000));
        const QList<QJsonObject> got = received();
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).value("data").toString().size(), payload.size());
        QVERIFY(got.at(0).value("data").toString() == QString::fromLatin1(payload));
        QCOMPARE(got.at(1), eventOf(session, "after"));
        QCOMPARE(got.at(2).value("done"), QJsonValue(true));
    }

    void dropMidLineEndsWithAnError()
    {
        // The stream stays open after its chunks, so only dropConnections ends it, while a partial
        // line is still pending.
        m_server.setAnswer("/drop", KTestHttpAnswer::eventStream({"data: whole\n\n", "data: half of a li"}, 10, true));
        const QString session = open("/drop");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 1, 10000));
        QTRY_COMPARE(m_server.openStreamCount(), 1);
        QTest::qWait(50); // the second chunk is on its way
        m_server.dropConnections();
        // The drop ends the stream with one delivery carrying a nonzero error and no data. The
        // unfinished line is not delivered, and the short wait shows nothing more follows.
        QVERIFY(m_host->waitForDeliveries("onEvent", 2, 10000));
        QTest::qWait(50);
        const QList<QJsonObject> got = received();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0), eventOf(session, "whole"));
        QVERIFY(got.at(1).value("error").toInt() != 0);
        QVERIFY(!got.at(1).contains("data"));
    }

    // Events that arrive before any sseRead are kept. They are handed over, with the done, to the
    // reader registered later; until then nothing is delivered.
    void lateReaderGetsEverything()
    {
        m_server.setAnswer("/late", KTestHttpAnswer::eventStream({"data: 1\n\n", "data: 2\n\n"}));
        const QString session = open("/late");
        QVERIFY(m_server.waitForRequests(1));
        QTest::qWait(200); // the stream arrives before anyone reads
        QVERIFY(page()->deliveries().isEmpty());
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "late"}});
        QVERIFY(m_host->waitForDeliveries("late", 3, 10000));
        const QList<QJsonObject> got = received("late");
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0), eventOf(session, "1"));
        QCOMPARE(got.at(1), eventOf(session, "2"));
        QCOMPARE(got.at(2).value("done"), QJsonValue(true));
    }

    // After sseClose, data the server still sends is never delivered, and the server stops
    // counting the stream as open.
    void closeStopsDeliveries()
    {
        m_server.setAnswer("/open", KTestHttpAnswer::eventStream({"data: first\n\n"}, 0, true));
        const QString session = open("/open");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 1));
        page()->call("sseClose", QJsonObject{{"session_id", session}});
        m_server.sendToStreams("data: second\n\n");
        QTRY_COMPARE(m_server.openStreamCount(), 0);
        QTest::qWait(50);
        QCOMPARE(received(), QList<QJsonObject>{eventOf(session, "first")});
    }

    // Both rows fail: a 500 answer, and a 200 answer whose Content-Type is not text/event-stream.
    // The status column is the code the failure must report.
    void failuresAreTheLastDelivery_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << KTestHttpAnswer(500, "broken") << 500;
        QTest::newRow("not an event stream") << KTestHttpAnswer(200, "data: x\n\n").setHeader("Content-Type", "text/plain")
                                             << 200;
    }

    // A failed open gives exactly one delivery, the error with the server's status; the wait shows
    // that no done follows.
    void failuresAreTheLastDelivery()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(int, status);
        m_server.setAnswer("/bad", answer);
        const QString session = open("/bad");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 1));
        QTest::qWait(50);
        const QList<QJsonObject> got = received();
        QCOMPARE(got.size(), 1);
        QVERIFY(got.first().value("error").toInt() != 0);
        QCOMPARE(got.first().value("httpStatusCode").toInt(), status);
    }

    void silentStreamTimesOut()
    {
        // The library opens streams with a 5000 ms time-out; a server that stays silent ends it.
        m_server.setAnswer("/quiet", KTestHttpAnswer::eventStream({}, 0, true));
        const QString session = open("/quiet");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 1, 15000));
        QCOMPARE(received().first().value("errormsg").toString(), QStringLiteral("timeout"));
        QTRY_COMPARE(m_server.openStreamCount(), 0);
    }

    // Each stream runs longer than the streams' 5 s time-out: one that waited behind the others,
    // its time-out running, would end as silent before its request was even sent.
    void twentyStreamsToOneServerAllRun()
    {
        // Seven events 900 ms apart, then done: eight deliveries per stream.
        QList<QByteArray> chunks;
        for (int i = 0; i < 7; ++i)
            chunks.append("data: " + QByteArray::number(i) + "\n\n");
        m_server.setAnswer("/many", KTestHttpAnswer::eventStream(chunks, 900));
        QStringList sessions;
        for (int i = 0; i < 20; ++i) {
            sessions.append(open("/many"));
            QVERIFY(!sessions.last().isEmpty());
            page()->call("sseRead", QJsonObject{{"session_id", sessions.last()}, {"callback", QString("s%1").arg(i)}});
        }
        // All 20 requests must reach the server within 3 s. Since 20 is below kStreamsPerServer,
        // none is refused.
        QVERIFY(m_server.waitForRequests(20, 3000)); // all at once, none waits for another
        for (int i = 0; i < 20; ++i) {
            const QString callback = QString("s%1").arg(i);
            QVERIFY(m_host->waitForDeliveries(callback, 8, 20000));
            const QList<QJsonObject> got = received(callback);
            QCOMPARE(got.size(), 8);
            for (int e = 0; e < 7; ++e)
                QCOMPARE(got.at(e), eventOf(sessions.at(i), QString::number(e)));
            QCOMPARE(got.last(), (QJsonObject{{"session_id", sessions.at(i)}, {"done", true}}));
        }
    }

    // Fills the per-server bound with streams the server keeps open, then checks that the next
    // open is refused without being sent.
    void streamsPastTheBoundAreRefusedAtOnce()
    {
        m_server.setAnswer("/held", KTestHttpAnswer::eventStream({"data: hi\n\n"}, 0, true));
        QStringList sessions;
        for (int i = 0; i < kStreamsPerServer; ++i)
            sessions.append(open("/held"));
        QVERIFY(!sessions.contains(QString()));
        QVERIFY(m_server.waitForRequests(kStreamsPerServer));

        // The refusal comes back from ssePost itself, naming the server's address and port and the
        // bound.
        const QJsonObject refused = page()->call("ssePost", QJsonObject{{"url", m_server.url("/held")}}).toObject();
        QCOMPARE(refused, (QJsonObject{{"callstatus", "error"},
                                       {"errormsg", QString("too many event streams to 127.0.0.1:%1: at most %2 at once")
                                                        .arg(m_server.port())
                                                        .arg(kStreamsPerServer)}}));
        QTest::qWait(100);
        // There are still 32 requests after the wait: the refused stream never reached the wire.
        QCOMPARE(m_server.requestCount(), kStreamsPerServer);

        // Another server is not bounded by this one's streams; a closed stream frees its place.
        KTestHttpServer other;
        QVERIFY(other.start());
        other.setAnswer("/held", KTestHttpAnswer::eventStream({"data: hi\n\n"}, 0, true));
        QVERIFY(!page()->call("ssePost", QJsonObject{{"url", other.url("/held")}}).toObject().value("session_id").toString().isEmpty());
        page()->call("sseClose", QJsonObject{{"session_id", sessions.takeFirst()}});
        sessions.append(open("/held"));
        QVERIFY(!sessions.last().isEmpty());
        // The reopened stream is request 33, sent once sseClose freed one place.
        QVERIFY(m_server.waitForRequests(kStreamsPerServer + 1));
        for (const QString& session : qAsConst(sessions))
            page()->call("sseClose", QJsonObject{{"session_id", session}});
        QTRY_COMPARE(m_server.openStreamCount(), 0);
    }

    // The connection goes while the server has the stream's request: Qt would send the POST
    // again on a new connection; here the stream fails and the server has it once.
    void streamPostReachesTheServerOnce()
    {
        m_server.setAnswer("/once", KTestHttpAnswer::eventStream({"data: x\n\n"}));
        // Every request to /once loses its connection as soon as the server has it.
        connect(&m_server, &KTestHttpServer::requestReceived, this, [this](const KTestHttpRequest& request) {
            if (request.path() == QLatin1String("/once"))
                m_server.dropConnections();
        });
        for (int round = 0; round < 10; ++round) {
            // Each round uses a different body, so copies of this round's request can be counted
            // by body alone.
            const QByteArray body = "question=" + QByteArray::number(round);
            const QString session = page()->call("ssePost", QJsonObject{{"url", m_server.url("/once")},
                                                                        {"bRawData", true},
                                                                        {"data", QString::fromLatin1(body)}})
                                        .toObject()
                                        .value("session_id")
                                        .toString();
            const QString callback = QString("r%1").arg(round);
            page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", callback}});
            QVERIFY(m_host->waitForDeliveries(callback, 1, 10000));
            QCOMPARE(received(callback).first().value("error").toInt(), int(QNetworkReply::RemoteHostClosedError));
            // Gives a resent copy time to arrive before the count is taken.
            QTest::qWait(20);
            int copies = 0;
            for (const KTestHttpRequest& request : m_server.requests())
                copies += request.body() == body ? 1 : 0;
            QCOMPARE(copies, 1);
        }
        // The server outlives this test, so the handler is removed to keep it from dropping /once
        // requests in later tests.
        disconnect(&m_server, &KTestHttpServer::requestReceived, this, nullptr);
    }

    // A stream opened with a POST gets its answer at once: no part of the request waits for
    // the server's delayed acknowledgement of the part before (40 ms on Linux).
    void streamPostAnswersAtOnce_data()
    {
        // Rows come from KTestRoundTrip, each giving a form size in the bytes column.
        KTestRoundTrip::formRows();
    }

    void streamPostAnswersAtOnce()
    {
        QFETCH(int, bytes);
        m_server.setAnswer("/ask", KTestHttpAnswer::eventStream({"data: {\"saved\":true}\n\n"}));
        const QByteArray form = KTestRoundTrip::form(bytes);
        int round = 0;
        // Takes the median time of nine rounds, each a new stream with its own callback. A round
        // succeeds when both the event and the done have arrived and the event carries the
        // server's data.
        const double ms = KTestRoundTrip::median(9, [&] {
            const QString callback = QString("r%1").arg(++round);
            const QString session = page()->call("ssePost", QJsonObject{{"url", m_server.url("/ask")},
                                                                        {"bRawData", true},
                                                                        {"data", QString::fromLatin1(form)}})
                                        .toObject()
                                        .value("session_id")
                                        .toString();
            page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", callback}});
            return KTestRoundTrip::waitUntil([&] { return page()->deliveriesTo(callback).size() >= 2; })
                && received(callback).first() == eventOf(session, "{\"saved\":true}");
        });
        // The median must be under KTestRoundTrip::kAtOnceMs, and the form must arrive unchanged.
        QVERIFY2(ms >= 0 && ms < KTestRoundTrip::kAtOnceMs, qPrintable(QString("median %1 ms").arg(ms)));
        QCOMPARE(m_server.lastRequest().body(), form);
    }

    void streamCutBeforeItsLastChunkIsAnError()
    {
        // Two events, then the answer ends without its last chunk.
        m_server.setAnswer("/cut", KTestHttpAnswer::eventStream({"data: a\n\n", "data: b\n\n"}, 10).setOmitLastChunk(true));
        const QString session = open("/cut");
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 3, 10000));
        const QList<QJsonObject> got = received();
        QCOMPARE(got.at(0), eventOf(session, "a"));
        QCOMPARE(got.at(1), eventOf(session, "b"));
        // The cut answer ends with an error carrying the 200 status already received, and no done,
        // although both events were delivered.
        QCOMPARE(got.at(2).value("error").toInt(), int(QNetworkReply::RemoteHostClosedError));
        QCOMPARE(got.at(2).value("httpStatusCode").toInt(), 200);
        QVERIFY(!got.at(2).contains("done"));
    }

    // 3200 events of 64 KiB, as fast as the socket allows: every event arrives, the stream ends
    // with its normal end, and the heap holds little more than a few reads' worth throughout.
    void fastLargeStreamEndsNormallyInBoundedMemory()
    {
        // Opens the stream on the network plug-in directly, with no page, so deliveries are
        // counted in this callback as they come.
        IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
        QVERIFY(network);
        // 3200 events of 64 KiB are 200 MiB on the wire, far above the 32 MiB the heap may grow.
        const int count = 3200;
        m_server.setAnswer("/fast", KTestHttpAnswer(200).setHeader("Content-Type", "text/event-stream")
                                        .setRepeatedChunk(wireEvent(64 * 1024), count));
        HeapWatch heap;
        int events = 0;
        qint64 dataBytes = 0;
        QVariantMap last;
        const QString id = network->openStream(QUrl(m_server.url("/fast")), QVariantMap(), 6, nullptr, nullptr, nullptr,
                                               0, 5000, 0, true);
        network->readStream(id, [&](const QVariantMap& delivery) {
            // Heap use is also measured in the callback, so growth between timer ticks is not
            // missed.
            heap.look();
            if (delivery.contains("data")) {
                ++events;
                dataBytes += delivery.value("data").toString().size();
            } else {
                last = delivery;
            }
        });
        QVERIFY(QTest::qWaitFor([&last] { return !last.isEmpty(); }, 240000));
        QCOMPARE(last, (QVariantMap{{"session_id", id}, {"done", true}}));
        QCOMPARE(events, count);
        // Each event carries 65536 - 8 bytes of data: 3200 x 65528 = 209689600 bytes in all.
        QCOMPARE(dataBytes, qint64(count) * (64 * 1024 - 8));
        qInfo("peak heap above the start: %.1f MiB", heap.peak() / 1048576.0);
        QVERIFY2(heap.peak() < 32 * 1024 * 1024, qPrintable(QString::number(heap.peak())));
    }

    // Nobody reads yet: the stream keeps a bounded backlog, lets the server wait, and does not
    // take that wait for silence; the reader then gets every event.
    void streamWaitsForALateReaderWithABoundedBacklog()
    {
        IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
        QVERIFY(network);
        const int count = 800; // 50 MiB
        m_server.setAnswer("/late", KTestHttpAnswer(200).setHeader("Content-Type", "text/event-stream")
                                        .setRepeatedChunk(wireEvent(64 * 1024), count));
        HeapWatch heap;
        // Opened without a reader: nothing consumes the events until readStream below.
        const QString id = network->openStream(QUrl(m_server.url("/late")), QVariantMap(), 6, nullptr, nullptr, nullptr,
                                               0, 5000, 0, true);
        // Longer than the time-out.
        QTest::qWait(5500);
        // With 50 MiB offered and nothing read, the heap stayed under 32 MiB, so the stream held
        // the server back instead of buffering everything.
        QVERIFY2(heap.peak() < 32 * 1024 * 1024, qPrintable(QString::number(heap.peak())));
        int events = 0;
        QVariantMap last;
        network->readStream(id, [&](const QVariantMap& delivery) {
            if (delivery.contains("data"))
                ++events;
            else
                last = delivery;
        });
        // The stream ends with done, not a time-out, after every event, even though it sat unread
        // for longer than 5000 ms.
        QVERIFY(QTest::qWaitFor([&last] { return !last.isEmpty(); }, 120000));
        QCOMPARE(last, (QVariantMap{{"session_id", id}, {"done", true}}));
        QCOMPARE(events, count);
    }

private:
    // Declared first, so it is destroyed after the host and the runtime.
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // A QPointer, so it turns null once the API object is destroyed.
    QPointer<KTestCommonJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstRefEventStream)
#include "tst_refeventstream.moc"
