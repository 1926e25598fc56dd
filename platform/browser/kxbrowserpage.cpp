/*
 * Hosts web content for a container in a QtWebEngine view. Profiles are shared per storage folder
 * and carry the bridge script. createBrowser builds the view, page and web channel once, and the
 * page's signals then drive the navigation flag, the bridge's detach and resume, and the
 * container's document commits. A cookie change requested here completes only when the profile's
 * store reports a cookie with the same name, bare domain and path, or fails when its own timer
 * fires. An event filter on the view and its child widgets turns key and mouse input into signals.
 */
#include "kxbrowserpage.h"

#include "kxbrowserbridge.h"

#include <ui/kqtcompat.h>
#include <vdllite/kxloggerlite.h>
#include <vdllite/kxwebviewcontainer.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {
// Tag for the warnings this file writes to the log.
const char kModule[] = "KxBrowserPage";
// How long a cookie operation may wait for the store before it counts as failed.
const int kCookieWaitMs = 5000;

// Process-wide registry of profiles keyed by absolute storage folder, the empty key standing for
// the off-the-record profile; a QPointer entry goes null if its profile is destroyed elsewhere.
QHash<QString, QPointer<QWebEngineProfile>>& profiles()
{
    static QHash<QString, QPointer<QWebEngineProfile>> registry;
    return registry;
}

// Runs before QtWebEngine's own clean-up (post routines run last-added first), so that
// no profile outlives the engine.
void releaseProfiles()
{
    for (const QPointer<QWebEngineProfile>& profile : profiles())
        delete profile.data();
    profiles().clear();
}

// Gives the file's text as UTF-8, or an empty string when it cannot be opened, so a missing
// resource shortens the script instead of raising an error.
QString readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// qwebchannel.js followed by the bridge, run in the page's own world before its scripts.
QWebEngineScript bridgeScript()
{
    // Built once per process on first use, so every later profile gets the same source.
    static const QString source = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"))
        + QLatin1Char('\n') + readResource(QStringLiteral(":/kzembabrowser/kzembabridge.js"));
    QWebEngineScript script;
    script.setName(QStringLiteral("kzembabridge"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Only the top-level frame gets the bridge; frames inside the page do not.
    script.setRunsOnSubFrames(false);
    return script;
}

// Lower-cases and strips one leading dot, so ".Example.com" and "example.com" both give
// "example.com".
QString bareDomain(const QString& domain)
{
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1).toLower() : domain.toLower();
}
} // namespace

KxBrowserPage::KxBrowserPage(QObject* parent)
    : KxWebViewPage(parent)
    , m_bridge(new KxBrowserBridge(this))
{
}

KxBrowserPage::~KxBrowserPage()
{
    // The view and its page go before anything they use.
    delete m_view.data();
    // The timers are deleted directly, so pending cookie callbacks never run after the page is
    // gone.
    for (const CookieWait& wait : m_cookieWaits)
        delete wait.timer;
}

void KxBrowserPage::install()
{
    // Each page the factory makes is created without a parent.
    KxWebViewContainer::setPageFactory([]() { return new KxBrowserPage(); });
}

