// What a document starts ends with it: requests, event streams, downloads and pushes of
// the page that was shown are aborted or dropped when the page commits a new document,
// with the reference plug-ins against the local server.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include <krt/krt.h>
#include <krt/kruntimeconfig.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QtTest>

namespace {

// Opens what the document keeps in flight to the test.
class KDocumentTestApi : public KTestCommonJsApi
{
    Q_OBJECT
public:
    using KTestCommonJsApi::KTestCommonJsApi;
    using KZembaCommonJsApi::httpAccessCount;
    using KZembaCommonJsApi::streamCount;
};

} // namespace

// Each test starts on a freshly loaded store document, with the page host, the test API and the
// server reset in init. commitDocument then stands for the page moving on to its next document.
// The checks look at what the API still holds, what the server still serves and which callbacks
// the page received.
class TstRefDocumentChange : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }
    KxWebViewContainer* container() const { return m_host->container(); }

    // This is the document init loads. Committing this URL again gives a new document of the same
    // origin, for tests that need a document that may still call the API.
    QString storeUrl() const { return m_server.url("/store/index.html"); }
    // Another origin: the same server under a host name instead of its address.
    QString foreignUrl() const
    {
        QUrl url(m_server.url("/evil.html"));
        // Only the host changes, so scheme, port and path stay the same and the request still
        // reaches the same server.
        url.setHost("localhost");
        return url.toString();
    }

    // Opens a stream on /events and names onEvent as its reader, then returns the session id. A
    // refused ssePost has no session_id, so the result is then an empty string.
    QString openStream()
    {
        const QString session =
            page()->call("ssePost", QJsonObject{{"url", m_server.url("/events")}}).toObject().value("session_id").toString();
        page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "onEvent"}});
        return session;
    }

