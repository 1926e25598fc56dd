// zemba-jscall: a command-line store page. It hosts a JS API object on a
// headless page, plays a script of JSON lines against it and writes what
// happens as JSON lines; logs go to the runtime's log file, never to stdout.
// With --stats the last line is the bridge's figures (calls, errors, refusals
// and answer times per method, what is pending) and the tool's peak memory.
#include "kjscallapi.h"
#include "kjscallrunner.h"

#include "open/kzembajsapilite.h"
#include "safe/kzembasafejsapilite.h"

#include <krt/kcoreapplication.h>
#include <krt/kpluginconfig.h>
#include <krt/kruntimeconfig.h>
#include <vdllite/kxheadlesspage.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {
// This program's own peak resident memory. The kernel's resource usage would also count the
// process it was forked from, as it was before this program started; the memory map's high
// water mark is this program's alone.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemba-jscall"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays a store page script (JSON lines) against a JS API object."));
    parser.addHelpOption();
    const QCommandLineOption runtimeOption(QStringLiteral("runtime"), QStringLiteral("Runtime configuration folder."),
                                           QStringLiteral("dir"));
    const QCommandLineOption apiOption(
        QStringLiteral("api"),
        QStringLiteral("JS API object to host: lite (the one the suite creates for store pages), common "
                       "(the common object with this tool's own skin, font and payment answers) or safe "
                       "(the restricted object for partly trusted pages)."),
        QStringLiteral("name"), QStringLiteral("lite"));
    const QCommandLineOption noPluginsOption(QStringLiteral("no-plugins"),
                                             QStringLiteral("Run without any store plug-in, even those that ship with the library."));
    const QCommandLineOption statsOption(
        QStringLiteral("stats"),
        QStringLiteral("At the end, write the bridge's figures and the tool's peak memory as one more line."));
    parser.addOption(runtimeOption);
    parser.addOption(apiOption);
    parser.addOption(noPluginsOption);
    parser.addOption(statsOption);
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Script file; standard input when absent or \"-\"."));
    parser.process(app);

    QTextStream err(stderr);
    if (parser.isSet(runtimeOption))
        krt::KRuntimeConfig::setRuntimeDir(parser.value(runtimeOption));
    kpluginconfig::setPluginsDisabled(parser.isSet(noPluginsOption));
    const QString apiName = parser.value(apiOption);
    if (apiName != QLatin1String("lite") && apiName != QLatin1String("common") && apiName != QLatin1String("safe")) {
        err << "unknown --api " << apiName << '\n';
        return 2;
    }

    const QStringList positional = parser.positionalArguments();
    QFile input;
    if (positional.isEmpty() || positional.first() == QLatin1String("-")) {
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            err << "cannot read standard input\n";
            return 2;
        }
    } else {
        input.setFileName(positional.first());
        if (!input.open(QIODevice::ReadOnly)) {
            err << "cannot read " << positional.first() << '\n';
            return 2;
        }
    }
    auto host = std::make_unique<QWidget>();
    auto* container = new KxWebViewContainer(host.get());
    // The safe object is the framework's, not a common JS API: pushes go through its inner object.
    KZembaCommonJsApi* commonApi = nullptr;
    vdllite::KxCommonJsApi* api = nullptr;
    if (apiName == QLatin1String("safe"))
        api = new KZembaSafeJSAPILite(container, host.get());
    else if (apiName == QLatin1String("lite"))
        api = commonApi = new KZembaJsApiLite(container, host.get());
    else
        api = commonApi = new KJsCallApi(container, host.get());
    container->setJsApiObject(api);
    api->initHandlers();
    api->init();

    QTextStream out(stdout);
    KJsCallRunner runner(qobject_cast<KxHeadlessPage*>(container->page()), commonApi, &out);
    if (auto* safeApi = qobject_cast<KZembaSafeJSAPILite*>(api)) {
        // A safe page's pushed events travel through the inner API its last registration made.
        const QPointer<KZembaSafeJSAPILite> guard(safeApi);
        runner.setPushTarget([guard]() -> KZembaCommonJsApi* { return guard ? guard->innerApi() : nullptr; });
    }
    int exitCode = 0;
    QObject::connect(&runner, &KJsCallRunner::finished, &app, [&exitCode](int code) {
        exitCode = code;
        QCoreApplication::quit();
    });
    runner.start(&input);
    app.exec();
    if (parser.isSet(statsOption)) {
        const QJsonObject line{{QStringLiteral("stats"), container->bridgeStats().toJson()},
                               {QStringLiteral("maxResidentKiB"), static_cast<double>(peakResidentKiB())}};
        out << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) << '\n';
        out.flush();
    }
    return exitCode;
}
