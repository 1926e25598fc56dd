/*
 * Serves one TCP client as a small HTTP/1.x state machine. Incoming bytes are appended to a
 * buffer, and process() runs step() until no handler can progress, moving from Head through Body
 * or the chunk states to Answering, where dispatch() reports the request. answer() then writes the
 * reply at once, after the delay timer, or chunk by chunk through sendNextChunk(), which is driven
 * by the chunk timer and bytesWritten. A finished reply returns to Head for the next request, or
 * moves to Closing. In Closing the send side is shut once output drains, a linger timer then calls
 * drop(), and onDisconnected() stops every timer and schedules deletion.
 */
#include "ktesthttpconnection.h"

#include <QTcpSocket>

#include <cctype>
#include <sys/socket.h>

namespace {

// Bounds that keep a broken or hostile client from growing the buffers without end.
constexpr int kMaxHeadSize = 64 * 1024;
// Bounds a chunk-size line or trailer line while no LF has arrived yet.
constexpr int kMaxLineSize = 8 * 1024;
// Caps both a Content-Length value and the running total of chunk sizes.
constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;
// How long a closing connection waits for the client to close its side.
constexpr int kLingerMs = 2000;

bool isTokenChar(char c)
{
    // Accepts exactly the HTTP token characters, so space and control bytes fail.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool hasToken(const QByteArray& list, const char* token)
{
    // Matches whole comma-separated items, ignoring case and surrounding spaces. "keep-alive,
    // Close" holds "close", while "closed" does not.
    for (const QByteArray& item : list.split(',')) {
        if (qstricmp(item.trimmed().constData(), token) == 0)
            return true;
    }
    return false;
}

// Takes one line ending in LF (a CR before it is dropped); null when no whole line is there.
QByteArray takeLine(QByteArray& buffer)
{
    const int end = buffer.indexOf('\n');
    if (end < 0)
        return QByteArray();
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty line comes back as a non-null "" so callers can tell it from the null that means no
    // complete line yet.
    return line.isNull() ? QByteArray("") : line;
}

} // namespace

KTestHttpConnection::KTestHttpConnection(QTcpSocket* socket, int id, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
{
    // The socket becomes a child and dies with this object. m_socket is a QPointer and turns null
    // if the socket goes first.
    socket->setParent(this);
    m_delayTimer.setSingleShot(true);
    m_chunkTimer.setSingleShot(true);
    m_lingerTimer.setSingleShot(true);
    m_lingerTimer.setInterval(kLingerMs);
    connect(&m_delayTimer, &QTimer::timeout, this, &KTestHttpConnection::writeAnswer);
    connect(&m_chunkTimer, &QTimer::timeout, this, &KTestHttpConnection::sendNextChunk);
    connect(&m_lingerTimer, &QTimer::timeout, this, &KTestHttpConnection::drop);
    connect(socket, &QTcpSocket::bytesWritten, this, &KTestHttpConnection::onBytesWritten);
    connect(socket, &QTcpSocket::readyRead, this, &KTestHttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &KTestHttpConnection::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    // Bytes may have arrived before the server took the socket.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &KTestHttpConnection::onReadyRead);
}

KTestHttpConnection::~KTestHttpConnection()
{
    // The socket aborts in its destructor; nothing of this half-destroyed object may hear it.
    if (m_socket)
        m_socket->disconnect(this);
}

void KTestHttpConnection::answer(const KTestHttpAnswer& answer)
{
    if (m_state != State::Answering)
        return;
    m_answer = answer;
    // The connection closes after this answer if the client asked, the answer is marked to close,
    // or the test scripted a Connection header naming close. writeAnswer() and finishAnswer() both
    // read this flag.
    m_closeAfter = m_clientWantsClose || answer.closesConnection() || hasToken(answer.header("Connection"), "close");
    // m_requestsSeen already counts the current request, so a value above 1 means this connection
    // carried an earlier one.
    if (answer.dropsIfReused() && m_requestsSeen > 1) {
        closeGracefully();
        return;
    }
    // The state stays Answering with no timer running, so nothing is written and later client
    // bytes are buffered but not parsed.
    if (answer.neverAnswers())
        return;
    if (answer.delay() > 0)
        m_delayTimer.start(answer.delay());
    else
        writeAnswer();
}

void KTestHttpConnection::pushChunk(const QByteArray& chunk)
{
    if (!isOpenStream())
        return;
    m_pendingChunks.append(chunk);
    // While the interval timer runs, the chunk waits in the queue for that timer's
    // sendNextChunk().
    if (!m_chunkTimer.isActive())
        sendNextChunk();
}

void KTestHttpConnection::finishStream()
{
    if (!isOpenStream())
        return;
    // Clearing the flag lets sendNextChunk() write the terminating chunk once the queue is empty.
    m_streamOpen = false;
    if (!m_chunkTimer.isActive())
        sendNextChunk();
}

void KTestHttpConnection::drop()
{
    if (m_state == State::Closed)
        return;
    if (m_socket)
        m_socket->abort();
    onDisconnected(); // abort() stays silent when the socket was no longer connected
}

void KTestHttpConnection::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray data = m_socket->readAll();
    // Bytes are reported even in Closing, where they are then thrown away.
    emit bytesReceived(data);
    if (m_state == State::Closing || m_state == State::Closed)
        return;
    m_buffer.append(data);
    process();
}

void KTestHttpConnection::onDisconnected()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_delayTimer.stop();
    m_chunkTimer.stop();
    m_lingerTimer.stop();
    m_pendingChunks.clear();
    m_streaming = false;
    m_streamOpen = false;
    m_buffer.clear();
    deleteLater();
}

void KTestHttpConnection::process()
{
    // Answers written synchronously come back here; the running loop picks up the next request.
    if (m_processing)
        return;
    m_processing = true;
    // Each handler returns false when it needs more bytes or the request is being answered or
    // closed.
    while (step()) {
    }
    m_processing = false;
}

bool KTestHttpConnection::step()
{
    switch (m_state) {
    case State::Head:
        return readHead();
    case State::Body:
        return readBody();
    case State::ChunkSize:
        return readChunkSize();
    case State::ChunkData:
        return readChunkData();
    case State::Trailer:
        return readTrailer();
    case State::Answering:
    case State::Closing:
    case State::Closed:
        return false;
    }
    return false;
}

bool KTestHttpConnection::readHead()
{
    // Empty lines before a request line are tolerated, as clients may send them after a body.
    while (m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n'))
        m_buffer.remove(0, m_buffer.startsWith('\n') ? 1 : 2);

    int end = -1;
    int separator = 0;
    const int crlf = m_buffer.indexOf("\r\n\r\n");
    const int lf = m_buffer.indexOf("\n\n");
    // The earlier of the two terminators ends the head. For "GET / HTTP/1.1\nA: b\n\n" only LF-LF
    // is found at 19, so the head is the first 19 bytes and 21 are removed.
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        end = crlf;
        separator = 4;
    } else if (lf >= 0) {
        end = lf;
        separator = 2;
    }
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadSize)
            fail();
        return false;
    }
    if (end > kMaxHeadSize) {
        fail();
        return false;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + separator);
    if (!parseHead(head)) {
        fail();
        return false;
    }

    const QByteArray transferEncoding = m_request.header("Transfer-Encoding");
    const QList<QByteArray> lengths = m_request.headerValues("Content-Length");
    // Transfer-Encoding wins over Content-Length, and any value but exactly chunked, such as
    // "gzip, chunked", gets a 400.
    if (!transferEncoding.isNull()) {
        if (qstricmp(transferEncoding.trimmed().constData(), "chunked") != 0) {
            fail();
            return false;
        }
        m_state = State::ChunkSize;
        return true;
    }
    if (!lengths.isEmpty()) {
        // Content-Length must be plain digits, repeated header lines must carry the same text, and
        // the value must not exceed kMaxBodySize. "5" with "5" passes, while "5" with "6" or "5,
        // 5" fails. Overflow in toLongLong also clears ok.
        const QByteArray text = lengths.first().trimmed();
        bool ok = !text.isEmpty();
        for (char c : text)
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? text.toLongLong(&ok) : -1;
        for (const QByteArray& other : lengths)
            ok = ok && other.trimmed() == text;
        if (!ok || length > kMaxBodySize) {
            fail();
            return false;
        }
        m_remaining = length;
        m_state = State::Body;
        return true;
    }
    // With no body framing the body is empty and the request is reported at once.
    dispatch();
    return true;
}

