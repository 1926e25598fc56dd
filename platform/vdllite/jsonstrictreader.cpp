#include "jsonstrictreader.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <locale.h>

namespace {

// Reads one text. Every read takes a slot to build into; a null slot only checks the text,
// by the same rules, so that a text checked is one that reads.
class Reader
{
public:
    Reader(const char* begin, const char* end, int maxDepth, int maxItems)
        : m_begin(begin)
        , m_pos(begin)
        , m_end(end)
        , m_maxDepth(maxDepth)
        , m_maxItems(maxItems)
    {
    }

    // `depth` is the nesting the text's value sits at: 0 for a document, 1 for a member of one.
    bool readDocument(Json::Value* root, int depth = 0)
    {
        skipSpaces();
        if (!readValue(root, depth))
            return false;
        skipSpaces();
        return m_pos == m_end;
    }

    // The members of the document's object go here as they are read.
    void recordMembers(std::vector<JsonStrictReader::Member>* members) { m_members = members; }

private:
    // A value read goes into its slot (null, or a repeated name's earlier value): only the
    // payload needs moving, not the comments and offsets that a move assignment swaps as well.
    static void put(Json::Value* slot, Json::Value&& made)
    {
        if (slot)
            slot->swapPayload(made);
    }

    void skipSpaces()
    {
        while (m_pos != m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\n' || *m_pos == '\r'))
            ++m_pos;
    }

    // Items are counted as the full reader's limit check counts them: every opening
    // bracket and every comma.
    bool countItem() { return ++m_items <= m_maxItems; }

    bool readValue(Json::Value* value, int depth)
    {
        if (m_pos == m_end)
            return false;
        switch (*m_pos) {
        case '{':
            return readObject(value, depth + 1);
        case '[':
            return readArray(value, depth + 1);
        case '"': {
            ++m_pos;
            const char* plainEnd = nullptr;
            if (!readString(plainEnd))
                return false;
            // A string without escapes is taken straight from the text.
            if (value)
                put(value, plainEnd ? Json::Value(m_stringBegin, plainEnd) : Json::Value(m_escaped));
            return true;
        }
        case 't':
            return readLiteral("true", value, true);
        case 'f':
            return readLiteral("false", value, false);
        case 'n':
            return readLiteral("null", value, Json::Value());
        default:
            return readNumber(value);
        }
    }

    bool readLiteral(const char* word, Json::Value* value, Json::Value literal)
    {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_pos) < length || std::memcmp(m_pos, word, length) != 0)
            return false;
        m_pos += length;
        put(value, std::move(literal));
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, read to the value the full reader gives
    // the same text: an integer that fits 64 bits (signed, else unsigned) stays an integer,
    // anything else is the double that the text rounds to.
    bool readNumber(Json::Value* value)
    {
        const char* const start = m_pos;
        const bool negative = *start == '-';
        const char* const digits = negative ? start + 1 : start;
        const char* p = digits;
        while (p != m_end && isDigit(*p))
            ++p;
        const char* const digitsEnd = p;
        if (p == digits || (*digits == '0' && p - digits > 1))
            return false;
        bool integral = true;
        if (p != m_end && *p == '.') {
            const char* const fraction = ++p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == fraction)
                return false;
            integral = false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            const char* const exponent = p;
            while (p != m_end && isDigit(*p))
                ++p;
            if (p == exponent)
                return false;
            integral = false;
        }
        if (!(integral && readInteger(negative, digits, digitsEnd, value))) {
            double number = 0;
            if (!readDouble(start, p, number))
                return false;
            put(value, Json::Value(number));
        }
        m_pos = p;
        return true;
    }

