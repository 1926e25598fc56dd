/*
 * Connects a page back end to the host's JS API objects and decides, for each committed main-frame
 * document, which object may answer that document's calls. commitDocument() starts a new
 * generation and runs decideAccess(), which either settles access at once from the origin and
 * KxTrustPolicy or starts an asynchronous host check guarded by a single-shot timer;
 * settleAccess() records the verdict and replays the calls queued meanwhile. invokeJsApi() passes
 * through handleCall(), which refuses or defers, to answerCall(), which parses and dispatches,
 * with optional figures gathered in a CallTrace and written by recordAnswer(). Answers made later
 * by the objects come back through deliverCallback() and deliverResult(), which mayDeliver()
 * limits to the current document and the object it was granted. The rest forwards browser
 * creation, loading, cookies and the back end's signals.
 */
#include "kxwebviewcontainer.h"

#include "jsonhelper.h"
#include "kxheadlesspage.h"
#include "kxjsapiconstants.h"
#include "kxloggerlite.h"
#include "kxwebviewasynjsobject.h"
#include "kxwebviewjscontext.h"

#include <krt/kruntimeconfig.h>

#include <QEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {
const char kModule[] = "KxWebViewContainer";
// Bounds both the callback names accepted and how much of a refused name reaches the log.
constexpr int kMaxCallbackNameLength = 256;

void logInfo(const QString& message)
{
    KxLoggerLite::writeInfo(QString::fromLatin1(kModule), message);
}

// Logs at most the first 256 characters, so an oversized name still gives a bounded log line.
void refuseCallbackName(const QString& name)
{
    KxLoggerLite::writeWarning(QString::fromLatin1(kModule),
                               QStringLiteral("answer not delivered: callback name is not a path of identifiers: %1")
                                   .arg(name.left(kMaxCallbackNameLength)));
}

// A function-local static, so one factory is shared by all containers; it stays empty until
// setPageFactory() and then the constructor falls back to the headless page.
KxWebViewContainer::PageFactory& pageFactory()
{
    static KxWebViewContainer::PageFactory factory;
    return factory;
}

// The browser's virtual key code of a Qt key; 0 for keys without one here.
int browserKeyCode(int key)
{
    // Qt gives these keys their ASCII values, so they pass through unchanged: Qt::Key_A stays
    // 0x41.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    // F1 to F12 map to consecutive codes from 0x70, so F5 gives 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    // The main Return key and the keypad Enter give the same code.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0d;
    case Qt::Key_Escape:
        return 0x1b;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Delete:
        return 0x2e;
    default:
        return 0;
    }
}
} // namespace

// Records how the answer will arrive later: the mode, plus either the call id awaited (result
// mode) or the callback name that later answers go to. For AnswerNow waitName stays empty and
// waitCall 0.
void KxWebViewContainer::traceLaterAnswer(CallTrace& trace, KxWebViewJSApiHandler::AnswerMode mode,
                                          const KxWebViewJSContext& context)
{
    trace.outcome = KxBridgeTelemetry::Answered;
    trace.mode = mode;
    switch (mode) {
    case KxWebViewJSApiHandler::AnswerNow:
        return;
    // A null result means the method kept the context and answers later by the call's id through
    // deliverResult().
    case KxWebViewJSApiHandler::AnswerResult:
        // A method that keeps the call's context answers nothing now; an answer now is all.
        if (context.result().isNull())
            trace.waitCall = context.id();
        return;
    default:
        break;
    }
    // The later answers go to the arguments' "callback", or to the call's own name.
    Json::Value scratch;
    // Only a string "callback" argument overrides the name; any other type falls back to the name
    // the call came with.
    const Json::Value* named = context.arg("callback", scratch);
    trace.waitName = named && named->isString() ? QString::fromStdString(named->asString()) : context.callback();
    // An invalid name is dropped from the figures, since deliverCallback() would refuse it anyway.
    if (!isValidCallbackName(trace.waitName))
        trace.waitName.clear();
}

