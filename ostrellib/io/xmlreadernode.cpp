// XmlReaderNode: the nesting check, the parse, and the tree of nodes laid out from the check's
// outline; the lookups and their case rules.

#include "ostrellib/io/xmlnode.h"

#include "ostrellib/common/memory.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/io/xmlnodeimpl.h"
#include "ostrellib/io/xmloutline.h"

#include <rapidxml/rapidxml.hpp>

#include <new>
#include <utility>

namespace Ostrel {

using Detail::XmlAttribute;
using Detail::XmlNode;

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\io\\xmlreadernode.cpp(";

// Only a pure ASCII name has as many bytes as UTF-16 units, so the comparisons below may walk
// bytes and units in step when this holds. An "é" takes two bytes but is one unit.
bool isAscii(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (uint8_t(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A name from the parsed text against a String, as Detail::xmlEqualFolded.
bool nameEquals(const XmlNode* node, const String& name) {
    // The bytes come straight from the parser's buffer, so an ASCII name is compared without
    // building a String. Any other name has to be decoded first, since its byte count says nothing
    // about its length in units.
    const char* text = node->name();
    const size_t size = node->name_size();
    if (isAscii(text, size)) {
        if (size != size_t(name.getLength())) {
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            const char16_t unit = char16_t(uint8_t(text[i]));
            if (unit != name[int(i)] && Detail::xmlFoldUnit(unit) != Detail::xmlFoldUnit(name[int(i)])) {
                return false;
            }
        }
        return true;
    }
    return Detail::xmlEqualFolded(String::fromUtf8(text), name);
}

// The same rule as nameEquals for two parsed names. The short way needs both to be ASCII; with one
// non-ASCII name the sizes in bytes cannot be compared, so both are decoded.
bool namesEqual(const XmlNode* a, const XmlNode* b) {
    const size_t size = a->name_size();
    if (isAscii(a->name(), size) && isAscii(b->name(), b->name_size())) {
        if (size != b->name_size()) {
            return false;
        }
        for (size_t i = 0; i < size; ++i) {
            const char16_t x = char16_t(uint8_t(a->name()[i]));
            const char16_t y = char16_t(uint8_t(b->name()[i]));
            if (x != y && Detail::xmlFoldUnit(x) != Detail::xmlFoldUnit(y)) {
                return false;
            }
        }
        return true;
    }
    return Detail::xmlEqualFolded(String::fromUtf8(a->name()), String::fromUtf8(b->name()));
}

// Folds A to Z only, so 'A' (65) becomes 'a' (97). Bytes from 0x80 up pass unchanged, which leaves
// UTF-8 sequences whole.
uint8_t asciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// Walks the parser's tree in document order without recursion, so depth costs no stack. Text and
// comment nodes are stepped over but not counted: "<a>x<b/></a><c/>" gives 3.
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
        // Climbs until a node has a next sibling. The test against top comes first because the
        // parser's next_sibling may only be asked of a node with a parent, and the document has
        // none.
        while (node != top && node->next_sibling() == nullptr) {
            node = node->parent();
        }
        node = node == top ? nullptr : node->next_sibling();
    }
    return count;
}

} // namespace

// Both blocks are raw memory; place constructs the slots one by one. Each pointer is stored in
// root at once, so if the second allocation throws, deleting root frees the first block.
void XmlReaderNode::Impl::allocate(Impl& root, int64_t count) {
    root.elements = static_cast<Impl*>(ostrelMalloc(size_t(count) * sizeof(Impl), alignof(Impl)));
    root.handles = static_cast<XmlReaderNode*>(ostrelMalloc(size_t(count) * sizeof(XmlReaderNode), alignof(XmlReaderNode)));
}

// The pointers are cleared as they are freed because ~Impl frees them again: after a failed build
// the constructor still deletes root. The placed Impls need no destructor call, since their own
// document, elements and handles are null.
void XmlReaderNode::Impl::release(Impl& root) {
    ostrelFree(std::exchange(root.handles, nullptr));
    ostrelFree(std::exchange(root.elements, nullptr));
    root.children = nullptr;
    root.numChildren = 0;
}

// Constructs the Impl and its handle in the same slot number of the two blocks. The caller must
// compute slot beforehand, because numChildren grows here and its old value becomes the child's
// index.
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
    // Without elements there is nothing to allocate and children stays null. The parser's tree
    // must then have no elements either.
    if (count == 0) {
        return countElements(root.node) == 0;
    }
    allocate(root, count);
    // Depth first, in document order, which is the order of the parser's nodes in memory; each
    // element's children get their neighbouring slots when the element is met.
    struct Frame {
        // The element whose children are being placed, the number of slots the outline gives it,
        // and the parser's sibling to look at next.
        Impl* impl;
        int32_t reserved;
        XmlNode* next;
    };
    Stack<Frame> frames;
    root.children = root.handles;
    frames.push(Frame{&root, topLevel, root.node->first_node()});
    int64_t number = 0;
    // First slot not yet promised to a parent; the top-level elements take the first ones. For
    // "<a><b/><c/></a><d/>" the outline is 2, 0, 0, 0 with topLevel 2: a gets slot 0 and reserves
    // 2 and 3 for b and c, while d, met last, goes to slot 1.
    int64_t unused = topLevel;
    while (!frames.isEmpty()) {
        Frame& frame = frames.back();
        XmlNode* child = frame.next;
        while (child != nullptr && child->type() != rapidxml::node_element) {
            child = child->next_sibling();
        }
        if (child == nullptr) {
            // Fewer children than reserved would leave raw, unconstructed slots among the
            // neighbours, so this counts as a mismatch.
            if (frame.impl->numChildren != frame.reserved) {
                release(root);
                return false;
            }
            frames.pop();
            continue;
        }
        // Saved before the descent into child, so the walk resumes here once the child's frame is
        // popped.
        frame.next = child->next_sibling();
        Impl& parent = *frame.impl;
        // Stops before anything is written outside the blocks: the parent's slots are full, the
        // outline has no more elements, or the new element's children would run past the end.
        // number is tested before it indexes childCounts.
        if (parent.numChildren == frame.reserved || number == count || unused + childCounts[number] > count) {
            release(root);
            return false;
        }
        const int64_t slot = (parent.children - root.handles) + parent.numChildren;
        Impl& element = *place(root, parent, slot, child).m_impl;
        const int32_t childCount = childCounts[number++];
        // Set even for an element without children, where it may point at another element's slot
        // or at the end of the block. Read children only within numChildren.
        element.children = root.handles + unused;
        unused += childCount;
        frames.push(Frame{&element, childCount, child->first_node()});
    }
    // The tree ended early: the outline lists elements that the parser did not produce.
    if (number != count) {
        release(root);
        return false;
    }
    return true;
}

void XmlReaderNode::Impl::build(Impl& root, const Stack<int32_t>& childCounts, int32_t topLevel) {
    // The nesting check walks the text as the parser does, so its outline is the parser's tree
    // (fuzz/xmlfuzz.cpp holds the two to it); a tree that does not match is a broken invariant.
    if (!buildFromOutline(root, childCounts, topLevel)) {
        throwStop(kStopSource, 190);
    }
}

XmlReaderNode::XmlReaderNode(const String& text) {
    // Until root takes it over, document is a plain pointer that each way out of the constructor
    // has to delete.
    auto* document = new Detail::XmlDocument();
    Impl* root = nullptr;
    try {
        document->text = text.toUtf8();
        // The parser writes into the text in place; the block is ours.
        char* bytes = const_cast<char*>(document->text.get());
        Detail::XmlOutline outline;
        // Must run before the parse, which recurses per level and also changes the bytes. A
        // refused text leaves the node empty, as a syntax error does, instead of throwing.
        if (const char* deep = Detail::findXmlTooDeep(bytes, kMaxDepth, outline)) {
            debugPrint(u"rapidxml error at", String::fromUtf8(deep), u":", u"elements nested too deeply");
            delete document;
            return;
        }
        try {
            document->xml.parse<0>(bytes);
        } catch (const rapidxml::parse_error& error) {
            // where() points into document->text, so the message has to be printed before the
            // document is deleted. Other exceptions, such as a failed pool allocation, pass to the
            // outer handler and reach the caller.
            debugPrint(u"rapidxml error at", String::fromUtf8(error.where<char>()), u":",
                       String::fromAscii(error.what()));
            delete document;
            return;
        }
        root = new Impl();
        root->document = document;
        // root owns the document from here on. Clearing the local pointer keeps the handler below
        // from deleting it twice.
        document = nullptr;
        // The root stands for the document itself, not for the document element: its name is empty
        // and the top-level elements are its children.
        root->node = &root->document->xml;
        root->owner = this;
        Impl::build(*root, outline.childCounts, outline.topLevel);
    } catch (...) {
        delete document;
        // A constructor that throws gets no destructor call, so the half-built tree is deleted by
        // hand. m_impl is set only after everything succeeded.
        delete root;
        throw;
    }
    m_impl = root;
}

// The tree stays where it is and only the handle changes. owner has to follow, because getParent
// of the top-level elements answers with it.
XmlReaderNode::XmlReaderNode(XmlReaderNode&& other) noexcept : m_impl(std::exchange(other.m_impl, nullptr)) {
    if (m_impl != nullptr) {
        m_impl->owner = this;
    }
}

XmlReaderNode& XmlReaderNode::operator=(XmlReaderNode&& other) noexcept {
    if (this != &other) {
        // Only a node built from text has a document and frees its tree; pointers to elements of
        // the old tree are invalid afterwards.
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
    // The getters read node without a null check, so the shared empty Impl needs a real parser
    // node behind it. It is built on first use and serves all empty nodes.
    static XmlNode nothing(rapidxml::node_element);
    static const Impl* const empty = [] {
        static Impl e;
        e.node = &nothing;
        return &e;
    }();
    return *empty;
}

String XmlReaderNode::getName() const { return String::fromUtf8(impl().node->name()); }

String XmlReaderNode::getValue() const { return String::fromUtf8(impl().node->value()); }

// Answers the first match in document order, ignoring case. The pointer leads into the tree's
// handle block and lives as long as the node built from text keeps that tree.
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

// Siblings lie in neighbouring slots, so the next one is one index further. The node built from
// text has no parent and therefore no sibling.
const XmlReaderNode* XmlReaderNode::getNextSibling() const {
    const Impl* parent = impl().parent;
    if (parent == nullptr || impl().indexInParent + 1 >= parent->numChildren) {
        return nullptr;
    }
    return &parent->children[impl().indexInParent + 1];
}

// For a top-level element this is the node built from text, at its present address even after a
// move.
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

// Compares with the node it stands on, so the name asked for is not needed: in "<a/><b/><A/>" it
// goes from a to A. Past the last match m_node is null, and the iterator must not be advanced
// again.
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

// Attribute names fold ASCII letters only, unlike element names, which go through towlower. The
// first match wins, and value is left untouched when there is none.
bool XmlReaderNode::tryGetAttribute(const String& name, String& value) const {
    const String::CharBuffer<char> wanted = name.toUtf8();
    const size_t size = size_t(wanted.getLength());
    for (const XmlAttribute* a = impl().node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        // Both sizes are in UTF-8 bytes. Equal sizes also keep the loop below within both names.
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

} // namespace Ostrel
