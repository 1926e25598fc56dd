#ifndef KZEMBA_VDLLITE_JSONSTRICTREADER_H
#define KZEMBA_VDLLITE_JSONSTRICTREADER_H

#include "jsonlazyobject.h"

#include <json/value.h>

#include <string>
#include <vector>

/// A quick reader for the plain JSON that pages and servers send: objects, arrays, strings
/// with their escapes, numbers, true, false and null. Long strings are scanned with memchr
/// instead of byte by byte, and numbers are read to exactly the integer or double the full
/// reader makes of them. It gives up on anything else (comments, a lone surrogate escape, a
/// number past the range of a double, a byte order mark, malformed text, a limit reached);
/// then the full reader decides, so that every answer and error stays the one the full
/// reader gives. What it does read, it reads to the very value the full reader builds.
class JsonStrictReader
{
public:
    // True when the whole text was read into `root`; false when the full reader must decide
    // (`root` is then unspecified).
    static bool read(const char* begin, const char* end, Json::Value& root, int maxDepth, int maxItems);

    // A member of a checked object, as the lazy object holds it.
    using Member = JsonLazyObject::Member;
    // True when the text is one object that read() reads, by exactly read()'s rules and
    // limits, without building it; its members go to `members`. False when it is no object
    // or the full reader must decide.
    static bool checkObject(const char* begin, const char* end, int maxDepth, int maxItems,
                            std::vector<Member>& members);
    // Builds the value of a member of an object that checkObject() passed; `text` is that
    // object's text.
    static bool readMember(const char* text, const Member& member, int maxDepth, Json::Value& value);
};

#endif