QWebEngineProfile* KxBrowserPage::profileFor(const QString& folder)
{
    // A relative folder is made absolute so that two spellings of one folder share a profile; an
    // empty folder keeps the empty key.
    const QString key = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
    QPointer<QWebEngineProfile>& slot = profiles()[key];
    if (slot)
        return slot;
    // operator[] has just inserted this key, so a size of one means the registry held no other
    // key, and the clean-up routine is registered then.
    if (profiles().size() == 1)
        qAddPostRoutine(releaseProfiles);
    if (key.isEmpty()) {
        slot = new QWebEngineProfile(QCoreApplication::instance());
    } else {
        // The storage name is the first 16 hex digits of the SHA-1 of the absolute path, so the
        // same folder always maps to the same named on-disk profile.
        const QString storageName = QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        slot = new QWebEngineProfile(QStringLiteral("kzemba-") + storageName, QCoreApplication::instance());
        QDir().mkpath(key);
        slot->setCachePath(key + QStringLiteral("/cache"));
        slot->setPersistentStoragePath(key + QStringLiteral("/storage"));
        slot->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    // Added only when the profile is created; a profile found in the registry already carries it.
    slot->scripts()->insert(bridgeScript());
    return slot;
}

void KxBrowserPage::createBrowser(const KxBrowserOptions& options)
{
    // Only the first call builds the view; later calls only report creation again and load the new
    // URL.
    if (!m_view) {
        // The cookie folder, when set, picks the profile, and the cache folder serves only without
        // one. With both set, the cache moves to its own folder below, on the shared profile, so
        // every page using that profile sees the change.
        const QString storage = options.cookiePath.isEmpty() ? options.cachePath : options.cookiePath;
        m_profile = profileFor(storage);
        if (!options.cookiePath.isEmpty() && !options.cachePath.isEmpty())
            m_profile->setCachePath(QDir(options.cachePath).absolutePath());

        m_view = new QWebEngineView();
        // The page is a child of the view and the channel a child of the page, so deleting the
        // view in the destructor takes both with it.
        auto* page = new QWebEnginePage(m_profile, m_view);
        auto* channel = new QWebChannel(page);
        channel->registerObject(QStringLiteral("kzembaBridge"), m_bridge);
        page->setWebChannel(channel);
        m_view->setPage(page);
        m_bridge->setContainer(container());
        m_bridge->setWebPage(page);
        m_view->installEventFilter(this);
        // Whatever the view shows before its first commit is no document of the host's. Any
        // commit, also one the bridge learns of, ends the navigation in flight.
        if (KxWebViewContainer* owner = container()) {
            connect(owner, &KxWebViewContainer::documentChanged, this, [this]() { m_navigating = false; });
            owner->commitDocument(QUrl(QStringLiteral("about:blank")));
        }

        connect(page, &QWebEnginePage::loadStarted, this, [this]() {
            m_navigating = true;
            // The bridge is detached as soon as a load starts, before the next document's script
            // can attach.
            m_bridge->detach();
        });
        connect(page, &QWebEnginePage::urlChanged, this, &KxBrowserPage::onUrlChanged);
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            m_navigating = false;
            // A navigation that failed or was given up (a download, no content) may leave the
            // document that attached in place. After a successful one a new document always
            // comes, even when its script attaches only after this report (a reload).
            if (!ok)
                m_bridge->resume();
            // A success clears any earlier message; a failure names the page's URL.
            m_errorMessage = ok ? QString() : QStringLiteral("the page could not be loaded: %1").arg(m_url.toString());
            emit loadFinished(ok);
        });
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                    // A normal exit of the renderer is neither an error nor reported.
                    if (status == QWebEnginePage::NormalTerminationStatus)
                        return;
                    m_errorMessage = QStringLiteral("render process ended (status %1, exit code %2)")
                                         .arg(int(status))
                                         .arg(exitCode);
                    KxLoggerLite::writeWarning(QString::fromLatin1(kModule), m_errorMessage);
                    // Chromium must not be asked to navigate while it reports the loss, so
                    // receivers hear of it on the next turn.
                    QTimer::singleShot(0, this, [this, status]() { emit renderProcessTerminated(int(status)); });
                });

        QWebEngineCookieStore* store = m_profile->cookieStore();
        connect(store, &QWebEngineCookieStore::cookieAdded, this, &KxBrowserPage::onCookieAdded);
        connect(store, &QWebEngineCookieStore::cookieRemoved, this, &KxBrowserPage::onCookieRemoved);
        // Asks the store to report the cookies it already holds, which fills m_cookies through
        // onCookieAdded.
        store->loadAllCookies();
    }
    // Creation is reported on a later turn, as a browser does, and before the first load ends.
    QTimer::singleShot(0, this, &KxBrowserPage::browserCreated);
    load(QUrl(options.url));
}

