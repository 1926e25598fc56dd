// The installed tree as a component of the suite uses it. The build is installed once into a
// temporary prefix; the embedding example is configured and built against that prefix only
// and plays one page call against the local server; a probe built with nothing but the
// pkg-config module includes every installed header and, run from another working folder,
// reports where the library finds its shipped plug-ins and its error page.
#include "ktestapplication.h"
#include "ktesthttpserver.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct RunResult
{
    int exitCode = -1;
    QByteArray output;
};

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}
} // namespace

class TstInstall : public QObject
{
    Q_OBJECT

private:
    // Runs a program with the event loop turning, so that the local server answers meanwhile;
    // standard output and error come back together.
    RunResult run(const QString& program, const QStringList& arguments, const QString& workingFolder = QString(),
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 600000)
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(workingFolder.isEmpty() ? m_work.path() : workingFolder);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Waiting on a QSignalSpy runs an event loop, unlike QProcess::waitForFinished, so the
        // KTestHttpServer living in this same thread can answer the child's requests while it
        // runs; blocking here would leave the example's calls unanswered until the timeout.
        QSignalSpy finished(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        process.start();
        RunResult result;
        // A program that cannot start leaves exitCode at -1 and puts its name in the output, so
        // the callers' QVERIFY2 shows which tool was missing.
        if (!process.waitForStarted()) {
            result.output = "cannot start " + program.toUtf8();
            return result;
        }
        // On timeout the child is killed and reaped; its exit status is then a crash, so the line
        // below turns the result into -1 and the caller's check on 0 fails.
        if (!finished.wait(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        result.output = process.readAll();
        // exitCode means something only after a normal exit, so a crash or a kill is reported as
        // -1 whatever exitCode holds.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    // The macros are string literals joined at compile time; all three paths are valid only once
    // initTestCase has set m_prefix.
    QString libDir() const { return m_prefix + QStringLiteral("/" KZEMBA_LIBDIR); }
    QString includeDir() const { return m_prefix + QStringLiteral("/" KZEMBA_INCLUDEDIR); }
    QString pluginDir() const { return libDir() + QStringLiteral("/" KZEMBA_PLUGIN_FOLDER); }

    // A fresh runtime folder whose configuration holds `values`.
    QString makeRuntime(const QString& name, const QVariantMap& values)
    {
        // Calling again with the same name reuses the folder: keys in `values` are overwritten and
        // any other keys already in runtime.ini stay.
        const QString folder = m_work.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        // In IniFormat a key such as "domains/zembaapiqox" is stored as key zembaapiqox in group
        // [domains].
        QSettings settings(folder + QStringLiteral("/runtime.ini"), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        // sync writes runtime.ini now, so the file is complete on disk before the caller starts a
        // program that reads it.
        settings.sync();
        return folder;
    }

    // Where the programs run: neither the prefix nor the build tree.
    QString elsewhere()
    {
        // The path is built the same way on each call, so tests can compare a program's reported
        // working folder against a second call; mkpath succeeds when the folder already exists.
        const QString folder = m_work.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(folder);
        return folder;
    }

    // KZEMBA_RUNTIME points the program at a folder from makeRuntime; the offscreen platform lets
    // widget code run without a display.
    QProcessEnvironment programEnvironment(const QString& runtime)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KZEMBA_RUNTIME"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // splitCommand honours quotes in the configured flag string, so each flag becomes its own
    // argument and quoted spaces stay inside one flag.
    static QStringList consumerFlags() { return QProcess::splitCommand(QStringLiteral(KZEMBA_CONSUMER_FLAGS)); }

    // Output merges standard output and error, so log text is mixed in; each line that does not
    // parse as a JSON object is dropped. For "log\n{\"a\":1}\n" the result holds one object, and
    // the empty piece after the last newline is skipped too.
    static QList<QJsonObject> jsonLines(const QByteArray& output)
    {
        QList<QJsonObject> lines;
        for (const QByteArray& line : output.split('\n')) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                lines.append(document.object());
        }
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // QSignalSpy can record the finished signal only if QProcess::ExitStatus is a registered
        // metatype; without it run() could not see the signal.
        qRegisterMetaType<QProcess::ExitStatus>();
        m_prefix = m_work.path() + QStringLiteral("/prefix");
        // The test build itself is installed: nothing is compiled again.
        const RunResult installed = run(QStringLiteral(KZEMBA_CMAKE),
                                        {QStringLiteral("--install"), QStringLiteral(KZEMBA_BUILD_DIR),
                                         QStringLiteral("--prefix"), m_prefix});
        // Every later test reads the tree installed here into m_prefix; if this check fails,
        // QtTest skips the remaining tests.
        QVERIFY2(installed.exitCode == 0, installed.output.constData());
    }

    // Each row is a path relative to the prefix and whether it must exist there, so private
    // headers and test plug-ins are checked for absence as well as public files for presence.
    void layout_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("installed");
        const QString lib = QStringLiteral(KZEMBA_LIBDIR "/");
        const QString inc = QStringLiteral(KZEMBA_INCLUDEDIR "/");
        const QString plugins = lib + QStringLiteral(KZEMBA_PLUGIN_FOLDER "/");
        const QString cmake = lib + QStringLiteral("cmake/" KZEMBA_PACKAGE_NAME "/" KZEMBA_PACKAGE_NAME);
        // Each library gets three rows: libN.so.<version>, the libN.so.<soversion> link and the
        // bare libN.so link used when linking.
        for (const char* library : {KZEMBA_LIBRARY_NAME, KZEMBA_PLATFORM_NAME, KZEMBA_BROWSER_NAME}) {
            const QString file = lib + QStringLiteral("lib%1.so").arg(QLatin1String(library));
            QTest::newRow(library) << file + QStringLiteral("." KZEMBA_VERSION) << true;
            // Row tags must differ within one data set, so the two link rows build their tags from
            // the file name plus a suffix.
            QTest::newRow(qPrintable(file + " soname link")) << file + QStringLiteral("." KZEMBA_SOVERSION) << true;
            QTest::newRow(qPrintable(file + " development link")) << file << true;
        }
        for (const char* plugin : {"kzembabase", "kzembacorelite", "kzembaresnetwork"})
            QTest::newRow(plugin) << plugins + QStringLiteral("%1/lib%1.so").arg(QLatin1String(plugin)) << true;
        QTest::newRow("error page, en_US") << plugins + "kzembacore/mui/en_US/res/web/common/error-net.html" << true;
        QTest::newRow("error page, de_DE") << plugins + "kzembacore/mui/de_DE/res/web/common/error-net.html" << true;
        QTest::newRow("zemba-jscall") << "bin/" KZEMBA_JSCALL_NAME << true;
        QTest::newRow("zemba-storehost") << "bin/" KZEMBA_STOREHOST_NAME << true;
        QTest::newRow("package") << cmake + "Config.cmake" << true;
        QTest::newRow("package version") << cmake + "ConfigVersion.cmake" << true;
        QTest::newRow("package targets") << cmake + "Targets.cmake" << true;
        QTest::newRow("package browser targets") << cmake + "BrowserTargets.cmake" << true;
        QTest::newRow("pkg-config") << lib + QStringLiteral("pkgconfig/" KZEMBA_PKGCONFIG_NAME ".pc") << true;
        QTest::newRow("export header") << inc + "kzembajsapilite_export.h" << true;
        QTest::newRow("platform export header") << inc + "kzembaplatform_export.h" << true;
        QTest::newRow("lite JS API") << inc + "open/kzembajsapilite.h" << true;
        QTest::newRow("lite web widget") << inc + "webwidget/kzembawebwidgetlite.h" << true;
        QTest::newRow("page-host check") << inc + "safe/kzembapagehosthelper.h" << true;
        QTest::newRow("not exported, included") << inc + "base/kzembawidgettype.h" << true;
        QTest::newRow("platform header") << inc + "vdllite/kxwebviewcontainer.h" << true;
        QTest::newRow("browser page header") << inc + "browser/kxbrowserpage.h" << true;
        QTest::newRow("plug-in interface") << inc + "interfaces/ikzembacorelite.h" << true;
        QTest::newRow("generated IPC header") << inc + "ipc/kvantaservices.h" << true;
        QTest::newRow("embedding example") << KZEMBA_DOCDIR "/examples/embed-store-page/main.cpp" << true;
        QTest::newRow("page API declarations") << KZEMBA_DATADIR "/kzemba.d.ts" << true;
        QTest::newRow("private: zip writer") << inc + "base/kzippackage.h" << false;
        QTest::newRow("private: service key") << inc + "network/kzembaservicekey.h" << false;
        QTest::newRow("private: crypto faults") << inc + "crypto/kcryptofaults.h" << false;
        QTest::newRow("private: strict JSON reader") << inc + "vdllite/jsonstrictreader.h" << false;
        // This path is written as a literal lib/testplugins rather than through KZEMBA_LIBDIR.
        QTest::newRow("no test plug-ins") << "lib/testplugins" << false;
    }

    void layout()
    {
        QFETCH(QString, path);
        QFETCH(bool, installed);
        // QFileInfo::exists follows symbolic links, so a link whose target is missing counts as
        // not installed.
        QCOMPARE(QFileInfo::exists(m_prefix + QLatin1Char('/') + path), installed);
    }

    // Versioned names, and run paths that lead from each file to its libraries inside the tree.
    void elfFiles_data()
    {
        // An empty soname or runpath means the file must have no such dynamic entry; the two
        // executables have no soname.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("soname");
        QTest::addColumn<QString>("runpath");
        const QString lib = QStringLiteral(KZEMBA_LIBDIR "/");
        for (const char* library : {KZEMBA_LIBRARY_NAME, KZEMBA_PLATFORM_NAME, KZEMBA_BROWSER_NAME}) {
            const QString name = QStringLiteral("lib%1.so").arg(QLatin1String(library));
            QTest::newRow(library) << lib + name + QStringLiteral("." KZEMBA_VERSION)
                                   << name + QStringLiteral("." KZEMBA_SOVERSION) << "$ORIGIN";
        }
        // "$ORIGIN/../.." leads from the plug-in's own folder two folders up, to where the
        // libraries are installed.
        QTest::newRow("plug-in") << lib + QStringLiteral(KZEMBA_PLUGIN_FOLDER "/kzembabase/libkzembabase.so")
                                 << "libkzembabase.so" << "$ORIGIN/../..";
        // The executables' run path is the relative way from bin to the library folder; with a
        // library folder named lib64 this gives ../lib64 and the expected runpath
        // $ORIGIN/../lib64.
        const QString toLib = QDir(m_prefix + "/bin").relativeFilePath(libDir());
        QTest::newRow("zemba-jscall") << "bin/" KZEMBA_JSCALL_NAME << "" << "$ORIGIN/" + toLib;
        QTest::newRow("zemba-storehost") << "bin/" KZEMBA_STOREHOST_NAME << "" << "$ORIGIN/" + toLib;
    }

    void elfFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, soname);
        QFETCH(QString, runpath);
        // readelf -d prints the dynamic section; it does not expand $ORIGIN, so the literal text
        // is compared.
        const RunResult dynamic = run(QStringLiteral(KZEMBA_READELF), {QStringLiteral("-d"), m_prefix + '/' + path});
        QCOMPARE(dynamic.exitCode, 0);
        const QString text = QString::fromUtf8(dynamic.output);
        // In "[^]]*" a ']' right after '^' is literal, so the capture takes everything up to the
        // closing bracket.
        const QRegularExpressionMatch sonameLine = QRegularExpression(QStringLiteral("Library soname: \\[([^]]*)\\]")).match(text);
        QCOMPARE(sonameLine.hasMatch() ? sonameLine.captured(1) : QString(), soname);
        // Only a "Library runpath" line matches, so a file carrying the older rpath entry instead
        // yields an empty capture and fails the comparison.
        const QRegularExpressionMatch runpathLine = QRegularExpression(QStringLiteral("Library runpath: \\[([^]]*)\\]")).match(text);
        QCOMPARE(runpathLine.hasMatch() ? runpathLine.captured(1) : QString(), runpath);
    }

