// The HTTP transport under the page's requests, the plug-ins' downloads and streams,
// and the download manager: its response reader fed in every piece size, and its
// reply against the local server where Qt's own replies report a cut body as a
// success or send a request twice.
#include "ktestapplication.h"
#include "ktesthttpserver.h"
#include "ktestruntime.h"

#include <download/kdownloadmgr.h>
#include <download/kdownloadtask.h>
#include <net/khttpconnectionpool.h>
#include <net/khttpbodydecoder.h>
#include <net/khttpreply.h>
#include <net/khttpresponseparser.h>

#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(KTestHttpAnswer)
Q_DECLARE_METATYPE(KHttpResponseParser::State)
Q_DECLARE_METATYPE(KTestHttpAnswer::Encoding)

namespace {

using State = KHttpResponseParser::State;

// Feeds `bytes` in pieces of `piece` bytes (the whole at once for 0) with unlimited room, the
// way a reader of the connection does, then ends the connection when asked.
QByteArray parse(KHttpResponseParser& parser, const QByteArray& bytes, int piece, bool endConnection)
{
    QByteArray body;
    int at = 0;
    while (at < bytes.size() && parser.state() != State::Failed && parser.state() != State::Done) {
        const int size = piece > 0 ? qMin(piece, bytes.size() - at) : bytes.size() - at;
        int used = 0;
        while (used < size && parser.state() != State::Failed && parser.state() != State::Done) {
            const qsizetype step = parser.feed(bytes.constData() + at + used, size - used, body, 1 << 30);
            if (step == 0)
                break;
            used += int(step);
        }
        at += used;
        if (used < size)
            break;
    }
    if (endConnection)
        parser.finish();
    return body;
}

// A TLS server on 127.0.0.1 with a self-signed certificate: it answers every request with
// `answer` and, with `closeAfter`, closes the connection after it.
class TlsServer : public QTcpServer
{
public:
    TlsServer()
    {
        QFile cert(QStringLiteral(KZEMBA_TLS_CERT));
        QFile key(QStringLiteral(KZEMBA_TLS_KEY));
        if (cert.open(QIODevice::ReadOnly))
            certificate = QSslCertificate(&cert, QSsl::Pem);
        if (key.open(QIODevice::ReadOnly))
            privateKey = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
        listen(QHostAddress::LocalHost);
    }

    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

    QSslCertificate certificate;
    QSslKey privateKey;
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    bool closeAfter = false;
    int requests = 0;
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(privateKey);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            while (buffer->contains("\r\n\r\n")) {
                buffer->remove(0, buffer->indexOf("\r\n\r\n") + 4);
                ++requests;
                socket->write(answer);
                if (closeAfter)
                    socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }
};

const QByteArray kCutLength = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(94, 'x');
const QByteArray kCutChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n5\r\nworld\r\n";

} // namespace

class TstHttpTransport : public QObject
{
    Q_OBJECT

private:
    // Runs the event loop until the reply has finished.
    static bool waitFinished(QNetworkReply* reply, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
    }

    // A GET whose answer leaves its connection idle in the manager's pool.
    void warmUp()
    {
        m_server.setAnswer("/warm", KTestHttpAnswer(200, "w"));
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/warm")))));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QTRY_COMPARE(KHttpConnectionPool::forManager(m_manager.get())->idleCount(serverKey()), 1);
    }

    QString serverKey() const
    {
        return QStringLiteral("http://127.0.0.1:%1|%2::0").arg(m_server.port()).arg(int(QNetworkProxy::DefaultProxy));
    }

    // The connection that carried the request for `path` (the last one).
    int connectionOf(const QString& path) const
    {
        int id = -1;
        for (const KTestHttpRequest& request : m_server.requests()) {
            if (request.path() == path)
                id = request.connectionId();
        }
        return id;
    }

