/*
 * Parses an HTTP/1.x answer incrementally: feed() first gathers the head up to its empty line,
 * then frames the body as none, Content-Length, chunked or until close, and copies body bytes out
 * only up to the room the caller gives. feed() returns how many input bytes it consumed, so bytes
 * it leaves must be offered again later. finish() is called when the connection ends and decides
 * whether what came is whole or a failure, and keepAlive() then says whether the connection may
 * carry another exchange. Any error moves the parser into a failed state that stays, keeping the
 * first reason given.
 */
#include "khttpresponseparser.h"

#include <cstring>

namespace {

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        // std::strchr also matches the terminating '\0' of its set, so isTokenChar('\0') is true
        // and the NUL has to be refused here.
        if (c == '\0' || !isTokenChar(c))
            return false;
    }
    return true;
}

QByteArray trimmedSpaces(const QByteArray& text)
{
    int from = 0;
    int to = text.size();
    // Only spaces and tabs are trimmed; a stray CR stays part of the value.
    while (from < to && (text.at(from) == ' ' || text.at(from) == '\t'))
        ++from;
    while (to > from && (text.at(to - 1) == ' ' || text.at(to - 1) == '\t'))
        --to;
    return text.mid(from, to - from);
}

// The comma-separated items of every field named `name`, trimmed and lower-cased.
QList<QByteArray> listItems(const QList<QPair<QByteArray, QByteArray>>& headers, const char* name)
{
    QList<QByteArray> items;
    for (const auto& header : headers) {
        if (qstricmp(header.first.constData(), name) != 0)
            continue;
        // "Keep-Alive, , close" yields "keep-alive" and "close"; empty items are dropped.
        for (const QByteArray& item : header.second.split(',')) {
            const QByteArray clean = trimmedSpaces(item).toLower();
            if (!clean.isEmpty())
                items.append(clean);
        }
    }
    return items;
}

} // namespace

KHttpResponseParser::KHttpResponseParser(bool noBody)
    : m_noBody(noBody)
{
}

QByteArray KHttpResponseParser::header(const QByteArray& name) const
{
    for (const auto& header : m_headers) {
        // The first field with that name wins, compared without case; an absent field gives a null
        // QByteArray.
        if (qstricmp(header.first.constData(), name.constData()) == 0)
            return header.second;
    }
    return QByteArray();
}

bool KHttpResponseParser::keepAlive() const
{
    // Only a finished answer whose own framing marked its end leaves the connection usable; a body
    // read until close used the connection up.
    if (m_state != State::Done || m_framing == Framing::UntilClose)
        return false;
    const QList<QByteArray> connection = listItems(m_headers, "connection");
    if (connection.contains("close"))
        return false;
    // HTTP/1.1 connections persist by default, HTTP/1.0 ones only with an explicit keep-alive.
    return m_minor >= 1 || connection.contains("keep-alive");
}

