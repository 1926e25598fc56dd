/*
 * Gives a page without a browser the behaviour of one, driven by a script on the event loop. Calls
 * go to the owning container's invokeJsApi tagged with a document generation, and each answer's id
 * and deferred flag are kept for the script. Whatever the native side delivers is emitted through
 * delivered() and, while keeping is on, appended to one ordered record. A load raises m_loadId and
 * schedules finish() for a later turn; finish() drops any id that is no longer current, so a newer
 * load or a render-process end cancels a pending one. Cookies sit in one list matched by host.
 */
#include "kxheadlesspage.h"

#include "jsonhelper.h"
#include "kxwebviewcontainer.h"
#include "kxwebviewjscontext.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

// Parse failure, for example the plain text of a raw callback, yields a null value rather than an
// error.
QJsonValue KxPageDelivery::json() const
{
    // A delivery's envelope wraps a value that was read within the usual depth.
    Json::Value value;
    const bool ok = JsonHelper::parseUntrusted(text, value, nullptr,
                                               JsonHelper::kMaxDepth + JsonHelper::kEnvelopeDepth);
    return ok ? JsonHelper::jsonValueToQJsonValue(value) : QJsonValue(QJsonValue::Null);
}

KxHeadlessPage::KxHeadlessPage(QObject* parent)
    : KxWebViewPage(parent)
{
}

KxHeadlessPage::~KxHeadlessPage() = default;

namespace {
// Compact JSON, so an empty object becomes the text {} and is passed to the container like any
// page text.
QString argsText(const QJsonObject& args)
{
    return QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
}
} // namespace

QJsonValue KxHeadlessPage::call(const QString& method, const QJsonObject& args, const QString& callback)
{
    return callWithText(method, argsText(args), callback);
}

// Calls come from the container's current document. Without a container the answer is null and
// lastCallId()/lastCallDeferred() keep their earlier values.
QJsonValue KxHeadlessPage::callWithText(const QString& method, const QString& argsText, const QString& callback)
{
    KxWebViewContainer* owner = container();
    return owner ? invoke(owner->documentGeneration(), method, argsText, callback) : QJsonValue(QJsonValue::Null);
}

QJsonValue KxHeadlessPage::callFromDocument(quint64 generation, const QString& method, const QJsonObject& args,
                                            const QString& callback)
{
    return invoke(generation, method, argsText(args), callback);
}

// Every call that reaches a container overwrites the last call's id and deferred flag, so a script
// must read them right after the call it cares about.
QJsonValue KxHeadlessPage::invoke(quint64 generation, const QString& method, const QString& argsText,
                                  const QString& callback)
{
    KxWebViewContainer* owner = container();
    if (!owner)
        return QJsonValue(QJsonValue::Null);
    const KxWebViewContainer::CallAnswer answer = owner->invokeJsApi(method, argsText, callback, generation);
    m_lastCallId = answer.id;
    m_lastCallDeferred = answer.deferred;
    return JsonHelper::jsonValueToQJsonValue(answer.result);
}

// Linear filter that keeps delivery order; it is empty while keeping is off, since nothing was
// recorded.
QList<KxPageDelivery> KxHeadlessPage::deliveriesTo(const QString& function) const
{
    QList<KxPageDelivery> list;
    for (const KxPageDelivery& delivery : m_deliveries) {
        if (delivery.function == function)
            list.append(delivery);
    }
    return list;
}

void KxHeadlessPage::clearDeliveries()
{
    m_deliveries.clear();
}

void KxHeadlessPage::deliverCallback(const QString& function, const QString& text, bool raw)
{
    KxPageDelivery delivery;
    delivery.kind = raw ? KxPageDelivery::RawCallback : KxPageDelivery::Callback;
    delivery.function = function;
    delivery.text = text;
    record(delivery);
}

