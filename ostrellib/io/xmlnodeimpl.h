#pragma once

// What the files of XmlReaderNode and XmlWriterNode share, for them alone: the parser's types, the
// document that owns a parse or a print, the name comparison of the lookups and the reader's element,
// which the writer's addTree copies from.

#include "ostrellib/io/xmlnode.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/containers/stack.h"

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <cwctype>

namespace Ostrel {

namespace Detail {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// The parser's node pool comes from the one allocator, so running out of memory is a BadAlloc.
inline void* xmlPoolAllocate(std::size_t size) { return ostrelMalloc(size, 1); }
inline void xmlPoolFree(void* pointer) { ostrelFree(pointer); }

class XmlDocument : public Object {
public:
    XmlDocument() { xml.set_allocator(&xmlPoolAllocate, &xmlPoolFree); }

    String::CharBuffer<char> text;
    rapidxml::xml_document<char> xml;
};

inline wint_t xmlFoldUnit(char16_t unit) { return std::towlower(wint_t(unit)); }

// Same length in UTF-16 units and the same units after towlower.
inline bool xmlEqualFolded(const String& a, const String& b) {
    if (a.getLength() != b.getLength()) {
        return false;
    }
    for (int i = 0; i < a.getLength(); ++i) {
        if (a[i] != b[i] && xmlFoldUnit(a[i]) != xmlFoldUnit(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace Detail

// One per element; for the node built from text also the owner of everything. The elements of one
// tree live in two blocks made after the parse, their Impls and their handles, with each element's
// children in neighbouring slots; none of it is built or freed recursively.
class XmlReaderNode::Impl : public Object {
public:
    XmlReaderNode* children = nullptr;
    int32_t numChildren = 0;
    int32_t indexInParent = 0;
    Detail::XmlNode* node = nullptr;
    Impl* parent = nullptr;
    // The object this Impl belongs to; kept up to date when the node built from text is moved.
    XmlReaderNode* owner = nullptr;

    // Only for the node built from text:
    Detail::XmlDocument* document = nullptr;
    Impl* elements = nullptr;
    XmlReaderNode* handles = nullptr;

    ~Impl() {
        ostrelFree(handles);
        ostrelFree(elements);
        delete document;
    }

    // Builds the elements below root, from the outline that the nesting check took.
    static void build(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel);

private:
    // False, with nothing built, when the parser's tree does not match the outline.
    static bool buildFromOutline(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel);
    static void allocate(Impl& root, int64_t count);
    static void release(Impl& root);
    static XmlReaderNode& place(Impl& root, Impl& parent, int64_t slot, Detail::XmlNode* node);
};

} // namespace Ostrel