    // The integer of the digits when it fits: up to 2^63 below zero, 2^64 - 1 above.
    static bool readInteger(bool negative, const char* digits, const char* end, Json::Value* value)
    {
        if (end - digits > 20)
            return false;
        Json::UInt64 magnitude = 0;
        for (const char* p = digits; p != end; ++p) {
            if (__builtin_mul_overflow(magnitude, Json::UInt64(10), &magnitude)
                || __builtin_add_overflow(magnitude, Json::UInt64(*p - '0'), &magnitude))
                return false;
        }
        constexpr Json::UInt64 kMaxInt = Json::UInt64(std::numeric_limits<Json::Int64>::max());
        if (negative) {
            if (magnitude > kMaxInt + 1)
                return false;
            put(value, Json::Value(magnitude == kMaxInt + 1 ? std::numeric_limits<Json::Int64>::min()
                                                             : -Json::Int64(magnitude)));
        } else if (magnitude <= kMaxInt) {
            put(value, Json::Value(Json::Int64(magnitude)));
        } else {
            put(value, Json::Value(magnitude));
        }
        return true;
    }

    // The double nearest to the number's text, as strtod in the C locale gives it (the full
    // reader reads numbers through a stream, which uses strtod). A number past the range of a
    // double is the full reader's to judge.
    static bool readDouble(const char* begin, const char* end, double& number)
    {
        const std::from_chars_result read = std::from_chars(begin, end, number);
        if (read.ptr != end)
            return false;
        if (read.ec == std::errc())
            return true;
        if (read.ec != std::errc::result_out_of_range)
            return false;
        // Too small or too large: strtod says which, and gives the zero of an underflow.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (!cLocale)
            return false;
        const std::string text(begin, end);
        number = strtod_l(text.c_str(), nullptr, cLocale);
        return !std::isinf(number);
    }

    // Four hex digits at the reading position, as a number.
    bool readHex4(unsigned& code)
    {
        if (m_end - m_pos < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_pos[i];
            const unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0')
                : c >= 'a' && c <= 'f'                  ? unsigned(c - 'a' + 10)
                : c >= 'A' && c <= 'F'                  ? unsigned(c - 'A' + 10)
                                                        : 16u;
            if (digit > 15)
                return false;
            code = code * 16 + digit;
        }
        m_pos += 4;
        return true;
    }

    // The rest of a \u escape, appended as UTF-8: a character of the first plane, or the two
    // escapes of a surrogate pair. A lone surrogate is left to the full reader.
    bool readUnicodeEscape(std::string& text)
    {
        unsigned code = 0;
        if (!readHex4(code) || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
                return false;
            m_pos += 2;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
        }
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
        return true;
    }

    // Reads the string whose opening quote is behind. Without escapes, `plainEnd` points at
    // its closing quote (the string starts at m_stringBegin); with them, m_escaped holds the
    // decoded bytes.
    bool readString(const char*& plainEnd)
    {
        m_stringBegin = m_pos;
        const auto* quote = static_cast<const char*>(std::memchr(m_pos, '"', size_t(m_end - m_pos)));
        if (!quote)
            return false;
        const auto* escape = static_cast<const char*>(std::memchr(m_pos, '\\', size_t(quote - m_pos)));
        if (!escape) {
            plainEnd = quote;
            m_pos = quote + 1;
            return true;
        }
        plainEnd = nullptr;
        std::string& text = m_escaped;
        text.clear();
        for (;;) {
            text.append(m_pos, escape);
            if (escape + 1 == m_end)
                return false;
            m_pos = escape + 2;
            switch (escape[1]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u':
                if (!readUnicodeEscape(text))
                    return false;
                break;
            default: return false;
            }
            // Only when the quote found before was the escaped one is the next looked for, so
            // each byte is scanned once however many escapes the string holds.
            if (m_pos > quote) {
                quote = static_cast<const char*>(std::memchr(m_pos, '"', size_t(m_end - m_pos)));
                if (!quote)
                    return false;
            }
            escape = static_cast<const char*>(std::memchr(m_pos, '\\', size_t(quote - m_pos)));
            if (!escape) {
                text.append(m_pos, quote);
                m_pos = quote + 1;
                return true;
            }
        }
    }

