// Encrypted request content: what the page gets from rsaAesEncrypt and what an
// encryption session posts and reads back, checked with the service's private key.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestroundtrip.h"
#include "ktestruntime.h"
#include "ktestservicekey.h"

#include "network/khttpaccessencryptapicontent.h"
#include "network/kzembacommonhttpaccess.h"

#include <crypto/kaesencrypt.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

// Each test gets a fresh KTestRuntime and KTestPageHost from init, so runtime values set by one
// test, such as the crypto failure list, do not reach the next. Tests either call rsaAesEncrypt
// through page() or drive KHttpAccessEncryptApiContent directly, then open the results with the
// service's private key and KAesEncrypt.
class TstEncryptContent : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }

    // The plain bytes behind an answer of rsaAesEncrypt, read as the service reads them.
    QByteArray openAnswer(const QJsonObject& answer, bool urlEncoded)
    {
        QString sk = answer.value("sk").toString();
        QString en = answer.value("en").toString();
        // With urlEncode set, both fields arrive percent-encoded and must be decoded before they
        // can be unwrapped and decrypted.
        if (urlEncoded) {
            sk = QUrl::fromPercentEncoding(sk.toLatin1());
            en = QUrl::fromPercentEncoding(en.toLatin1());
        }
        const QByteArray key = KTestServiceKey::rsaDecrypt(sk);
        // Any key other than 32 bytes, including an empty one from a failed unwrap, yields an
        // empty result. Every expected value is non-empty JSON text (an empty object serialises to
        // "{\n}\n"), so a failed unwrap can never pass a comparison.
        if (key.size() != 32)
            return QByteArray();
        QByteArray plain;
        // A failed AES decryption likewise returns an empty array, never partial output.
        if (!KAesEncrypt::aesDecryptCBCMode(key, QByteArray(16, '\0'), en, plain))
            return QByteArray();
        return plain;
    }

