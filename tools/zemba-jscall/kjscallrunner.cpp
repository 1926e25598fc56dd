/*
 * Reads a script of JSON lines and hands each non-blank line to runLine, which picks a command by
 * the first key it finds in the order call, push, wait, waitFor, then the browser commands in
 * runBrowserLine. A line that must wait returns false and stops the loop. The single-shot timer,
 * or onDelivered seeing the awaited function, then calls resume, which posts runLines again to
 * carry on from the device's current position. Every answer, page event and delivery goes out
 * through write as one compact, flushed JSON line. A bad line is reported with its number and the
 * script goes on, but finished() then carries exit code 1.
 */
#include "kjscallrunner.h"

#include "jsapi/kzembacommonjsapi.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QJsonDocument>
#include <QTextStream>

KJsCallRunner::KJsCallRunner(KxHeadlessPage* page, KZembaCommonJsApi* api, QTextStream* out, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_api(api)
    , m_out(out)
{
    // One timer serves both "wait" and "waitFor". On timeout a pending "waitFor" is reported and
    // cleared; a plain "wait" leaves m_waitingFor empty and only resumes.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        if (!m_waitingFor.isEmpty()) {
            write(QJsonObject{{QStringLiteral("timeout"), m_waitingFor}});
            m_waitingFor.clear();
        }
        resume();
    });
    // Each delivery from the page is written and may also end a pending "waitFor" or be counted
    // for a later one.
    connect(page, &KxHeadlessPage::delivered, this, &KJsCallRunner::onDelivered);
    // What the page reports as a browser is written as it happens.
    connect(page, &KxWebViewPage::browserCreated, this,
            [this]() { write(QJsonObject{{QStringLiteral("event"), QStringLiteral("browserCreated")}}); });
    // m_page is a QPointer, so the url and message fall back to empty text once the page is
    // destroyed.
    connect(page, &KxWebViewPage::loadFinished, this, [this](bool ok) {
        write(QJsonObject{{QStringLiteral("event"), QStringLiteral("loadFinished")},
                          {QStringLiteral("ok"), ok},
                          {QStringLiteral("url"), m_page ? m_page->url().toString() : QString()},
                          {QStringLiteral("message"), m_page ? m_page->errorMessage() : QString()}});
    });
    connect(page, &KxWebViewPage::loadFinishedWithCode, this, [this](const QUrl& url, int code) {
        write(QJsonObject{{QStringLiteral("event"), QStringLiteral("loadFinishedWithCode")},
                          {QStringLiteral("url"), url.toString()},
                          {QStringLiteral("code"), code}});
    });
    connect(page, &KxWebViewPage::renderProcessTerminated, this, [this](int status) {
        write(QJsonObject{{QStringLiteral("event"), QStringLiteral("renderProcessTerminated")},
                          {QStringLiteral("status"), status}});
    });
    connect(page, &KxWebViewPage::browserException, this, [this](int code) {
        write(QJsonObject{{QStringLiteral("event"), QStringLiteral("browserException")}, {QStringLiteral("code"), code}});
    });
}

void KJsCallRunner::start(QIODevice* script)
{
    m_script = script;
    // Error messages count lines from 1 for this script; m_failed is not reset, so an earlier
    // failure still yields exit code 1.
    m_lineNumber = 0;
    // Deliveries are written as they come, and forgotten.
    if (m_page)
        m_page->setKeepsDeliveries(false);
    // Start from the event loop, so that a caller can connect to finished() first.
    QTimer::singleShot(0, this, &KJsCallRunner::runLines);
}

