// A page's httpPost of a small body against its httpGet of the same size (the same bytes in the
// query), one request at a time to a local server: time per request, lower is better. The goal's
// row runs the server in a process of its own, as a page's server always is; the next row has
// it in the page's thread, where everything the server does for a fresh connection (accepting
// it, its socket, its end) adds to the page's time. A POST written in two pieces on a kept
// connection waits for the server's delayed acknowledgement (40 ms on Linux), as the bare Qt
// row shows. Further rows, not the goal's: the library's other POSTs on their own paths, each
// against the transport's GET of the same size on the same kind of connection (encrypted
// content; an event stream opened by the base plug-in, one event, its end), and what a fresh
// connection costs a GET, which every POST pays: a POST is never sent on a kept connection, so
// that a server's idle timer cannot close it under it.
#include "kbenchsupport.h"

#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"

#include "network/khttpaccessencryptapicontent.h"
#include "resource/kzembapluginloader.h"

#include "interfaces/ikzembanetwork.h"

#include <net/khttpreply.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>

#include <unistd.h>

namespace {

// How long one batch may take before the run is counted as incomplete.
constexpr int kSpinLimitMs = 10000;

// What a store page posts: a small form of ids and names.
QByteArray formBody()
{
    return "id=1042&name=Quarterly%20report%20template&tags=report%2Cbusiness&price=3.50&currency=EUR"
           "&locale=en-GB&page=2&sort=downloads&client=store-page&session=9f0c2e7a41d64b28";
}

// Waits for one reply of the library's transport or of Qt's; false when it failed.
bool waitReply(QEventLoop& loop, QNetworkReply* reply)
{
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    const bool ok = kbench::spinUntil(loop, [&] { return finished; }, kSpinLimitMs) && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

// The answers the benchmark asks for, in this process's server and in the one apart.
void serveAnswers(KTestHttpServer& server)
{
    server.setAnswer(QStringLiteral("/item"), KTestHttpAnswer(200, "{\"id\":\"1042\",\"saved\":true}"));
    server.setAnswer(QStringLiteral("/stream"),
                     KTestHttpAnswer::eventStream({"data: {\"id\":\"1042\",\"saved\":true}\n\n"}));
}

// The server process: tells its port on its first line and serves until its input closes, which
// it does when the benchmark ends, however it ends.
int serveUntilStdinCloses(QCoreApplication& app, KTestHttpServer& server)
{
    kbench::out() << server.port() << '\n';
    kbench::out().flush();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char byte = 0;
        if (::read(0, &byte, 1) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    return app.exec();
}

// Starts this program as a server process; its port, or 0.
quint16 startServerApart(QProcess& process)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!process.waitForStarted(kSpinLimitMs))
        return 0;
    QByteArray line;
    while (!line.contains('\n') && process.waitForReadyRead(kSpinLimitMs))
        line += process.readAll();
    bool ok = false;
    const quint16 port = line.trimmed().toUShort(&ok);
    return ok ? port : 0;
}

} // namespace

