/*
 * Runs one registered download over the manager's network access manager and reports its outcome
 * by signal. attach() takes the parameters from the default manager, and run() issues a single GET
 * and tells the manager it started. onReplyFinished() records the status and body, tells the
 * manager the task ended and emits success or error. The reply pointer is the running state: run()
 * sets it, and it is cleared before the report.
 */
#include "kdownloadtask.h"

#include "kdownloadmgr.h"
#include "net/khttpreply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

KDownloadTask::KDownloadTask(QObject* parent)
    : QObject(parent)
{
}

KDownloadTask::~KDownloadTask()
{
    if (m_manager)
        m_manager->taskEnded(this);
    if (m_reply) {
        // Disconnecting before abort keeps the reply's finished signal from reaching
        // onReplyFinished, so a deleted task makes no report.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool KDownloadTask::attach(TASKID taskId, void* context)
{
    // A nonzero id means the task is already bound; a task binds only once.
    if (m_taskId != 0)
        return false;
    KDownloadMgr* manager = KDownloadMgr::defaultInstance();
    // takeTask fills m_params; on failure the task stays unbound.
    if (!manager->takeTask(taskId, &m_params))
        return false;
    m_manager = manager;
    m_taskId = taskId;
    m_context = context;
    return true;
}

bool KDownloadTask::run()
{
    // m_started stays true after the download ends, so a task runs only once.
    if (m_taskId == 0 || m_started || !m_manager)
        return false;
    m_started = true;
    QNetworkRequest request(QUrl(m_params.url(), QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The body's framing is checked on the wire: a body cut short is an error, never a success.
    m_reply = KHttpReply::get(m_manager->networkAccessManager(), request);
    connect(m_reply.data(), &QNetworkReply::finished, this, &KDownloadTask::onReplyFinished);
    connect(m_reply.data(), &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { emit onProgress(m_taskId, received, total); });
    m_manager->taskStarted(this);
    return true;
}

bool KDownloadTask::isRunning() const
{
    return !m_reply.isNull();
}

void KDownloadTask::onReplyFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply)
        return;
    // Cleared first, so isRunning() is already false when the receivers hear the outcome.
    m_reply.clear();
    if (m_manager)
        m_manager->taskEnded(this);

    m_response.httpStatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_response.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    // Everything needed is copied out before the reply is released and before the signal, since a
    // receiver may delete this task.
    reply->deleteLater();

    // The receiver may release this task; nothing follows the report.
    if (error == QNetworkReply::NoError) {
        emit onSuccess(m_taskId, m_params.url());
        return;
    }
    KDownloadErrorInfo info;
    info.errorCode = static_cast<int>(error);
    info.httpStatusCode = m_response.httpStatusCode;
    info.errorString = errorString;
    info.url = m_params.url();
    emit onError(m_taskId, info);
}