void KJsCallRunner::runLines()
{
    // Leaves either at the end of the device or when a line must wait. A null script emits
    // finished(0) at once unless a line has already failed.
    while (m_script && !m_script->atEnd()) {
        QByteArray raw = m_script->readLine();
        ++m_lineNumber;
        if (raw.endsWith('\n'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        // Blank lines are skipped but still counted, so the numbers in error messages match the
        // file's lines.
        if (line.trimmed().isEmpty())
            continue;
        // Returns without emitting finished; resume() re-enters this loop later.
        if (!runLine(line))
            return;
    }
    emit finished(m_failed ? 1 : 0);
}

void KJsCallRunner::resume()
{
    // Posting through the event loop keeps runLines from running inside the timer or delivery
    // handler that asked to resume.
    QTimer::singleShot(0, this, &KJsCallRunner::runLines);
}

void KJsCallRunner::fail(const QString& message)
{
    m_failed = true;
    write(QJsonObject{{QStringLiteral("error"), QStringLiteral("line %1: %2").arg(m_lineNumber).arg(message)}});
}

bool KJsCallRunner::runLine(const QString& line)
{
    // A line wraps the page's arguments in a command object of its own.
    Json::Value parsed;
    // The depth allowed is the page's limit plus the envelope's, so "args" may nest as deep as the
    // page itself allows.
    if (!JsonHelper::parseUntrusted(line, parsed, nullptr, JsonHelper::kMaxDepth + JsonHelper::kEnvelopeDepth)
        || !parsed.isObject()) {
        fail(QStringLiteral("not a JSON object"));
        return true;
    }
    const QJsonObject command = JsonHelper::jsonValueToQJsonValue(parsed).toObject();

    // Keys are checked in a fixed order, so a line holding both "call" and "wait" only runs the
    // call.
    if (command.contains(QStringLiteral("call"))) {
        const QString name = command.value(QStringLiteral("call")).toString();
        const QJsonValue args = command.value(QStringLiteral("args"));
        const QJsonValue callback = command.value(QStringLiteral("callback"));
        // "args" and "callback" are optional. When absent they become an empty object and empty
        // text in the call below.
        if (name.isEmpty() || (!args.isUndefined() && !args.isObject())
            || (!callback.isUndefined() && !callback.isString())) {
            fail(QStringLiteral("\"call\" needs a name, an \"args\" object and a \"callback\" text"));
            return true;
        }
        if (!m_page) {
            fail(QStringLiteral("the page is gone"));
            return true;
        }
        // The direct answer is written now. Callbacks the page makes later arrive as deliveries
        // through onDelivered.
        const QJsonValue answer = m_page->call(name, args.toObject(), callback.toString());
        write(QJsonObject{{QStringLiteral("call"), name}, {QStringLiteral("answer"), answer}});
        return true;
    }

    if (command.contains(QStringLiteral("push"))) {
        const QJsonObject push = command.value(QStringLiteral("push")).toObject();
        const QJsonValue action = push.value(QStringLiteral("action"));
        const QJsonValue data = push.value(QStringLiteral("data"));
        // A non-object "push" value reads as an empty object, so its missing "action" fails here.
        if (!action.isString() || !(data.isString() || data.isObject() || data.isUndefined())) {
            fail(QStringLiteral("\"push\" needs an \"action\" text and a \"data\" text"));
            return true;
        }
        // An object "data" is sent as compact JSON text. Absent data becomes empty text.
        const QString dataText = data.isObject()
            ? QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact))
            : data.toString();
        // The push target function takes precedence over the API given at construction; when
        // neither yields an object the push is dropped without an error.
        KZembaCommonJsApi* target = m_pushTarget ? m_pushTarget() : m_api.data();
        if (target)
            target->ensureNotifyJsActionAndData(action.toString(), dataText);
        return true;
    }

    if (command.contains(QStringLiteral("wait"))) {
        const QJsonValue ms = command.value(QStringLiteral("wait"));
        if (!ms.isDouble() || ms.toDouble() < 0) {
            fail(QStringLiteral("\"wait\" needs a number of milliseconds"));
            return true;
        }
        m_timer.start(ms.toInt());
        // Stops runLines; the timer's timeout resumes it.
        return false;
    }

    if (command.contains(QStringLiteral("waitFor"))) {
        const QString function = command.value(QStringLiteral("waitFor")).toString();
        const QJsonValue timeout = command.value(QStringLiteral("timeout"));
        if (function.isEmpty() || (!timeout.isUndefined() && (!timeout.isDouble() || timeout.toDouble() < 0))) {
            fail(QStringLiteral("\"waitFor\" needs a page function and a \"timeout\" in milliseconds"));
            return true;
        }
        // A delivery that arrived before this line satisfies the wait at once and uses up one
        // count.
        if (takeDelivery(function))
            return true;
        m_waitingFor = function;
        // Without "timeout" the wait lasts 5000 ms.
        m_timer.start(timeout.isUndefined() ? 5000 : timeout.toInt());
        return false;
    }

    if (runBrowserLine(command))
        return true;

    fail(QStringLiteral("unknown command"));
    return true;
}

