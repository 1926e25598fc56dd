#ifndef KZEMBA_VDLLITE_KXWEBVIEWCONTAINER_H
#define KZEMBA_VDLLITE_KXWEBVIEWCONTAINER_H

#include "kzembaplatform_export.h"
#include "kxbridgestats.h"
#include "kxbridgetelemetry.h"
#include "kxpageorigin.h"
#include "kxtrustpolicy.h"
#include "kxwebviewtypes.h"

#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <json/value.h>

#include <functional>

class KxWebViewAsynJSObject;
class KxWebViewJSContext;
class KxWebViewPage;
class QTimer;

/// The widget that holds a page and exposes one JS API object to it. Calls
/// from the page arrive through invokeJsApi() whatever runs the page; answers
/// and callbacks go back to the page back end. Routing stays in the JS API
/// object, so a page back end only translates between the page and this class.
/// The container also drives its back end as a browser (create it, load URLs,
/// cookies, property injection) and relays what the back end reports; once the
/// browser exists the container itself is the view widget a host lays out.
///
/// Trust follows the document. Every main-frame document a back end commits gets a
/// new generation, and the container decides from its origin and the host's
/// KxTrustPolicy which JS API object (if any) that document talks to, before the
/// document can call. Calls carry the generation of the document that made them; a
/// call of a document that is gone is refused, and every later answer, callback and
/// push belongs to one document and is dropped once that document is gone. A call
/// that comes while the document's host check runs waits for its verdict.
///
/// The container also keeps the bridge's figures (bridgeStats()): calls, errors,
/// refusals and answer times per method, and what is pending for the page.
class KZEMBAPLATFORM_EXPORT KxWebViewContainer : public QWidget
{
    Q_OBJECT
public:
    struct CallAnswer
    {
        qint64 id = 0;
        Json::Value result; // null when the method answered nothing
        // The document's host check is running: the answer comes later, by the call's id,
        // through the page's deliverAnswer().
        bool deferred = false;
    };

    // Without a page back end the container starts with a headless page.
    explicit KxWebViewContainer(QWidget* parent = nullptr, KxWebViewPage* page = nullptr);
    ~KxWebViewContainer() override;

    KxWebViewPage* page() const;
    // Takes ownership of `page`; the previous one is deleted.
    void setPage(KxWebViewPage* page);

    // The object the host chose for the documents it trusts.
    void setJsApiObject(KxWebViewAsynJSObject* object);
    KxWebViewAsynJSObject* jsApiObject() const;
    // The object partly trusted documents get when the policy says so; none by default.
    void setRestrictedJsApiObject(KxWebViewAsynJSObject* object);
    KxWebViewAsynJSObject* restrictedJsApiObject() const;

    // Applies to documents committed from now on; set it before the first load.
    void setTrustPolicy(const KxTrustPolicy& policy);
    const KxTrustPolicy& trustPolicy() const { return m_policy; }

    // The current main-frame document. Before the first commit the container holds the
    // host's own empty document (generation 1), which gets the host's API.
    quint64 documentGeneration() const { return m_document.generation; }
    KxPageOrigin documentOrigin() const { return m_document.origin; }
    bool isDocumentDeciding() const { return m_document.deciding; }
    // What the current document may use; NoApi while its check runs.
    KxTrustPolicy::Access documentAccess() const;
    // The object that answers the current document; null when it gets none.
    KxWebViewAsynJSObject* documentJsApiObject() const;

    // For page back ends: a main-frame navigation committed a new document of `url`.
    void commitDocument(const QUrl& url);

    // Loads the host's URL; its origin counts as one the host loaded (see KxTrustPolicy).
    void loadURL(const QUrl& url);
    // Loads the current document again: a new document, to which nothing of the old one goes.
    void reload();
    QUrl url() const;

    // The back end of containers made without one; the headless page when unset. A host
    // that shows real pages installs the browser page's factory here.
    using PageFactory = std::function<KxWebViewPage*()>;
    static void setPageFactory(const PageFactory& factory);

    // Creates the page's browser with these options and loads `url`; browserCreated() follows.
    void createBrowser(const QString& url, KxWebViewLinkClickPolicy linkPolicy,
                       KxWebViewCustomHeaderPolicy headerPolicy, const QNetworkProxy& proxy,
                       const QString& cachePath, const QString& cookiePath);
    bool hasBrowser() const;
    // This container once its browser exists, else null.
    QWidget* viewWidget() const;
    QString getCurrentErrorMessage() const;
    // Non-zero when the browser itself zooms pages for the screen scale `scale`, so that
    // lengths a page reports must be scaled to become widget lengths. Neither page back end
    // zooms: 0.
    virtual int browserZoomsForScale(qreal scale) const;

    // Cookie operations for the pages of `domainUrl`. `done` is told the outcome once the
    // back end has applied it, or at once (false) when the arguments are unusable.
    void setCookie(const QString& domainUrl, const QNetworkCookie& cookie, const KxCookieCallback& done = {});
    void deleteCookie(const QString& domainUrl, const QString& name, const KxCookieCallback& done = {});

    // Sets `properties` on the object `objectName` of the page's top frame.
    void injectProperties(const QString& objectName, const QVariantMap& properties);

