// The account side of the reference plug-ins, through the library where it has a
// path: request decoration and account cookies on the page's httpGet, log-in
// and log-out, the user-info service, the core-lite page handlers, combined
// configuration, encoders and plug-in preparation.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembaaccount.h"
#include "interfaces/ikzembabase.h"
#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembanetwork.h"

#include <krt/krt.h>
#include <krt/kruntimeconfig.h>
#include <vanta/kvantapluginchecker.h>
#include <vdllite/kxwebviewjsapihandler.h>

#include <QNetworkCookieJar>
#include <QtTest>

// Receives the account's cookie-change notification.
class TstCookieWatcher : public QObject
{
    Q_OBJECT
public:
    // Count of cookie-change notifications received.
    int changes = 0;
public slots:
    void updateCookies() { ++changes; }
};

// Receives combined-configuration changes.
class TstConfigWatcher : public QObject
{
    Q_OBJECT
public:
    // One (project, group) pair per notification, in arrival order.
    QList<QPair<qint64, qint64>> changes;
public slots:
    void onFpcCombConfigNotify(qint64 project, qint64 group) { changes.append({project, group}); }
};

class TstRefAccount : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }
    IKZembaCoreLite* coreLite() const { return kzemba::KZembaPluginLoader::getCoreLite(); }

    // The request the server received for one httpGet of `path`.
    KTestHttpRequest get(const QString& url, const QJsonObject& cookies = QJsonObject())
    {
        const int before = m_server.requestCount();
        page()->call("httpGet", QJsonObject{{"url", url}, {"cookie", cookies}, {"callback", "got"}, {"timeout", 10000}});
        if (!m_server.waitForRequests(before + 1))
            return KTestHttpRequest();
        m_host->waitForDeliveries("got", page()->deliveriesTo("got").size() + 1);
        return m_server.lastRequest();
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        krt::KRuntimeConfig::remove("paths/plugins");
        QVERIFY(m_server.start());
        m_server.clearAnswers();
        m_server.clearRequests();
        // Any path without its own answer gets an empty JSON object.
        m_server.setDefaultAnswer(KTestHttpAnswer(200, "{}").setHeader("Content-Type", "application/json"));
        m_runtime->setValue("domains/zembaapiqox", m_server.url("/").chopped(1));
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
        m_api->initHandlers();
        m_api->init();
    }

    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    void storeRequestsCarryHeadersAndAccountCookies()
    {
        // Account cookies come from the runtime as one name=value string separated by semicolons.
        m_runtime->setValue("account/cookies", "sid=abc;uid=7");
        m_runtime->setValue("requestHeaders/X-Channel", "beta");
        // The page sets uid too, and the page's value is the one sent.
        KTestHttpRequest request = get(m_server.url("/api/list"), QJsonObject{{"page", "p"}, {"uid", "page-wins"}});
        // Store requests carry the application name and the HTTP method in headers, plus each
        // requestHeaders entry under its own name.
        QCOMPARE(request.header("X-Zemba-Client"), krt::appName().toUtf8());
        QCOMPARE(request.header("X-Zemba-Operation"), QByteArray("GET"));
        QCOMPARE(request.header("X-Channel"), QByteArray("beta"));
        QCOMPARE(request.cookie("sid"), QByteArray("abc"));
        QCOMPARE(request.cookie("page"), QByteArray("p"));
        QCOMPARE(request.cookie("uid"), QByteArray("page-wins"));

        // Another server is not the store's: no store headers.
        KTestHttpServer other;
        QVERIFY(other.start());
        page()->call("httpGet", QJsonObject{{"url", other.url("/elsewhere")}, {"callback", "other"}, {"timeout", 10000}});
        QVERIFY(other.waitForRequests(1));
        QVERIFY(!other.lastRequest().hasHeader("X-Zemba-Client"));
        QVERIFY(!other.lastRequest().hasHeader("X-Channel"));
    }

    void otherHostsGetNoAccountCookies()
    {
        // Cookies belong to a host, not a port: the store is the other server this time, so the
        // page's jar has never seen the account on the host the request goes to.
        KTestHttpServer store;
        QVERIFY(store.start());
        // The store domain now names the second server's port on localhost, so m_server is outside
        // it.
        m_runtime->setValue("domains/zembaapiqox", "http://localhost:" + QString::number(store.port()));
        m_runtime->setValue("account/cookies", "sid=abc");
        const KTestHttpRequest request = get(m_server.url("/elsewhere"));
        QCOMPARE(request.path(), QStringLiteral("/elsewhere"));
        QVERIFY(!request.hasCookie("sid"));
        QVERIFY(!request.hasHeader("X-Zemba-Client"));
    }

    // The store is one origin, port included: after a store request the same host on a port
    // that "domains" does not name gets neither the account's cookies nor the store's headers,
    // and the page's cookie jar never holds the account's cookies.
    void accountCookiesStayWithTheStoreOrigin()
    {
        m_runtime->setValue("account/cookies", "sid=abc;tok=t");
        m_runtime->setValue("requestHeaders/X-Channel", "beta");
        KTestHttpRequest store = get(m_server.url("/api"), QJsonObject{{"page", "p"}});
        QCOMPARE(store.cookie("sid"), QByteArray("abc"));
        QCOMPARE(store.cookie("tok"), QByteArray("t"));
        QCOMPARE(store.cookie("page"), QByteArray("p"));

        KTestHttpServer otherPort;
        QVERIFY(otherPort.start());
        otherPort.setDefaultAnswer(KTestHttpAnswer(200, "{}"));
        // Both request kinds go to the other port; its request count is cumulative, 1 after
        // httpGet and 2 after httpPost.
        for (const QString& method : {QStringLiteral("httpGet"), QStringLiteral("httpPost")}) {
            page()->call(method, QJsonObject{{"url", otherPort.url("/x")}, {"callback", "o"}, {"timeout", 10000}});
            QVERIFY(otherPort.waitForRequests(method == "httpGet" ? 1 : 2));
            const KTestHttpRequest request = otherPort.lastRequest();
            // On failure the message shows the Cookie header that was sent.
            QVERIFY2(!request.hasCookie("sid") && !request.hasCookie("tok"), request.header("Cookie").constData());
            QVERIFY(!request.hasHeader("X-Zemba-Client"));
            QVERIFY(!request.hasHeader("X-Channel"));
            // The page's own cookie for the host does go along: cookies the page set are the host's.
            QCOMPARE(request.cookie("page"), QByteArray("p"));
        }
        // The account cookies reached the store in the request, yet the page's jar holds none of
        // them for the store URL.
        const QList<QNetworkCookie> jar = m_api->networkAccessManager()->cookieJar()->cookiesForUrl(QUrl(m_server.url("/api")));
        for (const QNetworkCookie& cookie : jar)
            QVERIFY2(cookie.name() != "sid" && cookie.name() != "tok", cookie.name().constData());

        // The store still gets both, each time.
        store = get(m_server.url("/api"));
        QCOMPARE(store.cookie("sid"), QByteArray("abc"));
        QCOMPARE(store.cookie("page"), QByteArray("p"));
    }

    void loginChangesTheCookiesOfTheNextRequest()
    {
        TstCookieWatcher watcher;
        IKZembaAccount* account = coreLite()->getAccount();
        QVERIFY(account);
        // The watcher's slot is called on each cookie change of the account.
        account->notifyCookiesChanged(&watcher, SLOT(updateCookies()));
        QVERIFY(!account->isActive());
        QVERIFY(!get(m_server.url("/a")).hasCookie("sid"));

        // A log-in with a cookie string gives one notification and an active account, keeps the
        // string as given, and writes account.json in the runtime's zemba folder.
        page()->call("login", QJsonObject{{"userid", "u1"}, {"nickname", "Ann"}, {"cookie", "sid=new;tok=t"}});
        QCOMPARE(watcher.changes, 1);
        QVERIFY(account->isActive());
        QCOMPARE(account->getCookies(), QStringLiteral("sid=new;tok=t"));
        QVERIFY(QFile::exists(m_runtime->path() + "/zemba/account.json"));
        KTestHttpRequest request = get(m_server.url("/b"));
        QCOMPARE(request.cookie("sid"), QByteArray("new"));
        QCOMPARE(request.cookie("tok"), QByteArray("t"));

        // A second log-in with a cookies object replaces the earlier set whole: sid changes and
        // tok is gone.
        page()->call("login", QJsonObject{{"userid", "u2"}, {"cookies", QJsonObject{{"sid", "other"}}}});
        request = get(m_server.url("/c"));
        QCOMPARE(request.cookie("sid"), QByteArray("other"));
        QVERIFY(!request.hasCookie("tok"));

        page()->call("logout", QJsonObject{{"reason", "user"}});
        // Three notifications in all: two log-ins and the log-out.
        QCOMPARE(watcher.changes, 3);
        QVERIFY(!account->isActive());
        // Logging out removes the account file and the account cookies.
        QVERIFY(!QFile::exists(m_runtime->path() + "/zemba/account.json"));
        request = get(m_server.url("/d"));
        QVERIFY(!request.hasCookie("sid"));

        // A log-in that names nobody changes nothing.
        page()->call("login", QJsonObject{{"nickname", "nobody"}});
        QCOMPARE(watcher.changes, 3);
        QVERIFY(!account->isActive());
    }

    void accountStateFromTheStoreServer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        // Each row maps the store's user-info answer and status to the delivered state: a userid
        // means login, an explicit state is taken as is, an empty object means logout, and
        // non-JSON or a 500 means error.
        QTest::newRow("signed in") << QByteArray("{\"userid\":\"u9\",\"nickname\":\"N\"}") << 200 << "login";
        QTest::newRow("explicit state") << QByteArray("{\"state\":\"expired\"}") << 200 << "expired";
        QTest::newRow("nobody") << QByteArray("{}") << 200 << "logout";
        QTest::newRow("not json") << QByteArray("<html>") << 200 << "error";
        QTest::newRow("server error") << QByteArray("{}") << 500 << "error";
    }

    void accountStateFromTheStoreServer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, state);
        m_runtime->setValue("account/cookies", "sid=abc");
        m_server.setAnswer("/proxy/client/user/v1/all_info_v6", KTestHttpAnswer(status, answer));
        page()->call("getUserAccountInfoState", QJsonObject{{"callback", "acc"}, {"forceUpdate", true}});
        QVERIFY(m_host->waitForDeliveries("acc"));
        const QJsonObject delivered = page()->deliveriesTo("acc").first().json().toObject();
        // Even the error states arrive with callstatus ok; the state field carries the outcome.
        QCOMPARE(delivered.value("callstatus").toString(), QStringLiteral("ok"));
        QCOMPARE(delivered.value("result").toObject().value("state").toString(), state);
        QCOMPARE(m_server.lastRequest().path(), QStringLiteral("/proxy/client/user/v1/all_info_v6"));
        // The user-info request goes to the fixed path with the account cookies.
        QCOMPARE(m_server.lastRequest().cookie("sid"), QByteArray("abc"));
    }

    void accountStateWithoutAServer()
    {
        // Without a store domain the state comes from the configured userid alone, and no request
        // is made.
        krt::KRuntimeConfig::remove("domains/zembaapiqox");
        m_runtime->setValue("account/userid", "local");
        page()->call("getUserAccountInfoState", QJsonObject{{"callback", "acc"}, {"forceUpdate", true}});
        QVERIFY(m_host->waitForDeliveries("acc"));
        QCOMPARE(page()->deliveriesTo("acc").first().json().toObject().value("result").toObject().value("state").toString(),
                 QStringLiteral("login"));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void pageHandlers_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QJsonObject>("result");
        // Each row calls handler.method with args and expects result, built from the runtime
        // values that pageHandlers sets.
        QTest::newRow("payment") << "common.payment" << "getPayEnv" << QJsonObject()
                                 << QJsonObject{{"active", true}, {"payUrl", ""}, {"source", "store"}};
        QTest::newRow("safe account") << "common.safe.account" << "getAccountState" << QJsonObject()
                                      << QJsonObject{{"active", true}, {"userid", "u5"}, {"nickname", "Zed"}};
        QTest::newRow("safe profile") << "common.safe.profile" << "getProfile" << QJsonObject()
                                      << QJsonObject{{"userid", "u5"}, {"nickname", "Zed"}, {"avatar", ""}};
        QTest::newRow("safe skin") << "common.safe.skin" << "getSkinInfo" << QJsonObject()
                                   << QJsonObject{{"name", "dark"}, {"colors", QJsonObject{{"background", "#101010"}}}};
        QTest::newRow("ai") << "zemba.vanta.ai" << "isAiEnabled" << QJsonObject() << QJsonObject{{"enabled", true}};
        QTest::newRow("safe event") << "common.safe.event" << "report" << QJsonObject{{"event", "zemba_open"}}
                                    << QJsonObject{{"event", "zemba_open"}};
        // A plug-in that is not installed is reported unavailable.
        QTest::newRow("plugin") << "common.plugin" << "isPluginAvailable" << QJsonObject{{"pluginName", "nothere"}}
                                << QJsonObject{{"available", false}};
    }

    void pageHandlers()
    {
        QFETCH(QString, handler);
        QFETCH(QString, method);
        QFETCH(QJsonObject, args);
        QFETCH(QJsonObject, result);
        m_runtime->setValue("account/userid", "u5");
        m_runtime->setValue("account/nickname", "Zed");
        m_runtime->setValue("account/cookies", "sid=secret");
        m_runtime->setValue("payment/source", "store");
        m_runtime->setValue("skin/name", "dark");
        m_runtime->setValue("skin/colors/background", "#101010");
        m_runtime->setValue("ai/enabled", true);
        // The restricted handlers are registered the way a restricted page object does it.
        if (handler.startsWith("common.safe."))
            m_api->setHandler(handler, coreLite()->createJsApiHandler(handler, m_api, m_api));
        // The page calls the handler and the method joined by a dot, e.g.
        // common.payment.getPayEnv.
        const QJsonObject answer = page()->call(handler + "." + method, args).toObject();
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("result").toObject(), result);
        // The account cookie value, secret, must not appear anywhere in the answer.
        QVERIFY(!QJsonDocument(answer).toJson().contains("secret"));
    }

    void restrictedHandlersRefuseOtherEvents()
    {
        // A restricted report handler is installed under the plain common.report name.
        m_api->setHandler("common.report", coreLite()->createJsApiHandler("common.safe.report", m_api, m_api));
        const QJsonObject refused = page()->call("common.report.report", QJsonObject{{"event", "other_event"}}).toObject();
        // It refuses an event it does not allow, while the unrestricted common.event handler
        // accepts the same one.
        QCOMPARE(refused.value("callstatus").toString(), QStringLiteral("error"));
        QCOMPARE(page()->call("common.event.report", QJsonObject{{"event", "other_event"}}).toObject().value("callstatus"),
                 QJsonValue("ok"));
        // Two calls with the same event, and exactly one recorded event named other_event.
        QCOMPARE(m_runtime->dcEvents().size(), 1);
        QCOMPARE(m_runtime->dcEvents().first().value("name").toString(), QStringLiteral("other_event"));
        // An unknown restricted name gives no handler.
        QVERIFY(!coreLite()->createJsApiHandler("common.safe.unknown", m_api, m_api));
    }

    void combinedConfigurationFollowsItsFile()
    {
        const QString path = m_runtime->path() + "/fpccombconfig.json";
        // Truncates on each write, so the file holds only the new text.
        const auto write = [&path](const QByteArray& text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        // Checked before the file is written.
        QVERIFY(!coreLite()->isFpcCombConfigReady());
        // A plain key is a group read with one argument; project/group keys are read with two, so
        // 3/5 is project 3, group 5.
        write("{\"5\": {\"a\": 1}, \"3/5\": {\"b\": 2}, \"6\": {}}");
        TstConfigWatcher watcher;
        coreLite()->watchFpcCombConfig(5, &watcher, SLOT(onFpcCombConfigNotify(qint64, qint64)));
        QTRY_VERIFY(coreLite()->isFpcCombConfigReady());
        QCOMPARE(coreLite()->getFpcCombConfig(5), (QJsonObject{{"a", 1}}));
        QCOMPARE(coreLite()->getFpcCombConfig(3, 5), (QJsonObject{{"b", 2}}));
        // A group with no key gives an empty object.
        QCOMPARE(coreLite()->getFpcCombConfig(7), QJsonObject());
        // Drops any notifications from the first load, so only the rewrite below counts.
        watcher.changes.clear();

        write("{\"5\": {\"a\": 2}, \"3/5\": {\"b\": 2}, \"6\": {\"c\": 1}}");
        // Groups 5 and 6 changed, but only the watched group 5 is reported, with project 0 for its
        // plain key; 3/5 is unchanged and not reported.
        QTRY_COMPARE(watcher.changes, (QList<QPair<qint64, qint64>>{{0, 5}}));
        QCOMPARE(coreLite()->getFpcCombConfig(5), (QJsonObject{{"a", 2}}));
    }

    void encodersAreReversible_data()
    {
        QTest::addColumn<QString>("text");
        // Checks that even empty text gets the prefix and round-trips.
        QTest::newRow("empty") << QString();
        QTest::newRow("json") << QStringLiteral("{\"q\":\"a b&c=d\"}");
        QTest::newRow("unicode") << QString::fromUtf8("\xC3\xBC\xE2\x82\xAC");
    }

    void encodersAreReversible()
    {
        QFETCH(QString, text);
        IKZembaBase* base = kzemba::KZembaPluginLoader::getZembaBase();
        QVERIFY(base);
        const QString stored = base->encodeForStorage(text);
        // Stored text carries the kzb1: prefix and decodes back to the input.
        QVERIFY(stored.startsWith("kzb1:"));
        QCOMPARE(base->decodeFromStorage(stored), text);
        const QString fragment = base->encodeRequestParams(text);
        QVERIFY(fragment.startsWith("data="));
        // The value after data= holds no &, = or +, so it fits in a query string.
        QVERIFY(!fragment.mid(5).contains('&') && !fragment.mid(5).contains('=') && !fragment.mid(5).contains('+'));
        // It decodes as percent-encoding, then base64, then UTF-8.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromPercentEncoding(fragment.mid(5).toLatin1()))), text);
        // Text without the prefix decodes to an empty string.
        QCOMPARE(base->decodeFromStorage("plain"), QString());
    }

    void preparePluginInstallsFromItsPackage()
    {
        IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
        QVERIFY(network);
        const QByteArray library("\x7f" "ELF not really a library");
        // The package body is arbitrary bytes; after install the file is compared byte for byte.
        m_server.setAnswer("/packages/kshellnotes.so", KTestHttpAnswer(200, library));
        m_runtime->setValue("pluginPackages/kshellnotes", m_server.url("/packages/kshellnotes.so"));

        QList<bool> outcomes;
        QList<double> fractions;
        network->preparePlugin("kshellnotes", [&outcomes](bool ready) { outcomes.append(ready); },
                               [&fractions](double fraction) { fractions.append(fraction); });
        // A download is needed, so no outcome is reported during the call itself.
        QVERIFY(outcomes.isEmpty());
        QTRY_COMPARE(outcomes, QList<bool>{true});
        QVERIFY(!fractions.isEmpty());
        // Progress ends at 1.0.
        QCOMPARE(fractions.last(), 1.0);
        QFile installed(KVantaPluginChecker::addonLibraryPath("kshellnotes"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), library);

        // Present now: ready at once, without a download.
        const int requests = m_server.requestCount();
        network->preparePlugin("kshellnotes", [&outcomes](bool ready) { outcomes.append(ready); }, nullptr);
        QCOMPARE(outcomes, (QList<bool>{true, true}));
        // No new request reached the server.
        QCOMPARE(m_server.requestCount(), requests);

        // No package, a bad name, a failing package: not ready, and nothing written.
        for (const QString& name : {QStringLiteral("kmissing"), QStringLiteral("../evil"), QStringLiteral("kbroken")}) {
            // Set inside the loop, so when kbroken's turn comes it has a package URL that answers
            // 404; kmissing has no package entry.
            m_runtime->setValue("pluginPackages/kbroken", m_server.url("/packages/none.so"));
            m_server.setAnswer("/packages/none.so", KTestHttpAnswer(404));
            outcomes.clear();
            network->preparePlugin(name, [&outcomes](bool ready) { outcomes.append(ready); }, nullptr);
            QTRY_COMPARE(outcomes, QList<bool>{false});
        }
        // Only kshellnotes is in the addons folder, so none of the failing names wrote anything.
        QCOMPARE(QDir(krt::dirs::frameworks() + "/addons").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"kshellnotes"});
    }

private:
    // Shared by every test; init starts it, clears its answers and requests, and points the store
    // domain at it.
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // Guarded pointer to the page API installed in init.
    QPointer<KTestCommonJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstRefAccount)
#include "tst_refaccount.moc"