// The page argument is used first, then the factory's result, which may itself be null, then a
// headless page. The zero-margin layout lets a view added by createBrowser() fill the container.
KxWebViewContainer::KxWebViewContainer(QWidget* parent, KxWebViewPage* page)
    : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (!page && pageFactory())
        page = pageFactory()();
    setPage(page ? page : new KxHeadlessPage(this));

    // Started only while a host check runs; if it fires first, the document gets the policy's
    // untrusted access, and settleAccess() stops it on every other verdict.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, [this]() {
        settleAccess(m_policy.untrusted, QStringLiteral("the page-host check did not answer in time"));
    });
}

KxWebViewContainer::~KxWebViewContainer() = default;

KxWebViewPage* KxWebViewContainer::page() const
{
    return m_page.data();
}

// Setting the same page is a no-op, so it is not deleted. Passing null deletes the old page and
// leaves no back end, which every forwarding method checks for.
void KxWebViewContainer::setPage(KxWebViewPage* page)
{
    if (page == m_page)
        return;
    // m_page is a QPointer, so a page already destroyed elsewhere reads as null here and the
    // delete does nothing.
    delete m_page.data();
    m_page = page;
    if (!page)
        return;
    page->setParent(this);
    connect(page, &KxWebViewPage::loadFinished, this, &KxWebViewContainer::loadFinished);
    connect(page, &KxWebViewPage::browserCreated, this, &KxWebViewContainer::browserCreated);
    connect(page, &KxWebViewPage::loadFinishedWithCode, this, &KxWebViewContainer::loadFinishedWithCode);
    connect(page, &KxWebViewPage::renderProcessTerminated, this, &KxWebViewContainer::renderProcessTerminated);
    connect(page, &KxWebViewPage::browserException, this, &KxWebViewContainer::browserException);
    connect(page, &KxWebViewPage::keyboardEvent, this, [this](int type, int key, int modifiers) {
        // Only presses and releases are forwarded: releasing Esc emits (2, 0x1b, modifiers); other
        // event types are dropped.
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
            emit keyBoardEvent(type == QEvent::KeyPress ? 0 : 2, browserKeyCode(key), modifiers);
    });
    connect(page, &KxWebViewPage::mouseMoved, this, &KxWebViewContainer::browserMouseMove);
    connect(page, &KxWebViewPage::leftButtonReleased, this, &KxWebViewContainer::browserLbuttonUp);
}

// Held by QPointer, not owned: if the object is destroyed the pointer goes null and handleCall()
// refuses every call.
void KxWebViewContainer::setJsApiObject(KxWebViewAsynJSObject* object)
{
    m_jsApiObject = object;
}

KxWebViewAsynJSObject* KxWebViewContainer::jsApiObject() const
{
    return m_jsApiObject.data();
}

void KxWebViewContainer::setRestrictedJsApiObject(KxWebViewAsynJSObject* object)
{
    m_restrictedJsApiObject = object;
}

KxWebViewAsynJSObject* KxWebViewContainer::restrictedJsApiObject() const
{
    return m_restrictedJsApiObject.data();
}

void KxWebViewContainer::setTrustPolicy(const KxTrustPolicy& policy)
{
    m_policy = policy;
}

// commitDocument() resets access to the default HostApi, so this mask is what keeps a document
// under check from any API.
KxTrustPolicy::Access KxWebViewContainer::documentAccess() const
{
    return m_document.deciding ? KxTrustPolicy::NoApi : m_document.access;
}

// Can still be null for HostApi or RestrictedApi when the matching object was never set or has
// been destroyed.
KxWebViewAsynJSObject* KxWebViewContainer::documentJsApiObject() const
{
    switch (documentAccess()) {
    case KxTrustPolicy::HostApi:
        return m_jsApiObject.data();
    case KxTrustPolicy::RestrictedApi:
        return m_restrictedJsApiObject.data();
    case KxTrustPolicy::NoApi:
        break;
    }
    return nullptr;
}