    // A POST of `body` to /post; whether it was answered "done" on a connection of its own.
    bool postOnce(const QByteArray& body)
    {
        std::unique_ptr<KHttpReply> reply(KHttpReply::post(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/post"))), body));
        return waitFinished(reply.get()) && reply->error() == QNetworkReply::NoError && !reply->connectionWasReused()
            && reply->readAll() == "done";
    }

    // The bodies of the POSTs the server received, in order.
    QList<QByteArray> postedBodies() const
    {
        QList<QByteArray> bodies;
        for (const KTestHttpRequest& received : m_server.requests()) {
            if (received.method() == "POST")
                bodies.append(received.body());
        }
        return bodies;
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        m_manager = std::make_unique<QNetworkAccessManager>();
    }

    void cleanup()
    {
        m_manager.reset();
        m_runtime.reset();
    }

    void readerKnowsWhereABodyEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("head");
        QTest::addColumn<bool>("endConnection");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false << false
                                << State::Done << 200 << QByteArray("hello");
        QTest::newRow("chunked, extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\n"
                          "X-T: 1\r\n\r\n")
            << false << false << State::Done << 200 << QByteArray("hello world");
        QTest::newRow("until the connection ends") << QByteArray("HTTP/1.0 200 OK\r\n\r\nabc") << false << true
                                                   << State::Done << 200 << QByteArray("abc");
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok") << false
            << false << State::Done << 201 << QByteArray("ok");
        QTest::newRow("answer to HEAD") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n") << true << false
                                        << State::Done << 200 << QByteArray();
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n") << false
                                    << false << State::Done << 204 << QByteArray();
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << false << false
                                         << State::Done << 200 << QByteArray("ok");
        QTest::newRow("transfer coding over length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
            << false << false << State::Done << 200 << QByteArray("hello");
        QTest::newRow("last chunk without the blank line") << kCutChunked + "0\r\n" << false << true << State::Done
                                                           << 200 << QByteArray("helloworld");
        QTest::newRow("length cut short") << kCutLength << false << true << State::Failed << 200 << QByteArray(94, 'x');
        QTest::newRow("chunked without its last chunk") << kCutChunked << false << true << State::Failed << 200
                                                        << QByteArray("helloworld");
        QTest::newRow("cut inside a chunk") << QByteArray(kCutChunked + "9\r\nabc") << false << true << State::Failed
                                            << 200 << QByteArray("helloworldabc");
        QTest::newRow("cut inside the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << false << true
                                             << State::Failed << 0 << QByteArray();
        QTest::newRow("bad length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n") << false << false
                                    << State::Failed << 200 << QByteArray();
        QTest::newRow("two lengths") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n")
                                     << false << false << State::Failed << 200 << QByteArray();
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << false << false << State::Failed << 200 << QByteArray();
        QTest::newRow("chunk longer than its size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n") << false << false
            << State::Failed << 200 << QByteArray("ab");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-x\r\n\r\n") << false << false << State::Failed << 0
                                  << QByteArray();
        QTest::newRow("head over its limit")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(KHttpResponseParser::kMaxHeadBytes, 'a'))
            << false << false << State::Failed << 0 << QByteArray();
    }

    // The same answer in one piece and byte by byte: the same outcome.
    void readerKnowsWhereABodyEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, head);
        QFETCH(bool, endConnection);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        for (int piece : {0, 1, 7}) {
            KHttpResponseParser parser(head);
            const QByteArray got = parse(parser, bytes, piece, endConnection);
            QCOMPARE(parser.state(), state);
            QCOMPARE(got, body);
            QCOMPARE(parser.statusCode(), status);
            QCOMPARE(parser.errorString().isEmpty(), state != State::Failed);
        }
    }

    void readerGivesOutOnlyWhatTheCallerHasRoomFor()
    {
        const QByteArray bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n";
        KHttpResponseParser parser;
        QByteArray body;
        qsizetype at = parser.feed(bytes.constData(), bytes.size(), body, 0);
        QVERIFY(parser.headComplete());
        // No room: the chunk's size line is taken, its data is not.
        at += parser.feed(bytes.constData() + at, bytes.size() - at, body, 0);
        at += parser.feed(bytes.constData() + at, bytes.size() - at, body, 0);
        QCOMPARE(body, QByteArray());
        at += parser.feed(bytes.constData() + at, bytes.size() - at, body, 4);
        QCOMPARE(body, QByteArray("0123"));
        while (parser.state() == State::Body)
            at += parser.feed(bytes.constData() + at, bytes.size() - at, body, 100);
        QCOMPARE(parser.state(), State::Done);
        QCOMPARE(body, QByteArray("0123456789"));
        QCOMPARE(at, bytes.size());
        QVERIFY(parser.keepAlive());
    }

