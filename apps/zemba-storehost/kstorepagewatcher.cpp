/*
 * Bridges the demo host and its store page. watch() publishes the object on the page's web channel
 * as "storeHost" and, when a log stream was given, turns each bridge call and delivery into one
 * compact JSON line. setApi and setPageHostResult change what the page reads and emit
 * hostInfoChanged. report() takes the page's self-check once, and only while a document of the
 * store origin is shown, then emits reported.
 */
#include "kstorepagewatcher.h"

#include <browser/kxbrowserbridge.h>
#include <browser/kxbrowserpage.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QWebChannel>
#include <QWebEnginePage>

namespace {
// A page's text as JSON when it is JSON, else as the text itself.
QJsonValue jsonOrText(const QString& text)
{
    // Empty text gives a null value. The brackets let a bare scalar parse, since a JSON document
    // holds only an array or an object: `42` becomes `[42]` and yields 42, while `hello` fails to
    // parse and is kept as the string.
    if (text.isEmpty())
        return QJsonValue();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(("[" + text + "]").toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.array().first() : QJsonValue(text);
}
} // namespace

KStorePageWatcher::KStorePageWatcher(QTextStream* log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
}

KStorePageWatcher::~KStorePageWatcher() = default;

void KStorePageWatcher::watch(KxBrowserPage* page)
{
    // A null page, the page already watched, or a page with no web view is ignored. m_page is a
    // QPointer, so once the watched page is destroyed it reads null and a new page is accepted.
    if (!page || page == m_page || !page->webView())
        return;
    m_page = page;
    // With no channel the page cannot reach this object, but the log connections below are still
    // made.
    if (QWebChannel* channel = page->webView()->page()->webChannel())
        channel->registerObject(QStringLiteral("storeHost"), this);
    // Without a log there is nothing to write, so the bridge is not followed.
    if (!m_log)
        return;
    KxBrowserBridge* bridge = page->bridge();
    connect(bridge, &KxBrowserBridge::called, this,
            [this](const QString& method, const QString& argsText, const QString& callback, const QJsonValue& answer) {
                QJsonObject line{{QStringLiteral("call"), method},
                                 {QStringLiteral("args"), jsonOrText(argsText)},
                                 {QStringLiteral("answer"), answer}};
                if (!callback.isEmpty())
                    line.insert(QStringLiteral("callback"), callback);
                writeLine(line);
            });
    connect(bridge, &KxBrowserBridge::delivered, this,
            [this](int kind, const QString& function, const QString& text, double) {
                // Raw callback text is logged as the string it is, not parsed.
                const bool raw = kind == KxBrowserBridge::RawCallback;
                writeLine({{QStringLiteral("deliver"), function},
                           {QStringLiteral("value"), raw ? QJsonValue(text) : jsonOrText(text)}});
            });
}

void KStorePageWatcher::setApi(const QString& api)
{
    m_api = api;
    emit hostInfoChanged();
}

QString KStorePageWatcher::pageHost() const
{
    switch (m_pageHost) {
    case KZembaPageHostHelper::Success:
        return QStringLiteral("Success");
    case KZembaPageHostHelper::EmptyParam:
        return QStringLiteral("EmptyParam");
    case KZembaPageHostHelper::SignMismatch:
        return QStringLiteral("SignMismatch");
    case KZembaPageHostHelper::SignDownloadFailed:
        return QStringLiteral("SignDownloadFailed");
    case KZembaPageHostHelper::AppInfoFailed:
        return QStringLiteral("AppInfoFailed");
    // m_pageHost starts at -1 and any code not listed falls here, so before setPageHostResult this
    // reads "unchecked".
    default:
        return QStringLiteral("unchecked");
    }
}

void KStorePageWatcher::setPageHostResult(const QString& appId, const QString& url, KZembaPageHostHelper::Error result)
{
    m_pageHost = result;
    if (m_log)
        writeLine({{QStringLiteral("pageHostCheck"), pageHost()},
                   {QStringLiteral("trusted"), pageHostTrusted()},
                   {QStringLiteral("appId"), appId},
                   {QStringLiteral("url"), url}});
    emit hostInfoChanged();
}

void KStorePageWatcher::report(bool passed, const QString& summary)
{
    KxWebViewContainer* container = m_page ? m_page->container() : nullptr;
    if (m_reported || !container || container->documentOrigin() != m_storeOrigin)
        return;
    m_reported = true;
    m_passed = passed;
    // simplified() trims the summary and collapses line breaks and runs of spaces into single
    // spaces, so it fits one log line.
    m_summary = summary.simplified();
    if (m_log)
        writeLine({{QStringLiteral("selfCheck"), passed ? QStringLiteral("passed") : QStringLiteral("failed")},
                   {QStringLiteral("summary"), m_summary}});
    emit reported(passed);
}

void KStorePageWatcher::writeLine(const QJsonObject& line)
{
    *m_log << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
    // Flushing after each line lets a reader of the stream see every event as it happens.
    m_log->flush();
}