// Opaque origins are skipped because decideAccess() refuses them before consulting this list;
// duplicates are skipped, and the list is never pruned.
void KxWebViewContainer::rememberHostLoad(const QUrl& url)
{
    const KxPageOrigin origin = KxPageOrigin::fromUrl(url);
    if (!origin.isOpaque() && !m_hostLoadedOrigins.contains(origin))
        m_hostLoadedOrigins.append(origin);
}

void KxWebViewContainer::commitDocument(const QUrl& url)
{
    // Fields not listed take their defaults: access HostApi, deciding and refusalLogged false.
    // Generation 1 becomes 2 on the first commit.
    m_document = Document{m_document.generation + 1, url, KxPageOrigin::fromUrl(url)};
    // Stops a check still running for the previous document; its callback is also dropped by the
    // generation test in decideAccess().
    m_checkTimer->stop();
    // Calls that waited for the old document's verdict belong to it: nobody is left to answer.
    m_deferredCalls.clear();
    m_telemetry.documentChanged();
    // Emitted before decideAccess(), so listeners see the new generation before its
    // documentAccessDecided().
    emit documentChanged(m_document.generation, m_document.origin);
    decideAccess();
}

// Checks in a fixed order: opaque origin, pinned (which grants HostApi even over plain http),
// host-loaded when the policy allows, non-secure, no host check, and only then the asynchronous
// check.
void KxWebViewContainer::decideAccess()
{
    const KxPageOrigin& origin = m_document.origin;
    if (origin.isOpaque()) {
        settleAccess(KxTrustPolicy::NoApi, QStringLiteral("no origin of its own"));
        return;
    }
    if (m_policy.isPinned(origin)) {
        settleAccess(KxTrustPolicy::HostApi, QStringLiteral("pinned by the host"));
        return;
    }
    if (m_policy.trustLoadedOrigins && m_hostLoadedOrigins.contains(origin)) {
        settleAccess(KxTrustPolicy::HostApi, QStringLiteral("loaded by the host"));
        return;
    }
    if (!origin.isSecure()) {
        // Anyone on the path can change a page that does not come over TLS.
        settleAccess(KxTrustPolicy::NoApi, QStringLiteral("not https and not pinned"));
        return;
    }
    if (!m_policy.hostCheck) {
        settleAccess(m_policy.untrusted, QStringLiteral("not pinned, and the host checks no other page"));
        return;
    }

    // deciding is set and the timer started before hostCheck is called, so a check that answers
    // synchronously passes the deciding test and its settleAccess() stops the timer.
    m_document.deciding = true;
    m_checkTimer->start(qMax(0, m_policy.hostCheckTimeoutMs));
    // The callback may outlive the container (QPointer turns null) or its document (generation
    // differs); the shared flag is common to all copies of the callback.
    const QPointer<KxWebViewContainer> self(this);
    const quint64 generation = m_document.generation;
    auto answered = std::make_shared<bool>(false);
    // The check may answer before it returns (a known host), later, twice or never; only its
    // first answer for a document that is still shown counts.
    m_policy.hostCheck(m_document.url, [self, generation, answered](bool trusted) {
        // The deciding test also drops an answer that comes after the timeout has already settled
        // the document.
        if (*answered || !self || self->m_document.generation != generation || !self->m_document.deciding)
            return;
        *answered = true;
        if (trusted)
            self->settleAccess(KxTrustPolicy::HostApi, QStringLiteral("passed the page-host check"));
        else
            self->settleAccess(self->m_policy.untrusted, QStringLiteral("failed the page-host check"));
    });
}

