// The JSON entry point for page and server text (JsonHelper::parseUntrusted: the quick reader,
// the limit pre-scan, jsoncpp). Oracle: jsoncpp with the same settings and no limits. What
// the entry point accepts, jsoncpp reads to the same value (types included), and it is within
// the depth and item limits given; what it refuses although jsoncpp reads it, it refuses for
// a reason of its own (a limit really passed, or a comment), never as "not JSON".
//
// Numbers compare bit for bit (a -0 is not a 0). A page's arguments (parseUntrustedObject,
// built only as far as they are read) must be the same object, member by member and whole,
// and be refused exactly when the whole reading gives no object.
//
// Input: one byte for a small depth limit (1..8), one for a small item limit (1..256), then
// the text. Each text is read with those limits and with the default ones.
#include "kfuzzsupport.h"

#include <vdllite/jsonhelper.h>
#include <vdllite/jsonlazyobject.h>

#include <json/reader.h>

#include <algorithm>
#include <memory>

namespace {

const char kTarget[] = "json";

bool referenceParse(const QByteArray& text, Json::Value& root)
{
    static const std::unique_ptr<Json::CharReader> reader([] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        builder["failIfExtra"] = true;
        builder["rejectDupKeys"] = false;
        return builder.newCharReader();
    }());
    std::string errors;
    try {
        return reader->parse(text.constData(), text.constData() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

int depthOf(const Json::Value& value)
{
    if (!value.isArray() && !value.isObject())
        return 0;
    int deepest = 0;
    for (const Json::Value& item : value)
        deepest = std::max(deepest, depthOf(item));
    return deepest + 1;
}

// As the limit counts them: each element or member, and an empty container as one.
qint64 itemsOf(const Json::Value& value)
{
    if (!value.isArray() && !value.isObject())
        return 0;
    qint64 items = std::max<qint64>(value.size(), 1);
    for (const Json::Value& item : value)
        items += itemsOf(item);
    return items;
}

// A '/' outside every string: the start of a comment, the only place jsoncpp takes one.
bool hasComment(const QByteArray& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
        } else if (text[i] == '/') {
            return true;
        }
    }
    return false;
}

void check(const QByteArray& text, int maxDepth, int maxItems)
{
    Json::Value root;
    QString why;
    const bool parsed = JsonHelper::parseUntrusted(text, root, &why, maxDepth, maxItems);
    Json::Value expected;
    const bool expectedParsed = referenceParse(text, expected);
    const QString limits = QStringLiteral(" (depth limit %1, item limit %2)").arg(maxDepth).arg(maxItems);
    if (parsed) {
        if (!why.isEmpty())
            kfuzz::fail(kTarget, "accepted with a reason: " + why);
        if (!expectedParsed)
            kfuzz::fail(kTarget, "accepted what jsoncpp refuses" + limits);
        // The styled text writes doubles with 17 digits and a zero's sign.
        if (!(root == expected) || root.toStyledString() != expected.toStyledString())
            kfuzz::fail(kTarget, "another value than jsoncpp's" + limits);
        if (depthOf(root) > maxDepth)
            kfuzz::fail(kTarget, QStringLiteral("accepted %1 levels").arg(depthOf(root)) + limits);
        if (itemsOf(root) > maxItems)
            kfuzz::fail(kTarget, QStringLiteral("accepted %1 items").arg(itemsOf(root)) + limits);
        // The value crosses into Qt's JSON classes as the helpers hand it on.
        JsonHelper::jsonValueToQJsonValue(root);
        return;
    }
    if (!root.isNull())
        kfuzz::fail(kTarget, "refused but left a value");
    if (why.isEmpty())
        kfuzz::fail(kTarget, "refused without a reason");
    if (!expectedParsed)
        return;
    if (why.startsWith(QLatin1String("nested deeper than"))) {
        if (depthOf(expected) <= maxDepth)
            kfuzz::fail(kTarget, "refused as too deep at depth " + QString::number(depthOf(expected)) + limits);
    } else if (why.startsWith(QLatin1String("more than"))) {
        // Items are counted in the text (a repeated name, a trailing comma), which can be more
        // than the value holds: nothing to compare.
    } else if (why.contains(QLatin1String("comments"))) {
        if (!hasComment(text))
            kfuzz::fail(kTarget, "refused as a comment without one: " + why);
    } else {
        kfuzz::fail(kTarget, "refused what jsoncpp reads within the limits: " + why + limits);
    }
}

// The page's arguments: the same object as reading the whole text gives, member by member.
void checkObject(const QByteArray& text)
{
    Json::Value whole;
    const bool wholeParsed = JsonHelper::parseUntrusted(text, whole);
    JsonLazyObject object;
    QString why;
    const QString page = QString::fromUtf8(text);
    // Text that is no valid UTF-8 changes in the conversion: compare with what the page sends.
    if (page.toUtf8() != text)
        return;
    const bool parsed = JsonHelper::parseUntrustedObject(page, object, &why);
    if (parsed != (wholeParsed && whole.isObject()))
        kfuzz::fail(kTarget, "arguments accepted other than the whole reading: " + why);
    if (!parsed)
        return;
    for (const std::string& name : whole.getMemberNames()) {
        Json::Value scratch;
        const Json::Value* member = object.member(name, scratch);
        if (!member || !(*member == whole[name]) || member->toStyledString() != whole[name].toStyledString())
            kfuzz::fail(kTarget, "a member built alone differs from the whole reading's");
    }
    if (!(object.value() == whole) || object.value().toStyledString() != whole.toStyledString())
        kfuzz::fail(kTarget, "arguments built whole differ from the whole reading");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfuzz::Input input(data, size);
    const int maxDepth = 1 + input.byte() % 8;
    const int maxItems = 1 + input.byte();
    const QByteArray text = input.rest();
    check(text, maxDepth, maxItems);
    check(text, JsonHelper::kMaxDepth, JsonHelper::kMaxItems);
    checkObject(text);
    return 0;
}