bool KJsCallRunner::runBrowserLine(const QJsonObject& command)
{
    // Without a page or container none of these commands apply, so such a line ends as "unknown
    // command".
    if (!m_page || !m_page->container())
        return false;
    KxWebViewContainer* container = m_page->container();
    const auto intValue = [&command](const QString& key) { return command.value(key).toInt(); };

    if (command.contains(QStringLiteral("createBrowser")) || command.contains(QStringLiteral("load"))) {
        const bool create = command.contains(QStringLiteral("createBrowser"));
        const QString url = command.value(create ? QStringLiteral("createBrowser") : QStringLiteral("load")).toString();
        const QJsonObject outcome = command.value(QStringLiteral("outcome")).toObject();
        // The scripted outcome is registered before loading so the page reports it for this url.
        // "ok" defaults to true; a missing "code" gives 0.
        if (!outcome.isEmpty()) {
            KxHeadlessLoadOutcome scripted;
            scripted.ok = outcome.value(QStringLiteral("ok")).toBool(true);
            scripted.errorMessage = outcome.value(QStringLiteral("message")).toString();
            scripted.httpCode = outcome.value(QStringLiteral("code")).toInt();
            m_page->setLoadOutcome(QUrl(url), scripted);
        }
        if (create) {
            container->createBrowser(url, KxWebViewLinkClickInView, KxWebViewCustomHeaderNone, QNetworkProxy(),
                                     QString(), QString());
        } else {
            container->loadURL(QUrl(url));
        }
        return true;
    }
    if (command.contains(QStringLiteral("httpCode"))) {
        m_page->reportHttpCode(QUrl(command.value(QStringLiteral("url")).toString()), intValue(QStringLiteral("httpCode")));
        return true;
    }
    if (command.contains(QStringLiteral("renderProcessEnded"))) {
        m_page->endRenderProcess(intValue(QStringLiteral("renderProcessEnded")));
        return true;
    }
    if (command.contains(QStringLiteral("browserException"))) {
        m_page->raiseBrowserException(intValue(QStringLiteral("browserException")));
        return true;
    }
    if (command.contains(QStringLiteral("scriptReady"))) {
        // Written in the same shape as a "call" answer, named onScriptReady.
        write(QJsonObject{{QStringLiteral("call"), QStringLiteral("onScriptReady")},
                          {QStringLiteral("answer"), m_page->reportScriptReady()}});
        return true;
    }
    return false;
}

bool KJsCallRunner::takeDelivery(const QString& function)
{
    const auto found = m_untaken.find(function);
    if (found == m_untaken.end())
        return false;
    // At zero the entry leaves both the hash and the order queue, so the queue holds only
    // functions that still have a count.
    if (--found.value() == 0) {
        m_untaken.erase(found);
        m_countedOrder.removeOne(function);
    }
    return true;
}

void KJsCallRunner::onDelivered(const KxPageDelivery& delivery)
{
    write(QJsonObject{{QStringLiteral("deliver"), delivery.function},
                      {QStringLiteral("text"), delivery.text},
                      {QStringLiteral("json"), delivery.json()}});
    // A delivery that ends the pending wait is consumed by it and not counted.
    if (!m_waitingFor.isEmpty() && delivery.function == m_waitingFor) {
        m_waitingFor.clear();
        m_timer.stop();
        resume();
        return;
    }
    // operator[] starts a new function at 0. Its first count enqueues it, and once the queue
    // passes kMaxCountedFunctions the oldest function's count is dropped: the 4097th distinct
    // function evicts the first.
    int& untaken = m_untaken[delivery.function];
    if (untaken++ == 0) {
        m_countedOrder.enqueue(delivery.function);
        if (m_countedOrder.size() > kMaxCountedFunctions)
            m_untaken.remove(m_countedOrder.dequeue());
    }
}

void KJsCallRunner::write(const QJsonObject& object)
{
    *m_out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    m_out->flush();
}
