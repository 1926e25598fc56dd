// Trust follows the document: every committed main-frame document gets a generation and
// an access decided for its origin by the host's trust policy; calls of documents that
// are gone, and answers for them, go nowhere.
#include "ktestapplication.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include <vdllite/kxcommonjsapi.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QtTest>

#include <functional>

namespace {

// A JS API object that says who it is and keeps what its calls leave for later.
class KTrustTestApi : public vdllite::KxCommonJsApi
{
    Q_OBJECT
public:
    // The tag is what whoami answers with, so a test can tell from an answer alone whether a
    // document was given the host object or the restricted one.
    KTrustTestApi(KxWebViewContainer* container, const QString& tag)
        : vdllite::KxCommonJsApi(container)
        , m_tag(tag)
    {
    }
    QWidget* widgetParent() override { return nullptr; }

    // Counts every call that reached this object; tests compare it to show that refused, dropped
    // or still-waiting calls never got here.
    int calls = 0;
    // Contexts kept by later and not yet answered; answerSaved takes them all, and each one still
    // carries the generation of the document that asked.
    QList<KxWebViewJSContext> saved;
    // Generations passed to documentChanged, in the order they came; a test compares the last one
    // with the container's current generation.
    QList<quint64> changes;

public slots:
    // Answers at once with the tag, which who() turns back into a string for comparison.
    void whoami(KxWebViewJSContext& context)
    {
        ++calls;
        context.result()["who"] = m_tag.toStdString();
    }
    // Answers later, both through the saved context and through the named callback "cb".
    void later(KxWebViewJSContext& context)
    {
        // Setting no result and keeping a copy leaves the call open until answerSaved answers it.
        ++calls;
        saved.append(context);
    }

protected:
    // Records the generation before handing over, so the base class still does its own work on
    // every change.
    void documentChanged(quint64 generation, bool leftOwnDocument) override
    {
        changes.append(generation);
        vdllite::KxCommonJsApi::documentChanged(generation, leftOwnDocument);
    }

private:
    QString m_tag;
};

// A host check whose verdicts the test gives.
struct KScriptedCheck
{
    // Hosts are compared whole: "a.store.example" passes only if listed itself, and the port plays
    // no part.
    QStringList trustedHosts;        // answered at once
    bool answerLater = false;        // keep the verdict for the test to give
    // Every URL put to the check, in order; accessByOrigin uses it to show that only https URLs
    // are ever asked.
    QList<QUrl> asked;
    // Verdict callbacks held while answerLater is set; tests call them by position, first for the
    // oldest check.
    QList<std::function<void(bool)>> pending;

    // The closure captures this, so the check must outlive every policy given the function;
    // m_check is a member of the test object for that reason.
    KxTrustPolicy::HostCheck function()
    {
        return [this](const QUrl& url, std::function<void(bool)> verdict) {
            asked.append(url);
            if (answerLater)
                pending.append(verdict);
            else
                verdict(trustedHosts.contains(url.host()));
        };
    }
};

// Turns an answer into the responding object's tag or "error: " plus its message; a null answer
// gives an empty string.
QString who(const QJsonValue& answer)
{
    const QJsonObject object = answer.toObject();
    if (object.value("callstatus").toString() == "error")
        return "error: " + object.value("errormsg").toString();
    return object.value("who").toString();
}

const char kStore[] = "http://127.0.0.1:8000/store/index.html";

} // namespace