private slots:
    // The server is a member and outlives each test, so its answers and recorded requests are
    // cleared here before the /events answer is set again.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        krt::KRuntimeConfig::remove("paths/plugins");
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        // One event, and the stream stays open afterwards: streamsOfTheOldDocumentAreClosed counts
        // it as open on the server once that event was delivered.
        m_server.setAnswer("/events", KTestHttpAnswer::eventStream({"data: one\n\n"}, 0, true));
        m_host = std::make_unique<KTestPageHost>();
        // The API is installed on the host and its handlers and state are set up before the store
        // page is loaded, so the first document already finds it in place.
        m_api = m_host->installApi<KDocumentTestApi>();
        m_api->initHandlers();
        m_api->init();
        container()->loadURL(QUrl(storeUrl()));
    }

    // Tears down in reverse of init: the host before the runtime.
    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    void slowAnswerNeverReachesTheNextDocument_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("same origin") << false;
        QTest::newRow("foreign origin") << true;
    }

    // The answer is held for 400 ms, so the request is still in flight when the document changes.
    // The access count going from 1 to 0 at the commit shows the API dropped the request at once,
    // not when it finished.
    void slowAnswerNeverReachesTheNextDocument()
    {
        QFETCH(bool, foreign);
        m_server.setAnswer("/private", KTestHttpAnswer(200, "{\"secret\":1}").setDelay(400));
        page()->call("httpGet", QJsonObject{{"url", m_server.url("/private")}, {"callback", "cb"}, {"timeout", 10000}});
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_api->httpAccessCount(), 1);

        container()->commitDocument(QUrl(foreign ? foreignUrl() : storeUrl()));
        QCOMPARE(m_api->httpAccessCount(), 0);
        // This is twice the 400 ms delay: an answer that was still going to be delivered would
        // have arrived by now.
        QTest::qWait(800);
        QVERIFY(page()->deliveriesTo("cb").isEmpty());
        // The request was given up, not left to finish.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.connectionCount(), 0, 10000);

        // Only a store document may use the API (see foreignDocumentGetsNothing), so only there
        // must the same URL still answer. That shows the first request was dropped for its
        // document, not refused for its URL.
        if (!foreign) {
            page()->call("httpGet", QJsonObject{{"url", m_server.url("/private")}, {"callback", "cb"}});
            QVERIFY(m_host->waitForDeliveries("cb", 1, 5000));
        }
    }

    // A push sent before the commit, while no handler is registered, is not carried into the next
    // document: after registering, only the push sent afterwards arrives.
    void pushesQueuedForTheOldDocumentAreDropped()
    {
        m_api->ensureNotifyJsActionAndData("queuedBefore", "{}");
        container()->commitDocument(QUrl(storeUrl()));
        page()->call("registPushUIEventHandler", QJsonObject{{"handler", "onPush"}});
        m_api->ensureNotifyJsActionAndData("after", "{}");
        const QList<KxPageDelivery> pushes = page()->deliveriesTo("onPush");
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().json().toObject().value("action").toString(), QString("after"));

        // The handler was the document's: the next one has none until it registers.
        container()->commitDocument(QUrl(storeUrl()));
        QVERIFY(!m_api->isPushHandlerRegistered());
        m_api->ensureNotifyJsActionAndData("later", "{}");
        QCOMPARE(page()->deliveriesTo("onPush").size(), 1);
        // Without a handler a push is kept, not dropped: the later push waits for the document to
        // register, while the earlier one stays the only delivery.
        QCOMPARE(m_api->pendingNotificationCount(), 1);
    }

    // The test waits for the first event and for an open stream on the server, so the commit meets
    // a live stream and not one still connecting.
    void streamsOfTheOldDocumentAreClosed()
    {
        const QString session = openStream();
        QVERIFY(!session.isEmpty());
        QVERIFY(m_host->waitForDeliveries("onEvent", 1, 5000));
        QTRY_COMPARE(m_server.openStreamCount(), 1);

        container()->commitDocument(QUrl(storeUrl()));
        QCOMPARE(m_api->streamCount(), 0);
        // All deliveries are counted, not only onEvent, so an event sent to any callback would
        // show up.
        const int delivered = page()->deliveries().size();
        m_server.sendToStreams("data: two\n\n");
        QTRY_COMPARE(m_server.openStreamCount(), 0);
        QTest::qWait(200);
        QCOMPARE(page()->deliveries().size(), delivered);

        // The new document cannot read or close the old one's stream.
        const QJsonObject refused{{"callstatus", "error"}, {"errormsg", "no such stream on this page"}};
        QCOMPARE(page()->call("sseRead", QJsonObject{{"session_id", session}}, "onEvent").toObject(), refused);
        QCOMPARE(page()->call("sseClose", QJsonObject{{"session_id", session}}).toObject(), refused);
    }

    // The file is sent in two chunks 600 ms apart, 1 KiB and then the rest, so the commit falls
    // between them while the download is under way. 1500 ms later no download callback has run and
    // nothing was written where the template would be stored.
    void downloadsOfTheOldDocumentAreCancelled()
    {
        QByteArray content(300 * 1024, 'x');
        m_server.setAnswer("/files/tpl-9.docx",
                           KTestHttpAnswer(200, content).setChunks({content.left(1024), content.mid(1024)}, 600));
        page()->call("insertOnlineResource",
                     QJsonObject{{"resType", "template"},
                                 {"resInfo", QJsonObject{{"id", "tpl-9"},
                                                         {"name", "Report"},
                                                         {"urls", QJsonArray{m_server.url("/files/tpl-9.docx")}}}}});
        QVERIFY(m_server.waitForRequests(1));
        container()->commitDocument(QUrl(foreignUrl()));
        QTest::qWait(1500);
        QVERIFY(page()->deliveriesTo("onDownloadSuccess").isEmpty());
        QVERIFY(page()->deliveriesTo("onDownloadProgress").isEmpty());
        QVERIFY(page()->deliveriesTo("onDownloadError").isEmpty());
        QVERIFY(!QFileInfo::exists(krt::dirs::officeData() + "/zemba/resources/template/tpl-9"));
    }

    // Each kind of call is refused with the same answer, whatever it touches: an HTTP request,
    // account state, a local file check or a stream.
    void foreignDocumentGetsNothing()
    {
        container()->commitDocument(QUrl(foreignUrl()));
        const QJsonObject refused{{"callstatus", "error"}, {"errormsg", "this page may not use the store API"}};
        QCOMPARE(page()->call("httpGet", QJsonObject{{"url", m_server.url("/private")}, {"callback", "cb"}}).toObject(),
                 refused);
        QCOMPARE(page()->call("getUserAccountInfoState", QJsonObject{{"callback", "cb"}}).toObject(), refused);
        QCOMPARE(page()->call("common.util.isFileExist", QJsonObject{{"path", "/etc/passwd"}}).toObject(), refused);
        QCOMPARE(page()->call("ssePost", QJsonObject{{"url", m_server.url("/events")}}).toObject(), refused);
        // A short wait lets any request that did get out reach the server before the count is
        // taken.
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A page that navigates on and on while requests and streams are in flight: every answer
    // that reaches the page reaches the document that asked, while it is shown.
    void navigationStorm()
    {
        m_server.setAnswer("/private", KTestHttpAnswer(200, "{\"secret\":1}").setDelay(20));
        // Maps each document generation to the suffix of every callback named while that
        // generation was shown.
        QHash<quint64, QString> suffixOf;
        QStringList misdelivered;
        // Each delivery is judged by the generation shown when it arrives. A generation never
        // entered gets the suffix none. A delivery whose callback does not end in the shown
        // generation's suffix is recorded as misdelivered.
        connect(page(), &KxHeadlessPage::delivered, this, [&](const KxPageDelivery& delivery) {
            const QString suffix = suffixOf.value(container()->documentGeneration(), "none");
            if (!delivery.function.endsWith(suffix))
                misdelivered.append(delivery.function + " in document " + suffix);
        });
        for (int i = 0; i < 1000; ++i) {
            // Store and foreign documents alternate; i = 999 is odd, so the loop ends on a foreign
            // one.
            const bool foreign = i % 2 == 1;
            container()->commitDocument(QUrl(foreign ? foreignUrl() : storeUrl()));
            const QString suffix = QString("_%1").arg(i);
            // Entered after the commit, so the suffix belongs to the new generation.
            suffixOf.insert(container()->documentGeneration(), suffix);
            page()->call("httpGet", QJsonObject{{"url", m_server.url("/private")}, {"callback", "cb" + suffix}, {"timeout", 5000}});
            // Multiples of 10 are even, so streams are opened only from store documents.
            if (i % 10 == 0) {
                const QString session =
                    page()->call("ssePost", QJsonObject{{"url", m_server.url("/events")}}).toObject().value("session_id").toString();
                page()->call("sseRead", QJsonObject{{"session_id", session}, {"callback", "ev" + suffix}});
            }
            // Every 50th document waits 30 ms, longer than the 20 ms answer delay. Some answers
            // can then arrive while their document is still shown, so the final check has
            // something to find.
            if (i % 50 == 0)
                QTest::qWait(30);
        }
        // The last document is foreign: nothing may reach it, whatever still arrives.
        QTest::qWait(1000);
        QVERIFY2(misdelivered.isEmpty(), qPrintable(misdelivered.join(", ")));
        // Nothing is left in flight for the final foreign document, and the server must see every
        // stream closed.
        QCOMPARE(m_api->httpAccessCount(), 0);
        QCOMPARE(m_api->streamCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.openStreamCount(), 0, 10000);
        // Documents that were shown long enough got their answers.
        QVERIFY(!page()->deliveries().isEmpty());
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    KDocumentTestApi* m_api = nullptr;
    KTestHttpServer m_server;
};

KZEMBA_TEST_MAIN(TstRefDocumentChange)
#include "tst_refdocumentchange.moc"