    // One call of the page, made by the document of `generation`. Arguments that are not a
    // JSON object, names nobody answers to, documents that are gone and documents without
    // an API get an "error" envelope as the answer.
    CallAnswer invokeJsApi(const QString& method, const QString& argsText, const QString& callback,
                           quint64 generation);
    // The same for the current document.
    CallAnswer invokeJsApi(const QString& method, const QString& argsText, const QString& callback = QString());

    // Every answer to the page passes here: `from` is the object that answers, `generation`
    // the document it answers (0: the document shown now, for events that are the page's as
    // such). Nothing reaches a document that is gone or that does not talk to `from`. A
    // callback name is never evaluated as script: a page back end resolves it as a path on
    // the page's window, and a name that is not such a path is refused (logged, nothing
    // delivered).
    void deliverCallback(const KxWebViewAsynJSObject* from, quint64 generation, const QString& function,
                         const QString& text, bool raw);
    // A saved context's answer goes to the document that made the call.
    void deliverResult(const KxWebViewAsynJSObject* from, const KxWebViewJSContext& context);

    // True only for a dotted path of JavaScript identifiers ("onDone", "app.cb.done"), at most
    // 256 characters long.
    static bool isValidCallbackName(const QString& name);

    // The bridge's figures: calls, errors, refusals and answer times per method since the
    // container was made, and what is pending for the page now. toJson() gives them as JSON.
    KxBridgeStats bridgeStats() const;
    // On by default. Counting costs a clock reading and a look-up per call; a host that never
    // reads the figures may switch it off.
    void setBridgeTelemetryEnabled(bool enabled);
    bool isBridgeTelemetryEnabled() const { return m_telemetry.isEnabled(); }

    // How the page methods of the objects this container holds answer, for the page's side of
    // the bridge: page name -> "callback", "result", "events" or "progress"
    // (KxWebViewJSApiHandler::AnswerMode); methods that answer now are left out.
    QVariantMap laterAnswerModes() const;

    static Json::Value errorAnswer(const QString& message);
    // The fixed refusals of documents that may not call.
    static QString pageChangedMessage();
    static QString noApiMessage();
    // How many calls may wait for one document's host check.
    static constexpr int kMaxDeferredCalls = 256;

signals:
    // A new document committed; what the old one started must go now. Access is decided
    // right after (documentAccessDecided), before the new document can call.
    void documentChanged(quint64 generation, const KxPageOrigin& origin);
    void documentAccessDecided(quint64 generation, int access);
    void browserCreated();
    void loadFinished(bool ok);
    // The HTTP status of a URL the page loaded (the main document or a sub-resource).
    void loadFinishedWithCode(const QUrl& url, int code);
    // The page's render process ended abnormally; `status` says how.
    void renderProcessTerminated(int status);
    void browserException(int code);
    // Input on the view in the browser's terms, as hosts connect to it by signature: a key as
    // the event type (0 key down, 2 key up), the virtual key code (27 for Esc) and the
    // modifiers; the mouse as moves and left-button releases on the view.
    void keyBoardEvent(int type, int key, int modifiers);
    void browserMouseMove(const QPoint& position);
    void browserLbuttonUp(const QPoint& position);

private:
    struct Document
    {
        quint64 generation = 1;
        QUrl url;
        KxPageOrigin origin;
        KxTrustPolicy::Access access = KxTrustPolicy::HostApi;
        bool deciding = false;
        bool refusalLogged = false;
    };
    struct DeferredCall
    {
        qint64 id = 0;
        QString method;
        QString argsText;
        QString callback;
        KxBridgeTelemetry::Clock::time_point start;
    };
    // What the figures need to know of one call, filled in while it is answered.
    struct CallTrace
    {
        KxBridgeTelemetry::Outcome outcome = KxBridgeTelemetry::Answered;
        KxWebViewJSApiHandler::AnswerMode mode = KxWebViewJSApiHandler::AnswerNow;
        QString waitName;
        qint64 waitCall = 0;
    };

    void decideAccess();
    void settleAccess(KxTrustPolicy::Access access, const QString& why);
    void answerDeferredCalls();
    CallAnswer handleCall(const QString& method, const QString& argsText, const QString& callback,
                          quint64 generation, CallTrace* trace);
    // `trace`, when given, learns how the call went.
    Json::Value answerCall(KxWebViewAsynJSObject* object, qint64 id, const QString& method, const QString& argsText,
                           const QString& callback, CallTrace* trace);
    static void traceLaterAnswer(CallTrace& trace, KxWebViewJSApiHandler::AnswerMode mode,
                                 const KxWebViewJSContext& context);
    void recordAnswer(const QString& method, KxBridgeTelemetry::Clock::time_point start, const Json::Value& answer,
                      const CallTrace& trace);
    bool mayDeliver(const KxWebViewAsynJSObject* from, quint64 generation) const;
    void rememberHostLoad(const QUrl& url);

    QPointer<KxWebViewPage> m_page;
    QPointer<KxWebViewAsynJSObject> m_jsApiObject;
    QPointer<KxWebViewAsynJSObject> m_restrictedJsApiObject;
    qint64 m_lastCallId = 0;
    KxTrustPolicy m_policy;
    QList<KxPageOrigin> m_hostLoadedOrigins;
    Document m_document;
    QList<DeferredCall> m_deferredCalls;
    QTimer* m_checkTimer = nullptr;
    KxBridgeTelemetry m_telemetry;
};

#endif