// Each test gets a fresh runtime, host, pair of API objects and check from init, so nothing
// carries over between tests.
class TstDocumentTrust : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }
    KxWebViewContainer* container() const { return m_host->container(); }

    // Answers the saved contexts and their named callbacks now.
    void answerSaved()
    {
        // Exchanging with an empty list answers each saved context at most once; a context saved
        // from now on waits for the next call.
        for (KxWebViewJSContext context : std::exchange(m_api->saved, {})) {
            context.result()[g_str_callstatus] = g_str_ok;
            // The result and the callback below are two separate deliveries, which is why
            // navigationStorm counts two per answered call.
            m_api->publishResult(context);
            // Sent with the asking document's generation, so it reaches the page only while that
            // document is still shown.
            m_api->callbackToDocument(context.generation(), "cb", "{\"late\":true}", false);
        }
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        m_host = std::make_unique<KTestPageHost>();
        // The host object is the normal API and the restricted one is the fallback a policy may
        // give untrusted documents.
        m_api = new KTrustTestApi(container(), "host");
        m_restricted = new KTrustTestApi(container(), "restricted");
        container()->setJsApiObject(m_api);
        container()->setRestrictedJsApiObject(m_restricted);
        // Reset rather than rebuilt elsewhere: the check's closures point at this member, so its
        // lists must start empty each test.
        m_check = KScriptedCheck();
        m_check.trustedHosts = QStringList{"store.example", "cdn.store.example"};
    }

    void cleanup()
    {
        // Torn down in the reverse order of init, host before runtime.
        m_host.reset();
        m_runtime.reset();
    }

    // An origin keeps scheme, lower-cased host and any non-default port, and drops path, query and
    // fragment; schemes without a host, and URLs with none, give "null".
    void origins_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("default port") << "https://Store.Example/a?b#c" << "https://store.example";
        QTest::newRow("explicit default port") << "https://store.example:443/" << "https://store.example";
        QTest::newRow("other port") << "http://127.0.0.1:8001/x" << "http://127.0.0.1:8001";
        QTest::newRow("ipv6") << "http://[::1]:9000/" << "http://[::1]:9000";
        QTest::newRow("qrc") << "qrc:/vdllite/kxerrorpage.html" << "qrc:";
        QTest::newRow("file") << "file:///tmp/page.html" << "file://";
        QTest::newRow("about:blank") << "about:blank" << "null";
        QTest::newRow("data") << "data:text/html,<p>x</p>" << "null";
        QTest::newRow("javascript") << "javascript:alert(1)" << "null";
        QTest::newRow("http without host") << "http:///nohost" << "null";
        QTest::newRow("nothing") << "" << "null";
    }

    void origins()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(KxPageOrigin::fromUrl(QUrl(url)).toString(), origin);
    }

    void originsCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same origin, other path") << "http://127.0.0.1:8000/a" << "http://127.0.0.1:8000/b?c" << true;
        QTest::newRow("port") << "http://127.0.0.1:8000/" << "http://127.0.0.1:8001/" << false;
        QTest::newRow("host name for the same address") << "http://127.0.0.1:8000/" << "http://localhost:8000/" << false;
        QTest::newRow("scheme") << "http://store.example/" << "https://store.example/" << false;
        QTest::newRow("implicit and explicit port") << "https://store.example/" << "https://store.example:443/" << true;
        QTest::newRow("host case") << "https://STORE.example/" << "https://store.example/" << true;
        QTest::newRow("subdomain") << "https://store.example/" << "https://a.store.example/" << false;
        // Opaque origins never equal one another, even when built from the same text.
        QTest::newRow("opaque is never the same") << "about:blank" << "about:blank" << false;
    }

    void originsCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(KxPageOrigin::fromUrl(QUrl(a)) == KxPageOrigin::fromUrl(QUrl(b)), same);
    }

    // The host loads the store page, which then navigates on its own to `next`.
    void accessByOrigin_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("pinned");
        QTest::addColumn<bool>("checks");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QString>("expected");

        // The refusal text a document gets when the policy grants it no object.
        const QString none = "error: this page may not use the store API";
        QTest::newRow("same origin") << "http://127.0.0.1:8000/store/other.html" << "" << true << false << "host";
        QTest::newRow("other port") << "http://127.0.0.1:8001/" << "" << true << true << none;
        QTest::newRow("localhost for 127.0.0.1") << "http://localhost:8000/store/index.html" << "" << true << true << none;
        QTest::newRow("https of the same host") << "https://127.0.0.1:8000/" << "" << true << false << none;
        QTest::newRow("https host passing the check") << "https://store.example/app" << "" << true << false << "host";
        // The check sees the host only, so a port other than 443 still passes.
        QTest::newRow("https host passing, other port") << "https://cdn.store.example:8443/" << "" << true << false << "host";
        QTest::newRow("https host failing the check") << "https://evil.example/" << "" << true << false << none;
        QTest::newRow("failing, restricted allowed") << "https://evil.example/" << "" << true << true << "restricted";
        QTest::newRow("https without a check") << "https://store.example/" << "" << false << false << none;
        QTest::newRow("https without a check, restricted") << "https://store.example/" << "" << false << true << "restricted";
        // Plain http is never put to the check, so even with restricted allowed the answer stays a
        // refusal.
        QTest::newRow("plain http is never checked") << "http://store.example/" << "" << true << true << none;
        QTest::newRow("pinned http") << "http://127.0.0.1:9000/local.html" << "http://127.0.0.1:9000" << true << false << "host";
        QTest::newRow("pinned local page") << "qrc:/store/index.html" << "qrc:/" << false << false << "host";
        QTest::newRow("about:blank") << "about:blank" << "" << true << true << none;
        QTest::newRow("data URL") << "data:text/html,<script></script>" << "" << true << true << none;
    }

    void accessByOrigin()
    {
        QFETCH(QString, next);
        QFETCH(QString, pinned);
        QFETCH(bool, checks);
        QFETCH(bool, restricted);
        QFETCH(QString, expected);

        KxTrustPolicy policy;
        if (!pinned.isEmpty())
            policy.pin(QUrl(pinned));
        if (checks)
            policy.hostCheck = m_check.function();
        // Decides what a document that is neither trusted nor passing the check gets: the
        // restricted object or nothing.
        policy.untrusted = restricted ? KxTrustPolicy::RestrictedApi : KxTrustPolicy::NoApi;
        container()->setTrustPolicy(policy);

        // A host load of the store gives the host object before the page moves on by itself.
        container()->loadURL(QUrl(kStore));
        QCOMPARE(who(page()->call("whoami")), QString("host"));
        const quint64 before = container()->documentGeneration();

        // The page navigates by itself: no host load.
        container()->commitDocument(QUrl(next));
        // A committed document always advances the generation by exactly one, even for the same
        // origin.
        QCOMPARE(container()->documentGeneration(), before + 1);
        QCOMPARE(who(page()->call("whoami")), expected);
        // Only https origins are ever put to the check.
        for (const QUrl& asked : qAsConst(m_check.asked))
            QCOMPARE(asked.scheme(), QString("https"));

        // Going back to the store gives the host's API again.
        container()->commitDocument(QUrl(kStore));
        // Trust is decided again per document, so returning to the store origin restores the host
        // object.
        QCOMPARE(who(page()->call("whoami")), QString("host"));
    }

    void hostLoadsNeedNotBeTrusted()
    {
        KxTrustPolicy policy;
        // With loaded origins not trusted, the http load gets nothing and only the https host that
        // passes the check gets the host object; one call reaches the object.
        policy.trustLoadedOrigins = false;
        policy.hostCheck = m_check.function();
        container()->setTrustPolicy(policy);
        container()->loadURL(QUrl("http://127.0.0.1:8000/"));
        QCOMPARE(who(page()->call("whoami")), QString("error: this page may not use the store API"));
        container()->loadURL(QUrl("https://store.example/"));
        QCOMPARE(who(page()->call("whoami")), QString("host"));
        QCOMPARE(m_api->calls, 1);
    }

    void callsOfAGoneDocumentAreRefused()
    {
        container()->loadURL(QUrl(kStore));
        const quint64 first = container()->documentGeneration();
        QCOMPARE(who(page()->callFromDocument(first, "whoami")), QString("host"));
        // Same URL, same origin, yet a new generation: the first document's calls are now refused.
        container()->loadURL(QUrl(kStore)); // same origin, new document
        QCOMPARE(who(page()->callFromDocument(first, "whoami")), QString("error: the page has changed"));
        // Zero and a generation never issued are refused like a gone one.
        QCOMPARE(who(page()->callFromDocument(0, "whoami")), QString("error: the page has changed"));
        QCOMPARE(who(page()->callFromDocument(first + 7, "whoami")), QString("error: the page has changed"));
        // Only the very first call reached the object.
        QCOMPARE(m_api->calls, 1);
        QCOMPARE(who(page()->call("whoami")), QString("host"));
    }

    void answersBelongToTheDocumentThatAsked_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("same origin") << "http://127.0.0.1:8000/store/next.html";
        QTest::newRow("foreign origin") << "http://127.0.0.1:8001/";
        QTest::newRow("reload") << "";
    }

    void answersBelongToTheDocumentThatAsked()
    {
        QFETCH(QString, next);
        container()->loadURL(QUrl(kStore));
        page()->call("later", {}, "cb");
        QCOMPARE(m_api->saved.size(), 1);
        // An empty row means a reload, which makes a new document without a new URL.
        if (next.isEmpty())
            container()->reload();
        else
            container()->commitDocument(QUrl(next));
        // The object has been told of the new generation before the old answers arrive.
        QCOMPARE(m_api->changes.last(), container()->documentGeneration());
        answerSaved();
        // Both the result and the callback of the gone document are dropped.
        QVERIFY(page()->deliveries().isEmpty());

        // What the new document asks for it gets.
        page()->call("later", {}, "cb");
        answerSaved();
        // Under a foreign origin the call goes to another object or is refused, so m_api saved
        // nothing and no answer is delivered.
        const bool granted = container()->documentJsApiObject() == m_api;
        // Two deliveries: the result and the callback of the one call.
        QCOMPARE(page()->deliveries().size(), granted ? 2 : 0);
    }

    void eventsGoOnlyToDocumentsOfTheObject()
    {
        container()->loadURL(QUrl(kStore));
        m_api->callbackToJS("onEvent", "{}", true);
        m_restricted->callbackToJS("onEvent", "{}", true);
        // Only the host object's event reaches the store document; the restricted object's goes
        // nowhere.
        QCOMPARE(page()->deliveriesTo("onEvent").size(), 1);

        container()->commitDocument(QUrl("http://127.0.0.1:8001/"));
        m_api->callbackToJS("onEvent", "{}", true);
        m_restricted->callbackToJS("onEvent", "{}", true);
        // The count stays at one: after the move to another origin, neither object's event is
        // delivered here.
        QCOMPARE(page()->deliveriesTo("onEvent").size(), 1);
    }

    void callsWaitForTheCheck_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("passes") << true << "host";
        QTest::newRow("fails") << false << "error: this page may not use the store API";
    }

    void callsWaitForTheCheck()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, expected);
        m_check.answerLater = true;
        KxTrustPolicy policy;
        policy.hostCheck = m_check.function();
        container()->setTrustPolicy(policy);
        container()->commitDocument(QUrl("https://store.example/"));
        QVERIFY(container()->isDocumentDeciding());

        // While the check is open a call gets no immediate answer; it is held for the verdict.
        QVERIFY(page()->call("whoami").isNull());
        QVERIFY(page()->lastCallDeferred());
        const qint64 first = page()->lastCallId();
        page()->call("whoami");
        const qint64 second = page()->lastCallId();
        QCOMPARE(m_api->calls, 0);
        QVERIFY(page()->deliveries().isEmpty());

        QCOMPARE(m_check.pending.size(), 1);
        m_check.pending.first()(trusted);
        // Only the first verdict counts; calling the same callback again delivers nothing more.
        m_check.pending.first()(!trusted); // a second verdict changes nothing
        // Both held calls are answered once the verdict comes, in the order they were made.
        QCOMPARE(page()->deliveries().size(), 2);
        QCOMPARE(page()->deliveries().at(0).kind, KxPageDelivery::Answer);
        QCOMPARE(page()->deliveries().at(0).contextId, first);
        QCOMPARE(page()->deliveries().at(1).contextId, second);
        QCOMPARE(who(page()->deliveries().at(0).json()), expected);
        // After the verdict, calls are answered directly with the same outcome.
        QCOMPARE(who(page()->call("whoami")), expected);
    }

    void waitingCallsOfAGoneDocumentAreDropped()
    {
        m_check.answerLater = true;
        KxTrustPolicy policy;
        policy.hostCheck = m_check.function();
        container()->setTrustPolicy(policy);
        container()->commitDocument(QUrl("https://store.example/"));
        page()->call("whoami");
        // The new document starts a second check, so pending now holds two verdicts.
        container()->commitDocument(QUrl("https://store.example/other"));
        // The old document's verdict comes; it is nobody's any more.
        m_check.pending.first()(true);
        QVERIFY(page()->deliveries().isEmpty());
        QVERIFY(container()->isDocumentDeciding());
        // This verdict belongs to the new document, but the waiting call was the old one's, so
        // nothing is delivered.
        m_check.pending.last()(true);
        QVERIFY(page()->deliveries().isEmpty());
        QCOMPARE(m_api->calls, 0);
    }

    void checkThatNeverAnswersTimesOut()
    {
        m_check.answerLater = true;
        KxTrustPolicy policy;
        policy.hostCheck = m_check.function();
        // After 50 ms without a verdict the document is treated as untrusted, here with the
        // restricted object.
        policy.hostCheckTimeoutMs = 50;
        policy.untrusted = KxTrustPolicy::RestrictedApi;
        container()->setTrustPolicy(policy);
        container()->commitDocument(QUrl("https://slow.example/"));
        page()->call("whoami");
        // 2000 ms is only an outer bound; the 50 ms time-out should answer well before.
        QTRY_VERIFY_WITH_TIMEOUT(!page()->deliveries().isEmpty(), 2000);
        QCOMPARE(who(page()->deliveries().first().json()), QString("restricted"));
        // A verdict after the time-out is too late.
        m_check.pending.first()(true);
        QCOMPARE(who(page()->call("whoami")), QString("restricted"));
    }

    void waitingCallsAreBounded()
    {
        m_check.answerLater = true;
        KxTrustPolicy policy;
        policy.hostCheck = m_check.function();
        container()->setTrustPolicy(policy);
        container()->commitDocument(QUrl("https://store.example/"));
        for (int i = 0; i < KxWebViewContainer::kMaxDeferredCalls; ++i)
            page()->call("whoami");
        // One call past the limit is refused at once instead of being held.
        QCOMPARE(who(page()->call("whoami")), QString("error: too many calls while the page is being checked"));
        m_check.pending.first()(true);
        // Exactly the held calls are delivered and reach the object; the refused one does not.
        QCOMPARE(page()->deliveries().size(), KxWebViewContainer::kMaxDeferredCalls);
        QCOMPARE(m_api->calls, KxWebViewContainer::kMaxDeferredCalls);
    }

    void refusalAndVerdictAreLogged()
    {
        container()->loadURL(QUrl(kStore));
        container()->commitDocument(QUrl("http://127.0.0.1:8001/x"));
        page()->call("whoami");
        page()->call("whoami");
        int refusals = 0;
        bool verdict = false;
        for (const KTestLogRecord& record : m_runtime->logRecords()) {
            if (record.module != "KxWebViewContainer")
                continue;
            // Two refused calls from the same document leave one refusal in the log.
            refusals += record.message.contains("may not use the store API") ? 1 : 0;
            // The verdict line names the origin and what it was given.
            verdict = verdict || record.message.contains("of http://127.0.0.1:8001: no API");
        }
        QCOMPARE(refusals, 1);
        QVERIFY(verdict);
    }

    // A page that navigates on and on while its calls wait for answers: nothing reaches a
    // document that did not ask, and nothing is left over.
    void navigationStorm()
    {
        container()->loadURL(QUrl(kStore));
        int expected = 0;
        for (int i = 0; i < 1000; ++i) {
            // Every third document is foreign, on one of seven ports from 9000; e.g. i = 10 gives
            // port 9003.
            const bool foreign = i % 3 == 1;
            container()->commitDocument(QUrl(foreign ? QString("http://127.0.0.1:%1/").arg(9000 + i % 7) : QString(kStore)));
            page()->call("later", {}, "cb");
            // The previous generation is gone, so this call is refused and never saved.
            page()->callFromDocument(container()->documentGeneration() - 1, "later", {}, "cb");
            // On i = 0 and 5 the store document is shown and two deliveries are expected; on i =
            // 10 it is foreign and none are.
            if (i % 5 == 0) {
                // Answered while the document is still shown: delivered (twice: result and callback).
                expected += foreign ? 0 : 2;
                answerSaved();
            }
        }
        // Calls saved after the last answering pass belong to documents now gone, so this pass
        // delivers nothing.
        container()->commitDocument(QUrl(kStore));
        answerSaved();
        QCOMPARE(page()->deliveries().size(), expected);
        for (const KxPageDelivery& delivery : page()->deliveries())
            QCOMPARE(delivery.function, QString("cb"));
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    KTrustTestApi* m_api = nullptr;
    KTrustTestApi* m_restricted = nullptr;
    KScriptedCheck m_check;
};

KZEMBA_TEST_MAIN(TstDocumentTrust)
#include "tst_documenttrust.moc"
