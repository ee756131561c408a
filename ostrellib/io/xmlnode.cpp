/*
 * Reads XML text into a tree of elements and prints trees back to text, with rapidxml doing the
 * parsing and printing. Reading works on one UTF-8 copy: a walk limits the nesting and counts
 * children, the parser then writes into that copy, and the elements are laid out in two blocks.
 * The node built from text owns all of this, so element pointers die with the tree. Writing keeps
 * its own tree of strings and makes parser nodes only to print. XmlString joins both sides: a
 * change parses its text, copies the children to keep and prints anew.
 */
#include "ostrellib/io/xmlnode.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/stack.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstring>
#include <cwctype>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace Ostrel {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
using Tables = rapidxml::internal::lookup_tables<0>;

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\xmlnode.cpp(";

// The parser's node pool comes from the one allocator, so running out of memory is a BadAlloc.
void* poolAllocate(std::size_t size) { return ostrelMalloc(size, 1); }
void poolFree(void* pointer) { ostrelFree(pointer); }

class Document : public Object {
public:
    // rapidxml takes its allocator only while the pool is still unused, so it is set before the
    // first node or parse.
    Document() { xml.set_allocator(&poolAllocate, &poolFree); }

    // The parser's nodes point into this buffer, so it has to live as long as xml; as the earlier
    // member it is destroyed after it.
    String::CharBuffer<char> text;
    rapidxml::xml_document<char> xml;
};

// The cast keeps bytes from 0x80 up from becoming negative indexes. The terminating zero is in
// none of the three tables, so loops over these tests stop at the end of the text.
bool isWhitespace(char c) { return Tables::lookup_whitespace[uint8_t(c)] != 0; }
bool isNameUnit(char c) { return Tables::lookup_node_name[uint8_t(c)] != 0; }
bool isAttributeNameUnit(char c) { return Tables::lookup_attribute_name[uint8_t(c)] != 0; }

void skipWhitespace(const char*& p) {
    while (isWhitespace(*p)) {
        ++p;
    }
}

// Skips to just behind the terminator; false when the text ends first.
bool skipPast(const char*& p, const char* terminator) {
    const size_t length = std::strlen(terminator);
    while (std::strncmp(p, terminator, length) != 0) {
        if (*p == 0) {
            return false;
        }
        ++p;
    }
    p += length;
    return true;
}

// The shape of a text's element tree: how many element children each element has, in document
// order, and how many top-level elements there are.
struct Outline {
    // Indexed by the number an element gets when its tag opens. For a holding b and c, with d
    // inside b, the numbers are a 0, b 1, d 2, c 3 and the counts 2, 1, 0, 0, with topLevel 1.
    Stack<int32_t> childCounts;
    int32_t topLevel = 0;
    Stack<int32_t> open; // the document-order numbers of the elements not closed yet

    void opened(bool selfClosing) {
        const int32_t number = childCounts.size;
        childCounts.push(0);
        if (open.isEmpty()) {
            ++topLevel;
        } else {
            ++childCounts[open.back()];
        }
        if (!selfClosing) {
            open.push(number);
        }
    }
};

// Walks the text the way the parser reads it with its default flags, without building anything,
// and answers where the first element opens that lies deeper than maxDepth (null when none does).
// The parser recurses once per level, so this check runs first. Wherever the parser would report a
// syntax error the walk stops: the parser fails there too, before it can get any deeper. On the way
// it takes the outline of the tree (exact for text that parses).
const char* findTooDeep(const char* p, int maxDepth, Outline& outline) {
    if (uint8_t(p[0]) == 0xEF && uint8_t(p[1]) == 0xBB && uint8_t(p[2]) == 0xBF) {
        p += 3;
    }
    for (;;) {
        const int depth = int(outline.open.size);
        skipWhitespace(p);
        if (depth == 0) {
            if (*p != '<') {
                return nullptr; // the end, or text outside the document element: an error
            }
        } else if (*p == 0) {
            return nullptr;
        } else if (*p != '<') {
            p = std::strchr(p, '<'); // element text; entities never swallow a '<'
            if (p == nullptr) {
                return nullptr;
            }
            continue;
        } else if (p[1] == '/') {
            // Reached only with an element open, so the pop below has something to take. The name
            // is passed over without a comparison, as the parser does with its default flags: an
            // end tag closes the innermost element whatever it is called.
            p += 2;
            while (isNameUnit(*p)) {
                ++p;
            }
            skipWhitespace(p);
            if (*p != '>') {
                return nullptr;
            }
            ++p;
            outline.open.pop();
            continue;
        }
        const char* tag = p;
        ++p;
        if (*p == '?') {
            if (!skipPast(p, "?>")) {
                return nullptr;
            }
        } else if (*p == '!') {
            if (p[1] == '-' && p[2] == '-') {
                p += 3;
                if (!skipPast(p, "-->")) {
                    return nullptr;
                }
            } else if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
                // p stands on the exclamation mark, so 8 passes it and the seven characters of the
                // marker. The contents are skipped whole, since nothing in them opens an element.
                p += 8;
                if (!skipPast(p, "]]>")) {
                    return nullptr;
                }
            } else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && isWhitespace(p[8])) {
                p += 9;
                while (*p != '>') {
                    if (*p == 0) {
                        return nullptr;
                    }
                    if (*p == '[') {
                        ++p;
                        // The first bracket is already passed. The step runs after the closing one
                        // too, so p ends just behind the matching bracket; a greater-than sign
                        // inside does not end the declaration.
                        for (int brackets = 1; brackets > 0; ++p) {
                            if (*p == '[') {
                                ++brackets;
                            } else if (*p == ']') {
                                --brackets;
                            } else if (*p == 0) {
                                return nullptr;
                            }
                        }
                    } else {
                        ++p;
                    }
                }
                ++p;
            } else {
                ++p;
                while (*p != '>') {
                    if (*p == 0) {
                        return nullptr;
                    }
                    ++p;
                }
                ++p;
            }
        } else {
            const char* name = p;
            while (isNameUnit(*p)) {
                ++p;
            }
            if (p == name) {
                return nullptr;
            }
            skipWhitespace(p);
            while (isAttributeNameUnit(*p)) {
                while (isAttributeNameUnit(*p)) {
                    ++p;
                }
                skipWhitespace(p);
                if (*p != '=') {
                    return nullptr;
                }
                ++p;
                skipWhitespace(p);
                const char quote = *p;
                // The terminating zero fails here too, before strchr would start behind it.
                if (quote != '\'' && quote != '"') {
                    return nullptr;
                }
                p = std::strchr(p + 1, quote); // entities never swallow the quote
                if (p == nullptr) {
                    return nullptr;
                }
                ++p;
                skipWhitespace(p);
            }
            if (*p == '>') {
                ++p;
                // Only an element with contents is measured, since the parser descends only into
                // those. With maxDepth 2 and two elements open, a third that opens makes 3 and is
                // answered, while a self-closing third passes.
                if (depth + 1 > maxDepth) {
                    return tag;
                }
                outline.opened(false);
            } else if (*p == '/' && p[1] == '>') {
                p += 2;
                outline.opened(true);
            } else {
                return nullptr;
            }
        }
    }
}

