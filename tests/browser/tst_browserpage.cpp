// The browser page in QtWebEngine against the local HTTP server: page calls and
// their callbacks, pushed events, cookies, the error page and a dying renderer.
// Screenshots go to the test output folder (KZEMBA_TEST_OUTPUT, else the
// working folder).
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestruntime.h"
#include "ktestwebwidget.h"

#include <browser/kxbrowserpage.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QImage>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>


namespace {
// Served at /store. It registers store.onEvent for pushed events, calls httpGet with
// store.onAnswer as callback, then calls an unknown method, and finally calls onScriptReady. Each
// outcome lands in window.results under its kind ('event', 'callback', 'answer', 'unknown'), which
// the tests read through pageResults.
const QByteArray kStorePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>store</title>
<style>body { margin: 0; background: #2a9d8f; color: white; font: 24px sans-serif; }</style></head>
<body><p id="state">waiting</p>
<script>
window.results = [];
window.store = {
    onAnswer: function (value) { results.push({ kind: 'callback', value: value }); },
    onEvent: function (value) { results.push({ kind: 'event', value: value }); }
};
kzemba.call('registPushUIEventHandler', { handler: 'store.onEvent' })
    .then(function () { return kzemba.call('httpGet', { url: location.origin + '/data', callback: 'store.onAnswer', type: 'json', timeout: 10000 }); })
    .then(function (answer) {
        results.push({ kind: 'answer', value: answer });
        return kzemba.call('noSuchMethod', {});
    })
    .then(function (answer) {
        results.push({ kind: 'unknown', value: answer });
        document.getElementById('state').textContent = 'ready';
        return kzemba.call('onScriptReady');
    });
</script></body></html>)";

// A store page written on kzemba.request and kzemba.on: answers now and later, refusals,
// a time-out, and pushed events (one of them queued before the page listened).
const QByteArray kRequestPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>requests</title>
<style>body { margin: 0; background: #e76f51; color: white; font: 12px sans-serif; overflow: hidden; }
ul { margin: 0; max-height: 220px; overflow: hidden; }</style></head>
<body><ul id="lines"></ul>
<script>
window.results = [];
function note(kind, value) {
    results.push({ kind: kind, value: value });
    var line = document.createElement('li');
    line.textContent = kind + ': ' + JSON.stringify(value);
    document.getElementById('lines').appendChild(line);
}
function rejected(kind) { return function (error) { note(kind, error); }; }
kzemba.on('storeEvent', function (params, event) { note('event', { action: event.action, params: params }); });
kzemba.request('checkNetworkOnline')
    .then(function (answer) { note('now', answer); })
    .then(function () { return kzemba.request('httpGet', { url: location.origin + '/data', type: 'json', timeout: 10000 }); })
    .then(function (answer) { note('later', answer); })
    .then(function () { return kzemba.request('httpGet', { url: 'file:///etc/hostname' }); })
    .then(function (answer) { note('unexpected', answer); }, rejected('refused'))
    .then(function () { return kzemba.request('noSuchMethod', {}); })
    .then(function (answer) { note('unexpected', answer); }, rejected('unknown'))
    .then(function () { return kzemba.request('httpGet', { url: location.origin + '/slow', timeout: 10000 }, { timeout: 300 }); })
    .then(function (answer) { note('unexpected', answer); }, rejected('timeout'))
    .then(function () { document.title = 'requested'; });
</script></body></html>)";

// The trusted store page: it sends a slow request whose answer would come after the page
// has gone, and leaves the push handler unregistered so that the host's events queue.
const QByteArray kTrustedPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>trusted</title></head><body>
<script>
window.results = [];
window.store = {
    onAnswer: function (value) { results.push({ kind: 'late', value: value }); },
    onEvent: function (value) { results.push({ kind: 'event', value: value }); }
};
kzemba.call('httpGet', { url: location.origin + '/slow', callback: 'store.onAnswer', type: 'json', timeout: 10000 })
    .then(function (answer) { results.push({ kind: 'sent', value: answer }); document.title = 'sent'; });
</script></body></html>)";

