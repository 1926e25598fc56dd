// Event streams: the page's ssePost, sseRead and sseClose through the base
// plug-in's network service, and the access that splits a stream into events.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestnetwork.h"
#include "ktestnetworktransfers.h"
#include "ktestpagehost.h"
#include "ktestplugincontrol.h"
#include "ktestruntime.h"

#include "network/khttpaccesssseventsaccess.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

class TstServerSentEvents : public QObject
{
    Q_OBJECT

private:
    // Valid only between init and cleanup, since m_host is created in init and reset in cleanup.
    KxHeadlessPage* page() const { return m_host->page(); }
    KTestPluginControl* control() const { return KTestPluginControl::instance(); }

    // Each call builds a fresh page host and installs the common page API on it; m_api is a
    // QPointer, so it turns null once that API object is deleted.
    void makeApi()
    {
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
    }

private slots:
    // Runs before each test. Resetting the plug-in control drops options such as
    // network/streamOpens that an earlier test set, and clearing the server's answers and requests
    // keeps counts such as requestCount per test.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        control()->reset();
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        makeApi();
    }

    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // Runs first: once found, the network service stays cached for the process.
    void withoutTheBasePluginNothingOpens()
    {
        // With no base plug-in loaded, ssePost answers an empty object, so there is no session_id
        // to use.
        QCOMPARE(page()->call("ssePost", QJsonObject{{"url", m_server.url("/s")}}), QJsonValue(QJsonObject()));
        // A session this page never opened is none of its business, with or without the plug-in.
        const QJsonValue refused(QJsonObject{{"callstatus", "error"}, {"errormsg", "no such stream on this page"}});
        QCOMPARE(page()->call("sseRead", QJsonObject{{"session_id", "x"}, {"callback", "cb"}}), refused);
        QCOMPARE(page()->call("sseClose", QJsonObject{{"session_id", "x"}}), refused);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void streamOpensReadsAndCloses()
    {
        m_runtime->installPlugin("kzembabase");
        // Two events: the first carries only a data line, the second an event line and a data
        // line.
        m_server.setAnswer("/stream", KTestHttpAnswer::eventStream({"data: one\n\n", "event: tick\ndata: two\n\n"}, 20, true));
        const QJsonObject opened = page()->call("ssePost", QJsonObject{{"url", m_server.url("/stream")},
                                                                       {"cookie", QJsonObject{{"a", "1"}}},
                                                                       {"header", QJsonObject{{"Cookie", "old=1"}, {"X-H", "v"}}},
                                                                       {"bRawData", true},
                                                                       {"data", "{\"q\":\"ü\"}"}})
                                       .toObject();
        const QString session = opened.value("session_id").toString();
        QVERIFY(!session.isEmpty());
        // The open answer carries only the session id and nothing from the stream.
        QCOMPARE(opened.keys(), QStringList{"session_id"});

        const QList<KTestPluginCall> opens = control()->callsTo("network.openStream");
        QCOMPARE(opens.size(), 1);
        const QVariantList& args = opens.first().args;
        QCOMPARE(args.at(0).toUrl(), QUrl(m_server.url("/stream")));
        const QVariantMap options = args.at(1).toMap();
        // The data string goes to the service as UTF-8 bytes, so the ü becomes two bytes.
        QCOMPARE(options.value("data").toByteArray(), QString("{\"q\":\"ü\"}").toUtf8());
        QCOMPARE(options.value("bRawData").toBool(), true);
        // The page's cookie object takes the Cookie slot of the header map, replacing the page's
        // own Cookie value old=1; other headers pass as given.
        QCOMPARE(options.value("header").toMap(),
                 (QVariantMap{{"Cookie", QVariantMap{{"a", "1"}}}, {"X-H", "v"}}));
        // Kind 6, no success or progress handler, a failure handler that hears why the service
        // refuses a stream at once, then 0, 5000, 0 and true.
        QCOMPARE(args.mid(2), (QVariantList{6, false, false, true, 0, 5000, 0, true}));

        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.lastRequest().method(), QByteArray("POST"));
        // The service joins the cookie map into one Cookie header, a=1, and the replaced old=1
        // never reaches the server.
        QCOMPARE(m_server.lastRequest().cookie("a"), QByteArray("1"));
        QVERIFY(!m_server.lastRequest().hasCookie("old"));

        // Reading names the page callback that receives each event of the session.
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_host->waitForDeliveries("onEvent", 2));
        const QList<KxPageDelivery> events = page()->deliveriesTo("onEvent");
        // Each event reaches the page as the session id plus the trimmed text after data:, e.g.
        // data: one gives one; the event: tick line of the second event is not delivered.
        QCOMPARE(events.at(0).json().toObject(), (QJsonObject{{"session_id", session}, {"data", "one"}}));
        QCOMPARE(events.at(1).json().toObject(), (QJsonObject{{"session_id", session}, {"data", "two"}}));

        page()->call("sseClose", QJsonObject{{"session_id", session}});
        // Closing goes to the service exactly once, and the server then sees its stream connection
        // end.
        QCOMPARE(control()->callsTo("network.closeStream").size(), 1);
        QTRY_COMPARE(m_server.openStreamCount(), 0);
    }

    void postBodyAsForm()
    {
        m_runtime->installPlugin("kzembabase");
        m_server.setAnswer("/form", KTestHttpAnswer::eventStream({"data: x\n"}));
        const QString session = page()->call("ssePost", QJsonObject{{"url", m_server.url("/form")},
                                                                    {"data", QJsonObject{{"k", "a b"}}}})
                                    .toObject()
                                    .value("session_id")
                                    .toString();
        QVERIFY(!session.isEmpty());
        QVERIFY(m_server.waitForRequests(1));
        // A data object instead of a string becomes a form body with the space percent-encoded:
        // {k: a b} gives k=a%20b.
        QCOMPARE(m_server.lastRequest().body(), QByteArray("k=a%20b"));
        // With no cookie and no header given, the header map still holds a Cookie entry, as an
        // empty map.
        QCOMPARE(control()->callsTo("network.openStream").first().args.at(1).toMap().value("header").toMap(),
                 (QVariantMap{{"Cookie", QVariantMap()}}));
    }

    void streamThatDoesNotOpen()
    {
        m_runtime->installPlugin("kzembabase");
        // When the service refuses to open streams, ssePost gets no session and answers an empty
        // object; setting network/present to false on top leaves it empty as well.
        control()->setOption("network/streamOpens", false);
        QCOMPARE(page()->call("ssePost", QJsonObject{{"url", m_server.url("/s")}}), QJsonValue(QJsonObject()));
        control()->setOption("network/present", false);
        QCOMPARE(page()->call("ssePost", QJsonObject{{"url", m_server.url("/s")}}), QJsonValue(QJsonObject()));
    }

    void emptySessionDoesNothing()
    {
        m_runtime->installPlugin("kzembabase");
        // An empty session_id and a call without any session_id both stop before the network
        // service is asked.
        page()->call("sseRead", QJsonObject{{"session_id", ""}, {"callback", "cb"}});
        page()->call("sseClose", QJsonObject{{"other", 1}});
        QVERIFY(control()->callsTo("network.readStream").isEmpty());
        QVERIFY(control()->callsTo("network.closeStream").isEmpty());
    }

    void deliveriesAfterThePageObjectDiedAreDropped()
    {
        m_runtime->installPlugin("kzembabase");
        // The stream has no events of its own; the only event comes from sendToStreams below.
        m_server.setAnswer("/late", KTestHttpAnswer::eventStream({}, 0, true));
        const QString session =
            page()->call("ssePost", QJsonObject{{"url", m_server.url("/late")}}).toObject().value("session_id").toString();
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        QVERIFY(m_server.waitForRequests(1));
        // Waits until the server holds the stream open, so the event sent below has a connection
        // to go to.
        QTRY_COMPARE(m_server.openStreamCount(), 1);

        // Deletes the page API object while its stream stays open; m_api turns null.
        delete m_api.data();
        m_server.sendToStreams("data: after\n\n");
        // Gives the late event time to arrive and be handled before the check.
        QTest::qWait(100);
        // Also pushes a delivery straight through the service for the session; neither path may
        // reach the page.
        control()->netWork()->transfers()->deliver(session, {{"direct", true}});
        QVERIFY(page()->deliveries().isEmpty());
        control()->netWork()->closeStream(session);
    }

    // Each row lists the chunks the server sends, the strings the access appends to its queue, and
    // how many ssEvent signals it emits; the strings keep the text after data:, leading space and
    // line end included.
    void accessSplitsDataLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("signalCount");
        // The blank line between the two lines adds nothing, and both events come in one signal.
        QTest::newRow("two events") << QList<QByteArray>{"data: hello\r\n\ndata:x\n"} << QStringList{" hello\r\n", "x\n"} << 1;
        QTest::newRow("line over two chunks") << QList<QByteArray>{"data: par", "tial\n"} << QStringList{" partial\n"} << 1;
        QTest::newRow("only event and id lines") << QList<QByteArray>{"event: a\nid: 1\n: comment\n\n"} << QStringList() << 0;
        // The signal count follows the chunks: each of these two chunks completes data lines, so
        // there are two signals.
        QTest::newRow("lines of one event stay apart")
            << QList<QByteArray>{"data: a\ndata: b\n\n", "data: c\n"} << QStringList{" a\n", " b\n", " c\n"} << 2;
        // A NUL ends the event's text: the rest of that line, line end included, is dropped,
        // leaving " a".
        QTest::newRow("cut at NUL") << QList<QByteArray>{QByteArray("data: a\0b\n", 10)} << QStringList{" a"} << 1;
        // The first chunk has no line end, and only the third completes both lines, so x, cut at
        // its NUL, and c arrive in one signal.
        QTest::newRow("NUL pieces before its line end")
            << QList<QByteArray>{QByteArray("data: x\0y", 9), "z", "z\ndata: c\n"} << QStringList{" x", " c\n"} << 1;
    }

    void accessSplitsDataLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, events);
        QFETCH(int, signalCount);
        m_server.setAnswer("/events", KTestHttpAnswer::eventStream(chunks, 50));
        QNetworkAccessManager manager;
        // The queue starts non-empty to show that the access appends after existing entries rather
        // than replacing them.
        QStringList queue{"earlier"};
        KHttpAccessSSEventsAccess access(queue, manager.get(QNetworkRequest(QUrl(m_server.url("/events")))), "cb",
                                         "text", 10000);
        QSignalSpy emitted(&access, &KHttpAccessSSEventsAccess::ssEvent);
        QSignalSpy done(&access, &KZembaCommonHttpAccess::done);
        access.go();
        QVERIFY(done.wait(10000));
        QCOMPARE(queue, QStringList{"earlier"} + events);
        QCOMPARE(emitted.count(), signalCount);
        QStringList fromSignals;
        // Joined in order, the signal arguments must equal the appended events, so every event is
        // signalled once and in queue order.
        for (const QList<QVariant>& arguments : emitted)
            fromSignals += arguments.at(0).toStringList();
        QCOMPARE(fromSignals, events);
    }

    // Wherever the pieces of a stream break, the events, their order and the unterminated
    // rest left for the raw result are those of the stream in one piece.
    void splitAtEveryBoundary_data()
    {
        QTest::addColumn<int>("boundary");
        // One row per split point from 1 to size - 1, so the stream breaks inside every line,
        // every line end and the NUL.
        for (int at = 1; at < fixedStream().size(); ++at)
            QTest::addRow("at %d", at) << at;
        QTest::addRow("byte by byte") << -1;
    }

    void splitAtEveryBoundary()
    {
        QFETCH(int, boundary);
        const QByteArray stream = fixedStream();
        QList<QByteArray> pieces;
        if (boundary > 0) {
            pieces = {stream.left(boundary), stream.mid(boundary)};
        } else {
            for (const char byte : stream)
                pieces.append(QByteArray(1, byte));
        }
        // Trace of the whole stream: " one\r\n" from the first line; the event, id and comment
        // lines are skipped; then "two\n", " a" cut at the NUL and " last\n"; data: tail has no
        // line end and is left as the raw result.
        const StreamResult whole = throughAccess({stream});
        QCOMPARE(whole.events, (QStringList{" one\r\n", "two\n", " a", " last\n"}));
        QCOMPARE(whole.raw, QByteArray("data: tail"));
        const StreamResult split = throughAccess(pieces);
        QCOMPARE(split.events, whole.events);
        QCOMPARE(split.signalled, whole.events);
        QCOMPARE(split.raw, whole.raw);
    }