int main(int argc, char** argv)
{
    kbench::offscreenUnlessSet();
    KTestApplication app(argc, argv);
    const bool quick = kbench::quick();
    const int requests = quick ? 5 : 40;
    const int runs = quick ? 3 : 9;

    KTestHttpServer server;
    if (!server.start()) {
        kbench::out() << "the local server did not start\n";
        return 1;
    }
    serveAnswers(server);
    if (app.arguments().contains(QStringLiteral("--serve")))
        return serveUntilStdinCloses(app, server);

    // The runtime finds the reference plug-ins where they are built.
    const kbench::Runtime runtime;
    QProcess apart;
    const quint16 apartPort = startServerApart(apart);
    if (apartPort == 0) {
        kbench::out() << "the server process did not start\n";
        return 1;
    }
    const QByteArray body = formBody();
    const QString postUrl = server.url(QStringLiteral("/item"));
    const QString getUrl = postUrl + QLatin1Char('?') + QString::fromLatin1(body);
    const QString streamUrl = server.url(QStringLiteral("/stream"));
    QUrl apartUrl(postUrl);
    apartUrl.setPort(apartPort);
    const QString apartPostUrl = apartUrl.toString();
    const QString apartGetUrl = apartPostUrl + QLatin1Char('?') + QString::fromLatin1(body);

    KTestPageHost host;
    auto* api = host.installApi<KTestCommonJsApi>();
    api->initHandlers();
    const auto callText = [](const QJsonObject& args) {
        return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    };
    const auto postText = [&](const QString& url) {
        return callText({{QStringLiteral("url"), url},
                         {QStringLiteral("callback"), QStringLiteral("onItem")},
                         {QStringLiteral("bRawData"), true},
                         {QStringLiteral("data"), QString::fromLatin1(body)},
                         {QStringLiteral("timeout"), 10000}});
    };
    const auto getText = [&](const QString& url) {
        return callText({{QStringLiteral("url"), url},
                         {QStringLiteral("callback"), QStringLiteral("onItem")},
                         {QStringLiteral("timeout"), 10000}});
    };

    QEventLoop loop;
    int answered = 0;
    QObject::connect(host.page(), &KxHeadlessPage::delivered, &loop, [&](const KxPageDelivery& delivery) {
        if (delivery.function == QLatin1String("onItem")) {
            ++answered;
            loop.quit();
        }
    });
    bool complete = true;
    const auto page = [&](const QString& method, const QString& text) {
        for (int i = 0; i < requests; ++i) {
            const int before = answered;
            host.page()->callWithText(method, text);
            complete = kbench::spinUntil(loop, [&] { return answered > before; }, kSpinLimitMs) && complete;
        }
        server.clearRequests();
    };
    const auto perRequest = [&](const QString& name, const kbench::Medians& ms) {
        kbench::row(name, ms.ours / requests, ms.bare / requests, ms.ours / ms.bare);
    };
    kbench::header(QStringLiteral("one request at a time on loopback: a small POST against a GET of the same size"),
                   QStringLiteral("POST"), QStringLiteral("GET"), QStringLiteral("ms/request"));
    perRequest(QStringLiteral("page httpPost / httpGet"),
               kbench::sideBySide(runs, [&] { page(QStringLiteral("httpPost"), postText(apartPostUrl)); },
                                  [&] { page(QStringLiteral("httpGet"), getText(apartGetUrl)); }));
    perRequest(QStringLiteral("the same, server in-thread"),
               kbench::sideBySide(runs, [&] { page(QStringLiteral("httpPost"), postText(postUrl)); },
                                  [&] { page(QStringLiteral("httpGet"), getText(getUrl)); }));

    QNetworkAccessManager manager;
    QNetworkRequest postRequest{QUrl(postUrl)};
    postRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QNetworkRequest getRequest{QUrl(getUrl)};
    // Qt's own POST waits 40 ms a time: fewer of them.
    const int bareRequests = quick ? 2 : 5;
    const kbench::Medians bareMs = kbench::sideBySide(
        quick ? 1 : 3,
        [&] {
            for (int i = 0; i < bareRequests; ++i)
                complete = waitReply(loop, manager.post(postRequest, body)) && complete;
        },
        [&] {
            for (int i = 0; i < bareRequests; ++i)
                complete = waitReply(loop, manager.get(getRequest)) && complete;
        });
    kbench::row(QStringLiteral("bare Qt post / get"), bareMs.ours / bareRequests, bareMs.bare / bareRequests,
                bareMs.ours / bareMs.bare);

    kbench::header(QStringLiteral("the library's other POSTs, against a GET of the same size on the same kind of connection"),
                   QStringLiteral("POST"), QStringLiteral("GET"), QStringLiteral("ms/request"));
    // A session makes its key once; each request is a fresh connection, as a POST's always is.
    KHttpAccessEncryptApiContent content;
    perRequest(QStringLiteral("encrypted content"),
               kbench::sideBySide(
                   runs,
                   [&] {
                       for (int i = 0; i < requests; ++i) {
                           QNetworkRequest request{QUrl(postUrl)};
                           QNetworkReply* reply = content.Post(&manager, request, body, QStringLiteral("json"),
                                                               QStringLiteral("1"));
                           complete = reply && waitReply(loop, reply) && complete;
                       }
                   },
                   [&] {
                       for (int i = 0; i < requests; ++i)
                           complete = waitReply(loop, KHttpReply::get(&manager, getRequest, KHttpReply::OwnConnection))
                               && complete;
                   }));

    IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
    if (network) {
        const QVariantMap options{{QStringLiteral("data"), body},
                                  {QStringLiteral("header"), QVariantMap()},
                                  {QStringLiteral("bRawData"), false}};
        const QNetworkRequest streamGet{QUrl(streamUrl)};
        perRequest(QStringLiteral("event stream: open, event, end"),
                   kbench::sideBySide(
                       runs,
                       [&] {
                           for (int i = 0; i < requests; ++i) {
                               bool ended = false;
                               int events = 0;
                               const QString id = network->openStream(QUrl(streamUrl), options, 6, nullptr, nullptr,
                                                                      nullptr, 0, 5000, 0, true);
                               network->readStream(id, [&](const QVariantMap& delivery) {
                                   if (delivery.contains(QStringLiteral("data"))) {
                                       ++events;
                                   } else {
                                       ended = delivery.value(QStringLiteral("done")).toBool();
                                       loop.quit();
                                   }
                               });
                               complete = !id.isEmpty() && kbench::spinUntil(loop, [&] { return ended; }, kSpinLimitMs) && events == 1
                                   && complete;
                               network->closeStream(id);
                           }
                       },
                       [&] {
                           for (int i = 0; i < requests; ++i)
                               complete = waitReply(loop, KHttpReply::get(&manager, streamGet, KHttpReply::OwnConnection))
                                   && complete;
                       }));
    } else {
        kbench::out() << "the base plug-in is not installed: no event-stream row\n";
    }

    kbench::header(QStringLiteral("what a fresh connection costs: the transport's GET on a connection of its own "
                                  "against one on a kept connection"),
                   QStringLiteral("fresh"), QStringLiteral("kept"), QStringLiteral("ms/request"));
    perRequest(QStringLiteral("transport GET"),
               kbench::sideBySide(
                   runs,
                   [&] {
                       for (int i = 0; i < requests; ++i)
                           complete = waitReply(loop, KHttpReply::get(&manager, getRequest, KHttpReply::OwnConnection))
                               && complete;
                   },
                   [&] {
                       for (int i = 0; i < requests; ++i)
                           complete = waitReply(loop, KHttpReply::get(&manager, getRequest)) && complete;
                   }));

    if (!complete) {
        kbench::out() << "not every request was answered\n";
        return 1;
    }
    return 0;
}
