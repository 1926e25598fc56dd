// The runtime stand-in: everything the suite would configure comes from the
// test's own runtime folder.
#include "ktestapplication.h"
#include "ktestruntime.h"

#include <krt/kcoreapplication.h>
#include <krt/kdcinfoc.h>
#include <krt/kdcinfocdetail.h>
#include <krt/kdomainmgr.h>
#include <krt/kplugin.h>
#include <krt/kpluginconfig.h>
#include <krt/kpluginmanager.h>
#include <krt/kpluginssettings.h>
#include <krt/krt.h>
#include <krt/kruntimeconfig.h>
#include <vdllite/kxloggerlite.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QtTest>

class TstRuntime : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, so every test runs against
    // its own new KTestRuntime. eachTestGetsAFreshFolder checks that destroying a runtime removes
    // its folder.
    void init() { m_runtime = std::make_unique<KTestRuntime>(); }
    void cleanup() { m_runtime.reset(); }

    // With nothing configured, every folder resolves under the runtime folder. For example,
    // kzembabase with version 1.0 becomes root/plugins/kzembabase/1.0.
    void foldersLandInTheRuntimeFolder()
    {
        const QString root = m_runtime->path();
        QCOMPARE(krt::KRuntimeConfig::runtimeDir(), QDir(root).absolutePath());
        QCOMPARE(krt::dirs::officeData(), root + "/data");
        QVERIFY(QDir(krt::dirs::officeData()).exists());
        QCOMPARE(krt::dirs::officeHome(), root + "/office");
        QCOMPARE(krt::dirs::frameworks(), root + "/office/frameworks");
        QCOMPARE(kpluginconfig::getPluginPath("kzembabase"), root + "/plugins/kzembabase");
        QCOMPARE(kpluginconfig::getPluginPath("kzembabase", "1.0"), root + "/plugins/kzembabase/1.0");

        // sync forces the settings file onto disk, so the exists check below can hold. Its path
        // must fall under root/data.
        krt::KPluginsSettings settings;
        settings.setValue("kuserprofession/flag", 3);
        settings.sync();
        QVERIFY(settings.fileName().startsWith(root + "/data/"));
        QVERIFY(QFile::exists(settings.fileName()));

        // Something is written first, so the log and event file paths are checked after each has
        // been used once.
        KxLoggerLite::writeInfo("Module", "line");
        QVERIFY(KxLoggerLite::logFilePath().startsWith(root + "/data/"));
        KDcInfoC::instance()->postGeneralEvent("evt", {{"k", "v"}});
        QVERIFY(KDcInfoC::eventsFilePath().startsWith(root + "/data/"));
    }

    // Values set on the runtime take effect at the next read, with no restart. A relative path is
    // joined to the runtime folder: elsewhere/data becomes root/elsewhere/data. Absolute paths are
    // returned unchanged.
    void configuredFolders()
    {
        m_runtime->setValue("paths/data", "elsewhere/data");
        m_runtime->setValue("paths/frameworks", "/opt/suite/frameworks");
        m_runtime->setValue("pluginPaths/kzembacorelite", "/opt/corelite");
        QCOMPARE(krt::dirs::officeData(), m_runtime->path() + "/elsewhere/data");
        QCOMPARE(krt::dirs::frameworks(), QStringLiteral("/opt/suite/frameworks"));
        QCOMPARE(kpluginconfig::getPluginPath("kzembacorelite"), QStringLiteral("/opt/corelite"));
    }

    void eachTestGetsAFreshFolder()
    {
        QString first;
        {
            // other is destroyed at the closing brace, which must remove its folder.
            KTestRuntime other;
            first = other.path();
            // settings is declared after other, so it is destroyed first and writes its key before
            // that folder is removed.
            krt::KPluginsSettings settings;
            settings.setValue("g/k", 1);
        }
        QVERIFY(!QDir(first).exists());
        KTestRuntime again;
        QVERIFY(again.path() != first);
        // The key written while other was alive must not be visible once a new runtime exists.
        QVERIFY(!krt::KPluginsSettings().contains("g/k"));
    }

    void logLinesAreReadable()
    {
        KxLoggerLite::writeInfo("KZembaBase", "load dll failed , path not exist /x");
        // The module and message contain a tab, a newline and a backslash. hasLog must recover
        // them exactly as given.
        KxLoggerLite::writeError("Mod\tule", "two\nlines \\ and tab\t");
        // The stream form joins its pieces into one message, "value 42".
        KxLoggerLite::error("Stream") << "value " << 42;
        KxLoggerLite::writeWarning("W", "careful");
        QVERIFY(m_runtime->hasLog("INFO", "KZembaBase", "load dll failed , path not exist /x"));
        QVERIFY(m_runtime->hasLog("ERROR", "Mod\tule", "two\nlines \\ and tab\t"));
        QVERIFY(m_runtime->hasLog("ERROR", "Stream", "value 42"));
        QVERIFY(m_runtime->hasLog("WARNING", "W", "careful"));
        // One record per call: the message with a newline still counts as one record, not two.
        QCOMPARE(m_runtime->logRecords().size(), 4);
    }

    // The configuration is read once and kept: whoever rewrites the file, the next read sees it.
    void configurationFollowsItsFile_data()
    {
        // Each row names one way the configuration file is changed behind the runtime's back.
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten in place") << "in place";
        QTest::newRow("replaced by a new file") << "replaced";
        QTest::newRow("written by another settings object") << "settings";
        QTest::newRow("removed") << "removed";
    }

    void configurationFollowsItsFile()
    {
        QFETCH(QString, how);
        const QString path = krt::KRuntimeConfig::configFilePath();
        // The key is stored under the config section, but krt::config::value reads it without the
        // config/ prefix.
        m_runtime->setValue("config/reload/key", "first");
        QCOMPARE(krt::config::value("reload/key").toString(), QStringLiteral("first"));
        const quint64 before = krt::KRuntimeConfig::generation();
        QCOMPARE(krt::KRuntimeConfig::generation(), before); // an unchanged file is not read again

        // No pause: the change lands within the same second as the read before it.
        const QByteArray text = "[config]\nreload\\key=second value\n";
        // Truncating keeps the same file, QSaveFile writes a temporary file and renames it over
        // the old one, QSettings rewrites the file through its own object, and the last branch
        // deletes it.
        if (how == "in place") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        } else if (how == "replaced") {
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
            QVERIFY(file.commit());
        } else if (how == "settings") {
            QSettings other(path, QSettings::IniFormat);
            other.setValue("config/reload/key", "second value");
        } else {
            QVERIFY(QFile::remove(path));
        }

        // Once the file is gone, value falls back to the default the caller passes.
        const QString expected = how == "removed" ? QString("default") : QString("second value");
        QCOMPARE(krt::config::value("reload/key", "default").toString(), expected);
        // Every row, including removal, must advance the generation counter.
        QVERIFY(krt::KRuntimeConfig::generation() != before);
        // The runtime's other values follow the same file.
        QCOMPARE(kpluginconfig::pluginsRoot(), how == "settings" ? m_runtime->path() + "/plugins"
                                                                 : m_runtime->path() + "/office/frameworks/addons");
    }

    // Within a snapshot the file is looked at once: a rewrite by someone else waits for the
    // snapshot's end, a write of one's own is seen at once, and nested snapshots end together.
    void snapshotSeesOneStateOfTheFile()
    {
        const QString path = krt::KRuntimeConfig::configFilePath();
        m_runtime->setValue("config/snap/key", "first");
        {
            const krt::KRuntimeConfig::Snapshot outer;
            // This read is the snapshot's one look at the file; the rewrite below happens after
            // it.
            QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("first"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[config]\nsnap\\key=second\n");
            file.close();
            {
                // The inner snapshot must reuse the outer one's state rather than look at the file
                // again.
                const krt::KRuntimeConfig::Snapshot inner;
                QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("first"));
            }
            // Ending the inner snapshot must not end the outer one, so the old value is still
            // seen.
            QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("first"));
        }
        // With no snapshot left open, the next read picks up the rewrite.
        QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("second"));
        {
            const krt::KRuntimeConfig::Snapshot snapshot;
            QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("second"));
            krt::KRuntimeConfig::setValue("config/snap/key", "own");
            QCOMPARE(krt::config::value("snap/key").toString(), QStringLiteral("own"));
        }
    }

    // Lines wait in a buffer, but a warning or an error reaches the file at once, with the lines
    // before it and in order.
    void warningsReachTheFileAtOnce_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("warning") << int(KxLoggerLite::Warning);
        QTest::newRow("error") << int(KxLoggerLite::Error);
    }

    // The second line is written at warning or error level and must pull the buffered info line
    // out with it.
    void warningsReachTheFileAtOnce()
    {
        QFETCH(int, level);
        KxLoggerLite::writeInfo("M", "first");
        KxLoggerLite::writeMsg(KxLoggerLite::Level(level), "M", "second");
        QFile file(KxLoggerLite::logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting "a\nb\n" on newlines gives three parts, the last one empty. So three means
        // exactly two lines reached the file, with no flush called.
        QCOMPARE(lines.size(), 3);
        // Only the tab-separated level, module and message at the end of each line are checked;
        // whatever precedes the first tab is not.
        QVERIFY(lines.at(0).endsWith("\tINFO\tM\tfirst"));
        QVERIFY(lines.at(1).endsWith("\t" + KxLoggerLite::levelName(KxLoggerLite::Level(level)).toUtf8() + "\tM\tsecond"));
    }

    // Info lines are still buffered, but a reader of the file sees each within a second.
    void infoLinesReachTheFileWithinASecond()
    {
        // The file is reopened on every call, so each check sees what is on disk at that moment.
        const auto inFile = [](const QByteArray& text) {
            QFile file(KxLoggerLite::logFilePath());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
        };
        // Two passes: the second checks that a line written after an earlier buffer has been
        // handled still reaches the file.
        for (const char* message : {"first line", "later line"}) {
            KxLoggerLite::flush(); // nothing waits: the line below is the first of a new buffer
            QElapsedTimer clock;
            clock.start();
            KxLoggerLite::writeInfo("Tail", message);
            QVERIFY(!inFile(message)); // not written by the call itself
            // qWaitFor polls for up to 1000 ms. The clock then bounds the whole time from the
            // write to its appearance.
            QVERIFY(QTest::qWaitFor([&] { return inFile(message); }, 1000));
            QVERIFY(clock.elapsed() < 1000);
        }
    }

    void linesOfAProcessThatEndsReachTheFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("kept");
        QTest::newRow("exit") << "exit" << 0 << true;
        QTest::newRow("crash a second later") << "crash" << 1000 << true;
        // Killed at once: the line was still in memory, the one loss a crash may cause.
        QTest::newRow("crash at once") << "crash" << 0 << false;
    }

    void linesOfAProcessThatEndsReachTheFile()
    {
        QFETCH(QString, mode);
        QFETCH(int, waitMs);
        QFETCH(bool, kept);
        const QString message = "written before the end by " + mode;
        QProcess writer;
        // The helper program gets this runtime's folder, the mode, the message and a wait in
        // milliseconds. Its lines should therefore land in the log file this process reads below.
        writer.start(KZEMBA_LOGWRITER, {m_runtime->path(), mode, message, QString::number(waitMs)});
        // 20 s caps a hung helper.
        QVERIFY(writer.waitForFinished(20000));
        // The exit row must end normally with code 0. Both crash rows must end abnormally.
        QCOMPARE(writer.exitStatus() == QProcess::NormalExit, mode == "exit");
        if (mode == "exit")
            QCOMPARE(writer.exitCode(), 0);
        QFile file(KxLoggerLite::logFilePath());
        const bool found = file.open(QIODevice::ReadOnly) && file.readAll().contains(message.toUtf8());
        QCOMPARE(found, kept);
    }

    void logFileRotatesAtItsSizeLimit()
    {
        // 400 bytes is small enough that ten lines of about 60 bytes (about 600 bytes) force one
        // rotation.
        const qint64 limit = 400;
        m_runtime->setValue("log/maxSize", limit);
        const QString path = KxLoggerLite::logFilePath();
        const QString older = path + ".1";
        // Takes the last tab-separated field of each non-empty line, which is the message.
        auto messagesIn = [](const QString& file) {
            QStringList messages;
            QFile log(file);
            if (log.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : log.readAll().split('\n')) {
                    if (!line.isEmpty())
                        messages.append(QString::fromUtf8(line.split('\t').last()));
                }
            }
            return messages;
        };

        // Each line is about 60 bytes: ten of them need one rotation.
        QStringList written;
        for (int i = 0; i < 10; ++i) {
            written.append(QString("line %1 of the rotation test").arg(i));
            KxLoggerLite::writeInfo("Rotation", written.last());
        }
        KxLoggerLite::flush();
        // The current file is renamed to path.1 when it reaches the limit.
        QVERIFY(QFile::exists(older));
        QVERIFY(QFileInfo(path).size() <= limit);
        QVERIFY(QFileInfo(older).size() <= limit);
        // Two files of up to 400 bytes hold about 800 bytes, so all ten lines survive, older file
        // first, in order.
        QCOMPARE(messagesIn(older) + messagesIn(path), written);

        // The next rotation replaces the older file: the oldest lines go, the newest stay.
        for (int i = 10; i < 20; ++i) {
            written.append(QString("line %1 of the rotation test").arg(i));
            KxLoggerLite::writeInfo("Rotation", written.last());
        }
        KxLoggerLite::flush();
        const QStringList kept = messagesIn(older) + messagesIn(path);
        // Twenty lines (about 1200 bytes) no longer fit in two files, so the oldest are dropped.
        QVERIFY(QFileInfo(path).size() <= limit);
        QVERIFY(QFileInfo(older).size() <= limit);
        QVERIFY(!kept.contains(written.first()));
        // What is kept must be an unbroken tail of what was written: no gaps and no reordering.
        QCOMPARE(kept, written.mid(written.size() - kept.size()));
        // logRecords still ends with the newest message after rotations.
        QCOMPARE(m_runtime->logRecords().last().message, written.last());
    }

    void valuesFromTheConfiguration()
    {
        // Defaults: both flags are off unless the argument asks otherwise. isVantaShelllessMode
        // returns its argument while nothing is set. The timeout falls back to the caller's 20000,
        // and an unset domain gives an empty URL.
        QVERIFY(!krt::product::isHttpsSecurityBypass());
        QVERIFY(!krt::product::isVantaShelllessMode(false));
        QVERIFY(krt::product::isVantaShelllessMode(true));
        QCOMPARE(krt::config::value("qoxoffice/plugins/webwidget/timeout", 20000).toInt(), 20000);
        QVERIFY(KCoreApplication::getDomainMgr()->getDomainUrl("zembaapiqox").isEmpty());

        // Each value lives in its own section: product, config, domains, identity or app. Each
        // getter below reads its own section.
        m_runtime->setValue("product/httpsSecurityBypass", true);
        m_runtime->setValue("product/vantaShelllessMode", true);
        m_runtime->setValue("config/qoxoffice/plugins/webwidget/timeout", 500);
        m_runtime->setValue("domains/zembaapiqox", "http://127.0.0.1:1");
        m_runtime->setValue("identity/hdid", "HD-1");
        m_runtime->setValue("identity/uuid", "u-4");
        m_runtime->setValue("identity/guid", "g-1");
        m_runtime->setValue("identity/version", "12.1.0");
        m_runtime->setValue("identity/mc", "chan");
        m_runtime->setValue("identity/firebase", true);
        m_runtime->setValue("app/name", "qoxoffice");

        QVERIFY(krt::product::isHttpsSecurityBypass());
        // Once the flag is set, the argument no longer decides: passing false still gives true.
        QVERIFY(krt::product::isVantaShelllessMode(false));
        QCOMPARE(krt::config::value("qoxoffice/plugins/webwidget/timeout", 20000).toInt(), 500);
        QCOMPARE(KCoreApplication::getDomainMgr()->getDomainUrl("zembaapiqox"), QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(KDcInfoCDetail::getHdid(), QStringLiteral("HD-1"));
        QCOMPARE(KDcInfoCDetail::getUuid(), QStringLiteral("u-4"));
        QCOMPARE(KDcInfoCDetail::getGuid(), QStringLiteral("g-1"));
        QCOMPARE(KDcInfoCDetail::getVersion(), QStringLiteral("12.1.0"));
        QCOMPARE(KDcInfoCDetail::getMC(), QStringLiteral("chan"));
        QVERIFY(KDcInfoCDetail::isFirebasePlatform());
        QCOMPARE(krt::appName(), QStringLiteral("qoxoffice"));
    }

    void libraryNames()
    {
        // A plugin name maps to a shared library file name of the form libNAME.so.
        QCOMPARE(krt::getLibFileName("kzembabase"), QStringLiteral("libkzembabase.so"));
        // The address of a function inside a module names that module. A null address names
        // nothing.
        QCOMPARE(krt::dirs::getModuleName(reinterpret_cast<const void*>(&krt::getLibFileName)),
                 QStringLiteral("kzembaplatform"));
        QVERIFY(krt::dirs::getModuleName(nullptr).isEmpty());
    }

    void dataCollectionEvents()
    {
        // Events are recorded in posting order. Of the trailing arguments, only the resulting
        // realtime field is checked.
        KDcInfoC::instance()->postGeneralEvent("zemba_common_plugin_show", {{"a", "1"}, {"b", "two"}}, 0, 0, 1, true);
        KDcInfoC::instance()->postGeneralEvent("second", {});
        const QList<QJsonObject> events = m_runtime->dcEvents();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).value("name").toString(), QStringLiteral("zemba_common_plugin_show"));
        QCOMPARE(events.at(0).value("params").toObject(), (QJsonObject{{"a", "1"}, {"b", "two"}}));
        QCOMPARE(events.at(0).value("realtime").toBool(), true);
        QCOMPARE(events.at(1).value("name").toString(), QStringLiteral("second"));

        m_runtime->setValue("dc/enabled", false);
        // Turning data collection off makes instance() return null, so callers must check it each
        // time rather than keep the pointer.
        QVERIFY(!KDcInfoC::instance());
    }

    void pluginManagerKnowsConfiguredPlugins()
    {
        KPluginManager* manager = KPluginManager::getInstance();
        QVERIFY(manager);
        // A plugin not listed in the configuration is unknown to the manager.
        QVERIFY(!manager->getPlugin("kzembabase"));

        m_runtime->setValue("pluginManager/plugins", QStringList{"kzembabase", "other"});
        KPlugin* plugin = manager->getPlugin("kzembabase");
        QVERIFY(plugin);
        // Repeated lookups return the same object, not a new one each time.
        QCOMPARE(manager->getPlugin("kzembabase"), plugin);
        // The library path combines getPluginPath with getLibFileName:
        // root/plugins/kzembabase/libkzembabase.so.
        QCOMPARE(plugin->libraryPath(), m_runtime->path() + "/plugins/kzembabase/libkzembabase.so");
        QVERIFY(!plugin->load(0, 1)); // nothing installed in this runtime
        // A failed load still counts as a request.
        QCOMPARE(plugin->loadRequests(), 1);
        QVERIFY(!plugin->errorString().isEmpty());

        // The manager keeps the list while the file stays as it was, and follows a rewrite by
        // anyone else at once.
        {
            // The QSettings destructor writes the file, so the rewrite is on disk before the
            // lookups below.
            QSettings other(krt::KRuntimeConfig::configFilePath(), QSettings::IniFormat);
            other.setValue("pluginManager/plugins", QStringList{"other"});
        }
        QVERIFY(!manager->getPlugin("kzembabase"));
        QVERIFY(manager->getPlugin("other"));

        m_runtime->setValue("pluginManager/enabled", false);
        // Disabling the manager makes getInstance return null, just as disabling data collection
        // does.
        QVERIFY(!KPluginManager::getInstance());
    }

    void applicationOffersItsUserInfoSource()
    {
        // A core application must exist while the test runs and must offer a user info source.
        QVERIFY(KCoreApplication::instance());
        QVERIFY(KCoreApplication::instance()->userInfoSource());
    }

private:
    // Owned by the test object, created in init and destroyed in cleanup.
    std::unique_ptr<KTestRuntime> m_runtime;
};

KZEMBA_TEST_MAIN(TstRuntime)
#include "tst_runtime.moc"
