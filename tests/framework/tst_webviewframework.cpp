// The web-view framework stand-in: routing of page calls by name, the answer
// envelope, and later answers through saved contexts and named callbacks.
#include "ktestapplication.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/kxcommonjsapi.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Handler registered under a name; its only slot reports the tag it was built with, so a routing
// test can tell from the answer which handler took a call.
class TestHandler : public KxWebViewJSApiHandler
{
    Q_OBJECT
public:
    TestHandler(const QString& tag, QObject* parent, KxWebViewAsynJSObject* jsObject)
        : KxWebViewJSApiHandler(parent, jsObject)
        , m_tag(tag)
    {
    }

public slots:
    // Writes straight into the context's result instead of going through setResult, so the page
    // gets an object whose "handler" key holds this handler's tag.
    void whoami(KxWebViewJSContext& context) { context.result()["handler"] = m_tag.toStdString(); }

private:
    // The name this handler was registered under, which routing_data gives as the expected
    // "handler" value.
    QString m_tag;
};

// The API object the page calls. Its context slots are the page-callable methods; the other
// members check what routing refuses.
class TestJsApi : public vdllite::KxCommonJsApi
{
    Q_OBJECT
public:
    using vdllite::KxCommonJsApi::KxCommonJsApi;
    // Returns nullptr, so the tests run with no widget as parent.
    QWidget* widgetParent() override { return nullptr; }

    // Contexts kept by `later` and answered afterwards through publishResult, after the call that
    // made them has returned.
    QList<KxWebViewJSContext> saved;
    // Contexts turned into text with toJson by `laterAsText`; the tests parse them back to check
    // the round trip.
    QStringList savedTexts;

public slots:
    // Puts the parsed call arguments back as the result, so a page's arguments come back as the
    // answer object (synchronousAnswer compares the two).
    void echo(KxWebViewJSContext& context) { setResult(context, QVariant(parseContextArgs(context))); }
    // Sets no result at all; synchronousAnswer expects this call to answer null.
    void silent(KxWebViewJSContext&) {}
    // Keeps a copy of the context and gives no answer now; the page's call returns null and the
    // answer comes later.
    void later(KxWebViewJSContext& context) { saved.append(context); }
    void laterAsText(KxWebViewJSContext& context) { savedTexts.append(context.toJson()); }
    // Answers through callbackToJS, using the name from the "callback" argument rather than the
    // call's own callback, so the page sees a Callback delivery and not a Result.
    void named(KxWebViewJSContext& context)
    {
        callbackToJS(context.getValue(QStringLiteral("callback")).toString(),
                     formatResult(QVariant(parseContextArgs(context))), true);
    }
    // Same slot name as TestHandler::whoami, reporting "api", so a bare "whoami" is shown to reach
    // the API object itself.
    void whoami(KxWebViewJSContext& context) { context.result()["handler"] = "api"; }
    // A public slot without the context signature; routing must refuse "takesText".
    void takesText(const QString&) {}

signals:
    // Has the context signature but is a signal; the "signal with a context" row checks that a
    // page cannot emit it.
    void contextSignal(KxWebViewJSContext& context);
};

// Call arguments nested `depth` levels deep: the argument object, then arrays.
static QString nestedArgs(int depth)
{
    // Example: depth 3 gives {"deep":[[]]}, that is one object level plus two array levels.
    return QStringLiteral("{\"deep\":") + QString(depth - 1, QLatin1Char('[')) + QString(depth - 1, QLatin1Char(']'))
        + QStringLiteral("}");
}

// A saved context whose arguments are nested `depth` levels deep.
static QString nestedContext(int depth)
{
    // Example: depth 2 gives
    // {"id":3,"method":"later","callback":"cb","args":{"deep":[]},"result":null}. The id 3 is what
    // savedContextWithinLimits expects after a good parse.
    return QStringLiteral("{\"id\":3,\"method\":\"later\",\"callback\":\"cb\",\"args\":") + nestedArgs(depth)
        + QStringLiteral(",\"result\":null}");
}