bool KTestHttpConnection::parseHead(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const QList<QByteArray> parts = lines.takeFirst().split(' ');
    // The request line is split on single spaces, so a doubled space fails too. The target must
    // start with '/' and hold no space, control byte or DEL.
    if (parts.size() != 3 || !isToken(parts.at(0)) || !parts.at(1).startsWith('/'))
        return false;
    for (char c : parts.at(1)) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    }
    const QByteArray version = parts.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;

    m_request = KTestHttpRequest();
    m_request.setRequestLine(parts.at(0), parts.at(1), version);
    m_request.setConnectionId(m_id);
    for (const QByteArray& line : qAsConst(lines)) {
        // Folded continuation lines are obsolete and refused, as are names with spaces.
        const int colon = line.indexOf(':');
        // A folded line starts with whitespace, which is not a token character, so it fails here
        // like a line without a colon.
        if (colon <= 0 || !isToken(line.left(colon)))
            return false;
        m_request.addHeader(line.left(colon), line.mid(colon + 1).trimmed());
    }

    const QByteArray connection = m_request.header("Connection");
    // HTTP/1.0 closes unless the client asked for keep-alive, and HTTP/1.1 stays open unless it
    // asked to close.
    m_clientWantsClose = version == "HTTP/1.0" ? !hasToken(connection, "keep-alive") : hasToken(connection, "close");
    m_bodySize = 0;
    return true;
}

