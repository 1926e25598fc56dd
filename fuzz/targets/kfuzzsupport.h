#ifndef KZEMBA_FUZZ_KFUZZSUPPORT_H
#define KZEMBA_FUZZ_KFUZZSUPPORT_H

// What the fuzz targets share: reading an input field by field, cutting a stream into
// pieces, and failing loudly. A target fails with abort(), so that libFuzzer (or the replay
// test) stops at once and names the input.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kfuzz {

[[noreturn]] inline void fail(const char* target, const QString& what)
{
    std::fprintf(stderr, "FUZZ FINDING (%s): %s\n", target, what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// Takes an input apart from the front: a few selector bytes, then the rest.
class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data))
        , m_size(size)
    {
    }

    size_t left() const { return m_size - m_pos; }
    // 0 when the input is used up.
    uint8_t byte() { return m_pos < m_size ? uint8_t(m_data[m_pos++]) : 0; }
    QByteArray rest()
    {
        const QByteArray bytes(m_data + m_pos, int(m_size - m_pos));
        m_pos = m_size;
        return bytes;
    }
    // The bytes up to the next `separator` (not included), or the rest.
    QByteArray until(char separator)
    {
        size_t end = m_pos;
        while (end < m_size && m_data[end] != separator)
            ++end;
        const QByteArray bytes(m_data + m_pos, int(end - m_pos));
        m_pos = end < m_size ? end + 1 : end;
        return bytes;
    }

private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Ways to cut `stream` into pieces: in two at every point (at most `maxSplits` points, spread
// over the stream), byte by byte, and a few pseudo-random cuts drawn from `seed`. The pieces
// of each way joined give the stream.
inline QList<QList<QByteArray>> chunkings(const QByteArray& stream, uint32_t seed, int maxSplits = 256)
{
    QList<QList<QByteArray>> ways;
    const int size = stream.size();
    if (size < 2)
        return ways;
    const int step = size - 1 <= maxSplits ? 1 : (size - 1 + maxSplits - 1) / maxSplits;
    for (int at = 1; at < size; at += step)
        ways.append({stream.left(at), stream.mid(at)});
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes.append(QByteArray(1, c));
    ways.append(bytes);
    uint32_t state = seed * 2654435761u + 1;
    for (int way = 0; way < 4; ++way) {
        QList<QByteArray> pieces;
        int at = 0;
        while (at < size) {
            state = state * 1664525u + 1013904223u;
            const int length = 1 + int((state >> 8) % uint32_t(way == 0 ? 3 : way == 1 ? 17 : 97));
            pieces.append(stream.mid(at, length));
            at += length;
        }
        ways.append(pieces);
    }
    return ways;
}

inline uint32_t hashOf(const QByteArray& bytes)
{
    uint32_t hash = 2166136261u;
    for (char c : bytes)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

} // namespace kfuzz

#endif
