// Custom document properties: the copy made on a worker thread with its outcomes,
// time-out and usage report, and the properties written into Office Open XML and
// OpenDocument packages.
#include "ktestapplication.h"
#include "ktestdocuments.h"
#include "ktestruntime.h"
#include "ktestzip.h"

#include "base/kcustompropshelper.h"

#include <krt/kpluginssettings.h>
#include <vdllite/kxloggerlite.h>

#include <QDirIterator>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using kzemba::KCustomPropsHelper;
using kzemba::KModifyCustomPropsErrorInfo;
using Props = QHash<QString, QString>;

namespace {

// Name of the usage-report event; reports() keeps only events with this name.
const char kReportEvent[] = "zemba_common_customprops_modify";
// Module that an ERROR log record must carry when writing the properties fails with code -1.
const char kLogModule[] = "KCustomPropsHelper";
// Milliseconds: the request time-out that request() passes by default and the limit of every wait,
// so a worker that hangs fails the test instead of stalling it.
const int kLongTimeOut = 30000;

// Everything one request answered.
struct Answers
{
    // Each callback increments its own counter, so count() above 1 would reveal a request that
    // answered twice.
    int successes = 0;
    int errors = 0;
    QString source;
    QString target;
    KModifyCustomPropsErrorInfo error;
    // Starts true and is ANDed with the thread check in each callback, so a single answer
    // delivered off the main thread keeps it false.
    bool onCallerThread = true;

