/*
 * Converts between QVariant and jsoncpp's Json::Value, recursing through maps, hashes, lists and
 * objects. Numbers keep their signedness and 64-bit range. Qt JSON types go through JsonHelper's
 * converters. Text is handled as UTF-8 both ways.
 */
#include "convertjsonhelper.h"

#include "jsonhelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

Json::Value ConvertJsonHelper::variantToJson(const QVariant& value)
{
    // Invalid or null variants both become JSON null.
    if (!value.isValid() || value.isNull())
        return Json::Value();

    switch (value.userType()) {
    case QMetaType::Bool:
        return Json::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Signed types widen to Int64 and unsigned ones to UInt64, so a value above the signed
        // 64-bit range stays exact.
        return Json::Value(static_cast<Json::Int64>(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Json::Value(static_cast<Json::UInt64>(value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return Json::Value(value.toDouble());
    // The explicit begin/end range keeps embedded NUL characters instead of stopping at the first
    // one.
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return Json::Value(utf8.constData(), utf8.constData() + utf8.size());
    }
    // Bytes are passed as they are, without re-encoding, so the string holds whatever the array
    // held.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Json::Value(bytes.constData(), bytes.constData() + bytes.size());
    }
    case QMetaType::QVariantMap: {
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = variantToJson(it.value());
        return object;
    }
    case QMetaType::QVariantHash: {
        Json::Value object(Json::objectValue);
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            object[it.key().toStdString()] = variantToJson(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    // A string list goes through toList(), each string becoming a string item.
    case QMetaType::QStringList: {
        Json::Value array(Json::arrayValue);
        for (const QVariant& item : value.toList())
            array.append(variantToJson(item));
        return array;
    }
    case QMetaType::QJsonValue:
        return JsonHelper::qJsonValueToJsonValue(value.toJsonValue());
    case QMetaType::QJsonObject:
        return JsonHelper::qJsonValueToJsonValue(value.toJsonObject());
    case QMetaType::QJsonArray:
        return JsonHelper::qJsonValueToJsonValue(value.toJsonArray());
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        // A document holding neither an array nor an object yields an empty object, since object()
        // returns an empty one then.
        return JsonHelper::qJsonValueToJsonValue(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    }
    default:
        break;
    }
    // Any other type with a string form is written as that text; everything else becomes null.
    if (value.canConvert<QString>())
        return Json::Value(value.toString().toStdString());
    return Json::Value();
}

// A non-string value leaves both pointers null, giving an empty string of length 0.
QString ConvertJsonHelper::jsonString(const Json::Value& value)
{
    // Read in place: asString() would copy the text once more.
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return QString::fromUtf8(begin ? begin : "", int(end - begin));
}

QVariant ConvertJsonHelper::jsonToVariant(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return QVariant();
    // A value that fits an int comes back as int: 5 gives int, 5000000000 gives qlonglong.
    case Json::intValue:
        if (value.isInt())
            return QVariant(value.asInt());
        return QVariant(static_cast<qlonglong>(value.asInt64()));
    case Json::uintValue:
        // Small unsigned values also come back as int, so 7 reads as int and 3000000000 as
        // qulonglong.
        if (value.isInt())
            return QVariant(value.asInt());
        return QVariant(static_cast<qulonglong>(value.asUInt64()));
    case Json::realValue:
        return QVariant(value.asDouble());
    case Json::stringValue:
        return QVariant(jsonString(value));
    case Json::booleanValue:
        return QVariant(value.asBool());
    case Json::arrayValue: {
        QVariantList list;
        for (const Json::Value& item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        // Keys are read as UTF-8, and the QVariantMap holds them in sorted order.
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.name()), jsonToVariant(*it));
        return map;
    }
    }
    // Only reached for a type the switch does not list.
    return QVariant();
}

// Writes through jsoncpp's per-thread writer: no indentation and UTF-8 emitted as is.
QString ConvertJsonHelper::variantMapSerialize(const QVariantMap& map)
{
    return JsonHelper::jsonValueToString(variantToJson(map));
}
