/*
 * Connects a web page's script to the native container and routes traffic both ways. Calls from
 * the page go to the container's JS API with the document generation they carry, and the reply is
 * returned as compact JSON text. Native deliveries and property injections are stamped with the
 * current generation, held while no script is attached, and emitted once attach() or resume()
 * flushes them. Messages stamped with an older generation are dropped.
 */
#include "kxbrowserbridge.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

#include <utility>

KxBrowserBridge::KxBrowserBridge(QObject* parent)
    : QObject(parent)
{
}

KxBrowserBridge::~KxBrowserBridge() = default;

void KxBrowserBridge::setContainer(KxWebViewContainer* container)
{
    m_container = container;
}

void KxBrowserBridge::setWebPage(QWebEnginePage* page)
{
    m_webPage = page;
}

QString KxBrowserBridge::call(const QString& method, const QString& argsText, const QString& callback,
                              double generation)
{
    QJsonObject reply;
    if (!m_container) {
        reply.insert(QStringLiteral("answer"), JsonHelper::jsonValueToQJsonValue(
                                                   KxWebViewContainer::errorAnswer(QStringLiteral("the page is closing"))));
    } else {
        // A number that is no generation names no document; 0 is never one.
        const quint64 document = generation >= 1 && generation < 9007199254740992.0 ? quint64(generation) : 0;
        // The upper bound is 2^53, below which a double holds every integer exactly; 5.0 and 5.7
        // both give document 5, while NaN, -1 and 0.5 fail the tests and give 0.
        const KxWebViewContainer::CallAnswer answer = m_container->invokeJsApi(method, argsText, callback, document);
        reply.insert(QStringLiteral("id"), static_cast<double>(answer.id));
        if (answer.deferred)
            reply.insert(QStringLiteral("deferred"), true);
        else
            reply.insert(QStringLiteral("answer"), JsonHelper::jsonValueToQJsonValue(answer.result));
    }
    // Emitted on every path; a deferred call puts no "answer" key in the reply, so the signal
    // carries an undefined value.
    emit called(method, argsText, callback, reply.value(QStringLiteral("answer")));
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QVariantMap KxBrowserBridge::attach()
{
    if (!m_container)
        return QVariantMap{{QStringLiteral("generation"), 0}};
    // Each document's script attaches once. A second attach within one generation comes from
    // a document the page's signals did not announce (a reload of the same URL): it is new.
    if (m_attachedGeneration == m_container->documentGeneration() && m_webPage)
        m_container->commitDocument(m_webPage->url());
    m_attachedGeneration = m_container->documentGeneration();
    flushWaiting();
    emit attached();
    return QVariantMap{{QStringLiteral("generation"), static_cast<double>(m_attachedGeneration)},
                       {QStringLiteral("answers"), m_container->laterAnswerModes()}};
}

void KxBrowserBridge::resume()
{
    // Flushes only while the generation is still the one whose script attached last; after a new
    // document, messages wait for its own attach.
    if (!m_attached && m_container && m_attachedGeneration == m_container->documentGeneration())
        flushWaiting();
}

void KxBrowserBridge::flushWaiting()
{
    // Set before sending, so that send() emits each message instead of queueing it again.
    m_attached = true;
    // What waited for another document is that document's; send() drops it.
    const QList<Message> waiting = std::exchange(m_waiting, {});
    for (const Message& message : waiting)
        send(message);
}

void KxBrowserBridge::detach()
{
    m_attached = false;
    // Held messages are discarded, not carried over to the next document.
    m_waiting.clear();
}

void KxBrowserBridge::deliver(DeliveryKind kind, const QString& function, const QString& text, qint64 contextId)
{
    Message message;
    // Stamped at creation; if the generation changes before sending, send() drops the message.
    message.generation = m_container ? m_container->documentGeneration() : 0;
    message.kind = kind;
    message.name = function;
    message.text = text;
    message.contextId = contextId;
    send(message);
}

void KxBrowserBridge::injectProperties(const QString& objectName, const QVariantMap& properties)
{
    Message message;
    message.generation = m_container ? m_container->documentGeneration() : 0;
    message.injection = true;
    message.name = objectName;
    message.properties = properties;
    send(message);
}

void KxBrowserBridge::send(const Message& message)
{
    // With no container the generation check is skipped, so messages still queue or go out.
    if (m_container && message.generation != m_container->documentGeneration())
        return;
    if (!m_attached) {
        m_waiting.append(message);
        return;
    }
    if (message.injection)
        emit propertiesInjected(message.name, message.properties);
    else
        emit delivered(message.kind, message.name, message.text, static_cast<double>(message.contextId));
}
