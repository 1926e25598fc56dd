// Splitting event streams. Rows, chosen by the first argument:
//  "split":    a stream of 100,000 small events fed in 4 KiB pieces to each splitter of the
//              library: the event-stream access (KHttpAccessSSEventsAccess, for components that
//              run a stream themselves) and the base plug-in's parser (what a page's ssePost
//              stream goes through). Each against two bare splits of the same bytes in one
//              piece: a plain memchr split that finds the lines and the data in them and builds
//              nothing (the least any splitter does), and the same split building the strings
//              the splitter hands out (the access's data texts; the parser's event type, id and
//              data). Throughput, higher is better;
//  "longline": one 8 MiB "data:" line fed in 1024 pieces against the same line in one piece
//              (time, lower is better: a split that rescans what it has seen grows quadratically).
// The access's stream comes from a reply that hands out fed bytes like a network reply does,
// so only the access's own work is timed.
#include "kbenchsupport.h"

#include "network/khttpaccesssseventsaccess.h"

#include "kzembaeventstreamparser.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <cstring>

namespace {

// A network reply whose bytes arrive by feed(): each piece is announced with readyRead(),
// and a line end anywhere in what is unread makes canReadLine() true, as with a real reply.
class KBenchFeedReply : public QNetworkReply
{
public:
    KBenchFeedReply() { open(QIODevice::ReadOnly); }

    void feed(const char* data, qsizetype size)
    {
        m_data.append(data, static_cast<int>(size));
        emit readyRead();
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return unread() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override
    {
        return std::memchr(m_data.constData() + m_read, '\n', static_cast<size_t>(unread())) != nullptr
            || QIODevice::canReadLine();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, unread());
        std::memcpy(data, m_data.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        if (m_read == m_data.size()) {
            m_data.clear();
            m_read = 0;
        }
        return count;
    }

private:
    qint64 unread() const { return m_data.size() - m_read; }

    QByteArray m_data;
    qint64 m_read = 0;
};

// Feeds `stream` in `pieces` equal pieces to a fresh access and returns the events it queued.
QStringList throughAccess(const QByteArray& stream, int pieces)
{
    QStringList events;
    auto* reply = new KBenchFeedReply;
    {
        // The access owns the reply and deletes it later.
        KHttpAccessSSEventsAccess access(events, reply, QStringLiteral("cb"), QStringLiteral("text"), 0);
        const qsizetype piece = (stream.size() + pieces - 1) / pieces;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            reply->feed(stream.constData() + at, qMin(piece, stream.size() - at));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return events;
}

// Feeds `stream` in `pieces` equal pieces to the base plug-in's parser and returns its events.
QVector<KZembaEventStreamParser::Event> throughParser(const QByteArray& stream, int pieces)
{
    KZembaEventStreamParser parser;
    QVector<KZembaEventStreamParser::Event> events;
    const qsizetype piece = (stream.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        parser.feed(stream.constData() + at, qMin(piece, stream.size() - at));
        QVector<KZembaEventStreamParser::Event> taken = parser.takeEvents();
        for (KZembaEventStreamParser::Event& event : taken)
            events.append(std::move(event));
    }
    return events;
}

// The bare splits: memchr for each line end; `each` gets every line (without its LF).
template <typename Line>
void splitLines(const QByteArray& stream, Line&& each)
{
    const char* at = stream.constData();
    const char* const end = at + stream.size();
    while (at < end) {
        const char* eol = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!eol)
            break;
        each(at, eol);
        at = eol + 1;
    }
}

bool isData(const char* line, const char* eol)
{
    return eol - line >= 5 && std::memcmp(line, "data:", 5) == 0;
}

// Finds the lines and their data, and builds nothing: the count and size of the data.
qsizetype plainSplit(const QByteArray& stream, int& dataLines)
{
    qsizetype bytes = 0;
    dataLines = 0;
    splitLines(stream, [&](const char* line, const char* eol) {
        if (isData(line, eol)) {
            ++dataLines;
            bytes += eol - line - 5;
        }
    });
    return bytes;
}

// The access's strings: the data part of "data:" lines, line end included, as text.
QStringList accessStrings(const QByteArray& stream)
{
    QStringList events;
    splitLines(stream, [&](const char* line, const char* eol) {
        if (isData(line, eol)) {
            const char* value = line + 5;
            const char* nul = static_cast<const char*>(std::memchr(value, '\0', static_cast<size_t>(eol + 1 - value)));
            events.append(QString::fromLatin1(value, static_cast<int>((nul ? nul : eol + 1) - value)));
        }
    });
    return events;
}

// The parser's strings for a stream of this bench's shape (an event, an id, one data line and
// a blank line per event): the event's type, id and data.
QVector<KZembaEventStreamParser::Event> parserStrings(const QByteArray& stream)
{
    QVector<KZembaEventStreamParser::Event> events;
    KZembaEventStreamParser::Event event;
    splitLines(stream, [&](const char* line, const char* eol) {
        if (line == eol) {
            events.append(event);
        } else if (eol - line > 7 && std::memcmp(line, "event: ", 7) == 0) {
            event.type = QString::fromUtf8(line + 7, int(eol - line - 7));
        } else if (eol - line > 4 && std::memcmp(line, "id: ", 4) == 0) {
            event.id = QString::fromUtf8(line + 4, int(eol - line - 4));
        } else if (eol - line > 6 && std::memcmp(line, "data: ", 6) == 0) {
            event.data = QString::fromUtf8(line + 6, int(eol - line - 6));
        }
    });
    return events;
}

QByteArray manyEvents(int count)
{
    QByteArray stream;
    for (int i = 0; i < count; ++i) {
        stream += "event: update\nid: " + QByteArray::number(i) + "\ndata: {\"seq\":" + QByteArray::number(i)
            + ",\"state\":\"running\",\"progress\":" + QByteArray::number(i % 100) + "}\n\n";
    }
    return stream;
}

bool sameEvents(const QVector<KZembaEventStreamParser::Event>& a, const QVector<KZembaEventStreamParser::Event>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].id != b[i].id || a[i].data != b[i].data)
            return false;
    }
    return true;
}