// A page of another origin that tries what the store page could do, with the same function
// names, so that anything meant for the store page would show up here.
const QByteArray kForeignPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>foreign</title>
<style>body { margin: 0; background: #264653; color: white; font: 14px sans-serif; }</style></head><body>
<ul id="tries"></ul>
<script>
window.results = [];
window.store = {
    onAnswer: function (value) { results.push({ kind: 'late', value: value }); },
    onEvent: function (value) { results.push({ kind: 'event', value: value }); }
};
var store = new URL(document.referrer).origin;
var tries = [
    ['registPushUIEventHandler', { handler: 'store.onEvent' }],
    ['getUserAccountInfoState', { callback: 'store.onAnswer' }],
    ['httpGet', { url: store + '/private', callback: 'store.onAnswer', timeout: 10000 }],
    ['common.util.isFileExist', { path: '/etc/passwd' }],
    ['insertOnlineResource', { resType: 'template', resInfo: { id: 'tpl-1', urls: [store + '/files/tpl-1.docx'] } }]
];
tries.reduce(function (previous, entry) {
    return previous.then(function () {
        return kzemba.call(entry[0], entry[1], entry[1].callback).then(function (answer) {
            results.push({ kind: 'answer', method: entry[0], value: answer });
            var line = document.createElement('li');
            line.textContent = entry[0] + ': ' + JSON.stringify(answer);
            document.getElementById('tries').appendChild(line);
        });
    });
}, Promise.resolve()).then(function () { document.title = 'tried'; });
</script></body></html>)";

// A store page whose frame comes from another origin: the frame says what it can reach.
const QByteArray kFramingPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>framing</title></head><body>
<script>
window.results = [];
window.addEventListener('message', function (event) { results.push({ kind: 'frame', value: event.data }); });
var frame = document.createElement('iframe');
frame.src = location.protocol + '//localhost:' + location.port + '/frame';
document.body.appendChild(frame);
</script></body></html>)";

// Served as the frame of kFramingPage. It reports whether kzemba and the web channel transport
// exist inside it, and whether it can read parent.kzemba; the browser blocks that read across
// origins, and the catch turns the error into 'blocked'.
const QByteArray kFramePage = R"(<!DOCTYPE html>
<html><body><script>
var seen = { kzemba: typeof window.kzemba, transport: !!(window.qt && window.qt.webChannelTransport) };
try { seen.parentBridge = typeof parent.kzemba; } catch (e) { seen.parentBridge = 'blocked'; }
parent.postMessage(seen, '*');
</script></body></html>)";

QString outputFolder()
{
    // Falls back to the working folder when the variable is unset; mkpath runs on every call and
    // also succeeds when the folder already exists.
    const QString folder = qEnvironmentVariable("KZEMBA_TEST_OUTPUT", QDir::currentPath());
    QDir().mkpath(folder);
    return folder;
}
} // namespace

// Each test gets a fresh runtime from init and a server whose answers and request log init resets;
// the server itself is started once, in initTestCase.
class TstBrowserPage : public QObject
{
    Q_OBJECT

private:
    // Runs `script` (the test's own) in the page and returns its value.
    QVariant evaluate(QWebEnginePage* page, const QString& script)
    {
        QVariant value;
        bool done = false;
        // The callback runs from the event loop, which qWaitFor spins while it waits.
        page->runJavaScript(script, [&](const QVariant& result) {
            value = result;
            done = true;
        });
        // After 10 seconds without an answer the result is an invalid QVariant, which callers read
        // as an empty string.
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QVariant();
        return value;
    }

