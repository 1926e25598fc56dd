// The inflate loop for answer bodies (KZembaCommonHttpAccess::inflateBody) with its size limit.
// Oracles: zlib driven the plain way the loop is meant to behave (fixed 40960-byte passes, the
// one retry as raw deflate behind a made-up zlib header, a stream cut short keeps what was
// decoded), without a limit; and, for bodies the target compresses itself, the bytes it
// compressed. Inflated means the same bytes as the plain way, within the limit; too large
// means the plain way made more than the limit at some point; not deflate means the plain
// way fails or makes more than the limit.
//
// Input: one byte selects the format (zlib, raw deflate or gzip body as given; or the rest
// compressed here as zlib, raw deflate or gzip, then maybe cut or with one byte changed) and
// one the limit (from nothing to above what the input can give); the rest is the body.
#include "kfuzzsupport.h"

#include "network/kzembacommonhttpaccess.h"

#include <zlib.h>

#include <vector>

namespace {

const char kTarget[] = "inflate";
using Result = KZembaCommonHttpAccess::InflateResult;

struct Plain
{
    bool inflated = false;
    QByteArray bytes;
    qint64 most = 0; // the most bytes any attempt made
};

Plain plainInflate(const QByteArray& body, bool gzip)
{
    Plain plain;
    z_stream stream{};
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK)
        return plain;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    bool retried = false;
    std::vector<unsigned char> chunk(40960);
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = uInt(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = qint64(chunk.size()) - stream.avail_out;
        plain.bytes.append(reinterpret_cast<const char*>(chunk.data()), int(produced));
        plain.most = qMax<qint64>(plain.most, plain.bytes.size());
        // More than any limit the target asks for: the answer is "too large" either way.
        if (plain.bytes.size() > 64 * 1024 * 1024)
            break;
        if (status == Z_OK)
            continue;
        if (status == Z_STREAM_END) {
            plain.inflated = true;
            break;
        }
        if (status == Z_DATA_ERROR && !retried && !gzip) {
            retried = true;
            inflateReset(&stream);
            plain.bytes.clear();
            static const unsigned char header[] = {0x78, 0x01};
            stream.next_in = const_cast<Bytef*>(header);
            stream.avail_in = sizeof(header);
            stream.next_out = chunk.data();
            stream.avail_out = uInt(chunk.size());
            if (inflate(&stream, Z_NO_FLUSH) != Z_OK)
                break;
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
            stream.avail_in = uInt(body.size());
            continue;
        }
        if (status == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0)
            plain.inflated = true;
        break;
    }
    inflateEnd(&stream);
    return plain;
}

// windowBits: 15 zlib, -15 raw deflate, 31 gzip.
QByteArray compress(const QByteArray& bytes, int windowBits, int level)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        kfuzz::fail(kTarget, "deflateInit2 failed");
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        kfuzz::fail(kTarget, "deflate did not finish");
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

const char* name(Result result)
{
    switch (result) {
    case Result::Inflated:
        return "inflated";
    case Result::TooLarge:
        return "too large";
    case Result::NotDeflate:
        return "not deflate";
    }
    return "?";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const uint8_t format = input.byte();
    const uint8_t limitByte = input.byte();
    QByteArray body = input.rest();
    bool gzip = format % 2 == 1;
    QByteArray plainText;
    const bool compressedHere = (format >> 1) % 4 != 0;
    if (compressedHere) {
        plainText = body;
        const int kind = (format >> 1) % 4; // 1 zlib, 2 raw deflate, 3 gzip
        gzip = kind == 3;
        body = compress(plainText, kind == 1 ? 15 : kind == 2 ? -15 : 31, (format >> 3) % 10);
        // Now and then damage it: cut it short, or change one byte.
        if (format & 0x40 && !body.isEmpty())
            body.truncate(int(kfuzz::hashOf(plainText) % uint32_t(body.size())));
        else if (format & 0x80 && !body.isEmpty()) {
            const int at = int(kfuzz::hashOf(plainText) % uint32_t(body.size()));
            body[at] = char(body.at(at) ^ char(1 + limitByte % 255));
        }
    }
    // Limits from none to more than the body can give, with small ones most likely.
    const qint64 limit = limitByte < 128 ? limitByte : limitByte < 224 ? qint64(limitByte - 127) * 512
                                                                         : qint64(64) * 1024 * 1024;

    QByteArray out("untouched");
    const Result result = KZembaCommonHttpAccess::inflateBody(body, out, limit, gzip);
    const Plain plain = plainInflate(body, gzip);
    const QString what = QStringLiteral("%1 (limit %2, gzip %3, body %4 bytes, plain way %5 with %6 bytes)")
                             .arg(QLatin1String(name(result)))
                             .arg(limit)
                             .arg(gzip)
                             .arg(body.size())
                             .arg(plain.inflated ? "inflated" : "failed")
                             .arg(plain.bytes.size());
    switch (result) {
    case Result::Inflated:
        if (!plain.inflated || out != plain.bytes)
            kfuzz::fail(kTarget, "inflated other bytes than zlib: " + what);
        if (out.size() > limit)
            kfuzz::fail(kTarget, "inflated past the limit: " + what);
        break;
    case Result::TooLarge:
        if (plain.most <= limit)
            kfuzz::fail(kTarget, "too large within the limit: " + what);
        if (out != "untouched")
            kfuzz::fail(kTarget, "the result was set: " + what);
        break;
    case Result::NotDeflate:
        if (plain.inflated && plain.bytes.size() <= limit)
            kfuzz::fail(kTarget, "not deflate, but zlib inflates it: " + what);
        if (out != "untouched")
            kfuzz::fail(kTarget, "the result was set: " + what);
        break;
    }
    if (compressedHere && !(format & 0xC0) && (result != Result::Inflated || out != plainText)
        && plainText.size() <= limit)
        kfuzz::fail(kTarget, "a body compressed here did not come back: " + what);
    return 0;
}