void KxHeadlessPage::deliverResult(const KxWebViewJSContext& context, const QString& text)
{
    KxPageDelivery delivery;
    delivery.kind = KxPageDelivery::Result;
    delivery.function = context.callback();
    delivery.text = text;
    delivery.contextId = context.id();
    record(delivery);
}

// An answer has no function name; contextId carries the call id, which the script matches against
// lastCallId() from the deferred call.
void KxHeadlessPage::deliverAnswer(qint64 callId, const QString& text)
{
    KxPageDelivery delivery;
    delivery.kind = KxPageDelivery::Answer;
    delivery.text = text;
    delivery.contextId = callId;
    record(delivery);
}

// Switching keeping off drops the record, so switching it on again starts from an empty list.
void KxHeadlessPage::setKeepsDeliveries(bool keep)
{
    m_keepsDeliveries = keep;
    if (!keep)
        m_deliveries.clear();
}

// The delivery is appended before the signal, so a receiver that reads deliveries() already sees
// it; the signal fires whether or not it is kept.
void KxHeadlessPage::record(const KxPageDelivery& delivery)
{
    if (m_keepsDeliveries)
        m_deliveries.append(delivery);
    emit delivered(delivery);
}

void KxHeadlessPage::load(const QUrl& url)
{
    KxWebViewPage::load(url);
    m_loadedUrls.append(url);
    m_loading = true;
    // The script that runs from now on is the new document's.
    if (KxWebViewContainer* owner = container())
        owner->commitDocument(url);
    // A new load replaces the one in flight, which then never reports.
    const quint64 loadId = ++m_loadId;
    // A held load has still raised m_loadId, so a finish queued by an earlier load is dropped and
    // only finishLoad() can end this one.
    if (m_holdLoads)
        return;
    // The outcome is taken now, so a later setLoadOutcome() does not change a finish already
    // queued.
    const KxHeadlessLoadOutcome outcome = outcomeFor(url);
    // Example: load(A) gives id 1 and load(B) gives id 2 before the loop turns. The first timer
    // calls finish(1), sees 1 != 2 and returns; only B reports. The `this` context drops the timer
    // if the page is destroyed first.
    QTimer::singleShot(0, this, [this, loadId, outcome]() { finish(loadId, outcome); });
}

void KxHeadlessPage::createBrowser(const KxBrowserOptions& options)
{
    m_options = options;
    m_browserCreated = true;
    // As in a browser, creation is reported before the first load ends.
    QTimer::singleShot(0, this, &KxHeadlessPage::browserCreated);
    // Both zero-delay timers fire in the order they were queued, and browserCreated was queued
    // first.
    load(QUrl(options.url));
}

void KxHeadlessPage::setLoadOutcome(const QUrl& url, const KxHeadlessLoadOutcome& outcome)
{
    m_outcomes.insert(url.adjusted(QUrl::RemoveFragment), outcome);
}

KxHeadlessLoadOutcome KxHeadlessPage::outcomeFor(const QUrl& url) const
{
    // An unscripted URL gets the default outcome: ok, no error message, no HTTP code.
    return m_outcomes.value(url.adjusted(QUrl::RemoveFragment));
}

void KxHeadlessPage::setHoldLoads(bool hold)
{
    m_holdLoads = hold;
}

// Only the latest load can be ended. After endRenderProcess() or a finished load, this returns
// false.
bool KxHeadlessPage::finishLoad(const KxHeadlessLoadOutcome& outcome)
{
    if (!m_loading)
        return false;
    finish(m_loadId, outcome);
    return true;
}

// A stale id or a load no longer in flight ends here silently; this is how replaced loads never
// report.
void KxHeadlessPage::finish(quint64 loadId, const KxHeadlessLoadOutcome& outcome)
{
    if (loadId != m_loadId || !m_loading)
        return;
    if (outcome.httpCode != 0) {
        emit loadFinishedWithCode(m_url, outcome.httpCode);
        // A receiver may have started another load; this one then ends unreported.
        if (loadId != m_loadId)
            return;
    }
    m_loading = false;
    // A successful load clears any earlier error message.
    m_errorMessage = outcome.ok ? QString() : outcome.errorMessage;
    emit loadFinished(outcome.ok);
}

