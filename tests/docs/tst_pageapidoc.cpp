// The page API reference (docs/page-api.md) and the page API's TypeScript declarations
// (kzemba.d.ts) list every method a page can call on each JS API object: the lite object, the
// common object every store object builds on, and the restricted (safe) one. This test asks the
// objects themselves (their page methods and their handlers' methods, as the router sees them,
// and how each answers) and compares, without and with the core-lite plug-in, whose name
// spaces come and go with it.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestpicture.h"
#include "ktestruntime.h"

#include "open/kzembajsapilite.h"
#include "resource/kzembapluginloader.h"
#include "safe/kzembasafejsapilite.h"

#include <krt/kpluginconfig.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {
// What the reference says one object answers: with and without the core-lite plug-in.
struct Documented
{
    // Names with no plug-in tag, expected in both snapshots. withPlugin names are expected only
    // with the plug-in loaded, and withoutPlugin names only without it.
    QSet<QString> always;
    QSet<QString> withPlugin;
    QSet<QString> withoutPlugin;
    // How each method answers ("now", "callback", ...), where the source says it.
    QMap<QString, QString> answers;
    // Methods the object always refuses at once, where the source says it.
    QSet<QString> refusing;
};

// What one object answers as it stands: its page names and how those that answer later answer.
struct Answered
{
    // Every name pageMethodNames reports once initHandlers has run.
    QSet<QString> names;
    // Holds only the names that do not answer now, mapped to answerModeName text. compareAnswers
    // treats a name absent here as "now".
    QMap<QString, QString> later;
};

// One method table of the declarations: its own members and the tables it extends.
struct Table
{
    // Taken from the doc comment just above the interface. readDeclarations files all of this
    // table's own members by it, whatever table they are reached from.
    QString plugin; // "plug-in", "no plug-in" or empty
    // Walked breadth-first by readDeclarations after this table's own members.
    QStringList extends;
    // A reference such as "=CommonMethods[getPayEnv]" is followed by modeOf in readDeclarations.
    QMap<QString, QString> members; // name -> answer mode, or "=Table[name]" for a reference
    // Found only when the member's line ends in ", never>;", so a member written over several
    // lines is not marked.
    QSet<QString> refusing;         // members whose answer is `never`: always refused
};

// askObjects builds its objects in this same order and pairs them by index. Reference tags outside
// this list are reported as unknown objects.
const QStringList kObjects{QStringLiteral("lite"), QStringLiteral("common"), QStringLiteral("safe")};

// A call whose real answer is checked against the declarations.
struct Sample
{
    // Anything other than "safe" is sent to the lite host.
    QString object; // "lite" or "safe"
    QString method;
    QJsonObject args;
};

// The value is wrapped in a one-element array and the brackets are then cut off. For example, 5 is
// written as "[5]", and mid(1, 1) leaves "5". A string keeps its quotes and escapes, so the result
// is a valid TypeScript literal.
QString jsonText(const QJsonValue& value)
{
    // QJsonDocument writes objects and arrays only.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}
} // namespace

