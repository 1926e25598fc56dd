/*
 * Implements the util name space's page methods. Each reads its arguments from the call context,
 * checks them, and writes "callstatus" ok, or error with "errormsg", into the context's result.
 * Both URL methods share one checked path. openZembaPage hands off to one process-wide opener.
 * download starts a KDownloadTask owned by the handler; its progress, success and error signals
 * answer the page's callback through answerDownload(), addressed to the document generation that
 * asked. A document change deletes the pending tasks.
 */
#include "kxjsapiutilhandler.h"

#include "jsonhelper.h"
#include "kxjsapiconstants.h"
#include "kxwebviewasynjsobject.h"
#include "kxwebviewcontainer.h"
#include "kxwebviewjscontext.h"

#include <download/kdownloadmgr.h>
#include <download/kdownloadtask.h>
#include <krt/kdcinfoc.h>
#include <krt/kdirs.h>
#include <krt/kprocess.h>
#include <krt/krt.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace {

// A function-local static, built on first use and shared by every handler in the process.
KxJSApiUtilHandler::ZembaPageOpener& zembaPageOpener()
{
    static KxJSApiUtilHandler::ZembaPageOpener opener;
    return opener;
}

// Where a download of `url` to `path` lands: `path` itself, or the URL's file name inside
// `path` when that is a folder.
QString downloadTarget(const QString& path, const QUrl& url)
{
    // A relative path is resolved against the process's current directory, and cleanPath collapses
    // dot segments: "a/../b.txt" becomes "<cwd>/b.txt".
    if (!QFileInfo(path).isDir())
        return QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString name = url.fileName(QUrl::FullyDecoded);
    // An empty name (a URL ending in "/") or a dot name is replaced, so the file lands as
    // "<folder>/download" inside the folder.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("download");
    return QDir(QDir::current().absoluteFilePath(path)).filePath(name);
}

} // namespace

KxJSApiUtilHandler::KxJSApiUtilHandler(QObject* parent, KxWebViewAsynJSObject* jsObject)
    : KxWebViewJSApiHandler(parent, jsObject)
{
    // A download belongs to the document that asked for it and ends with it.
    if (KxWebViewContainer* container = jsObject ? jsObject->container() : nullptr) {
        // The connection exists only when the handler has a JS object with a container; otherwise
        // tasks live until the handler is destroyed.
        connect(container, &KxWebViewContainer::documentChanged, this, [this]() {
            // Only direct children are deleted, which are the tasks made in download(). Destroying
            // a task disconnects its signals, so no answer reaches the new document.
            qDeleteAll(findChildren<KDownloadTask*>(QString(), Qt::FindDirectChildrenOnly));
        });
    }
}

KxJSApiUtilHandler::~KxJSApiUtilHandler() = default;

void KxJSApiUtilHandler::setZembaPageOpener(const ZembaPageOpener& opener)
{
    zembaPageOpener() = opener;
}

void KxJSApiUtilHandler::setError(KxWebViewJSContext& context, const QString& message)
{
    context.result()[g_str_callstatus] = g_str_error;
    // operator[] on the result creates the keys, so calling this after setOk() turns the answer
    // into an error.
    context.result()[g_str_errormsg] = JsonHelper::variantToJsonValue(message);
}

void KxJSApiUtilHandler::setOk(KxWebViewJSContext& context)
{
    context.result()[g_str_callstatus] = g_str_ok;
}

void KxJSApiUtilHandler::openUrl(KxWebViewJSContext& context)
{
    openCheckedUrl(context);
}

void KxJSApiUtilHandler::innerOpenUrl(KxWebViewJSContext& context)
{
    openCheckedUrl(context);
}

void KxJSApiUtilHandler::openCheckedUrl(KxWebViewJSContext& context)
{
    const QString url = context.getValue(QStringLiteral("url")).toString();
    if (url.isEmpty()) {
        setError(context, QStringLiteral("url can not be empty."));
        return;
    }
    if (!krt::ksafe::KProcess::checkUrl(url)) {
        setError(context, QStringLiteral("url is not allowed."));
        return;
    }
    // The suite's check sees the untrimmed text, but the trimmed text is opened in strict mode.
    // openUrl returns false when the URL is invalid or nothing can open it.
    if (!QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode))) {
        setError(context, QStringLiteral("open url failed."));
        return;
    }
    setOk(context);
}

