/*
 * Decides whether a web page's host may use the store's JS API for an app, and answers through a
 * callback. checkPageHostSignValid tries, in order, a fixed list of hosts and domain suffixes,
 * then an encrypted per-app cache of hosts that passed within 30 days. Failing both, it runs a
 * two-step promise chain: fetch the app's registered sign and sign-file path from the store's
 * server, then download that file from the page's own host and compare. A match is written back
 * through remember, so later checks for the same app and host end at the cache. The cache store,
 * key and IV are function-local statics built on first use.
 */
#include "kzembapagehosthelper.h"

#include "base/kpromise.h"
#include "jsapi/kzembalibrary.h"
#include "resource/kzembapluginloader.h"
#include "resource/kzembaresnetworkclient.h"

#include "interfaces/ikzembanetwork.h"

#include <crypto/kaesencrypt.h>
#include <krt/kcoreapplication.h>
#include <krt/kdcinfocdetail.h>
#include <krt/kdomainmgr.h>
#include <krt/krt.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxlocalstorage.h>
#include <vdllite/kxloggerlite.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

// Matched by exact, fully decoded host name only; subdomains of these hosts are not covered by
// this list.
const QStringList& trustedHosts()
{
    static const QStringList hosts{
        QStringLiteral("store.zemba.example"),         QStringLiteral("templates.zemba.example"),
        QStringLiteral("fonts.zemba.example"),         QStringLiteral("docs.partner-one.example"),
        QStringLiteral("learn.partner-two.example"),   QStringLiteral("assets.partner-three.example"),
        QStringLiteral("www.partner-four.example"),
    };
    return hosts;
}

// Matches any host ending in one of the suffixes including its leading dot, such as
// a.zemba.example; the bare zemba.example has no dot before the suffix and does not match.
const QRegularExpression& trustedDomains()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(.*.)?(%1)$")
            .arg(QStringList{QStringLiteral("\\.zemba\\.example"), QStringLiteral("\\.partner\\.example")}.join(
                QLatin1Char('|'))));
    return pattern;
}

// The cache cipher's key and IV are not kept as plain constants in the binary.
QByteArray unscramble(const unsigned char* bytes, int size)
{
    // Each output byte depends on its input byte and its index, wrapping within 8 bits; the output
    // is exactly as long as the input.
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>((bytes[i] ^ 0xA5) - 7 * i));
    return out;
}

const QByteArray& cacheKey()
{
    static const unsigned char scrambled[32] = {0x1c, 0x7e, 0x32, 0xd9, 0x40, 0x8b, 0x61, 0xf3, 0x05, 0x9a, 0x27,
                                                0xcc, 0x58, 0xe1, 0x13, 0x6f, 0xb4, 0x2d, 0x86, 0x0a, 0xf0, 0x49,
                                                0x3e, 0x95, 0xd2, 0x67, 0x1b, 0xa8, 0x74, 0xcf, 0x02, 0x5d};
    // The same fixed bytes give the same key in every run, so entries written by an earlier run
    // can still be decrypted.
    static const QByteArray key = unscramble(scrambled, sizeof(scrambled));
    return key;
}

const QByteArray& cacheIv()
{
    static const unsigned char scrambled[16] = {0x9f, 0x26, 0xe3, 0x48, 0x7b, 0x11, 0xd6, 0x3a,
                                                0xac, 0x65, 0x0e, 0xb9, 0x52, 0xf7, 0x2b, 0x84};
    static const QByteArray iv = unscramble(scrambled, sizeof(scrambled));
    return iv;
}

// One store for the process, opened on first use and closed at exit.
KxLocalStorage& hostCache()
{
    // The lambda runs under C++'s one-time static initialisation, so even concurrent first callers
    // cause a single init call.
    static const std::unique_ptr<KxLocalStorage> storage = [] {
        auto store = std::make_unique<KxLocalStorage>();
        store->init(KZembaPageHostHelper::cacheDatabasePath());
        return store;
    }();
    return *storage;
}

