#ifndef KZEMBA_TOOLS_KJSCALLRUNNER_H
#define KZEMBA_TOOLS_KJSCALLRUNNER_H

#include <vdllite/kxheadlesspage.h>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class KZembaCommonJsApi;
class QIODevice;
class QTextStream;

/// Plays a page script of JSON lines against a JS API object on a headless
/// page and writes one JSON line per event. Waits run the event loop, so
/// callbacks and pushes that arrive meanwhile are written as they come. The
/// script is read a line at a time and every delivery is written and
/// forgotten: what the runner holds does not grow with the script's length
/// (a count per page function of the deliveries no "waitFor" has taken yet,
/// for at most kMaxCountedFunctions functions).
class KJsCallRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxCountedFunctions = 4096;

    KJsCallRunner(KxHeadlessPage* page, KZembaCommonJsApi* api, QTextStream* out, QObject* parent = nullptr);

    // Plays the lines of `script`, which must stay open until finished().
    void start(QIODevice* script);
    // Where "push" lines go when the hosted object pushes through an API object it makes later.
    void setPushTarget(const std::function<KZembaCommonJsApi*()>& target) { m_pushTarget = target; }

signals:
    void finished(int exitCode);

private:
    void runLines();
    // Runs one line; false when the script must wait before the next one.
    bool runLine(const QString& line);
    // The page's browser commands (createBrowser, load, httpCode, renderProcessEnded,
    // browserException, scriptReady); false when `command` is none of them.
    bool runBrowserLine(const QJsonObject& command);
    void fail(const QString& message);
    void write(const QJsonObject& object);
    void onDelivered(const KxPageDelivery& delivery);
    // Takes one delivery to `function` that no "waitFor" has taken yet.
    bool takeDelivery(const QString& function);
    void resume();

    QPointer<KxHeadlessPage> m_page;
    QPointer<KZembaCommonJsApi> m_api;
    QTextStream* m_out;
    QIODevice* m_script = nullptr;
    int m_lineNumber = 0;
    bool m_failed = false;
    // Deliveries per page function that no "waitFor" has taken yet, and the functions in the
    // order they were first counted (the oldest count goes first when there are too many).
    QHash<QString, int> m_untaken;
    QQueue<QString> m_countedOrder;
    QString m_waitingFor;
    QTimer m_timer;
    std::function<KZembaCommonJsApi*()> m_pushTarget;
};

#endif
