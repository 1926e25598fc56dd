// The page's httpGet with 1000 and with 10,000 requests in flight to a local server, in a
// runtime with no plug-in installed, against a bare QNetworkAccessManager loop fetching the
// same URL as often. Requests per second (higher is better), and the process's CPU time per
// request on each side (the server's share included, the same for both), whose growth from
// 1000 to 10,000 in flight shows what a request pays for the others in flight. Both sides
// share one thread with the server.
#include "kbenchsupport.h"

#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <time.h>

namespace {

// How long one batch may take before the run is counted as incomplete.
constexpr int kSpinLimitMs = 120000;

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Times
{
    double wallMs;
    double cpuMs;
};

// Medians of wall and CPU time of `runs` runs of each side, taking turns after one untimed run each.
template <typename Ours, typename Bare>
std::pair<Times, Times> sideBySide(int runs, Ours&& ours, Bare&& bare)
{
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    ours();
    bare();
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const double cpuBefore = cpuMs();
            wall[side].push_back(kbench::elapsedMs([&] { side == 0 ? ours() : bare(); }));
            cpu[side].push_back(cpuMs() - cpuBefore);
        }
    }
    return {{kbench::median(wall[0]), kbench::median(cpu[0])}, {kbench::median(wall[1]), kbench::median(cpu[1])}};
}

} // namespace

int main(int argc, char** argv)
{
    kbench::offscreenUnlessSet();
    KTestApplication app(argc, argv);
    const bool quick = kbench::quick();

    KTestRuntime runtime;
    KTestHttpServer server;
    if (!server.start()) {
        kbench::out() << "the local server did not start\n";
        return 1;
    }
    server.setAnswer(QStringLiteral("/item"), KTestHttpAnswer(200, "{\"id\":\"1042\",\"name\":\"template\",\"price\":3}"));
    const QString url = server.url(QStringLiteral("/item"));

    KTestPageHost host;
    auto* api = host.installApi<KTestCommonJsApi>();
    api->initHandlers();

    // The page encodes its arguments itself, in its own process: the text is made once.
    const QString callText = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("url"), url},
                                  {QStringLiteral("callback"), QStringLiteral("onItem")},
                                  {QStringLiteral("timeout"), 60000}})
            .toJson(QJsonDocument::Compact));
    int inFlight = 0;
    int answered = 0;
    QEventLoop loop;
    QObject::connect(host.page(), &KxHeadlessPage::delivered, &loop, [&](const KxPageDelivery& delivery) {
        if (delivery.function == QLatin1String("onItem") && ++answered == inFlight)
            loop.quit();
    });
    QNetworkAccessManager manager;
    int finished = 0;
    QByteArray body;
    bool complete = true;
    const auto ours = [&] {
        answered = 0;
        host.page()->clearDeliveries();
        for (int i = 0; i < inFlight; ++i)
            host.page()->callWithText(QStringLiteral("httpGet"), callText);
        complete = kbench::spinUntil(loop, [&] { return answered >= inFlight; }, kSpinLimitMs) && complete;
        server.clearRequests();
    };
    const auto bare = [&] {
        finished = 0;
        for (int i = 0; i < inFlight; ++i) {
            QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                body = reply->readAll();
                reply->deleteLater();
                if (++finished == inFlight)
                    loop.quit();
            });
        }
        complete = kbench::spinUntil(loop, [&] { return finished >= inFlight; }, kSpinLimitMs) && complete;
        server.clearRequests();
    };

    kbench::header(QStringLiteral("httpGet from a page, no plug-in installed, against a bare QNetworkAccessManager loop"),
                   QStringLiteral("httpGet"), QStringLiteral("bare"), QStringLiteral("requests/s"));
    const QList<int> counts = quick ? QList<int>{100, 1000} : QList<int>{1000, 10000};
    QList<std::pair<Times, Times>> measured;
    for (const int count : counts) {
        inFlight = count;
        const auto times = sideBySide(quick ? 3 : count > 1000 ? 5 : 9, ours, bare);
        measured.append(times);
        kbench::row(QStringLiteral("%1 in flight, loopback").arg(count), count / (times.first.wallMs / 1e3),
                    count / (times.second.wallMs / 1e3), times.second.wallMs / times.first.wallMs);
    }
    kbench::header(QStringLiteral("CPU time per request (the process's, server included), and its growth"),
                   QStringLiteral("httpGet"), QStringLiteral("bare"), QStringLiteral("us"));
    for (int i = 0; i < counts.size(); ++i) {
        const double oursUs = measured[i].first.cpuMs * 1e3 / counts[i];
        const double bareUs = measured[i].second.cpuMs * 1e3 / counts[i];
        kbench::row(QStringLiteral("%1 in flight").arg(counts[i]), oursUs, bareUs, oursUs / bareUs);
    }
    // Growth: CPU per request at the larger count over that at the smaller; the goal compares
    // the two growths (ours no more than the bare loop's + 0.05), printed in the ratio column.
    const double oursGrowth = (measured[1].first.cpuMs / counts[1]) / (measured[0].first.cpuMs / counts[0]);
    const double bareGrowth = (measured[1].second.cpuMs / counts[1]) / (measured[0].second.cpuMs / counts[0]);
    kbench::row(QStringLiteral("growth %1 -> %2 (x)").arg(counts[0]).arg(counts[1]), oursGrowth, bareGrowth,
                oursGrowth - bareGrowth);
    kbench::out() << "(the last row's ratio column is ours minus bare)\n";

    const QList<KxPageDelivery> answers = host.page()->deliveriesTo(QStringLiteral("onItem"));
    if (answers.isEmpty() || !answers.last().text.contains(QLatin1String("1042")) || !body.contains("1042")) {
        kbench::out() << "unexpected answer: " << (answers.isEmpty() ? QString() : answers.last().text) << '\n';
        return 1;
    }
    if (!complete) {
        kbench::out() << "not every request was answered\n";
        return 1;
    }
    return 0;
}
