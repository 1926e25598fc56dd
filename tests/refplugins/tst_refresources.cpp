// Downloads through the reference plug-ins: a page's insertOnlineResource with
// the core-lite resource handlers and the base plug-in's batch download, and
// the resource-network client, against the local server.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include "resource/kzembaresnetworkclient.h"

#include <krt/krt.h>
#include <krt/kruntimeconfig.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QtTest>

// Registered so KTestHttpAnswer can be a QTest data column in the _data functions below.
Q_DECLARE_METATYPE(KTestHttpAnswer)

class TstRefResources : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }

    // Picks the delivery at index, or the last one when index is negative, and returns its
    // "result" object. QList::value gives a default-constructed delivery instead of asserting when
    // there are no deliveries or the index is out of range.
    QJsonObject resultOf(const QString& callback, int index = -1) const
    {
        const QList<KxPageDelivery> deliveries = page()->deliveriesTo(callback);
        return deliveries.value(index < 0 ? deliveries.size() - 1 : index).json().toObject().value("result").toObject();
    }

    // Every file below the data folder's zemba folder, relative to it.
    QStringList zembaFiles() const
    {
        QStringList files;
        const QString root = krt::dirs::officeData() + "/zemba";
        // Hidden files are listed too, so a leftover dot-file would still show up in the
        // comparisons.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(root.size() + 1));
        // Sorted so tests can compare against a fixed list regardless of directory order.
        files.sort();
        return files;
    }

    // A deterministic, non-repeating-looking body, so a truncated or reordered download changes
    // its MD5. For example, i = 0, 1, 9 give bytes 0, 31 and 28, since 279 % 251 is 28. For 600
    // KiB, i * 31 stays well inside int.
    static QByteArray body(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 31 % 251);
        return bytes;
    }