private slots:
    // The API object lives inside the host; m_api is a QPointer, so it turns null rather than
    // dangling when the host deletes it.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
    }

    // Tears down in the reverse order of init: the host first, then the runtime.
    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // The last two rows pass no data, once with an explicit urlEncode false and once with no
    // arguments at all. Both must encrypt an empty object, so a call without data is not an error.
    void answerDecryptsToTheData_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("data");
        const QJsonObject data{{"user", "u1"}, {"amount", 12}, {"list", QJsonArray{1, 2}}};
        QTest::newRow("data") << QJsonObject{{"data", data}} << data;
        QTest::newRow("no data") << QJsonObject{{"urlEncode", false}} << QJsonObject();
        QTest::newRow("no arguments") << QJsonObject() << QJsonObject();
    }

    void answerDecryptsToTheData()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, data);
        const QJsonObject answer = page()->call("rsaAesEncrypt", args).toObject();
        QCOMPARE(answer.value("encrypted").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("kv").toString(), QStringLiteral("20160113"));
        // The plaintext is compared with QJsonDocument's indented form, so the page must serialise
        // data the same way. For the no-data rows that is "{\n}\n", 4 bytes, so len must be "4".
        const QByteArray json = QJsonDocument(data).toJson();
        QCOMPARE(openAnswer(answer, false), json);
        // len is a string, not a number. With this ASCII data its character count equals the byte
        // count; lengthCountsCharactersNotBytes tells the two apart.
        QCOMPARE(answer.value("len").toString(), QString::number(json.size()));
    }

    // Two calls with identical arguments must give different sk and en values yet the same
    // plaintext, so each call encrypts under a newly generated key.
    void everyCallHasItsOwnKey()
    {
        const QJsonObject args{{"data", QJsonObject{{"same", "data"}}}};
        const QJsonObject first = page()->call("rsaAesEncrypt", args).toObject();
        const QJsonObject second = page()->call("rsaAesEncrypt", args).toObject();
        QVERIFY(first.value("sk") != second.value("sk"));
        QVERIFY(first.value("en") != second.value("en"));
        QCOMPARE(openAnswer(first, false), openAnswer(second, false));
    }

    void urlEncode()
    {
        const QJsonObject data{{"text", "a+b/c=d"}};
        const QJsonObject plain = page()->call("rsaAesEncrypt", QJsonObject{{"data", data}}).toObject();
        // The wrapped key is 256 bytes, so its Base64 always ends in "==".
        QVERIFY(plain.value("sk").toString().endsWith("=="));

        const QJsonObject encoded = page()->call("rsaAesEncrypt", QJsonObject{{"data", data}, {"urlEncode", true}}).toObject();
        const QString sk = encoded.value("sk").toString();
        // With urlEncode true the two trailing "=" become "%3D%3D", and Base64's "+" and "/" must
        // be escaped too.
        QVERIFY(sk.endsWith("%3D%3D"));
        QVERIFY(!sk.contains('=') && !sk.contains('+') && !sk.contains('/'));
        // Decoding and then re-encoding with QUrl's rules must give back the same string, so the
        // value is encoded exactly once; a doubly encoded "%253D" would fail here.
        QCOMPARE(sk, QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromPercentEncoding(sk.toLatin1()))));
        QVERIFY(!encoded.value("en").toString().contains('='));
        // Passing true makes openAnswer undo the percent-encoding first, showing that the escaped
        // fields still carry the same key and plaintext.
        QCOMPARE(openAnswer(encoded, true), QJsonDocument(data).toJson());
    }

    void lengthCountsCharactersNotBytes()
    {
        // In UTF-8, "€" takes 3 bytes, "ü" 2 and "文" 3. These three characters are therefore 8
        // bytes but 3 QString units, and len must count the latter, which makes it 5 less than the
        // JSON's byte size.
        const QJsonObject data{{"name", "€ü文"}};
        const QJsonObject answer = page()->call("rsaAesEncrypt", QJsonObject{{"data", data}}).toObject();
        const QByteArray json = QJsonDocument(data).toJson();
        QCOMPARE(answer.value("len").toString(), QString::number(QString::fromUtf8(json).length()));
        QVERIFY(answer.value("len").toString().toInt() < json.size());
        QCOMPARE(openAnswer(answer, false), json);
    }

    // Each row names one crypto step that the runtime's "crypto/failing" list makes fail, and the
    // msg the page must get back. The AES step reports "aesEncrypt error", not its function name.
    void failingCryptoIsAnswered_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("msg");
        QTest::newRow("key") << "generateAesKey" << "generateAesKey error";
        QTest::newRow("wrap") << "rsaEncrypt" << "rsaEncrypt error";
        QTest::newRow("encrypt") << "aesEncryptCBCMode" << "aesEncrypt error";
    }

    void failingCryptoIsAnswered()
    {
        QFETCH(QString, operation);
        QFETCH(QString, msg);
        m_runtime->setValue("crypto/failing", QStringList{operation});
        // The whole answer is compared, so a failure must produce exactly the encrypted and msg
        // keys, with no sk, en or len.
        QCOMPARE(page()->call("rsaAesEncrypt", QJsonObject{{"data", QJsonObject{{"a", 1}}}}).toObject(),
                 (QJsonObject{{"encrypted", "error"}, {"msg", msg}}));

        // A session that could not be made stays unmade and is tried again on the next post.
        KHttpAccessEncryptApiContent content;
        QNetworkAccessManager manager;
        // Nothing serves port 1 on loopback. Only whether Post returns a reply object matters
        // here, not whether the request succeeds.
        QNetworkRequest request(QUrl("http://127.0.0.1:1/unused"));
        // While key generation or wrapping fails, Post returns null.
        QVERIFY(!content.Post(&manager, request, "x", "json", "rm"));
        // Clearing the list lets the same content object build its session on the second Post.
        m_runtime->setValue("crypto/failing", QStringList());
        std::unique_ptr<QNetworkReply> reply(content.Post(&manager, request, "x", "json", "rm"));
        QVERIFY(reply);
        // The token now unwraps, with the service key, to a 32-byte AES key.
        QCOMPARE(KTestServiceKey::rsaDecrypt(content.token()).size(), 32);
    }

    void postSendsTheFormFieldsInOrder()
    {
        KTestHttpServer server;
        QVERIFY(server.start());
        server.setAnswer("/enc", KTestHttpAnswer(200, "{}"));
        QNetworkAccessManager manager;
        KHttpAccessEncryptApiContent content;

        QStringList tokens;
        // The first body has "&", "=" and a non-ASCII character that must survive form encoding.
        // The second is built with an explicit length of 13 so that it keeps a NUL followed by
        // "hidden".
        for (const QByteArray& data : {QByteArray("first=1&x=ü"), QByteArray("second\0hidden", 13)}) {
            QNetworkRequest request(QUrl(server.url("/enc")));
            std::unique_ptr<QNetworkReply> reply(content.Post(&manager, request, data, "json", "pc_rm sp"));
            QVERIFY(reply);
            // Post writes the form content type into the caller's request object as well as into
            // what is sent.
            QCOMPARE(request.rawHeader("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            QTRY_VERIFY(reply->isFinished());

            const KTestHttpRequest sent = server.lastRequest();
            QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
            const QUrlQuery form(QString::fromUtf8(sent.body()));
            const QList<QPair<QString, QString>> items = form.queryItems(QUrl::FullyDecoded);
            QStringList keys;
            for (const auto& item : items)
                keys.append(item.first);
            // Field order is part of what is sent: rmsp, tk, kv, data, sk, format, with the
            // caller's value "pc_rm sp" under rmsp.
            QCOMPARE(keys, (QStringList{"rmsp", "tk", "kv", "data", "sk", "format"}));
            QCOMPARE(form.queryItemValue("rmsp", QUrl::FullyDecoded), QStringLiteral("pc_rm sp"));
            QCOMPARE(form.queryItemValue("kv"), QStringLiteral("20160113"));
            QVERIFY(form.queryItemValue("sk").isEmpty());
            // The empty field is sent with its "=", as the service expects it.
            QVERIFY(sent.body().contains("&sk=&format=json"));
            QCOMPARE(form.queryItemValue("format"), QStringLiteral("json"));
            tokens.append(form.queryItemValue("tk", QUrl::FullyDecoded));

            const QByteArray key = KTestServiceKey::rsaDecrypt(tokens.last());
            QCOMPARE(key.size(), 32);
            QByteArray plain;
            QVERIFY(KAesEncrypt::aesDecryptCBCMode(key, QByteArray(16, '\0'), form.queryItemValue("data", QUrl::FullyDecoded), plain));
            // The expected plaintext is the body up to its first NUL. "first=1&x=ü" stays whole,
            // but "second\0hidden" becomes the 6 bytes "second", so encryption stops at a NUL.
            QCOMPARE(plain, data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
        }
        // Both posts carry the same tk: one content object keeps one session key across posts, and
        // token() reports it.
        QCOMPARE(tokens.at(0), tokens.at(1));
        QCOMPARE(content.token(), tokens.at(0));
    }

    // An encrypted POST does not wait for the server's delayed acknowledgement (40 ms on Linux)
    // between one part of the request and the next.
    void postAnswersAtOnce_data()
    {
        KTestRoundTrip::formRows();
    }

    void postAnswersAtOnce()
    {
        QFETCH(int, bytes);
        KTestHttpServer server;
        QVERIFY(server.start());
        server.setAnswer("/enc", KTestHttpAnswer(200, "{}"));
        QNetworkAccessManager manager;
        KHttpAccessEncryptApiContent content;
        const QByteArray form = KTestRoundTrip::form(bytes);
        // Times 9 round trips. A trial succeeds only if Post returns a reply that finishes without
        // error; the check below rejects a negative median as well as a slow one.
        const double ms = KTestRoundTrip::median(9, [&] {
            QNetworkRequest request(QUrl(server.url("/enc")));
            std::unique_ptr<QNetworkReply> reply(content.Post(&manager, request, form, "json", "rm"));
            return reply && KTestRoundTrip::waitUntil([&reply] { return reply->isFinished(); })
                && reply->error() == QNetworkReply::NoError;
        });
        QVERIFY2(ms >= 0 && ms < KTestRoundTrip::kAtOnceMs, qPrintable(QString("median %1 ms").arg(ms)));
        // The sent body is longer than the plain form, since the form travels encrypted inside the
        // other fields.
        QVERIFY(server.lastRequest().body().size() > bytes);
    }

    void parse()
    {
        KHttpAccessEncryptApiContent content;
        QVERIFY(!content.Parse("{\"data\":\"abc\"}")); // no session key yet

        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl("http://127.0.0.1:1/unused"));
        // Posts to the unserved port only to create the session key; the reply is held so that it
        // is released.
        std::unique_ptr<QNetworkReply> reply(content.Post(&manager, request, "x", "json", "rm"));
        QVERIFY(reply);
        const QByteArray key = KTestServiceKey::rsaDecrypt(content.token());
        QString cipher;
        // Encrypts an answer the way the service would, under the session key recovered from the
        // token.
        QVERIFY(KAesEncrypt::aesEncryptCBCMode(key, QByteArray(16, '\0'), "{\"answer\":42}", cipher));

        // The server answers plain JSON: a comment makes an answer no JSON at all.
        QVERIFY(!content.Parse("{\"data\":\"" + cipher.toLatin1() + "\", /* note */ \"code\":0}"));
        // Parse returns a pointer to the decrypted data field, or null when the answer is not a
        // JSON object whose data decrypts under the session key.
        const QByteArray* plain = content.Parse("{\"data\":\"" + cipher.toLatin1() + "\", \"code\":0}");
        QVERIFY(plain);
        QCOMPARE(*plain, QByteArray("{\"answer\":42}"));
        // After a successful Parse, answerJson keeps the whole outer object, so other fields such
        // as code stay readable.
        QCOMPARE(content.answerJson()["code"].asInt(), 0);

        // Each of these fails: a top-level array, a data string that is not ciphertext under this
        // key, an object without data, and text that is not JSON.
        QVERIFY(!content.Parse("[\"" + cipher.toLatin1() + "\"]"));
        QVERIFY(!content.Parse("{\"data\":\"bm90IGVuY3J5cHRlZA==\"}"));
        QVERIFY(!content.Parse("{\"other\":1}"));
        QVERIFY(!content.Parse("not json"));
    }

    void parseRefusesHostileAnswers_data()
    {
        // Rows just below, at and far past 1000 levels; every row expects refusal.
        QTest::addColumn<int>("depth");
        QTest::newRow("998 levels") << 998;
        QTest::newRow("999 levels") << 999;
        QTest::newRow("1000 levels") << 1000;
        QTest::newRow("5000 levels") << 5000;
    }

    // A server's answer nested past the reader's limit is no answer; nothing is thrown.
    void parseRefusesHostileAnswers()
    {
        QFETCH(int, depth);
        KHttpAccessEncryptApiContent content;
        // One object plus depth - 1 nested arrays gives depth levels in all; 998, for example,
        // becomes the object around 997 arrays.
        const QByteArray answer = "{\"data\":\"x\",\"deep\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
        QVERIFY(!content.Parse(answer));
        // A refused answer leaves answerJson null rather than holding a partial parse.
        QVERIFY(content.answerJson().isNull());
    }

    void accessTakesTheSessionAlong()
    {
        // Allocated on the heap and watched by a QPointer, so the test can see when it is deleted.
        QPointer<KHttpAccessEncryptApiContent> content = new KHttpAccessEncryptApiContent();
        {
            KZembaCommonHttpAccess access(nullptr, "cb", "json", 0);
            // The access takes the content along, and getEncryptContent hands back the same
            // object.
            access.setEncryptContent(content);
            QCOMPARE(access.getEncryptContent(), content.data());
        }
        // Right after the access is destroyed the content still exists. Its deletion comes later
        // from the event loop, which QTRY_VERIFY spins until the QPointer clears.
        QVERIFY(content);
        QTRY_VERIFY(!content);

        KZembaCommonHttpAccess access(nullptr, "cb", "json", 0);
        // Once a content object is deleted elsewhere, the access no longer returns it: its
        // reference clears on deletion.
        auto* gone = new KHttpAccessEncryptApiContent();
        access.setEncryptContent(gone);
        delete gone;
        QVERIFY(!access.getEncryptContent());
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    QPointer<KTestCommonJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstEncryptContent)
#include "tst_encryptcontent.moc"