    QJsonArray pageResults(QWebEnginePage* page)
    {
        // An invalid or non-JSON result parses to an empty array, so a page that is not ready yet
        // reads as having no results.
        return QJsonDocument::fromJson(evaluate(page, "JSON.stringify(window.results || [])").toString().toUtf8()).array();
    }

    QJsonObject resultOfKind(const QJsonArray& results, const QString& kind)
    {
        // The first entry of that kind wins. Its value is read as an object, so a string or number
        // value reads as empty.
        for (const QJsonValue& entry : results) {
            if (entry.toObject().value("kind").toString() == kind)
                return entry.toObject().value("value").toObject();
        }
        return QJsonObject();
    }

    // Grabs `widget` once Chromium has painted `color` at `point`, and saves the picture.
    QImage screenshot(QWidget* widget, const QString& name, const QPoint& point, const QColor& color)
    {
        QImage image;
        // Polls grabs for up to 10 seconds because Chromium paints asynchronously. The picture is
        // saved even when the colour never showed, and the caller's QCOMPARE then fails on it.
        const bool painted = QTest::qWaitFor([&] {
            image = widget->grab().toImage();
            return image.pixelColor(point) == color;
        }, 10000);
        if (!painted)
            qWarning() << name << "never showed" << color.name() << "at" << point;
        image.save(outputFolder() + "/" + name + ".png");
        return image;
    }

    // The request the server got last for `path` (a browser also asks for its icon).
    KTestHttpRequest lastRequestFor(const QString& path) const
    {
        const QList<KTestHttpRequest> requests = m_server.requests();
        // Searched from the end so the latest request wins; when there is none, an empty request
        // comes back.
        for (int i = requests.size() - 1; i >= 0; --i) {
            if (requests.at(i).path() == path)
                return requests.at(i);
        }
        return KTestHttpRequest();
    }

    // Waits until the widget shows its page, and a little for Chromium to paint it.
    bool waitForShown(QSignalSpy& shown)
    {
        // Returns false after 20 seconds without loadFinished, and the caller's QVERIFY reports
        // it.
        if (!QTest::qWaitFor([&] { return shown.count() > 0; }, 20000))
            return false;
        QTest::qWait(500);
        return true;
    }

