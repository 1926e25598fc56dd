// embed-store-page: the smallest component that shows a store page.
//
//   embed-store-page URL                 the page in a window (Chromium through QtWebEngine)
//   embed-store-page --headless URL --call METHOD [--args JSON]
//                                        no browser: plays the page's part for one call of
//                                        METHOD and prints the answers as JSON lines
//
// As every component does, it checks the page's host before the page gets a JS API: the
// component vouches for a page whose host passes, which then gets the lite JS API object. Any
// other page, and every page the shown one navigates to, is decided by the widget's trust
// policy for its own origin: https pages that pass the page-host check get the lite object,
// other https pages the restricted one, plain http pages nothing.
#include <browser/kxbrowserpage.h>
#include <krt/kcoreapplication.h>
#include <open/kzembajsapilite.h>
#include <safe/kzembapagehosthelper.h>
#include <safe/kzembasafejsapilite.h>
#include <vdllite/kxheadlesspage.h>
#include <vdllite/kxtrustpolicy.h>
#include <vdllite/kxwebviewcontainer.h>
#include <webwidget/kzembawebwidgetlite.h>

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

// The page's widget. The library's lite web widget does the hosting (waiting widget, error
// page, cookies, load time-out); a component only says which JS API objects its pages get.
class StorePageWidget : public KZembaWebWidgetLite
{
public:
    StorePageWidget()
        : KZembaWebWidgetLite(nullptr, QStringLiteral("embed-store-page"), zemba::base::KZembaWidgetTypeLite)
    {
    }

    // The objects are children of the page's container and go with it. Trusted pages get this one.
    vdllite::KxCommonJsApi* createJsApi(KxWebViewContainer* container) override
    {
        // A store page reports when its script is ready; the widget shows it then and delivers
        // what it held for it. A page that never reports is shown once it has loaded.
        connect(container, &KxWebViewContainer::loadFinished, this, [this](bool ok) {
            if (ok)
                showWebWidget();
        });
        auto* api = new KZembaJsApiLite(container, this);
        connect(api, &KZembaCommonJsApi::webScriptReady, this, &StorePageWidget::pageReady);
        return api;
    }

    // Partly trusted pages (https, failing the page-host check) get this one.
    vdllite::KxCommonJsApi* createRestrictedJsApi(KxWebViewContainer* container) override
    {
        auto* api = new KZembaSafeJSAPILite(container, this);
        connect(api, &KZembaSafeCommonJSAPI::webPageInitialed, this, &StorePageWidget::pageReady);
        return api;
    }

private:
    void pageReady()
    {
        onScriptReady();
        showWebWidget();
    }
};

namespace {
// One JSON line on standard output.
void printLine(const QJsonObject& line)
{
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || qstrcmp(argv[i], "--headless") == 0;
    if (!headless) {
        // Chromium shares its OpenGL context with Qt's; as root (containers) it runs without
        // its sandbox and without a GPU.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        }
    }
    KCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The store page."));
    const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("No browser: play the page."));
    const QCommandLineOption callOption(QStringLiteral("call"), QStringLiteral("Page method to call."), QStringLiteral("method"));
    const QCommandLineOption argsOption(QStringLiteral("args"), QStringLiteral("Its arguments (a JSON object)."),
                                        QStringLiteral("json"), QStringLiteral("{}"));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("Store app the page belongs to."),
                                       QStringLiteral("id"), QStringLiteral("zembastore"));
    parser.addOptions({headlessOption, callOption, argsOption, appOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1 || (headless && !parser.isSet(callOption)))
        parser.showHelp(2);
    const QString url = parser.positionalArguments().first();
    const QJsonObject args = QJsonDocument::fromJson(parser.value(argsOption).toUtf8()).object();

    // Containers made from now on show pages in Chromium; without it they use the headless page.
    if (!headless)
        KxBrowserPage::install();

    std::unique_ptr<StorePageWidget> widget;
    int exitCode = 1;
    // The headless run: once the page has loaded, call the method as the page's script would,
    // and wait for the answer it names as "callback", if any.
    bool called = false;
    const auto playCall = [&] {
        auto* page = qobject_cast<KxHeadlessPage*>(widget->container()->page());
        if (called || !page)
            return;
        called = true;
        const QString callback = args.value(QStringLiteral("callback")).toString();
        QObject::connect(page, &KxHeadlessPage::delivered, &app, [&, callback](const KxPageDelivery& delivery) {
            if (delivery.function != callback)
                return;
            printLine({{QStringLiteral("callback"), callback}, {QStringLiteral("value"), delivery.json()}});
            exitCode = 0;
            app.quit();
        });
        const QJsonValue answer = page->call(parser.value(callOption), args);
        printLine({{QStringLiteral("answer"), answer}});
        if (callback.isEmpty()) {
            exitCode = answer.toObject().value(QStringLiteral("callstatus")) == QStringLiteral("error") ? 1 : 0;
            app.quit();
        }
    };

    KZembaPageHostHelper::checkPageHostSignValid(parser.value(appOption), url, [&](KZembaPageHostHelper::Error result) {
        const bool trusted = result == KZembaPageHostHelper::Success;
        widget = std::make_unique<StorePageWidget>();
        widget->resize(1024, 720);
        KxTrustPolicy policy;
        policy.trustLoadedOrigins = trusted;
        policy.untrusted = KxTrustPolicy::RestrictedApi;
        widget->setTrustPolicy(policy);
        // Every document the page shows is decided for its own origin; say what each one got.
        const auto report = [&, trusted] {
            KxWebViewContainer* container = widget->container();
            if (container->documentOrigin().isOpaque() || container->isDocumentDeciding())
                return;
            const bool restricted = container->documentAccess() == KxTrustPolicy::RestrictedApi;
            printLine({{QStringLiteral("pageHost"), trusted ? QStringLiteral("trusted") : QStringLiteral("not trusted")},
                       {QStringLiteral("origin"), container->documentOrigin().toString()},
                       {QStringLiteral("api"), !container->documentJsApiObject() ? QStringLiteral("none")
                                                   : restricted ? QStringLiteral("safe") : QStringLiteral("lite")}});
        };
        widget->init(url, parser.value(appOption), true);
        // The headless page commits its first document within init(); the browser's come later.
        report();
        QObject::connect(widget->container(), &KxWebViewContainer::documentAccessDecided, &app, report);
        if (headless)
            QObject::connect(widget->container(), &KxWebViewContainer::loadFinished, &app, playCall);
        widget->show();
    });
    if (headless) {
        QTimer::singleShot(30000, &app, [&] {
            printLine({{QStringLiteral("error"), QStringLiteral("no answer within 30 s")}});
            app.quit();
        });
    }
    const int code = app.exec();
    widget.reset();
    return headless ? exitCode : code;
}
