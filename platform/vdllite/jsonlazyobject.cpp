/*
 * Builds a lazy object's JSON on demand from its checked text. value() reads all of it once and
 * caches it behind m_built. Until then, member() rereads only the last matching member's byte
 * range into the caller's scratch; afterwards it looks the name up in the built value.
 */
#include "jsonlazyobject.h"

#include "jsonstrictreader.h"

#include <limits>

JsonLazyObject::JsonLazyObject()
    : m_value(Json::objectValue)
{
}

JsonLazyObject::JsonLazyObject(Json::Value value)
    : m_value(std::move(value))
{
}

JsonLazyObject::JsonLazyObject(QByteArray text, std::vector<Member> members, int maxDepth)
    : m_text(std::move(text))
    , m_members(std::move(members))
    , m_maxDepth(maxDepth)
    , m_built(false)
{
}

const Json::Value& JsonLazyObject::value() const
{
    if (!m_built) {
        // The text was checked by the same reader's rules: it reads.
        if (!JsonStrictReader::read(m_text.constData(), m_text.constData() + m_text.size(), m_value, m_maxDepth,
                                    std::numeric_limits<int>::max()))
            m_value = Json::Value(Json::objectValue);
        m_built = true;
    }
    return m_value;
}

bool JsonLazyObject::isObject() const
{
    // Unbuilt means it was made from text checked as an object, so no read is needed to answer.
    return !m_built || m_value.isObject();
}

const Json::Value* JsonLazyObject::member(const std::string& name, Json::Value& scratch) const
{
    if (m_built) {
        return m_value.isObject() ? m_value.find(name.data(), name.data() + name.size()) : nullptr;
    }
    // The last of a repeated name counts, as in the whole value.
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
        if (it->name != name)
            continue;
        // A failed read yields a null value, which stays distinct from an absent member's nullptr.
        if (!JsonStrictReader::readMember(m_text.constData(), *it, m_maxDepth, scratch))
            scratch = Json::Value();
        return &scratch;
    }
    return nullptr;
}
