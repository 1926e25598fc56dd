#include "kzembaeventstreamparser.h"

#include <cstring>

namespace {

const char* findByte(const char* from, const char* end, char byte)
{
    const void* hit = std::memchr(from, byte, static_cast<size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

} // namespace

namespace {

// Buffers up to this size keep their room between events and lines; a larger one (a long
// event) goes back, so that one long event does not hold its memory for the stream's life.
constexpr int kKeptRoom = 16 * 1024;

// Empties `bytes` and keeps its room when that is small.
void empty(QByteArray& bytes)
{
    if (bytes.capacity() > kKeptRoom)
        bytes = QByteArray();
    else
        bytes.resize(0);
}

void setBytes(QByteArray& bytes, const char* data, qsizetype size)
{
    empty(bytes);
    bytes.append(data, int(size));
}

} // namespace

KZembaEventStreamParser::KZembaEventStreamParser(qsizetype maxBufferedBytes)
    : m_maxBuffered(maxBufferedBytes)
{
    // Reserved room is kept when emptied: an event's fields reuse it.
    m_line.reserve(1024);
    m_data.reserve(1024);
    m_type.reserve(64);
    m_lastId.reserve(64);
}

bool KZembaEventStreamParser::feed(const char* data, qsizetype size)
{
    if (m_overflow)
        return false;
    const char* p = data;
    const char* const end = data + size;
    if (m_skipLf && p < end) {
        // The CR that ended the last chunk and this LF are one line end.
        if (*p == '\n')
            ++p;
        m_skipLf = false;
    }
    // The next CR and LF are each searched once and remembered until passed, so neither
    // search runs over the same bytes twice.
    const char* nextCr = findByte(p, end, '\r');
    const char* nextLf = findByte(p, end, '\n');
    while (p < end) {
        if (nextCr < p)
            nextCr = findByte(p, end, '\r');
        if (nextLf < p)
            nextLf = findByte(p, end, '\n');
        const char* lineEnd = nextCr < nextLf ? nextCr : nextLf;
        if (lineEnd == end)
            break;
        if (m_line.isEmpty()) {
            processLine(p, lineEnd - p);
        } else {
            m_line.append(p, int(lineEnd - p));
            processLine(m_line.constData(), m_line.size());
            empty(m_line);
        }
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
            if (p == end)
                m_skipLf = true;
            else if (*p == '\n')
                ++p;
        }
    }
    if (p < end)
        m_line.append(p, int(end - p));
    if (m_line.size() + m_data.size() > m_maxBuffered) {
        m_overflow = true;
        m_line = QByteArray();
        m_data = QByteArray();
    }
    return !m_overflow;
}

QVector<KZembaEventStreamParser::Event> KZembaEventStreamParser::takeEvents()
{
    QVector<Event> events;
    events.swap(m_events);
    return events;
}

void KZembaEventStreamParser::processLine(const char* line, qsizetype size)
{
    if (m_firstLine) {
        m_firstLine = false;
        if (size >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
            line += 3;
            size -= 3;
        }
    }
    if (size == 0) {
        dispatch();
        return;
    }
    if (line[0] == ':')
        return; // comment
    const char* colon = static_cast<const char*>(std::memchr(line, ':', static_cast<size_t>(size)));
    const qsizetype nameLength = colon ? colon - line : size;
    const char* value = colon ? colon + 1 : line + size;
    if (value < line + size && *value == ' ')
        ++value;
    const qsizetype valueLength = line + size - value;
    const auto isField = [line, nameLength](const char* name, qsizetype length) {
        return length == nameLength && std::memcmp(line, name, size_t(nameLength)) == 0;
    };

    if (isField("data", 4)) {
        m_data.append(value, int(valueLength));
        m_data.append('\n');
    } else if (isField("event", 5)) {
        setBytes(m_type, value, valueLength);
    } else if (isField("id", 2)) {
        if (!std::memchr(value, '\0', size_t(valueLength)) && (m_lastId.size() != valueLength
                || std::memcmp(m_lastId.constData(), value, size_t(valueLength)) != 0)) {
            setBytes(m_lastId, value, valueLength);
            m_lastIdText.clear();
            m_lastIdTextValid = false;
        }
    } else if (isField("retry", 5)) {
        if (valueLength == 0 || valueLength > 18)
            return;
        qint64 retry = 0;
        for (qsizetype i = 0; i < valueLength; ++i) {
            if (value[i] < '0' || value[i] > '9')
                return;
            retry = retry * 10 + (value[i] - '0');
        }
        m_retry = retry;
    }
}

void KZembaEventStreamParser::dispatch()
{
    if (m_data.isEmpty()) {
        empty(m_type);
        return;
    }
    m_data.chop(1); // the LF after the last data line
    Event event;
    // A stream's events mostly share their type, and an id carries over: their texts are
    // made when they change and shared after.
    if (m_type != m_typeBytes || m_typeText.isNull()) {
        setBytes(m_typeBytes, m_type.constData(), m_type.size());
        m_typeText = m_type.isEmpty() ? QStringLiteral("message") : QString::fromUtf8(m_type);
    }
    if (!m_lastIdTextValid) {
        m_lastIdText = QString::fromUtf8(m_lastId);
        m_lastIdTextValid = true;
    }
    event.type = m_typeText;
    event.id = m_lastIdText;
    event.data = QString::fromUtf8(m_data);
    m_events.append(std::move(event));
    empty(m_data);
    empty(m_type);
}