// initTestCase takes two snapshots of the three objects, m_bare before the core-lite plug-in is
// loaded and m_withPlugin after. The first two tests compare those snapshots with the reference
// and with the declarations. The third records live answers and type-checks them with tsc.
class TstPageApiDoc : public QObject
{
    Q_OBJECT

private:
    // Method entries read "- **`name`** (objects[, plug-in | no plug-in]): …".
    static QMap<QString, Documented> readReference(QStringList* problems)
    {
        QMap<QString, Documented> documented;
        // The path comes from the KZEMBA_PAGE_API_DOC build macro. If it cannot be opened, the
        // empty map that is returned makes compareAll report every name an object answers as
        // unlisted.
        QFile file(QStringLiteral(KZEMBA_PAGE_API_DOC));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            problems->append(QStringLiteral("cannot read ") + file.fileName());
            return documented;
        }
        // MultilineOption makes ^ match at each line start. Group 1 is the name between backticks
        // and group 2 is the tag text up to the first ')'. For example, "- **`getConfig`** (lite,
        // safe, plug-in): …" gives getConfig and the tags lite, safe and plug-in.
        static const QRegularExpression entry(QStringLiteral("^- \\*\\*`([^`]+)`\\*\\* \\(([^)]*)\\)"),
                                              QRegularExpression::MultilineOption);
        auto matches = entry.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString name = match.captured(1);
            QStringList tags = match.captured(2).split(QLatin1Char(','));
            for (QString& tag : tags)
                tag = tag.trimmed();
            // Removing the two plug-in tags leaves only object names in tags, so the loop below
            // sees objects alone.
            const bool plugin = tags.removeAll(QStringLiteral("plug-in")) > 0;
            const bool noPlugin = tags.removeAll(QStringLiteral("no plug-in")) > 0;
            if (tags.isEmpty() || (plugin && noPlugin))
                problems->append(QStringLiteral("%1: unclear object list (%2)").arg(name, match.captured(2)));
            for (const QString& object : qAsConst(tags)) {
                if (!kObjects.contains(object)) {
                    problems->append(QStringLiteral("%1: unknown object \"%2\"").arg(name, object));
                    continue;
                }
                Documented& set = documented[object];
                // The same name may land in always for one entry and in withPlugin for another.
                // Only a repeat within one set of one object is caught below.
                QSet<QString>& target = plugin ? set.withPlugin : noPlugin ? set.withoutPlugin : set.always;
                if (target.contains(name))
                    problems->append(QStringLiteral("%1: listed twice for %2").arg(name, object));
                target.insert(name);
            }
        }
        return documented;
    }

    // The names each object answers as it stands after its handlers are set up.
    static QMap<QString, Answered> askObjects()
    {
        QMap<QString, Answered> answered;
        // Locals are destroyed in reverse order, so the objects go before host. host then deletes
        // the container it parents.
        QWidget host;
        auto* container = new KxWebViewContainer(&host);
        // Index i must match kObjects.at(i): lite, common, safe.
        const std::unique_ptr<vdllite::KxCommonJsApi> objects[] = {
            std::make_unique<KZembaJsApiLite>(container, &host),
            std::make_unique<KTestCommonJsApi>(container, &host),
            std::make_unique<KZembaSafeJSAPILite>(container, &host),
        };
        for (int i = 0; i < kObjects.size(); ++i) {
            // The names are read only after initHandlers, so the handlers' methods count as well
            // as the object's own.
            objects[i]->initHandlers();
            const QStringList names = objects[i]->pageMethodNames();
            Answered& entry = answered[kObjects.at(i)];
            entry.names = QSet<QString>(names.begin(), names.end());
            // The enum values are turned into the same mode words the declarations use, so
            // compareAnswers compares plain strings.
            const QHash<QString, KxWebViewJSApiHandler::AnswerMode>& later = objects[i]->laterAnswers();
            for (auto it = later.cbegin(); it != later.cend(); ++it)
                entry.later.insert(it.key(), KxWebViewJSApiHandler::answerModeName(it.value()));
        }
        return answered;
    }

    // The method tables of kzemba.d.ts: interfaces named "...Methods" in the namespace, their
    // members one per line ("name": Now<...> or Later<"mode", ...>, or a reference to another
    // table's member), and the plug-in tag of their doc comment.
    static QMap<QString, Table> readTables(QStringList* problems)
    {
        QMap<QString, Table> tables;
        // Uses the KZEMBA_PAGE_API_TYPES build macro, the same file that tsc later reads.
        QFile file(QStringLiteral(KZEMBA_PAGE_API_TYPES));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            problems->append(QStringLiteral("cannot read ") + file.fileName());
            return tables;
        }
        // The interface must sit at exactly four spaces. Group 2 is the extends list and group 3
        // is a "}" on the same line. For example, "    interface SafeMethods extends CommonMethods
        // {" gives SafeMethods with base CommonMethods and opens that table.
        static const QRegularExpression start(
            QStringLiteral("^    interface (\\w+Methods)(?: extends ([\\w, ]+))? \\{(\\})?$"));
        // Members sit at exactly eight spaces. Group 1 and its backreference make a quoted name
        // close with a quote, and the name may hold dots. Group 3 marks Now, group 4 is Later's
        // mode word, and groups 5 and 6 are a reference's table and member.
        static const QRegularExpression member(
            QStringLiteral("^        (\"?)([A-Za-z_$][\\w$.]*)\\1\\??: (?:(Now)<|Later<\"(\\w+)\"|(\\w+)\\[\"([^\"]+)\"\\])"));
        // Holds the tag from the doc comment seen most recently outside a table, until an
        // interface takes it or another declaration line drops it.
        QString plugin;
        QString current;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (current.isEmpty()) {
                if (line.contains(QLatin1String("@plugin kzembacorelite")))
                    plugin = QStringLiteral("plug-in");
                else if (line.contains(QLatin1String("@withoutPlugin kzembacorelite")))
                    plugin = QStringLiteral("no plug-in");
                const QRegularExpressionMatch opened = start.match(line);
                if (opened.hasMatch()) {
                    Table& table = tables[opened.captured(1)];
                    table.plugin = plugin;
                    for (const QString& base : opened.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                        table.extends.append(base.trimmed());
                    // "{}" on one line makes a table with no members, and current stays empty.
                    if (opened.captured(3).isEmpty())
                        current = opened.captured(1);
                    // The tag applies to this one interface only.
                    plugin.clear();
                } else if (line.startsWith(QLatin1String("    ")) && !line.startsWith(QLatin1String("     "))
                           && !line.trimmed().startsWith(QLatin1Char('*')) && !line.trimmed().startsWith(QLatin1String("/**"))) {
                    plugin.clear();
                }
                continue;
            }
            // Only a brace at four spaces closes the table, so braces nested deeper inside member
            // types do not.
            if (line == QLatin1String("    }")) {
                current.clear();
                continue;
            }
            const QRegularExpressionMatch found = member.match(line);
            // Comments, blank lines and continuation lines inside a table are skipped.
            if (!found.hasMatch())
                continue;
            const QString name = found.captured(2);
            // For example, "        foo: CommonMethods[\"bar\"];" gives the mode
            // "=CommonMethods[bar]".
            QString mode = !found.captured(3).isEmpty() ? QStringLiteral("now") : found.captured(4);
            if (!found.captured(5).isEmpty())
                mode = QStringLiteral("=%1[%2]").arg(found.captured(5), found.captured(6));
            // current is never empty here, so no unnamed table is created.
            if (tables[current].members.contains(name))
                problems->append(QStringLiteral("%1: declared twice in %2").arg(name, current));
            tables[current].members.insert(name, mode);
            if (line.endsWith(QLatin1String(", never>;")))
                tables[current].refusing.insert(name);
        }
        return tables;
    }

    // What the declarations say each object answers, through the tables each object's table
    // extends; a member is tagged by the table that declares it.
    static QMap<QString, Documented> readDeclarations(QStringList* problems)
    {
        const QMap<QString, Table> tables = readTables(problems);
        // Each object is read from the root table named here, and everything else is reached
        // through extends.
        const QMap<QString, QString> objectTables{{QStringLiteral("lite"), QStringLiteral("LiteMethods")},
                                                  {QStringLiteral("common"), QStringLiteral("CommonMethods")},
                                                  {QStringLiteral("safe"), QStringLiteral("SafeMethods")}};
        // At most four references are followed. A longer chain stays as "=…" text, which then
        // shows up as a mismatch in compareAnswers.
        const auto modeOf = [&](QString mode) {
            // A reference takes the mode of the member it names.
            for (int hops = 0; mode.startsWith(QLatin1Char('=')) && hops < 4; ++hops) {
                const int bracket = mode.indexOf(QLatin1Char('['));
                // For example, "=CommonMethods[getPayEnv]" has its bracket at 14, so the table is
                // mid(1, 13), "CommonMethods", and the name is mid(15, 9), "getPayEnv".
                const QString table = mode.mid(1, bracket - 1);
                const QString name = mode.mid(bracket + 1, mode.size() - bracket - 2);
                // A missing table or member gives "unresolved =…". That text does not start with
                // '=', so the loop stops and the text appears in the mismatch message.
                mode = tables.value(table).members.value(name, QStringLiteral("unresolved ") + mode);
            }
            return mode;
        };
        QMap<QString, Documented> declared;
        for (auto object = objectTables.cbegin(); object != objectTables.cend(); ++object) {
            Documented& set = declared[object.key()];
            // This is a breadth-first walk. seen makes a base shared by two paths, or a cycle,
            // count only once.
            QStringList queue{object.value()};
            QSet<QString> seen;
            while (!queue.isEmpty()) {
                const QString name = queue.takeFirst();
                if (seen.contains(name))
                    continue;
                seen.insert(name);
                if (!tables.contains(name)) {
                    problems->append(QStringLiteral("kzemba.d.ts: no table %1").arg(name));
                    continue;
                }
                const Table& table = tables.value(name);
                // Bases are queued after the current table, so a table's own members are recorded
                // before those it inherits.
                queue << table.extends;
                // Each member is filed by the tag of the table that declares it, not by the root
                // table's tag.
                QSet<QString>& target = table.plugin == QLatin1String("plug-in")      ? set.withPlugin
                                        : table.plugin == QLatin1String("no plug-in") ? set.withoutPlugin
                                                                                      : set.always;
                for (auto it = table.members.cbegin(); it != table.members.cend(); ++it) {
                    // A name declared by two tables in one object's chain is reported. The mode of
                    // the later table, the base, then overwrites the earlier one.
                    if (set.answers.contains(it.key()))
                        problems->append(QStringLiteral("kzemba.d.ts: %1 declared twice for %2").arg(it.key(), object.key()));
                    target.insert(it.key());
                    set.answers.insert(it.key(), modeOf(it.value()));
                    if (table.refusing.contains(it.key()))
                        set.refusing.insert(it.key());
                }
            }
        }
        return declared;
    }

    static QStringList compare(const QString& object, const QString& when, const QSet<QString>& documented,
                               const QSet<QString>& answered)
    {
        QStringList problems;
        // The difference is taken both ways. missing holds what the object answers but the source
        // lacks, and stale holds what the source lists but the object does not answer. Sorting
        // keeps the messages in a stable order.
        QStringList missing = (answered - documented).values();
        QStringList stale = (documented - answered).values();
        missing.sort();
        stale.sort();
        for (const QString& name : qAsConst(missing))
            problems.append(QStringLiteral("%1 %2 answers %3, which the reference does not list").arg(object, when, name));
        for (const QString& name : qAsConst(stale))
            problems.append(QStringLiteral("%1 %2 does not answer %3, which the reference lists").arg(object, when, name));
        return problems;
    }

    // How the declarations say each method answers, against how the object answers it.
    static QStringList compareAnswers(const QString& object, const QMap<QString, QString>& declared,
                                      const Answered& answered)
    {
        QStringList problems;
        for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
            // Names the object does not answer are left out here, since compare has already
            // reported them.
            if (!answered.names.contains(it.key()))
                continue;
            // A name missing from later answers now, matching the default used in askObjects'
            // data.
            const QString real = answered.later.value(it.key(), QStringLiteral("now"));
            if (it.value() != real)
                problems.append(QStringLiteral("%1 answers %2 %3; kzemba.d.ts says %4").arg(object, it.key(), real, it.value()));
        }
        return problems;
    }

    static QStringList compareAll(const QString& source, const QMap<QString, Documented>& documented,
                                  const QMap<QString, Answered>& bare, const QMap<QString, Answered>& withPlugin)
    {
        QStringList problems;
        // For example, a name tagged plug-in must be absent from the bare snapshot and present in
        // the plug-in one. An untagged name must be in both.
        for (const QString& object : kObjects) {
            const Documented& doc = documented.value(object);
            problems << compare(object, QStringLiteral("without the core-lite plug-in"), doc.always | doc.withoutPlugin,
                                bare.value(object).names);
            problems << compare(object, QStringLiteral("with the core-lite plug-in"), doc.always | doc.withPlugin,
                                withPlugin.value(object).names);
            // readReference never fills answers, so modes are compared for the declarations only.
            if (!doc.answers.isEmpty()) {
                problems << compareAnswers(object, doc.answers, bare.value(object));
                problems << compareAnswers(object, doc.answers, withPlugin.value(object));
            }
        }
        // The messages say "reference" whichever source they come from. The prefix names the file.
        for (QString& problem : problems)
            problem.prepend(source + QStringLiteral(": "));
        return problems;
    }

