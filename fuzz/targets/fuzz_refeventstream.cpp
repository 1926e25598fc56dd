// The reference base plug-in's event-stream parser (KZembaEventStreamParser). Oracles: a
// plain reading of the same rules, line by line over the whole stream; and the stream in one
// piece against many chunkings (in two at every point, byte by byte, random cuts), which must
// all give the same events and reconnection time. With a small buffer limit, what a parser
// delivers before it overflows is the start of what the whole stream holds.
//
// Input: one byte selects the buffer limit (none to speak of, or a small one), the rest is
// the stream.
#include "kfuzzsupport.h"

#include <kzembaeventstreamparser.h>

#include <cstring>

namespace {

const char kTarget[] = "refeventstream";

using Event = KZembaEventStreamParser::Event;

struct Outcome
{
    QVector<Event> events;
    qint64 retry = -1;
    bool overflowed = false;
};

bool sameEvent(const Event& a, const Event& b)
{
    return a.type == b.type && a.id == b.id && a.data == b.data;
}

QString describe(const QVector<Event>& events)
{
    QStringList parts;
    for (const Event& event : events)
        parts.append(QStringLiteral("{%1|%2|%3}").arg(event.type, event.id, event.data));
    return parts.join(QLatin1Char(' '));
}

// The rules read plainly: the stream is cut into lines at CRLF, CR or LF; a line without its
// end at the close is dropped, and so is an event without its blank line.
Outcome reference(const QByteArray& stream)
{
    Outcome outcome;
    QByteArray data;
    QByteArray type;
    QByteArray lastId;
    bool dataSeen = false;
    bool first = true;
    int pos = 0;
    while (pos < stream.size()) {
        int end = pos;
        while (end < stream.size() && stream[end] != '\r' && stream[end] != '\n')
            ++end;
        if (end == stream.size())
            break; // unterminated
        QByteArray line = stream.mid(pos, end - pos);
        pos = end + 1;
        if (stream[end] == '\r' && pos < stream.size() && stream[pos] == '\n')
            ++pos;
        if (first) {
            first = false;
            if (line.startsWith("\xEF\xBB\xBF"))
                line.remove(0, 3);
        }
        if (line.isEmpty()) {
            if (dataSeen) {
                data.chop(1);
                outcome.events.append({type.isEmpty() ? QStringLiteral("message") : QString::fromUtf8(type),
                                       QString::fromUtf8(lastId), QString::fromUtf8(data)});
            }
            data.clear();
            type.clear();
            dataSeen = false;
            continue;
        }
        if (line.startsWith(':'))
            continue;
        const int colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? line : line.left(colon);
        QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
        if (value.startsWith(' '))
            value.remove(0, 1);
        if (name == "data") {
            data += value + '\n';
            dataSeen = true;
        } else if (name == "event") {
            type = value;
        } else if (name == "id") {
            if (!value.contains('\0'))
                lastId = value;
        } else if (name == "retry") {
            bool digits = !value.isEmpty() && value.size() <= 18;
            for (char c : value)
                digits = digits && c >= '0' && c <= '9';
            if (digits)
                outcome.retry = value.toLongLong();
        }
    }
    return outcome;
}

Outcome run(const QList<QByteArray>& pieces, qsizetype limit)
{
    Outcome outcome;
    KZembaEventStreamParser parser(limit);
    for (const QByteArray& piece : pieces) {
        const bool fine = parser.feed(piece);
        outcome.events += parser.takeEvents();
        if (!fine) {
            outcome.overflowed = true;
            if (!parser.overflowed())
                kfuzz::fail(kTarget, "feed() failed without an overflow");
        } else if (outcome.overflowed) {
            kfuzz::fail(kTarget, "feed() succeeded after an overflow");
        }
    }
    if (parser.hasEvents())
        kfuzz::fail(kTarget, "events left after takeEvents()");
    outcome.retry = parser.retry();
    return outcome;
}

void compare(const Outcome& got, const Outcome& expected, const QString& how)
{
    if (got.overflowed) {
        // Whatever came before the overflow is the start of the whole stream's events.
        if (got.events.size() > expected.events.size())
            kfuzz::fail(kTarget, how + ": more events than the stream holds");
        for (int i = 0; i < got.events.size(); ++i) {
            if (!sameEvent(got.events[i], expected.events[i]))
                kfuzz::fail(kTarget, how + ": event " + QString::number(i) + " differs after an overflow");
        }
        return;
    }
    bool same = got.events.size() == expected.events.size() && got.retry == expected.retry;
    for (int i = 0; same && i < got.events.size(); ++i)
        same = sameEvent(got.events[i], expected.events[i]);
    if (!same)
        kfuzz::fail(kTarget, how + ": got " + describe(got.events) + " retry " + QString::number(got.retry)
                                 + ", expected " + describe(expected.events) + " retry " + QString::number(expected.retry));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const uint8_t selector = input.byte();
    const qsizetype limit = selector & 1 ? 1 + (selector >> 1) : qsizetype(256) * 1024 * 1024;
    const QByteArray stream = input.rest();
    const Outcome expected = reference(stream);
    compare(run({stream}, limit), expected, QStringLiteral("in one piece"));
    const QList<QList<QByteArray>> ways = kfuzz::chunkings(stream, kfuzz::hashOf(stream));
    for (int way = 0; way < ways.size(); ++way)
        compare(run(ways[way], limit), expected, QStringLiteral("chunking %1 of %2 pieces").arg(way).arg(ways[way].size()));
    return 0;
}