private slots:
    // Runs before every test. Each test gets a fresh runtime and page host, created in that order.
    // The server object persists across tests, so its answers and requests are cleared here.
    // badRequestsAreRefused relies on the request count starting at 0.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        krt::KRuntimeConfig::remove("paths/plugins");
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
        m_api->initHandlers();
        m_api->init();
    }

    void cleanup()
    {
        // The host is torn down before the runtime, the reverse of their creation in init.
        m_host.reset();
        m_runtime.reset();
    }

    void insertDownloadsAndApplies()
    {
        const QByteArray content = body(600 * 1024);
        // The 614400-byte body is served in three chunks of 200000, 200000 and 214400 bytes, so
        // the client sees partial progress before the end.
        m_server.setAnswer("/files/tpl-7.docx", KTestHttpAnswer(200, content).setChunks({content.left(200000), content.mid(200000, 200000), content.mid(400000)}, 20));
        // The expected checksum is the hex MD5 of the exact body, so the download passes its
        // check.
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        const QJsonValue answer = page()->call("insertOnlineResource",
                                               QJsonObject{{"resType", "template"},
                                                           {"resInfo", QJsonObject{{"id", "tpl-7"},
                                                                                   {"name", "Report"},
                                                                                   {"md5", md5},
                                                                                   {"urls", QJsonArray{m_server.url("/files/tpl-7.docx")}}}}});
        QVERIFY(answer.isNull()); // a started download has no answer of its own
        QVERIFY(m_host->waitForDeliveries("onDownloadSuccess", 1, 20000));

        const QList<KxPageDelivery> progress = page()->deliveriesTo("onDownloadProgress");
        QVERIFY(!progress.isEmpty());
        // Progress percentages must rise strictly with each delivery and end at exactly 100.
        int last = -1;
        for (const KxPageDelivery& delivery : progress) {
            const int percent = delivery.json().toObject().value("result").toObject().value("percent").toInt();
            QVERIFY(percent > last);
            last = percent;
        }
        QCOMPARE(last, 100);
        QCOMPARE(resultOf("onDownloadSuccess"), (QJsonObject{{"resType", "template"}, {"id", "tpl-7"}}));
        QVERIFY(page()->deliveriesTo("onDownloadError").isEmpty());

        // Applied: copied into the resources folder next to its record; the download is gone.
        const QString applied = krt::dirs::officeData() + "/zemba/resources/template/tpl-7";
        QFile file(applied + "/tpl-7.docx");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        // Only the applied file and its record remain, so no temporary download file is left
        // behind.
        QCOMPARE(zembaFiles(), (QStringList{"resources/template/tpl-7/resource.json", "resources/template/tpl-7/tpl-7.docx"}));

        // The page can ask where it went; a second insert applies from there without a download.
        const QJsonObject path = page()->call("common.plugin.getResourcePath", QJsonObject{{"resType", "template"}, {"id", "tpl-7"}}).toObject();
        QCOMPARE(path.value("callstatus").toString(), QStringLiteral("ok"));
        QCOMPARE(path.value("result").toObject().value("path").toString(), applied);
        QCOMPARE(path.value("result").toObject().value("files").toArray(), QJsonArray{"tpl-7.docx"});
        QCOMPARE(path.value("result").toObject().value("resInfo").toObject().value("name").toString(), QStringLiteral("Report"));
        // The request count is saved so the second insert can be shown to reach the server zero
        // times.
        const int requests = m_server.requestCount();
        page()->clearDeliveries();
        page()->call("insertOnlineResource", QJsonObject{{"resType", "template"}, {"resInfo", QJsonObject{{"id", "tpl-7"}}}});
        // Gives the event loop time to start a download if one were going to happen. An unchanged
        // request count and no deliveries at all show the stored copy was used.
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), requests);
        QVERIFY(page()->deliveries().isEmpty());
    }

    void failureMidBodyLeavesNoFile_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<int>("status");
        // One row keeps status 200 but closes the connection after 100 KiB of a 300 KiB body. The
        // other fails at once with 503.
        QTest::newRow("dropped mid-body") << KTestHttpAnswer(200, body(300 * 1024)).setDropAfter(100 * 1024) << 200;
        QTest::newRow("server error") << KTestHttpAnswer(503, "busy") << 503;
    }

    void failureMidBodyLeavesNoFile()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(int, status);
        m_server.setAnswer("/files/pic.png", answer);
        page()->call("insertOnlineResource", QJsonObject{{"resType", "picture"},
                                                         {"resInfo", QJsonObject{{"id", "p1"}, {"url", m_server.url("/files/pic.png")}}}});
        QVERIFY(m_host->waitForDeliveries("onDownloadError", 1, 20000));
        const QJsonObject error = resultOf("onDownloadError");
        QCOMPARE(error.value("resType").toString(), QStringLiteral("picture"));
        QCOMPARE(error.value("id").toString(), QStringLiteral("p1"));
        QVERIFY(error.value("errorCode").toInt() != 0);
        QVERIFY(error.value("description").toString().endsWith(" url: " + m_server.url("/files/pic.png")));
        QVERIFY(page()->deliveriesTo("onDownloadSuccess").isEmpty());
        // Lets any late file writes or removals settle before checking that nothing was left.
        QTest::qWait(50);
        QCOMPARE(zembaFiles(), QStringList()); // no partial or temporary file anywhere
        // The logged line repeats the description with its " url: ..." suffix removed, as both
        // description and errorMsg (%3 is used twice). Content is the response body, "busy" for
        // 503 and empty for the dropped body.
        QVERIFY(m_runtime->hasLog("INFO", "kzembajsapilite", QStringLiteral("resId picturep1, errorInfo errorCode: %1, httpStatusCode: %2, description: %3, url : %4, bMd5Err 0, bUnzipErr 0, errorMsg: %3, content: %5").arg(error.value("errorCode").toInt()).arg(status).arg(error.value("description").toString().section(" url: ", 0, 0), m_server.url("/files/pic.png"), status == 503 ? "busy" : "")));
    }

    void cutFilesAreNeverApplied_data()
    {
        QTest::addColumn<KTestHttpAnswer>("answer");
        QTest::addColumn<bool>("reused");
        const QByteArray content = body(64 * 1024);
        // The length is announced for the full 64 KiB, but only 94 bytes arrive. The chunked
        // variant sends both chunks but never the terminating chunk.
        const KTestHttpAnswer cutLength = KTestHttpAnswer(200, content).setDropAfter(94);
        const KTestHttpAnswer cutChunks =
            KTestHttpAnswer(200).setChunks({content.left(30000), content.mid(30000)}).setOmitLastChunk(true);
        QTest::newRow("length cut short, fresh connection") << cutLength << false;
        QTest::newRow("length cut short, reused connection") << cutLength << true;
        QTest::newRow("chunked without its last chunk, fresh connection") << cutChunks << false;
        QTest::newRow("chunked without its last chunk, reused connection") << cutChunks << true;
    }

    // A file whose connection ended before its body did is a failed download: never reported
    // as a success, never at 100 %, never applied.
    void cutFilesAreNeverApplied()
    {
        QFETCH(KTestHttpAnswer, answer);
        QFETCH(bool, reused);
        m_server.setAnswer("/files/whole.png", KTestHttpAnswer(200, body(1000)));
        m_server.setAnswer("/files/cut.png", answer);
        // Five rounds per row, so a failure that only appears on later downloads over the same
        // client is caught.
        for (int round = 0; round < 5; ++round) {
            const QString id = QString("cut%1").arg(round);
            // In the reused rows, a successful download first leaves a connection that the cut
            // download can then go over. Deliveries accumulate across rounds, so round + 1
            // successes are awaited.
            if (reused) {
                // A download before it leaves its connection open for the next one.
                page()->call("insertOnlineResource",
                             QJsonObject{{"resType", "picture"},
                                         {"resInfo", QJsonObject{{"id", QString("whole%1").arg(round)},
                                                                 {"url", m_server.url("/files/whole.png")}}}});
                QVERIFY(m_host->waitForDeliveries("onDownloadSuccess", round + 1, 20000));
            }
            page()->call("insertOnlineResource", QJsonObject{{"resType", "picture"},
                                                             {"resInfo", QJsonObject{{"id", id}, {"url", m_server.url("/files/cut.png")}}}});
            // Error deliveries also accumulate, so this waits for round + 1 of them and reads the
            // latest.
            QVERIFY(m_host->waitForDeliveries("onDownloadError", round + 1, 20000));
            const QJsonObject error = resultOf("onDownloadError");
            QCOMPARE(error.value("id").toString(), id);
            QVERIFY(error.value("errorCode").toInt() != 0);
            for (const KxPageDelivery& delivery : page()->deliveriesTo("onDownloadSuccess"))
                QVERIFY(delivery.json().toObject().value("result").toObject().value("id").toString() != id);
            for (const KxPageDelivery& delivery : page()->deliveriesTo("onDownloadProgress")) {
                const QJsonObject progress = delivery.json().toObject().value("result").toObject();
                // Progress for the cut id may be reported, but never reaching 100.
                QVERIFY(progress.value("id").toString() != id || progress.value("percent").toInt() < 100);
            }
            QVERIFY(!QFile::exists(krt::dirs::officeData() + "/zemba/resources/picture/" + id));
            const QList<KTestHttpRequest> requests = m_server.requests();
            // The cut request and the one before it share a connection id, so the reused case
            // really did run over a reused connection.
            if (reused)
                QCOMPARE(requests.last().connectionId(), requests.at(requests.size() - 2).connectionId());
        }
        // A final sweep over every file in the data folder finds none from any cut download.
        for (const QString& file : zembaFiles())
            QVERIFY2(!file.contains("cut"), qPrintable(file));
    }

    void cancelStopsTheDownload()
    {
        const QByteArray content = body(64 * 1024);
        // The first 1000 bytes go out, then a 500 pause before the rest, leaving time to cancel
        // mid-download.
        m_server.setAnswer("/files/slow.png", KTestHttpAnswer(200, content).setChunks({content.left(1000), content.mid(1000)}, 500));
        page()->call("insertOnlineResource", QJsonObject{{"resType", "picture"},
                                                         {"resInfo", QJsonObject{{"id", "slow"}, {"url", m_server.url("/files/slow.png")}}}});
        // Waiting for the request to reach the server ensures the cancel hits a running download,
        // not one not yet started.
        QVERIFY(m_server.waitForRequests(1));
        // The download is named by resource type followed by id, as in the "resId picturep1" log
        // line.
        m_api->cancelDownload("pictureslow");
        // Waits well past the chunk pause, so a download the cancel failed to stop would have
        // reported by now.
        QTest::qWait(1000);
        QVERIFY(page()->deliveriesTo("onDownloadSuccess").isEmpty());
        QVERIFY(page()->deliveriesTo("onDownloadError").isEmpty());
        QCOMPARE(zembaFiles(), QStringList());
    }

    void wrongChecksumIsAFailure()
    {
        m_server.setAnswer("/files/f.ttf", KTestHttpAnswer(200, "font bytes"));
        page()->call("insertOnlineResource", QJsonObject{{"resType", "font"},
                                                         {"resInfo", QJsonObject{{"id", "f"}, {"md5", QString(32, '0')}, {"url", m_server.url("/files/f.ttf")}}}});
        QVERIFY(m_host->waitForDeliveries("onDownloadError", 1, 20000));
        QCOMPARE(resultOf("onDownloadError").value("description").toString(), "md5 mismatch url: " + m_server.url("/files/f.ttf"));
        QCOMPARE(zembaFiles(), QStringList());
    }

    void badRequestsAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("resInfo");
        QTest::addColumn<QString>("errormsg");
        // Each row is refused in the call's own answer, before any network access: an id with path
        // parts, a missing URL, and a file URL.
        QTest::newRow("id with a path") << QJsonObject{{"id", "../../x"}, {"url", "http://127.0.0.1/a"}} << "invalid resource id";
        QTest::newRow("no url") << QJsonObject{{"id", "a"}} << "no download url";
        QTest::newRow("file url") << QJsonObject{{"id", "a"}, {"url", "file:///etc/passwd"}} << "invalid download url";
    }

    void badRequestsAreRefused()
    {
        QFETCH(QJsonObject, resInfo);
        QFETCH(QString, errormsg);
        const QJsonObject answer = page()->call("insertOnlineResource", QJsonObject{{"resType", "template"}, {"resInfo", resInfo}}).toObject();
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("error"));
        QCOMPARE(answer.value("errormsg").toString(), errormsg);
        // Zero requests proves none of the refused calls reached the server.
        QCOMPARE(m_server.requestCount(), 0);
    }

    void resourceNetworkDownloads()
    {
        m_server.setAnswer("/sign.txt", KTestHttpAnswer(200, "signed").setHeader("Content-Type", "text/plain"));
        m_server.setAnswer("/gone", KTestHttpAnswer(404, "nope"));
        kzembaresnetwork::ResDownloadParam param;
        // The URLs are tried in order. The first answers 404 and the second serves the body, which
        // the count of 2 below confirms.
        param.resourceArgs.urls = QStringList{m_server.url("/gone"), m_server.url("/sign.txt")};
        // Custom headers from commonArgs are sent with the request and checked on the last one
        // received.
        param.commonArgs.headers = QVariantMap{{"X-Token", "t1"}};
        QByteArray bytes;
        QString failed;
        bool progressed = false;
        // The three callbacks are success, progress and failure. QTRY_COMPARE keeps the event loop
        // running until the asynchronous success fills bytes.
        const QString id = kzemba::startResDownload(
            param, [&bytes](const QString&, const kzembaresnetwork::DownloadSuccessInfo& info) { bytes = info.data.value("fileByteArray").toByteArray(); },
            [&progressed](const QString&, qint64, qint64) { progressed = true; },
            [&failed](const QString&, const kzembaresnetwork::DownloadFailInfo& info) { failed = info.description; });
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(bytes, QByteArray("signed"));
        QVERIFY(failed.isEmpty());
        QVERIFY(progressed);
        QCOMPARE(m_server.requestCount(), 2); // the first URL failed, the second one served
        QCOMPARE(m_server.lastRequest().header("X-Token"), QByteArray("t1"));

        // Saved to a file: it is there when success is reported, and not before.
        const QString target = m_runtime->path() + "/saved/sign.txt";
        param.resourceArgs.urls = QStringList{m_server.url("/sign.txt")};
        // With saveFilePath set, success reports the file path instead of only holding the bytes
        // in memory.
        param.saveArgs.saveFilePath = target;
        QString savedPath;
        kzemba::startResDownload(
            param, [&savedPath](const QString&, const kzembaresnetwork::DownloadSuccessInfo& info) { savedPath = info.filePath; },
            nullptr, [&failed](const QString&, const kzembaresnetwork::DownloadFailInfo& info) { failed = info.description; });
        // Checked right after the call, which returns before downloading, so the file must not yet
        // exist.
        QVERIFY(!QFile::exists(target));
        QTRY_COMPARE(savedPath, target);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("signed"));

        param.resourceArgs.urls = QStringList{m_server.url("/gone")};
        param.saveArgs.saveFilePath = m_runtime->path() + "/saved/gone.txt";
        int failures = 0;
        // A failed download to a save path reports the status and the body the server sent.
        kzemba::startResDownload(param, nullptr, nullptr, [&failures](const QString&, const kzembaresnetwork::DownloadFailInfo& info) {
            ++failures;
            QCOMPARE(info.httpStatusCode, 404);
            QCOMPARE(info.content, QByteArray("nope"));
        });
        QTRY_COMPARE(failures, 1);
        QVERIFY(!QFile::exists(m_runtime->path() + "/saved/gone.txt"));
        // Only the earlier saved file is present, so the failed download left neither the target
        // nor a partial file.
        QCOMPARE(QDir(m_runtime->path() + "/saved").entryList(QDir::Files | QDir::Hidden), QStringList{"sign.txt"});
    }

    void connectToRedirectsMatchingRequests_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("served");
        // PORT stands for the local server's port; nothing listens on port 1.
        QTest::newRow("host's default port") << QStringList{"127.0.0.1:80:127.0.0.1:PORT"} << "http://127.0.0.1/sign.txt" << true;
        // Rules read host:port:targetHost:targetPort. A URL without a port matches the scheme's
        // default, 80 for http. The malformed entries, one with three fields and one with a
        // non-numeric port, are skipped and the valid rule after them still applies. Non-matching
        // rows send the request to port 1, where nothing listens.
        QTest::newRow("named port") << QStringList{"127.0.0.1:1:127.0.0.1:PORT"} << "http://127.0.0.1:1/sign.txt" << true;
        QTest::newRow("IPv6 host in brackets") << QStringList{"[::1]:1:127.0.0.1:PORT"} << "http://[::1]:1/sign.txt" << true;
        QTest::newRow("malformed rules are skipped")
            << QStringList{"127.0.0.1:1:PORT", "127.0.0.1:x:127.0.0.1:PORT", "127.0.0.1:1:127.0.0.1:PORT"}
            << "http://127.0.0.1:1/sign.txt" << true;
        QTest::newRow("another port") << QStringList{"127.0.0.1:80:127.0.0.1:PORT"} << "http://127.0.0.1:1/sign.txt" << false;
        QTest::newRow("another host") << QStringList{"127.0.0.2:1:127.0.0.1:PORT"} << "http://127.0.0.1:1/sign.txt" << false;
        QTest::newRow("https default port is 443") << QStringList{"127.0.0.1:443:127.0.0.1:PORT"} << "http://127.0.0.1:1/sign.txt" << false;
    }

    // The reference plug-ins send a request whose host and port a "network/connectTo" rule
    // names to the rule's address, and report the URL they were given.
    void connectToRedirectsMatchingRequests()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, url);
        QFETCH(bool, served);
        // Puts the local server's actual port into each rule.
        for (QString& rule : rules)
            rule.replace("PORT", QString::number(m_server.port()));
        m_runtime->setValue("network/connectTo", rules);
        m_server.setAnswer("/sign.txt", KTestHttpAnswer(200, "signed"));
        kzembaresnetwork::ResDownloadParam param;
        param.resourceArgs.urls = QStringList{url};
        QByteArray bytes;
        QString reportedUrl;
        bool failed = false;
        kzemba::startResDownload(
            param,
            [&](const QString&, const kzembaresnetwork::DownloadSuccessInfo& info) {
                bytes = info.data.value("fileByteArray").toByteArray();
                reportedUrl = info.url;
            },
            nullptr, [&failed](const QString&, const kzembaresnetwork::DownloadFailInfo&) { failed = true; });
        // Waits up to 10 seconds for either outcome, since unmatched requests fail only after
        // trying port 1.
        QTRY_VERIFY_WITH_TIMEOUT(failed || !bytes.isEmpty(), 10000);
        QCOMPARE(failed, !served);
        // No request reaches the server when no rule matched.
        QCOMPARE(m_server.requestCount(), served ? 1 : 0);
        if (served) {
            QCOMPARE(bytes, QByteArray("signed"));
            // The reported URL is the one given, not the rewritten address.
            QCOMPARE(reportedUrl, url);
        }
    }

private:
    // Lives for the whole test run. The runtime and page host are rebuilt for each test in init.
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // A guarded pointer to the API installed on the current page host.
    QPointer<KTestCommonJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstRefResources)
#include "tst_refresources.moc"