private slots:
    void initTestCase()
    {
        // Every later step, including the plug-in paths set on it, goes through this runtime.
        m_runtime = std::make_unique<KTestRuntime>();
        QVERIFY(m_runtime->isValid());
        // Without any plug-in first: a plug-in once loaded stays in the process.
        QVERIFY(!kzemba::KZembaPluginLoader::getCoreLite());
        // This snapshot is taken while getCoreLite is still null.
        m_bare = askObjects();
        // The plug-in's path is set before the check below, which must then find core-lite before
        // the second snapshot is taken.
        m_runtime->setValue(QStringLiteral("pluginPaths/kzembacorelite"),
                            kpluginconfig::shippedPluginsRoot() + QStringLiteral("/kzembacorelite"));
        QVERIFY(kzemba::KZembaPluginLoader::getCoreLite());
        m_withPlugin = askObjects();
        // This fails early, naming the object, when an object reports too few names to be a real
        // snapshot.
        for (const QString& object : kObjects)
            QVERIFY2(m_bare.value(object).names.size() > 10, qPrintable(object));
    }

    void referenceListsWhatTheObjectsAnswer()
    {
        QStringList problems;
        // Read problems and comparison problems go into one list and one failure message.
        const QMap<QString, Documented> documented = readReference(&problems);
        problems << compareAll(QStringLiteral("page-api.md"), documented, m_bare, m_withPlugin);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The TypeScript declarations have every method of every object, no other, and say how
    // each answers as the object's method table does. A name that two objects answer is
    // answered the same way by both (unless one of them only ever refuses it), so that the
    // page's bridge can know it by name whichever object its document got.
    void declarationsListWhatTheObjectsAnswer()
    {
        QStringList problems;
        const QMap<QString, Documented> declared = readDeclarations(&problems);
        // This guards that readTables found the root tables' untagged members before the long
        // comparison runs.
        for (const QString& object : kObjects)
            QVERIFY2(declared.value(object).always.size() > 10, qPrintable(object));
        problems << compareAll(QStringLiteral("kzemba.d.ts"), declared, m_bare, m_withPlugin);
        // modes holds the mode last seen for each name, and firstObject holds the object it was
        // seen on. Both are overwritten as the objects are walked in kObjects order, using the
        // plug-in snapshot.
        QMap<QString, QString> modes;
        QMap<QString, QString> firstObject;
        for (const QString& object : kObjects) {
            const QMap<QString, QString>& later = m_withPlugin.value(object).later;
            for (const QString& name : m_withPlugin.value(object).names) {
                // refusing comes from each object's own declarations, so a name is skipped only on
                // an object whose table marks it `never`.
                if (declared.value(object).refusing.contains(name))
                    continue;
                const QString mode = later.value(name, QStringLiteral("now"));
                if (modes.contains(name) && modes.value(name) != mode) {
                    problems.append(QStringLiteral("%1 answers %2 on %3 but %4 on %5")
                                        .arg(name, mode, object, modes.value(name), firstObject.value(name)));
                }
                modes.insert(name, mode);
                firstObject.insert(name, object);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Real answers of the objects, now and later, written as TypeScript that must type-check
    // against the declarations: each argument object as the method's arguments, each final
    // answer as its answer (an error envelope as one), each event or progress answer as its
    // event. tsc reads it with the declarations; the file stays in the test output folder.
    void declarationsFitRealAnswers()
    {
        // The server answers only the paths set below. The samples build their URLs from
        // server.url.
        KTestHttpServer server;
        QVERIFY(server.start());
        server.setAnswer("/catalogue", KTestHttpAnswer(200, R"({"items":[{"id":"tpl-1","name":"Report"}]})")
                                           .setHeader("Content-Type", "application/json"));
        server.setAnswer("/text", KTestHttpAnswer(200, "<svg/>").setHeader("Content-Type", "image/svg+xml"));
        server.setAnswer("/form", KTestHttpAnswer(200, R"({"received":true})"));
        server.setAnswer("/file.txt", KTestHttpAnswer(200, QByteArray(200000, 'x')));
        // Two events, the second with an event name and an id. sseRead reads them through the
        // session that ssePost opens.
        server.setAnswer("/stream", KTestHttpAnswer::eventStream({"data: one\n\n", "event: tick\nid: 2\ndata: two\n\n"}));
        // Event streams go through the base plug-in that ships with the library.
        m_runtime->setValue(QStringLiteral("pluginPaths/kzembabase"),
                            kpluginconfig::shippedPluginsRoot() + QStringLiteral("/kzembabase"));
        // The common.network.getStoreUrl sample asks for this service.
        m_runtime->setValue(QStringLiteral("domains/zembastore"), QStringLiteral("https://store.example"));
        // The file is created in the runtime folder. Its MD5 below is taken from the same bytes,
        // so fileExistWithMD5 and isFileExist find it.
        QFile file(m_runtime->path() + "/present.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("present");
        file.close();
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash("present", QCryptographicHash::Md5).toHex());
        // One real key and one unknown key, so the answer's shape covers both.
        const QJsonObject skin{{"group", "dlg"}, {"keys", QJsonArray{"background-01", "no-such-key"}}};
        // Callback-based answers are matched by this function name in the deliveries.
        const QString later = QStringLiteral("onAnswer");

        // The order matters: ssePost must come before sseRead, which is given the session id
        // ssePost returned.
        const QList<Sample> samples{
            {"lite", "checkNetworkOnline", {}},
            {"lite", "getCurrentSkinName", {}},
            {"lite", "getScreenResolution", {}},
            {"lite", "isHitABTest", {}},
            {"lite", "getUserProfessionNew", {}},
            {"lite", "getConfig", {{"key", "Theme"}, {"defaultValue", "Light"}}},
            {"lite", "getConfig", {{"key", ""}, {"defaultValue", "Light"}}},
            {"lite", "setPreviewIdVisible", {{"visible", true}}},
            {"lite", "getPreviewIdVisible", {}},
            {"lite", "isSupportPreviewIdChange", {}},
            {"lite", "getDesktopPath", {}},
            {"lite", "fileExistWithMD5", {{"filePath", file.fileName()}, {"md5", md5}}},
            {"lite", "setPluginRegeditValue", {{"plugin", "Store"}, {"key", "shown"}, {"value", "Yes"}}},
            {"lite", "getPluginRegeditValue", {{"plugin", "Store"}, {"key", "shown"}}},
            {"lite", "rsaAesEncrypt", {{"data", QJsonObject{{"feedback", "fine"}}}}},
            {"lite", "getFpcCombConfig", {{"moduleGroupId", 7}}},
            {"lite", "checkUserLogin", {}},
            {"lite", "getUserInfoCookie", {}},
            {"lite", "getUserLoginInfo", {}},
            {"lite", "getSkinColorConfig", skin},
            {"lite", "getSkinHintConfig", skin},
            {"lite", "common.skin.getSkinColorConfig", skin},
            {"lite", "checkFontsExist", {{"fontNames", QJsonArray{"DejaVu Sans", "No Such Font"}}}},
            {"lite", "getDropMenuInfo", {}},
            {"lite", "getZembaResourceShopInfo", {}},
            {"lite", "getZembaPageEnabled", {{"appId", "zembademoapp"}, {"pluginName", "demo"}}},
            {"lite", "notifyComponentMsg", {{"targetPage", "spreadsheet"}, {"data", QJsonObject{{"n", 1}}}}},
            {"lite", "common.util.support", {{"method", "openUrl"}}},
            {"lite", "common.util.getPrivilegeSwitch", {{"name", "download"}}},
            {"lite", "common.util.isFileExist", {{"path", file.fileName()}}},
            {"lite", "common.util.canOpenApp", {{"appId", "nosuchapp"}, {"dependParams", QJsonArray{"a"}}}},
            {"lite", "zemba.util.resolveDesktopShortCut", {{"shortCutName", "none"}, {"argument", "x"}}},
            {"lite", "zemba.util.deleteDesktopShortCut", {{"shortCutName", "none"}}},
            {"lite", "zemba.util.getPluginFeatureList", {{"pluginName", "nosuchplugin"}}},
            {"lite", "common.zembaresource.setOpenSplitResourceShopMode", {{"appId", "tpl"}, {"mode", 1}}},
            {"lite", "common.zembaresource.getOpenSplitResourceShopMode", {{"appId", "tpl"}}},
            {"lite", "common.payment.getPayEnv", {}},
            {"lite", "common.plugin.isPluginAvailable", {{"pluginName", "kzembabase"}}},
            {"lite", "common.plugin.getPluginInfo", {}},
            {"lite", "zemba.vanta.ai.getAiConfig", {}},
            {"lite", "zemba.vanta.ai.isAiEnabled", {}},
            {"lite", "httpGet", {{"url", server.url("/catalogue")}, {"timeout", 10000}, {"callback", later}}},
            {"lite", "httpGet", {{"url", server.url("/text")}, {"type", "text"}, {"timeout", 10000}, {"callback", later}}},
            {"lite", "httpPost",
             {{"url", server.url("/form")}, {"data", QJsonObject{{"a", "1"}}}, {"timeout", 10000}, {"callback", later}}},
            // Without a time-out a request ends at the next turn of the event loop: the failure's shape.
            {"lite", "httpGet", {{"url", server.url("/text")}, {"type", "text"}, {"callback", later}}},
            {"lite", "common.util.download",
             {{"url", server.url("/file.txt")}, {"path", m_runtime->path() + "/got.txt"}, {"callback", later}}},
            {"lite", "ssePost", {{"url", server.url("/stream")}}},
            {"lite", "sseRead", {{"callback", later}}}, // the stream ssePost opened
            {"safe", "httpGet", {{"url", server.url("/catalogue")}, {"callback", later}}},
            {"safe", "httpPost", {{"url", server.url("/form")}, {"data", QJsonObject{{"a", "1"}}}, {"callback", later}}},
            {"safe", "common.util.support", {{"method", "openUrl"}}},
            {"safe", "common.payment.getPayEnv", {}},
            {"safe", "common.account.getAccountState", {}},
            {"safe", "common.skin.getSkinInfo", {}},
            {"safe", "common.qoxoffice.getAppInfo", {}},
            {"safe", "common.profile.getProfile", {}},
            {"safe", "common.network.isOnline", {}},
            {"safe", "common.network.getStoreUrl", {{"service", "zembastore"}}},
        };

        // Each host gets its own object with its handlers set up. A sample's object field picks
        // which host it is run on.
        KTestPageHost liteHost;
        KTestPageHost safeHost;
        liteHost.installApi<KZembaJsApiLite>()->initHandlers();
        safeHost.installApi<KZembaSafeJSAPILite>()->initHandlers();
        // Each helper takes the type the declarations derive from M[K]. A written call therefore
        // fails tsc when the JSON does not fit that method's arguments, answer or event.
        QStringList lines{QStringLiteral("// Real answers of the JS API objects (tst_pageapidoc)."),
                          QStringLiteral("declare function argsOf<M, K extends keyof M>(value: Kzemba.ArgsOf<M[K]>): void;"),
                          QStringLiteral("declare function answerOf<M, K extends keyof M>(value: Kzemba.AnswerOf<M[K]>): void;"),
                          QStringLiteral("declare function eventOf<M, K extends keyof M>(value: Kzemba.EventOf<M[K]>): void;"),
                          QStringLiteral("declare function refusalOf(value: Kzemba.ErrorEnvelope): void;")};
        QStringList refusals;
        // Set from ssePost's immediate answer and added to sseRead's arguments.
        QString session;
        for (const Sample& sample : samples) {
            KTestPageHost& host = sample.object == QLatin1String("safe") ? safeHost : liteHost;
            QJsonObject args = sample.args;
            if (sample.method == QLatin1String("sseRead"))
                args.insert("session_id", session);
            // Cleared so that deliveries left by an earlier sample are not taken for this one.
            host.page()->clearDeliveries();
            const QJsonValue now = host.page()->call(sample.method, args);
            // Result-mode deliveries are matched to the call by this id.
            const qint64 callId = host.page()->lastCallId();
            // The mode is asked of the live object, not of the declarations.
            const KxWebViewJSApiHandler::AnswerMode mode = host.container()->jsApiObject()->answerModeOf(sample.method);
            if (sample.method == QLatin1String("ssePost"))
                session = now.toObject().value("session_id").toString();

            // The answers that came later to the call, up to the final one.
            QList<QJsonValue> events;
            // Stays the immediate answer unless a later delivery ends the call.
            QJsonValue final = now;
            const bool failedNow = now.toObject().value("callstatus").toString() == "error";
            // There is no wait for a method that answers now, for an immediate error envelope, or
            // for a result-mode method that already returned a non-null value.
            if (mode != KxWebViewJSApiHandler::AnswerNow && !failedNow
                && !(mode == KxWebViewJSApiHandler::AnswerResult && !now.isNull())) {
                const auto arrived = [&]() {
                    // Every poll rebuilds events from all deliveries, so clearing stops repeated
                    // polls from adding duplicates.
                    events.clear();
                    for (const KxPageDelivery& delivery : host.page()->deliveries()) {
                        // Result deliveries are matched by kind and call id. Every other mode is
                        // matched by the callback function name.
                        const bool ours = mode == KxWebViewJSApiHandler::AnswerResult
                            ? delivery.kind == KxPageDelivery::Result && delivery.contextId == callId
                            : delivery.function == later;
                        if (!ours)
                            continue;
                        // A raw callback carries text, which is kept as a JSON string. Other
                        // deliveries are parsed JSON.
                        const QJsonValue value = delivery.kind == KxPageDelivery::RawCallback ? QJsonValue(delivery.text)
                                                                                              : delivery.json();
                        const QJsonObject object = value.toObject();
                        // An event stream ends on a "done" or "error" key. Progress ends on an
                        // error envelope or on a result.status other than "progress". Every other
                        // mode ends on its first delivery.
                        const bool ends = mode == KxWebViewJSApiHandler::AnswerEvents
                            ? object.contains("done") || object.contains("error")
                            : mode != KxWebViewJSApiHandler::AnswerProgress
                                || object.value("callstatus").toString() == "error"
                                || object.value("result").toObject().value("status").toString() != "progress";
                        if (ends) {
                            final = value;
                            return true;
                        }
                        events.append(value);
                    }
                    return false;
                };
                // qWaitFor polls arrived for up to 15 seconds.
                QVERIFY2(QTest::qWaitFor(arrived, 15000), qPrintable(sample.method + " never answered"));
            }

            const QString types = sample.object == QLatin1String("safe") ? QStringLiteral("Kzemba.SafeMethods")
                                                                         : QStringLiteral("Kzemba.LiteMethods");
            // For example, getConfig on lite writes argsOf<Kzemba.LiteMethods,
            // "getConfig">({"key":"Theme","defaultValue":"Light"});.
            const QString key = QStringLiteral("<%1, \"%2\">").arg(types, sample.method);
            lines.append(QStringLiteral("// %1 %2").arg(sample.object, sample.method));
            lines.append(QStringLiteral("argsOf%1(%2);").arg(key, jsonText(args)));
            for (const QJsonValue& value : qAsConst(events))
                lines.append(QStringLiteral("eventOf%1(%2);").arg(key, jsonText(value)));
            // An error envelope is checked only as an ErrorEnvelope and is also recorded, so the
            // check just below fails.
            if (final.toObject().value("callstatus").toString() == "error") {
                refusals.append(sample.method + ": " + jsonText(final));
                lines.append(QStringLiteral("refusalOf(%1);").arg(jsonText(final)));
            } else {
                lines.append(QStringLiteral("answerOf%1(%2);").arg(key, jsonText(final)));
            }
        }
        // The samples are chosen to succeed: an error answer here checks nothing of its method.
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join('\n')));

        // The file is left in the test output folder so it can be read after a tsc failure.
        const QString answers = KTestPicture::outputDir(QStringLiteral("docs")) + QStringLiteral("/page-api-answers.ts");
        QFile out(answers);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(lines.join('\n').toUtf8() + '\n');
        out.close();

        QProcess tsc;
        tsc.setProcessChannelMode(QProcess::MergedChannels);
        // tsc checks the declarations and the answers file together under strict rules, without
        // emitting anything.
        tsc.start(QStringLiteral(KZEMBA_TSC),
                  {"--noEmit", "--strict", "--target", "es2017", "--lib", "es2017,dom", QStringLiteral(KZEMBA_PAGE_API_TYPES),
                   answers});
        // tsc gets up to three minutes, since its start-up can be slow.
        QVERIFY2(tsc.waitForFinished(180000), "tsc did not finish");
        // Merged output puts tsc's type errors in the failure message.
        QVERIFY2(tsc.exitStatus() == QProcess::NormalExit && tsc.exitCode() == 0,
                 qPrintable(QString::fromUtf8(tsc.readAll())));
    }

private:
    // Created in initTestCase. The plug-in paths and store domain set on it stay for the later
    // tests.
    std::unique_ptr<KTestRuntime> m_runtime;
    // The snapshot from before core-lite is loaded, which cannot be taken again once the plug-in
    // is in the process.
    QMap<QString, Answered> m_bare;
    // The snapshot with core-lite loaded. declarationsListWhatTheObjectsAnswer also uses it to
    // compare modes across objects.
    QMap<QString, Answered> m_withPlugin;
};

// Runs the slots in declaration order, so initTestCase fills both snapshots before any comparison.
KZEMBA_TEST_MAIN(TstPageApiDoc)
#include "tst_pageapidoc.moc"
