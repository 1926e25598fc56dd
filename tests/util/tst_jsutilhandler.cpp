// The store's "zemba.util" name space: opening a shell plug-in page, desktop
// shortcuts against real desktop entries, and a plug-in's feature list that
// arrives once the base plug-in's network service has prepared the plug-in.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktestnetwork.h"
#include "ktestpagehost.h"
#include "ktestplugincontrol.h"
#include "ktestruntime.h"

#include "util/kzembajsutilhandler.h"

#include <krt/kdirs.h>
#include <vdllite/kxdesktopshortcuttips.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

// The concrete handler a JS API object would register: it keeps what it was asked to open.
class KTestJsUtilHandler : public KZembaJsUtilHandler
{
    Q_OBJECT
public:
    using KZembaJsUtilHandler::KZembaJsUtilHandler;

    // One record per call the handler passes on to doOpenVantaPluginPage, in call order; the tests
    // read the count and the first entry.
    struct Opened
    {
        QString pluginName;
        QString pageType;
        QString query;
        bool moveToNext;
    };
    // Starts empty in each test because init builds a new handler every time, so a size of 1 means
    // exactly one page was opened by that test's call.
    QList<Opened> opened;

protected:
    // Records the request instead of opening anything. The error tests expect this never to be
    // reached when the plug-in name or page type is missing.
    void doOpenVantaPluginPage(const QString& pluginName, const QString& pageType, const QString& query,
                               bool moveToNext) override
    {
        // Stores the arguments exactly as the handler passed them, so the tests can check how the
        // query was built.
        opened.append({pluginName, pageType, query, moveToNext});
    }
};

// A handler of the same name space that is not the store's.
class KOtherHandler : public KxWebViewJSApiHandler
{
    Q_OBJECT
public:
    using KxWebViewJSApiHandler::KxWebViewJSApiHandler;
};

namespace {

// The Exec line quotes an argument that contains a space and ends with the %U field code.
// resolveDesktopShortCut_data expects target "/opt/suite/bin/storeapp" and targetArgument "--app
// photo editor", so the quotes and the field code must not reach the compared argument.
const char kShortcut[] = "[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Store app\n"
                         "Name[de]=Store-App\n"
                         "Exec=/opt/suite/bin/storeapp --app \"photo editor\" %U\n"
                         "Icon=/opt/suite/icons/storeapp.png\n";

// Looks only at visible top-level widgets that carry the tips object name. A tips widget that was
// closed or hidden does not count, so tests can check that no notice is showing.
QWidget* shownTips()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == vdllite::createDesktopShortCutTipsName() && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

class TstJsUtilHandler : public QObject
{
    Q_OBJECT

private:
    KxHeadlessPage* page() const { return m_host->page(); }
    // A process-wide instance whose state would carry over between tests unless init resets it.
    KTestPluginControl* control() const { return KTestPluginControl::instance(); }

    // Returns only the synchronous answer. Answers sent later show up in page()->deliveries(), not
    // here.
    QJsonValue call(const QString& method, const QJsonObject& args)
    {
        return page()->call(QStringLiteral("zemba.util.") + method, args);
    }

