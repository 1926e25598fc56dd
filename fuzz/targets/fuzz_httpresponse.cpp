// The HTTP transport's response parser (KHttpResponseParser), bytes in and state out.
// Oracles: the answer read in one piece, in many chunkings (in two at every point, byte by
// byte, random cuts) and with a reader that takes a few body bytes at a time must all end the
// same (state, status, fields, body); a parser always makes progress while it has room; a
// response that ended where its framing says has exactly its declared length; and once the
// connection has ended, a response is done or failed, never half read.
//
// Input: one flag byte (bit 0: the answer to HEAD; bit 1: the connection ends after the
// bytes; bits 2-4: the small reader's room), the rest is what the server sent.
#include "kfuzzsupport.h"

#include <net/khttpresponseparser.h>

namespace {

const char kTarget[] = "httpresponse";

using State = KHttpResponseParser::State;

struct Outcome
{
    State state = State::Head;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 contentLength = -1;
    bool chunked = false;

    bool operator==(const Outcome& other) const
    {
        // What a failed response had delivered is not its answer.
        return state == other.state && status == other.status && headers == other.headers
            && contentLength == other.contentLength && chunked == other.chunked
            && (state == State::Failed || body == other.body);
    }
};

QString describe(const Outcome& outcome)
{
    return QStringLiteral("state %1 status %2 headers %3 body %4 bytes, length %5, chunked %6")
        .arg(int(outcome.state))
        .arg(outcome.status)
        .arg(outcome.headers.size())
        .arg(outcome.body.size())
        .arg(outcome.contentLength)
        .arg(outcome.chunked);
}

Outcome run(const QList<QByteArray>& pieces, qint64 room, bool noBody, bool connectionEnds)
{
    KHttpResponseParser parser(noBody);
    Outcome outcome;
    for (const QByteArray& piece : pieces) {
        const char* data = piece.constData();
        qsizetype left = piece.size();
        while (left > 0 && parser.state() != State::Done && parser.state() != State::Failed) {
            QByteArray taken;
            const qsizetype used = parser.feed(data, left, taken, room);
            if (used < 0 || used > left)
                kfuzz::fail(kTarget, QStringLiteral("feed used %1 of %2 bytes").arg(used).arg(left));
            if (taken.size() > room)
                kfuzz::fail(kTarget, QStringLiteral("%1 body bytes for a room of %2").arg(taken.size()).arg(room));
            if (used == 0 && taken.isEmpty() && parser.state() != State::Done && parser.state() != State::Failed)
                kfuzz::fail(kTarget, QStringLiteral("no progress with %1 bytes and room %2").arg(left).arg(room));
            outcome.body += taken;
            data += used;
            left -= used;
        }
    }
    if (connectionEnds && parser.state() != State::Done && parser.state() != State::Failed) {
        // A reader that has room takes what is left of a body read to the end of the connection.
        parser.finish();
        if (parser.state() != State::Done && parser.state() != State::Failed)
            kfuzz::fail(kTarget, QStringLiteral("still reading (state %1) after the connection ended").arg(int(parser.state())));
    }
    outcome.state = parser.state();
    outcome.status = parser.statusCode();
    outcome.headers = parser.headers();
    outcome.contentLength = parser.contentLength();
    outcome.chunked = parser.isChunked();
    if (parser.bodyBytes() != outcome.body.size())
        kfuzz::fail(kTarget, QStringLiteral("bodyBytes %1, handed out %2").arg(parser.bodyBytes()).arg(outcome.body.size()));
    if (outcome.state == State::Done && !noBody && !outcome.chunked && outcome.contentLength >= 0
        && outcome.status >= 200 && outcome.status != 204 && outcome.status != 304
        && outcome.body.size() != outcome.contentLength)
        kfuzz::fail(kTarget, QStringLiteral("done with %1 of %2 declared bytes").arg(outcome.body.size()).arg(outcome.contentLength));
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const bool noBody = flags & 1;
    const bool connectionEnds = flags & 2;
    const qint64 smallRoom = 1 + ((flags >> 2) & 7);
    const QByteArray stream = input.rest();
    const qint64 anyRoom = qint64(1) << 40;

    const Outcome whole = run({stream}, anyRoom, noBody, connectionEnds);
    const Outcome slow = run({stream}, smallRoom, noBody, connectionEnds);
    if (!(slow == whole))
        kfuzz::fail(kTarget, QStringLiteral("room %1: %2, in one go: %3").arg(smallRoom).arg(describe(slow), describe(whole)));
    const QList<QList<QByteArray>> ways = kfuzz::chunkings(stream, kfuzz::hashOf(stream), 64);
    for (int way = 0; way < ways.size(); ++way) {
        const Outcome cut = run(ways.at(way), anyRoom, noBody, connectionEnds);
        if (!(cut == whole))
            kfuzz::fail(kTarget, QStringLiteral("chunking %1 (%2 pieces): %3, in one piece: %4")
                                     .arg(way)
                                     .arg(ways.at(way).size())
                                     .arg(describe(cut), describe(whole)));
    }
    return 0;
}