void KxWebViewContainer::settleAccess(KxTrustPolicy::Access access, const QString& why)
{
    // RestrictedApi needs both a restricted object and a secure origin; e.g. an untrusted verdict
    // of RestrictedApi on https with no restricted object becomes NoApi.
    if (access == KxTrustPolicy::RestrictedApi && (!m_restrictedJsApiObject || !m_document.origin.isSecure()))
        access = KxTrustPolicy::NoApi;
    m_checkTimer->stop();
    m_document.deciding = false;
    m_document.access = access;
    logInfo(QStringLiteral("document %1 of %2: %3 (%4)")
                .arg(m_document.generation)
                .arg(m_document.origin.toString(), KxTrustPolicy::accessName(access), why));
    // Emitted before the queued calls are answered, so listeners know the verdict before any
    // answer reaches the page.
    emit documentAccessDecided(m_document.generation, access);
    answerDeferredCalls();
}

void KxWebViewContainer::answerDeferredCalls()
{
    // Taking the queue and leaving it empty first keeps calls queued, or a commitDocument()
    // clearing the list, during the replay out of this loop.
    const QList<DeferredCall> calls = std::exchange(m_deferredCalls, {});
    const quint64 generation = m_document.generation;
    for (const DeferredCall& call : calls) {
        // An answer may have made the page navigate; the rest then belongs to a document that is gone.
        if (!m_page || m_document.generation != generation)
            return;
        Json::Value result;
        CallTrace trace;
        // A call made while the figures were off has no start to count from.
        const bool counted = m_telemetry.isEnabled() && call.start != KxBridgeTelemetry::Clock::time_point();
        CallTrace* traced = counted ? &trace : nullptr;
        if (KxWebViewAsynJSObject* object = documentJsApiObject()) {
            result = answerCall(object, call.id, call.method, call.argsText, call.callback, traced);
        } else {
            result = errorAnswer(noApiMessage());
            trace.outcome = KxBridgeTelemetry::Refused;
        }
        if (traced)
            recordAnswer(call.method, call.start, result, trace);
        // Goes back by call id, the route a CallAnswer marked deferred promised.
        m_page->deliverAnswer(call.id, JsonHelper::jsonValueToString(result));
    }
}

void KxWebViewContainer::loadURL(const QUrl& url)
{
    // The origin is remembered even when no page exists to load it.
    rememberHostLoad(url);
    if (m_page)
        m_page->load(url);
}

void KxWebViewContainer::reload()
{
    if (m_page)
        m_page->reload();
}

QUrl KxWebViewContainer::url() const
{
    return m_page ? m_page->url() : QUrl();
}

Json::Value KxWebViewContainer::errorAnswer(const QString& message)
{
    // recordAnswer() recognises this status key and value to count a method's own error as Failed.
    Json::Value answer(Json::objectValue);
    answer[g_str_callstatus] = g_str_error;
    answer[g_str_errormsg] = message.toStdString();
    return answer;
}

QString KxWebViewContainer::pageChangedMessage()
{
    return QStringLiteral("the page has changed");
}

QString KxWebViewContainer::noApiMessage()
{
    return QStringLiteral("this page may not use the store API");
}

KxWebViewContainer::CallAnswer KxWebViewContainer::invokeJsApi(const QString& method, const QString& argsText,
                                                               const QString& callback)
{
    // Uses the current generation, so the page-changed refusal in handleCall() cannot apply.
    return invokeJsApi(method, argsText, callback, m_document.generation);
}

KxWebViewContainer::CallAnswer KxWebViewContainer::invokeJsApi(const QString& method, const QString& argsText,
                                                               const QString& callback, quint64 generation)
{
    // With the figures off there is no clock reading and no trace.
    if (!m_telemetry.isEnabled())
        return handleCall(method, argsText, callback, generation, nullptr);
    const KxBridgeTelemetry::Clock::time_point start = KxBridgeTelemetry::Clock::now();
    CallTrace trace;
    CallAnswer answer = handleCall(method, argsText, callback, generation, &trace);
    // A call that waits for the page-host check is counted once it is answered.
    if (answer.deferred)
        m_deferredCalls.last().start = start;
    else
        recordAnswer(method, start, answer.result, trace);
    return answer;
}