void KxHeadlessPage::reportHttpCode(const QUrl& url, int code)
{
    emit loadFinishedWithCode(url, code);
}

// Raising the id drops any finish still queued, and clearing loading makes finishLoad() return
// false until the next load.
void KxHeadlessPage::endRenderProcess(int status)
{
    m_loading = false;
    ++m_loadId;
    emit renderProcessTerminated(status);
}

void KxHeadlessPage::raiseBrowserException(int code)
{
    emit browserException(code);
}

QJsonValue KxHeadlessPage::reportScriptReady()
{
    // It goes through call(), so it comes from the current document and updates lastCallId().
    return call(QStringLiteral("onScriptReady"));
}

// Example: domain ".b.test" becomes "b.test"; host "a.b.test" ends with ".b.test" and matches,
// while host "c.test" does not. Comparison ignores case.
bool KxHeadlessPage::domainMatches(const QNetworkCookie& cookie, const QString& host)
{
    QString domain = cookie.domain();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain.compare(host, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

// A missing domain defaults to the URL's host and a missing path to "/". The cookie is refused
// when its domain does not match the host, for example domain c.test for host a.b.test.
void KxHeadlessPage::setCookie(const QUrl& url, const QNetworkCookie& cookie, const KxCookieCallback& done)
{
    QNetworkCookie stored = cookie;
    if (stored.domain().isEmpty())
        stored.setDomain(url.host());
    if (stored.path().isEmpty())
        stored.setPath(QStringLiteral("/"));
    const bool accepted = domainMatches(stored, url.host());
    if (accepted) {
        // Walking backwards keeps removeAt() from skipping entries. Each stored cookie with the
        // same name, domain and path is replaced, so the list holds at most one per identifier.
        for (int i = m_cookies.size() - 1; i >= 0; --i) {
            if (m_cookies.at(i).hasSameIdentifier(stored))
                m_cookies.removeAt(i);
        }
        m_cookies.append(stored);
    }
    // The callback runs on a later turn with the accepted flag captured by value, as a browser's
    // cookie store answers asynchronously.
    if (done)
        QTimer::singleShot(0, this, [done, accepted]() { done(accepted); });
}

void KxHeadlessPage::deleteCookie(const QUrl& url, const QString& name, const KxCookieCallback& done)
{
    // Every cookie of that name whose domain matches the host goes, whatever its path.
    for (int i = m_cookies.size() - 1; i >= 0; --i) {
        const QNetworkCookie& cookie = m_cookies.at(i);
        if (cookie.name() == name.toUtf8() && domainMatches(cookie, url.host()))
            m_cookies.removeAt(i);
    }
    // The callback always reports true, even when nothing was removed.
    if (done)
        QTimer::singleShot(0, this, [done]() { done(true); });
}

QList<QNetworkCookie> KxHeadlessPage::cookiesFor(const QUrl& url) const
{
    QList<QNetworkCookie> list;
    for (const QNetworkCookie& cookie : m_cookies) {
        // A secure cookie is sent only over https.
        if (!domainMatches(cookie, url.host()) || (cookie.isSecure() && url.scheme() != QLatin1String("https")))
            continue;
        // Session cookies, which have no expiry, are always included. Expired ones are skipped
        // here but stay in the stored list.
        if (!cookie.expirationDate().isValid() || cookie.expirationDate() > QDateTime::currentDateTimeUtc())
            list.append(cookie);
    }
    return list;
}

void KxHeadlessPage::injectProperties(const QString& objectName, const QVariantMap& properties)
{
    // operator[] creates the object's map on first use; a later value for the same key overwrites
    // the earlier one.
    QVariantMap& object = m_injected[objectName];
    for (auto it = properties.begin(); it != properties.end(); ++it)
        object.insert(it.key(), it.value());
}
