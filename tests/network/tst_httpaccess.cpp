// The page's HTTP requests against the local test server: request building, the
// one answer per request, its shapes and codes, and deflate bodies.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestplugincontrol.h"
#include "ktestroundtrip.h"
#include "ktestruntime.h"

#include "network/kzembacommonhttpaccess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QtTest>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

// Opens the request builder to the test.
class KRequestBuildingJsApi : public KTestCommonJsApi
{
    Q_OBJECT
public:
    using KTestCommonJsApi::KTestCommonJsApi;
    using KZembaCommonJsApi::getNetRequest;
    using KZembaCommonJsApi::httpAccessCount;
};

using Encoding = KTestHttpAnswer::Encoding;
// Registers both types with Qt's meta-type system so they can serve as data-table columns read by
// QFETCH.
Q_DECLARE_METATYPE(KTestHttpAnswer::Encoding)
Q_DECLARE_METATYPE(KTestHttpAnswer)

// A reply of some other transport that finishes well with whatever body it was given, as
// Qt's own replies do when their connection ends inside a body.
class KFinishedReply : public QNetworkReply
{
    Q_OBJECT
public:
    // The rows of foreignReplyShorterThanItsLength vary these inputs: the declared Content-Length,
    // an optional Content-Encoding, and whether the request itself asked for an encoding.
    KFinishedReply(const QByteArray& contentLength, const QByteArray& body, const QByteArray& contentEncoding,
                   bool askedForEncoding)
        : m_body(body)
    {
        QNetworkRequest request(QUrl("http://127.0.0.1:1/foreign"));
        if (askedForEncoding)
            request.setRawHeader("Accept-Encoding", "gzip");
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setRawHeader("Content-Length", contentLength);
        if (!contentEncoding.isEmpty())
            setRawHeader("Content-Encoding", contentEncoding);
        // Opened unbuffered, so every read goes straight to readData; bytesAvailable must
        // therefore add the body still held in m_body.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Finishing is deferred to the event loop until after the constructor returns, so a caller
        // that connects to finished right after creating the reply still sees the signal.
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit finished();
        });
    }
    // There is nothing to abort, since the body is already in memory.
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() + QNetworkReply::bytesAvailable(); }

protected:
    // Hands out at most maxSize bytes and removes them from m_body; once the body is empty and the
    // reply has finished, it returns -1 for end of data. Reading 94 bytes 64 at a time gives 64,
    // then 30, then -1.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_body.size());
        memcpy(data, m_body.constData(), size_t(count));
        m_body.remove(0, int(count));
        return count == 0 && isFinished() ? -1 : count;
    }

private:
    QByteArray m_body;
};