private:
    // What one pass through the access produced: the queue it appended to, the signal arguments
    // joined, and its raw result.
    struct StreamResult
    {
        QStringList events;
        QStringList signalled;
        QByteArray raw;
    };

    static QByteArray fixedStream()
    {
        static const char text[] = "data: one\r\n\nevent: e\nid: 7\ndata:two\n: note\ndata: a\0b\n\ndata: last\ndata: tail";
        // sizeof minus one drops only the closing NUL; the embedded one inside a\0b stays because
        // the length is passed.
        return QByteArray(text, int(sizeof(text)) - 1);
    }

    // Runs one event-stream access over `chunks`, sent one by one with a pause between them.
    StreamResult throughAccess(const QList<QByteArray>& chunks)
    {
        m_server.setAnswer("/pieces", KTestHttpAnswer::eventStream(chunks, 2));
        QNetworkAccessManager manager;
        StreamResult result;
        KHttpAccessSSEventsAccess access(result.events, manager.get(QNetworkRequest(QUrl(m_server.url("/pieces")))),
                                         "cb", "text", 10000);
        QSignalSpy emitted(&access, &KHttpAccessSSEventsAccess::ssEvent);
        QSignalSpy done(&access, &KZembaCommonHttpAccess::done);
        access.go();
        // On timeout the partial result is returned, and the caller's comparisons fail instead of
        // waiting further.
        if (!done.wait(10000))
            return result;
        for (const QList<QVariant>& arguments : emitted)
            result.signalled += arguments.at(0).toStringList();
        result.raw = access.rawResult();
        return result;
    }

    // One server object serves all tests; init calls start and clears its answers and requests.
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    QPointer<KTestCommonJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstServerSentEvents)
#include "tst_serversentevents.moc"