bool KTestHttpConnection::takeBodyBytes()
{
    if (m_remaining <= 0)
        return true;
    // With 10 bytes expected and 4 buffered, 4 move over, 6 remain and false is returned.
    const int take = static_cast<int>(qMin<qint64>(m_remaining, m_buffer.size()));
    m_request.appendBody(m_buffer.left(take));
    m_buffer.remove(0, take);
    m_remaining -= take;
    return m_remaining == 0;
}

bool KTestHttpConnection::readBody()
{
    if (!takeBodyBytes())
        return false;
    dispatch();
    return true;
}

bool KTestHttpConnection::readChunkSize()
{
    const QByteArray line = takeLine(m_buffer);
    if (line.isNull()) {
        if (m_buffer.size() > kMaxLineSize)
            fail();
        return false;
    }
    QByteArray text = line;
    const int extension = text.indexOf(';');
    if (extension >= 0)
        text.truncate(extension);
    text = text.trimmed();
    // At most 15 hex digits keep the size below 2^60, so the sum with the running total cannot
    // overflow. "1a;name=x" parses as 26.
    bool ok = !text.isEmpty() && text.size() <= 15;
    for (char c : text)
        ok = ok && isxdigit(static_cast<unsigned char>(c));
    const qint64 size = ok ? text.toLongLong(&ok, 16) : -1;
    if (!ok || m_bodySize + size > kMaxBodySize) {
        fail();
        return false;
    }
    m_bodySize += size;
    m_remaining = size;
    m_state = size == 0 ? State::Trailer : State::ChunkData;
    return true;
}

bool KTestHttpConnection::readChunkData()
{
    if (!takeBodyBytes())
        return false;
    // The chunk's data must be followed by its line end.
    if (m_buffer.startsWith("\r\n")) {
        m_buffer.remove(0, 2);
    } else if (m_buffer.startsWith('\n')) {
        m_buffer.remove(0, 1);
    } else if (m_buffer.isEmpty() || m_buffer == "\r") {
        return false;
    } else {
        fail();
        return false;
    }
    m_state = State::ChunkSize;
    return true;
}

bool KTestHttpConnection::readTrailer()
{
    // Trailer fields are read past and not recorded; an empty line ends the request.
    const QByteArray line = takeLine(m_buffer);
    if (line.isNull()) {
        if (m_buffer.size() > kMaxLineSize)
            fail();
        return false;
    }
    if (line.isEmpty())
        dispatch();
    return true;
}

void KTestHttpConnection::dispatch()
{
    // State becomes Answering before the signal, so an answer() call made during it is accepted.
    ++m_requestsSeen;
    m_state = State::Answering;
    m_answer = KTestHttpAnswer();
    emit requestReceived(m_request);
}