// Keeps one KTestHttpServer for the whole test object; init starts it and clears its answers and
// recorded requests. The runtime, page host and API are rebuilt for every test. Tests run in
// declared order, which is why requestIsCompleteWithoutTheDecorator comes before the test that
// loads the plug-in.
class TstHttpAccess : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }

    // Sends one request and returns what its callback received.
    KxPageDelivery request(const QString& method, QJsonObject args, const QString& callback = "cb")
    {
        // The callback name goes into the args so the page routes the answer to it. A 10-second
        // timeout is added unless the caller set one.
        args.insert("callback", callback);
        if (!args.contains("timeout"))
            args.insert("timeout", 10000);
        // Counting earlier deliveries first lets several calls share one callback name. The wait
        // is for one more delivery than before, and the last one is the new one.
        const int before = page()->deliveriesTo(callback).size();
        page()->call(method, args);
        // Waits up to 15 s, longer than the default timeout, so a request that times out still
        // delivers. If nothing arrives, an empty KxPageDelivery is returned and the comparisons
        // that follow fail.
        if (!m_host->waitForDeliveries(callback, before + 1, 15000))
            return KxPageDelivery();
        return page()->deliveriesTo(callback).last();
    }

    QJsonObject resultOf(const KxPageDelivery& delivery) const
    {
        // The payload sits under the "result" key of the delivered JSON; an absent key gives an
        // empty object.
        return delivery.json().toObject().value("result").toObject();
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        // The plug-in control is a singleton, so its recorded calls and options must be reset for
        // each test.
        KTestPluginControl::instance()->reset();
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KRequestBuildingJsApi>();
        // initHandlers runs on the freshly installed API object, after installApi has put it into
        // the host.
        m_api->initHandlers();
    }

    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // Runs before anything loads the core-lite plug-in.
    void requestIsCompleteWithoutTheDecorator()
    {
        // Besides the body, this checks the default X-Requested-With header and that no account
        // header is sent without the plug-in.
        m_server.setAnswer("/plain", KTestHttpAnswer(200, "{\"a\":1}"));
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/plain")}});
        QCOMPARE(resultOf(delivery).value("data").toObject(), QJsonObject({{"a", 1}}));
        QCOMPARE(m_server.lastRequest().header("X-Requested-With"), QByteArray("XMLHttpRequest"));
        QVERIFY(!m_server.lastRequest().hasHeader("X-Zemba-Account"));
    }

    void jsonAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("code");
        // Non-empty JSON objects and arrays arrive parsed, with error_code "0". Empty ones, plain
        // text and an empty body arrive as the raw string, with error_code "1".
        QTest::newRow("object") << QByteArray("{\"k\":\"v\",\"n\":2}") << QJsonValue(QJsonObject{{"k", "v"}, {"n", 2}}) << "0";
        QTest::newRow("array") << QByteArray("[1,\"two\"]") << QJsonValue(QJsonArray{1, "two"}) << "0";
        QTest::newRow("empty object") << QByteArray("{}") << QJsonValue("{}") << "1";
        QTest::newRow("empty array") << QByteArray("[]") << QJsonValue("[]") << "1";
        QTest::newRow("text") << QByteArray("plain ü") << QJsonValue("plain ü") << "1";
        QTest::newRow("nothing") << QByteArray() << QJsonValue("") << "1";
        // The body is read only up to its first NUL: "abc\0def" reaches the page as "abc".
        QTest::newRow("cut at NUL") << QByteArray("abc\0def", 7) << QJsonValue("abc") << "1";
    }

    void jsonAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, data);
        QFETCH(QString, code);
        m_server.setAnswer("/json", KTestHttpAnswer(200, body));
        // Taken before the request so that network_start_time, in milliseconds since the epoch,
        // can be checked against it.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/json")}});
        QCOMPARE(delivery.kind, KxPageDelivery::Callback);
        const QJsonObject root = delivery.json().toObject();
        // The delivered JSON has exactly one key, result.
        QCOMPARE(root.keys(), QStringList{"result"});
        const QJsonObject result = root.value("result").toObject();
        QCOMPARE(result.value("data"), data);
        QCOMPARE(result.value("error_code").toString(), code);
        // The -1 default makes an absent field fail instead of reading as 0.
        QCOMPARE(result.value("network_error_code").toInt(-1), 0);
        // Both times arrive as decimal strings, not numbers.
        const qint64 start = result.value("network_start_time").toString().toLongLong();
        const qint64 end = result.value("network_end_time").toString().toLongLong();
        QVERIFY(start >= before);
        QVERIFY(end >= start);
    }

    void bodyEncodings_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("inflated");
        // Content-Encoding is matched regardless of case, and both zlib-wrapped and raw deflate
        // streams are inflated under it. Gzip, under its own name or another, is passed through
        // still compressed.
        QTest::newRow("zlib stream") << Encoding::Zlib << QByteArray("deflate") << true;
        QTest::newRow("raw deflate, Deflate") << Encoding::RawDeflate << QByteArray("Deflate") << true;
        QTest::newRow("raw deflate, DEFLATE") << Encoding::RawDeflate << QByteArray("DEFLATE") << true;
        QTest::newRow("gzip untouched") << Encoding::Gzip << QByteArray("gzip") << false;
        QTest::newRow("gzip labelled otherwise") << Encoding::Gzip << QByteArray("x-custom") << false;
    }

    void bodyEncodings()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QByteArray, header);
        QFETCH(bool, inflated);
        QByteArray plain;
        // Five thousand numbered lines make a large body that compresses well.
        for (int i = 0; i < 5000; ++i)
            plain += "line " + QByteArray::number(i) + " of a body that compresses well\n";
        m_server.setAnswer("/enc", KTestHttpAnswer(200, plain).setEncoding(encoding, header));
        // A page that names its encodings itself gets the body as sent; Qt then leaves it alone.
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/enc")}, {"type", "text"},
                                                            {"header", QJsonObject{{"Accept-Encoding", QString(header)}}}});
        QCOMPARE(delivery.kind, KxPageDelivery::RawCallback);
        const QByteArray expected = inflated ? plain : KTestHttpAnswer::compress(plain, encoding);
        // The text carries each received byte as one Latin-1 character, so toLatin1 recovers the
        // exact bytes, compressed or not.
        QCOMPARE(delivery.text.toLatin1(), expected);
    }

    void bodyThatIsNotDeflateIsDeliveredAsReceived()
    {
        // A body labelled deflate that does not inflate reaches the page unchanged, not as an
        // error or as empty text.
        const QByteArray body("this is not deflate data at all");
        m_server.setAnswer("/bad", KTestHttpAnswer(200, body).setHeader("Content-Encoding", "deflate"));
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/bad")}, {"type", "text"},
                                                            {"header", QJsonObject{{"Accept-Encoding", "deflate"}}}});
        QCOMPARE(delivery.text.toLatin1(), body);
    }

    void inflate_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("output");
        // 100000 identical bytes compress to a small stream whose output must grow far past the
        // input.
        const QByteArray plain(100000, 'z');
        const QByteArray zlibStream = KTestHttpAnswer::compress(plain, Encoding::Zlib);
        QTest::newRow("zlib") << zlibStream << true << plain;
        QTest::newRow("raw") << KTestHttpAnswer::compress(plain, Encoding::RawDeflate) << true << plain;
        // Dropping the last 4 bytes removes the zlib stream's Adler-32 check value while the
        // compressed data stays complete; inflateBody still accepts it.
        QTest::newRow("cut before the trailer") << zlibStream.left(zlibStream.size() - 4) << true << plain;
        // Empty input counts as success, with empty output.
        QTest::newRow("empty") << QByteArray() << true << QByteArray();
        QTest::newRow("garbage") << QByteArray("\xff\xfe\xfd garbage", 12) << false << QByteArray();
        // In the two-argument form a gzip stream is refused, unlike with the gzip flag used in
        // inflateWithinLimit.
        QTest::newRow("gzip") << KTestHttpAnswer::compress(plain, Encoding::Gzip) << false << QByteArray();
    }

    void inflate()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(QByteArray, output);
        // Pre-filled so the test can see that a failure leaves the output as it was.
        QByteArray out("untouched");
        QCOMPARE(KZembaCommonHttpAccess::inflateBody(input, out), ok);
        QCOMPARE(out, ok ? output : QByteArray("untouched"));
        // Never held far past its size.
        QVERIFY2(out.capacity() <= out.size() + out.size() / 2 + 4096, qPrintable(QString::number(out.capacity())));
    }

    // Bodies that take many passes and a growing result, and the limit to the byte.
    void inflateWithinLimit_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("result");
        // The enum values are stored in the table as int.
        const int inflated = int(KZembaCommonHttpAccess::InflateResult::Inflated);
        const int tooLarge = int(KZembaCommonHttpAccess::InflateResult::TooLarge);
        QTest::newRow("zlib, room to spare") << Encoding::Zlib << 1000 << inflated;
        QTest::newRow("zlib, exactly the limit") << Encoding::Zlib << 0 << inflated;
        // A limit one byte below the inflated size makes the call return TooLarge.
        QTest::newRow("zlib, one byte past") << Encoding::Zlib << -1 << tooLarge;
        QTest::newRow("raw, exactly the limit") << Encoding::RawDeflate << 0 << inflated;
        QTest::newRow("raw, one byte past") << Encoding::RawDeflate << -1 << tooLarge;
        QTest::newRow("gzip, exactly the limit") << Encoding::Gzip << 0 << inflated;
        QTest::newRow("gzip, one byte past") << Encoding::Gzip << -1 << tooLarge;
    }

    void inflateWithinLimit()
    {
        QFETCH(Encoding, encoding);
        QFETCH(int, extra);
        QFETCH(int, result);
        QByteArray plain;
        // Builds at least 6 MiB of text; the row numbers vary through i * 7919 % 100003.
        for (int i = 0; plain.size() < 6 * 1024 * 1024; ++i)
            plain += "row " + QByteArray::number(i * 7919 % 100003) + " of a long body\n";
        QByteArray out("untouched");
        // The third argument is the byte limit, plain.size() + extra. The fourth is true only for
        // the gzip rows and lets the gzip stream through.
        const auto got = KZembaCommonHttpAccess::inflateBody(KTestHttpAnswer::compress(plain, encoding), out,
                                                             plain.size() + extra, encoding == Encoding::Gzip);
        QCOMPARE(int(got), result);
        // On TooLarge nothing is written: out keeps its marker and none of the inflated data.
        QCOMPARE(out, got == KZembaCommonHttpAccess::InflateResult::Inflated ? plain : QByteArray("untouched"));
        QVERIFY2(out.capacity() <= out.size() + out.size() / 2 + 4096, qPrintable(QString::number(out.capacity())));
    }

    void requestHeadersAndCookies()
    {
        m_server.setAnswer("/h", KTestHttpAnswer(200, "{\"ok\":1}"));
        request("httpGet", {{"url", m_server.url("/h")},
                            {"header", QJsonObject{{"X-Requested-With", "Custom"}, {"X-Extra", "ü"}}},
                            {"cookie", QJsonObject{{"a", "1"}, {"b", "2"}}}});
        const KTestHttpRequest sent = m_server.lastRequest();
        // A header value given by the page replaces the default X-Requested-With rather than
        // adding a second value.
        QCOMPARE(sent.headerValues("X-Requested-With"), QList<QByteArray>{"Custom"});
        // Non-ASCII header values are sent as UTF-8.
        QCOMPARE(sent.header("X-Extra"), QString("ü").toUtf8());
        QCOMPARE(sent.cookie("a"), QByteArray("1"));
        QCOMPARE(sent.cookie("b"), QByteArray("2"));
        // A GET without data sends no Content-Type.
        QVERIFY(!sent.hasHeader("Content-Type"));
    }

    void eraseHisCookie()
    {
        m_server.setAnswer("/c", KTestHttpAnswer(200, "{\"ok\":1}"));
        // Puts a cookie named old into the API's jar for later requests.
        request("httpGet", {{"url", m_server.url("/c")}, {"cookie", QJsonObject{{"old", "1"}}}});

        // An empty map leaves the jar alone, whatever the flag says.
        request("httpGet", {{"url", m_server.url("/c")}, {"eraseHisCookie", true}, {"cookie", QJsonObject()}});
        QCOMPARE(m_server.lastRequest().cookie("old"), QByteArray("1"));

        // Without the flag, new cookies are added beside the old ones.
        request("httpGet", {{"url", m_server.url("/c")}, {"cookie", QJsonObject{{"new", "2"}}}});
        QVERIFY(m_server.lastRequest().hasCookie("old"));

        // With the flag and a non-empty map, the earlier cookies are gone and only the new map's
        // cookie is sent.
        request("httpGet", {{"url", m_server.url("/c")}, {"eraseHisCookie", true}, {"cookie", QJsonObject{{"fresh", "3"}}}});
        QVERIFY(!m_server.lastRequest().hasCookie("old"));
        QVERIFY(!m_server.lastRequest().hasCookie("new"));
        QCOMPARE(m_server.lastRequest().cookie("fresh"), QByteArray("3"));
    }

    void urlModes()
    {
        m_server.setDefaultAnswer(KTestHttpAnswer(200, "{\"ok\":1}"));
        // By default the URL is encoded, so spaces become %20 in both the path and the query.
        request("httpGet", {{"url", m_server.url("/a b?q=x y")}});
        QCOMPARE(m_server.lastRequest().target(), QStringLiteral("/a%20b?q=x%20y"));
        // With bEncode false, an already escaped URL is sent as given: %2F, %3D and %26 are
        // neither decoded nor escaped again.
        request("httpGet", {{"url", m_server.url("/a%2Fb?q=%3D%26")}, {"bEncode", false}});
        QCOMPARE(m_server.lastRequest().target(), QStringLiteral("/a%2Fb?q=%3D%26"));
    }

    void methodsAndBodies()
    {
        m_server.setDefaultAnswer(KTestHttpAnswer(200, "{\"ok\":1}"));
        // With bRawData the data string is sent as its UTF-8 bytes, and the page's own
        // Content-Type is kept.
        request("httpPost", {{"url", m_server.url("/p")}, {"bRawData", true}, {"data", "{\"raw\":\"ü\"}"},
                             {"header", QJsonObject{{"Content-Type", "application/json"}}}});
        QCOMPARE(m_server.lastRequest().method(), QByteArray("POST"));
        QCOMPARE(m_server.lastRequest().body(), QString("{\"raw\":\"ü\"}").toUtf8());
        QCOMPARE(m_server.lastRequest().header("Content-Type"), QByteArray("application/json"));

        // An object body is form-encoded with spaces as %20, not "+", with keys in the object's
        // order, and the form content type is added.
        request("httpPost", {{"url", m_server.url("/p")}, {"data", QJsonObject{{"a", "x y"}, {"b", 2}}}});
        QCOMPARE(m_server.lastRequest().body(), QByteArray("a=x%20y&b=2"));
        QCOMPARE(m_server.lastRequest().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        // A DELETE sends no body.
        request("httpDelete", {{"url", m_server.url("/d")}});
        QCOMPARE(m_server.lastRequest().method(), QByteArray("DELETE"));
        QVERIFY(m_server.lastRequest().body().isEmpty());
    }

    void withoutTimeoutTheRequestTimesOut()
    {
        m_server.setAnswer("/slow", KTestHttpAnswer(200, "{\"late\":1}").setDelay(300));
        // No timeout is passed here, and the request still ends as timed out before the answer,
        // which is delayed by 300 ms, arrives.
        page()->call("httpGet", QJsonObject{{"url", m_server.url("/slow")}, {"callback", "cb"}});
        QVERIFY(m_host->waitForDeliveries("cb"));
        const QJsonObject result = resultOf(page()->deliveriesTo("cb").first());
        // error_code "8" with network_error_code 4 marks a timeout; data is then empty.
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("8"));
        QCOMPARE(result.value("network_error_code").toInt(), 4);
        QCOMPARE(result.value("data").toString(), QString());
        // The late answer must not produce a second delivery, and the access must already be gone.
        QTest::qWait(500);
        QCOMPARE(page()->deliveriesTo("cb").size(), 1);
        QCOMPARE(m_api->httpAccessCount(), 0);
    }

    void timeoutAnswersOnce()
    {
        m_server.setAnswer("/never", KTestHttpAnswer::never());
        // A 100 ms timeout on an answer that never comes.
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/never")}, {"timeout", 100}, {"type", "text"}});
        QCOMPARE(delivery.kind, KxPageDelivery::Callback);
        const QJsonObject root = delivery.json().toObject();
        // A timeout still counts as a completed call: callstatus is ok, and the failure is
        // reported inside result.
        QCOMPARE(root.value("callstatus").toString(), QStringLiteral("ok"));
        QCOMPARE(root.value("result").toObject().value("error_code").toString(), QStringLiteral("8"));
        QCOMPARE(root.value("result").toObject().value("network_error_code").toInt(), 4);
        // Deleting the access aborts the request: the server sees the connection go.
        QTRY_COMPARE(m_server.connectionCount(), 0);
    }

    void httpErrorThenFinishIsAnsweredOnce()
    {
        m_server.setAnswer("/missing", KTestHttpAnswer(404, "{\"why\":\"gone\"}"));
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/missing")}});
        const QJsonObject result = resultOf(delivery);
        // An HTTP error status gives error_code "7" with Qt's error number, yet the body is still
        // parsed and delivered as data.
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("7"));
        QCOMPARE(result.value("network_error_code").toInt(), int(QNetworkReply::ContentNotFoundError));
        QCOMPARE(result.value("data").toObject(), QJsonObject({{"why", "gone"}}));
        // Qt reports the error and then finishes; the wait shows that the two signals together
        // produce one delivery.
        QTest::qWait(100);
        QCOMPARE(page()->deliveriesTo("cb").size(), 1);
    }

    void droppedConnectionIsANetworkError()
    {
        // The server closes after 100 bytes of the 4000-byte body.
        m_server.setAnswer("/drop", KTestHttpAnswer(200, QByteArray(4000, 'x')).setDropAfter(100));
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/drop")}, {"type", "text"}});
        const QJsonObject result = resultOf(delivery);
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("7"));
        QCOMPARE(result.value("network_error_code").toInt(), int(QNetworkReply::RemoteHostClosedError));
        QCOMPARE(delivery.json().toObject().value("callstatus").toString(), QStringLiteral("ok"));
    }

    void otherTypesGetTheRawBody()
    {
        m_server.setAnswer("/raw", KTestHttpAnswer(200, "{\"not\":\"wrapped\"}"));
        // The type "JSON", in upper case, is not wrapped: the raw body goes through the raw
        // callback.
        const KxPageDelivery delivery = request("httpGet", {{"url", m_server.url("/raw")}, {"type", "JSON"}});
        QCOMPARE(delivery.kind, KxPageDelivery::RawCallback);
        QCOMPARE(delivery.text, QStringLiteral("{\"not\":\"wrapped\"}"));
    }

    void withoutCallbackNothingIsAnswered()
    {
        m_server.setAnswer("/quiet", KTestHttpAnswer(200, "{\"a\":1}"));
        // Without a callback the request is still sent and its access is removed once it ends, but
        // nothing is delivered.
        page()->call("httpGet", QJsonObject{{"url", m_server.url("/quiet")}, {"timeout", 5000}});
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(m_api->httpAccessCount(), 0);
        QVERIFY(page()->deliveries().isEmpty());

        // With no url nothing is sent, so the server's count stays at 1.
        page()->call("httpGet", QJsonObject());
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 1);
    }

    void securityBypassTurnsOffPeerVerification()
    {
        // Port 1 is never contacted; only the built request is inspected.
        const QVariantMap args{{"url", "https://127.0.0.1:1/x"}};
        QCOMPARE(m_api->getNetRequest(args, QNetworkAccessManager::GetOperation).sslConfiguration().peerVerifyMode(),
                 QSslConfiguration::defaultConfiguration().peerVerifyMode());
        // The runtime flag makes getNetRequest turn peer verification off; before the flag is set,
        // the default configuration's mode is kept.
        m_runtime->setValue("product/httpsSecurityBypass", true);
        QCOMPARE(m_api->getNetRequest(args, QNetworkAccessManager::GetOperation).sslConfiguration().peerVerifyMode(),
                 QSslSocket::VerifyNone);
    }

    void manyRequestsInFlight()
    {
        m_server.setAnswer("/many", KTestHttpAnswer(200, "{\"ok\":true}").setDelay(20));
        // 200 requests at once, each with its own callback name.
        const int count = 200;
        for (int i = 0; i < count; ++i)
            page()->call("httpGet", QJsonObject{{"url", m_server.url("/many")}, {"callback", QString("cb%1").arg(i)},
                                                {"timeout", 60000}});
        // The calls only start the requests, and the server's 20 ms delay keeps them all in
        // flight, so 200 accesses exist at this point.
        QCOMPARE(m_api->httpAccessCount(), count);
        QVERIFY(QTest::qWaitFor([&] { return page()->deliveries().size() >= count; }, 60000));
        // A further pause lets any duplicate delivery arrive before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(page()->deliveries().size(), count);
        for (int i = 0; i < count; ++i) {
            const QList<KxPageDelivery> mine = page()->deliveriesTo(QString("cb%1").arg(i));
            QCOMPARE(mine.size(), 1);
            QCOMPARE(resultOf(mine.first()).value("error_code").toString(), QStringLiteral("0"));
        }
        QCOMPARE(m_api->httpAccessCount(), 0);
    }

    void objectDestroyedWhileRequestsAreInFlight()
    {
        m_server.setAnswer("/hang", KTestHttpAnswer::never());
        for (int i = 0; i < 5; ++i)
            page()->call("httpGet", QJsonObject{{"url", m_server.url("/hang")}, {"callback", "cb"}, {"timeout", 60000}});
        QVERIFY(m_server.waitForRequests(5));
        // Deleting the API while five requests hang must close every connection and deliver
        // nothing.
        delete m_api.data();
        QTRY_COMPARE(m_server.connectionCount(), 0);
        QTest::qWait(50);
        QVERIFY(page()->deliveries().isEmpty());
    }

    void decoratorIsCalledFiveTimesInOrder()
    {
        // Loads the core-lite plug-in, whose decorator calls the plug-in control records; only
        // calls named decorator.* are kept below.
        m_runtime->installPlugin("kzembacorelite");
        m_server.setAnswer("/dec", KTestHttpAnswer(200, "{\"ok\":1}"));
        const QString url = m_server.url("/dec");
        request("httpPost", {{"url", url},
                             {"cookie", QJsonObject{{"c", "1"}}},
                             {"header", QJsonObject{{"H", "v"}}},
                             {"data", QJsonObject{{"x", 1}}}});

        QList<KTestPluginCall> calls;
        for (const KTestPluginCall& call : KTestPluginControl::instance()->calls()) {
            if (call.name.startsWith("decorator."))
                calls.append(call);
        }
        QCOMPARE(calls.size(), 5);
        // Each decorator call receives the API's cookie jar, and the comparisons check it by
        // identity.
        QObject* jar = m_api->networkAccessManager()->cookieJar();
        QCOMPARE(calls.at(0).name, QStringLiteral("decorator.decorateCookies"));
        // The order is cookies, headers, account, then the operation name for the numeric
        // PostOperation, then decorateRequest with that name.
        QCOMPARE(calls.at(0).args, (QVariantList{QVariant::fromValue(jar), QVariantMap{{"c", "1"}}, QUrl(url)}));
        QCOMPARE(calls.at(1).name, QStringLiteral("decorator.decorateHeaders"));
        QCOMPARE(calls.at(1).args, (QVariantList{QVariant::fromValue(jar), QVariantMap{{"H", "v"}}, QUrl(url)}));
        QCOMPARE(calls.at(2).name, QStringLiteral("decorator.decorateAccount"));
        QCOMPARE(calls.at(2).args, (QVariantList{QVariant::fromValue(jar), QUrl(url)}));
        QCOMPARE(calls.at(3).name, QStringLiteral("decorator.operationName"));
        QCOMPARE(calls.at(3).args, QVariantList{int(QNetworkAccessManager::PostOperation)});
        QCOMPARE(calls.at(4).name, QStringLiteral("decorator.decorateRequest"));
        QCOMPARE(calls.at(4).args, (QVariantList{"POST", QUrl(url)}));
        // The account header added here carries the method name the decorator was given.
        QCOMPARE(m_server.lastRequest().header("X-Zemba-Account"), QByteArray("POST"));

        // With the decorator reported absent, requests go out without the account header.
        KTestPluginControl::instance()->setOption("decorator/present", false);
        request("httpGet", {{"url", url}});
        QVERIFY(!m_server.lastRequest().hasHeader("X-Zemba-Account"));
    }

    void cutBodiesAreNetworkErrors_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<bool>("reused");
        // The server closes after 94 of the 1000 declared bytes.
        const KTestHttpAnswer cutLength = KTestHttpAnswer(200, QByteArray(1000, 'x')).setDropAfter(94);
        // What came is well-formed JSON: still not the answer the server meant to send.
        const KTestHttpAnswer cutChunks = KTestHttpAnswer(200).setChunks({"{\"a\":", "1}"}).setOmitLastChunk(true);
        QTest::newRow("length cut short, fresh connection") << cutLength << false;
        QTest::newRow("length cut short, reused connection") << cutLength << true;
        QTest::newRow("chunked without its last chunk, fresh connection") << cutChunks << false;
        QTest::newRow("chunked without its last chunk, reused connection") << cutChunks << true;
    }

    void cutBodiesAreNetworkErrors()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(bool, reused);
        m_server.setAnswer("/warm", KTestHttpAnswer(200, "{\"w\":1}"));
        m_server.setAnswer("/cut", answer);
        // Five rounds per row. With reused set, a good request first opens a connection that the
        // cut request then shares.
        for (int round = 0; round < 5; ++round) {
            if (reused)
                QCOMPARE(resultOf(request("httpGet", {{"url", m_server.url("/warm")}})).value("error_code").toString(),
                         QStringLiteral("0"));
            const QJsonObject result = resultOf(request("httpGet", {{"url", m_server.url("/cut")}}));
            QCOMPARE(result.value("error_code").toString(), QStringLiteral("7"));
            QCOMPARE(result.value("network_error_code").toInt(), int(QNetworkReply::RemoteHostClosedError));
            const QList<KTestHttpRequest> requests = m_server.requests();
            QCOMPARE(requests.size(), reused ? 2 : 1);
            // Both requests came on one connection, so the cut really happened on a reused one.
            if (reused)
                QCOMPARE(requests.last().connectionId(), requests.first().connectionId());
            // Cleared each round so that the counts above cover one round only.
            m_server.clearRequests();
        }
    }

    // A server that closes a kept-alive connection right after reading the next request would
    // get a POST twice from Qt's own transport.
    void postReachesTheServerOnce()
    {
        m_server.setAnswer("/warm", KTestHttpAnswer(200, "{\"w\":1}"));
        // The answer to /pay is dropped when its request arrives on a reused connection.
        m_server.setAnswer("/pay", KTestHttpAnswer(200, "{\"paid\":1}").setDropIfReused(true));
        request("httpGet", {{"url", m_server.url("/warm")}});
        const QJsonObject result = resultOf(
            request("httpPost", {{"url", m_server.url("/pay")}, {"bRawData", true}, {"data", "order=1"}}));
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("0"));
        QCOMPARE(result.value("data").toObject(), QJsonObject({{"paid", 1}}));
        // Two requests in all, the warm-up and one POST: the POST reached the server once and was
        // answered.
        QCOMPARE(m_server.requestCount(), 2);
        QCOMPARE(m_server.lastRequest().body(), QByteArray("order=1"));

        // The connection goes while the server has the request: a failure, never a second POST.
        connect(&m_server, &KTestHttpServer::requestReceived, this, [this](const KTestHttpRequest& received) {
            // Drops every connection as soon as a POST is received, after the server has it but
            // before it answers.
            if (received.method() == "POST")
                m_server.dropConnections();
        });
        const QJsonObject lost = resultOf(
            request("httpPost", {{"url", m_server.url("/pay")}, {"bRawData", true}, {"data", "order=2"}}));
        // Disconnected again so the handler cannot act on later requests.
        disconnect(&m_server, &KTestHttpServer::requestReceived, this, nullptr);
        QCOMPARE(lost.value("error_code").toString(), QStringLiteral("7"));
        QCOMPARE(lost.value("network_error_code").toInt(), int(QNetworkReply::RemoteHostClosedError));
        // The wait gives a repeated POST time to arrive, yet the count must be exactly three.
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 3);
    }

    void foreignReplyShorterThanItsLength_data()
    {
        QTest::addColumn<QByteArray>("contentLength");
        QTest::addColumn<QByteArray>("contentEncoding");
        QTest::addColumn<bool>("askedForEncoding");
        QTest::addColumn<bool>("cut");
        // Every row delivers 94 bytes; only Content-Length, Content-Encoding and whether the
        // request asked for the encoding change.
        QTest::newRow("short") << QByteArray("1000") << QByteArray() << false << true;
        QTest::newRow("whole") << QByteArray("94") << QByteArray() << false << false;
        // The request asked for gzip itself, so the declared 1000 bytes describe what is read, and
        // 94 bytes falls short.
        QTest::newRow("encoded as asked") << QByteArray("1000") << QByteArray("gzip") << true << true;
        // The transport asked for the encoding and decoded the body itself: its length says nothing.
        QTest::newRow("decoded by the transport") << QByteArray("1000") << QByteArray("gzip") << false << false;
    }

    void foreignReplyShorterThanItsLength()
    {
        QFETCH(QByteArray, contentLength);
        QFETCH(QByteArray, contentEncoding);
        QFETCH(bool, askedForEncoding);
        QFETCH(bool, cut);
        // The access wraps the fake reply directly, without a page, with type text and a 10-second
        // timeout.
        KZembaCommonHttpAccess access(new KFinishedReply(contentLength, QByteArray(94, 'f'), contentEncoding,
                                                         askedForEncoding),
                                      "cb", "text", 10000);
        QSignalSpy done(&access, &KZembaCommonHttpAccess::done);
        access.go();
        QTRY_COMPARE(done.count(), 1);
        // A short body is a network error with RemoteHostClosedError, yet rawResult still holds
        // the 94 bytes that were read.
        QCOMPARE(access.isNetworkError(), cut);
        QCOMPARE(access.errorCode(), cut ? int(QNetworkReply::RemoteHostClosedError) : 0);
        QCOMPARE(access.rawResult(), QByteArray(94, 'f'));
    }

    // The time-outs of many accesses share one timer: each fires at its own deadline, never
    // before it, in the order of the deadlines whatever the order they started in, and one that
    // ends early (its access finished or deleted) neither fires nor holds back the others: the
    // first deadline of all, one in the middle of 200 others, and the last but the minute-long.
    void timeoutsFireOnTimeAmongMany_data()
    {
        QTest::addColumn<QString>("endsEarly");
        QTest::newRow("none ends early") << QString();
        QTest::newRow("first deadline ends early") << QStringLiteral("first");
        QTest::newRow("middle deadline ends early") << QStringLiteral("middle");
        QTest::newRow("last deadline ends early") << QStringLiteral("last");
        QTest::newRow("first deadline's access deleted") << QStringLiteral("deleted");
    }

    void timeoutsFireOnTimeAmongMany()
    {
        QFETCH(QString, endsEarly);
        // A few requests waiting a minute, and 200 whose deadlines lie between 350 and 850 ms,
        // started in no order of their deadlines.
        std::vector<std::unique_ptr<KZembaCommonHttpAccess>> waiting;
        // Five accesses without a reply and with a 60-second timeout stay pending throughout, so
        // the shared timer must keep them while the shorter ones fire.
        for (int i = 0; i < 5; ++i) {
            waiting.push_back(std::make_unique<KZembaCommonHttpAccess>(nullptr, "cb", "json", 60000));
            waiting.back()->go();
        }
        // For each access: its timeout, a clock started just before go, and when done fired, which
        // stays -1 until then.
        struct Crowd
        {
            int timeoutMs;
            QElapsedTimer clock;
            qint64 endedAfterMs = -1;
        };
        std::vector<Crowd> crowd;
        // The deadline 350 + (i * 37) % 200 * 500 / 200 is evaluated left to right. Since 37 and
        // 200 share no factor, the 200 values of i give 200 different remainders, spreading
        // deadlines from 350 to 847 ms in scrambled order. For i = 1, 37 * 500 / 200 = 92, a 442
        // ms deadline; for i = 6, 22 * 500 / 200 = 55, a 405 ms deadline.
        for (int i = 0; i < 200; ++i)
            crowd.push_back({350 + (i * 37) % 200 * 500 / 200, {}, -1});
        std::vector<std::unique_ptr<KZembaCommonHttpAccess>> crowdAccesses;
        for (int i = 0; i < int(crowd.size()); ++i) {
            crowdAccesses.push_back(std::make_unique<KZembaCommonHttpAccess>(nullptr, "cb", "json", crowd[i].timeoutMs));
            // Pointers into crowd are taken only after it stops growing, so they stay valid.
            Crowd* const one = &crowd[i];
            connect(crowdAccesses.back().get(), &KZembaCommonHttpAccess::done, this,
                    [one]() { one->endedAfterMs = one->clock.elapsed(); });
            // Started just before go, so elapsed counts from the start of the timeout.
            one->clock.start();
            crowdAccesses.back()->go();
        }
        // Among them, started in this order, the last deadline first, then the first deadline,
        // then the middle one.
        struct Timed
        {
            const char* name;
            int timeoutMs;
            std::unique_ptr<KZembaCommonHttpAccess> access;
            QElapsedTimer clock;
            qint64 endedAfterMs = -1;
        };
        std::vector<Timed> timed;
        // Deadlines of 900, 300 and 600 ms: the 300 ms one is below every crowd deadline and the
        // 900 ms one above them all.
        timed.push_back({"last", 900, nullptr, {}, -1});
        timed.push_back({"first", 300, nullptr, {}, -1});
        timed.push_back({"middle", 600, nullptr, {}, -1});
        QList<QString> order;
        for (Timed& entry : timed) {
            entry.access = std::make_unique<KZembaCommonHttpAccess>(nullptr, "cb", "json", entry.timeoutMs);
            // The vector got all three entries before this loop, so self stays valid.
            Timed* const self = &entry;
            connect(entry.access.get(), &KZembaCommonHttpAccess::done, this, [self, &order]() {
                self->endedAfterMs = self->clock.elapsed();
                order.append(QString::fromLatin1(self->name));
            });
            entry.clock.start();
            entry.access->go();
        }
        for (Timed& entry : timed) {
            if (endsEarly == QLatin1String(entry.name)) {
                // Its reply finished: the access ends and its time-out goes.
                entry.access->onDone();
                QVERIFY(entry.endedAfterMs >= 0);
                // -2 marks an entry that is left out of the timing checks; clearing order drops
                // the name its early done just added.
                entry.endedAfterMs = -2;
                order.clear();
            } else if (endsEarly == QLatin1String("deleted") && QLatin1String(entry.name) == QLatin1String("first")) {
                // Deleting the access ends it without any done signal.
                entry.access.reset();
                entry.endedAfterMs = -2;
            }
        }

        // -1 means still waiting, while entries marked -2 count as ended; the wait lasts up to 10
        // s.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(timed.begin(), timed.end(), [](const Timed& entry) { return entry.endedAfterMs != -1; })
                                     && std::all_of(crowd.begin(), crowd.end(), [](const Crowd& one) { return one.endedAfterMs != -1; }),
                                 10000);
        QStringList expected;
        for (const char* name : {"first", "middle", "last"}) {
            // An entry is left out of the expected order if it ended early or, in the deleted row,
            // if it is the first one.
            const bool gone = endsEarly == QLatin1String(name) || (endsEarly == QLatin1String("deleted") && QByteArray(name) == "first");
            if (!gone)
                expected.append(QString::fromLatin1(name));
        }
        QCOMPARE(QStringList(order), expected);
        for (const Timed& entry : timed) {
            if (entry.endedAfterMs == -2)
                continue;
            // Each remaining entry ended by timing out, with error code 4.
            QVERIFY2(entry.access->isTimeout(), entry.name);
            QCOMPARE(entry.access->errorCode(), 4);
            // Never before its deadline; on time, give or take a loaded machine's event loop,
            // and well before the next deadline (300 ms on).
            QVERIFY2(entry.endedAfterMs >= entry.timeoutMs && entry.endedAfterMs < entry.timeoutMs + 250,
                     qPrintable(QStringLiteral("%1 after %2 ms").arg(QLatin1String(entry.name)).arg(entry.endedAfterMs)));
        }
        // Every one of the crowd timed out, each on time.
        for (const Crowd& one : crowd)
            QVERIFY2(one.endedAfterMs >= one.timeoutMs && one.endedAfterMs < one.timeoutMs + 250,
                     qPrintable(QStringLiteral("deadline %1 ms, fired after %2 ms").arg(one.timeoutMs).arg(one.endedAfterMs)));
        // The minute-long ones are still running, on the one timer.
        QVERIFY(std::none_of(waiting.begin(), waiting.end(), [](const auto& access) { return access->isNotified(); }));
        // The minute-long accesses keep the shared timer running.
        QVERIFY(waiting.front()->timer()->isActive());
        // Destroying every remaining access leaves nothing to time.
        crowdAccesses.clear();
        waiting.clear();
        // With nothing left to time, the timer rests.
        QVERIFY(!KZembaCommonHttpAccess(nullptr, "cb", "json", 0).timer()->isActive());
    }

    // A POST on loopback is answered about as fast as a GET. A request that leaves in two
    // writes under Nagle's algorithm holds its second part until the server acknowledges the
    // first, which a server delays by 40 ms on Linux while it waits for the rest: what Qt's own
    // POST pays on a kept connection.
    void postAnswersAtOnce_data()
    {
        KTestRoundTrip::formRows();
    }

    void postAnswersAtOnce()
    {
        QFETCH(int, bytes);
        m_server.setAnswer("/item", KTestHttpAnswer(200, "{\"id\":\"1042\",\"saved\":true}"));
        // The raw form goes to the page as a string with bRawData set.
        const QString form = QString::fromLatin1(KTestRoundTrip::form(bytes));
        // Each of the 9 trials notes the earlier deliveries, posts, and succeeds only when a new
        // delivery brings the server's exact answer.
        const double ms = KTestRoundTrip::median(9, [&] {
            const int before = page()->deliveriesTo("cb").size();
            page()->call("httpPost", {{"url", m_server.url("/item")}, {"bRawData", true}, {"data", form},
                                      {"callback", "cb"}, {"timeout", 10000}});
            return KTestRoundTrip::waitUntil([&] { return page()->deliveriesTo("cb").size() > before; })
                && resultOf(page()->deliveriesTo("cb").last()).value("data").toObject()
                == QJsonObject{{"id", "1042"}, {"saved", true}};
        });
        QVERIFY2(ms >= 0 && ms < KTestRoundTrip::kAtOnceMs, qPrintable(QString("median %1 ms").arg(ms)));
        // The server received the form unchanged.
        QCOMPARE(m_server.lastRequest().body(), form.toUtf8());
    }

    void accessWithoutReply()
    {
        KZembaCommonHttpAccess access(nullptr, "cb", "json", 10);
        // Without a reply the status is -1 with the reason "reply null", and the method defaults
        // to get.
        QCOMPARE(access.getHttpStatusCode(), -1);
        QCOMPARE(access.getHttpReason(), QStringLiteral("reply null"));
        QCOMPARE(access.method(), QStringLiteral("get"));
        QSignalSpy done(&access, &KZembaCommonHttpAccess::done);
        // With no reply to finish, the 10 ms timeout ends the access: done fires once, as a
        // timeout with error code 4.
        access.go();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(access.isTimeout());
        QCOMPARE(access.errorCode(), 4);
        // A later onDone does not emit done again.
        access.onDone();
        QCOMPARE(done.count(), 1);
    }

private:
    // One server serves the whole test object and is started in each init.
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // A QPointer, so it turns null after objectDestroyedWhileRequestsAreInFlight deletes the API.
    QPointer<KRequestBuildingJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstHttpAccess)
#include "tst_httpaccess.moc"
