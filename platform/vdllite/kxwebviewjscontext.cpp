/*
 * Builds, reads and round-trips the context of one script call. Arguments come either as a built
 * Json::Value or as a JsonLazyObject, and getValue goes through JsonLazyObject::member so only the
 * one member asked for is converted. toJson writes id, generation, method, callback, args and
 * result into one object under the keys below, and parse reads that same shape back, so a saved
 * context can answer its call later.
 */
#include "kxwebviewjscontext.h"

#include "jsonhelper.h"

namespace {
// toJson and parse must use the same key for each field, or a serialised context no longer reads
// back.
const char kId[] = "id";
const char kGeneration[] = "generation";
const char kMethod[] = "method";
const char kCallback[] = "callback";
const char kArgs[] = "args";
const char kResult[] = "result";
} // namespace

KxWebViewJSContext::KxWebViewJSContext() = default;

KxWebViewJSContext::KxWebViewJSContext(qint64 id, const QString& method, Json::Value args, const QString& callback)
    : m_id(id)
    , m_method(method)
    , m_callback(callback)
    , m_args(std::move(args))
{
}

KxWebViewJSContext::KxWebViewJSContext(qint64 id, const QString& method, JsonLazyObject args, const QString& callback)
    : m_id(id)
    , m_method(method)
    , m_callback(callback)
    , m_args(std::move(args))
{
}

QVariant KxWebViewJSContext::getValue(const QString& key, const QVariant& defaultValue) const
{
    Json::Value built;
    // `built` is where the lazy object may build the member; it has to outlive the conversion
    // below. A null pointer means no such member, so the default is returned.
    const Json::Value* value = m_args.member(key.toStdString(), built);
    return value ? JsonHelper::jsonValueToVariant(*value) : defaultValue;
}

QString KxWebViewJSContext::toJson() const
{
    Json::Value root(Json::objectValue);
    root[kId] = static_cast<Json::Int64>(m_id);
    root[kGeneration] = static_cast<Json::UInt64>(m_generation);
    root[kMethod] = m_method.toStdString();
    root[kCallback] = m_callback.toStdString();
    // value() builds the whole argument value here if it is still unread text.
    root[kArgs] = m_args.value();
    root[kResult] = m_result;
    return JsonHelper::jsonValueToString(root);
}

bool KxWebViewJSContext::parse(const QString& text)
{
    // The context's own object wraps the call's arguments and answer, which were read within
    // the usual depth.
    Json::Value root;
    // Everything is read into a local root and members are assigned only after these checks pass,
    // so a failed parse leaves the context as it was.
    if (!JsonHelper::parseUntrusted(text, root, nullptr, JsonHelper::kMaxDepth + JsonHelper::kEnvelopeDepth)
        || !root.isObject() || !root[kId].isIntegral() || !root[kMethod].isString())
        return false;
    m_id = root[kId].asInt64();
    // A missing or non-unsigned generation reads as 0. A missing args or result reads as null,
    // because non-const operator[] on root yields a null member.
    m_generation = root[kGeneration].isUInt64() ? root[kGeneration].asUInt64() : 0;
    m_method = QString::fromStdString(root[kMethod].asString());
    m_callback = root[kCallback].isString() ? QString::fromStdString(root[kCallback].asString()) : QString();
    m_args = JsonLazyObject(root[kArgs]);
    m_result = root[kResult];
    return true;
}