// Works on single units by the C locale in effect, so the two halves of a surrogate pair are
// folded separately.
wint_t foldUnit(char16_t unit) { return std::towlower(wint_t(unit)); }

bool isAscii(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (uint8_t(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Same length in UTF-16 units and the same units after towlower.
bool equalFolded(const String& a, const String& b) {
    if (a.getLength() != b.getLength()) {
        return false;
    }
    for (int i = 0; i < a.getLength(); ++i) {
        if (a[i] != b[i] && foldUnit(a[i]) != foldUnit(b[i])) {
            return false;
        }
    }
    return true;
}

// A name from the parsed text against a String, as equalFolded.
bool nameEquals(const XmlNode* node, const String& name) {
    const char* text = node->name();
    const size_t size = node->name_size();
    // For ASCII the byte count equals the count of UTF-16 units, so the name compares without
    // building a String. Beyond ASCII they differ: U+00E9 is two bytes but one unit, and the name
    // has to be decoded first.
    if (isAscii(text, size)) {
        if (size != size_t(name.getLength())) {
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            const char16_t unit = char16_t(uint8_t(text[i]));
            if (unit != name[int(i)] && foldUnit(unit) != foldUnit(name[int(i)])) {
                return false;
            }
        }
        return true;
    }
    return equalFolded(String::fromUtf8(text), name);
}

bool namesEqual(const XmlNode* a, const XmlNode* b) {
    const size_t size = a->name_size();
    if (isAscii(a->name(), size) && isAscii(b->name(), b->name_size())) {
        if (size != b->name_size()) {
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            const char16_t x = char16_t(uint8_t(a->name()[i]));
            const char16_t y = char16_t(uint8_t(b->name()[i]));
            if (x != y && foldUnit(x) != foldUnit(y)) {
                return false;
            }
        }
        return true;
    }
    return equalFolded(String::fromUtf8(a->name()), String::fromUtf8(b->name()));
}

uint8_t asciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// A UTF-8 copy of a String without its terminator, for the parts of a tree that is being written.
std::string utf8Of(const String& text) {
    const String::CharBuffer<char> bytes = text.toUtf8();
    return std::string(bytes.get(), size_t(bytes.getLength()));
}

} // namespace

// Reader --------------------------------------------------------------------------------------------

// One per element; for the node built from text also the owner of everything. The elements of one
// tree live in two blocks made after the parse, their Impls and their handles, with each element's
// children in neighbouring slots; none of it is built or freed recursively.
class XmlReaderNode::Impl : public Object {
public:
    // The first of numChildren handles in neighbouring slots of the root's block; not owned.
    // Without children it may point one past the block and is not read.
    XmlReaderNode* children = nullptr;
    // Also the fill count while the tree is built: place raises it with each child.
    int32_t numChildren = 0;
    int32_t indexInParent = 0;
    // Lives in the Document's pool; for the node built from text it is the document itself, which
    // has no name.
    XmlNode* node = nullptr;
    Impl* parent = nullptr;
    // The object this Impl belongs to; kept up to date when the node built from text is moved.
    XmlReaderNode* owner = nullptr;

    // Only for the node built from text:
    Document* document = nullptr;
    // Slot i here and slot i in handles are the same element.
    Impl* elements = nullptr;
    XmlReaderNode* handles = nullptr;

    // The blocks go back as raw memory, with no destructor run for what was placed in them: the
    // elements own nothing, since their document, elements and handles stay null.
    ~Impl() {
        ostrelFree(handles);
        ostrelFree(elements);
        delete document;
    }

    // Builds the elements below root, from the outline that the nesting check took.
    static void build(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel);

private:
    // Each answers false, with nothing built, when the tree does not match what it expected.
    static bool buildFromOutline(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel);
    static bool buildBreadthFirst(Impl& root);
    static void allocate(Impl& root, int64_t count);
    static void release(Impl& root);
    static XmlReaderNode& place(Impl& root, Impl& parent, int64_t slot, XmlNode* node);
};

namespace {

// Walks the tree without recursion: down to the first child, else along the siblings, else up
// until a parent has one. top itself is not counted, and nodes that are not elements, such as
// text, are passed over.
int64_t countElements(XmlNode* top) {
    int64_t count = 0;
    for (XmlNode* node = top->first_node(); node != nullptr;) {
        if (node->type() == rapidxml::node_element) {
            ++count;
            if (node->first_node() != nullptr) {
                node = node->first_node();
                continue;
            }
        }
        // top is tested first, because rapidxml allows next_sibling only on a node that has a
        // parent.
        while (node != top && node->next_sibling() == nullptr) {
            node = node->parent();
        }
        node = node == top ? nullptr : node->next_sibling();
    }
    return count;
}

} // namespace

void XmlReaderNode::Impl::allocate(Impl& root, int64_t count) {
    // Stored in root at once, so that when the second block cannot be had, the first is freed with
    // root.
    root.elements = static_cast<Impl*>(ostrelMalloc(size_t(count) * sizeof(Impl), alignof(Impl)));
    root.handles = static_cast<XmlReaderNode*>(ostrelMalloc(size_t(count) * sizeof(XmlReaderNode), alignof(XmlReaderNode)));
}

// Leaves root ready for another attempt. The pointers are cleared so that ~Impl does not free the
// blocks again, and numChildren returns to 0 because place counts up from it.
void XmlReaderNode::Impl::release(Impl& root) {
    ostrelFree(std::exchange(root.handles, nullptr));
    ostrelFree(std::exchange(root.elements, nullptr));
    root.children = nullptr;
    root.numChildren = 0;
}

// The caller picks the slot and must use each one once, right behind the parent's previous child,
// since siblings are found by their offset from children.
XmlReaderNode& XmlReaderNode::Impl::place(Impl& root, Impl& parent, int64_t slot, XmlNode* node) {
    Impl* element = ::new (static_cast<void*>(root.elements + slot)) Impl();
    XmlReaderNode* handle = ::new (static_cast<void*>(root.handles + slot)) XmlReaderNode();
    handle->m_impl = element;
    element->node = node;
    element->parent = &parent;
    element->owner = handle;
    element->indexInParent = parent.numChildren++;
    return *handle;
}

bool XmlReaderNode::Impl::buildFromOutline(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel) {
    const int64_t count = childCounts.size;
    if (count == 0) {
        return countElements(root.node) == 0;
    }
    allocate(root, count);
    // Depth first, in document order, which is the order of the parser's nodes in memory; each
    // element's children get their neighbouring slots when the element is met.
    struct Frame {
        Impl* impl;
        int32_t reserved;
        XmlNode* next;
    };
    Stack<Frame> frames;
    root.children = root.handles;
    frames.push(Frame{&root, topLevel, root.node->first_node()});
    int64_t number = 0;
    // The first slot not set aside for anyone. For a holding b and c, with d in b: a takes slot 0
    // and reserves 1 and 2, b takes 1 and reserves 3, d takes 3, and c takes the 2 kept for it.
    int64_t unused = topLevel;
    while (!frames.isEmpty()) {
        Frame& frame = frames.back();
        XmlNode* child = frame.next;
        while (child != nullptr && child->type() != rapidxml::node_element) {
            child = child->next_sibling();
        }
        if (child == nullptr) {
            if (frame.impl->numChildren != frame.reserved) {
                release(root);
                return false;
            }
            frames.pop();
            continue;
        }
        // Moved on before the push below, after which frame is not used again; the next turn takes
        // the top frame afresh.
        frame.next = child->next_sibling();
        Impl& parent = *frame.impl;
        // Three ways to disagree with the parser: a child too many for this parent, an element too
        // many in all, or a reservation past the end of the blocks. The middle test also guards
        // the index in the last one.
        if (parent.numChildren == frame.reserved || number == count || unused + childCounts[number] > count) {
            release(root);
            return false;
        }
        const int64_t slot = (parent.children - root.handles) + parent.numChildren;
        Impl& element = *place(root, parent, slot, child).m_impl;
        const int32_t childCount = childCounts[number++];
        element.children = root.handles + unused;
        unused += childCount;
        frames.push(Frame{&element, childCount, child->first_node()});
    }
    if (number != count) {
        release(root);
        return false;
    }
    return true;
}

// The elements already placed serve as the queue: i follows made through the block, and each one's
// children are added at the end. The tree of a holding b and c, with d in b, gets the slots a 0, b
// 1, c 2, d 3.
bool XmlReaderNode::Impl::buildBreadthFirst(Impl& root) {
    const int64_t count = countElements(root.node);
    if (count == 0) {
        return true;
    }
    allocate(root, count);
    int64_t made = 0;
    auto addChildren = [&](Impl& parent) {
        parent.children = root.handles + made;
        for (XmlNode* child = parent.node->first_node(); child != nullptr; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element) {
                if (made == count) {
                    return false;
                }
                place(root, parent, made++, child);
            }
        }
        return true;
    };
    bool complete = addChildren(root);
    for (int64_t i = 0; complete && i < made; ++i) {
        complete = addChildren(root.elements[i]);
    }
    if (!complete) {
        release(root);
    }
    return complete;
}

void XmlReaderNode::Impl::build(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel) {
    // The nesting check walks the text as the parser does, so its outline is the parser's tree;
    // should the two ever differ, the tree is built from the parser's nodes alone.
    if (!buildFromOutline(root, childCounts, topLevel) && !buildBreadthFirst(root)) {
        throwStop(kStopSource, 190);
    }
}

// Malformed or too deeply nested text is reported through debugPrint and leaves the node empty;
// other failures, such as running out of memory, are thrown on. document owns the parse until root
// takes it over and document is cleared, so the handler at the end can delete both without freeing
// anything twice.
XmlReaderNode::XmlReaderNode(const String& text) {
    auto* document = new Document();
    Impl* root = nullptr;
    try {
        document->text = text.toUtf8();
        // The parser writes into the text in place; the block is ours.
        char* bytes = const_cast<char*>(document->text.get());
        Outline outline;
        // Has to come before the parse, which writes terminating zeros and decoded entities into
        // the same bytes.
        if (const char* deep = findTooDeep(bytes, kMaxDepth, outline)) {
            debugPrint(u"rapidxml error at", String::fromUtf8(deep), u":", u"elements nested too deeply");
            delete document;
            return;
        }
        try {
            // Flags 0 are what findTooDeep follows; with other flags the parser could make other
            // nodes or report other errors than the walk expects.
            document->xml.parse<0>(bytes);
        } catch (const rapidxml::parse_error& error) {
            // The error position points into the Document's text, so it is printed before the
            // delete.
            debugPrint(u"rapidxml error at", String::fromUtf8(error.where<char>()), u":",
                       String::fromAscii(error.what()));
            delete document;
            return;
        }
        root = new Impl();
        root->document = document;
        document = nullptr;
        root->node = &root->document->xml;
        root->owner = this;
        Impl::build(*root, outline.childCounts, outline.topLevel);
    } catch (...) {
        delete document;
        delete root;
        throw;
    }
    m_impl = root;
}

// The Impl stays where it is, so element pointers remain valid; only owner changes, which is what
// getParent answers for the top-level elements.
XmlReaderNode::XmlReaderNode(XmlReaderNode&& other) noexcept : m_impl(std::exchange(other.m_impl, nullptr)) {
    if (m_impl != nullptr) {
        m_impl->owner = this;
    }
}

XmlReaderNode& XmlReaderNode::operator=(XmlReaderNode&& other) noexcept {
    if (this != &other) {
        if (m_impl != nullptr && m_impl->document != nullptr) {
            delete m_impl;
        }
        m_impl = std::exchange(other.m_impl, nullptr);
        if (m_impl != nullptr) {
            m_impl->owner = this;
        }
    }
    return *this;
}

XmlReaderNode::~XmlReaderNode() {
    // The elements of a tree belong to the node built from text.
    if (m_impl != nullptr && m_impl->document != nullptr) {
        delete m_impl;
    }
}

// An empty node answers as an element without name, value, attributes or children.
const XmlReaderNode::Impl& XmlReaderNode::impl() const {
    if (m_impl != nullptr) {
        return *m_impl;
    }
    static XmlNode nothing(rapidxml::node_element);
    // Shared by all empty nodes and made on first use. It is never stored in an m_impl, so no node
    // tries to free it.
    static const Impl* const empty = [] {
        static Impl e;
        e.node = &nothing;
        return &e;
    }();
    return *empty;
}

String XmlReaderNode::getName() const { return String::fromUtf8(impl().node->name()); }

// The parser gives an element its first run of text as value: with x, a child b and then y inside,
// the answer is x.
String XmlReaderNode::getValue() const { return String::fromUtf8(impl().node->value()); }

// The first match in document order, ignoring case as foldUnit does; null when there is none.
const XmlReaderNode* XmlReaderNode::getChild(const String& name) const {
    for (int32_t i = 0; i < impl().numChildren; ++i) {
        if (nameEquals(impl().children[i].impl().node, name)) {
            return &impl().children[i];
        }
    }
    return nullptr;
}

const XmlReaderNode* XmlReaderNode::getFirstChild() const {
    return impl().numChildren > 0 ? &impl().children[0] : nullptr;
}

const XmlReaderNode* XmlReaderNode::getNextSibling() const {
    const Impl* parent = impl().parent;
    if (parent == nullptr || impl().indexInParent + 1 >= parent->numChildren) {
        return nullptr;
    }
    return &parent->children[impl().indexInParent + 1];
}

// For a top-level element this is the node built from text, at its present address; for that node
// itself it is null.
const XmlReaderNode* XmlReaderNode::getParent() const {
    return impl().parent != nullptr ? impl().parent->owner : nullptr;
}

int XmlReaderNode::getNumChildren() const { return impl().numChildren; }

int XmlReaderNode::getNumAttributes() const {
    int count = 0;
    for (const XmlAttribute* a = impl().node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        ++count;
    }
    return count;
}

void XmlReaderNode::enumerateChildren(const Function<void(const XmlReaderNode&)>& callback) const {
    for (int32_t i = 0; i < impl().numChildren; ++i) {
        callback(impl().children[i]);
    }
}

void XmlReaderNode::enumerateChildren(const String& name, const Function<void(const XmlReaderNode&)>& callback) const {
    for (int32_t i = 0; i < impl().numChildren; ++i) {
        if (nameEquals(impl().children[i].impl().node, name)) {
            callback(impl().children[i]);
        }
    }
}

XmlReaderNode::NodeIteratorHolder XmlReaderNode::getAllChildren(const String& name) const {
    return NodeIteratorHolder(this, name);
}

// Matches the name of the node it stands on, not a stored one: from item it passes other and stops
// at ITEM. Past the last match m_node is null, and no further step may follow.
XmlReaderNode::NodeIterator& XmlReaderNode::NodeIterator::operator++() {
    const XmlNode* name = m_node->impl().node;
    const XmlReaderNode* next = m_node->getNextSibling();
    while (next != nullptr && !namesEqual(next->impl().node, name)) {
        next = next->getNextSibling();
    }
    m_node = next;
    return *this;
}

void XmlReaderNode::enumerateAttributes(const Function<void(const String&, const String&)>& callback) const {
    for (const XmlAttribute* a = impl().node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        callback(String::fromUtf8(a->name()), String::fromUtf8(a->value()));
    }
}

// The first attribute of that name wins, and value is left untouched when there is none. Only A to
// Z are folded, byte by byte in UTF-8, so other letters must agree in case, unlike in element
// names.
bool XmlReaderNode::tryGetAttribute(const String& name, String& value) const {
    const String::CharBuffer<char> wanted = name.toUtf8();
    const size_t size = size_t(wanted.getLength());
    for (const XmlAttribute* a = impl().node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        if (a->name_size() != size) {
            continue;
        }
        size_t i = 0;
        while (i < size && asciiLower(uint8_t(a->name()[i])) == asciiLower(uint8_t(wanted.get()[i]))) {
            ++i;
        }
        if (i == size) {
            value = String::fromUtf8(a->value());
            return true;
        }
    }
    return false;
}

// Writer --------------------------------------------------------------------------------------------

namespace {

struct WriterAttribute {
    std::string name;
    std::string value;
};

} // namespace

class XmlWriterNode::Impl : public Object {
public:
    // Each child sits in its own heap block and does not move, so the references that append hands
    // out hold while siblings are added.
    struct Link : public Object {
        explicit Link(XmlWriterNode&& child) : node(std::move(child)) {}
        XmlWriterNode node;
        Link* next = nullptr;
    };

    std::string name;
    std::string value;
    Stack<WriterAttribute> attributes;
    Link* first = nullptr;
    Link* last = nullptr;
    int numChildren = 0;

    XmlWriterNode& append(XmlWriterNode&& child) {
        auto* link = new Link(std::move(child));
        if (last != nullptr) {
            last->next = link;
        } else {
            first = link;
        }
        last = link;
        ++numChildren;
        return link->node;
    }

    // Frees the descendants one by one, so that a deep tree does not recurse.
    ~Impl() {
        Stack<Link*> pending;
        for (Link* link = std::exchange(first, nullptr); link != nullptr; link = link->next) {
            pending.push(link);
        }
        while (!pending.isEmpty()) {
            Link* link = pending.back();
            pending.pop();
            if (Impl* impl = link->node.m_impl) {
                // Taking the children away first means that the delete below meets a node without
                // any, and its own ~Impl ends at once. The links are only queued here, so the
                // chain can still be followed.
                for (Link* child = std::exchange(impl->first, nullptr); child != nullptr; child = child->next) {
                    pending.push(child);
                }
                impl->last = nullptr;
            }
            delete link;
        }
    }
};

XmlWriterNode::XmlWriterNode(const String& name, const String& value) : m_impl(new Impl()) {
    try {
        m_impl->name = utf8Of(name);
        m_impl->value = utf8Of(value);
    } catch (...) {
        // No destructor runs for a node whose constructor throws, so the Impl is freed here.
        delete m_impl;
        throw;
    }
}

XmlWriterNode::XmlWriterNode(XmlWriterNode&& other) noexcept : m_impl(std::exchange(other.m_impl, nullptr)) {}

XmlWriterNode& XmlWriterNode::operator=(XmlWriterNode&& other) noexcept {
    if (this != &other) {
        delete m_impl;
        m_impl = std::exchange(other.m_impl, nullptr);
    }
    return *this;
}

XmlWriterNode::~XmlWriterNode() { delete m_impl; }

// Returns this node for chaining, where addChild returns the new child. Names are not checked for
// duplicates; getAttribute answers the first.
XmlWriterNode& XmlWriterNode::addAttribute(const String& name, const String& value) {
    m_impl->attributes.push(WriterAttribute{utf8Of(name), utf8Of(value)});
    return *this;
}

XmlWriterNode& XmlWriterNode::addChild(const String& name, const String& value) {
    return m_impl->append(XmlWriterNode(name, value));
}

XmlWriterNode& XmlWriterNode::addChild(XmlWriterNode&& child) { return m_impl->append(std::move(child)); }

void XmlWriterNode::addTree(const XmlReaderNode& node) {
    // The texts as the reader hands them out: up to a zero byte, which a character reference
    // "&#0;" can put into a value and which the text of a String cannot hold.
    auto copyOf = [](const XmlNode* source) {
        XmlWriterNode copy{String(), String()};
        copy.m_impl->name = source->name();
        copy.m_impl->value = source->value();
        for (const XmlAttribute* a = source->first_attribute(); a != nullptr; a = a->next_attribute()) {
            copy.m_impl->attributes.push(WriterAttribute{std::string(a->name()), std::string(a->value())});
        }
        return copy;
    };
    struct Pending {
        const XmlReaderNode* source;
        XmlWriterNode* target;
    };
    Stack<Pending> pending;
    pending.push(Pending{&node, &m_impl->append(copyOf(node.impl().node))});
    while (!pending.isEmpty()) {
        // Copied out, since the entry is popped before the pushes below. The stack decides only
        // which parent comes next; siblings are appended in document order whatever it does.
        const Pending item = pending.back();
        pending.pop();
        const XmlReaderNode::Impl* source = &item.source->impl();
        for (int32_t i = 0; i < source->numChildren; ++i) {
            const XmlReaderNode& child = source->children[i];
            pending.push(Pending{&child, &item.target->m_impl->append(copyOf(child.impl().node))});
        }
    }
}

void XmlWriterNode::setValue(const String& value) { m_impl->value = utf8Of(value); }

String XmlWriterNode::getName() const { return String::fromUtf8(m_impl->name.c_str()); }

String XmlWriterNode::getValue() const { return String::fromUtf8(m_impl->value.c_str()); }

int XmlWriterNode::getNumChildren() const { return m_impl->numChildren; }

int XmlWriterNode::getNumAttributes() const { return int(m_impl->attributes.size); }

Optional<String> XmlWriterNode::getAttribute(const String& name) const {
    for (const WriterAttribute& attribute : m_impl->attributes) {
        String candidate = String::fromUtf8(attribute.name.c_str());
        if (equalFolded(candidate, name)) {
            return Optional<String>(String::fromUtf8(attribute.value.c_str()));
        }
    }
    return Optional<String>();
}

String XmlWriterNode::toString(bool indent) const {
    const std::unique_ptr<Document> document(new Document());
    rapidxml::xml_document<char>& xml = document->xml;
    // The parser nodes borrow the strings of the Impls, with explicit sizes, instead of copying
    // them; this holds because the tree is not changed before the print.
    auto elementOf = [&xml](const Impl& impl) {
        XmlNode* element = xml.allocate_node(rapidxml::node_element, impl.name.data(), nullptr, impl.name.size());
        // rapidxml prints an element's own value only when it has no child nodes, so with children
        // the value becomes a data node. It is appended before the children and so comes out in
        // front of them: value x with child b prints x and then b.
        if (impl.first != nullptr && !impl.value.empty()) {
            element->append_node(xml.allocate_node(rapidxml::node_data, nullptr, impl.value.data(), 0, impl.value.size()));
        } else {
            element->value(impl.value.data(), impl.value.size());
        }
        for (const WriterAttribute& attribute : impl.attributes) {
            element->append_attribute(xml.allocate_attribute(attribute.name.data(), attribute.value.data(),
                                                             attribute.name.size(), attribute.value.size()));
        }
        return element;
    };
    struct Pending {
        const Impl* source;
        XmlNode* target;
    };
    XmlNode* top = elementOf(*m_impl);
    Stack<Pending> pending;
    pending.push(Pending{m_impl, top});
    while (!pending.isEmpty()) {
        const Pending item = pending.back();
        pending.pop();
        for (const Impl::Link* link = item.source->first; link != nullptr; link = link->next) {
            XmlNode* child = elementOf(*link->node.m_impl);
            item.target->append_node(child);
            pending.push(Pending{link->node.m_impl, child});
        }
    }
    std::string text;
    rapidxml::print(std::back_inserter(text), *top, indent ? 0 : rapidxml::print_no_indenting);
    return String::fromUtf8(text.c_str());
}

// XmlString -----------------------------------------------------------------------------------------

namespace {

// The document element when the text parses to exactly one top-level element named "root".
const XmlReaderNode* rootOf(const XmlReaderNode& document) {
    // Empty means that the text was refused or did not parse. The name test below ignores case, as
    // getChild does, and the answer points into document, which must outlive it.
    if (document.isEmpty() || document.getNumChildren() != 1) {
        return nullptr;
    }
    return document.getChild(String(u"root"));
}

} // namespace

XmlString::XmlString() : String(u"<root/>") {}

// Goes through the writer so that markup characters in value come out as entities.
XmlString::XmlString(const String& name, const String& value) {
    XmlWriterNode root(String(u"root"), String());
    root.addChild(name, value);
    String::operator=(root.toString(false));
}

XmlString XmlString::fromString(const String& text) { return XmlString(String(text)); }

bool XmlString::isValid() const {
    const XmlReaderNode document(*this);
    // The single element may have any name here, while the accessors also want it to be root: a
    // text whose element is called a is valid, yet getChild finds nothing in it.
    return !document.isEmpty() && document.getNumChildren() == 1;
}

Optional<String> XmlString::getChild(const String& name) const {
    const XmlReaderNode document(*this);
    const XmlReaderNode* root = rootOf(document);
    const XmlReaderNode* child = root != nullptr ? root->getChild(name) : nullptr;
    if (child == nullptr) {
        return Optional<String>();
    }
    // Copied out before document and its tree go away. A child without text gives an empty String,
    // a missing child no value at all.
    return Optional<String>(child->getValue());
}

bool XmlString::contains(const String& name, const String& value) const {
    const Optional<String> child = getChild(name);
    return child.hasValue() && *child == value;
}

void XmlString::addChild(const String& name, const String& value) {
    XmlWriterNode root(String(u"root"), String());
    {
        const XmlReaderNode document(*this);
        // If the text has no root, nothing is carried over and the new child stands alone.
        // Otherwise same-named children are left out and the new one goes last: a 1, b 2 with a
        // set to 3 becomes b 2, a 3.
        if (const XmlReaderNode* old = rootOf(document)) {
            old->enumerateChildren([&root, &name](const XmlReaderNode& child) {
                if (!(child.getName() == name)) {
                    root.addTree(child);
                }
            });
        }
    }
    root.addChild(name, value);
    String::operator=(root.toString(false));
}

void XmlString::addTree(const XmlString& other) {
    XmlWriterNode root(String(u"root"), String());
    {
        // Both texts are parsed before this one is overwritten, so other may be this same object.
        const XmlReaderNode mine(*this);
        const XmlReaderNode theirs(other);
        const XmlReaderNode* otherRoot = rootOf(theirs);
        if (const XmlReaderNode* old = rootOf(mine)) {
            old->enumerateChildren([&root, otherRoot](const XmlReaderNode& child) {
                // The children of other replace those of the same name and follow the ones kept: a
                // 1, b 2 with b 3, c 4 gives a 1, b 3, c 4. When other has no root, all children
                // stay.
                if (otherRoot == nullptr || otherRoot->getChild(child.getName()) == nullptr) {
                    root.addTree(child);
                }
            });
        }
        if (otherRoot != nullptr) {
            otherRoot->enumerateChildren([&root](const XmlReaderNode& child) { root.addTree(child); });
        }
    }
    String::operator=(root.toString(false));
}

} // namespace Ostrel
