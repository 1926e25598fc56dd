#ifndef KZEMBA_VDLLITE_JSONLAZYOBJECT_H
#define KZEMBA_VDLLITE_JSONLAZYOBJECT_H

#include "kzembaplatform_export.h"

#include <QByteArray>

#include <json/value.h>

#include <string>
#include <vector>

/// A JSON object whose value is built only as far as it is read: a page's call arguments,
/// of which a method mostly reads a few members. JsonHelper::parseUntrustedObject() makes
/// one from text that it has checked in full (syntax and limits, so the text is known to
/// read); member() then builds one member from its own part of the text, and value() builds
/// the whole object, once. The values are those that reading the whole text at once gives.
/// An object made from a built value simply holds it. Copies share the text.
class KZEMBAPLATFORM_EXPORT JsonLazyObject
{
public:
    // A member of the object: its name and where its value lies in the text (byte offsets
    // from the text's start). A repeated name is listed each time.
    struct Member
    {
        std::string name;
        int begin;
        int end;
    };

    // An empty object.
    JsonLazyObject();
    // A value built already; it need not be an object.
    explicit JsonLazyObject(Json::Value value);
    // `text` is an object that the quick reader checked in full, with its `members`.
    JsonLazyObject(QByteArray text, std::vector<Member> members, int maxDepth);

    const Json::Value& value() const;
    bool isObject() const;
    // The value of member `name` (the last one of a repeated name), built into `scratch`
    // unless the whole value is built already; null when there is no such member.
    const Json::Value* member(const std::string& name, Json::Value& scratch) const;

private:
    QByteArray m_text;
    std::vector<Member> m_members;
    int m_maxDepth = 0;
    mutable bool m_built = true;
    mutable Json::Value m_value;
};

#endif
