// The JSON reader for page and server text has a quick path for plain JSON. Whatever path a
// text takes, the answer must be the one jsoncpp itself gives with the same settings: the
// same value (types included) or the same refusal; the exceptions are comments, which the
// reader refuses, and texts past a limit. Whatever it accepts is within its limits.
#include <vdllite/jsonhelper.h>
#include <vdllite/jsonlazyobject.h>
#include <vdllite/jsonstrictreader.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QtTest>

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// jsoncpp as the helper configures it, without the helper's own limits or quick path.
bool referenceParse(const QByteArray& text, Json::Value& root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

// A document with every kind of value, escapes and spacing, cut at every byte below.
// Nesting depth and items (array elements plus object members, an empty container counting
// one, as the limits count them) of a value.
int depthOf(const Json::Value& value)
{
    int deepest = 0;
    if (value.isArray() || value.isObject()) {
        for (const Json::Value& item : value)
            deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    return 0;
}

qint64 itemsOf(const Json::Value& value)
{
    if (!value.isArray() && !value.isObject())
        return 0;
    qint64 items = std::max<qint64>(value.size(), 1);
    for (const Json::Value& item : value)
        items += itemsOf(item);
    return items;
}

const char kRichDocument[] = "{\"id\":-42,\"big\":123456789012345678,\"name\":\"caf\xc3\xa9 \\\"x\\\" \\\\ \\/ \\n\","
                             " \"list\":[true,false,null,0,-0,[],{}],\r\n\t\"nested\":{\"a\":{\"b\":[1,\"two\"]}},"
                             "\"dup\":1,\"dup\":{\"k\":\"v\"},\"\":\"\"}";

// The bits of a number as jsoncpp or the reader left it, with its type: doubles compare bit
// for bit (a -0 is not a 0), integers by their kind and value.
QString numberBits(const Json::Value& value)
{
    if (value.type() == Json::realValue) {
        const double number = value.asDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        return QStringLiteral("real %1").arg(bits, 16, 16, QLatin1Char('0'));
    }
    if (value.type() == Json::intValue)
        return QStringLiteral("int %1").arg(value.asInt64());
    if (value.type() == Json::uintValue)
        return QStringLiteral("uint %1").arg(value.asUInt64());
    return QStringLiteral("type %1").arg(int(value.type()));
}

} // namespace

class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAnswerAsJsoncpp_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxDepth");
        // Refused although jsoncpp reads it: a comment, or a text past a limit.
        QTest::addColumn<bool>("refused");
        const QList<QPair<const char*, QByteArray>> rows = {
            {"empty object", "{}"},
            {"empty array", "[]"},
            {"spaced empties", " { } "},
            {"spaced array", "[ ]\n"},
            {"mixed", "{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"}}"},
            {"repeated name, object last", "{\"a\":1,\"a\":{\"b\":2}}"},
            {"repeated name, number last", "{\"a\":{\"b\":1},\"a\":2}"},
            {"short escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]"},
            {"escape at the start and end", "[\"\\nmiddle\\t\"]"},
            {"escaped quote before brackets", "{\"s\":\"\\\"]}\"}"},
            {"backslash before the closing quote", "[\"a\\\\\"]"},
            {"unicode escapes", "[\"\\u00e9\\ud83d\\ude00\"]"},
            {"lone high surrogate", "[\"\\ud83d\"]"},
            {"lone low surrogate", "[\"\\udc00\"]"},
            {"escaped NUL", "[\"a\\u0000b\"]"},
            {"short unicode escape", "[\"\\u12\"]"},
            {"unknown escape", "[\"\\x\"]"},
            {"raw control characters", QByteArray("[\"a\x01\tb\"]")},
            {"raw NUL in a string", QByteArray("[\"a\0b\"]", 7)},
            {"raw NUL in a name", QByteArray("{\"a\0b\":1}", 9)},
            {"UTF-8", "{\"\xe6\x96\x87\":\"\xf0\x9f\x98\x80\"}"},
            {"invalid UTF-8", "[\"\xff\xfe\xc3\"]"},
            {"empty name and value", "{\"\":\"\"}"},
            {"zero", "[0]"},
            {"minus zero", "[-0]"},
            {"integers", "[123,-123,7]"},
            {"18 digits", "[999999999999999999,-999999999999999999]"},
            {"largest 64-bit", "[9223372036854775807,-9223372036854775808]"},
            {"past 64-bit signed", "[9223372036854775808]"},
            {"largest unsigned", "[18446744073709551615]"},
            {"past unsigned", "[18446744073709551616,-9223372036854775809]"},
            {"fractions and exponents", "[1.5,1e3,1E+3,-1.5e-3,0.0,2.50]"},
            {"huge exponent", "[1e400]"},
            {"tiny exponent", "[1e-400]"},
            {"leading zero", "[0123]"},
            {"two zeros", "[00]"},
            {"bare minus", "[-]"},
            {"minus letter", "[-a]"},
            {"plus sign", "[+1]"},
            {"dot without digits", "[1.]"},
            {"leading dot", "[.5]"},
            {"not a number", "[NaN]"},
            {"infinity", "[Infinity,-Infinity]"},
            {"top-level number", "12"},
            {"top-level spaced number", " 12 "},
            {"top-level string", "\"s\""},
            {"top-level literals", "true"},
            {"top-level null", "null"},
            {"garbage after", "{} x"},
            {"comma after", "{},"},
            {"trailing comma in array", "[1,]"},
            {"leading comma in array", "[,1]"},
            {"trailing comma in object", "{\"a\":1,}"},
            {"name without value", "{\"a\"}"},
            {"colon without value", "{\"a\":}"},
            {"bare name", "{a:1}"},
            {"single quotes", "{'a':1}"},
            {"number as name", "{1:1}"},
            {"byte order mark", "\xef\xbb\xbf{\"a\":1}"},
            {"cut literals", "[tru]"},
            {"literal with a tail", "[truex]"},
            {"missing comma", "[1 2]"},
            {"missing comma between members", "{\"a\":1 \"b\":2}"},
            {"empty", ""},
            {"spaces only", "   "},
            {"unterminated string", "[\"abc"},
            {"unterminated after an escape", "[\"abc\\"},
            {"unterminated after an escaped quote", "[\"ab\\\"c]"},
            {"unclosed array", "[1,2"},
            {"unclosed object", "{\"a\":1"},
            {"closing only", "]"},
            {"wrong closing", "[1}"},
            {"deep but within limits", QByteArray(100, '[') + QByteArray(100, ']')},
            {"long plain string", "{\"s\":\"" + QByteArray(100000, 'x') + "\"}"},
            {"long string with escapes", "{\"s\":\"" + QByteArray("ab\\n").repeated(20000) + "\"}"},
            // Each escape must not make the reader look for the closing quote again.
            {"four million escapes", "[\"" + QByteArray("\\n").repeated(4000000) + "\"]"},
            {"a million escaped quotes", "[\"" + QByteArray("\\\"").repeated(1000000) + "\"]"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.first) << row.second << JsonHelper::kMaxDepth << false;
        const QByteArray rich(kRichDocument);
        Json::Value whole;
        QVERIFY(referenceParse(rich, whole));
        for (int length = 0; length <= rich.size(); ++length)
            QTest::addRow("rich document cut at %d", length) << rich.left(length) << JsonHelper::kMaxDepth << false;

        // Depth limits below the default, at and past the limit.
        QTest::newRow("at a depth limit of 4") << QByteArray("[[[[1]]]]") << 4 << false;
        QTest::newRow("past a depth limit of 4") << QByteArray("[[[[[1]]]]]") << 4 << true;
        QTest::newRow("objects past a depth limit of 4")
            << QByteArray("{\"a\":{\"b\":[{\"c\":[1]}]}}") << 4 << true;
        // jsoncpp ends a "//" comment at a lone CR as well as at LF; a scan that ended it only at
        // LF would not count what follows.
        QTest::newRow("CR-ended comment hiding depth") << QByteArray("//\r[[[[[1]]]]]") << 4 << true;
        QTest::newRow("CR-ended comment hiding items")
            << "//\r[" + QByteArray("0,").repeated(1200000) + "0]" << JsonHelper::kMaxDepth << true;
        QTest::newRow("CRLF-ended comment") << QByteArray("//\r\n[1]") << JsonHelper::kMaxDepth << true;
        QTest::newRow("line comment after") << QByteArray("{} // note") << JsonHelper::kMaxDepth << true;
        QTest::newRow("block comment after") << QByteArray("{}/* note */") << JsonHelper::kMaxDepth << true;
        QTest::newRow("comment inside") << QByteArray("{\"a\":/* c */1}") << JsonHelper::kMaxDepth << true;
        // After a member's value jsoncpp takes a comment in place of the comma and reads the next
        // token as if it were the comma, whatever it is: members without commas, and brackets
        // that open or close nothing.
        QTest::newRow("comment for a comma")
            << QByteArray("{\"a\":1/**/\"x\"\"b\":2}") << JsonHelper::kMaxDepth << true;
        QTest::newRow("comment before a stray bracket")
            << QByteArray("{\"a\":0/**/]\"b\":{\"a\":0/**/]\"b\":{\"a\":0/**/]\"b\":{\"c\":[1]}}}}") << 4 << true;
        // jsoncpp ends the text at a NUL after the value: what follows counts for nothing.
        QTest::newRow("brackets after a NUL") << QByteArray("[]\0[[[[[", 8) << 4 << false;
        QTest::newRow("comment after a NUL") << QByteArray("{\"a\":1}\0//\r[", 12) << 4 << false;
        QTest::newRow("NUL inside the value") << QByteArray("[1,\0]", 5) << 4 << false;
        QTest::newRow("comment after an element") << QByteArray("[1/**/,2]") << JsonHelper::kMaxDepth << true;
    }

    void sameAnswerAsJsoncpp()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, maxDepth);
        QFETCH(bool, refused);
        Json::Value expected;
        const bool expectedParsed = referenceParse(text, expected);
        Json::Value root;
        QString why;
        const bool parsed = JsonHelper::parseUntrusted(text, root, &why, maxDepth);
        if (refused) {
            QVERIFY(expectedParsed);
            QVERIFY(!parsed);
        } else {
            QCOMPARE(parsed, expectedParsed);
        }
        QCOMPARE(why.isEmpty(), parsed);
        if (parsed) {
            QVERIFY(depthOf(root) <= maxDepth);
            QVERIFY(itemsOf(root) <= JsonHelper::kMaxItems);
            // Json::Value equality compares types too: an integer that came back as a
            // double or an unsigned would not be equal.
            QVERIFY2(root == expected, qPrintable(QString::fromStdString(root.toStyledString())));
        } else {
            QVERIFY(root.isNull());
        }
    }

    // Numbers as pages and servers write them, and the edges of a double: the reader gives
    // jsoncpp's number bit for bit, and reads it itself; only a number past the range of a
    // double is left to jsoncpp.
    void numbersBitForBit_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("quick");
        const QList<QPair<const char*, bool>> rows = {
            {"3.49", true},
            {"0.1", true},
            {"-12.75", true},
            {"4.7e1", true},
            {"1E3", true},
            {"1e+3", true},
            {"2.5e-3", true},
            {"0.0", true},
            {"-0.0", true},
            {"-0", true},
            {"0e0", true},
            {"-0e-5", true},
            {"1.0", true},
            // 17 significant digits, and a decimal halfway between two doubles (rounds to even).
            {"0.30000000000000004", true},
            {"2.718281828459045", true},
            {"123456789.12345678", true},
            {"9007199254740993.0", true},
            {"1.00000000000000011102230246251565404236316680908203125", true},
            {"1.00000000000000011102230246251565404236316680908203126", true},
            {"0.1000000000000000055511151231257827021181583404541015625", true},
            // More digits than a double holds.
            {"3.14159265358979323846264338327950288419716939937510582097494459230781640628", true},
            {"123456789012345678901234567890.5", true},
            // Subnormals and the edge of the normal range.
            {"4.9406564584124654e-324", true},
            {"5e-324", true},
            {"2.4703282292062328e-324", true},
            {"2.2250738585072009e-308", true},
            {"2.2250738585072011e-308", true},
            {"2.2250738585072014e-308", true},
            {"-4.9406564584124654e-324", true},
            // Below the smallest subnormal: a zero with the number's sign.
            {"2.4703282292062327e-324", true},
            {"1e-400", true},
            {"-1e-400", true},
            {"0.000001e-330", true},
            // The top of the range, a long exponent, and past the range.
            {"1.7976931348623157e308", true},
            {"1.7976931348623158e308", true},
            {"-1.7976931348623157e308", true},
            {"1e0000000000000000000001", true},
            {"1e308", true},
            {"1.7976931348623159e308", false},
            {"1e400", false},
            {"-1e400", false},
            // 64-bit integers and past them.
            {"9223372036854775807", true},
            {"-9223372036854775808", true},
            {"9223372036854775808", true},
            {"18446744073709551615", true},
            {"18446744073709551616", true},
            {"-9223372036854775809", true},
            {"100000000000000000000000", true},
            {"9007199254740993", true},
        };
        for (const auto& row : rows)
            QTest::newRow(row.first) << QByteArray(row.first) << row.second;
    }

    void numbersBitForBit()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, quick);
        for (const QByteArray& text : {"[" + number + "]", "{\"price\": " + number + "}"}) {
            Json::Value expected;
            const bool expectedParsed = referenceParse(text, expected);
            Json::Value root;
            QCOMPARE(JsonHelper::parseUntrusted(text, root), expectedParsed);
            Json::Value quickRoot;
            QCOMPARE(JsonStrictReader::read(text.constData(), text.constData() + text.size(), quickRoot,
                                            JsonHelper::kMaxDepth, JsonHelper::kMaxItems),
                     quick);
            if (!expectedParsed)
                continue;
            const Json::Value& expectedNumber = expected.isArray() ? expected[0] : expected["price"];
            QCOMPARE(numberBits(root.isArray() ? root[0] : root["price"]), numberBits(expectedNumber));
            if (quick)
                QCOMPARE(numberBits(quickRoot.isArray() ? quickRoot[0] : quickRoot["price"]), numberBits(expectedNumber));
        }
    }

    // A page's arguments are checked in full but built as far as they are read: every member
    // read alone is the member of the whole value, the whole value is jsoncpp's, and what is
    // refused is refused with the reason the whole reading gives.
    void argumentsBuiltAsRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("records") << QByteArray("{\"name\":\"favourites\",\"count\":2,\"data\":[{\"id\":1,\"price\":3.49,"
                                               "\"tags\":[\"a\"]},{\"id\":2,\"price\":0.1,\"free\":true}]}");
        QTest::newRow("rich document") << QByteArray(kRichDocument);
        QTest::newRow("repeated names") << QByteArray("{\"a\":1,\"b\":[2],\"a\":{\"c\":3},\"b\":null}");
        QTest::newRow("escaped names") << QByteArray("{\"a\\nb\":1,\"\\u00e9t\\u00e9\":2,\"\\\"q\\\"\":3}");
        QTest::newRow("spaces everywhere") << QByteArray(" {\r\n \"a\" : [ 1 , 2 ] ,\t\"b\" : { } } \n");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("left to jsoncpp: lone surrogate") << QByteArray("{\"a\":\"\\ud800\",\"b\":2}");
        QTest::newRow("left to jsoncpp: too large a number") << QByteArray("{\"a\":1e999,\"b\":2}");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("a string") << QByteArray("\"text\"");
        QTest::newRow("malformed") << QByteArray("{\"a\":1,}");
        QTest::newRow("comment") << QByteArray("{\"a\":1}//");
        QTest::newRow("too deep") << "{\"a\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}";
        QTest::newRow("cut") << QByteArray("{\"a\":[1,2");
    }

    void argumentsBuiltAsRead()
    {
        QFETCH(QByteArray, text);
        const QString page = QString::fromUtf8(text);
        Json::Value whole;
        QString wholeWhy;
        const bool wholeParsed = JsonHelper::parseUntrusted(page, whole, &wholeWhy);
        JsonLazyObject object;
        QString why;
        const bool parsed = JsonHelper::parseUntrustedObject(page, object, &why);
        QCOMPARE(parsed, wholeParsed && whole.isObject());
        if (!parsed) {
            QCOMPARE(why, wholeParsed ? QStringLiteral("not an object") : wholeWhy);
            QVERIFY(object.value().isObject() && object.value().empty());
            return;
        }
        QVERIFY(why.isEmpty());
        const KxWebViewJSContext context(1, QStringLiteral("m"), object, QString());
        for (const std::string& name : whole.getMemberNames()) {
            Json::Value scratch;
            const Json::Value* member = object.member(name, scratch);
            QVERIFY(member);
            QVERIFY(*member == whole[name]);
            QCOMPARE(QString::fromStdString(member->toStyledString()), QString::fromStdString(whole[name].toStyledString()));
            QCOMPARE(context.getValue(QString::fromStdString(name)), JsonHelper::jsonValueToVariant(whole[name]));
        }
        Json::Value scratch;
        QVERIFY(!object.member("no such member", scratch));
        QCOMPARE(context.getValue(QStringLiteral("no such member"), 7), QVariant(7));
        QVERIFY(object.value() == whole);
        QCOMPARE(QString::fromStdString(object.value().toStyledString()), QString::fromStdString(whole.toStyledString()));
        // Once built, members come from the whole value.
        QVERIFY(!whole.empty() || !object.member("a", scratch));
        for (const std::string& name : whole.getMemberNames())
            QVERIFY(*object.member(name, scratch) == whole[name]);
    }

    // Integers keep their kind: the quick path gives signed integers where jsoncpp does.
    void integerKinds()
    {
        Json::Value root;
        QVERIFY(JsonHelper::parseUntrusted(QByteArray("{\"a\":12,\"b\":-7,\"c\":18446744073709551615,\"d\":1.0}"), root));
        QCOMPARE(root["a"].type(), Json::intValue);
        QCOMPARE(root["b"].type(), Json::intValue);
        QCOMPARE(root["c"].type(), Json::uintValue);
        QCOMPARE(root["d"].type(), Json::realValue);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_jsonreader.moc"