QWidget* KxBrowserPage::view() const
{
    return m_view.data();
}

void KxBrowserPage::load(const QUrl& url)
{
    KxWebViewPage::load(url);
    // Without a view, only the base class sees the URL.
    if (m_view)
        m_view->setUrl(url);
}

void KxBrowserPage::reload()
{
    if (m_view)
        m_view->reload();
}

QUrl KxBrowserPage::url() const
{
    return m_url;
}

void KxBrowserPage::onUrlChanged(const QUrl& url)
{
    KxWebViewContainer* owner = container();
    if (!owner)
        return;
    // History and fragment changes keep the document; they cannot change its origin.
    if (m_navigating || KxPageOrigin::fromUrl(url) != owner->documentOrigin()) {
        m_bridge->detach();
        owner->commitDocument(url);
    }
}

void KxBrowserPage::deliverCallback(const QString& function, const QString& text, bool raw)
{
    m_bridge->deliver(raw ? KxBrowserBridge::RawCallback : KxBrowserBridge::Callback, function, text, 0);
}

void KxBrowserPage::deliverResult(const KxWebViewJSContext& context, const QString& text)
{
    m_bridge->deliver(KxBrowserBridge::Result, context.callback(), text, context.id());
}

void KxBrowserPage::deliverAnswer(qint64 callId, const QString& text)
{
    m_bridge->deliver(KxBrowserBridge::Answer, QString(), text, callId);
}

int KxBrowserPage::waitingDeliveries() const
{
    return m_bridge->waitingCount();
}

void KxBrowserPage::injectProperties(const QString& objectName, const QVariantMap& properties)
{
    m_bridge->injectProperties(objectName, properties);
}

bool KxBrowserPage::sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    // An empty path counts as "/": a cookie for ".example.com" with no path matches one for
    // "example.com" with path "/".
    return a.name() == b.name() && bareDomain(a.domain()) == bareDomain(b.domain())
        && (a.path().isEmpty() ? QStringLiteral("/") : a.path()) == (b.path().isEmpty() ? QStringLiteral("/") : b.path());
}

void KxBrowserPage::setCookie(const QUrl& url, const QNetworkCookie& cookie, const KxCookieCallback& done)
{
    // Without a profile there is no store; the failure still reaches the caller on a later turn,
    // never from inside this call.
    if (!m_profile) {
        if (done)
            QTimer::singleShot(0, this, [done]() { done(false); });
        return;
    }
    // The wait matches a cookie whose empty domain and path are filled in with the URL's host and
    // "/".
    QNetworkCookie wanted = cookie;
    if (wanted.domain().isEmpty())
        wanted.setDomain(url.host());
    if (wanted.path().isEmpty())
        wanted.setPath(QStringLiteral("/"));
    // The wait is registered before the store is asked, so a report that arrives at once still
    // finds it.
    if (done)
        waitForCookie(wanted, false, done);
    m_profile->cookieStore()->setCookie(cookie, url);
}

void KxBrowserPage::waitForCookie(const QNetworkCookie& cookie, bool removal, const KxCookieCallback& done)
{
    // Each wait owns a single-shot timer, whose pointer also identifies the wait in m_cookieWaits.
    CookieWait wait;
    wait.cookie = cookie;
    wait.removal = removal;
    wait.done = done;
    wait.timer = new QTimer(this);
    wait.timer->setSingleShot(true);
    QTimer* timer = wait.timer;
    connect(timer, &QTimer::timeout, this, [this, timer]() { finishCookieWait(timer, false); });
    m_cookieWaits.append(wait);
    timer->start(kCookieWaitMs);
}