    // The package's version rule: one ABI line ("major.minor" before 1.0) per SONAME.
    void packageVersionRule_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("compatible");
        // KZEMBA_VERSION must have at least two dot-separated parts. With version 0.4.2: line
        // "0.4" and "0.4.2" are compatible; "0.4.999", "0.5" and "1.0" are not, since a newer
        // release than the installed one cannot be satisfied.
        const QStringList parts = QStringLiteral(KZEMBA_VERSION).split('.');
        const QString line = parts.at(0) + '.' + parts.at(1);
        QTest::newRow("the ABI line") << line << true;
        QTest::newRow("this version") << QStringLiteral(KZEMBA_VERSION) << true;
        QTest::newRow("a later release") << line + QStringLiteral(".999") << false;
        QTest::newRow("the next line") << parts.at(0) + '.' + QString::number(parts.at(1).toInt() + 1) << false;
        QTest::newRow("the next major") << QString::number(parts.at(0).toInt() + 1) + QStringLiteral(".0") << false;
    }

    void packageVersionRule()
    {
        QFETCH(QString, requested);
        QFETCH(bool, compatible);
        const QStringList parts = requested.split('.');
        // The script sets the variables that find_package sets before it reads a ConfigVersion
        // file, includes the installed one and prints its verdict, so cmake -P checks the rule
        // with no project at all.
        QFile script(m_work.path() + QStringLiteral("/version-rule.cmake"));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A one-part request such as "1" gets minor 0 from parts.value and count 1, as
        // find_package would give.
        script.write(QStringLiteral("set(PACKAGE_FIND_VERSION %1)\n"
                                    "set(PACKAGE_FIND_VERSION_MAJOR %2)\n"
                                    "set(PACKAGE_FIND_VERSION_MINOR %3)\n"
                                    "set(PACKAGE_FIND_VERSION_COUNT %4)\n"
                                    "include(\"%5\")\n"
                                    "message(\"compatible=${PACKAGE_VERSION_COMPATIBLE}\")\n")
                         .arg(requested, parts.at(0), parts.value(1, "0"), QString::number(parts.size()),
                              libDir() + QStringLiteral("/cmake/" KZEMBA_PACKAGE_NAME "/" KZEMBA_PACKAGE_NAME "ConfigVersion.cmake"))
                         .toUtf8());
        script.close();
        const RunResult checked = run(QStringLiteral(KZEMBA_CMAKE), {QStringLiteral("-P"), script.fileName()});
        QCOMPARE(checked.exitCode, 0);
        // If the version file leaves PACKAGE_VERSION_COMPATIBLE unset the line reads
        // "compatible=", which matches neither expectation, so every row fails.
        QVERIFY2(checked.output.contains(compatible ? "compatible=TRUE" : "compatible=FALSE"), checked.output.constData());
    }

    // Nothing installed names the build or the source tree.
    void noBuildTreePaths()
    {
        // Only .cmake and .pc files under the library folder are scanned, the files that consumers
        // read for paths.
        QDirIterator it(m_prefix + QStringLiteral("/" KZEMBA_LIBDIR), {"*.cmake", "*.pc"}, QDir::Files,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY2(!text.contains(KZEMBA_BUILD_DIR) && !text.contains(KZEMBA_SOURCE_DIR), qPrintable(file.fileName()));
            ++files;
        }
        // layout requires four package files and one pkg-config file, so at least five must be
        // found; fewer means the search missed the tree and the loop above proved nothing.
        QVERIFY(files >= 5);
    }

    // Every project header that an installed header includes is installed too, where that
    // include finds it.
    void headersIncludeOnlyInstalledHeaders()
    {
        const QDir root(includeDir());
        // The installed top-level folders decide which angle-bracket includes belong to the
        // project.
        const QStringList topFolders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // MultilineOption makes '^' match at each line start; capture 1 is the opening delimiter
        // and capture 2 the included name.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"),
                                                QRegularExpression::MultilineOption);
        QDirIterator it(root.path(), {"*.h"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList missing;
        int headers = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++headers;
            auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext()) {
                const QRegularExpressionMatch match = matches.next();
                const QString name = match.captured(2);
                if (match.captured(1) == QLatin1String("\"")) {
                    // A quoted include is found either beside the including header or from the
                    // include root, so both are tried before it is reported.
                    if (!QFileInfo::exists(QFileInfo(file.fileName()).dir().filePath(name)) && !root.exists(name))
                        missing.append(root.relativeFilePath(file.fileName()) + " -> " + name);
                } else if (topFolders.contains(name.section(QLatin1Char('/'), 0, 0)) && !root.exists(name)) {
                    // An angle include is checked only when its first part names an installed
                    // folder: <QString> is skipped, <webwidget/x.h> is checked, and a name with no
                    // folder is not checked here.
                    missing.append(root.relativeFilePath(file.fileName()) + " -> " + name);
                }
            }
        }
        // Over a hundred headers must be seen, so an empty or wrong include folder cannot pass
        // with nothing to check.
        QVERIFY(headers > 100);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    // The example in a fresh build folder against the prefix alone, run from another folder:
    // its page-host check passes against the local server (which needs the installed
    // plug-ins) and its one page call is answered.
    void exampleBuildsAndCallsThePage()
    {
        const QString build = m_work.path() + QStringLiteral("/example-build");
        // CMAKE_PREFIX_PATH names only the prefix and the package registry is off, so find_package
        // cannot pick up the build tree through a registry entry.
        QStringList configure{QStringLiteral("-S"), QStringLiteral(KZEMBA_EXAMPLE_DIR), QStringLiteral("-B"), build,
                              QStringLiteral("-DCMAKE_PREFIX_PATH=") + m_prefix,
                              QStringLiteral("-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"),
                              QStringLiteral("-DKZEMBA_QT_MAJOR=" KZEMBA_QT_MAJOR),
                              QStringLiteral("-DCMAKE_CXX_COMPILER=" KZEMBA_CXX),
                              QStringLiteral("-DCMAKE_CXX_FLAGS=") + consumerFlags().join(' ')};
        // An empty launcher adds no option, leaving CMake to call the compiler directly.
        if (!QStringLiteral(KZEMBA_CXX_LAUNCHER).isEmpty())
            configure << QStringLiteral("-DCMAKE_CXX_COMPILER_LAUNCHER=" KZEMBA_CXX_LAUNCHER);
        const RunResult configured = run(QStringLiteral(KZEMBA_CMAKE), configure);
        QVERIFY2(configured.exitCode == 0, configured.output.constData());
        QFile cacheFile(build + QStringLiteral("/CMakeCache.txt"));
        QVERIFY(cacheFile.open(QIODevice::ReadOnly));
        const QByteArray cacheText = cacheFile.readAll();
        // The cached package folder must be exactly the prefix's package folder; a package found
        // anywhere else fails here even if the build would succeed.
        QVERIFY2(cacheText.contains((KZEMBA_PACKAGE_NAME "_DIR:PATH=" + libDir() + "/cmake/" KZEMBA_PACKAGE_NAME).toUtf8()),
                 "the package was not found in the prefix");
        const RunResult built = run(QStringLiteral(KZEMBA_CMAKE), {QStringLiteral("--build"), build});
        QVERIFY2(built.exitCode == 0, built.output.constData());

        KTestHttpServer server;
        QVERIFY(server.start());
        const QString origin = server.url(QStringLiteral("/")).chopped(1);
        // The store's registration of the page's host, and the sign the host serves. The check
        // reads the sign without the page's port; connectTo sends it to this server.
        const QByteArray sign = "5d41402abc4b2a76b9719d911017c592";
        // The answer gives the path where the host serves its sign and the sign itself as
        // "abstract"; the page-host check compares what the host serves with this value.
        server.setAnswer(QStringLiteral("/proxy/text-extraction/tools/check_domain"),
                         KTestHttpAnswer(200, R"({"result":"ok","data":{"path":"/.well-known/zemba-sign.txt","abstract":")"
                                                  + sign + R"("}})")
                             .setHeader("Content-Type", "application/json"));
        server.setAnswer(QStringLiteral("/.well-known/zemba-sign.txt"), KTestHttpAnswer(200, sign));
        server.setAnswer(QStringLiteral("/api/hello"),
                         KTestHttpAnswer(200, R"({"hello":"store"})").setHeader("Content-Type", "application/json"));
        const QString runtime = makeRuntime(QStringLiteral("example-runtime"),
                                            {{QStringLiteral("domains/zembaapiqox"), origin},
                                             {QStringLiteral("network/connectTo"),
                                              QStringList{QStringLiteral("127.0.0.1:80:127.0.0.1:%1").arg(server.port())}}});

        const QJsonObject args{{QStringLiteral("url"), origin + QStringLiteral("/api/hello")},
                               {QStringLiteral("timeout"), 30000},
                               {QStringLiteral("callback"), QStringLiteral("onHello")}};
        // The example runs from elsewhere() with its runtime folder and a two-minute limit, so it
        // cannot lean on the working folder to find plug-ins.
        const RunResult ran = run(build + QStringLiteral("/embed-store-page"),
                                  {QStringLiteral("--headless"), origin + QStringLiteral("/store/index.html"),
                                   QStringLiteral("--call"), QStringLiteral("httpGet"), QStringLiteral("--args"),
                                   QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))},
                                  elsewhere(), programEnvironment(runtime), 120000);
        QVERIFY2(ran.exitCode == 0, ran.output.constData());
        const QList<QJsonObject> lines = jsonLines(ran.output);
        // Exactly three JSON lines are expected: the page-host report, the raw answer and the
        // callback; any extra JSON object in the output breaks this count.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).value("pageHost").toString(), QStringLiteral("trusted"));
        QCOMPARE(lines.at(0).value("api").toString(), QStringLiteral("lite"));
        QVERIFY(lines.at(1).contains("answer"));
        QCOMPARE(lines.at(2).value("callback").toString(), QStringLiteral("onHello"));
        const QJsonObject result = lines.at(2).value("value").toObject().value("result").toObject();
        // error_code is compared as the string "0", so a numeric 0 would not pass.
        QCOMPARE(result.value("error_code").toString(), QStringLiteral("0"));
        QCOMPARE(result.value("data").toObject().value("hello").toString(), QStringLiteral("store"));
        QStringList paths;
        for (const KTestHttpRequest& request : server.requests())
            paths.append(request.path());
        // The sign request reaching this server shows the connectTo mapping was used; the
        // /api/hello request shows the page call went out.
        QVERIFY2(paths.contains(QStringLiteral("/.well-known/zemba-sign.txt")), qPrintable(paths.join(' ')));
        QVERIFY(paths.contains(QStringLiteral("/api/hello")));
    }

    // A program built from the pkg-config module alone, including every installed header; the
    // installed library, used from another working folder, finds the plug-ins and the error
    // page that were installed beside it.
    void installedTreeFindsItsRuntimeFiles()
    {
        const QString build = m_work.path() + QStringLiteral("/probe-build");
        // The generated allheaders.h goes in the build folder, which the compile below adds with
        // -I so probe.cpp finds it.
        QVERIFY(QDir().mkpath(build));
        QFile all(build + QStringLiteral("/allheaders.h"));
        QVERIFY(all.open(QIODevice::WriteOnly));
        const QDir root(includeDir());
        // The browser page's headers need QtWebEngine's, which the module leaves to a component
        // that uses the browser page; the example includes them through the CMake package.
        QDirIterator it(root.path(), {"*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString header = root.relativeFilePath(it.next());
            // Browser headers and the browser export header are left out; all other installed
            // headers are included.
            if (!header.startsWith(QLatin1String("browser/")) && header != QLatin1String("kzembaplatformbrowser_export.h"))
                all.write("#include <" + header.toUtf8() + ">\n");
        }
        all.close();

        QProcessEnvironment pkgConfigEnvironment = QProcessEnvironment::systemEnvironment();
        // PKG_CONFIG_PATH points only at the installed module, so pkg-config reads the .pc from
        // the prefix.
        pkgConfigEnvironment.insert(QStringLiteral("PKG_CONFIG_PATH"), libDir() + QStringLiteral("/pkgconfig"));
        const RunResult flags = run(QStringLiteral(KZEMBA_PKG_CONFIG),
                                    {QStringLiteral("--cflags"), QStringLiteral("--libs"), QStringLiteral(KZEMBA_PKGCONFIG_NAME)},
                                    QString(), pkgConfigEnvironment);
        QVERIFY2(flags.exitCode == 0, flags.output.constData());
        // The module describes the tree where it lies, wherever that is.
        const QStringList flagList = QProcess::splitCommand(QString::fromUtf8(flags.output.trimmed()));
        QStringList ours;
        for (const QString& flag : flagList) {
            // Only -I and -L flags containing the prefix text are kept, so flags for Qt's own
            // folders are ignored; the comparison below then requires exactly one include and one
            // library flag, in that order.
            if ((flag.startsWith(QLatin1String("-I")) || flag.startsWith(QLatin1String("-L"))) && flag.contains(m_prefix))
                ours.append(flag.left(2) + canonical(flag.mid(2)));
        }
        QCOMPARE(ours, (QStringList{QStringLiteral("-I") + canonical(includeDir()), QStringLiteral("-L") + canonical(libDir())}));

        // With no launcher the list holds only the compiler, which takeFirst makes the program;
        // with a launcher such as ccache that becomes the program and the compiler its first
        // argument.
        QStringList compile = QProcess::splitCommand(QStringLiteral(KZEMBA_CXX_LAUNCHER));
        compile << QStringLiteral(KZEMBA_CXX);
        const QString compiler = compile.takeFirst();
        // The rpath to the installed library folder makes the probe load the installed library at
        // run time without a library path in its environment.
        compile << consumerFlags() << QStringLiteral("-I") + build << QStringLiteral(KZEMBA_PROBE_SOURCE)
                << flagList
                << QStringLiteral("-Wl,-rpath,") + libDir() << QStringLiteral("-o") << build + QStringLiteral("/probe");
        const RunResult compiled = run(compiler, compile, build);
        QVERIFY2(compiled.exitCode == 0, compiled.output.constData());

        // The locale is de_DE, so the error page must come from the de_DE folder rather than
        // en_US.
        const QString runtime = makeRuntime(QStringLiteral("probe-runtime"), {{QStringLiteral("i18n/locale"), QStringLiteral("de_DE")}});
        const RunResult probed = run(build + QStringLiteral("/probe"), {}, elsewhere(), programEnvironment(runtime), 120000);
        QVERIFY2(probed.exitCode == 0, probed.output.constData());
        const QList<QJsonObject> lines = jsonLines(probed.output);
        QVERIFY2(lines.size() == 1, probed.output.constData());
        const QJsonObject report = lines.first();
        // The reported folder matching elsewhere() shows the probe ran outside both the prefix and
        // the build tree.
        QCOMPARE(report.value("workingFolder").toString(), elsewhere());
        const QString plugins = canonical(pluginDir());
        QCOMPARE(canonical(report.value("shippedPlugins").toString()), plugins);
        QCOMPARE(canonical(report.value("shippedResources").toString()), plugins);
        QCOMPARE(canonical(report.value("coreLitePath").toString()), plugins + QStringLiteral("/kzembacorelite"));
        QVERIFY(report.value("coreLiteLoaded").toBool());
        // The error page must be a file URL pointing into the installed plug-ins, in the
        // configured locale.
        const QUrl errorPage(report.value("errorPage").toString());
        QVERIFY2(errorPage.isLocalFile(), qPrintable(errorPage.toString()));
        QCOMPARE(canonical(errorPage.toLocalFile()),
                 plugins + QStringLiteral("/kzembacore/mui/de_DE/res/web/common/error-net.html"));
    }

private:
    // All installs, builds and runtime folders live under this temporary folder, which
    // QTemporaryDir removes by default when the test object is destroyed.
    QTemporaryDir m_work;
    // Empty until initTestCase sets it; libDir, includeDir and pluginDir are built from it.
    QString m_prefix;
};

KZEMBA_TEST_MAIN(TstInstall)
#include "tst_install.moc"