void KHttpResponseParser::fail(const QString& why)
{
    // A later failure never overwrites the first reason.
    if (m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_error = why;
    m_line.clear();
}

qsizetype KHttpResponseParser::feed(const char* data, qsizetype size, QByteArray& body, qint64 bodyRoom)
{
    if (m_state == State::Head)
        return feedHead(data, size);
    // Done and Failed consume nothing and return 0.
    if (m_state != State::Body || size <= 0)
        return 0;
    switch (m_framing) {
    case Framing::Length: {
        // The least of input, remaining length and room, with negative room counted as 0: size
        // 100, remaining 40, room 1000 takes 40, reaches Done and leaves 60 bytes unconsumed.
        const qsizetype take = qsizetype(qMin<qint64>(qMin<qint64>(size, m_remaining), qMax<qint64>(bodyRoom, 0)));
        body.append(data, int(take));
        m_remaining -= take;
        m_bodyBytes += take;
        if (m_remaining == 0)
            m_state = State::Done;
        return take;
    }
    case Framing::UntilClose: {
        // This framing never reaches Done here; only finish() ends it when the connection closes.
        const qsizetype take = qsizetype(qMin<qint64>(size, qMax<qint64>(bodyRoom, 0)));
        body.append(data, int(take));
        m_bodyBytes += take;
        return take;
    }
    case Framing::Chunked:
        return feedChunked(data, size, body, bodyRoom);
    case Framing::None:
        break;
    }
    return 0;
}

qsizetype KHttpResponseParser::feedHead(const char* data, qsizetype size)
{
    qsizetype used = 0;
    // Blank lines before a status line are left over from an earlier answer: skip them.
    if (m_head.isEmpty()) {
        // Skipped only while nothing of the head is held yet; the skipped bytes still count as
        // used.
        while (used < size && (data[used] == '\r' || data[used] == '\n'))
            ++used;
    }
    const qsizetype before = m_head.size();
    // At most one byte past kMaxHeadBytes is kept, enough to detect an oversized head; input
    // beyond that is left unconsumed.
    const qsizetype take = qMin<qsizetype>(size - used, kMaxHeadBytes + 1 - before);
    m_head.append(data + used, int(take));

    // The head ends with an empty line: an LF after LF, or after CR LF. Only the new bytes
    // (with the two before them) can complete it.
    qsizetype end = -1;
    const char* const begin = m_head.constData();
    // Starting two bytes back finds a terminator split across feeds, such as "\r\n\r" held from
    // before and "\n" arriving now.
    const char* p = begin + qMax<qsizetype>(before - 2, 0);
    const char* const last = begin + m_head.size();
    while (p < last) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(last - p)));
        if (!lf)
            break;
        const qsizetype at = lf - begin;
        if ((at >= 1 && begin[at - 1] == '\n') || (at >= 2 && begin[at - 1] == '\r' && begin[at - 2] == '\n')) {
            end = at + 1;
            break;
        }
        p = lf + 1;
    }
    if (end < 0) {
        if (m_head.size() > kMaxHeadBytes)
            fail(QStringLiteral("response head larger than %1 bytes").arg(kMaxHeadBytes));
        return used + take;
    }
    // Only the new bytes up to the terminator count: with 50 bytes held and the head ending at 70,
    // this feed uses 20 (plus any skipped blank lines) and the rest is left for the body.
    used += end - before;
    m_head.truncate(int(end));
    if (!parseHead())
        return used;
    m_head.clear();
    // A 1xx answer is interim: its head is dropped and the state stays Head so the next feed reads
    // the real answer, except 101, after which the connection no longer speaks HTTP.
    if (m_status >= 100 && m_status < 200) {
        if (m_status == 101) {
            fail(QStringLiteral("the server switched protocols"));
            return used;
        }
        // An interim answer: the real one follows.
        m_headers.clear();
        m_reason.clear();
        m_status = 0;
        return used;
    }
    m_headDone = true;
    // When the framing is rejected, the state is already Failed.
    if (chooseFraming())
        m_state = m_framing == Framing::None ? State::Done : State::Body;
    return used;
}

bool KHttpResponseParser::parseHead()
{
    // Splitting on LF and chopping CR accepts both line endings.
    QList<QByteArray> lines = m_head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        fail(QStringLiteral("empty response head"));
        return false;
    }

    const QByteArray statusLine = lines.takeFirst();
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine.at(7) < '0' || statusLine.at(7) > '9'
        || statusLine.at(8) != ' ') {
        fail(QStringLiteral("not an HTTP/1 status line"));
        return false;
    }
    int status = 0;
    for (int i = 9; i < 12; ++i) {
        const char c = statusLine.at(i);
        if (c < '0' || c > '9') {
            fail(QStringLiteral("bad status code"));
            return false;
        }
        status = status * 10 + (c - '0');
    }
    // A fourth digit, as in "HTTP/1.1 2000", is refused.
    if (statusLine.size() > 12 && statusLine.at(12) != ' ') {
        fail(QStringLiteral("bad status code"));
        return false;
    }
    m_minor = statusLine.at(7) - '0';
    m_status = status;
    m_reason = statusLine.mid(13);

    m_headers.clear();
    for (const QByteArray& line : qAsConst(lines)) {
        if (line.startsWith(' ') || line.startsWith('\t')) {
            // A folded continuation of the previous field.
            if (m_headers.isEmpty()) {
                fail(QStringLiteral("malformed header field"));
                return false;
            }
            // A folded line joins the previous value after a single space.
            m_headers.last().second += ' ' + trimmedSpaces(line);
            continue;
        }
        const int colon = line.indexOf(':');
        // A missing colon or one at position 0 leaves an empty name, which isToken refuses; so
        // does a space before the colon.
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        if (!isToken(name)) {
            fail(QStringLiteral("malformed header field"));
            return false;
        }
        if (m_headers.size() >= kMaxHeaderCount) {
            fail(QStringLiteral("more than %1 header fields").arg(kMaxHeaderCount));
            return false;
        }
        m_headers.append({name, trimmedSpaces(line.mid(colon + 1))});
    }
    return true;
}

bool KHttpResponseParser::chooseFraming()
{
    m_contentLength = -1;
    // These answers have no body whatever their headers say.
    if (m_noBody || m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        return true;
    }
    QList<QByteArray> codings = listItems(m_headers, "transfer-encoding");
    // The last coding decides: "gzip, chunked" is chunked, "chunked, gzip" runs until close.
    codings.removeAll("identity");
    if (!codings.isEmpty()) {
        // A length next to a transfer coding is not to be trusted; the coding frames the body.
        m_framing = codings.last() == "chunked" ? Framing::Chunked : Framing::UntilClose;
        // Chunked parsing always starts at a chunk-size line.
        m_chunkStep = ChunkStep::Size;
        return true;
    }
    const QList<QByteArray> lengths = listItems(m_headers, "content-length");
    if (lengths.isEmpty()) {
        m_framing = Framing::UntilClose;
        return true;
    }
    for (const QByteArray& length : lengths) {
        // Every value must equal the first and be at most 18 decimal digits, so toLongLong cannot
        // overflow: "10, 10" passes, "10, 12" fails.
        bool digits = !length.isEmpty() && length.size() <= 18 && length == lengths.first();
        for (char c : length)
            digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            fail(QStringLiteral("bad Content-Length"));
            return false;
        }
    }
    m_contentLength = lengths.first().toLongLong();
    m_remaining = m_contentLength;
    // A zero length means no body, so feedHead moves straight to Done.
    m_framing = m_contentLength == 0 ? Framing::None : Framing::Length;
    return true;
}