void KxBrowserPage::deleteCookie(const QUrl& url, const QString& name, const KxCookieCallback& done)
{
    // Only cookies the store has reported through onCookieAdded can be found here.
    QList<QNetworkCookie> doomed;
    const QString host = url.host().toLower();
    for (const QNetworkCookie& cookie : qAsConst(m_cookies)) {
        const QString domain = bareDomain(cookie.domain());
        // A cookie matches on its name and on a domain equal to the host or to one of its parents:
        // host "a.example.com" matches domain ".example.com" but not "b.example.com".
        if (cookie.name() == name.toUtf8() && (domain == host || host.endsWith(QLatin1Char('.') + domain)))
            doomed.append(cookie);
    }
    if (doomed.isEmpty() || !m_profile) {
        if (done)
            QTimer::singleShot(0, this, [done, ok = !!m_profile]() { done(ok); });
        return;
    }
    for (int i = 0; i < doomed.size(); ++i) {
        // The caller hears once, when the last of them is gone.
        if (done && i == doomed.size() - 1)
            waitForCookie(doomed.at(i), true, done);
        m_profile->cookieStore()->deleteCookie(doomed.at(i), url);
    }
}

void KxBrowserPage::onCookieAdded(const QNetworkCookie& cookie)
{
    // Walks backwards so that removeAt keeps the remaining indexes valid; the list then holds one
    // entry per name, domain and path.
    for (int i = m_cookies.size() - 1; i >= 0; --i) {
        if (sameCookie(m_cookies.at(i), cookie))
            m_cookies.removeAt(i);
    }
    m_cookies.append(cookie);
    settleCookieWaits(cookie, false);
}

void KxBrowserPage::onCookieRemoved(const QNetworkCookie& cookie)
{
    for (int i = m_cookies.size() - 1; i >= 0; --i) {
        if (sameCookie(m_cookies.at(i), cookie))
            m_cookies.removeAt(i);
    }
    settleCookieWaits(cookie, true);
}

void KxBrowserPage::settleCookieWaits(const QNetworkCookie& cookie, bool removal)
{
    // The timers are collected first because finishCookieWait removes entries from m_cookieWaits,
    // and the callback it runs may add new ones.
    QList<QTimer*> settled;
    for (const CookieWait& wait : qAsConst(m_cookieWaits)) {
        if (wait.removal == removal && sameCookie(wait.cookie, cookie))
            settled.append(wait.timer);
    }
    for (QTimer* timer : settled)
        finishCookieWait(timer, true);
}

void KxBrowserPage::finishCookieWait(QTimer* timer, bool ok)
{
    // Does nothing for a timer that is no longer listed, so a timeout and a store report for the
    // same wait run the callback only once.
    for (int i = 0; i < m_cookieWaits.size(); ++i) {
        if (m_cookieWaits.at(i).timer != timer)
            continue;
        // The entry is taken out before the callback runs, so a callback that starts another wait
        // finds the list consistent. The timer goes through deleteLater because this may run
        // inside its own timeout.
        const KxCookieCallback done = m_cookieWaits.takeAt(i).done;
        timer->deleteLater();
        done(ok);
        return;
    }
}

void KxBrowserPage::watchInput(QObject* object)
{
    // Only widgets get the filter; other child objects are ignored.
    if (object && object->isWidgetType())
        object->installEventFilter(this);
}

bool KxBrowserPage::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Chromium draws into a child widget of the view; input arrives there.
        if (watched == m_view)
            watchInput(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The type, key code and modifiers are passed as plain ints.
        emit keyboardEvent(int(event->type()), key->key(), int(key->modifiers()));
        break;
    }
    case QEvent::MouseMove:
        emit mouseMoved(kqtcompat::position(static_cast<QMouseEvent*>(event)));
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit leftButtonReleased(kqtcompat::position(static_cast<QMouseEvent*>(event)));
        break;
    default:
        break;
    }
    // Every event still goes to the base class, whose result decides whether it is consumed;
    // nothing here stops an event.
    return KxWebViewPage::eventFilter(watched, event);
}
