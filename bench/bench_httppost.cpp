// A page's httpPost of a small body against its httpGet of the same size, one request at a
// time to a local server: time per request, lower is better. A POST that is written in two
// pieces can wait for the server's delayed acknowledgement (tens of milliseconds on Linux).
// Further rows, not the goal's: the same pair through a bare QNetworkAccessManager, and the
// other POSTs of the library on their own paths (encrypted content, an event stream) against a
// GET of the same size on the same path.
#include "kbenchsupport.h"

#include "ktestapplication.h"
#include "ktestcommonjsapi.h"
#include "ktesthttpserver.h"
#include "ktestpagehost.h"
#include "ktestruntime.h"

#include "network/khttpaccessencryptapicontent.h"

#include <net/khttpreply.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Runs the event loop until `done` says so (or ten seconds passed); false on the time-out.
template <typename Done>
bool spinUntil(QEventLoop& loop, Done done)
{
    if (done())
        return true;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(10000);
    loop.exec();
    return done();
}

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
    const bool ok = spinUntil(loop, [&] { return finished; }) && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KTestApplication app(argc, argv);
    const bool quick = kbench::quick();
    const int requests = quick ? 5 : 40;
    const int runs = quick ? 3 : 7;

    KTestRuntime runtime;
    KTestHttpServer server;
    if (!server.start()) {
        kbench::out() << "the local server did not start\n";
        return 1;
    }
    const QByteArray answer = "{\"id\":\"1042\",\"saved\":true}";
    server.setAnswer(QStringLiteral("/item"), KTestHttpAnswer(200, answer));
    const QByteArray body = formBody();
    // The GET carries the same bytes in its query.
    const QString postUrl = server.url(QStringLiteral("/item"));
    const QString getUrl = postUrl + QLatin1Char('?') + QString::fromLatin1(body);

    KTestPageHost host;
    auto* api = host.installApi<KTestCommonJsApi>();
    api->initHandlers();
    const auto callText = [](const QJsonObject& args) {
        return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    };
    const QString postText = callText({{QStringLiteral("url"), postUrl},
                                       {QStringLiteral("callback"), QStringLiteral("onItem")},
                                       {QStringLiteral("bRawData"), true},
                                       {QStringLiteral("data"), QString::fromLatin1(body)},
                                       {QStringLiteral("timeout"), 10000}});
    const QString getText = callText({{QStringLiteral("url"), getUrl},
                                      {QStringLiteral("callback"), QStringLiteral("onItem")},
                                      {QStringLiteral("timeout"), 10000}});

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
            complete = spinUntil(loop, [&] { return answered > before; }) && complete;
        }
    };
    kbench::header(QStringLiteral("one request at a time on loopback: a small POST against a GET of the same size"),
                   QStringLiteral("POST"), QStringLiteral("GET"), QStringLiteral("ms/request"));
    const kbench::Medians pageMs = kbench::sideBySide(
        runs, [&] { page(QStringLiteral("httpPost"), postText); }, [&] { page(QStringLiteral("httpGet"), getText); });
    kbench::row(QStringLiteral("page httpPost / httpGet"), pageMs.ours / requests, pageMs.bare / requests,
                pageMs.ours / pageMs.bare);

    QNetworkAccessManager manager;
    QNetworkRequest postRequest{QUrl(postUrl)};
    postRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QNetworkRequest getRequest{QUrl(getUrl)};
    const kbench::Medians bareMs = kbench::sideBySide(
        runs,
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, manager.post(postRequest, body)) && complete;
        },
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, manager.get(getRequest)) && complete;
        });
    kbench::row(QStringLiteral("bare Qt post / get"), bareMs.ours / requests, bareMs.bare / requests,
                bareMs.ours / bareMs.bare);

    // The encrypted content's POST (its own session key and body), against a GET on the same
    // transport.
    const kbench::Medians encryptedMs = kbench::sideBySide(
        runs,
        [&] {
            for (int i = 0; i < requests; ++i) {
                KHttpAccessEncryptApiContent content;
                QNetworkRequest request{QUrl(postUrl)};
                QNetworkReply* reply = content.Post(&manager, request, body, QStringLiteral("json"), QStringLiteral("1"));
                complete = reply && waitReply(loop, reply) && complete;
            }
        },
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, KHttpReply::get(&manager, getRequest)) && complete;
        });
    kbench::row(QStringLiteral("encrypted content / get"), encryptedMs.ours / requests, encryptedMs.bare / requests,
                encryptedMs.ours / encryptedMs.bare);

    const kbench::Medians transportMs = kbench::sideBySide(
        runs,
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, KHttpReply::post(&manager, postRequest, body)) && complete;
        },
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, KHttpReply::get(&manager, getRequest)) && complete;
        });
    kbench::row(QStringLiteral("transport post / get"), transportMs.ours / requests, transportMs.bare / requests,
                transportMs.ours / transportMs.bare);
    const kbench::Medians ownMs = kbench::sideBySide(
        runs,
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, KHttpReply::get(&manager, getRequest, KHttpReply::OwnConnection)) && complete;
        },
        [&] {
            for (int i = 0; i < requests; ++i)
                complete = waitReply(loop, KHttpReply::get(&manager, getRequest)) && complete;
        });
    kbench::row(QStringLiteral("transport own get / get"), ownMs.ours / requests, ownMs.bare / requests,
                ownMs.ours / ownMs.bare);

    if (!complete) {
        kbench::out() << "not every request was answered\n";
        return 1;
    }
    return 0;
}