void KxWebViewContainer::recordAnswer(const QString& method, KxBridgeTelemetry::Clock::time_point start,
                                      const Json::Value& answer, const CallTrace& trace)
{
    // Only Answered can become Failed: refusals set by handleCall() or answerCall() stay Refused.
    KxBridgeTelemetry::Outcome outcome = trace.outcome;
    if (outcome == KxBridgeTelemetry::Answered && answer.isObject()) {
        // find() gives null when the key is absent, so an answer without a status stays Answered.
        const Json::Value* status = answer.find(g_str_callstatus, g_str_callstatus + std::strlen(g_str_callstatus));
        if (status && status->isString() && status->asString() == g_str_error)
            outcome = KxBridgeTelemetry::Failed;
    }
    m_telemetry.answered(method, start, outcome, trace.mode, trace.waitName, trace.waitCall);
}

KxWebViewContainer::CallAnswer KxWebViewContainer::handleCall(const QString& method, const QString& argsText,
                                                              const QString& callback, quint64 generation,
                                                              CallTrace* trace)
{
    CallAnswer answer;
    // Every call takes a fresh id, refused ones included, so ids keep increasing across documents.
    answer.id = ++m_lastCallId;
    // Every refusal below is the container's own: no method ran.
    if (trace)
        trace->outcome = KxBridgeTelemetry::Refused;
    if (generation != m_document.generation) {
        answer.result = errorAnswer(pageChangedMessage());
        return answer;
    }
    // Checked before access: without the host's object every call is refused, even from a document
    // granted RestrictedApi.
    if (!m_jsApiObject) {
        answer.result = errorAnswer(QStringLiteral("no JS API object on this page"));
        return answer;
    }
    if (m_document.deciding) {
        // With 256 calls already waiting, the 257th during the same check gets an error answer.
        if (m_deferredCalls.size() >= kMaxDeferredCalls) {
            answer.result = errorAnswer(QStringLiteral("too many calls while the page is being checked"));
            return answer;
        }
        // start stays default here; invokeJsApi() fills it in when the figures are on.
        m_deferredCalls.append(DeferredCall{answer.id, method, argsText, callback, {}});
        answer.deferred = true;
        return answer;
    }
    KxWebViewAsynJSObject* object = documentJsApiObject();
    if (!object) {
        // Logged once per document; commitDocument() resets the flag.
        if (!m_document.refusalLogged) {
            m_document.refusalLogged = true;
            KxLoggerLite::writeWarning(QString::fromLatin1(kModule),
                                       QStringLiteral("document %1 of %2 may not use the store API; refused: %3")
                                           .arg(m_document.generation)
                                           .arg(m_document.origin.toString(), method));
        }
        answer.result = errorAnswer(noApiMessage());
        return answer;
    }
    answer.result = answerCall(object, answer.id, method, argsText, callback, trace);
    return answer;
}

Json::Value KxWebViewContainer::answerCall(KxWebViewAsynJSObject* object, qint64 id, const QString& method,
                                           const QString& argsText, const QString& callback, CallTrace* trace)
{
    // Parse failures and unknown methods therefore count as refusals; only a dispatched call
    // reaches traceLaterAnswer(), which sets Answered.
    if (trace)
        trace->outcome = KxBridgeTelemetry::Refused;
    // Checked in full here, built only as far as the method reads them.
    JsonLazyObject args;
    // Arguments may be megabytes long: look for one visible character instead of trimming a copy.
    const bool blank = std::all_of(argsText.cbegin(), argsText.cend(), [](QChar c) { return c.isSpace(); });
    // Empty or whitespace-only arguments give an empty argument object instead of a parse error.
    if (!blank) {
        QString why;
        if (!JsonHelper::parseUntrustedObject(argsText, args, &why)) {
            KxLoggerLite::writeWarning(QString::fromLatin1(kModule),
                                       QStringLiteral("call %1 rejected: arguments are not a JSON object (%2)").arg(method, why));
            return errorAnswer(QStringLiteral("arguments of %1 are not a JSON object: %2").arg(method, why));
        }
    }

    KxWebViewJSContext context(id, method, std::move(args), callback);
    // A context kept for a later answer carries this generation, so mayDeliver() drops its result
    // once the page navigates.
    context.setGeneration(m_document.generation);
    // A method may read many configuration values; one look at the file serves the call.
    const krt::KRuntimeConfig::Snapshot configSnapshot;
    if (!object->dispatchCall(context)) {
        KxLoggerLite::writeWarning(QString::fromLatin1(kModule), QStringLiteral("no such method: %1").arg(method));
        return errorAnswer(QStringLiteral("no such method: %1").arg(method));
    }
    if (trace)
        traceLaterAnswer(*trace, object->answerModeOf(method), context);
    // The context ends here, so its result is moved out; null means the method answers later.
    return std::move(context.result());
}