    // QVERIFY in a void helper only leaves the helper. If the open fails, the failure is recorded
    // but the calling test goes on.
    void writeShortcut(const QString& name, const QByteArray& content = kShortcut)
    {
        QFile file(krt::dirs::desktop() + "/" + name + ".desktop");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Plug-in "p1", known to the plug-in manager and installed with `description`.
    void installPlugin(const QByteArray& description)
    {
        // The description goes into plugin.json under the runtime's own folder. The two settings
        // below make p1 both listed by the plug-in manager and locatable.
        const QString folder = m_runtime->path() + "/plugins/p1";
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + "/plugin.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(description);
        m_runtime->setValue("pluginPaths/p1", folder);
        m_runtime->setValue("pluginManager/plugins", QStringList{"p1"});
    }

private slots:
    // Every test gets a fresh runtime, cleared plug-in control state and no pending network
    // preparations, so the feature-list tests can count their own preparations.
    void init()
    {
        m_runtime = std::make_unique<KTestRuntime>();
        control()->reset();
        control()->netWork()->clearPreparations();
        QVERIFY(QDir().mkpath(krt::dirs::desktop()));
        m_host = std::make_unique<KTestPageHost>();
        m_api = m_host->installApi<KTestCommonJsApi>();
        // The handler is created with the API object, and featureListForAPageThatIsGone relies on
        // it going away when that object is deleted.
        m_handler = new KTestJsUtilHandler(m_api, m_api);
        m_api->setHandler("zemba.util", m_handler);
    }

    // Closing a leftover notice keeps the next test's shownTips() check from seeing it. The host
    // is released before the runtime it was created under.
    void cleanup()
    {
        if (QWidget* tips = shownTips())
            tips->close();
        m_host.reset();
        m_runtime.reset();
    }

    // zembaUtilHandler yields a handler only when the one registered under "zemba.util" is a
    // KZembaJsUtilHandler. A different handler type under the same name, or null, both give null.
    void theApiFindsItsUtilHandler()
    {
        QCOMPARE(m_api->zembaUtilHandler(), static_cast<KZembaJsUtilHandler*>(m_handler));
        m_api->setHandler("zemba.util", new KOtherHandler(m_api, m_api));
        QVERIFY(!m_api->zembaUtilHandler());
        m_api->setHandler("zemba.util", nullptr);
        QVERIFY(!m_api->zembaUtilHandler());
    }

    // The expected query lists every argument, including pluginName and pageType, as key=value
    // joined by "&" in key order. For example, {x:1, pluginName:p, pageType:t} gives
    // "pageType=t&pluginName=p&x=1".
    void openVantaPluginPage_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("moveToNext");
        QTest::newRow("key order, final & dropped")
            << QJsonObject{{"x", "1"}, {"pluginName", "p"}, {"pageType", "t"}} << "pageType=t&pluginName=p&x=1" << false;
        // The boolean appears in the query as the text "true" and also sets moveToNext.
        QTest::newRow("move to next is part of the query")
            << QJsonObject{{"pluginName", "p"}, {"pageType", "t"}, {"pageMoveToNext", true}}
            << "pageMoveToNext=true&pageType=t&pluginName=p" << true;
        // Values are not percent-encoded, so "a&b=c d" is copied as it stands, even though this
        // makes the query ambiguous.
        QTest::newRow("nothing escaped") << QJsonObject{{"pluginName", "p"}, {"pageType", "t"}, {"q", "a&b=c d"}}
                                         << "pageType=t&pluginName=p&q=a&b=c d" << false;
    }