    // Enters an object or array whose opening bracket is at hand; `closed` tells that it was
    // empty and is already behind.
    bool open(Json::Value* value, Json::ValueType type, char close, int depth, bool& closed)
    {
        if (depth > m_maxDepth || !countItem())
            return false;
        ++m_pos;
        put(value, Json::Value(type));
        skipSpaces();
        closed = m_pos != m_end && *m_pos == close;
        if (closed)
            ++m_pos;
        return true;
    }

    // After a member or an element: a comma (then `closed` is false) or the closing bracket.
    bool next(char close, bool& closed)
    {
        skipSpaces();
        if (m_pos == m_end)
            return false;
        closed = *m_pos == close;
        if (closed) {
            ++m_pos;
            return true;
        }
        if (*m_pos != ',' || !countItem())
            return false;
        ++m_pos;
        skipSpaces();
        return true;
    }

    bool readObject(Json::Value* value, int depth)
    {
        // Only the document's own object lists its members.
        std::vector<JsonStrictReader::Member>* const members = depth == 1 ? std::exchange(m_members, nullptr) : nullptr;
        bool closed = false;
        if (!open(value, Json::objectValue, '}', depth, closed))
            return false;
        while (!closed) {
            if (m_pos == m_end || *m_pos != '"')
                return false;
            ++m_pos;
            const char* plainEnd = nullptr;
            if (!readString(plainEnd))
                return false;
            const char* const name = plainEnd ? m_stringBegin : m_escaped.data();
            const char* const nameEnd = plainEnd ? plainEnd : m_escaped.data() + m_escaped.size();
            // A repeated name keeps its last value, as in the full reader.
            Json::Value* const member = value ? value->demand(name, nameEnd) : nullptr;
            if (members)
                members->push_back({std::string(name, nameEnd), 0, 0});
            skipSpaces();
            if (m_pos == m_end || *m_pos != ':')
                return false;
            ++m_pos;
            skipSpaces();
            const char* const valueBegin = m_pos;
            if (!readValue(member, depth))
                return false;
            if (members) {
                members->back().begin = int(valueBegin - m_begin);
                members->back().end = int(m_pos - m_begin);
            }
            if (!next('}', closed))
                return false;
        }
        return true;
    }

    bool readArray(Json::Value* value, int depth)
    {
        bool closed = false;
        if (!open(value, Json::arrayValue, ']', depth, closed))
            return false;
        while (!closed) {
            if (!readValue(value ? &value->append(Json::Value()) : nullptr, depth) || !next(']', closed))
                return false;
        }
        return true;
    }

    const char* const m_begin;
    const char* m_pos;
    const char* const m_end;
    const char* m_stringBegin = nullptr;
    // The decoded bytes of the last string read that had escapes.
    std::string m_escaped;
    std::vector<JsonStrictReader::Member>* m_members = nullptr;
    const int m_maxDepth;
    const int m_maxItems;
    int m_items = 0;
};

} // namespace

bool JsonStrictReader::read(const char* begin, const char* end, Json::Value& root, int maxDepth, int maxItems)
{
    return Reader(begin, end, maxDepth, maxItems).readDocument(&root);
}

bool JsonStrictReader::checkObject(const char* begin, const char* end, int maxDepth, int maxItems,
                                   std::vector<Member>& members)
{
    members.clear();
    const char* first = begin;
    while (first != end && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r'))
        ++first;
    if (first == end || *first != '{')
        return false;
    Reader reader(begin, end, maxDepth, maxItems);
    reader.recordMembers(&members);
    return reader.readDocument(nullptr);
}

bool JsonStrictReader::readMember(const char* text, const Member& member, int maxDepth, Json::Value& value)
{
    value = Json::Value();
    return Reader(text + member.begin, text + member.end, maxDepth, std::numeric_limits<int>::max())
        .readDocument(&value, 1);
}