    void keepAliveFollowsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("HTTP/1.1") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << true;
        QTest::newRow("close asked") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n")
                                     << false;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << false;
        QTest::newRow("HTTP/1.0 keep-alive")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n") << true;
    }

    void keepAliveFollowsTheAnswer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, keepAlive);
        KHttpResponseParser parser;
        parse(parser, bytes, 0, false);
        QCOMPARE(parser.state(), State::Done);
        QCOMPARE(parser.keepAlive(), keepAlive);
    }

    void cutBodiesAreErrors_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<bool>("reused");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("body");
        const QByteArray whole(1000, 'b');
        const KTestHttpAnswer cutLength = KTestHttpAnswer(200, whole).setDropAfter(94);
        const KTestHttpAnswer cutChunks = KTestHttpAnswer(200).setChunks({"hello", "world"}).setOmitLastChunk(true);
        for (bool reused : {false, true}) {
            const char* connection = reused ? ", reused connection" : ", fresh connection";
            QTest::addRow("length cut short%s", connection) << cutLength << reused
                                                              << int(QNetworkReply::RemoteHostClosedError) << whole.left(94);
            QTest::addRow("chunked without its last chunk%s", connection)
                << cutChunks << reused << int(QNetworkReply::RemoteHostClosedError) << QByteArray("helloworld");
            QTest::addRow("whole length%s", connection) << KTestHttpAnswer(200, whole) << reused
                                                          << int(QNetworkReply::NoError) << whole;
            QTest::addRow("whole chunked%s", connection) << KTestHttpAnswer(200).setChunks({"hello", "world"})
                                                           << reused << int(QNetworkReply::NoError)
                                                           << QByteArray("helloworld");
        }
    }

    // Qt's own replies finish some of these without an error; this one never does.
    void cutBodiesAreErrors()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(bool, reused);
        QFETCH(int, error);
        QFETCH(QByteArray, body);
        m_server.setAnswer("/body", answer);
        for (int round = 0; round < 10; ++round) {
            if (reused)
                warmUp();
            else
                m_manager = std::make_unique<QNetworkAccessManager>(); // nothing kept from the last round
            std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/body")))));
            QByteArray received;
            connect(reply.get(), &QNetworkReply::readyRead, this, [&received, &reply] { received += reply->readAll(); });
            QVERIFY(waitFinished(reply.get()));
            received += reply->readAll();
            QCOMPARE(int(reply->error()), error);
            QCOMPARE(received, body);
            QCOMPARE(reply->connectionWasReused(), reused);
            if (reused)
                QCOMPARE(connectionOf("/body"), connectionOf("/warm"));
            m_server.clearRequests();
        }
    }

    // A server that closes a kept-alive connection just after reading the next request:
    // Qt sends a POST again on a new connection; a POST here never uses a kept connection.
    void postGoesOutOnceOnAFreshConnection()
    {
        m_server.setAnswer("/post", KTestHttpAnswer(200, "done").setDropIfReused(true));
        warmUp();
        QNetworkRequest request(QUrl(m_server.url("/post")));
        request.setRawHeader("Content-Type", "text/plain");
        std::unique_ptr<KHttpReply> reply(KHttpReply::post(m_manager.get(), request, "payment 1"));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("done"));
        QVERIFY(!reply->connectionWasReused());
        int posts = 0;
        for (const KTestHttpRequest& received : m_server.requests())
            posts += received.method() == "POST" ? 1 : 0;
        QCOMPARE(posts, 1);
        QVERIFY(connectionOf("/post") != connectionOf("/warm"));
    }

    void postWhoseConnectionIsLostIsNotSentAgain()
    {
        m_server.setAnswer("/post", KTestHttpAnswer(200, "done"));
        connect(&m_server, &KTestHttpServer::requestReceived, this, [this](const KTestHttpRequest& received) {
            if (received.path() == QLatin1String("/post"))
                m_server.dropConnections();
        });
        for (int round = 0; round < 10; ++round) {
            const QByteArray body = "payment " + QByteArray::number(round);
            std::unique_ptr<KHttpReply> reply(KHttpReply::post(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/post"))), body));
            QVERIFY(waitFinished(reply.get()));
            QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
            QTest::qWait(20);
            int copies = 0;
            for (const KTestHttpRequest& received : m_server.requests())
                copies += received.body() == body ? 1 : 0;
            QCOMPARE(copies, 1);
        }
        disconnect(&m_server, &KTestHttpServer::requestReceived, this, nullptr);
    }

    // A connection can fail inside connectToHost() itself (no route to a broadcast address):
    // the reply still ends, with an error, for a request alone and for POSTs in a row.
    void connectionFailingAtOnceEndsTheReply()
    {
        const QNetworkRequest request(QUrl(QStringLiteral("http://255.255.255.255:9/")));
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<KHttpReply> reply(i == 0 ? KHttpReply::get(m_manager.get(), request)
                                                     : KHttpReply::post(m_manager.get(), request, "n=1"));
            QVERIFY(waitFinished(reply.get(), 5000));
            QVERIFY(reply->error() != QNetworkReply::NoError);
        }
    }

    // POSTs one after another: from the second on, the server's next connection is opened
    // ahead, and the next POST goes out on it, once, as the first request it carries.
    void postsInARowTakeASpareConnection()
    {
        m_server.setAnswer("/post", KTestHttpAnswer(200, "done").setDropIfReused(true));
        KHttpConnectionPool* pool = KHttpConnectionPool::forManager(m_manager.get());
        const int before = m_server.acceptedConnectionCount();
        QVERIFY(postOnce("1"));
        QTest::qWait(50);
        QVERIFY(!pool->hasSpare(serverKey())); // one POST alone opens nothing ahead
        QCOMPARE(m_server.acceptedConnectionCount(), before + 1);

        QVERIFY(postOnce("2"));
        QVERIFY(pool->hasSpare(serverKey()));
        QTRY_COMPARE(m_server.acceptedConnectionCount(), before + 3);
        QVERIFY(postOnce("3"));
        QCOMPARE(connectionOf("/post"), before + 3);
        QTRY_COMPARE(m_server.acceptedConnectionCount(), before + 4);
        QVERIFY(pool->hasSpare(serverKey()));
        QCOMPARE(postedBodies(), (QList<QByteArray>{"1", "2", "3"}));
    }

    // The server closes the spare: the close is in the socket before the event loop sees it,
    // so the pool asks the socket itself. The next POST opens a connection of its own.
    void spareThatTheServerClosedIsNotUsed()
    {
        m_server.setAnswer("/post", KTestHttpAnswer(200, "done"));
        KHttpConnectionPool* pool = KHttpConnectionPool::forManager(m_manager.get());
        const int before = m_server.acceptedConnectionCount();
        QVERIFY(postOnce("1"));
        QVERIFY(postOnce("2"));
        QTRY_COMPARE(m_server.acceptedConnectionCount(), before + 3);
        QVERIFY(pool->hasSpare(serverKey()));
        m_server.dropConnections();
        QVERIFY(!pool->hasSpare(serverKey()));
        QVERIFY(postOnce("3"));
        QVERIFY(connectionOf("/post") > before + 3);
        QCOMPARE(postedBodies(), (QList<QByteArray>{"1", "2", "3"}));
    }

    // A spare nobody takes is closed after its lifetime, not before, and carried nothing.
    void unusedSpareIsClosed()
    {
        m_server.setAnswer("/post", KTestHttpAnswer(200, "done"));
        KHttpConnectionPool* pool = KHttpConnectionPool::forManager(m_manager.get());
        const int before = m_server.acceptedConnectionCount();
        QVERIFY(postOnce("1"));
        QElapsedTimer sinceOpened;
        sinceOpened.start();
        QVERIFY(postOnce("2"));
        QTRY_COMPARE(m_server.acceptedConnectionCount(), before + 3);
        const int open = m_server.connectionCount();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.connectionCount(), open - 1, KHttpConnectionPool::kSpareLifetimeMs + 3000);
        // The lifetime is kept by a coarse timer, which may fire up to 5 per cent early.
        QVERIFY(sinceOpened.elapsed() >= KHttpConnectionPool::kSpareLifetimeMs * 9 / 10);
        QVERIFY(!pool->hasSpare(serverKey()));
        QCOMPARE(m_server.requests().size(), 2);
    }

    // A request that changes nothing may go out again when the connection it reused turns out
    // closed before any byte of the answer, as browsers do.
    void getIsRetriedOnceWhenItsKeptConnectionCloses()
    {
        m_server.setAnswer("/get", KTestHttpAnswer(200, "fresh").setDropIfReused(true));
        warmUp();
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/get")))));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("fresh"));
        QList<int> connections;
        for (const KTestHttpRequest& received : m_server.requests()) {
            if (received.path() == QLatin1String("/get"))
                connections.append(received.connectionId());
        }
        QCOMPARE(connections.size(), 2);
        QCOMPARE(connections.first(), connectionOf("/warm"));
        QVERIFY(connections.last() != connectionOf("/warm"));
    }

    // The reply holds at most its read buffer size: the rest waits in the network until the
    // reply is read, however fast the server sends.
    void readBufferBoundsWhatTheReplyHolds()
    {
        const QByteArray chunk(1024, 'c');
        const int count = 16 * 1024; // 16 MiB
        m_server.setAnswer("/fast", KTestHttpAnswer(200).setRepeatedChunk(chunk, count));
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/fast")))));
        const qint64 limit = 64 * 1024;
        reply->setReadBufferSize(limit);
        qint64 most = 0;
        qint64 total = 0;
        // A slow reader: a quarter of what is there, every few milliseconds.
        QTimer reader;
        connect(&reader, &QTimer::timeout, this, [&] {
            most = qMax(most, reply->bytesAvailable());
            total += reply->read(qMax<qint64>(reply->bytesAvailable() / 4, 1024)).size();
        });
        reader.start(1);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished() && reply->bytesAvailable() == 0; }, 120000));
        reader.stop();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(total, qint64(chunk.size()) * count);
        QVERIFY2(most <= limit, qPrintable(QString::number(most)));
    }

    void cookiesOfTheManagersJar()
    {
        m_manager->cookieJar()->setCookiesFromUrl({QNetworkCookie("jar", "1")}, QUrl(m_server.url("/")));
        m_server.setAnswer("/c", KTestHttpAnswer(200, "ok").setHeader("Set-Cookie", "given=2; Path=/"));
        QNetworkRequest request(QUrl(m_server.url("/c")));
        request.setRawHeader("Cookie", "own=0");
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), request));
        QVERIFY(waitFinished(reply.get()));
        // As with Qt's replies, the jar's cookies stand in for the request's own header.
        QCOMPARE(m_server.lastRequest().cookie("jar"), QByteArray("1"));
        QVERIFY(!m_server.lastRequest().hasCookie("own"));
        const QList<QNetworkCookie> kept = m_manager->cookieJar()->cookiesForUrl(QUrl(m_server.url("/")));
        QVERIFY(std::any_of(kept.begin(), kept.end(), [](const QNetworkCookie& cookie) { return cookie.name() == "given"; }));

        // A request that loads its cookies itself gets none from the jar.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        reply.reset(KHttpReply::get(m_manager.get(), request));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(m_server.lastRequest().header("Cookie"), QByteArray("own=0"));
    }

    void redirectsFollowThePolicy_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("manual") << int(QNetworkRequest::ManualRedirectPolicy) << 302 << QByteArray("moved");
        QTest::newRow("no less safe") << int(QNetworkRequest::NoLessSafeRedirectPolicy) << 200 << QByteArray("there");
        QTest::newRow("same origin") << int(QNetworkRequest::SameOriginRedirectPolicy) << 200 << QByteArray("there");
    }

    void redirectsFollowThePolicy()
    {
        QFETCH(int, policy);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server.setAnswer("/from", KTestHttpAnswer(302, "moved").setHeader("Location", "/to"));
        m_server.setAnswer("/to", KTestHttpAnswer(200, "there"));
        QNetworkRequest request(QUrl(m_server.url("/from")));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), request));
        QSignalSpy redirected(reply.get(), &QNetworkReply::redirected);
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(redirected.count(), status == 302 ? 0 : 1);
        QCOMPARE(reply->url(), QUrl(m_server.url(status == 302 ? "/from" : "/to")));
        // The redirect's own length does not stay behind as the final answer's.
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(body.size()));
    }

    // Ordinary requests share a server's few connections and wait for one; streams have their own.
    void ordinaryRequestsWaitForOneOfTheServersConnections()
    {
        m_server.setAnswer("/slow", KTestHttpAnswer(200, "s").setDelay(300));
        std::vector<std::unique_ptr<KHttpReply>> replies;
        for (int i = 0; i < 9; ++i)
            replies.emplace_back(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/slow")))));
        QVERIFY(m_server.waitForRequests(KHttpConnectionPool::kMaxConnectionsPerServer));
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), KHttpConnectionPool::kMaxConnectionsPerServer);
        QCOMPARE(KHttpConnectionPool::forManager(m_manager.get())->activeCount(serverKey()),
                 KHttpConnectionPool::kMaxConnectionsPerServer);
        for (const auto& reply : replies)
            QVERIFY(waitFinished(reply.get()));
        QCOMPARE(m_server.requestCount(), 9);

        m_server.clearRequests();
        m_server.setAnswer("/stream", KTestHttpAnswer::never());
        std::vector<std::unique_ptr<KHttpReply>> streams;
        for (int i = 0; i < 9; ++i)
            streams.emplace_back(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/stream"))),
                                                 KHttpReply::OwnConnection));
        QVERIFY(m_server.waitForRequests(9));
        streams.clear();
        QTRY_COMPARE(m_server.connectionCount(), KHttpConnectionPool::kMaxConnectionsPerServer); // the kept ones
    }

    void requestSentComesOnceTheServerHasTheRequest()
    {
        m_server.setAnswer("/quiet", KTestHttpAnswer::never());
        std::unique_ptr<KHttpReply> reply(KHttpReply::post(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/quiet"))),
                                                           QByteArray(200 * 1024, 'p'), KHttpReply::OwnConnection));
        QSignalSpy sent(reply.get(), &KHttpReply::requestSent);
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(sent.count(), 1);
        QCOMPARE(m_server.lastRequest().body().size(), 200 * 1024);
        QVERIFY(!reply->isFinished());
    }

    // A request's connection sends what is written at once: with Nagle's algorithm a POST
    // whose head and body leave in two writes, or in several TLS records, waits for the
    // server's delayed acknowledgement.
    void connectionsSendAtOnce_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("POST") << false << QByteArray("POST");
        QTest::newRow("POST on its own connection") << false << QByteArray("OWN");
        QTest::newRow("GET") << false << QByteArray("GET");
        QTest::newRow("GET over TLS") << true << QByteArray("GET");
    }

    void connectionsSendAtOnce()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, verb);
        TlsServer tlsServer;
        m_server.setAnswer("/form", KTestHttpAnswer(200, "ok"));
        QNetworkRequest request(QUrl(tls ? tlsServer.url("/form") : m_server.url("/form")));
        const QByteArray body(100 * 1024, 'b');
        std::unique_ptr<KHttpReply> reply(verb == "GET" ? KHttpReply::get(m_manager.get(), request)
                                          : verb == "OWN" ? KHttpReply::post(m_manager.get(), request, body, KHttpReply::OwnConnection)
                                                          : KHttpReply::post(m_manager.get(), request, body));
        if (tls)
            reply->ignoreSslErrors();
        // Looked at while the request's connection is the reply's (a TLS socket's option is
        // that of the connection under it).
        int lowDelay = -1;
        connect(reply.get(), &KHttpReply::requestSent, this, [&reply, &lowDelay]() {
            const QList<QAbstractSocket*> sockets = reply->findChildren<QAbstractSocket*>(QString(), Qt::FindDirectChildrenOnly);
            lowDelay = sockets.size() == 1 ? sockets.first()->socketOption(QAbstractSocket::LowDelayOption).toInt() : -2;
        });
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(lowDelay, 1);
    }

    void transferTimeoutEndsAStalledExchange()
    {
        m_server.setAnswer("/stall", KTestHttpAnswer(200).setChunks({"a", "b", "c"}, 150).setKeepOpen(true));
        QNetworkRequest request(QUrl(m_server.url("/stall")));
        request.setTransferTimeout(400);
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), request));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitFinished(reply.get()));
        // Chunks kept it going past the time-out; the silence after them ended it.
        QVERIFY2(clock.elapsed() >= 600, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply->readAll(), QByteArray("abc"));
    }

    void tlsExchanges()
    {
        TlsServer server;
        QVERIFY(server.isListening());
        QVERIFY(!server.certificate.isNull() && !server.privateKey.isNull());

        // A certificate nobody vouches for fails the handshake, unless the caller lets it pass.
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(server.url("/a")))));
        QSignalSpy sslErrors(reply.get(), &QNetworkReply::sslErrors);
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(sslErrors.count() >= 1);
        QCOMPARE(server.requests, 0);

        reply.reset(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(server.url("/b")))));
        reply->ignoreSslErrors();
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        QVERIFY(reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool());

        // Trusted through the request's configuration; then a body cut short over TLS.
        QNetworkRequest trusted(QUrl(server.url("/c")));
        QSslConfiguration ssl = trusted.sslConfiguration();
        ssl.setCaCertificates({server.certificate});
        trusted.setSslConfiguration(ssl);
        reply.reset(KHttpReply::get(m_manager.get(), trusted));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("ok"));

        server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(94, 't');
        server.closeAfter = true;
        trusted.setUrl(QUrl(server.url("/d")));
        reply.reset(KHttpReply::get(m_manager.get(), trusted, KHttpReply::OwnConnection));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QCOMPARE(reply->readAll(), QByteArray(94, 't'));
    }

    // A kept TLS connection was verified under the trust of the request that opened it: a
    // request that would not trust the server must not be handed it.
    void tlsConnectionsAreSharedOnlyUnderTheSameTrust()
    {
        TlsServer server;
        QVERIFY(server.isListening());
        const QNetworkRequest plain{QUrl(server.url("/a"))};
        const auto get = [this](const QNetworkRequest& request, const QList<QSslError>& ignored = {}) {
            std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), request));
            if (!ignored.isEmpty())
                reply->ignoreSslErrors(ignored);
            waitFinished(reply.get());
            return reply->error();
        };

        // The errors of the server's certificate, to be ignored by name further on.
        std::unique_ptr<KHttpReply> probe(KHttpReply::get(m_manager.get(), plain));
        QSignalSpy sslErrors(probe.get(), &QNetworkReply::sslErrors);
        QVERIFY(waitFinished(probe.get()));
        QCOMPARE(probe->error(), QNetworkReply::SslHandshakeFailedError);
        QVERIFY(!sslErrors.isEmpty());
        const QList<QSslError> expected = sslErrors.first().first().value<QList<QSslError>>();
        QCOMPARE(server.connections, 1);

        QNetworkRequest trusted(plain);
        QSslConfiguration ssl = trusted.sslConfiguration();
        ssl.setCaCertificates({server.certificate});
        trusted.setSslConfiguration(ssl);
        QCOMPARE(get(trusted), QNetworkReply::NoError);
        QCOMPARE(get(trusted), QNetworkReply::NoError); // the same trust: the kept connection
        QCOMPARE(server.connections, 2);
        QCOMPARE(get(plain), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(server.connections, 3);

        QCOMPARE(get(plain, expected), QNetworkReply::NoError);
        QCOMPARE(server.connections, 4);
        QCOMPARE(get(plain), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(server.connections, 5);
        QCOMPARE(server.requests, 3);
    }

    // A spare is opened before anyone knows the TLS configuration of the request that takes it:
    // the handshake starts when it is taken, with that request's configuration.
    void tlsPostsInARowTakeTheSpare()
    {
        TlsServer server;
        QVERIFY(server.isListening());
        QNetworkRequest request(QUrl(server.url("/post")));
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setCaCertificates({server.certificate});
        request.setSslConfiguration(ssl);
        for (int i = 1; i <= 3; ++i) {
            std::unique_ptr<KHttpReply> reply(KHttpReply::post(m_manager.get(), request, "n=" + QByteArray::number(i)));
            QVERIFY(waitFinished(reply.get()));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("ok"));
            QVERIFY(reply->attribute(QNetworkRequest::ConnectionEncryptedAttribute).toBool());
            if (i == 2)
                QTRY_COMPARE(server.connections, 3);
        }
        QCOMPARE(server.requests, 3);
        // The third went on the spare; the fourth connection is the next spare.
        QTRY_COMPARE(server.connections, 4);

        // Without the certificate, the spare's handshake fails as any other would.
        std::unique_ptr<KHttpReply> untrusted(
            KHttpReply::post(m_manager.get(), QNetworkRequest(QUrl(server.url("/post"))), "n=4"));
        QVERIFY(waitFinished(untrusted.get()));
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(server.requests, 3);
    }

    // Plain HTTP through an HTTP proxy: the proxy gets a request for the whole URL.
    void plainRequestsThroughAnHttpProxy()
    {
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        QByteArray head;
        connect(&proxy, &QTcpServer::newConnection, this, [&proxy, &head] {
            QTcpSocket* socket = proxy.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &head] {
                head += socket->readAll();
                if (head.contains("\r\n\r\n"))
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
            });
        });
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.serverPort()));
        std::unique_ptr<KHttpReply> reply(
            KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl("http://store.example:8080/x?y=1"))));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("proxy"));
        QVERIFY2(head.startsWith("GET http://store.example:8080/x?y=1 HTTP/1.1\r\n"), head.constData());
        QVERIFY(head.contains("\r\nHost: store.example:8080\r\n"));
    }

    void encodedBodiesAreDecodedAsQtDoes_data()
    {
        QTest::addColumn<KTestHttpAnswer::Encoding>("encoding");
        QTest::addColumn<qint64>("limit");
        for (auto encoding : {KTestHttpAnswer::Encoding::Gzip, KTestHttpAnswer::Encoding::Zlib,
                              KTestHttpAnswer::Encoding::RawDeflate}) {
            const char* name = encoding == KTestHttpAnswer::Encoding::Gzip   ? "gzip"
                : encoding == KTestHttpAnswer::Encoding::Zlib                ? "zlib deflate"
                                                                             : "raw deflate";
            QTest::addRow("%s", name) << encoding << qint64(64 * 1024);
        }
        // A reader that takes little at a time: the last decoded bytes wait for it too.
        QTest::newRow("raw deflate, small reader") << KTestHttpAnswer::Encoding::RawDeflate << qint64(10);
    }

    // Without an Accept-Encoding of the caller's, the reply asks for gzip and deflate and hands
    // out the decoded body, as Qt's replies do, but only as fast as it is read.
    void encodedBodiesAreDecodedAsQtDoes()
    {
        QFETCH(KTestHttpAnswer::Encoding, encoding);
        QFETCH(qint64, limit);
        QByteArray body;
        if (limit < 1024) {
            // A listing whose last match zlib can take whole while the reader's room is full.
            body = "{\"items\":[";
            for (int i = 0; i < 40; ++i)
                body += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item "
                    + QByteArray::number(i) + "\",\"price\":" + QByteArray::number(i) + ".5}";
            body += "]}";
        }
        for (int i = 0; body.size() < 8 * 1024 * 1024 && limit >= 1024; ++i)
            body += "{\"id\":" + QByteArray::number(i) + ",\"name\":\"template " + QByteArray::number(i % 97) + "\"}\n";
        m_server.setAnswer("/packed", KTestHttpAnswer(200, body).setEncoding(encoding));
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/packed")))));
        reply->setReadBufferSize(limit);
        qint64 most = 0;
        QByteArray received;
        connect(reply.get(), &QNetworkReply::readyRead, this, [&] {
            most = qMax(most, reply->bytesAvailable());
            received += reply->readAll();
        });
        QVERIFY(waitFinished(reply.get(), 60000));
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(received == body);
        QVERIFY2(most <= limit, qPrintable(QString::number(most)));
        QCOMPARE(m_server.lastRequest().header("Accept-Encoding"), QByteArray("gzip, deflate"));
        // The length on the wire is not the body's: it is kept aside, as Qt keeps it.
        QVERIFY(!reply->hasRawHeader("Content-Length"));
        QVERIFY(reply->attribute(QNetworkRequest::OriginalContentLengthAttribute).toLongLong() < body.size());

        // The caller's own Accept-Encoding: the body as served.
        QNetworkRequest own(QUrl(m_server.url("/packed")));
        own.setRawHeader("Accept-Encoding", "gzip");
        reply.reset(KHttpReply::get(m_manager.get(), own));
        QVERIFY(waitFinished(reply.get(), 60000));
        QCOMPARE(reply->readAll(), KTestHttpAnswer(200, body).setEncoding(encoding).encodedBody());
    }

    // A body decodes the same however the connection cuts it; "deflate" that turns out to be
    // bare deflate data is read again from its start, also when its first bytes came alone.
    void bodyDecodesWhateverItsPieces_data()
    {
        QTest::addColumn<KTestHttpAnswer::Encoding>("encoding");
        QTest::addColumn<int>("piece");
        for (int piece : {1, 2, 7, 1 << 20}) {
            QTest::addRow("gzip, %d", piece) << KTestHttpAnswer::Encoding::Gzip << piece;
            QTest::addRow("zlib deflate, %d", piece) << KTestHttpAnswer::Encoding::Zlib << piece;
            QTest::addRow("raw deflate, %d", piece) << KTestHttpAnswer::Encoding::RawDeflate << piece;
        }
    }

    void bodyDecodesWhateverItsPieces()
    {
        QFETCH(KTestHttpAnswer::Encoding, encoding);
        QFETCH(int, piece);
        QByteArray body;
        for (int i = 0; i < 200; ++i)
            body += "{\"id\":" + QByteArray::number(i) + ",\"price\":" + QByteArray::number(i * 1.25) + "}\n";
        const QByteArray encoded = KTestHttpAnswer::compress(body, encoding);
        const std::unique_ptr<KHttpBodyDecoder> decoder
            = KHttpBodyDecoder::forEncoding(encoding == KTestHttpAnswer::Encoding::Gzip ? "gzip" : "deflate");
        QVERIFY(decoder);
        QByteArray decoded;
        for (int at = 0; at < encoded.size() && !decoder->atEnd();) {
            const QByteArray chunk = encoded.mid(at, piece);
            qsizetype done = 0;
            while (done < chunk.size() && !decoder->atEnd()) {
                const qsizetype used = decoder->decode(chunk.constData() + done, chunk.size() - done, decoded, 64);
                QVERIFY2(used >= 0, qPrintable(decoder->errorString()));
                done += used;
            }
            at += chunk.size();
        }
        // A small reader: what zlib took but could not give out yet comes with no more input.
        while (!decoder->atEnd() && decoder->hasPendingOutput())
            QVERIFY(decoder->decode(nullptr, 0, decoded, 64) >= 0);
        QVERIFY(decoder->atEnd());
        QCOMPARE(decoded, body);
    }

    void corruptEncodedBodyIsAnError()
    {
        m_server.setAnswer("/bad", KTestHttpAnswer(200, "this is not gzip at all").setHeader("Content-Encoding", "gzip"));
        std::unique_ptr<KHttpReply> reply(KHttpReply::get(m_manager.get(), QNetworkRequest(QUrl(m_server.url("/bad")))));
        QVERIFY(waitFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
    }

    void downloadManagerTasksFailOnCutBodies_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<bool>("success");
        QTest::newRow("length cut short") << KTestHttpAnswer(200, QByteArray(1000, 'd')).setDropAfter(94) << false;
        QTest::newRow("chunked without its last chunk")
            << KTestHttpAnswer(200).setChunks({"a", "b"}).setOmitLastChunk(true) << false;
        QTest::newRow("whole") << KTestHttpAnswer(200).setChunks({"a", "b"}) << true;
    }

    void downloadManagerTasksFailOnCutBodies()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(bool, success);
        m_server.setAnswer("/task", answer);
        KDownloadParams params;
        params.setUrl(m_server.url("/task"));
        KDownloadTask task;
        QVERIFY(task.attach(KDownloadMgr::defaultInstance()->createTask(params), nullptr));
        QSignalSpy succeeded(&task, &KDownloadTask::onSuccess);
        QSignalSpy failed(&task, &KDownloadTask::onError);
        QVERIFY(task.run());
        QTRY_COMPARE(succeeded.count() + failed.count(), 1);
        QCOMPARE(succeeded.count(), success ? 1 : 0);
        if (!success)
            QCOMPARE(failed.first().at(1).value<KDownloadErrorInfo>().errorCode, int(QNetworkReply::RemoteHostClosedError));
    }

private:
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

KZEMBA_TEST_MAIN(TstHttpTransport)
#include "tst_httptransport.moc"