void KTestHttpConnection::writeAnswer()
{
    if (m_state != State::Answering)
        return;
    const KTestHttpAnswer& answer = m_answer;
    const int status = answer.statusCode();
    const bool isHead = m_request.method() == "HEAD";
    // Bodies are never sent for 1xx, 204 and 304, so chunks and body are ignored, and neither
    // Content-Length nor Transfer-Encoding is added.
    const bool noContent = status / 100 == 1 || status == 204 || status == 304;
    const bool chunked = answer.isChunked() && !noContent;
    const QByteArray body = chunked || noContent ? QByteArray() : answer.encodedBody();
    // Truncation applies only to a fixed-length body. With a 100-byte encoded body and dropAfter
    // 40, Content-Length says 100, 40 bytes go out and the connection closes. With dropAfter 100
    // the whole body is sent.
    const bool dropping = !chunked && !noContent && !isHead && answer.dropAfter() >= 0 && answer.dropAfter() < body.size();

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + answer.reasonPhrase() + "\r\n";
    for (const auto& header : answer.headers())
        head += header.first + ": " + header.second + "\r\n";
    // The server's own framing headers, unless the test scripted its own.
    auto add = [&](const QByteArray& name, const QByteArray& value) {
        if (!answer.hasHeader(name))
            head += name + ": " + value + "\r\n";
    };
    if (answer.hasContentEncoding())
        add("Content-Encoding", answer.contentEncoding());
    if (chunked)
        add("Transfer-Encoding", "chunked");
    else if (!noContent)
        add("Content-Length", QByteArray::number(body.size()));
    // An HTTP/1.0 client needs an explicit keep-alive to keep the connection.
    if (m_closeAfter)
        add("Connection", "close");
    else if (m_request.version() == "HTTP/1.0")
        add("Connection", "keep-alive");
    head += "\r\n";

    if (isHead || noContent) {
        write(head);
        finishAnswer();
    } else if (chunked) {
        write(head);
        // Chunks are sent uncompressed whatever the encoding. Repeats go out before this queue.
        m_pendingChunks = answer.chunks();
        m_repeatLeft = answer.repeatCount();
        m_streaming = true;
        m_streamOpen = answer.keepsOpen();
        sendNextChunk();
    } else if (dropping) {
        write(head + body.left(answer.dropAfter()));
        closeGracefully();
    } else {
        write(head + body);
        finishAnswer();
    }
}

void KTestHttpConnection::sendNextChunk()
{
    if (!m_streaming || m_state != State::Answering)
        return;
    if (m_repeatLeft > 0) {
        // As fast as the client reads, but never more than about a megabyte held here.
        const QByteArray& chunk = m_answer.repeatedChunk();
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        // As the socket drains, onBytesWritten() calls back here to refill it.
        while (m_repeatLeft > 0 && m_socket && m_socket->bytesToWrite() < 1024 * 1024) {
            write(framed);
            --m_repeatLeft;
        }
        if (m_repeatLeft > 0)
            return; // onBytesWritten() goes on
    }
    if (!m_pendingChunks.isEmpty()) {
        const QByteArray chunk = m_pendingChunks.takeFirst();
        // An empty chunk would end the stream, so it is simply not sent.
        if (!chunk.isEmpty())
            write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        // Remaining chunks wait for the timer, even at 0 ms, so each goes out in its own
        // event-loop turn.
        if (!m_pendingChunks.isEmpty()) {
            m_chunkTimer.start(m_answer.chunkInterval());
            return;
        }
    }
    // An open stream idles here until pushChunk() or finishStream() calls back.
    if (m_streamOpen)
        return;
    m_streaming = false;
    if (m_answer.omitsLastChunk()) {
        closeGracefully();
        return;
    }
    write("0\r\n\r\n");
    finishAnswer();
}

void KTestHttpConnection::onBytesWritten()
{
    if (m_streaming && m_repeatLeft > 0 && !m_chunkTimer.isActive())
        sendNextChunk();
    shutdownWhenWritten();
}

void KTestHttpConnection::finishAnswer()
{
    if (m_state != State::Answering)
        return;
    // Otherwise the parser resets, and process() reads any next request already buffered.
    if (m_closeAfter) {
        closeGracefully();
        return;
    }
    m_state = State::Head;
    m_request = KTestHttpRequest();
    process();
}

void KTestHttpConnection::fail()
{
    static const QByteArray text = "bad request\n";
    write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size())
          + "\r\nConnection: close\r\n\r\n" + text);
    closeGracefully();
}

void KTestHttpConnection::closeGracefully()
{
    if (m_state == State::Closed || m_state == State::Closing)
        return;
    m_state = State::Closing;
    // Unparsed bytes, including any further requests, are discarded.
    m_buffer.clear();
    shutdownWhenWritten();
}

void KTestHttpConnection::shutdownWhenWritten()
{
    // Closing at once would answer what the client still sends with a reset, which can wipe
    // out the answer before the client reads it. So the sending side is shut once everything
    // is out, and whatever still arrives is read and thrown away until the client closes.
    if (m_state != State::Closing || m_lingerTimer.isActive() || !m_socket)
        return;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        drop();
        return;
    }
    if (m_socket->bytesToWrite() > 0)
        return;
    ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
    m_lingerTimer.start();
}

void KTestHttpConnection::write(const QByteArray& data)
{
    // Writes made when the socket is not connected are discarded without notice.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(data);
}
