// The base plug-in's event-stream parser on its own: the same events however a
// stream is cut into chunks, and the bound on what it buffers.
#include "kzembaeventstreamparser.h"

#include <QtTest>

namespace {

// Feeds the stream as consecutive pieces split at each offset in cuts, with the stream's size
// appended as a last cut so the tail is always fed, and collects the parser's events after every
// feed as "type|id|data". The cuts must be ascending and within the stream. For example, cuts {3,
// 10} on a 20-byte stream feed bytes [0,3), [3,10) and [10,20). Equal cuts feed an empty piece.
QStringList parseInChunks(const QByteArray& stream, const QList<int>& cuts, KZembaEventStreamParser& parser)
{
    QStringList events;
    int from = 0;
    for (int cut : cuts + QList<int>{int(stream.size())}) {
        parser.feed(stream.mid(from, cut - from));
        from = cut;
        // Events are taken after each feed, so any event the parser completes at an earlier cut is
        // collected too.
        for (const KZembaEventStreamParser::Event& event : parser.takeEvents())
            events.append(event.type + '|' + event.id + '|' + event.data);
    }
    return events;
}

} // namespace

class TstRefEventStreamParser : public QObject
{
    Q_OBJECT

private slots:
    void sameEventsAtEveryCut()
    {
        const QByteArray stream = QByteArray("\xEF\xBB\xBF: comment\r\nevent: a\r\nid: 1\r\ndata: x\r\ndata:y\r\n\r\n"
                                             "data: \xC3\xBC\rid\r\r")
            + QByteArray("id: bad\0id\n", 11)
            + "retry: 12\ndata\n\nevent: lost\n\nfield without colon\ndata:  two spaces\n\ndata: unfinished";
        // An "id" line without a value clears the id; one with a NUL byte is ignored.
        const QStringList expected{"a|1|x\ny", QString::fromUtf8("message||\xC3\xBC"), "message||",
                                   "message|| two spaces"};
        // Every first cut and, stepping by 7, every later second cut, so splits land inside the
        // byte-order mark, between a carriage return and its line feed, and inside the two-byte
        // UTF-8 character. Each pair gets a fresh parser so no state carries over.
        for (int first = 0; first <= stream.size(); ++first) {
            for (int second = first; second <= stream.size(); second += 7) {
                KZembaEventStreamParser parser;
                QCOMPARE(parseInChunks(stream, {first, second}, parser), expected);
            }
        }
        // A single feed of the whole stream, checked only for the retry value that the "retry: 12"
        // line sets.
        KZembaEventStreamParser parser;
        parseInChunks(stream, {}, parser);
        QCOMPARE(parser.retry(), qint64(12));
    }

    void bytewiseCarriageReturnThenLineFeed()
    {
        QList<int> everyByte;
        const QByteArray stream = "data: a\r\n\r\ndata: b\r\r";
        // Cuts after every byte, so each carriage return and each line feed of a pair arrives in
        // its own feed.
        for (int i = 1; i < stream.size(); ++i)
            everyByte.append(i);
        KZembaEventStreamParser parser;
        QCOMPARE(parseInChunks(stream, everyByte, parser), (QStringList{"message||a", "message||b"}));
    }

    void bufferedBytesAreBounded()
    {
        // The parser is bounded at 1024 buffered bytes.
        KZembaEventStreamParser parser(1024);
        // The 1007 bytes end in a line feed, so this feed is accepted.
        QVERIFY(parser.feed(QByteArray("data: ") + QByteArray(1000, 'x') + "\n"));
        // A further 100 bytes with no line end take the buffered amount past 1024, so the feed is
        // refused and the parser reports overflow.
        QVERIFY(!parser.feed(QByteArray(100, 'y')));
        QVERIFY(parser.overflowed());
        // After overflow, feeds stay refused and even a blank line dispatches nothing, so the
        // pending data is never delivered.
        QVERIFY(!parser.feed("\n\n"));
        QVERIFY(parser.takeEvents().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRefEventStreamParser)
#include "tst_refeventstreamparser.moc"
