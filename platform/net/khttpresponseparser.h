#ifndef KZEMBA_NET_KHTTPRESPONSEPARSER_H
#define KZEMBA_NET_KHTTPRESPONSEPARSER_H

#include "kzembaplatform_export.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

/// Reads one HTTP/1.x response as it arrives, in pieces of any size: the status
/// line, the header fields, then the body by its framing (Content-Length,
/// chunked, or up to the end of the connection). It knows a body that ended where
/// its framing says from one that was cut short: a connection that ends before
/// the declared length, or before the last chunk, fails the response whatever
/// had arrived. Interim (1xx) responses are read past. Decoded body bytes are
/// handed out only as far as the caller has room, so the caller decides how fast
/// the body is taken. No I/O and no Qt objects: bytes in, state out.
class KZEMBAPLATFORM_EXPORT KHttpResponseParser
{
public:
    enum class State
    {
        Head,   // status line and header fields
        Body,   // the head is complete; body bytes follow
        Done,   // the whole response has been read
        Failed, // malformed, over a limit, or cut short
    };

    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxHeaderCount = 256;
    static constexpr int kMaxLineBytes = 8 * 1024;

    // `noBody`: the answer to a HEAD request, which has none whatever its headers say.
    explicit KHttpResponseParser(bool noBody = false);

    // Takes bytes from `data` and returns how many it used. Decoded body bytes are
    // appended to `body`, at most `bodyRoom` of them. It stops early once the head is
    // complete (so that the caller can look at it before the body), when the room is
    // used up, and when the response is done; bytes after a done response belong to the
    // next one and are not used.
    qsizetype feed(const char* data, qsizetype size, QByteArray& body, qint64 bodyRoom);
    // The connection has ended: a body that runs to the end of the connection is
    // complete, anything unfinished has been cut short.
    void finish();

    State state() const { return m_state; }
    bool headComplete() const { return m_headDone; }
    QString errorString() const { return m_error; }

    int statusCode() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    // The minor version of HTTP/1.x.
    int minorVersion() const { return m_minor; }
    // The fields in the order received, names as sent.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The first field of that name in any letter case; null when absent.
    QByteArray header(const QByteArray& name) const;

    // The body's declared length; -1 when the body is not framed by a length.
    qint64 contentLength() const { return m_contentLength; }
    bool isChunked() const { return m_framing == Framing::Chunked; }
    // Body bytes handed out so far.
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Whether the connection may carry another request once this response is done.
    bool keepAlive() const;

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    qsizetype feedHead(const char* data, qsizetype size);
    qsizetype feedChunked(const char* data, qsizetype size, QByteArray& body, qint64 bodyRoom);
    bool parseHead();
    bool chooseFraming();
    // Takes one line (without its line end) into `line`; false while the line end has not come.
    bool takeLine(const char* data, qsizetype size, qsizetype& used, QByteArray& line);
    void fail(const QString& why);

    bool m_noBody;
    State m_state = State::Head;
    bool m_headDone = false;
    QString m_error;

    QByteArray m_head; // the head as received, until its blank line
    int m_status = 0;
    int m_minor = 1;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;

    Framing m_framing = Framing::None;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    ChunkStep m_chunkStep = ChunkStep::Size;
    QByteArray m_line; // a chunk-size or trailer line whose end has not come yet
    int m_trailerBytes = 0;
};

#endif
