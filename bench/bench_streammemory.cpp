// A page's event stream at full speed: 3200 events of 64 KiB (200 MiB) from a local server,
// read through the base plug-in's network service with the page's delivery work (each
// delivery serialised to JSON text, as sseRead hands it to the page), against a bare
// QNetworkAccessManager POST whose readyRead splits the same events and does the same work
// per event. Each side runs in a fresh process of its own, so that its peak resident memory
// (VmHWM) is its own; the server runs in this one. Peak memory (lower is better) and
// throughput (higher is better).
#include "kbenchsupport.h"

#include "ktestapplication.h"
#include "ktesthttpserver.h"

#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembanetwork.h"

#include <vdllite/jsonhelper.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <cstring>

namespace {

// What an assistant or a catalogue streams: records with numbers and text, one JSON array
// of about `size` bytes per event.
QByteArray wireEvent(int size)
{
    QByteArray records = "[";
    for (int i = 0; records.size() < size - 200; ++i) {
        if (i > 0)
            records += ',';
        records += "{\"id\":" + QByteArray::number(10000 + i) + ",\"title\":\"Quarterly report template "
            + QByteArray::number(i) + "\",\"downloads\":" + QByteArray::number(i * 37 % 99991)
            + ",\"rating\":4." + QByteArray::number(i % 10) + ",\"tags\":[\"report\",\"business\"]}";
    }
    records += ']';
    return "data: " + records + "\n\n";
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// One side, in this process: prints "events bytes milliseconds peakKiB".
int runSide(const QString& side, const QString& url)
{
    kbench::Runtime runtime;
    QEventLoop loop;
    qint64 events = 0;
    qint64 delivered = 0;
    bool ended = false;
    QString endText;
    QElapsedTimer clock;
    clock.start();

    // The page's work per delivery: the map serialised to the text the page gets.
    const auto deliver = [&](const QVariantMap& delivery) {
        const QString text = JsonHelper::variantMapSerialize(delivery);
        delivered += text.size();
        if (delivery.contains(QStringLiteral("data"))) {
            ++events;
        } else {
            ended = true;
            endText = text;
            loop.quit();
        }
    };

    QNetworkAccessManager manager;
    if (side == QLatin1String("ours")) {
        IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
        if (!network)
            return 2;
        const QString id = network->openStream(QUrl(url), QVariantMap(), 6, nullptr, nullptr, nullptr, 0, 5000, 0, true);
        network->readStream(id, deliver);
    } else {
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Accept", "text/event-stream");
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        QNetworkReply* reply = manager.post(request, QByteArray());
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [reply, pending, &deliver] {
            pending->append(reply->readAll());
            int from = 0;
            for (;;) {
                const int end = pending->indexOf("\n\n", from);
                if (end < 0)
                    break;
                // "data: " and the blank line off: one data line per event here.
                deliver({{QStringLiteral("session_id"), QStringLiteral("bare")},
                         {QStringLiteral("event"), QStringLiteral("message")},
                         {QStringLiteral("id"), QString()},
                         {QStringLiteral("data"), QString::fromUtf8(pending->constData() + from + 6, end - from - 6)}});
                from = end + 2;
            }
            pending->remove(0, from);
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [reply, &deliver] {
            deliver({{QStringLiteral("session_id"), QStringLiteral("bare")},
                     {QStringLiteral("done"), reply->error() == QNetworkReply::NoError}});
        });
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(600000);
    loop.exec();
    if (!ended || !endText.contains(QLatin1String("\"done\":true")))
        return 3;
    kbench::out() << events << ' ' << delivered << ' ' << clock.elapsed() << ' ' << peakResidentKiB() << '\n';
    return 0;
}

struct Figures
{
    qint64 events = 0;
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs one side in a fresh process while this one serves the stream.
bool runChild(const QString& side, const QString& url, Figures& figures)
{
    QProcess child;
    QEventLoop loop;
    QObject::connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--side"), side, url});
    loop.exec();
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() != 4) {
        kbench::out() << side << " failed: exit " << child.exitCode() << ' ' << child.readAllStandardError() << '\n';
        return false;
    }
    figures.events = parts.at(0).toLongLong();
    figures.milliseconds = parts.at(2).toDouble();
    figures.peakMiB = parts.at(3).toDouble() / 1024.0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    kbench::offscreenUnlessSet();
    KTestApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int sideAt = args.indexOf(QStringLiteral("--side"));
    if (sideAt > 0 && sideAt + 2 < args.size())
        return runSide(args.at(sideAt + 1), args.at(sideAt + 2));

    const bool quick = kbench::quick();
    const int count = quick ? 320 : 3200;
    const int runs = quick ? 1 : 3;
    kbench::Runtime runtime;
    KTestHttpServer server;
    if (!server.start()) {
        kbench::out() << "the local server did not start\n";
        return 1;
    }
    const QByteArray event = wireEvent(64 * 1024);
    server.setAnswer(QStringLiteral("/stream"), KTestHttpAnswer(200)
                                                    .setHeader("Content-Type", "text/event-stream")
                                                    .setRepeatedChunk(event, count));
    const QString url = server.url(QStringLiteral("/stream"));

    std::vector<double> oursPeak, barePeak, oursMs, bareMs;
    for (int i = 0; i < runs; ++i) {
        Figures ours, bare;
        if (!runChild(QStringLiteral("ours"), url, ours) || !runChild(QStringLiteral("bare"), url, bare))
            return 1;
        if (ours.events != count || bare.events != count) {
            kbench::out() << "events delivered: ours " << ours.events << ", bare " << bare.events << " of " << count << '\n';
            return 1;
        }
        oursPeak.push_back(ours.peakMiB);
        barePeak.push_back(bare.peakMiB);
        oursMs.push_back(ours.milliseconds);
        bareMs.push_back(bare.milliseconds);
    }
    const double megabytes = double(event.size()) * count / 1e6;
    kbench::header(QStringLiteral("event stream of %1 events of 64 KiB at full speed, each side in a fresh process").arg(count),
                   QStringLiteral("ours"), QStringLiteral("bare"), QStringLiteral("see row"));
    const double oursMiB = kbench::median(oursPeak);
    const double bareMiB = kbench::median(barePeak);
    kbench::row(QStringLiteral("peak resident MiB"), oursMiB, bareMiB, oursMiB / bareMiB);
    const double oursRate = megabytes / (kbench::median(oursMs) / 1e3);
    const double bareRate = megabytes / (kbench::median(bareMs) / 1e3);
    kbench::row(QStringLiteral("MB/s delivered"), oursRate, bareRate, oursRate / bareRate);
    return 0;
}