    int count() const { return successes + errors; }
};

int threadCount()
{
    // On Linux /proc/self/task holds one directory per thread of the process, so the count rises
    // while a worker runs and falls back once it ends.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which the tests compare like any other
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder`, hidden ones and pipes included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // QDir::System lets the listing include the pipe made by the time-out test. The list is sorted
    // so that it can be compared with QCOMPARE.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Qt's warnings (an object used from the wrong thread, a timer started without an event
// loop) fail the test that caused them.
QMutex g_warningsMutex;
// The message handler can run on a worker thread, so every access to this list goes through
// g_warningsMutex; init clears the list and cleanup fails the test if anything was added.
QStringList g_warnings;
// Saved when the handler is installed, so messages still reach the usual output; cleanupTestCase
// puts it back.
QtMessageHandler g_previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages pass through untouched; every other level, warnings included, is
    // collected.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&g_warningsMutex);
        g_warnings.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Each test builds documents in a fresh temporary folder, calls request(), waits for the single
// answer, and then checks the callbacks, the copy, the usage report and the log. init takes a
// thread-count baseline and clears the warnings; cleanup waits for the workers to end and fails on
// any warning collected.
class TstCustomProps : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and released in cleanup, so each test reads the events and log records of
    // its own runtime.
    std::unique_ptr<KTestRuntime> m_runtime;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Baseline taken in init, after the runtime and the folder exist, so threads they start are
    // not counted as workers.
    int m_threadsBefore = 0;
    // Set by request() and never cleared, so it tells whether any earlier test in this run has
    // already made a request.
    bool m_requested = false;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Returns at once; the shared Answers is captured by both callbacks, so it stays valid even if
    // a callback runs after the test is done with it. With withCallbacks false the helper receives
    // empty callback objects. Some outcomes are answered before asyncModifyCustomProps returns.
    std::shared_ptr<Answers> request(const QString& file, const QString& folder, const Props& props,
                                     int timeoutMs = kLongTimeOut, bool withCallbacks = true)
    {
        m_requested = true;
        auto answers = std::make_shared<Answers>();
        KCustomPropsHelper::SuccessCallback onSuccess;
        KCustomPropsHelper::ErrorCallback onError;
        if (withCallbacks) {
            onSuccess = [answers](const QString& source, const QString& target) {
                ++answers->successes;
                answers->source = source;
                answers->target = target;
                answers->onCallerThread &= QThread::currentThread() == qApp->thread();
            };
            onError = [answers](const QString& source, const KModifyCustomPropsErrorInfo& error) {
                ++answers->errors;
                answers->source = source;
                answers->error = error;
                answers->onCallerThread &= QThread::currentThread() == qApp->thread();
            };
        }
        KCustomPropsHelper::asyncModifyCustomProps(file, folder, props, onSuccess, onError, timeoutMs);
        return answers;
    }

    // Waits until every worker thread has ended and the objects it leaves behind are deleted.
    bool settle() const
    {
        // Returns false if the thread count has not come back to the baseline in time; the short
        // wait after it runs either way.
        const bool ended = QTest::qWaitFor([this] { return threadCount() <= m_threadsBefore; }, kLongTimeOut);
        QTest::qWait(20);
        return ended;
    }

    QList<QJsonObject> reports() const
    {
        QList<QJsonObject> found;
        const QList<QJsonObject> events = m_runtime->dcEvents();
        for (const QJsonObject& event : events) {
            // The runtime holds every event, so this keeps only those with the custom-properties
            // report name.
            if (event.value(QStringLiteral("name")).toString() == QLatin1String(kReportEvent))
                found.append(event);
        }
        return found;
    }

    static void setCustomPropsSetting(const QString& key, const QVariant& value)
    {
        krt::KPluginsSettings settings;
        // Every key is stored under kzembacommon/kcustomprops/, for example "debug" or
        // "debugFilePath".
        settings.setValue(QStringLiteral("kzembacommon/kcustomprops/") + key, value);
    }

    // Checks that the copy at `target` is a sound zip holding `properties`.
    static void verifyPropertiesInCopy(const QString& target, const QString& part, const QStringList& properties)
    {
        QList<KTestZipEntry> copy;
        QString error;
        QVERIFY2(KTestZip::read(target, &copy, &error), qPrintable(error));
        const QByteArray xml = KTestZip::entry(copy, part);
        QVERIFY2(KTestDocuments::isWellFormed(xml, &error), qPrintable(part + QStringLiteral(": ") + error));
        // The parser is chosen from the part name: "meta.xml" gives OpenDocument rows as
        // "name|type|value", anything else gives Office Open XML rows as "pid|name|type|value".
        const QStringList found = part == QLatin1String("meta.xml") ? KTestDocuments::odfProperties(xml, &error)
                                                                    : KTestDocuments::ooxmlProperties(xml, &error);
        // An empty error also proves that every property carries the expected format id, because
        // ooxmlProperties reports a mismatch without failing.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found, properties);
    }

private slots:
    void initTestCase()
    {
        // Installed before anything else runs, so no warning raised during the test case is lost.
        g_previousHandler = qInstallMessageHandler(recordWarnings);
        // The logger writes from a thread of its own that lives as long as the process: it
        // starts here, before any test counts threads.
        const KTestRuntime runtime;
        KxLoggerLite::writeInfo(QStringLiteral("TstCustomProps"), QStringLiteral("threads are counted from here"));
        KxLoggerLite::flush();
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void init()
    {
        // The runtime and the folder are created before the thread count is taken, so any threads
        // they start become part of the baseline.
        m_runtime = std::make_unique<KTestRuntime>();
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kzemba-docs-XXXXXX"));
        QVERIFY(m_runtime->isValid() && m_dir->isValid());
        m_threadsBefore = threadCount();
        QMutexLocker lock(&g_warningsMutex);
        g_warnings.clear();
    }

    void cleanup()
    {
        // Waiting comes first so that a worker still writing does not lose its folder. The QVERIFY
        // calls come last because a failing one returns early, and the folder and the runtime must
        // be released in every case.
        const bool settled = settle();
        m_dir.reset();
        m_runtime.reset();
        QVERIFY2(settled, "a worker thread did not end");
        QMutexLocker lock(&g_warningsMutex);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The "debug" setting is read once per process, so this must be the first request.
    void debugFileStandsInForTheDocument()
    {
        // Any earlier request would already have read the debug setting, so this test cannot check
        // it and skips.
        if (m_requested)
            QSKIP("the debug setting is read once per process: run this test first");
        const QString debugFile = path(QStringLiteral("debug.docx"));
        QVERIFY(KTestZip::write(debugFile, KTestDocuments::package(QStringLiteral("docx"))));
        // With debug on, the request below names a file that does not exist, yet it succeeds with
        // the debug file as its source. The copy keeps the debug file's name inside the tagged
        // folder.
        setCustomPropsSetting(QStringLiteral("debug"), true);
        setCustomPropsSetting(QStringLiteral("debugFilePath"), debugFile);

        const Props props{{QStringLiteral("Source"), QStringLiteral("store")}};
        auto answers = request(path(QStringLiteral("absent.docx")), QStringLiteral("tagged"), props);
        QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        QCOMPARE(answers->successes, 1);
        QCOMPARE(answers->source, debugFile);
        QCOMPARE(answers->target, path(QStringLiteral("tagged/debug.docx")));
        verifyPropertiesInCopy(answers->target, QStringLiteral("docProps/custom.xml"),
                               {QStringLiteral("2|Source|lpwstr|store")});

        // A debug path that names no file leaves the caller's document in place.
        setCustomPropsSetting(QStringLiteral("debugFilePath"), path(QStringLiteral("gone.docx")));
        // Changing only debugFilePath is seen by this request. The answer comes within the call,
        // which is why errors is checked without waiting: code 1, with the caller's own path as
        // the source.
        auto second = request(path(QStringLiteral("absent.docx")), QStringLiteral("tagged"), props);
        QCOMPARE(second->errors, 1);
        QCOMPARE(second->error.code, 1);
        QCOMPARE(second->source, path(QStringLiteral("absent.docx")));
    }

    void writesProperties_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<Props>("props");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("properties");
        // Names of the entries that may differ from the original or be added to it; every other
        // entry must come back byte for byte.
        QTest::addColumn<QStringList>("changed");

        const QString customPart = QStringLiteral("docProps/custom.xml");
        // A docx without custom properties gains the custom part and changes both content types
        // and relationships.
        const QStringList packageParts = {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                          customPart};
        // New properties are numbered from pid 2 in name order, so the expected rows are
        // alphabetical even though Props is a QHash with no fixed order.
        QTest::newRow("docx without custom properties")
            << "docx"
            << "report.docx"
            << Props{{QStringLiteral("Template"), QStringLiteral("42")},
                     {QStringLiteral("Source"), QStringLiteral("store")}}
            << customPart << QStringList{"2|Source|lpwstr|store", "3|Template|lpwstr|42"} << packageParts;
        // "source" matches the existing "Source" regardless of case and takes over pid 2 with the
        // new spelling and value. "New" gets pid 6, one above the highest existing pid 5. Count
        // and Flag stay as they were.
        QTest::newRow("docx with custom properties: one replaced, one added, others kept")
            << "docx+custom"
            << "report.docx"
            << Props{{QStringLiteral("source"), QStringLiteral("store")}, {QStringLiteral("New"), QStringLiteral("x")}}
            << customPart << QStringList{"2|source|lpwstr|store", "3|Count|i4|7", "5|Flag|bool|true", "6|New|lpwstr|x"}
            << QStringList{customPart};
        QTest::newRow("spreadsheet template, upper-case suffix")
            << "docx"
            << "book.XLTX" << Props{{QStringLiteral("A"), QStringLiteral("1")}} << customPart
            << QStringList{"2|A|lpwstr|1"} << packageParts;
        // The custom part is found through the relationships and rewritten at its own path with
        // its own prefixes; no second custom part is added.
        QTest::newRow("presentation whose custom part has its own prefixes and path")
            << "custom-elsewhere"
            << "deck.pptm" << Props{{QStringLiteral("New"), QStringLiteral("n")}} << "docProps/extra.xml"
            << QStringList{"2|Kept|lpwstr|k", "3|New|lpwstr|n"} << QStringList{"docProps/extra.xml"};
        // An odt without metadata gains meta.xml and a manifest entry for it; new OpenDocument
        // fields get the value type "string".
        QTest::newRow("odt without metadata")
            << "odt"
            << "letter.odt" << Props{{QStringLiteral("Source"), QStringLiteral("store")}} << "meta.xml"
            << QStringList{"Source|string|store"} << QStringList{"meta.xml", "META-INF/manifest.xml"};
        // An existing field is replaced where it stands and a new one is appended after the
        // existing fields.
        QTest::newRow("spreadsheet with metadata: one replaced, one added, others kept")
            << "odt+meta"
            << "sheet.ods"
            << Props{{QStringLiteral("Source"), QStringLiteral("new")}, {QStringLiteral("Added"), QStringLiteral("y")}}
            << "meta.xml" << QStringList{"Source|string|new", "Other|float|3.5", "Added|string|y"}
            << QStringList{"meta.xml"};
        // Only the field inside office:meta is replaced; the stray one before it comes back
        // unchanged, with its empty type.
        QTest::newRow("odt with a field of the same name outside office:meta, which stays")
            << "odt+stray"
            << "notes.odt" << Props{{QStringLiteral("Source"), QStringLiteral("new")}} << "meta.xml"
            << QStringList{"Source||stray", "Source|string|new", "Other|float|3.5"} << QStringList{"meta.xml"};
    }

    void writesProperties()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(Props, props);
        QFETCH(QString, part);
        QFETCH(QStringList, properties);
        QFETCH(QStringList, changed);

        const QList<KTestZipEntry> original = KTestDocuments::package(kind);
        const QString source = path(fileName);
        QVERIFY(KTestZip::write(source, original));
        const QByteArray sourceBytes = readFile(source);

        auto answers = request(source, QStringLiteral("tagged"), props);
        // No answer yet means that the work runs asynchronously, after the call has returned.
        QCOMPARE(answers->count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        // Waiting for the worker to end first ensures that the files and the report checked below
        // are final.
        QVERIFY(settle());
        QCOMPARE(answers->successes, 1);
        QVERIFY(answers->onCallerThread);
        const QString target = path(QStringLiteral("tagged/") + fileName);
        QCOMPARE(answers->source, source);
        QCOMPARE(answers->target, target);
        QCOMPARE(readFile(source), sourceBytes);
        // The tagged folder holds the copy and nothing else, so no temporary file is left beside
        // it.
        QCOMPARE(filesBelow(path(QStringLiteral("tagged"))), QStringList{fileName});

        QList<KTestZipEntry> copy;
        QString error;
        QVERIFY2(KTestZip::read(target, &copy, &error), qPrintable(error));
        // Old entries keep their places; the unrelated ones are the same bytes, stored alike.
        QVERIFY(copy.size() >= original.size());
        // Entries of the original keep their order and names in the copy; unchanged ones also keep
        // their bytes and their stored flag.
        for (int i = 0; i < original.size(); ++i) {
            QCOMPARE(copy.at(i).name, original.at(i).name);
            if (!changed.contains(original.at(i).name)) {
                QCOMPARE(copy.at(i).data, original.at(i).data);
                QCOMPARE(copy.at(i).stored, original.at(i).stored);
            }
        }
        // Any entry beyond the original ones must be among the parts allowed to change, for
        // example a newly added custom part.
        for (int i = original.size(); i < copy.size(); ++i)
            QVERIFY2(changed.contains(copy.at(i).name), qPrintable(copy.at(i).name + QStringLiteral(" was added")));
        for (const QString& name : changed) {
            const QByteArray xml = KTestZip::entry(copy, name);
            QVERIFY2(!xml.isEmpty(), qPrintable(name + QStringLiteral(" is missing")));
            // Each part listed as changed must exist, differ from the original and still parse,
            // including the content types and relationships of a package that gained a custom
            // part.
            QVERIFY2(xml != KTestZip::entry(original, name), qPrintable(name + QStringLiteral(" did not change")));
            QVERIFY2(KTestDocuments::isWellFormed(xml, &error), qPrintable(name + QStringLiteral(": ") + error));
        }
        verifyPropertiesInCopy(target, part, properties);

        if (part == QLatin1String("meta.xml")) {
            // In an OpenDocument copy, mimetype must stay the first entry and stay stored; the
            // manifest must list meta.xml exactly once, so a package that already had meta.xml
            // gains no duplicate.
            QCOMPARE(copy.first().name, QStringLiteral("mimetype"));
            QVERIFY(copy.first().stored);
            QCOMPARE(KTestDocuments::countElements(KTestZip::entry(copy, QStringLiteral("META-INF/manifest.xml")),
                                                   QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"),
                                                   QStringLiteral("file-entry"), QStringLiteral("manifest:full-path"),
                                                   QStringLiteral("meta.xml")),
                     1);
        } else {
            // Office Open XML copies need exactly one override for the custom part and one
            // custom-properties relationship, whether or not the part existed before.
            QCOMPARE(KTestDocuments::countElements(
                         KTestZip::entry(copy, QStringLiteral("[Content_Types].xml")),
                         QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"),
                         QStringLiteral("Override"), QStringLiteral("PartName"), QLatin1Char('/') + part),
                     1);
            QCOMPARE(KTestDocuments::countElements(
                         KTestZip::entry(copy, QStringLiteral("_rels/.rels")),
                         QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"),
                         QStringLiteral("Relationship"), QStringLiteral("Type"),
                         QStringLiteral(
                             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties")),
                     1);
        }

        const QList<QJsonObject> events = reports();
        QCOMPARE(events.size(), 1);
        const QJsonObject params = events.first().value(QStringLiteral("params")).toObject();
        QCOMPARE(params.value(QStringLiteral("file_path")).toString(), source);
        // The size is reported as a decimal string of the source's size in bytes, not the copy's.
        QCOMPARE(params.value(QStringLiteral("file_size")).toString(), QString::number(sourceBytes.size()));
        QCOMPARE(params.value(QStringLiteral("code")).toString(), QStringLiteral("0"));
        QCOMPARE(params.value(QStringLiteral("desc")).toString(), QStringLiteral("success"));
        bool isNumber = false;
        // time_cost must parse as a whole number and be at least zero.
        QVERIFY(params.value(QStringLiteral("time_cost")).toString().toLongLong(&isNumber) >= 0 && isNumber);
        QCOMPARE(events.first().value(QStringLiteral("arg1")).toInt(), 0);
        QCOMPARE(events.first().value(QStringLiteral("arg2")).toInt(), 0);
        QCOMPARE(events.first().value(QStringLiteral("probability")).toInt(), 1);

        // A second request finds the copy made and answers at once, without copying again.
        const QByteArray copyBytes = readFile(target);
        // The copy already exists, so this request is answered within the call, with the earlier
        // target. Its bytes stay the same and no second report is made.
        auto again = request(source, QStringLiteral("tagged"), {{QStringLiteral("Other"), QStringLiteral("v")}});
        QCOMPARE(again->successes, 1);
        QCOMPARE(again->target, target);
        QCOMPARE(readFile(target), copyBytes);
        QCOMPARE(reports().size(), 1);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Props>("props");
        QTest::addColumn<bool>("withCallbacks");
        QTest::addColumn<bool>("targetExists");
        // code: 0 success, 1 source missing, 2 copy failed, -1 properties not written. immediate:
        // the answer comes within the call. reported: one usage event is expected. copyLeft: the
        // target remains afterwards.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<bool>("copyLeft");

        const Props props{{QStringLiteral("Source"), QStringLiteral("store")}};
        // kind: a package of KTestDocuments, or "missing", "text", "garbage", "no-content-types",
        // "dtd-custom", "oversized-custom", "wrong-mimetype"; folder "blocker" is a regular file.
        QTest::newRow("missing source") << "missing"
                                        << "report.docx"
                                        << "tagged" << props << true << false << 1 << true << false << false;
        // An existing target counts as done: success within the call, no report, and the file is
        // left exactly as it was.
        QTest::newRow("existing target") << "docx"
                                         << "report.docx"
                                         << "tagged" << props << true << true << 0 << true << false << true;
        // A copy that cannot be made fails asynchronously with code 2, is reported, and leaves
        // nothing behind.
        QTest::newRow("copy failure: the folder is a file")
            << "docx"
            << "report.docx"
            << "blocker" << props << true << false << 2 << false << true << false;
        QTest::newRow("copy failure: the folder's parent is missing")
            << "docx"
            << "report.docx"
            << "absent/tagged" << props << true << false << 2 << false << true << false;
        // An empty folder makes the target the same path as the document, which is refused within
        // the call, with code 2 and no report.
        QTest::newRow("copy onto the document itself") << "docx"
                                                       << "report.docx"
                                                       << "" << props << true << false << 2 << true << false << false;
        // Rows with code -1 fail after the copy was started: the description is empty, the reason
        // goes to the log, and the half-made copy is removed.
        QTest::newRow("not a document") << "text"
                                        << "notes.txt"
                                        << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("damaged docx") << "garbage"
                                      << "report.docx"
                                      << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("docx without content types")
            << "no-content-types"
            << "report.docx"
            << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("odt with another media type")
            << "wrong-mimetype"
            << "letter.odt"
            << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("custom part with a document type declaration")
            << "dtd-custom" << "report.docx" << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("custom part that inflates beyond the limit")
            << "oversized-custom" << "report.docx" << "tagged" << props << true << false << -1 << false << true << false;
        QTest::newRow("control character in a value")
            << "docx"
            << "report.docx"
            << "tagged" << Props{{QStringLiteral("Source"), QStringLiteral("a\x01z")}} << true << false << -1 << false
            << true << false;
        QTest::newRow("empty property name")
            << "odt"
            << "letter.odt"
            << "tagged" << Props{{QString(), QStringLiteral("x")}} << true << false << -1 << false << true << false;
        // Without callbacks the outcome is seen only through the report and the files, which the
        // test waits on instead.
        QTest::newRow("no callbacks, success") << "docx"
                                               << "report.docx"
                                               << "tagged" << props << false << false << 0 << false << true << true;
        QTest::newRow("no callbacks, missing source")
            << "missing"
            << "report.docx"
            << "tagged" << props << false << false << 1 << true << false << false;
        QTest::newRow("no callbacks, failure") << "text"
                                               << "notes.txt"
                                               << "tagged" << props << false << false << -1 << false << true << false;
    }

    void outcomes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(Props, props);
        QFETCH(bool, withCallbacks);
        QFETCH(bool, targetExists);
        QFETCH(int, code);
        QFETCH(bool, immediate);
        QFETCH(bool, reported);
        QFETCH(bool, copyLeft);

        const QString source = path(fileName);
        QList<KTestZipEntry> package = KTestDocuments::package(kind);
        // Variants are derived from a plain package by changing one entry: dropping the content
        // types, giving the custom part a document type declaration with an entity, inflating it
        // to 17 MiB of spaces, or changing the media type.
        if (kind == QLatin1String("no-content-types")) {
            package = KTestDocuments::package(QStringLiteral("docx"));
            package.removeFirst();
        } else if (kind == QLatin1String("dtd-custom")) {
            package = KTestDocuments::package(QStringLiteral("docx+custom"));
            package.last().data = "<?xml version=\"1.0\"?><!DOCTYPE Properties [<!ENTITY a \"aaaaaaaa\">]>"
                                  "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                  "custom-properties\">&a;&a;&a;</Properties>";
        } else if (kind == QLatin1String("oversized-custom")) {
            package = KTestDocuments::package(QStringLiteral("docx+custom"));
            package.last().data = QByteArray(17 * 1024 * 1024, ' ');
        } else if (kind == QLatin1String("wrong-mimetype")) {
            package = KTestDocuments::package(QStringLiteral("odt"));
            package.first().data = "application/zip";
        }
        // "text" and "garbage" have no package, so they get a few raw bytes that are no valid
        // archive; "missing" writes nothing.
        if (!package.isEmpty()) {
            QVERIFY(KTestZip::write(source, package));
        } else if (kind != QLatin1String("missing")) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == QLatin1String("text") ? "plain text\n" : "PK\x03\x04 not really a zip archive");
        }
        if (folder == QLatin1String("blocker")) {
            QFile blocker(path(folder));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Built by plain concatenation; with an empty folder the string holds two slashes, and the
        // expected description below quotes it as built.
        const QString target = m_dir->path() + QLatin1Char('/') + folder + QLatin1Char('/') + fileName;
        if (targetExists) {
            // A target made beforehand must survive untouched; it is checked after the request.
            QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
            QFile existing(target);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("made before");
        }
        const QByteArray sourceBytes = readFile(source);
        // Snapshot of the whole folder, used to prove that a failed request leaves no files
        // behind.
        const QStringList filesBefore = filesBelow(m_dir->path());

        auto answers = request(source, folder, props, kLongTimeOut, withCallbacks);
        if (withCallbacks) {
            // Checked right after the call: an immediate outcome has already been answered, any
            // other must not have been yet.
            QCOMPARE(answers->count(), immediate ? 1 : 0);
            QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        } else if (reported) {
            QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kLongTimeOut);
        }
        QVERIFY(settle());

        // Expected description per code; the two messages quote the paths exactly as the test
        // built them.
        QString desc = QStringLiteral("success");
        if (code == 1)
            desc = QStringLiteral("file %1 not found").arg(source);
        else if (code == 2)
            desc = QStringLiteral("file %1 to %2 copy failed").arg(source, target);
        else if (code == -1)
            desc = QString();
        if (withCallbacks) {
            QCOMPARE(answers->count(), 1);
            QVERIFY(answers->onCallerThread);
            QCOMPARE(answers->source, source);
            if (code == 0) {
                QCOMPARE(answers->successes, 1);
                QCOMPARE(answers->target, target);
            } else {
                QCOMPARE(answers->errors, 1);
                QCOMPARE(answers->error.code, code);
                QCOMPARE(answers->error.desc, desc);
            }
        }

        const QList<QJsonObject> events = reports();
        QCOMPARE(events.size(), reported ? 1 : 0);
        if (reported) {
            const QJsonObject params = events.first().value(QStringLiteral("params")).toObject();
            QCOMPARE(params.value(QStringLiteral("code")).toString(), QString::number(code));
            QCOMPARE(params.value(QStringLiteral("desc")).toString(), desc);
            QCOMPARE(params.value(QStringLiteral("file_path")).toString(), source);
        }
        if (code == -1) {
            // A -1 failure must leave an ERROR record of this module whose message starts with the
            // fixed text and the source path; the reason that follows is not checked.
            bool logged = false;
            const QList<KTestLogRecord> records = m_runtime->logRecords();
            for (const KTestLogRecord& record : records) {
                logged |= record.level == QLatin1String("ERROR") && record.module == QLatin1String(kLogModule)
                    && record.message.startsWith(QStringLiteral("custom properties not written into the copy of ")
                                                 + source + QStringLiteral(": "));
            }
            QVERIFY2(logged, "the reason is not in the log");
        }

        // The source is untouched, and only a finished copy is ever left behind.
        QCOMPARE(readFile(source), sourceBytes);
        QStringList filesAfter = filesBefore;
        // The only file allowed to appear is a finished copy, and only when it did not exist
        // before.
        if (copyLeft && !targetExists)
            filesAfter = QStringList(filesBefore) << QDir(m_dir->path()).relativeFilePath(target);
        filesAfter.sort();
        QCOMPARE(filesBelow(m_dir->path()), filesAfter);
        if (targetExists)
            QCOMPARE(readFile(target), QByteArray("made before"));
        else if (copyLeft)
            verifyPropertiesInCopy(target, QStringLiteral("docProps/custom.xml"),
                                   {QStringLiteral("2|Source|lpwstr|store")});
        // A missing parent folder must not be created, for example "absent" for "absent/tagged".
        if (folder.contains(QLatin1Char('/')))
            QVERIFY(!QFileInfo::exists(path(folder.section(QLatin1Char('/'), 0, 0))));
    }

    void timeOutLeavesNoHalfMadeCopy_data()
    {
        QTest::addColumn<bool>("lateSuccess");
        QTest::newRow("late success") << true;
        QTest::newRow("late failure") << false;
    }

    // The document is a pipe, so the worker waits for it for as long as the test wants.
    void timeOutLeavesNoHalfMadeCopy()
    {
        QFETCH(bool, lateSuccess);
        const QString source = path(QStringLiteral("slow.docx"));
        // A FIFO in place of the document makes the worker's read block until this test writes to
        // it.
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);

        // A time-out of 50 ms ends the request long before the worker can read anything from the
        // pipe.
        auto answers =
            request(source, QStringLiteral("tagged"), {{QStringLiteral("Source"), QStringLiteral("store")}}, 50);
        QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        QCOMPARE(answers->errors, 1);
        // The time-out is answered with code 5 and "time out.", and it is reported once.
        QCOMPARE(answers->error.code, 5);
        QCOMPARE(answers->error.desc, QStringLiteral("time out."));
        QCOMPARE(answers->source, source);
        QCOMPARE(reports().size(), 1);

        // Now the document arrives, late.
        // Opening without blocking succeeds once the worker waits at the other end.
        int fd = -1;
        // Opening the write end of a FIFO with O_NONBLOCK fails as long as no reader has it open,
        // so success here means that the worker is waiting on the pipe.
        QVERIFY(QTest::qWaitFor(
            [&] { return (fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK)) >= 0; },
            kLongTimeOut));
        // Clearing O_NONBLOCK makes the writes below block instead of returning short.
        QVERIFY(::fcntl(fd, F_SETFL, 0) == 0);
        QByteArray bytes = "not a zip archive";
        if (lateSuccess) {
            const QString built = path(QStringLiteral("built.docx"));
            QVERIFY(KTestZip::write(built, KTestDocuments::package(QStringLiteral("docx"))));
            bytes = readFile(built);
            QVERIFY(QFile::remove(built));
        }
        // Half of it first: while the worker is at it, the target path holds nothing that a
        // later request could take for a finished copy.
        const int half = bytes.size() / 2;
        bool written = ::write(fd, bytes.constData(), static_cast<size_t>(half)) == half;
        int unread = -1;
        const bool drained =
            QTest::qWaitFor([&] { return ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0; }, kLongTimeOut);
        const bool targetBeforeEnd = QFileInfo::exists(path(QStringLiteral("tagged/slow.docx")));
        written = written
            && ::write(fd, bytes.constData() + half, static_cast<size_t>(bytes.size() - half)) == bytes.size() - half;
        ::close(fd);
        QVERIFY(written && drained);
        QVERIFY(!targetBeforeEnd);
        QVERIFY(settle());

        // The late outcome reaches nobody, and the folder holds a finished copy or nothing.
        QCOMPARE(answers->count(), 1);
        const QList<QJsonObject> events = reports();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().value(QStringLiteral("params")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("5"));
        QCOMPARE(events.first().value(QStringLiteral("params")).toObject().value(QStringLiteral("desc")).toString(),
                 QStringLiteral("time out."));
        // A late success still leaves a complete copy with the properties; a late failure leaves
        // the folder empty.
        if (lateSuccess) {
            QCOMPARE(filesBelow(path(QStringLiteral("tagged"))), QStringList{QStringLiteral("slow.docx")});
            verifyPropertiesInCopy(path(QStringLiteral("tagged/slow.docx")), QStringLiteral("docProps/custom.xml"),
                                   {QStringLiteral("2|Source|lpwstr|store")});
        } else {
            QCOMPARE(filesBelow(path(QStringLiteral("tagged"))), QStringList());
        }
    }

    void textRoundTrips_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");

        // Names go into attributes and values into text. Round-tripping "\r\n", tabs and newlines
        // exactly needs character references, because XML parsers normalise line ends, and tabs
        // and newlines in attribute values.
        const QList<QPair<QString, QString>> texts = {
            {QStringLiteral("a<b>&\"c\" 'd'"), QStringLiteral("<tag attr=\"x\">&amp; 'q' </tag>")},
            {QStringLiteral("Quelle – Ürsprung 日本"), QStringLiteral("Grüße, ¿qué? 😀 Ω")},
            {QStringLiteral("two  spaces\ttab\nline"), QStringLiteral("  one\ntwo\r\nthree\t ")},
            {QStringLiteral("]]>"), QStringLiteral("]]> <![CDATA[ x ]]>")},
        };
        const QStringList rows = {QStringLiteral("markup characters"), QStringLiteral("non-ASCII"),
                                  QStringLiteral("white space"), QStringLiteral("CDATA end")};
        for (int i = 0; i < texts.size(); ++i) {
            QTest::newRow(qPrintable(QStringLiteral("docx, ") + rows.at(i)))
                << "docx"
                << "report.docx" << texts.at(i).first << texts.at(i).second;
            QTest::newRow(qPrintable(QStringLiteral("odt, ") + rows.at(i)))
                << "odt"
                << "letter.odt" << texts.at(i).first << texts.at(i).second;
        }
    }

    void textRoundTrips()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QFETCH(QString, value);

        const QString source = path(fileName);
        QVERIFY(KTestZip::write(source, KTestDocuments::package(kind)));
        auto answers = request(source, QStringLiteral("tagged"), {{name, value}});
        QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        QCOMPARE(answers->successes, 1);
        // The round trip must give back the name and the value character for character, in either
        // package type.
        if (kind == QLatin1String("odt"))
            verifyPropertiesInCopy(answers->target, QStringLiteral("meta.xml"),
                                   {name + QStringLiteral("|string|") + value});
        else
            verifyPropertiesInCopy(answers->target, QStringLiteral("docProps/custom.xml"),
                                   {QStringLiteral("2|") + name + QStringLiteral("|lpwstr|") + value});
    }

    void copyOpensWithPythonZipfile()
    {
        // The check needs an outside zip and XML reader; without python3 the test is skipped
        // rather than failed.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed: the copy is not checked with python's zipfile");

        const QString source = path(QStringLiteral("report.docx"));
        QVERIFY(KTestZip::write(source, KTestDocuments::package(QStringLiteral("docx+custom"))));
        auto answers = request(source, QStringLiteral("tagged"),
                               {{QStringLiteral("Source"), QStringLiteral("store")},
                                {QStringLiteral("Größe & <Art>"), QStringLiteral("日本 \"x\"")}});
        QTRY_COMPARE_WITH_TIMEOUT(answers->count(), 1, kLongTimeOut);
        QCOMPARE(answers->successes, 1);

        // testzip returns the name of the first entry whose checksum fails, or None; the script
        // then prints each property name in document order.
        const QString script =
            QStringLiteral("import sys, zipfile, xml.dom.minidom\n"
                           "with zipfile.ZipFile(sys.argv[1]) as package:\n"
                           "    damaged = package.testzip()\n"
                           "    if damaged:\n"
                           "        sys.exit('damaged entry: ' + damaged)\n"
                           "    document = xml.dom.minidom.parseString(package.read('docProps/custom.xml'))\n"
                           "    for element in document.getElementsByTagNameNS(sys.argv[2], 'property'):\n"
                           "        print(element.getAttribute('name'))\n");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without UTF-8 output, printing the non-ASCII names could fail or come out garbled.
        environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
        process.setProcessEnvironment(environment);
        process.start(
            python,
            {QStringLiteral("-c"), script, answers->target, QLatin1String(KTestDocuments::kCustomPropertiesNs)});
        QVERIFY(process.waitForFinished(kLongTimeOut));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 process.readAllStandardError().constData());
        const QStringList names =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The existing properties keep their order, with Source replaced in place, and the new
        // property comes last.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Source"), QStringLiteral("Count"), QStringLiteral("Flag"),
                              QStringLiteral("Größe & <Art>")}));
    }
};

KZEMBA_TEST_MAIN(TstCustomProps)
#include "tst_customprops.moc"
