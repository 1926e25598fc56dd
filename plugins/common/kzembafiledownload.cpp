/*
 * Runs one GET through KHttpReply and streams the body into a QSaveFile, or into memory when no
 * path is given. It reports exactly one outcome through the handlers passed to start. A
 * single-shot idle timer, restarted on every chunk, aborts the reply, and the abort then reaches
 * onFinished. onFinished checks, in order, write failure, time-out, transport or HTTP error, MD5
 * and commit. m_done guards every outcome, and stop tears down the reply and discards any
 * uncommitted file.
 */
#include "kzembafiledownload.h"

#include "kzembahttpheaders.h"

#include <net/khttpreply.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

namespace {
// How much of an error answer's body the failure record keeps.
constexpr int kMaxErrorBody = 64 * 1024;
} // namespace

KZembaFileDownload::KZembaFileDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_idle(new QTimer(this))
{
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this]() {
        // The timer only marks the time-out and aborts; TimedOut is reported from onFinished when
        // the reply finishes.
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
}

KZembaFileDownload::~KZembaFileDownload()
{
    stop();
}

void KZembaFileDownload::start(const QUrl& url, const QString& filePath, const SuccessHandler& onSuccess,
                               const ProgressHandler& onProgress, const FailHandler& onFail)
{
    m_url = url;
    m_onSuccess = onSuccess;
    m_onProgress = onProgress;
    m_onFail = onFail;
    if (!kzembahttp::isHttpUrl(url)) {
        // Early failures are posted to the event loop so the fail handler runs only after start
        // has returned. A cancel before then sets m_done, and the posted fail does nothing.
        QTimer::singleShot(0, this, [this]() { fail(NoUrl, QStringLiteral("no http url: %1").arg(m_url.toString())); });
        return;
    }
    if (!filePath.isEmpty()) {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        m_file = std::make_unique<QSaveFile>(filePath);
        if (!m_file->open(QIODevice::WriteOnly)) {
            QTimer::singleShot(0, this, [this]() {
                // The lambda reads m_file when it runs; at that point m_file still holds the save
                // file that failed to open.
                fail(CannotWrite, QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString()));
            });
            return;
        }
    }

    // The request may go to another address (connectTarget); the download keeps its own URL.
    QNetworkRequest request(kzembahttp::connectTarget(url));
    // NoLessSafeRedirectPolicy follows redirects but refuses one that goes from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    kzembahttp::applyHeaders(request, m_headers);
    // The reply reads the body's framing itself: a body cut short by the connection is a
    // failure here, never a file.
    m_reply = KHttpReply::get(m_network, request);
    connect(m_reply, &QNetworkReply::readyRead, this, &KZembaFileDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &KZembaFileDownload::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // m_status is 0 until the first chunk is read, so early progress passes. Once an error
        // status (300 or above) is seen, progress stops being forwarded.
        if (m_onProgress && m_status < 300)
            m_onProgress(received, total);
    });
    // A zero or negative time-out leaves the idle timer off.
    if (m_timeoutMs > 0)
        m_idle->start(m_timeoutMs);
}

void KZembaFileDownload::cancel()
{
    m_done = true;
    stop();
}

void KZembaFileDownload::stop()
{
    m_idle->stop();
    if (m_reply) {
        // Disconnecting first keeps the abort from emitting finished into onFinished during
        // teardown.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (m_file)
        m_file->cancelWriting();
    m_file.reset(); // an uncommitted save file removes its temporary file
}

void KZembaFileDownload::onReadyRead()
{
    // Restarting the timer on each chunk makes the time-out count from the last byte received.
    if (m_timeoutMs > 0)
        m_idle->start(m_timeoutMs);
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_reply->readAll();
    if (m_status >= 300) {
        // At most kMaxErrorBody bytes are kept. Example: with 60 KiB already kept, a 10 KiB chunk
        // adds only 4 KiB, and once the buffer is full left(0) adds nothing.
        m_errorBody.append(chunk.left(kMaxErrorBody - m_errorBody.size()));
        return;
    }
    // After a write failure the reply has already been aborted; any remaining chunks are dropped.
    if (m_writeFailed)
        return;
    if (!m_expectedMd5.isEmpty())
        m_md5.addData(chunk);
    if (m_file) {
        if (m_file->write(chunk) != chunk.size()) {
            m_writeFailed = true;
            m_reply->abort();
        }
    } else if (m_bytes.size() + chunk.size() > kMaxMemoryBytes) {
        m_writeFailed = true;
        m_reply->abort();
    } else {
        m_bytes.append(chunk);
    }
}

void KZembaFileDownload::onFinished()
{
    if (m_done)
        return;
    m_idle->stop();
    // This needs m_reply to be valid; deleteLater keeps the reply alive for the checks below until
    // control returns to the event loop.
    onReadyRead(); // whatever is still unread
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply->deleteLater();
    // Write failures and time-outs abort the reply themselves, so they are checked before the
    // reply's error, which would only report the abort.
    if (m_writeFailed) {
        if (m_file)
            fail(CannotWrite, QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString()));
        else
            fail(TooLarge, QStringLiteral("answer larger than %1 bytes").arg(kMaxMemoryBytes));
        return;
    }
    if (m_timedOut) {
        fail(TimedOut, QStringLiteral("timeout"));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || m_status >= 300) {
        fail(m_status >= 300 ? HttpError : NetworkError, m_reply->errorString());
        return;
    }
    // The setter lowercases the expected value and toHex produces lowercase hex, so the caller's
    // hex may use either case.
    if (!m_expectedMd5.isEmpty() && QString::fromLatin1(m_md5.result().toHex()) != m_expectedMd5) {
        fail(Md5Mismatch, QStringLiteral("md5 mismatch"));
        return;
    }
    // Only commit moves the temporary file under its real name, so the file appears only after
    // every check above has passed.
    if (m_file && !m_file->commit()) {
        fail(CannotWrite, QStringLiteral("cannot write %1: %2").arg(m_file->fileName(), m_file->errorString()));
        return;
    }
    m_file.reset();
    m_done = true;
    if (m_onSuccess)
        m_onSuccess();
}

void KZembaFileDownload::fail(int errorCode, const QString& description)
{
    if (m_done)
        return;
    // m_done is set before stop and before the handler, so neither stop's abort nor anything the
    // handler triggers can produce a second outcome.
    m_done = true;
    Failure failure;
    failure.errorCode = errorCode;
    failure.httpStatusCode = m_status;
    failure.description = description;
    failure.url = m_url.toString();
    failure.md5Error = errorCode == Md5Mismatch;
    failure.content = m_errorBody;
    stop();
    if (m_onFail)
        m_onFail(failure);
}

kzembaresnetwork::DownloadFailInfo KZembaFileDownload::Failure::toDownloadFailInfo() const
{
    kzembaresnetwork::DownloadFailInfo info;
    info.errorCode = errorCode;
    info.httpStatusCode = httpStatusCode;
    info.description = description;
    info.url = url;
    info.bMd5Err = md5Error;
    // errorMsg and description carry the same text.
    info.errorMsg = description;
    info.content = content;
    return info;
}

QString KZembaFileDownload::safeFileName(const QString& text, const QString& fallback)
{
    // Example: "../a b?.zip" becomes ".._a_b_.zip", loses its leading dots to give "_a_b_.zip",
    // and is cut to 128 characters. An input of "..." ends up empty and returns the fallback.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = text;
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? fallback : name.left(128);
}