QString textUpToNul(const QByteArray& bytes)
{
    // Cuts at the first NUL: "abc\0\0" gives "abc"; without any NUL the whole array is decoded as
    // UTF-8.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

bool cacheHit(const QString& appId, const QString& host)
{
    QString value;
    qint64 time = 0;
    // A missing entry, an empty value or a zero timestamp counts as a miss, not an error.
    if (!hostCache().webStorageGet(appId, value, time) || value.isEmpty() || time == 0)
        return false;
    QByteArray plain;
    // A value that does not decrypt is a miss, so the full check runs again.
    if (!KAesEncrypt::aesDecryptCBCMode(cacheKey(), cacheIv(), value, plain) || plain.isNull())
        return false;
    const QString cachedHost = textUpToNul(plain);
    // Entries are keyed by app id and must name this exact host; a different host cached for the
    // same app misses.
    if (cachedHost.isEmpty() || cachedHost != host)
        return false;
    // Seconds are read as 64 bits, so entries keep working past January 2038.
    return QDateTime::fromSecsSinceEpoch(time).addDays(30) > QDateTime::currentDateTime();
}

void remember(const QString& appId, const QString& host)
{
    QString value;
    // If encryption fails or yields nothing, nothing is stored and the host is simply checked in
    // full next time.
    if (!KAesEncrypt::aesEncryptCBCMode(cacheKey(), cacheIv(), host.toUtf8(), value) || value.isEmpty())
        return;
    // The stored time is the write time in seconds; cacheHit accepts the entry while that time
    // plus 30 days is still ahead, so one written 29 days ago hits and one written 31 days ago
    // misses.
    hostCache().webStorageAdd(appId, value, QDateTime::currentSecsSinceEpoch());
}

// The sign file's URL: the page's scheme and host followed by the registered path as it is
// (the page's port, user, path and query are not used). Null unless the page is an http or
// https page with a host and the result still names exactly that scheme and host, without a
// port or a user: a registered path cannot move the check to another server.
QUrl signFileUrl(const QUrl& page, const QString& path)
{
    const QString scheme = page.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || page.host().isEmpty())
        return QUrl();
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(page.host(QUrl::FullyDecoded));
    const QUrl sign(origin.toString(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    // The parsed result is checked again because the path is appended as plain text: a path of
    // .other.example/x would make the host shop.example.other.example, and :8080/x would add a
    // port; both return null.
    if (!sign.isValid() || sign.scheme() != scheme || sign.host() != page.host() || sign.port() != -1
        || !sign.userInfo().isEmpty())
        return QUrl();
    return sign;
}

void logInfo(const QString& module, const QString& message)
{
    KxLoggerLite::writeInfo(module, message);
}

void logError(const QString& module, const QString& message)
{
    KxLoggerLite::writeError(module, message);
}

} // namespace

bool KZembaPageHostHelper::isWhitelistHost(const QString& url)
{
    // A url without a parsable host gives an empty host, which matches neither the list nor the
    // pattern.
    const QString host = QUrl(url).host(QUrl::FullyDecoded);
    return trustedHosts().contains(host) || trustedDomains().match(host).hasMatch();
}

KxTrustPolicy::HostCheck KZembaPageHostHelper::trustPolicyCheck(const QString& appId)
{
    // The returned check keeps its own copy of appId and maps only Success to true; every other
    // result, EmptyParam included, becomes false.
    return [appId](const QUrl& url, std::function<void(bool)> verdict) {
        checkPageHostSignValid(appId, url.toString(), [verdict](Error result) { verdict(result == Success); });
    };
}

QString KZembaPageHostHelper::cacheDatabasePath()
{
    return kzemba::localStoreDatabasePath(QStringLiteral("PageHosts"));
}

void KZembaPageHostHelper::checkPageHostSignValid(const QString& appId, const QString& url,
                                                  std::function<void(KZembaPageHostHelper::Error)> callback)
{
    using zemba::base::KAnsycCallback;
    using zemba::base::KPromise;

    // With no callback there is nobody to tell, so not even the whitelist is consulted.
    if (!callback)
        return;
    const QString module = kzemba::libraryModuleName();

    // Whitelist and cache are consulted before the empty-argument check, so a whitelisted url
    // succeeds even with an empty appId.
    if (isWhitelistHost(url)) {
        logInfo(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid whitelist hit, appid:%1, url:%2.")
                            .arg(appId, url));
        callback(Success);
        return;
    }
    // Looked up by the page's fully decoded host, the same host that remember stores after a sign
    // match.
    if (cacheHit(appId, QUrl(url).host(QUrl::FullyDecoded))) {
        logInfo(module,
                QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid cache hit, appid:%1, url:%2.").arg(appId, url));
        callback(Success);
        return;
    }
    if (appId.isEmpty() || url.isEmpty()) {
        logError(module,
                 QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid empty, appid:%1, url:%2.").arg(appId, url));
        callback(EmptyParam);
        return;
    }

    KDomainMgr* domains = KCoreApplication::getDomainMgr();
    QUrl registrationUrl((domains ? domains->getDomainUrl(QStringLiteral("zembaapiqox")) : QString())
                         + QStringLiteral("/proxy/text-extraction/tools/check_domain"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app_id"), appId);
    // rmsp reads pc_<module>_app_<version>_<mc>_<hdid>, filled from the library module name and
    // the suite's KDcInfoCDetail values.
    query.addQueryItem(QStringLiteral("rmsp"), QStringLiteral("pc_%1_app_%2_%3_%4")
                                                   .arg(module, KDcInfoCDetail::getVersion(), KDcInfoCDetail::getMC(),
                                                        KDcInfoCDetail::getHdid()));
    registrationUrl.setQuery(query);

    // What step 1 hands to step 2: the registered sign and the sign file's URL.
    struct Registration
    {
        QString sign;
        QUrl signUrl;
    };
    // Shared through a pointer because each step's lambda holds its own copies of captured values;
    // this lets step 1's writes reach step 2.
    const auto registration = std::make_shared<Registration>();

    // Step 1 resolves only when the server answers result "ok" with a non-empty sign under
    // "abstract" and a path that signFileUrl accepts; every other outcome, a missing network
    // plug-in included, rejects.
    auto fetchRegistration = [module, appId, url, registrationUrl, registration](KAnsycCallback resolve,
                                                                               KAnsycCallback reject) {
        IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
        if (!network) {
            reject();
            return;
        }
        network->request(
            registrationUrl, QVariantMap(), 1,
            [module, appId, url, registration, resolve, reject](const QByteArray& body) {
                // A body that is not JSON gives an empty map, whose result is not "ok", so the
                // step rejects.
                const QVariantMap answer = JsonHelper::convertStringToQJson(QString::fromUtf8(body)).toVariantMap();
                if (answer.value(QStringLiteral("result")).toString() != QLatin1String("ok")) {
                    reject();
                    return;
                }
                const QVariantMap data = answer.value(QStringLiteral("data")).toMap();
                registration->sign = data.value(QStringLiteral("abstract")).toString();
                registration->signUrl = signFileUrl(QUrl(url), data.value(QStringLiteral("path")).toString());
                // Without a sign there is nothing to prove (an empty file would equal it), and a
                // sign file on another server proves nothing about this page's host.
                if (registration->sign.isEmpty() || registration->signUrl.isEmpty()) {
                    logError(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid registration unusable, "
                                                    "appid:%1, url:%2.")
                                         .arg(appId, url));
                    reject();
                    return;
                }
                resolve();
            },
            [module, registrationUrl, reject](const kzembanetwork::FailInfo& info) {
                logError(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid fetchAppInfo error, "
                                                "url:%1, httpCode:%2, error:%3.")
                                     .arg(registrationUrl.toString(), QString::number(info.httpStatusCode),
                                          QString::number(info.errorCode)));
                reject();
            },
            5000, 0, 1);
    };

    // Step 2 runs after step 1 resolves, so registration is already filled in. Each of its
    // outcomes (Success, SignMismatch or SignDownloadFailed) calls the callback exactly once.
    auto compareSign = [module, appId, url, callback, registration](KAnsycCallback resolve, KAnsycCallback reject) {
        const QString registeredSign = registration->sign;
        const QString signUrl = registration->signUrl.toString();

        kzembaresnetwork::ResDownloadParam param;
        param.resourceArgs.urls = QStringList{signUrl};
        kzemba::startResDownload(
            param,
            [module, appId, url, callback, registeredSign, signUrl, resolve](
                const QString&, const kzembaresnetwork::DownloadSuccessInfo& info) {
                // Downloaded bytes are cut at the first NUL like cached ones and must equal the
                // registered sign exactly, so a file holding the sign plus a trailing newline is a
                // mismatch.
                const QString hostSign = textUpToNul(info.data.value(QStringLiteral("fileByteArray")).toByteArray());
                if (hostSign == registeredSign) {
                    callback(Success);
                    // Caches the sign URL's host, which signFileUrl made equal to the page's host,
                    // so the next cacheHit lookup finds it.
                    remember(appId, QUrl(signUrl).host(QUrl::FullyDecoded));
                    logInfo(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid sign hit, appid:%1, url:%2.")
                                        .arg(appId, url));
                } else {
                    callback(SignMismatch);
                    logError(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid sign match error, open "
                                                    "sign:%1, host sign:%2.")
                                         .arg(registeredSign, hostSign));
                }
                resolve();
            },
            [](const QString&, qint64, qint64) {},
            [module, signUrl, callback, reject](const QString&, const kzembaresnetwork::DownloadFailInfo& info) {
                logError(module, QStringLiteral("KZembaPageHostHelper::checkPageHostSignValid download sign error, "
                                                "url:%1, httpCode:%2, error:%3.")
                                     .arg(signUrl, QString::number(info.httpStatusCode),
                                          QString::number(info.errorCode)));
                callback(SignDownloadFailed);
                reject();
            });
    };

    // Given to then as the second handler, for a rejected step 1; there the check reports
    // AppInfoFailed.
    auto registrationFailed = [callback](KAnsycCallback, KAnsycCallback reject) {
        callback(AppInfoFailed);
        reject();
    };

    // exec starts step 1; the steps keep callback and registration through their captures, so both
    // outlive this call.
    KPromise::create(fetchRegistration)->then(compareSign, registrationFailed)->exec();
}