bool KxWebViewContainer::isValidCallbackName(const QString& name)
{
    // \A and \z anchor the whole name and each segment starts with a letter, _ or $: "app.cb.done"
    // passes; "1cb", "a..b", "cb()" and "a[0]" fail.
    static const QRegularExpression path(
        QStringLiteral("\\A[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*\\z"));
    // The limit is inclusive: 256 characters pass, 257 fail.
    return name.size() <= kMaxCallbackNameLength && path.match(name).hasMatch();
}

bool KxWebViewContainer::mayDeliver(const KxWebViewAsynJSObject* from, quint64 generation) const
{
    // Generation 0 addresses whichever document is shown now.
    if (!from || (generation != 0 && generation != m_document.generation))
        return false;
    // An object may answer through objects of its own (the restricted API's inner one).
    const QObject* granted = documentJsApiObject();
    // Walks from `from` up its parent chain, stopping at the container; e.g. a child of the
    // restricted object answering a RestrictedApi document passes, while the host object answering
    // that document fails. When the document has no object, granted is null and nothing matches.
    for (const QObject* object = from; object && object != this; object = object->parent()) {
        if (object == granted)
            return true;
    }
    return false;
}

void KxWebViewContainer::deliverCallback(const KxWebViewAsynJSObject* from, quint64 generation, const QString& function,
                                         const QString& text, bool raw)
{
    // Checked in order: authority, then the name, then the page; only callbacks that pass all
    // three are counted.
    if (!mayDeliver(from, generation))
        return;
    if (!isValidCallbackName(function)) {
        refuseCallbackName(function);
        return;
    }
    if (!m_page)
        return;
    m_telemetry.calledBack(function, text);
    m_page->deliverCallback(function, text, raw);
}

void KxWebViewContainer::deliverResult(const KxWebViewAsynJSObject* from, const KxWebViewJSContext& context)
{
    // A context the host made itself (generation 0) answers the document shown now.
    if (!mayDeliver(from, context.generation()))
        return;
    // A result goes back by the call's id; a callback name it carries must still be a path.
    if (!context.callback().isEmpty() && !isValidCallbackName(context.callback())) {
        refuseCallbackName(context.callback());
        return;
    }
    if (!m_page)
        return;
    const QString text = JsonHelper::jsonValueToString(context.result());
    m_telemetry.resultDelivered(context.id(), text);
    m_page->deliverResult(context, text);
}

KxBridgeStats KxWebViewContainer::bridgeStats() const
{
    KxBridgeStats stats = m_telemetry.stats();
    // Combines the telemetry counters with what waits now: queued calls, the page's pending
    // deliveries and each object's pending work.
    stats.waitingForCheck = m_deferredCalls.size();
    stats.waitingDeliveries = m_page ? m_page->waitingDeliveries() : 0;
    // What the objects hold for the page; the restricted one counts when it is another object.
    QList<const KxWebViewAsynJSObject*> objects{m_jsApiObject.data()};
    // When both pointers name the same object it is counted once; null objects are skipped.
    if (m_restrictedJsApiObject != m_jsApiObject)
        objects.append(m_restrictedJsApiObject.data());
    for (const KxWebViewAsynJSObject* object : objects) {
        if (!object)
            continue;
        const KxWebViewAsynJSObject::PendingWork work = object->pendingWork();
        stats.queuedPushes += work.queuedPushes;
        stats.requests += work.requests;
        stats.streams += work.streams;
    }
    return stats;
}

