// The HTTP transport's body decoder (KHttpBodyDecoder): gzip and deflate bodies decoded as
// they arrive, no more at once than the reader has room for. Oracles: zlib driven the plain
// way over the whole body (a gzip or zlib stream, or for "deflate" bare deflate data) gives
// the same bytes and the same verdict; the body in one piece, in many chunkings and with a
// reader that takes a few bytes at a time decodes the same; a body the target compresses
// itself comes back whole.
//
// Input: one byte selects the encoding ("gzip" or "deflate") and whether the rest is an
// encoded body as it is, or plain bytes that the target compresses (zlib, raw deflate or gzip)
// first; another byte is the small reader's room.
#include "kfuzzsupport.h"

#include <net/khttpbodydecoder.h>

#include <zlib.h>

namespace {

const char kTarget[] = "httpbody";
// No test body decodes to more than this; a larger one is read only this far.
constexpr qint64 kLimit = 8 * 1024 * 1024;

struct Outcome
{
    bool failed = false;
    bool ended = false;
    QByteArray bytes;
    qint64 takenAtFailure = 0; // input zlib had taken when it failed
};

Outcome run(const QByteArray& encoding, const QList<QByteArray>& pieces, qint64 room)
{
    Outcome outcome;
    std::unique_ptr<KHttpBodyDecoder> decoder = KHttpBodyDecoder::forEncoding(encoding);
    if (!decoder)
        kfuzz::fail(kTarget, QStringLiteral("no decoder for %1").arg(QString::fromLatin1(encoding)));
    for (const QByteArray& piece : pieces) {
        const char* data = piece.constData();
        qsizetype left = piece.size();
        while (left > 0 && !decoder->atEnd() && outcome.bytes.size() < kLimit) {
            QByteArray out;
            const qsizetype used = decoder->decode(data, left, out, room);
            if (used < 0) {
                outcome.failed = true;
                return outcome;
            }
            if (used > left || out.size() > room)
                kfuzz::fail(kTarget, QStringLiteral("used %1 of %2, %3 bytes for room %4").arg(used).arg(left).arg(out.size()).arg(room));
            if (used == 0 && out.isEmpty())
                kfuzz::fail(kTarget, QStringLiteral("no progress with %1 bytes and room %2").arg(left).arg(room));
            outcome.bytes += out;
            data += used;
            left -= used;
        }
    }
    // What was taken but has not come out yet comes out with no more input.
    while (!decoder->atEnd() && decoder->hasPendingOutput() && outcome.bytes.size() < kLimit) {
        QByteArray out;
        if (decoder->decode(nullptr, 0, out, room) < 0) {
            outcome.failed = true;
            return outcome;
        }
        // Output room that ran out may have held all there was; then nothing waits any more.
        if (out.isEmpty() && !decoder->atEnd() && decoder->hasPendingOutput())
            kfuzz::fail(kTarget, QStringLiteral("pending output never comes out (room %1)").arg(room));
        outcome.bytes += out;
    }
    outcome.ended = decoder->atEnd();
    if (decoder->decodedBytes() != outcome.bytes.size())
        kfuzz::fail(kTarget, QStringLiteral("decodedBytes %1, given out %2").arg(decoder->decodedBytes()).arg(outcome.bytes.size()));
    return outcome;
}

// zlib over the whole body with the given window bits, up to kLimit.
Outcome inflateWhole(const QByteArray& body, int windowBits)
{
    Outcome outcome;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        kfuzz::fail(kTarget, QStringLiteral("inflateInit2 failed"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = uInt(body.size());
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = uInt(buffer.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        outcome.bytes.append(buffer.constData(), buffer.size() - int(z.avail_out));
        if (status == Z_STREAM_END) {
            outcome.ended = true;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            outcome.failed = true;
            outcome.takenAtFailure = qint64(z.total_in);
            break;
        }
        if ((z.avail_in == 0 && z.avail_out != 0) || outcome.bytes.size() >= kLimit)
            break;
    }
    inflateEnd(&z);
    return outcome;
}

// What the decoder should make of the whole body: a gzip or zlib stream; for "deflate", bare
// deflate data when the body fails as one before its first decoded byte, within the bytes the
// decoder keeps for that.
Outcome reference(const QByteArray& encoding, const QByteArray& body)
{
    const Outcome wrapped = inflateWhole(body, 15 + 32);
    if (encoding == "deflate" && wrapped.failed && wrapped.bytes.isEmpty()
        && wrapped.takenAtFailure <= KHttpBodyDecoder::kMaxRetryBytes)
        return inflateWhole(body, -15);
    return wrapped;
}

QByteArray compress(const QByteArray& plain, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        kfuzz::fail(kTarget, QStringLiteral("deflateInit2 failed"));
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        kfuzz::fail(kTarget, QStringLiteral("deflate failed"));
    out.resize(out.size() - int(z.avail_out));
    deflateEnd(&z);
    return out;
}

bool same(const Outcome& a, const Outcome& b)
{
    // A failed body's bytes are not its answer, only the verdict.
    return a.failed == b.failed && (a.failed || (a.ended == b.ended && a.bytes == b.bytes));
}

QString describe(const Outcome& outcome)
{
    return QStringLiteral("failed %1, ended %2, %3 bytes").arg(outcome.failed).arg(outcome.ended).arg(outcome.bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const qint64 smallRoom = 1 + input.byte() % 64;
    const QByteArray encoding = (mode & 1) ? QByteArray("deflate") : QByteArray("gzip");
    QByteArray body = input.rest();
    QByteArray plain;
    const int framing = (mode >> 1) % 4;
    if (framing != 0) {
        // The server compressed it: zlib, bare deflate or gzip, as servers send them.
        plain = body;
        body = compress(plain, framing == 1 ? 15 : framing == 2 ? -15 : 31);
    }

    const Outcome whole = run(encoding, {body}, kLimit);
    if (framing != 0 && (whole.failed || !whole.ended || whole.bytes != plain)) {
        // gzip names only gzip and zlib streams; bare deflate data is "deflate"'s alone.
        if (!(framing == 2 && encoding == "gzip"))
            kfuzz::fail(kTarget, QStringLiteral("a compressed body came back as %1").arg(describe(whole)));
    }
    const Outcome expected = reference(encoding, body);
    if (!same(whole, expected))
        kfuzz::fail(kTarget, QStringLiteral("decoder %1, zlib %2").arg(describe(whole), describe(expected)));
    const Outcome slow = run(encoding, {body}, smallRoom);
    if (!same(slow, whole))
        kfuzz::fail(kTarget, QStringLiteral("room %1: %2, in one go: %3").arg(smallRoom).arg(describe(slow), describe(whole)));
    const QList<QList<QByteArray>> ways = kfuzz::chunkings(body, kfuzz::hashOf(body), 64);
    for (int way = 0; way < ways.size(); ++way) {
        const Outcome cut = run(encoding, ways.at(way), kLimit);
        if (!same(cut, whole))
            kfuzz::fail(kTarget, QStringLiteral("chunking %1 (%2 pieces): %3, in one piece: %4")
                                     .arg(way)
                                     .arg(ways.at(way).size())
                                     .arg(describe(cut), describe(whole)));
    }
    return 0;
}