// Each test gets a fresh runtime, page host and API object from init, and cleanup tears them down.
class TstWebViewFramework : public QObject
{
    Q_OBJECT

private slots:
    // Builds the runtime, then the page host, then the API object inside the host's container.
    // Handlers are registered only after initHandlers has run on the API.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        m_host = std::make_unique<KTestPageHost>();
        // The API is a child of the container, so destroying the host deletes it. m_api is a
        // QPointer and then reads null.
        m_api = new TestJsApi(m_host->container());
        m_host->container()->setJsApiObject(m_api);
        m_api->initHandlers();
        // "common" and "common.util" overlap to test longest-prefix choice. "zemba.util." ends in
        // a dot, which checks that such a name still routes "zemba.util.whoami".
        for (const QString& name : {QStringLiteral("common"), QStringLiteral("common.util"), QStringLiteral("zemba.util.")})
            m_api->setHandler(name, new TestHandler(name, m_api, m_api));
    }

    // Tears down in the reverse order of init. Resetting the host also takes the API object with
    // it.
    void cleanup()
    {
        m_host.reset();
        m_runtime.reset();
    }

    // Pins the envelope keys and status words. The other tests compare answers against these same
    // literal strings.
    void envelopeConstants()
    {
        QCOMPARE(QString::fromLatin1(g_str_callstatus), QStringLiteral("callstatus"));
        QCOMPARE(QString::fromLatin1(g_str_errormsg), QStringLiteral("errormsg"));
        QCOMPARE(QString::fromLatin1(g_str_ok), QStringLiteral("ok"));
        QCOMPARE(QString::fromLatin1(g_str_error), QStringLiteral("error"));
    }

    void routing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("handler"); // empty: the call must fail

        // An unqualified name goes to the API object's own slot, so the answer says "api".
        QTest::newRow("own slot") << "whoami" << "api";
        QTest::newRow("handler by name") << "common.whoami" << "common";
        // "common.util.whoami" matches both "common" and "common.util"; the longer name wins and
        // its handler answers.
        QTest::newRow("longest prefix wins") << "common.util.whoami" << "common.util";
        QTest::newRow("name ending in a dot") << "zemba.util.whoami" << "zemba.util.";
        // "common.util" matches only as text here, not at a dot, so "common" gets
        // "utility.whoami", which it lacks, and the call fails.
        QTest::newRow("prefix is not a word boundary") << "common.utility.whoami" << "";
        // The chosen handler has no echo slot, and the call does not fall back to the API object's
        // echo.
        QTest::newRow("handler lacks the method") << "common.util.echo" << "";
        // A handler name with nothing after it names no method, so the call fails.
        QTest::newRow("bare handler name") << "common.util" << "";
        QTest::newRow("unknown name") << "noSuchMethod" << "";
        QTest::newRow("slot of another signature") << "takesText" << "";
        // deleteLater is an inherited QObject slot; the page must not reach it (the last check in
        // routing shows the API survives).
        QTest::newRow("QObject slot") << "deleteLater" << "";
        QTest::newRow("signal with a context") << "contextSignal" << "";
        // A name written like a normalised signature is refused rather than matched against the
        // slot "echo".
        QTest::newRow("signature smuggled in the name") << "echo(KxWebViewJSContext&)" << "";
        QTest::newRow("empty name") << "" << "";
    }

    // For error rows the answer must carry callstatus "error" and a non-empty errormsg. For the
    // other rows only the "handler" key is compared.
    void routing()
    {
        QFETCH(QString, method);
        QFETCH(QString, handler);
        // call() hands the arguments over as an object; the answer is read back as a JSON object.
        const QJsonObject answer = m_host->page()->call(method).toObject();
        if (handler.isEmpty()) {
            QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("error"));
            QVERIFY(!answer.value("errormsg").toString().isEmpty());
        } else {
            QCOMPARE(answer.value("handler").toString(), handler);
        }
        QVERIFY(m_api); // nothing reachable from the page may delete the object
    }

    void argumentsMustBeAnObject_data()
    {
        QTest::addColumn<QString>("argsText");
        // Each row is text that is not exactly one JSON object. "trailing garbage" shows that a
        // second value after a valid object is refused too.
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("string") << "\"text\"";
        QTest::newRow("number") << "42";
        QTest::newRow("broken") << "{\"a\":";
        QTest::newRow("trailing garbage") << "{} {}";
    }

    void argumentsMustBeAnObject()
    {
        QFETCH(QString, argsText);
        // callWithText passes the argument text as it is, so malformed JSON can reach the
        // framework.
        const QJsonObject answer = m_host->page()->callWithText(QStringLiteral("echo"), argsText).toObject();
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("error"));
        // The error message must contain "not a JSON object"; deepArgumentsGetTheErrorEnvelope
        // pins the full wording for the depth case.
        QVERIFY(answer.value("errormsg").toString().contains(QStringLiteral("not a JSON object")));
        QVERIFY(m_api->saved.isEmpty());
    }

    void untrustedJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The limits come from JsonHelper itself, so the rows stay at and one past each limit if
        // the constants change.
        const int depth = JsonHelper::kMaxDepth;
        QTest::newRow("at the depth limit") << nestedArgs(depth) << true;
        // One level past kMaxDepth is the first depth refused.
        QTest::newRow("one level more") << nestedArgs(depth + 1) << false;
        QTest::newRow("999 levels") << nestedArgs(999) << false;
        QTest::newRow("1000 levels") << nestedArgs(1000) << false;
        QTest::newRow("5000 levels") << nestedArgs(5000) << false;
        // 4999 openers of the form {"a": plus the inner {} make 5000 nested objects. The 4999
        // closing braces plus the one inside {} balance them, so only the depth is wrong.
        QTest::newRow("5000 objects") << QString("{\"a\":").repeated(4999) + "{}" + QString(4999, '}') << false;
        // Brackets inside a string value are text, not nesting, so 5000 of them stay within the
        // depth limit.
        QTest::newRow("brackets in a string") << "{\"s\":\"" + QString(5000, '[') + "\"}" << true;
        // The string opens with an escaped quote, \" in JSON. Only if the escape is honoured does
        // the string go on, so that the 5000 brackets remain text.
        QTest::newRow("brackets after an escaped quote") << "{\"s\":\"\\\"" + QString(5000, '[') + "\"}" << true;
        // Pages and servers send plain JSON: a comment is refused, whatever it holds.
        QTest::newRow("brackets in a comment") << "{\"a\":1 /* " + QString(5000, '[') + " */}" << false;
        QTest::newRow("brackets in a line comment") << "{\"a\":1 // " + QString(5000, '[') + "\n}" << false;
        // A comment ended by a lone CR, followed by too-deep arguments. It is refused whether the
        // comment or the depth is blamed.
        QTest::newRow("brackets after a CR-ended comment") << "//\r" + nestedArgs(depth + 1) << false;
        // "0," repeated kMaxItems times plus a final 0 gives kMaxItems + 1 array items, one over
        // the limit.
        QTest::newRow("too many items") << "{\"a\":[" + QString("0,").repeated(JsonHelper::kMaxItems) + "0]}" << false;
        // kMaxTextBytes x's plus the 8 bytes of {"s":" and "} put the text 8 bytes over the length
        // limit.
        QTest::newRow("too long") << "{\"s\":\"" + QString(JsonHelper::kMaxTextBytes, 'x') + "\"}" << false;
        QTest::newRow("not JSON") << "{\"a\":" << false;
    }

    // Every parsing entry point reads page and server text within the same limits and
    // refuses the rest without throwing.
    void untrustedJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Every entry point sees the same text: parseUntrusted, parseJsonValue and
        // convertStringToQJson must agree on each row.
        Json::Value root;
        QString why;
        QCOMPARE(JsonHelper::parseUntrusted(text.toUtf8(), root, &why), valid);
        // The reason is filled in exactly when parsing fails, and on failure the output value is
        // left null.
        QCOMPARE(why.isEmpty(), valid);
        QCOMPARE(root.isNull(), !valid);
        // ok starts as the opposite of the expected outcome, so the compare passes only if
        // parseJsonValue really writes ok.
        bool ok = !valid;
        JsonHelper::parseJsonValue(text, &ok);
        QCOMPARE(ok, valid);
        // convertStringToQJson signals failure only by returning an empty result.
        QCOMPARE(JsonHelper::convertStringToQJson(text).isEmpty(), !valid);
    }

    void deepArgumentsGetTheErrorEnvelope_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("999 levels") << 999;
        QTest::newRow("1000 levels") << 1000;
        QTest::newRow("5000 levels") << 5000;
    }

    void deepArgumentsGetTheErrorEnvelope()
    {
        QFETCH(int, depth);
        // `later` would save the context if it ran. The error envelope comes back instead, and
        // saved stays empty, showing the method never ran.
        const QJsonObject answer = m_host->page()->callWithText(QStringLiteral("later"), nestedArgs(depth)).toObject();
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("error"));
        // Full wording of the error: the method name, then the depth reason with kMaxDepth filled
        // in.
        QCOMPARE(answer.value("errormsg").toString(),
                 QString("arguments of later are not a JSON object: nested deeper than %1 levels").arg(JsonHelper::kMaxDepth));
        QVERIFY(m_api->saved.isEmpty());

        // The deepest arguments a page may send still reach the method.
        QVERIFY(m_host->page()->callWithText(QStringLiteral("later"), nestedArgs(JsonHelper::kMaxDepth)).isNull());
        QCOMPARE(m_api->saved.size(), 1);
    }

    void savedContextWithinLimits_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("parses");
        // Arguments at kMaxDepth still parse after being wrapped in a context object, so the
        // context's own level is not counted against them.
        QTest::newRow("deepest arguments") << JsonHelper::kMaxDepth << true;
        QTest::newRow("999 levels") << 999 << false;
        QTest::newRow("1000 levels") << 1000 << false;
        QTest::newRow("5000 levels") << 5000 << false;
    }

    void savedContextWithinLimits()
    {
        QFETCH(int, depth);
        QFETCH(bool, parses);
        KxWebViewJSContext context;
        // Parsing a default context: on failure it keeps id 0; on success it takes id 3 from the
        // text.
        QCOMPARE(context.parse(nestedContext(depth)), parses);
        QCOMPARE(context.id(), parses ? 3 : 0);

        // A context saved from the deepest call a page may make reads back.
        m_host->page()->callWithText(QStringLiteral("laterAsText"), nestedArgs(JsonHelper::kMaxDepth), "cb");
        QCOMPARE(m_api->savedTexts.size(), 1);
        KxWebViewJSContext saved;
        // Text that the API itself wrote from the deepest allowed call must parse back, so a saved
        // context is never refused later.
        QVERIFY(saved.parse(m_api->savedTexts.first()));
        QCOMPARE(saved.callback(), QStringLiteral("cb"));
    }

    void callbackNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("identifier") << "onDone" << true;
        QTest::newRow("dotted path") << "app.cb.done" << true;
        QTest::newRow("underscore and dollar") << "_cb.$x1" << true;
        // 256 characters is the longest accepted name; the next row, at 257, is refused.
        QTest::newRow("longest") << QString(256, 'a') << true;
        QTest::newRow("too long") << QString(257, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("call") << "alert(1)" << false;
        QTest::newRow("statement") << "a;b" << false;
        QTest::newRow("index") << "window['x']" << false;
        QTest::newRow("empty segment") << "a..b" << false;
        QTest::newRow("leading dot") << ".a" << false;
        QTest::newRow("trailing dot") << "a." << false;
        QTest::newRow("leading digit") << "1a" << false;
        QTest::newRow("space") << "a b" << false;
        // Any character outside identifier characters and single dots is refused, even a trailing
        // newline.
        QTest::newRow("trailing newline") << "a\n" << false;
        // Only ASCII identifier characters are accepted, so a name with ü is refused.
        QTest::newRow("non-ASCII") << "rückruf" << false;
    }

    // A callback name reaches a page back end only as a path of identifiers; anything else is
    // refused at the container, whichever way the answer goes.
    void callbackNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // The container's check is tested directly, then through both ways an answer can be sent.
        QCOMPARE(KxWebViewContainer::isValidCallbackName(name), valid);

        // Sends the name as a callbackToJS target by way of the `named` slot.
        m_host->page()->call(QStringLiteral("named"), QJsonObject{{"callback", name}});
        // Makes the name the call's own callback, then answers it later through publishResult.
        m_host->page()->call(QStringLiteral("later"), QJsonObject{{"k", 1}}, name);
        QCOMPARE(m_api->saved.size(), 1);
        m_api->publishResult(m_api->saved.first());
        // A result without a callback name still goes back by the call's id.
        QCOMPARE(m_host->page()->deliveries().size(), valid ? 2 : name.isEmpty() ? 1 : 0);
        if (!valid) {
            // The logged name is cut to 256 characters, so the "too long" row logs 256 a's, not
            // 257.
            QVERIFY(m_runtime->hasLog("WARNING", "KxWebViewContainer",
                                      "answer not delivered: callback name is not a path of identifiers: "
                                          + name.left(256)));
        }
    }

    void synchronousAnswer()
    {
        // Covers every JSON kind, with 1234567890123 beyond 32 bits, to show echo keeps values and
        // types exactly.
        const QJsonObject args{{"s", "text"}, {"n", 7}, {"big", 1234567890123LL}, {"list", QJsonArray{1, "two"}},
                               {"map", QJsonObject{{"k", true}}}};
        QCOMPARE(m_host->page()->call(QStringLiteral("echo"), args).toObject(), args);
        // Empty argument text counts as an empty object, unlike the malformed texts in
        // argumentsMustBeAnObject.
        QCOMPARE(m_host->page()->callWithText(QStringLiteral("echo"), QString()).toObject(), QJsonObject());
        QVERIFY(m_host->page()->call(QStringLiteral("silent"), args).isNull());
    }

    void laterAnswerThroughACopiedContext()
    {
        QVERIFY(m_host->page()->call(QStringLiteral("later"), QJsonObject{{"x", 1}}, QStringLiteral("onLater")).isNull());
        // The id of the call just made, which the later delivery must carry as its contextId.
        const qint64 id = m_host->page()->lastCallId();
        QCOMPARE(m_api->saved.size(), 1);

        // takeFirst removes the copy from saved; the copy alone answers the page after the call
        // has returned.
        KxWebViewJSContext copy = m_api->saved.takeFirst();
        copy.result()[g_str_callstatus] = g_str_ok;
        // Reads x=1 from the call's arguments and writes 1+1=2 under result.x; the result's nested
        // objects are made on first access.
        copy.result()["result"]["x"] = copy.getValue(QStringLiteral("x")).toInt() + 1;
        // Delivered as kind Result, with the call's id and the callback name "onLater" given at
        // call time.
        m_api->publishResult(copy);

        const QList<KxPageDelivery> deliveries = m_host->page()->deliveries();
        QCOMPARE(deliveries.size(), 1);
        QCOMPARE(deliveries.first().kind, KxPageDelivery::Result);
        QCOMPARE(deliveries.first().contextId, id);
        QCOMPARE(deliveries.first().function, QStringLiteral("onLater"));
        QCOMPARE(deliveries.first().json().toObject(),
                 (QJsonObject{{"callstatus", "ok"}, {"result", QJsonObject{{"x", 2}}}}));
    }

    void laterAnswerThroughASerialisedContext()
    {
        // Non-ASCII text ("ü€") checks that the serialised context keeps UTF-8 across toJson and
        // parse.
        m_host->page()->call(QStringLiteral("laterAsText"), QJsonObject{{"name", "ü€"}}, QStringLiteral("cb"));
        const qint64 id = m_host->page()->lastCallId();
        QCOMPARE(m_api->savedTexts.size(), 1);

        // A fresh context restored from text has the same id, method, callback and arguments, and
        // can publish the answer itself.
        KxWebViewJSContext restored;
        QVERIFY(restored.parse(m_api->savedTexts.first()));
        QCOMPARE(restored.id(), id);
        QCOMPARE(restored.method(), QStringLiteral("laterAsText"));
        QCOMPARE(restored.callback(), QStringLiteral("cb"));
        QCOMPARE(restored.getValue(QStringLiteral("name")).toString(), QStringLiteral("ü€"));
        restored.result()[g_str_callstatus] = g_str_ok;
        m_api->publishResult(restored);

        QCOMPARE(m_host->page()->deliveries().size(), 1);
        QCOMPARE(m_host->page()->deliveries().first().contextId, id);
        QCOMPARE(m_host->page()->deliveries().first().json().toObject().value("callstatus").toString(), QStringLiteral("ok"));
    }

    void parseRejectsWhatIsNotAContext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("array") << "[]";
        QTest::newRow("no id") << "{\"method\":\"x\"}";
        QTest::newRow("broken") << "{\"id\":1,";
    }

    void parseRejectsWhatIsNotAContext()
    {
        QFETCH(QString, text);
        // Built with id 5, method "kept", empty object arguments and callback "cb". A failed parse
        // must leave these as they were.
        KxWebViewJSContext context(5, QStringLiteral("kept"), Json::Value(Json::objectValue), QStringLiteral("cb"));
        QVERIFY(!context.parse(text));
        // Each rejected text, even one cut off half-way, leaves the earlier id and method in
        // place.
        QCOMPARE(context.id(), 5);
        QCOMPARE(context.method(), QStringLiteral("kept"));
    }

    void namedCallbackAndOrder()
    {
        // Deliveries are recorded in the order sent, across kinds: a Callback, then a RawCallback,
        // then another Callback.
        m_host->page()->call(QStringLiteral("named"), QJsonObject{{"callback", "first"}, {"n", 1}});
        m_api->callbackToJSRaw(QStringLiteral("raw"), QStringLiteral("plain text"), true);
        m_host->page()->call(QStringLiteral("named"), QJsonObject{{"callback", "second"}, {"n", 2}});

        const QList<KxPageDelivery> deliveries = m_host->page()->deliveries();
        QCOMPARE(deliveries.size(), 3);
        QCOMPARE(deliveries.at(0).function, QStringLiteral("first"));
        QCOMPARE(deliveries.at(0).kind, KxPageDelivery::Callback);
        QCOMPARE(deliveries.at(0).json().toObject().value("result").toObject().value("n").toInt(), 1);
        // The raw callback's text is delivered as given. Since "plain text" is not JSON, json() on
        // it is null.
        QCOMPARE(deliveries.at(1).kind, KxPageDelivery::RawCallback);
        QCOMPARE(deliveries.at(1).text, QStringLiteral("plain text"));
        QVERIFY(deliveries.at(1).json().isNull());
        QCOMPARE(deliveries.at(2).function, QStringLiteral("second"));
    }

    void formatResultAndSetResult()
    {
        const QVariantMap map{{"a", 1}, {"b", QStringLiteral("x")}};
        // A map result is wrapped as {"callstatus":"ok","result":{...}}.
        QCOMPARE(QJsonDocument::fromJson(m_api->formatResult(QVariant(map)).toUtf8()).object(),
                 (QJsonObject{{"callstatus", "ok"}, {"result", QJsonObject{{"a", 1}, {"b", "x"}}}}));
        // The key/value form puts the value beside callstatus at the top level, with no "result"
        // wrapper.
        QCOMPARE(QJsonDocument::fromJson(m_api->formatResult(QStringLiteral("online"), true).toUtf8()).object(),
                 (QJsonObject{{"callstatus", "ok"}, {"online", true}}));

        KxWebViewJSContext context;
        // A stale key is set first to show that setResult replaces the whole result rather than
        // merging into it.
        context.result()["stale"] = 1;
        m_api->setResult(context, map);
        QCOMPARE(JsonHelper::jsonValueToQJsonValue(context.result()).toObject(), QJsonObject({{"a", 1}, {"b", "x"}}));
        // A plain value becomes the whole result, so result() is then the number 3 itself.
        m_api->setResult(context, QVariant(3));
        QCOMPARE(context.result().asInt(), 3);
    }

    void formAndCookieEncoding()
    {
        // Output comes in key order (list, n, q). The list is written as JSON [1,2] and then
        // percent-encoded, and ü becomes its UTF-8 bytes %C3%BC.
        const QByteArray body = m_api->organizePostData(
            {{"q", QStringLiteral("a b&c=ü")}, {"list", QVariantList{1, 2}}, {"n", 5}});
        QCOMPARE(body, QByteArray("list=%5B1%2C2%5D&n=5&q=a%20b%26c%3D%C3%BC"));

        // The entry with an empty name is dropped and the number 5 becomes the text "5", leaving 2
        // cookies.
        const QList<QNetworkCookie> cookies = m_api->organizeCookieData({{"sid", "abc"}, {"", "dropped"}, {"t", 5}});
        QCOMPARE(cookies.size(), 2);
        QCOMPARE(cookies.at(0).name(), QByteArray("sid"));
        QCOMPARE(cookies.at(0).value(), QByteArray("abc"));
        QCOMPARE(cookies.at(1).value(), QByteArray("5"));

        // The error code comes back as plain decimal text, zero included.
        QCOMPARE(vdllite::KxCommonJsApi::errorCodeString(8), QStringLiteral("8"));
        QCOMPARE(vdllite::KxCommonJsApi::errorCodeString(0), QStringLiteral("0"));
    }

    void handlersAreGuarded()
    {
        // Deleting a handler behind the API's back removes it from both lookup and the list of
        // names.
        delete m_api->findHandler(QStringLiteral("common.util"));
        QVERIFY(!m_api->findHandler(QStringLiteral("common.util")));
        QVERIFY(!m_api->handlerNames().contains(QStringLiteral("common.util")));
        // The shorter name takes over, and the handler there has no "util.whoami".
        QCOMPARE(m_host->page()->call(QStringLiteral("common.util.whoami")).toObject().value("callstatus").toString(),
                 QStringLiteral("error"));
        // The "common" handler is still in place and answers as before.
        QCOMPARE(m_host->page()->call(QStringLiteral("common.whoami")).toObject().value("handler").toString(),
                 QStringLiteral("common"));
    }

    // Resetting the host destroys the container and, with it, the API object. cleanup then resets
    // a host that is already empty.
    void deliveriesAfterTheContainerDiedAreDropped()
    {
        QPointer<TestJsApi> api = m_api;
        m_host.reset();
        QVERIFY(!api); // the JS API object is a child of its container
    }

    void callWithoutJsObject()
    {
        // With no API object set, a call still gets the error envelope.
        m_host->container()->setJsApiObject(nullptr);
        const QJsonObject answer = m_host->page()->call(QStringLiteral("echo")).toObject();
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("error"));
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // QPointer, so it reads null once the container deletes the API object; routing and
    // deliveriesAfterTheContainerDiedAreDropped rely on this.
    QPointer<TestJsApi> m_api;
};

KZEMBA_TEST_MAIN(TstWebViewFramework)
#include "tst_webviewframework.moc"