void KxWebViewContainer::setBridgeTelemetryEnabled(bool enabled)
{
    m_telemetry.setEnabled(enabled);
}

QVariantMap KxWebViewContainer::laterAnswerModes() const
{
    QVariantMap modes;
    // The restricted object first, so that the host's own object has the last word.
    for (const KxWebViewAsynJSObject* object : {m_restrictedJsApiObject.data(), m_jsApiObject.data()}) {
        if (!object)
            continue;
        const QHash<QString, KxWebViewJSApiHandler::AnswerMode>& later = object->laterAnswers();
        for (auto it = later.cbegin(); it != later.cend(); ++it)
            modes.insert(it.key(), KxWebViewJSApiHandler::answerModeName(it.value()));
    }
    return modes;
}

void KxWebViewContainer::setPageFactory(const PageFactory& factory)
{
    // Read only by the constructor, so only containers made afterwards use it.
    pageFactory() = factory;
}

void KxWebViewContainer::createBrowser(const QString& url, KxWebViewLinkClickPolicy linkPolicy,
                                       KxWebViewCustomHeaderPolicy headerPolicy, const QNetworkProxy& proxy,
                                       const QString& cachePath, const QString& cookiePath)
{
    if (!m_page)
        return;
    // Recorded before the browser loads, so the first document of `url` can count as host-loaded;
    // with no page nothing is recorded.
    rememberHostLoad(QUrl(url));
    KxBrowserOptions options;
    options.url = url;
    options.linkPolicy = linkPolicy;
    options.headerPolicy = headerPolicy;
    options.proxy = proxy;
    options.cachePath = cachePath;
    options.cookiePath = cookiePath;
    m_page->createBrowser(options);
    // A back end makes its view when it creates its browser; the view fills the container.
    if (QWidget* view = m_page->view(); view && layout()->indexOf(view) < 0)
        layout()->addWidget(view);
}

bool KxWebViewContainer::hasBrowser() const
{
    return m_page && m_page->hasBrowser();
}

QWidget* KxWebViewContainer::viewWidget() const
{
    // The container itself, which holds the view in its layout; const_cast only because the method
    // is const.
    return hasBrowser() ? const_cast<KxWebViewContainer*>(this) : nullptr;
}

int KxWebViewContainer::browserZoomsForScale(qreal) const
{
    // Virtual; this base version returns 0 for every scale.
    return 0;
}

QString KxWebViewContainer::getCurrentErrorMessage() const
{
    return m_page ? m_page->errorMessage() : QString();
}

void KxWebViewContainer::setCookie(const QString& domainUrl, const QNetworkCookie& cookie, const KxCookieCallback& done)
{
    const QUrl url(domainUrl);
    if (!m_page || !url.isValid() || url.host().isEmpty() || cookie.name().isEmpty()) {
        if (done)
            done(false);
        return;
    }
    m_page->setCookie(url, cookie, done);
}

void KxWebViewContainer::deleteCookie(const QString& domainUrl, const QString& name, const KxCookieCallback& done)
{
    const QUrl url(domainUrl);
    if (!m_page || !url.isValid() || url.host().isEmpty() || name.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    m_page->deleteCookie(url, name, done);
}

void KxWebViewContainer::injectProperties(const QString& objectName, const QVariantMap& properties)
{
    // An empty name or map is ignored silently; nothing reports it.
    if (m_page && !objectName.isEmpty() && !properties.isEmpty())
        m_page->injectProperties(objectName, properties);
}
