#include "khttpbodydecoder.h"

#include <zlib.h>

#include <limits>
#include <utility>

namespace {
// The most one call decodes, however much room the caller has: no huge buffer at once.
constexpr qint64 kMaxPass = 256 * 1024;
} // namespace

struct KHttpBodyDecoder::Stream
{
    z_stream z{};
    bool open = false;
};

std::unique_ptr<KHttpBodyDecoder> KHttpBodyDecoder::forEncoding(const QByteArray& contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name != "gzip" && name != "x-gzip" && name != "deflate")
        return nullptr;
    std::unique_ptr<KHttpBodyDecoder> decoder(new KHttpBodyDecoder(name == "deflate"));
    // 15 + 32: a zlib or a gzip header, whichever comes.
    return decoder->start(15 + 32) ? std::move(decoder) : nullptr;
}

KHttpBodyDecoder::KHttpBodyDecoder(bool deflate)
    : m_stream(std::make_unique<Stream>())
    , m_deflate(deflate)
{
}

KHttpBodyDecoder::~KHttpBodyDecoder()
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
}

bool KHttpBodyDecoder::start(int windowBits)
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
    m_stream->z = z_stream{};
    m_stream->open = inflateInit2(&m_stream->z, windowBits) == Z_OK;
    return m_stream->open;
}

qsizetype KHttpBodyDecoder::decode(const char* data, qsizetype size, QByteArray& out, qint64 room)
{
    if (m_end)
        return size; // past the end of the encoded stream: nothing more to decode
    if (!m_stream->open)
        return -1;
    if (room <= 0 || (size <= 0 && !hasPendingOutput()))
        return 0;
    qint64 left = room;
    if (!m_pending.isEmpty()) {
        // The body's first bytes go through the new start before anything later.
        const int before = out.size();
        const qsizetype used = inflateSome(m_pending.constData(), m_pending.size(), out, left);
        if (used < 0)
            return -1;
        m_pending.remove(0, int(used));
        if (m_end)
            return size;
        left -= out.size() - before;
        if (!m_pending.isEmpty() || left <= 0)
            return 0;
    }
    return inflateSome(data, size, out, left);
}

qsizetype KHttpBodyDecoder::inflateSome(const char* data, qsizetype size, QByteArray& out, qint64 room)
{
    z_stream& z = m_stream->z;
    const qint64 pass = qMin(room, kMaxPass);
    const int before = out.size();
    out.resize(before + int(pass));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(qMin<qint64>(qMax<qsizetype>(size, 0), std::numeric_limits<uInt>::max()));
    z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    z.avail_out = uInt(pass);
    const uInt given = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    const qint64 produced = pass - z.avail_out;
    const qsizetype used = qsizetype(given - z.avail_in);
    out.resize(before + int(produced));
    // Whether the body fails before its first decoded byte does not depend on how it arrives,
    // so the bytes taken until then are kept: the new start sees the body from its beginning.
    const bool nothingDecoded = m_deflate && !m_triedRaw && m_decoded == 0 && produced == 0;
    if (status == Z_DATA_ERROR && nothingDecoded && m_consumed + used <= kMaxRetryBytes) {
        // "deflate" without the zlib header: bare deflate data, from the start again. The bytes
        // of earlier calls go through first; of this call's, the new start says how many it used.
        m_triedRaw = true;
        if (!start(-15))
            return -1;
        m_pending = std::exchange(m_taken, {});
        m_consumed = 0;
        return decode(data, size, out, room);
    }
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        m_error = QStringLiteral("the body does not decode as its Content-Encoding says");
        return -1;
    }
    if (nothingDecoded && m_consumed + used <= kMaxRetryBytes)
        m_taken.append(data, int(used));
    else
        m_taken.clear();
    m_end = status == Z_STREAM_END;
    // Output room ran out: zlib may hold decoded bytes of input it has taken.
    m_outputPending = !m_end && z.avail_out == 0;
    m_consumed += used;
    m_decoded += produced;
    return used;
}