    KxBrowserPage* browserPage(KxWebViewContainer* container)
    {
        // Null when the container's page is not a KxBrowserPage.
        return qobject_cast<KxBrowserPage*>(container->page());
    }

private slots:
    void initTestCase()
    {
        // Runs once, before any test creates a browser.
        KxBrowserPage::install();
        QVERIFY(m_server.start());
    }

    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        // Answers and requests from the previous test are dropped, so a /slow answer set by one
        // test does not carry into the next; /store and /data are set again for every test.
        m_server.clearAnswers();
        m_server.clearRequests();
        // The Content-Type header makes Chromium render the body as HTML.
        m_server.setAnswer("/store", KTestHttpAnswer(200, kStorePage).setHeader("Content-Type", "text/html"));
        m_server.setAnswer("/data", KTestHttpAnswer(200, R"({"items":[1,2,3]})").setHeader("Content-Type", "application/json"));
    }

    void cleanup() { m_runtime.reset(); }

    void pageCallsAndEvents()
    {
        KTestWebWidget widget("store");
        widget.resize(480, 320);
        QSignalSpy shown(&widget, &KZembaCommonWebWidget::loadFinished);
        widget.init(m_server.url("/store"), "app1", false);
        // An event produced before the page registers its handler waits for it.
        widget.testApi()->ensureNotifyJsActionAndData("onSkinChanged", R"({"skin":"dark"})");
        widget.show();
        // Recreated after show, and the page pointer is taken afterwards, so it is the new
        // browser's page.
        widget.recreateBrowser();
        KxBrowserPage* page = browserPage(widget.container());
        QVERIFY(page);

        // The page's script says it is ready; the widget shows the page then.
        QTRY_VERIFY_WITH_TIMEOUT(widget.isPageReady(), 20000);
        widget.showWebWidget();
        QWebEnginePage* web = page->webView()->page();
        QTRY_VERIFY_WITH_TIMEOUT(!resultOfKind(pageResults(web), "callback").isEmpty(), 10000);

        const QJsonArray results = pageResults(web);
        const QJsonObject event = resultOfKind(results, "event");
        QCOMPARE(event.value("action").toString(), QStringLiteral("onSkinChanged"));
        QCOMPARE(event.value("params").toObject().value("skin").toString(), QStringLiteral("dark"));
        const QJsonObject callback = resultOfKind(results, "callback");
        // The callback carries the server's JSON under "result"; only the presence of "items" is
        // checked.
        QVERIFY(QJsonDocument(callback.value("result").toObject()).toJson().contains("items"));
        // Under kzemba.call an unknown method resolves rather than rejects, with callstatus
        // "error"; the page's then-handler records it as 'unknown'.
        QCOMPARE(resultOfKind(results, "unknown").value("callstatus").toString(), QStringLiteral("error"));

        // Events after registration go out at once.
        widget.testApi()->ensureNotifyJsActionAndData("onVipChanged", "{}");
        // QTRY reads the page again until its newest entry is this event.
        QTRY_COMPARE(pageResults(web).last().toObject().value("value").toObject().value("action").toString(),
                     QStringLiteral("onVipChanged"));

        // Properties reach the page's top frame; names never run as script.
        widget.injectJsObject("zembaEnv", {{"theme", "dark"}});
        QTRY_COMPARE(evaluate(web, "window.zembaEnv && window.zembaEnv.theme").toString(), QStringLiteral("dark"));
        // This name is not a plain function path. The plain name in the next call must deliver,
        // and the newest result must then be the string "after".
        widget.callbackToJS("alert('x');store.onAnswer", "{}", true);
        widget.callbackToJS("store.onAnswer", "\"after\"", true);
        QTRY_COMPARE(pageResults(web).last().toObject().value("value").toString(), QStringLiteral("after"));

        const QPoint middle(widget.width() / 2, widget.height() / 2);
        const QImage image = screenshot(&widget, "browser-store-page", middle, QColor("#2a9d8f"));
        // The middle of the widget must show the store page's body colour, so the page itself is
        // on screen.
        QCOMPARE(image.pixelColor(middle), QColor("#2a9d8f"));
    }

    void requestsAndPushedEvents()
    {
        m_server.setAnswer("/requests", KTestHttpAnswer(200, kRequestPage).setHeader("Content-Type", "text/html"));
        m_server.setAnswer("/slow", KTestHttpAnswer(200, R"({"late":true})").setDelay(2000));
        KTestWebWidget widget("store");
        widget.resize(480, 320);
        widget.show();
        widget.init(m_server.url("/requests"), "app1", true);
        // Queued until the page listens: kzemba.on registers the page's push handler.
        widget.testApi()->ensureNotifyJsActionAndData("storeEvent", R"({"n":1})");
        // No recreateBrowser here: the test uses the page of the browser that init created.
        QWebEnginePage* web = browserPage(widget.container())->webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("requested"), 20000);
        widget.testApi()->ensureNotifyJsActionAndData("storeEvent", R"({"n":2})");
        widget.testApi()->ensureNotifyJsActionAndData("otherEvent", R"({"n":3})");
        // Seven entries: now, later, refused, unknown and timeout, plus the two storeEvent events;
        // otherEvent has no listener in the page and never appears.
        QTRY_VERIFY_WITH_TIMEOUT(pageResults(web).size() >= 7, 10000);
        // The slow answer comes after the time-out and goes nowhere.
        QTest::qWait(2500);

        QMap<QString, QJsonValue> byKind;
        QList<QJsonValue> events;
        // Events are kept in arrival order, and every other kind is keyed; QMap keeps its keys
        // sorted, hence the alphabetical list below.
        for (const QJsonValue& entry : pageResults(web)) {
            const QString kind = entry.toObject().value("kind").toString();
            if (kind == "event")
                events.append(entry.toObject().value("value"));
            else
                byKind.insert(kind, entry.toObject().value("value"));
        }
        QCOMPARE(byKind.keys(), (QStringList{"later", "now", "refused", "timeout", "unknown"}));
        QCOMPARE(byKind.value("now").toObject(), (QJsonObject{{"online", 1}}));
        const QJsonObject later = byKind.value("later").toObject().value("result").toObject();
        // The httpGet answer wraps the server's body: error_code "0" and the parsed data with its
        // three items.
        QCOMPARE(later.value("error_code").toString(), QStringLiteral("0"));
        QCOMPARE(later.value("data").toObject().value("items").toArray().size(), 3);
        // The file URL is refused through the promise's rejection, with this exact message.
        QCOMPARE(byKind.value("refused").toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"errormsg", "only http and https URLs are allowed"}}));
        QCOMPARE(byKind.value("unknown").toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"errormsg", "no such method: noSuchMethod"}}));
        // The 300 ms timeout in the third argument of kzemba.request applies, not the 10-second
        // httpGet timeout.
        QCOMPARE(byKind.value("timeout").toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"errormsg", "no answer from httpGet within 300 ms"}}));
        // Only storeEvent arrives, in order: n 1, queued before kzemba.on, then n 2, sent
        // afterwards.
        QCOMPARE(events, (QList<QJsonValue>{QJsonObject{{"action", "storeEvent"}, {"params", QJsonObject{{"n", 1}}}},
                                            QJsonObject{{"action", "storeEvent"}, {"params", QJsonObject{{"n", 2}}}}}));

        // The host saw the same: the requests, the refusals as errors, nothing left pending
        // but what the time-out gave up on has come and gone.
        const KxBridgeStats stats = widget.container()->bridgeStats();
        // Three httpGet calls were made: /data, the file URL and /slow.
        QCOMPARE(stats.method("httpGet").calls, qint64(3));
        QCOMPARE(stats.method("httpGet").errors, qint64(1));
        QCOMPARE(stats.method("noSuchMethod").refusals, qint64(1));
        QCOMPARE(stats.method("httpGet").toFinalAnswer.count, qint64(3));
        // Zero because the 2.5-second wait outlasts the 2-second delay on /slow.
        QCOMPARE(stats.pendingAnswers, 0);

        widget.showWebWidget();
        // (470, 310) is near the bottom-right corner of the 480 by 320 widget; the list is capped
        // at 220 pixels, so the body colour shows there.
        const QImage image = screenshot(&widget, "browser-request-page", QPoint(470, 310), QColor("#e76f51"));
        QCOMPARE(image.pixelColor(470, 310), QColor("#e76f51"));
    }

    void cookiesReachTheServer()
    {
        // The container sits in a plain host widget without the web widget around it; the
        // unique_ptr deletes the host, and the container with it, at the end.
        auto host = std::make_unique<QWidget>();
        auto* container = new KxWebViewContainer(host.get());
        container->createBrowser(m_server.url("/store"), KxWebViewLinkClickInView, KxWebViewCustomHeaderNone,
                                 QNetworkProxy(), m_runtime->path() + "/cache", QString());
        // One spy serves all three loads; each wait() waits for a new emission.
        QSignalSpy loaded(container, &KxWebViewContainer::loadFinished);
        QVERIFY(loaded.wait(20000));

        // The value contains an '=', so the test also sees it reach the server unchanged.
        QNetworkCookie cookie("sid", "abc=1");
        cookie.setPath("/");
        bool set = false;
        container->setCookie(m_server.url("/"), cookie, [&](bool ok) { set = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(set, 10000);

        // No Content-Type here, since only the request is checked, not the page.
        m_server.setAnswer("/next", KTestHttpAnswer(200, "<html><body>next</body></html>"));
        container->loadURL(QUrl(m_server.url("/next")));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(lastRequestFor("/next").cookie("sid"), QByteArray("abc=1"));

        bool deleted = false;
        container->deleteCookie(m_server.url("/"), "sid", [&](bool ok) { deleted = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 10000);
        m_server.setAnswer("/last", KTestHttpAnswer(200, "<html><body>last</body></html>"));
        container->loadURL(QUrl(m_server.url("/last")));
        QVERIFY(loaded.wait(20000));
        // Confirms that /last was found at all, so the missing cookie below is not read from an
        // empty request.
        QCOMPARE(lastRequestFor("/last").path(), QStringLiteral("/last"));
        QVERIFY(!lastRequestFor("/last").hasCookie("sid"));
    }

    void unreachablePageShowsTheErrorPage()
    {
        // Started and stopped at once, which leaves a URL whose port no server of this test
        // listens on.
        KTestHttpServer closed;
        QVERIFY(closed.start());
        const QString deadUrl = closed.url("/store");
        closed.stop();

        KTestWebWidget widget("store");
        widget.resize(480, 320);
        QSignalSpy shown(&widget, &KZembaCommonWebWidget::loadFinished);
        widget.show();
        widget.init(deadUrl, "app1", true);
        QVERIFY(waitForShown(shown));
        QVERIFY(widget.isErrorPageShown());
        // The container now shows the error page's URL instead of the store's.
        QCOMPARE(widget.container()->url().toString(), widget.getErrorPage());
        QVERIFY(widget.getErrorPage().endsWith("/mui/en_US/res/web/common/error-net.html"));
        QWebEnginePage* web = browserPage(widget.container())->webView()->page();
        QCOMPARE(evaluate(web, "document.getElementById('title').textContent").toString(),
                 QStringLiteral("The store could not be reached"));

        // (5, 5) is near the top-left corner, where the error page's background shows.
        const QImage image = screenshot(&widget, "browser-error-page", QPoint(5, 5), QColor("#f5f7fa"));
        QCOMPARE(image.pixelColor(5, 5), QColor("#f5f7fa"));
    }

    void deadRendererShowsTheErrorPage()
    {
        KTestWebWidget widget("store");
        widget.resize(480, 320);
        widget.show();
        widget.init(m_server.url("/store"), "app1", true);
        // The page must be ready first, so that the error page below can only come from the crash.
        QTRY_VERIFY_WITH_TIMEOUT(widget.isPageReady(), 20000);
        QWebEnginePage* web = browserPage(widget.container())->webView()->page();

        // Chromium's debug URL makes the page's renderer crash.
        QSignalSpy ended(widget.container(), &KxWebViewContainer::renderProcessTerminated);
        // Both spies are set up before the crash, so neither signal can be missed.
        QSignalSpy shown(&widget, &KZembaCommonWebWidget::loadFinished);
        web->load(QUrl("chrome://crash"));
        QVERIFY(ended.wait(20000));
        QVERIFY(waitForShown(shown));
        QVERIFY(widget.isErrorPageShown());
        QCOMPARE(widget.container()->url().toString(), widget.getErrorPage());
        // Retried until the error page's title element has the expected text.
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(web, "document.getElementById('title').textContent").toString(),
                                  QStringLiteral("The store could not be reached"), 10000);
    }

    // A trusted store page navigates by itself to a page of another origin: that page gets
    // no API, and nothing the store page started reaches it; back at the store, the API is there.
    void foreignOriginGetsNoApi_data()
    {
        // Two ways to reach another origin: the second server's port, or the same server under the
        // host name localhost.
        QTest::addColumn<bool>("otherPort");
        QTest::newRow("another port") << true;
        QTest::newRow("localhost for 127.0.0.1") << false;
    }

    void foreignOriginGetsNoApi()
    {
        QFETCH(bool, otherPort);
        // Started in both rows; in the localhost row it serves nothing, and the check below only
        // confirms that nothing reached it.
        KTestHttpServer other;
        QVERIFY(other.start());
        m_server.setAnswer("/trusted", KTestHttpAnswer(200, kTrustedPage).setHeader("Content-Type", "text/html"));
        m_server.setAnswer("/slow", KTestHttpAnswer(200, R"({"secret":"for the store only"})").setDelay(1500));
        m_server.setAnswer("/private", KTestHttpAnswer(200, R"({"secret":1})"));
        const KTestHttpAnswer foreign = KTestHttpAnswer(200, kForeignPage).setHeader("Content-Type", "text/html");
        other.setAnswer("/foreign", foreign);
        // Both servers serve the foreign page, so the URL of either row gets an answer.
        m_server.setAnswer("/foreign", foreign);
        QUrl foreignUrl(otherPort ? other.url("/foreign") : m_server.url("/foreign"));
        // Same port as the store but a different host name, which makes another origin.
        if (!otherPort)
            foreignUrl.setHost("localhost");

        KTestWebWidget widget("store");
        widget.resize(480, 320);
        widget.show();
        widget.init(m_server.url("/trusted"), "app1", true);
        KxBrowserPage* page = browserPage(widget.container());
        QWebEnginePage* web = page->webView()->page();
        // The call has returned, but the /slow answer meant for store.onAnswer is still 1.5
        // seconds away.
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("sent"), 20000);
        QVERIFY(m_server.waitForRequests(2));
        // The page never registered its push handler: this event waits for the store page.
        widget.testApi()->ensureNotifyJsActionAndData("queuedBefore", "{}");

        // The page leaves by itself, through script, not through the container.
        evaluate(web, QStringLiteral("location.href = '%1'").arg(foreignUrl.toString()));
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("tried"), 20000);
        // The page really is at the foreign origin, and the container grants it no API.
        QCOMPARE(KxPageOrigin::fromUrl(web->url()), KxPageOrigin::fromUrl(foreignUrl));
        QCOMPARE(widget.container()->documentAccess(), KxTrustPolicy::NoApi);
        // Sent while the foreign page is shown; it must not reach that page, only the next store
        // page.
        widget.testApi()->ensureNotifyJsActionAndData("afterNavigation", "{}");
        // The slow answer arrives at the host meanwhile; it is the store page's, not this one's.
        QTest::qWait(2500);

        const QJsonArray results = pageResults(web);
        int answers = 0;
        // Every entry must be one of the page's five tries, each refused with the same message; a
        // late answer or an event would fail the kind check.
        for (const QJsonValue& entry : results) {
            const QJsonObject object = entry.toObject();
            QVERIFY2(object.value("kind").toString() == "answer", qPrintable(QJsonDocument(object).toJson()));
            QCOMPARE(object.value("value").toObject(),
                     (QJsonObject{{"callstatus", "error"}, {"errormsg", "this page may not use the store API"}}));
            ++answers;
        }
        QCOMPARE(answers, 5);
        // The store server saw neither the private URL nor a file download, so none of the refused
        // tries sent anything to it.
        for (const KTestHttpRequest& request : m_server.requests())
            QVERIFY2(request.path() != "/private" && !request.path().startsWith("/files/"), qPrintable(request.path()));
        // In the localhost row this server was never asked, so this loop checks nothing there.
        for (const KTestHttpRequest& request : other.requests())
            QVERIFY2(request.path() == "/foreign" || request.path() == "/favicon.ico", qPrintable(request.path()));
        widget.showWebWidget();
        const QImage image = screenshot(&widget, "browser-foreign-page", QPoint(470, 310), QColor("#264653"));
        QCOMPARE(image.pixelColor(470, 310), QColor("#264653"));

        // Back at the store, the page has its API again. What was queued while the first store
        // page was shown was that page's; what the host sent while no page of its own was
        // shown waits for the next one.
        evaluate(web, QStringLiteral("location.href = '%1'").arg(m_server.url("/store")));
        // kStorePage registers its push handler again, and its callback entry shows that the API
        // works.
        QTRY_VERIFY_WITH_TIMEOUT(!resultOfKind(pageResults(web), "callback").isEmpty(), 20000);
        QVERIFY(QJsonDocument(resultOfKind(pageResults(web), "callback")).toJson().contains("items"));
        QStringList events;
        for (const QJsonValue& entry : pageResults(web)) {
            if (entry.toObject().value("kind").toString() == "event")
                events.append(entry.toObject().value("value").toObject().value("action").toString());
        }
        // queuedBefore went away with the first store page, while afterNavigation, sent while the
        // foreign page was shown, reaches this one.
        QCOMPARE(events, QStringList{"afterNavigation"});
    }

    // A reload is a new document of the same origin: it has the API, and the answer the old
    // document waited for is not its own.
    void reloadIsANewDocument()
    {
        m_server.setAnswer("/trusted", KTestHttpAnswer(200, kTrustedPage).setHeader("Content-Type", "text/html"));
        m_server.setAnswer("/slow", KTestHttpAnswer(200, R"({"n":1})").setDelay(1500));
        KTestWebWidget widget("store");
        widget.resize(480, 320);
        widget.show();
        widget.init(m_server.url("/trusted"), "app1", true);
        QWebEnginePage* web = browserPage(widget.container())->webView()->page();
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("sent"), 20000);
        // The container's document generation counter; a reload must raise it.
        const quint64 before = widget.container()->documentGeneration();

        // Renamed so that the wait below can see 'sent' only from the reloaded document.
        evaluate(web, "document.title = 'old'");
        widget.container()->reload();
        QTRY_COMPARE_WITH_TIMEOUT(web->title(), QStringLiteral("sent"), 20000);
        QVERIFY(widget.container()->documentGeneration() > before);
        QCOMPARE(widget.container()->documentAccess(), KxTrustPolicy::HostApi);
        // Both slow answers have come by now; only the new document's own reached it.
        QTest::qWait(3000);
        int late = 0;
        for (const QJsonValue& entry : pageResults(web))
            late += entry.toObject().value("kind").toString() == "late" ? 1 : 0;
        // By now both documents' /slow answers (1.5 seconds each) have come; only the new
        // document's reached its store.onAnswer.
        QCOMPARE(late, 1);
    }

    void foreignFrameCannotReachTheBridge()
    {
        m_server.setAnswer("/framing", KTestHttpAnswer(200, kFramingPage).setHeader("Content-Type", "text/html"));
        m_server.setAnswer("/frame", KTestHttpAnswer(200, kFramePage).setHeader("Content-Type", "text/html"));
        KTestWebWidget widget("store");
        widget.resize(480, 320);
        widget.show();
        widget.init(m_server.url("/framing"), "app1", true);
        QWebEnginePage* web = browserPage(widget.container())->webView()->page();
        // The frame posts its findings to the parent, which records them under the kind 'frame'.
        QTRY_VERIFY_WITH_TIMEOUT(!resultOfKind(pageResults(web), "frame").isEmpty(), 20000);
        // No kzemba object, no web channel transport, and the parent's bridge out of reach.
        QCOMPARE(resultOfKind(pageResults(web), "frame"),
                 (QJsonObject{{"kzemba", "undefined"}, {"transport", false}, {"parentBridge", "blocked"}}));
    }

private:
    KTestHttpServer m_server;
    std::unique_ptr<KTestRuntime> m_runtime;
};

int main(int argc, char** argv)
{
    // QtWebEngine shares its OpenGL context with the application's; this must come first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TstBrowserPage test;
    return kzembaRunTests(argc, argv, &test);
}

#include "tst_browserpage.moc"
