#ifndef KZEMBA_NET_KHTTPBODYDECODER_H
#define KZEMBA_NET_KHTTPBODYDECODER_H

#include "kzembaplatform_export.h"

#include <QByteArray>
#include <QString>

#include <memory>

/// Decodes a gzip or deflate body as it arrives, in pieces of any size, and
/// gives out no more decoded bytes than the caller has room for, so that a body
/// that inflates a thousandfold still costs only what the caller takes. A
/// "deflate" body may be a zlib stream or bare deflate data (servers send
/// both). No I/O: bytes in, bytes out.
class KZEMBAPLATFORM_EXPORT KHttpBodyDecoder
{
public:
    // The decoder for a Content-Encoding; null for an encoding it does not know.
    static std::unique_ptr<KHttpBodyDecoder> forEncoding(const QByteArray& contentEncoding);

    ~KHttpBodyDecoder();
    KHttpBodyDecoder(const KHttpBodyDecoder&) = delete;
    KHttpBodyDecoder& operator=(const KHttpBodyDecoder&) = delete;

    // Decodes from `data` into `out`, at most `room` bytes; returns how many input bytes it
    // used, or -1 when the data is not what the encoding says. With no data it gives out what
    // it holds already (see hasPendingOutput()).
    qsizetype decode(const char* data, qsizetype size, QByteArray& out, qint64 room);
    // Decoded bytes wait for room: input that was taken has not all come out yet. The body is
    // complete only once they are out.
    bool hasPendingOutput() const { return m_outputPending || !m_pending.isEmpty(); }
    // The encoded stream has reached its end; later input is ignored.
    bool atEnd() const { return m_end; }
    qint64 decodedBytes() const { return m_decoded; }
    QString errorString() const { return m_error; }

    // A "deflate" body that fails before it decoded anything, within this many bytes, is read
    // again from its start as bare deflate data.
    static constexpr qsizetype kMaxRetryBytes = 64 * 1024;

private:
    struct Stream;
    explicit KHttpBodyDecoder(bool deflate);
    bool start(int windowBits);
    qsizetype inflateSome(const char* data, qsizetype size, QByteArray& out, qint64 room);

    std::unique_ptr<Stream> m_stream;
    bool m_deflate;
    bool m_triedRaw = false;
    bool m_outputPending = false;
    bool m_end = false;
    qint64 m_decoded = 0;
    qint64 m_consumed = 0;
    // What a "deflate" body gave before its first decoded byte, kept for a new start as bare
    // deflate data; once that start is made, what is still to go through it.
    QByteArray m_taken;
    QByteArray m_pending;
    QString m_error;
};

#endif
