// The library's event-stream splitter (KHttpAccessSSEventsAccess), driven as a network reply
// drives it: the stream arrives in pieces, each announced with readyRead(), then the reply
// finishes. Oracles: a plain reading of the rules over the whole stream (each line that
// starts with "data:" is one event: the rest of the line with its LF, as Latin-1, cut at a
// NUL; the unterminated rest is the raw result), for the stream in one piece and in many
// chunkings; the events signalled are the events queued; and the body limit holds: once the
// stream held back plus a new piece would pass it, the access ends as a network error with no
// body and no event after.
//
// Input: the rest of the input is the stream; the body limit of the runtime is 2048 bytes.
#include "kfuzzsupport.h"

#include "network/khttpaccesssseventsaccess.h"
#include "network/kzembahttplimits.h"

#include <krt/kruntimeconfig.h>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char kTarget[] = "eventstream";
const qint64 kBodyLimit = 2048;
// The runtime folder of the process (its configuration and log); it goes at exit.
QTemporaryDir* g_runtime = nullptr;

// A reply whose bytes come from the target, piece by piece.
class KFuzzReply : public QNetworkReply
{
public:
    KFuzzReply()
    {
        setUrl(QUrl(QStringLiteral("http://stream.example/events")));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void push(const QByteArray& piece)
    {
        m_bytes.append(piece);
        emit readyRead();
    }

    void finish()
    {
        setFinished(true);
        emit finished();
    }

    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void abort() override { m_aborted = true; }
    bool aborted() const { return m_aborted; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
    bool m_aborted = false;
};

struct Outcome
{
    QStringList events;
    QStringList signalled;
    QByteArray raw;
    bool tooLarge = false;
};

// What the access must give for the pieces.
Outcome reference(const QList<QByteArray>& pieces)
{
    Outcome outcome;
    QByteArray pending;
    for (const QByteArray& piece : pieces) {
        if (pending.size() + piece.size() > kBodyLimit) {
            outcome.tooLarge = true;
            return outcome;
        }
        pending += piece;
        int lineEnd;
        while ((lineEnd = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(lineEnd + 1);
            pending.remove(0, lineEnd + 1);
            if (line.startsWith("data:")) {
                QByteArray value = line.mid(5);
                const int nul = value.indexOf('\0');
                if (nul >= 0)
                    value.truncate(nul);
                outcome.events.append(QString::fromLatin1(value));
                outcome.signalled.append(outcome.events.constLast());
            }
        }
    }
    outcome.raw = pending;
    return outcome;
}

Outcome run(const QList<QByteArray>& pieces)
{
    Outcome outcome;
    auto* reply = new KFuzzReply;
    QStringList queue;
    bool done = false;
    {
        KHttpAccessSSEventsAccess access(queue, reply, QStringLiteral("cb"), QStringLiteral("text"), 1000);
        QObject::connect(&access, &KHttpAccessSSEventsAccess::ssEvent,
                         [&outcome](const QStringList& events) { outcome.signalled += events; });
        QObject::connect(&access, &KZembaCommonHttpAccess::done, [&done](KZembaCommonHttpAccess*) { done = true; });
        for (const QByteArray& piece : pieces) {
            if (done)
                break;
            reply->push(piece);
        }
        if (!done)
            reply->finish();
        if (!done)
            kfuzz::fail(kTarget, "the access did not end");
        outcome.events = queue;
        outcome.raw = access.rawResult();
        outcome.tooLarge = access.isNetworkError()
            && access.errorCode() == int(QNetworkReply::UnknownContentError);
        if (access.isNetworkError() && !outcome.tooLarge)
            kfuzz::fail(kTarget, "a network error other than a body too large");
        if (outcome.tooLarge && !reply->aborted())
            kfuzz::fail(kTarget, "a body too large was not aborted");
    }
    // The access schedules its reply's deletion; there is no event loop to run it.
    delete reply;
    return outcome;
}

void compare(const Outcome& got, const Outcome& expected, const QString& how)
{
    if (got.tooLarge != expected.tooLarge)
        kfuzz::fail(kTarget, how + (expected.tooLarge ? ": the body limit did not hold" : ": refused as too large"));
    if (got.tooLarge) {
        if (!got.raw.isEmpty())
            kfuzz::fail(kTarget, how + ": a body too large kept bytes");
        // Events before the limit was reached stay delivered; none come after.
        if (got.signalled != got.events)
            kfuzz::fail(kTarget, how + ": signalled events differ from queued ones");
        return;
    }
    if (got.events != expected.events)
        kfuzz::fail(kTarget, how + ": events [" + got.events.join(QLatin1Char('|')) + "], expected ["
                                 + expected.events.join(QLatin1Char('|')) + "]");
    if (got.signalled != expected.events)
        kfuzz::fail(kTarget, how + ": signalled events differ from queued ones");
    if (got.raw != expected.raw)
        kfuzz::fail(kTarget, how + ": raw rest " + QString::fromLatin1(got.raw.toHex()) + ", expected "
                                 + QString::fromLatin1(expected.raw.toHex()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
    g_runtime = new QTemporaryDir;
    std::atexit([] { delete g_runtime; });
    krt::KRuntimeConfig::setRuntimeDir(g_runtime->path());
    krt::KRuntimeConfig::setValue(QStringLiteral("config/") + KZembaHttpLimits::maxBodyBytesKey(), kBodyLimit);
    if (KZembaHttpLimits::maxBodyBytes() != kBodyLimit)
        kfuzz::fail(kTarget, "the body limit was not set");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char*>(data), int(size));
    compare(run({stream}), reference({stream}), QStringLiteral("in one piece"));
    const QList<QList<QByteArray>> ways = kfuzz::chunkings(stream, kfuzz::hashOf(stream), 64);
    for (int way = 0; way < ways.size(); ++way)
        compare(run(ways[way]), reference(ways[way]), QStringLiteral("chunking %1 of %2 pieces").arg(way).arg(ways[way].size()));
    return 0;
}