int splitRow()
{
    const bool quick = kbench::quick();
    const int count = quick ? 2000 : 100000;
    const QByteArray stream = manyEvents(count);
    const int pieces = static_cast<int>(stream.size() / 4096) + 1;
    const int runs = quick ? 3 : 9;
    const double mb = stream.size() / 1e6;
    const auto rate = [mb](double ms) { return mb / (ms / 1e3); };
    kbench::header(QStringLiteral("event-stream splitting of %1 events (%2 MB) in 4 KiB pieces, against bare splits in one piece")
                       .arg(count)
                       .arg(mb, 0, 'f', 1),
                   QStringLiteral("splitter"), QStringLiteral("bare"), QStringLiteral("MB/s"));

    // A timed run releases what it built as soon as it is done, as a reader draining the queue
    // does. (Keeping one run's 100,000 strings until the next had built its own timed the
    // allocator on a heap twice the size a stream ever holds, on the sides that build strings.)
    int dataLines = 0;
    const auto access = [&] { throughAccess(stream, pieces); };
    const auto plainSplit = [&] { ::plainSplit(stream, dataLines); };
    const kbench::Medians plain = kbench::sideBySide(runs, access, plainSplit);
    kbench::row(QStringLiteral("access / plain memchr"), rate(plain.ours), rate(plain.bare), plain.bare / plain.ours);
    const kbench::Medians strings = kbench::sideBySide(runs, access, [&] { accessStrings(stream); });
    kbench::row(QStringLiteral("access / same strings"), rate(strings.ours), rate(strings.bare), strings.bare / strings.ours);

    const auto parser = [&] { throughParser(stream, pieces); };
    const kbench::Medians parserPlain = kbench::sideBySide(runs, parser, plainSplit);
    kbench::row(QStringLiteral("parser / plain memchr"), rate(parserPlain.ours), rate(parserPlain.bare),
                parserPlain.bare / parserPlain.ours);
    const kbench::Medians parserStrings = kbench::sideBySide(runs, parser, [&] { ::parserStrings(stream); });
    kbench::row(QStringLiteral("parser / same strings"), rate(parserStrings.ours), rate(parserStrings.bare),
                parserStrings.bare / parserStrings.ours);

    const QStringList ours = throughAccess(stream, pieces);
    const QStringList bareStrings = accessStrings(stream);
    const QVector<KZembaEventStreamParser::Event> parsed = throughParser(stream, pieces);
    const QVector<KZembaEventStreamParser::Event> bareEvents = ::parserStrings(stream);
    if (ours != bareStrings || ours.size() != count || dataLines != count) {
        kbench::out() << "the access's events differ from the split's\n";
        return 1;
    }
    if (!sameEvents(parsed, bareEvents) || parsed.size() != count) {
        kbench::out() << "the parser's events differ from the split's\n";
        return 1;
    }
    return 0;
}

int longLineRow()
{
    const bool quick = kbench::quick();
    const int size = quick ? 512 * 1024 : 8 * 1024 * 1024;
    QByteArray stream("data: ");
    stream += QByteArray(size - 7, 'x');
    stream += '\n';
    const int runs = quick ? 3 : 5;
    QStringList pieced;
    QStringList whole;
    const kbench::Medians ms = kbench::sideBySide(
        runs, [&] { pieced = throughAccess(stream, 1024); }, [&] { whole = throughAccess(stream, 1); });
    kbench::header(QStringLiteral("one long \"data:\" line through the event-stream access"),
                   QStringLiteral("1024 pieces"), QStringLiteral("one piece"), QStringLiteral("ms"));
    kbench::row(QStringLiteral("%1 MiB line").arg(size / (1024.0 * 1024.0), 0, 'f', 1), ms.ours, ms.bare,
                ms.ours / ms.bare);
    if (pieced != whole || pieced.size() != 1 || pieced.first().size() != size - 5) {
        kbench::out() << "the pieced line differs from the whole one\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const kbench::Runtime runtime;
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("split")))
        return splitRow();
    if (args.contains(QStringLiteral("longline")))
        return longLineRow();
    kbench::out() << "usage: bench_eventstream split|longline [--quick]\n";
    return 2;
}