void KxJSApiUtilHandler::isFileExist(KxWebViewJSContext& context)
{
    const QString path = context.getValue(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        setError(context, QStringLiteral("path can not be empty."));
        return;
    }
    setOk(context);
    // Unlike support(), "bexist" sits at the top level of the result, not under "result".
    context.result()["bexist"] = QFileInfo::exists(path) ? 1 : 0;
}

void KxJSApiUtilHandler::support(KxWebViewJSContext& context)
{
    const QString method = context.getValue(QStringLiteral("method")).toString();
    if (method.isEmpty()) {
        setError(context, QStringLiteral("method can not be empty."));
        return;
    }
    setOk(context);
    context.result()[g_str_result]["support"] = hasJsMethod(method);
}

void KxJSApiUtilHandler::getPrivilegeSwitch(KxWebViewJSContext& context)
{
    const QString name = context.getValue(QStringLiteral("name")).toString();
    // A switch name is one configuration key, never a path into other groups.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // Example: "auto_update.v2" passes and reads key "privilege/auto_update.v2" (false when
    // missing); "a/b" and the empty name fail.
    if (!plainName.match(name).hasMatch()) {
        setError(context, QStringLiteral("name is not valid."));
        return;
    }
    setOk(context);
    context.result()[g_str_result]["name"] = JsonHelper::variantToJsonValue(name);
    context.result()[g_str_result]["enabled"] =
        krt::config::value(QStringLiteral("privilege/") + name, false).toBool();
}

void KxJSApiUtilHandler::openZembaPage(KxWebViewJSContext& context)
{
    const QVariantMap params = parseContextArgs(context, true);
    if (params.isEmpty()) {
        setError(context, QStringLiteral("params can not be empty."));
        return;
    }
    // The opener is copied, so the call uses the one installed at this moment.
    const ZembaPageOpener opener = zembaPageOpener();
    if (!opener) {
        setError(context, QStringLiteral("openZembaPage is not supported."));
        return;
    }
    KxWebViewAsynJSObject* object = jsObject();
    QString errorText;
    // The opener gets the requesting container, or null when the handler has no JS object.
    if (!opener(params, errorText, object ? object->container() : nullptr)) {
        setError(context, errorText.isEmpty() ? QStringLiteral("openZembaPage failed.") : errorText);
        return;
    }
    setOk(context);
}

