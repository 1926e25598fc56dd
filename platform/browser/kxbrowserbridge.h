#ifndef KZEMBA_BROWSER_KXBROWSERBRIDGE_H
#define KZEMBA_BROWSER_KXBROWSERBRIDGE_H

#include "kzembaplatformbrowser_export.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class KxWebViewContainer;
class QWebEnginePage;

/// The object that a browser page publishes to its page over QWebChannel as
/// "kzembaBridge". The page's script calls JS API methods through call(); the
/// native side reaches the page through the signals. Names and texts travel
/// as data only: the page-side script resolves a function name as a dotted
/// path on its window and never evaluates anything it receives. Each document's
/// script attaches once and learns its document's generation, which its calls
/// carry; what is sent to the page goes to the document it belongs to, or nowhere.
class KZEMBAPLATFORMBROWSER_EXPORT KxBrowserBridge : public QObject
{
    Q_OBJECT
public:
    // Answer: the synchronous answer of a call that waited for the document's host check.
    enum DeliveryKind { Callback = 0, RawCallback = 1, Result = 2, Answer = 3 };
    Q_ENUM(DeliveryKind)

    explicit KxBrowserBridge(QObject* parent = nullptr);
    ~KxBrowserBridge() override;

    void setContainer(KxWebViewContainer* container);
    // The page whose documents attach, for the URL of a document nobody announced.
    void setWebPage(QWebEnginePage* page);

    // One call of the document of `generation`: {"id": call id, "answer": the synchronous answer
    // or null} as JSON text, or {"id": call id, "deferred": true} when the answer comes later as
    // an Answer delivery.
    Q_INVOKABLE QString call(const QString& method, const QString& argsText, const QString& callback,
                             double generation);
    // A document's script has connected to the signals; what waited for that document goes out
    // now. Answers {"generation": the document's generation, "answers": how the methods that
    // answer later answer (KxWebViewContainer::laterAnswerModes())}.
    Q_INVOKABLE QVariantMap attach();

    bool isAttached() const { return m_attached; }
    // Messages held until the document's script attaches.
    int waitingCount() const { return m_waiting.size(); }
    // A new document is coming: nothing may reach it before its script attaches.
    void detach();
    // The navigation ended without a new document: the one that attached is still shown, and
    // what waited goes to it.
    void resume();

    // Sends to the page's current document.
    void deliver(DeliveryKind kind, const QString& function, const QString& text, qint64 contextId);
    void injectProperties(const QString& objectName, const QVariantMap& properties);

signals:
    void delivered(int kind, const QString& function, const QString& text, double contextId);
    void propertiesInjected(const QString& objectName, const QVariantMap& properties);
    void attached();
    // A call of the page has been answered (for a host's log): the synchronous answer, null
    // when the method answers nothing.
    void called(const QString& method, const QString& argsText, const QString& callback, const QJsonValue& answer);

private:
    struct Message
    {
        quint64 generation = 0;
        bool injection = false;
        int kind = Callback;
        QString name;
        QString text;
        qint64 contextId = 0;
        QVariantMap properties;
    };
    void send(const Message& message);
    void flushWaiting();

    QPointer<KxWebViewContainer> m_container;
    QPointer<QWebEnginePage> m_webPage;
    bool m_attached = false;
    // The generation whose script attached last; a second attach in it is a new document.
    quint64 m_attachedGeneration = 0;
    QList<Message> m_waiting;
};

#endif
