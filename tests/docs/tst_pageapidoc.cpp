// The page API reference (docs/page-api.md) lists every method a page can call on each JS API
// object: the lite object, the common object every store object builds on, and the restricted
// (safe) one. This test asks the objects themselves (their page methods and their handlers'
// methods, as the router sees them) and compares, without and with the core-lite plug-in,
// whose name spaces come and go with it.
#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktestruntime.h"

#include "open/kzembajsapilite.h"
#include "resource/kzembapluginloader.h"
#include "safe/kzembasafejsapilite.h"

#include <krt/kpluginconfig.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {
// What the reference says one object answers: with and without the core-lite plug-in.
struct Documented
{
    QSet<QString> always;
    QSet<QString> withPlugin;
    QSet<QString> withoutPlugin;
};

const QStringList kObjects{QStringLiteral("lite"), QStringLiteral("common"), QStringLiteral("safe")};
} // namespace

class TstPageApiDoc : public QObject
{
    Q_OBJECT

private:
    // Method entries read "- **`name`** (objects[, plug-in | no plug-in]): …".
    static QMap<QString, Documented> readReference(QStringList* problems)
    {
        QMap<QString, Documented> documented;
        QFile file(QStringLiteral(KZEMBA_PAGE_API_DOC));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            problems->append(QStringLiteral("cannot read ") + file.fileName());
            return documented;
        }
        static const QRegularExpression entry(QStringLiteral("^- \\*\\*`([^`]+)`\\*\\* \\(([^)]*)\\)"),
                                              QRegularExpression::MultilineOption);
        auto matches = entry.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString name = match.captured(1);
            QStringList tags = match.captured(2).split(QLatin1Char(','));
            for (QString& tag : tags)
                tag = tag.trimmed();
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
                QSet<QString>& target = plugin ? set.withPlugin : noPlugin ? set.withoutPlugin : set.always;
                if (target.contains(name))
                    problems->append(QStringLiteral("%1: listed twice for %2").arg(name, object));
                target.insert(name);
            }
        }
        return documented;
    }

    // The names each object answers as it stands after its handlers are set up.
    static QMap<QString, QSet<QString>> askObjects()
    {
        QMap<QString, QSet<QString>> answered;
        QWidget host;
        auto* container = new KxWebViewContainer(&host);
        const std::unique_ptr<vdllite::KxCommonJsApi> objects[] = {
            std::make_unique<KZembaJsApiLite>(container, &host),
            std::make_unique<KTestCommonJsApi>(container, &host),
            std::make_unique<KZembaSafeJSAPILite>(container, &host),
        };
        for (int i = 0; i < kObjects.size(); ++i) {
            objects[i]->initHandlers();
            const QStringList names = objects[i]->pageMethodNames();
            answered[kObjects.at(i)] = QSet<QString>(names.begin(), names.end());
        }
        return answered;
    }

    static QStringList compare(const QString& object, const QString& when, const QSet<QString>& documented,
                               const QSet<QString>& answered)
    {
        QStringList problems;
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

private slots:
    void referenceListsWhatTheObjectsAnswer()
    {
        QStringList problems;
        const QMap<QString, Documented> documented = readReference(&problems);

        KTestRuntime runtime;
        QVERIFY(runtime.isValid());
        // Without any plug-in first: a plug-in once loaded stays in the process.
        QVERIFY(!kzemba::KZembaPluginLoader::getCoreLite());
        const QMap<QString, QSet<QString>> bare = askObjects();
        runtime.setValue(QStringLiteral("pluginPaths/kzembacorelite"),
                         kpluginconfig::shippedPluginsRoot() + QStringLiteral("/kzembacorelite"));
        QVERIFY(kzemba::KZembaPluginLoader::getCoreLite());
        const QMap<QString, QSet<QString>> withPlugin = askObjects();

        for (const QString& object : kObjects) {
            const Documented& doc = documented.value(object);
            QVERIFY2(bare.value(object).size() > 10, qPrintable(object));
            problems << compare(object, QStringLiteral("without the core-lite plug-in"), doc.always | doc.withoutPlugin,
                                bare.value(object));
            problems << compare(object, QStringLiteral("with the core-lite plug-in"), doc.always | doc.withPlugin,
                                withPlugin.value(object));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

KZEMBA_TEST_MAIN(TstPageApiDoc)
#include "tst_pageapidoc.moc"