bool KHttpResponseParser::takeLine(const char* data, qsizetype size, qsizetype& used, QByteArray& line)
{
    const char* const from = data + used;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', size_t(size - used)));
    const qsizetype piece = lf ? lf - from : size - used;
    // The limit counts held bytes plus this piece before appending; the LF and a trailing CR are
    // not yet removed from the piece count.
    if (m_line.size() + piece > kMaxLineBytes) {
        fail(QStringLiteral("line of the chunked body longer than %1 bytes").arg(kMaxLineBytes));
        return false;
    }
    m_line.append(from, int(piece));
    used += piece;
    // Without an LF the partial line stays in m_line and all input is used; the next feed
    // continues it.
    if (!lf)
        return false;
    ++used; // the LF
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    line = m_line;
    m_line.clear();
    return true;
}

qsizetype KHttpResponseParser::feedChunked(const char* data, qsizetype size, QByteArray& body, qint64 bodyRoom)
{
    qsizetype used = 0;
    QByteArray line;
    while (used < size && m_state == State::Body) {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            if (!takeLine(data, size, used, line))
                return used;
            const int extension = line.indexOf(';');
            const QByteArray digits = trimmedSpaces(extension >= 0 ? line.left(extension) : line);
            // Anything after ';' is a chunk extension and ignored; at most 15 hex digits keeps the
            // size within 60 bits.
            bool ok = !digits.isEmpty() && digits.size() <= 15;
            for (char c : digits)
                ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
            if (!ok) {
                fail(QStringLiteral("bad chunk size"));
                return used;
            }
            m_remaining = digits.toLongLong(nullptr, 16);
            // A zero-size chunk is the last one; trailer lines follow until an empty line.
            m_chunkStep = m_remaining == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            m_trailerBytes = 0;
            break;
        }
        case ChunkStep::Data: {
            const qsizetype take =
                qsizetype(qMin<qint64>(qMin<qint64>(size - used, m_remaining), qMax<qint64>(bodyRoom, 0)));
            if (take <= 0)
                return used;
            body.append(data + used, int(take));
            used += take;
            bodyRoom -= take;
            m_remaining -= take;
            m_bodyBytes += take;
            if (m_remaining == 0)
                m_chunkStep = ChunkStep::DataEnd;
            break;
        }
        case ChunkStep::DataEnd:
            if (!takeLine(data, size, used, line))
                return used;
            // After the chunk's bytes only an empty line may follow; anything else means the chunk
            // ran past its declared size.
            if (!line.isEmpty()) {
                fail(QStringLiteral("chunk data longer than its size"));
                return used;
            }
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer:
            if (!takeLine(data, size, used, line))
                return used;
            // Trailer fields are counted toward the head limit and discarded.
            if (line.isEmpty()) {
                m_state = State::Done;
                return used;
            }
            m_trailerBytes += line.size();
            if (m_trailerBytes > kMaxHeadBytes) {
                fail(QStringLiteral("trailer larger than %1 bytes").arg(kMaxHeadBytes));
                return used;
            }
            break;
        }
    }
    return used;
}

void KHttpResponseParser::finish()
{
    switch (m_state) {
    case State::Head:
        fail(m_head.isEmpty() ? QStringLiteral("connection closed before an answer")
                              : QStringLiteral("connection closed inside the answer's head"));
        return;
    case State::Body:
        // Here the close itself marks the body's end.
        if (m_framing == Framing::UntilClose) {
            m_state = State::Done;
        } else if (m_framing == Framing::Chunked && m_chunkStep == ChunkStep::Trailer) {
            // The last chunk came; only the end of its (empty) trailer is missing. The body is whole.
            m_state = State::Done;
        } else if (m_framing == Framing::Chunked) {
            fail(QStringLiteral("connection closed before the last chunk, after %1 body bytes").arg(m_bodyBytes));
        } else {
            // A short Content-Length body fails, for example "connection closed after 40 of 100
            // body bytes".
            fail(QStringLiteral("connection closed after %1 of %2 body bytes").arg(m_bodyBytes).arg(m_contentLength));
        }
        return;
    case State::Done:
    case State::Failed:
        return;
    }
}
