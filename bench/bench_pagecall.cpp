// A page calling a JS API method by name, against the bare way of doing the same in Qt:
// QJsonDocument reads the argument text, QMetaObject::invokeMethod calls the method,
// QJsonDocument writes the answer. Both methods read the same two arguments and answer alike.
// Rows, chosen by the first argument:
//  "small":   a few short arguments;
//  "records": a call that carries a list of store records (ids, titles, tags, prices, ratings,
//             flags) of 1 KB, 100 KB and 1 MB, once with decimals as a store sends them and once
//             with whole numbers only; the method reads two other arguments, as most methods
//             read a few keys of what a page passes. A last row, not a goal's, has the method
//             read the records as well, on both sides;
//  "string":  one long text argument (a picture in base64) of 100 KB and 1 MB, whose length
//             the method reads.
//  "telemetry": the small call with the bridge's figures kept (as always, unless a host
//             switches them off) against the same call with them off: what counting costs a
//             page call nobody reads.
// Time per call, lower is better.
#include "kbenchsupport.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/kxcommonjsapi.h>
#include <vdllite/kxwebviewcontainer.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QRandomGenerator>

namespace {

class KBenchJsApi : public vdllite::KxCommonJsApi
{
    Q_OBJECT
public:
    using vdllite::KxCommonJsApi::KxCommonJsApi;
    QWidget* widgetParent() override { return nullptr; }

public slots:
    // Each reads what it needs, as the library's methods read theirs: a few keys with getValue,
    // converting only those.
    void pair(KxWebViewJSContext& context)
    {
        setResult(context, QVariantMap{{QStringLiteral("name"), context.getValue(QStringLiteral("name"))},
                                       {QStringLiteral("count"), context.getValue(QStringLiteral("count"))}});
    }
    void textSize(KxWebViewJSContext& context)
    {
        setResult(context, QVariantMap{{QStringLiteral("name"), context.getValue(QStringLiteral("name"))},
                                       {QStringLiteral("size"), context.getValue(QStringLiteral("data")).toString().size()}});
    }
    // A method that uses the records as variants.
    void recordCount(KxWebViewJSContext& context)
    {
        setResult(context, QVariantMap{{QStringLiteral("name"), context.getValue(QStringLiteral("name"))},
                                       {QStringLiteral("size"), context.getValue(QStringLiteral("data")).toList().size()}});
    }
};

class KBenchBareApi : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QJsonObject pair(const QJsonObject& args)
    {
        return QJsonObject{{QStringLiteral("name"), args.value(QStringLiteral("name"))},
                           {QStringLiteral("count"), args.value(QStringLiteral("count"))}};
    }
    Q_INVOKABLE QJsonObject textSize(const QJsonObject& args)
    {
        return QJsonObject{{QStringLiteral("name"), args.value(QStringLiteral("name"))},
                           {QStringLiteral("size"), args.value(QStringLiteral("data")).toString().size()}};
    }
    // What a Qt method that uses the records as variants does.
    Q_INVOKABLE QJsonObject recordCount(const QJsonObject& args)
    {
        return QJsonObject{{QStringLiteral("name"), args.value(QStringLiteral("name"))},
                           {QStringLiteral("size"), args.value(QStringLiteral("data")).toArray().toVariantList().size()}};
    }
};