void KxJSApiUtilHandler::download(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    const QString url = args.value(QStringLiteral("url")).toString();
    const QString path = args.value(QStringLiteral("path")).toString();
    const QString callback = args.value(QStringLiteral("callback")).toString();
    if (url.isEmpty() || !krt::ksafe::KProcess::checkUrl(url)) {
        setError(context, QStringLiteral("url is not allowed."));
        return;
    }
    // Both the requested path and the resolved target are checked, since the folder form adds a
    // file name and relative paths resolve against the current directory.
    if (krt::dirs::inBlackDownloadDir(path)) {
        setError(context, QStringLiteral("path is not allowed."));
        return;
    }
    const QString target = downloadTarget(path, QUrl(url.trimmed()));
    if (krt::dirs::inBlackDownloadDir(target)) {
        setError(context, QStringLiteral("path is not allowed."));
        return;
    }

    KDownloadParams params;
    params.setUrl(url.trimmed());
    KDownloadMgr* manager = KDownloadMgr::defaultInstance();
    // The task belongs to this handler: when the page goes, its download goes with it.
    auto* task = new KDownloadTask(this);
    // The requesting document's generation is kept, so later answers go to it even after the page
    // moved on.
    const quint64 generation = context.generation();
    // On failure the task is deleted at once and the page gets an error instead of "ok".
    if (!task->attach(manager->createTask(params), nullptr) || !task->run()) {
        delete task;
        setError(context, QStringLiteral("download failed."));
        return;
    }

    // The counter is shared by all copies of the lambda through the shared pointer. Example: 512
    // of 2048 bytes gives 25; a later 520 of 2048 is still 25 and is not sent. An unknown total
    // (0) gives -1 and nothing is sent.
    auto lastPercent = std::make_shared<int>(-1);
    connect(task, &KDownloadTask::onProgress, this, [this, generation, callback, lastPercent](TASKID, qint64 received, qint64 total) {
        const int percent = total > 0 ? static_cast<int>(qBound(qint64(0), received * 100 / total, qint64(100))) : -1;
        if (percent < 0 || percent == *lastPercent)
            return;
        *lastPercent = percent;
        answerDownload(generation, callback, {{QStringLiteral("status"), QStringLiteral("progress")},
                                  {QStringLiteral("progress"), percent}});
    });
    connect(task, &KDownloadTask::onSuccess, this, [this, task, generation, callback, target](TASKID, const QString&) {
        // deleteLater keeps the task alive while this lambda reads its response body.
        task->deleteLater();
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves no
        // partial file at the target. Missing parent folders were created just before.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(task->response().body) != task->response().body.size()
            || !file.commit()) {
            answerDownload(generation, callback, {{QStringLiteral("status"), QStringLiteral("failed")},
                                      {QStringLiteral("errormsg"), QStringLiteral("write file failed.")}});
            return;
        }
        answerDownload(generation, callback, {{QStringLiteral("status"), QStringLiteral("finished")},
                                  {QStringLiteral("progress"), 100},
                                  {QStringLiteral("path"), target}});
    });
    connect(task, &KDownloadTask::onError, this, [this, task, generation, callback](TASKID, const KDownloadErrorInfo& info) {
        // The error answer carries the download library's message and HTTP status as they came.
        task->deleteLater();
        answerDownload(generation, callback, {{QStringLiteral("status"), QStringLiteral("failed")},
                                  {QStringLiteral("errormsg"), info.errorString},
                                  {QStringLiteral("httpStatus"), info.httpStatusCode}});
    });
    setOk(context);
}

void KxJSApiUtilHandler::answerDownload(quint64 generation, const QString& callback, const QVariantMap& answer)
{
    KxWebViewAsynJSObject* object = jsObject();
    // Without a callback nothing is sent, but the download still runs and writes the file.
    if (callback.isEmpty() || !object)
        return;
    const bool failed = answer.value(QStringLiteral("status")) == QLatin1String("failed");
    // The download status sits under "result". A failure also sets "callstatus" to error and
    // copies its "errormsg" to the top level, matching setError().
    QVariantMap envelope{{QLatin1String(g_str_callstatus), QLatin1String(failed ? g_str_error : g_str_ok)},
                         {QLatin1String(g_str_result), answer}};
    if (failed)
        envelope.insert(QLatin1String(g_str_errormsg), answer.value(QStringLiteral("errormsg")));
    object->callbackToDocument(generation, callback, JsonHelper::variantMapSerialize(envelope), false);
}

void KxJSApiUtilHandler::reportTaskCenterInfo(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    if (args.isEmpty()) {
        setError(context, QStringLiteral("params can not be empty."));
        return;
    }
    QHash<QString, QString> fields;
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        const QVariant& value = it.value();
        const bool nested = value.userType() == QMetaType::QVariantMap || value.userType() == QMetaType::QVariantList;
        // Maps and lists become JSON text, other values their string form. Example:
        // {"count":3,"tags":["a"]} gives the fields "3" and ["a"].
        fields.insert(it.key(), nested ? JsonHelper::jsonValueToString(JsonHelper::variantToJsonValue(value))
                                       : value.toString());
    }
    // With no collector instance nothing is posted, yet the page still gets "ok".
    if (KDcInfoC* collector = KDcInfoC::instance())
        collector->postGeneralEvent(QStringLiteral("taskcenter_info"), fields);
    setOk(context);
}