    void openVantaPluginPage()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, query);
        QFETCH(bool, moveToNext);
        call("openVantaPluginPage", args);
        QCOMPARE(m_handler->opened.size(), 1);
        QCOMPARE(m_handler->opened.first().pluginName, QStringLiteral("p"));
        QCOMPARE(m_handler->opened.first().pageType, QStringLiteral("t"));
        QCOMPARE(m_handler->opened.first().query, query);
        QCOMPARE(m_handler->opened.first().moveToNext, moveToNext);
    }

    // The plug-in name is checked first, so a call missing both fields reports the plug-in name.
    // An empty page type counts as missing.
    void openVantaPluginPageErrors_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no plug-in name") << QJsonObject{{"pageType", "t"}} << "plugin name can not be empty.";
        QTest::newRow("neither") << QJsonObject{{"x", "1"}} << "plugin name can not be empty.";
        QTest::newRow("no page type") << QJsonObject{{"pluginName", "p"}, {"pageType", ""}} << "page type can not be empty.";
    }

    void openVantaPluginPageErrors()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        // The error is inside "result", not at the top of the answer.
        QCOMPARE(call("openVantaPluginPage", args).toObject(),
                 (QJsonObject{{"result", QJsonObject{{"callstatus", "error"}, {"errormsg", message}}}}));
        // A rejected call must not reach the override at all.
        QVERIFY(m_handler->opened.isEmpty());
    }

    // Each row removes fields from a complete set to pin down the order of the checks: callback,
    // then icon, then argument, then shortCutName. Only the first missing field is reported.
    void creatDesktopShortCutErrors_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        const QJsonObject all{{"callback", "cb"}, {"icon", "i.png"}, {"argument", "--app x"}, {"shortCutName", "s"}};
        // Only description is present, so the first check, for the callback, is the one that
        // fails.
        QTest::newRow("nothing") << QJsonObject{{"description", "d"}} << "callback empty";
        QJsonObject args = all;
        args.remove("callback");
        QTest::newRow("callback") << args << "callback empty";
        args = all;
        args.remove("icon");
        args.remove("argument");
        QTest::newRow("icon before argument") << args << "icon empty";
        args = all;
        // An empty string counts as missing, and it is reported before the shortCutName that is
        // also absent.
        args.insert("argument", "");
        args.remove("shortCutName");
        QTest::newRow("argument before name") << args << "argument empty";
        args = all;
        args.remove("shortCutName");
        QTest::newRow("name") << args << "shortCutName empty";
    }

    // Unlike openVantaPluginPage, the error here sits at the top level of the answer. A rejected
    // request shows no notice and sends nothing to the page later.
    void creatDesktopShortCutErrors()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QCOMPARE(call("creatDesktopShortCut", args).toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"errormsg", message}}));
        QVERIFY(!shownTips());
        QVERIFY(page()->deliveries().isEmpty());
    }

    // The callback a page names beside its arguments (kzemba.call(method, args, "cb")) is the
    // call's; one among the arguments is still understood.
    void creatDesktopShortCutTakesTheCallsOwnCallback_data()
    {
        QTest::addColumn<QString>("ownCallback");
        QTest::addColumn<QString>("argumentCallback");
        QTest::newRow("the call's own") << "cb" << QString();
        QTest::newRow("among the arguments") << QString() << "cb";
        QTest::newRow("both") << "cb" << "other";
    }

    // Whichever way the callback is given, the request succeeds with an empty answer and shows the
    // notice. After 20 ms still nothing has been delivered, so the callback is never called.
    void creatDesktopShortCutTakesTheCallsOwnCallback()
    {
        QFETCH(QString, ownCallback);
        QFETCH(QString, argumentCallback);
        QJsonObject args{{"icon", "i.png"}, {"argument", "--app x"}, {"shortCutName", "s"}};
        if (!argumentCallback.isEmpty())
            args.insert("callback", argumentCallback);
        const QJsonValue answer = page()->call("zemba.util.creatDesktopShortCut", args, ownCallback);
        QVERIFY2(answer.isNull() || answer.toObject().isEmpty(), QJsonDocument(answer.toObject()).toJson().constData());
        QVERIFY(shownTips());
        QTest::qWait(20);
        QVERIFY(page()->deliveries().isEmpty());
    }

    // Every optional field is supplied here, and the outcome is still only the notice: nothing is
    // written to the desktop folder and no callback is sent.
    void creatDesktopShortCutShowsTheHintAndNeverCallsBack()
    {
        const QJsonObject args{{"callback", "cb"}, {"icon", "i.png"}, {"argument", "--app x"}, {"shortCutName", "s"},
                               {"description", "d"}, {"saveIconName", "n"}, {"saveIconPath", "/tmp"}};
        const QJsonValue answer = call("creatDesktopShortCut", args);
        QVERIFY(answer.isNull() || answer.toObject().isEmpty());
        QWidget* tips = shownTips();
        QVERIFY(tips);
        // The notice does not block the page's window.
        QVERIFY(!tips->isModal());
        // A second request shows the same notice again.
        call("creatDesktopShortCut", args);
        // A repeated request reuses the widget that is already showing instead of opening a second
        // one.
        QCOMPARE(shownTips(), tips);
        QTest::qWait(50);
        QVERIFY(page()->deliveries().isEmpty());
        QVERIFY(QDir(krt::dirs::desktop()).entryList(QDir::Files).isEmpty());
    }

    // Each row names the shortcut to look up, the argument to compare, and the expected success
    // flag, error text and target information.
    void resolveDesktopShortCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonObject>("targetInfo");

        // This is what the shortcut written by the test is expected to resolve to. The icon index
        // is always 0.
        const QJsonObject info{{"target", "/opt/suite/bin/storeapp"},
                               {"targetArgument", "--app photo editor"},
                               {"iconPath", "/opt/suite/icons/storeapp.png"},
                               {"iconIndex", 0}};
        const QJsonObject none{{"target", ""}, {"targetArgument", ""}, {"iconPath", ""}, {"iconIndex", 0}};
        QTest::newRow("matching argument") << "Store app" << "--app photo editor" << true << "" << info;
        // A differing argument gives success false but still returns the shortcut's target
        // information, with no error text.
        QTest::newRow("differing argument") << "Store app" << "--app other" << false << "" << info;
        QTest::newRow("missing shortcut") << "Gone" << "--app photo editor" << false << "shortcut not found" << none;
        // A name that climbs out of the desktop folder is rejected before any lookup, and the
        // target information comes back with empty fields.
        QTest::newRow("name leaving the desktop") << "../Store app" << "x" << false << "invalid shortcut name" << none;
    }

    void resolveDesktopShortCut()
    {
        QFETCH(QString, name);
        QFETCH(QString, argument);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(QJsonObject, targetInfo);
        // The same shortcut file exists for every row, so only the name and argument in the
        // request change the result.
        writeShortcut("Store app");

        const QJsonObject answer = call("resolveDesktopShortCut", {{"shortCutName", name}, {"argument", argument}}).toObject();
        // Lookup failures are still reported with callstatus "ok". Only missing request fields
        // produce "error".
        QCOMPARE(answer.value("callstatus").toString(), QStringLiteral("ok"));
        QCOMPARE(answer.value("success").toBool(), success);
        QCOMPARE(answer.value("errormsg"), QJsonValue(error));
        // targetInfo arrives as JSON text inside a string, so it is parsed before it is compared.
        QCOMPARE(QJsonDocument::fromJson(answer.value("targetInfo").toString().toUtf8()).object(), targetInfo);
    }

    // The name is checked before the argument. deleteDesktopShortCut treats an empty name the same
    // as a missing one.
    void resolveDesktopShortCutErrors()
    {
        const QJsonObject nameMissing{{"callstatus", "error"}, {"errormsg", "shortCutName empty"}};
        QCOMPARE(call("resolveDesktopShortCut", {{"argument", "x"}}).toObject(), nameMissing);
        QCOMPARE(call("resolveDesktopShortCut", {{"shortCutName", "s"}}).toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"errormsg", "argument empty"}}));
        QCOMPARE(call("deleteDesktopShortCut", {{"shortCutName", ""}}).toObject(), nameMissing);
    }

    // The first delete removes the file. Deleting again fails, since the file is already gone.
    void deleteDesktopShortCut()
    {
        writeShortcut("Store app");
        const QString file = krt::dirs::desktop() + "/Store app.desktop";
        // Another user file beside the desktop folder must survive a name that points at it.
        QFile outside(m_runtime->path() + "/keep.desktop");
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();

        QCOMPARE(call("deleteDesktopShortCut", {{"shortCutName", "Store app"}}).toObject(),
                 (QJsonObject{{"callstatus", "ok"}, {"success", true}}));
        QVERIFY(!QFile::exists(file));
        const QJsonObject failed{{"callstatus", "ok"}, {"success", false}, {"errormsg", "error, remove failed"}};
        QCOMPARE(call("deleteDesktopShortCut", {{"shortCutName", "Store app"}}).toObject(), failed);
        // A name with "../" gets the same generic remove-failed answer as a missing file, and the
        // outside file must still exist.
        QCOMPARE(call("deleteDesktopShortCut", {{"shortCutName", "../keep"}}).toObject(), failed);
        QVERIFY(QFile::exists(outside.fileName()));
    }

    // An unknown plug-in is answered at once with an empty feature list, and no preparation is
    // requested from the network service.
    void featureListOfAnUnknownPluginAnswersAtOnce()
    {
        m_runtime->installPlugin("kzembabase");
        QCOMPARE(call("getPluginFeatureList", {{"pluginName", "nope"}}).toObject(),
                 (QJsonObject{{"callstatus", "ok"}, {"featureList", ""}}));
        QVERIFY(control()->callsTo("network.preparePlugin").isEmpty());
    }

    void featureListWithoutNetworkService()
    {
        installPlugin(R"({"featureList": ["a"]})");
        m_runtime->installPlugin("kzembabase");
        // With the service reported absent, the call fails at once. The error text is under
        // "message", not "errormsg".
        control()->setOption("network/present", false);
        QCOMPARE(call("getPluginFeatureList", {{"pluginName", "p1"}}).toObject(),
                 (QJsonObject{{"callstatus", "error"}, {"message", "getZembaNetWork failed"}}));
    }

    // The description can give the feature list either as an array, which comes back as compact
    // JSON text, or as a string, which is passed through. A plug-in that is not ready, or a
    // description that is not JSON, gives "".
    void featureListArrivesLater_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("featureList");
        QTest::newRow("ready, list of features") << QByteArray(R"({"featureList": ["ocr", "pdf"]})") << true
                                                 << R"(["ocr","pdf"])";
        QTest::newRow("ready, text") << QByteArray(R"({"featureList": "ocr;pdf"})") << true << "ocr;pdf";
        QTest::newRow("not ready") << QByteArray(R"({"featureList": "ocr"})") << false << "";
        QTest::newRow("ready, no description") << QByteArray("not json") << true << "";
    }

    void featureListArrivesLater()
    {
        QFETCH(QByteArray, description);
        QFETCH(bool, ready);
        QFETCH(QString, featureList);
        installPlugin(description);
        m_runtime->installPlugin("kzembabase");

        // Nothing is answered synchronously. Instead one preparation of p1 is left pending, and
        // the call's id is kept so the later delivery can be matched to it.
        const QJsonValue answer = call("getPluginFeatureList", {{"pluginName", "p1"}});
        QVERIFY(answer.isNull() || answer.toObject().isEmpty());
        QCOMPARE(control()->netWork()->pendingPreparations(), QStringList{"p1"});
        const qint64 callId = page()->lastCallId();
        QVERIFY(page()->deliveries().isEmpty());

        // Completing the preparation must produce exactly one Result delivery, tied to the
        // original call id.
        QVERIFY(control()->netWork()->completePreparation("p1", ready));
        QCOMPARE(page()->deliveries().size(), 1);
        const KxPageDelivery delivery = page()->deliveries().first();
        QCOMPARE(delivery.kind, KxPageDelivery::Result);
        QCOMPARE(delivery.contextId, callId);
        QCOMPARE(delivery.json().toObject(), (QJsonObject{{"callstatus", "ok"}, {"featureList", featureList}}));
    }

    // The request is left pending on purpose, so the API object can be deleted before the service
    // answers.
    void featureListForAPageThatIsGone()
    {
        installPlugin(R"({"featureList": "ocr"})");
        m_runtime->installPlugin("kzembabase");
        call("getPluginFeatureList", {{"pluginName", "p1"}});
        QCOMPARE(control()->netWork()->pendingPreparations(), QStringList{"p1"});

        // The page's JS API object goes (its handler with it) before the service finishes:
        // nothing is answered and nothing breaks.
        delete m_api;
        // Cleared so that nothing later in the test uses the deleted object.
        m_api = nullptr;
        QVERIFY(control()->netWork()->completePreparation("p1", true));
        // Runs any queued events, so a reply that was posted rather than sent directly would also
        // have been delivered before the check.
        QCoreApplication::processEvents();
        QVERIFY(page()->deliveries().isEmpty());
    }

private:
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<KTestPageHost> m_host;
    // Points at the object installed on the host and set per test. Only
    // featureListForAPageThatIsGone deletes it directly.
    KTestCommonJsApi* m_api = nullptr;
    // Replaced in every init, so its opened list always starts empty.
    KTestJsUtilHandler* m_handler = nullptr;
};

KZEMBA_TEST_MAIN(TstJsUtilHandler)
#include "tst_jsutilhandler.moc"