// Store records until their JSON text reaches `size` bytes. With `decimals`, prices, ratings,
// discounts and file sizes are written as a store writes them (3.49, 4.7, 0.15, 12.84); without,
// as whole numbers (cents, tenths, per cent, KiB).
QJsonArray records(int size, bool decimals)
{
    static const char* const kTitles[] = {"Quarterly report", "Wedding invitation", "Project plan", "Résumé, modern",
                                          "Invoice", "Lesson plan", "Budget sheet", "Pitch deck"};
    static const char* const kTags[] = {"report", "business", "education", "personal", "finance", "design"};
    QRandomGenerator random(20261213);
    QJsonArray list;
    int bytes = 2;
    while (bytes < size) {
        const quint32 n = random.generate();
        const int cents = 99 + int(n % 1900);
        QJsonObject record{
            {QStringLiteral("id"), qint64(100000 + list.size() * 7 + int(n % 7))},
            {QStringLiteral("title"), QStringLiteral("%1 template %2").arg(QString::fromUtf8(kTitles[n % 8])).arg(n % 500)},
            {QStringLiteral("author"), QStringLiteral("Studio %1").arg(n % 97)},
            {QStringLiteral("tags"), QJsonArray{QString::fromLatin1(kTags[n % 6]), QString::fromLatin1(kTags[(n / 6) % 6])}},
            {QStringLiteral("downloads"), qint64(n % 250000)},
            {QStringLiteral("free"), n % 5 == 0},
            {QStringLiteral("updated"), QStringLiteral("2026-%1-%2").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0'))},
        };
        if (decimals) {
            record.insert(QStringLiteral("price"), cents / 100.0);
            record.insert(QStringLiteral("rating"), (30 + int(n % 21)) / 10.0);
            record.insert(QStringLiteral("discount"), int(n % 40) / 100.0);
            record.insert(QStringLiteral("sizeMb"), (100 + int(n % 9000)) / 100.0);
        } else {
            record.insert(QStringLiteral("price"), cents);
            record.insert(QStringLiteral("rating"), 30 + int(n % 21));
            record.insert(QStringLiteral("discount"), int(n % 40));
            record.insert(QStringLiteral("sizeKb"), (100 + int(n % 9000)) * 10);
        }
        bytes += QJsonDocument(record).toJson(QJsonDocument::Compact).size() + 1;
        list.append(record);
    }
    return list;
}

// A picture as a page sends one: base64 text of `size` characters.
QString base64Text(int size)
{
    QRandomGenerator random(20261214);
    QByteArray bytes(size * 3 / 4 + 3, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.generate());
    return QString::fromLatin1(bytes.toBase64().left(size));
}

QString argumentsWith(const QJsonValue& data)
{
    QJsonObject args{{QStringLiteral("name"), QStringLiteral("template-1042")},
                     {QStringLiteral("count"), 12},
                     {QStringLiteral("tags"), QStringLiteral("doc,sheet")},
                     {QStringLiteral("callback"), QStringLiteral("onPair")},
                     {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}

struct Sides
{
    KxWebViewContainer* container;
    KBenchBareApi* bare;
};

// Median microseconds per call of both sides; the answers must agree.
bool measure(const Sides& sides, const QString& name, const char* method, const QString& text, int calls, int runs)
{
    const QString methodName = QString::fromLatin1(method);
    QString ours;
    QString bare;
    const kbench::Medians ms = kbench::sideBySide(
        runs,
        [&] {
            for (int i = 0; i < calls; ++i)
                ours = JsonHelper::jsonValueToString(sides.container->invokeJsApi(methodName, text).result);
        },
        [&] {
            for (int i = 0; i < calls; ++i) {
                const QJsonObject args = QJsonDocument::fromJson(text.toUtf8()).object();
                QJsonObject result;
                QMetaObject::invokeMethod(sides.bare, method, Qt::DirectConnection, Q_RETURN_ARG(QJsonObject, result),
                                          Q_ARG(QJsonObject, args));
                bare = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
            }
        });
    kbench::row(name, ms.ours * 1000 / calls, ms.bare * 1000 / calls, ms.ours / ms.bare);
    const QJsonObject oursAnswer = QJsonDocument::fromJson(ours.toUtf8()).object();
    if (oursAnswer.isEmpty() || oursAnswer != QJsonDocument::fromJson(bare.toUtf8()).object()) {
        kbench::out() << "answers differ: " << ours << " / " << bare << '\n';
        return false;
    }
    return true;
}

// Calls per run for about the same time per run whatever the size.
int callsFor(int bytes, bool quick)
{
    const int calls = qMax(2, 4000000 / qMax(bytes, 1000));
    return quick ? qMax(2, calls / 20) : calls;
}

// The small call with the container's figures kept against the same call without them.
void measureTelemetry(KxWebViewContainer* container, int calls, int runs)
{
    const QString text = argumentsWith(QStringLiteral("doc"));
    QString on;
    QString off;
    const kbench::Medians ms = kbench::sideBySide(
        runs,
        [&] {
            container->setBridgeTelemetryEnabled(true);
            for (int i = 0; i < calls; ++i)
                on = JsonHelper::jsonValueToString(container->invokeJsApi(QStringLiteral("pair"), text).result);
        },
        [&] {
            container->setBridgeTelemetryEnabled(false);
            for (int i = 0; i < calls; ++i)
                off = JsonHelper::jsonValueToString(container->invokeJsApi(QStringLiteral("pair"), text).result);
        });
    container->setBridgeTelemetryEnabled(true);
    kbench::row(QStringLiteral("5 short arguments"), ms.ours * 1000 / calls, ms.bare * 1000 / calls, ms.ours / ms.bare);
}

} // namespace

int main(int argc, char** argv)
{
    kbench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const kbench::Runtime runtime;
    const bool quick = kbench::quick();
    const QStringList args = app.arguments();

    KxWebViewContainer container;
    auto* api = new KBenchJsApi(&container);
    container.setJsApiObject(api);
    KBenchBareApi bare;
    const Sides sides{&container, &bare};

    const int runs = quick ? 3 : 9;
    const QString title = QStringLiteral("page call by name, %1, against invokeMethod and QJsonDocument");
    bool same = true;
    if (args.contains(QStringLiteral("small"))) {
        kbench::header(title.arg(QStringLiteral("small arguments")), QStringLiteral("page call"), QStringLiteral("bare"),
                       QStringLiteral("us/call"));
        same = measure(sides, QStringLiteral("5 short arguments"), "pair", argumentsWith(QStringLiteral("doc")),
                       quick ? 200 : 4000, runs);
    } else if (args.contains(QStringLiteral("records"))) {
        kbench::header(title.arg(QStringLiteral("store records")), QStringLiteral("page call"), QStringLiteral("bare"),
                       QStringLiteral("us/call"));
        for (const bool decimals : {true, false}) {
            for (const int size : {1000, 100 * 1000, 1000 * 1000}) {
                const QString name = QStringLiteral("%1 KB, %2").arg(size / 1000).arg(decimals ? QStringLiteral("decimals")
                                                                                                : QStringLiteral("whole numbers"));
                same = measure(sides, name, "pair", argumentsWith(records(size, decimals)), callsFor(size, quick), runs)
                    && same;
            }
        }
        kbench::out() << "not a goal: the method reads the records too\n";
        same = measure(sides, QStringLiteral("100 KB, decimals, read"), "recordCount",
                       argumentsWith(records(100 * 1000, true)), callsFor(100 * 1000, quick), runs)
            && same;
    } else if (args.contains(QStringLiteral("string"))) {
        kbench::header(title.arg(QStringLiteral("one long text")), QStringLiteral("page call"), QStringLiteral("bare"),
                       QStringLiteral("us/call"));
        for (const int size : {100 * 1000, 1000 * 1000}) {
            same = measure(sides, QStringLiteral("%1 KB text").arg(size / 1000), "textSize",
                           argumentsWith(base64Text(size)), callsFor(size, quick), runs)
                && same;
        }
    } else if (args.contains(QStringLiteral("telemetry"))) {
        kbench::header(QStringLiteral("page call by name, small arguments, with the bridge's figures kept and without"),
                       QStringLiteral("figures kept"), QStringLiteral("figures off"), QStringLiteral("us/call"));
        // More runs: the difference sought is small against the machine's noise.
        measureTelemetry(&container, quick ? 200 : 2000, quick ? 3 : 21);
        const KxBridgeStats stats = container.bridgeStats();
        same = stats.method(QStringLiteral("pair")).calls > 0;
    } else {
        kbench::out() << "usage: bench_pagecall small|records|string|telemetry [--quick]\n";
        return 2;
    }
    return same ? 0 : 1;
}

#include "bench_pagecall.moc"
