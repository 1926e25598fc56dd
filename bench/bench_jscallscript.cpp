// zemba-jscall over long scripts: a script ten times as long must cost ten times as much, no
// more, and hold no more memory. Each side is a fresh zemba-jscall process with the lite
// object, no plug-ins and a runtime of its own, playing a script written beside it.
//   - small deliveries: pushed events, each taken by a "waitFor", as a page's event loop
//     would: 20,000 against 2,000; microseconds per delivery once the process has started
//     (the time of an empty script taken off), lower is better;
//   - 1 MB answers: httpGet of a 1 MB text from a local server, each waited for: 500
//     against 50; the process's peak resident memory in MiB as the tool reports it.
// A ratio near 1 means the tool's cost stays flat over the script's length.
#include "kbenchsupport.h"

#include "ktestapplication.h"
#include "ktesthttpserver.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct Run
{
    bool ok = false;
    double ms = 0;
    double residentMiB = 0;
};

// Plays `script` in a fresh zemba-jscall, reading (and dropping) its output as it comes; the
// last line is the tool's --stats line.
Run play(const QString& scriptPath, const QString& runtime)
{
    QProcess process;
    process.setProgram(QStringLiteral(ZEMBA_JSCALL_PATH));
    process.setArguments({QStringLiteral("--runtime"), runtime, QStringLiteral("--no-plugins"), QStringLiteral("--stats"),
                          scriptPath});
    QByteArray tail;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&]() {
        tail += process.readAllStandardOutput();
        const int cut = tail.lastIndexOf('\n', tail.size() - 2);
        if (cut > 0)
            tail.remove(0, cut + 1);
    });
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    Run run;
    const double ms = kbench::elapsedMs([&]() {
        process.start();
        limit.start(600000);
        loop.exec();
    });
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    tail += process.readAllStandardOutput();
    const QJsonObject stats = QJsonDocument::fromJson(tail.trimmed()).object();
    run.ok = process.exitCode() == 0 && stats.contains(QStringLiteral("stats"));
    run.ms = ms;
    run.residentMiB = stats.value(QStringLiteral("maxResidentKiB")).toDouble() / 1024.0;
    return run;
}

QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text);
    return file.fileName();
}

QByteArray pushScript(int deliveries)
{
    QByteArray script = R"({"call": "registPushUIEventHandler", "args": {"handler": "onPush"}})" "\n";
    for (int i = 0; i < deliveries; ++i) {
        // A small record, as a component pushes: a name, a number and a flag.
        script += R"({"push": {"action": "resourceChanged", "data": {"id": "tpl-)" + QByteArray::number(i)
            + R"(", "percent": )" + QByteArray::number(i % 100) + R"(, "done": false}}})" "\n";
        script += R"({"waitFor": "onPush", "timeout": 5000})" "\n";
    }
    return script;
}

QByteArray answerScript(const QString& url, int answers)
{
    QByteArray script;
    for (int i = 0; i < answers; ++i) {
        script += R"({"call": "httpGet", "args": {"url": ")" + url.toUtf8()
            + R"(", "type": "text", "timeout": 60000, "callback": "onBig"}})" "\n";
        script += R"({"waitFor": "onBig", "timeout": 60000})" "\n";
    }
    return script;
}

} // namespace

int main(int argc, char** argv)
{
    kbench::offscreenUnlessSet();
    KTestApplication app(argc, argv);
    const bool quick = kbench::quick();
    const int runs = quick ? 1 : 3;
    QTemporaryDir dir;
    KTestHttpServer server;
    if (!dir.isValid() || !server.start()) {
        kbench::out() << "no scratch folder or local server\n";
        return 1;
    }
    // A megabyte of catalogue text, as a store's listing would be.
    QByteArray body;
    for (int i = 0; body.size() < 1000 * 1000; ++i)
        body += "{\"id\": \"tpl-" + QByteArray::number(i) + "\", \"name\": \"Quarterly report " + QByteArray::number(i)
            + "\", \"price\": " + QByteArray::number(i % 50) + "},\n";
    body.truncate(1000 * 1000);
    server.setAnswer(QStringLiteral("/big"), KTestHttpAnswer(200, body).setHeader("Content-Type", "text/plain"));

    const int shortDeliveries = quick ? 500 : 2000;
    const int longDeliveries = shortDeliveries * 10;
    const int shortAnswers = quick ? 10 : 50;
    const int longAnswers = shortAnswers * 10;
    const QString empty = writeScript(dir, QStringLiteral("empty.jsonl"), QByteArray());
    const QString shortPushes = writeScript(dir, QStringLiteral("short-pushes.jsonl"), pushScript(shortDeliveries));
    const QString longPushes = writeScript(dir, QStringLiteral("long-pushes.jsonl"), pushScript(longDeliveries));
    const QString url = server.url(QStringLiteral("/big"));
    const QString shortFetches = writeScript(dir, QStringLiteral("short-answers.jsonl"), answerScript(url, shortAnswers));
    const QString longFetches = writeScript(dir, QStringLiteral("long-answers.jsonl"), answerScript(url, longAnswers));

    std::vector<double> startMs;
    std::vector<double> shortMs;
    std::vector<double> longMs;
    std::vector<double> shortMiB;
    std::vector<double> longMiB;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const Run start = play(empty, runtime);
        const Run few = play(shortPushes, runtime);
        const Run many = play(longPushes, runtime);
        const Run small = play(shortFetches, runtime);
        const Run large = play(longFetches, runtime);
        ok = ok && start.ok && few.ok && many.ok && small.ok && large.ok;
        startMs.push_back(start.ms);
        shortMs.push_back(few.ms);
        longMs.push_back(many.ms);
        shortMiB.push_back(small.residentMiB);
        longMiB.push_back(large.residentMiB);
    }
    if (!ok) {
        kbench::out() << "a zemba-jscall run failed\n";
        return 1;
    }
    const double started = kbench::median(startMs);
    const double perShort = (kbench::median(shortMs) - started) * 1000 / shortDeliveries;
    const double perLong = (kbench::median(longMs) - started) * 1000 / longDeliveries;
    kbench::header(QStringLiteral("zemba-jscall, small deliveries each waited for: a script ten times as long"),
                   QStringLiteral("long"), QStringLiteral("short"), QStringLiteral("us/delivery"));
    kbench::row(QStringLiteral("%1 vs %2 pushes").arg(longDeliveries).arg(shortDeliveries), perLong, perShort,
                perLong / perShort);
    const double large = kbench::median(longMiB);
    const double small = kbench::median(shortMiB);
    kbench::header(QStringLiteral("zemba-jscall, 1 MB answers each waited for: peak resident memory"),
                   QStringLiteral("long"), QStringLiteral("short"), QStringLiteral("MiB"));
    kbench::row(QStringLiteral("%1 vs %2 answers").arg(longAnswers).arg(shortAnswers), large, small, large / small);
    return 0;
}
