#pragma once

// XML for the whole system: XmlReaderNode, a read-only element tree parsed from a String;
// XmlWriterNode, an element tree built in memory and printed; XmlString, a small document whose
// document element is "root" (the header of the socket messages).
//
//     XmlReaderNode document(text);
//     if (document.isEmpty()) return;                       // the text did not parse
//     const XmlReaderNode* database = document.getFirstChild();
//     for (const XmlReaderNode& item : database->getAllChildren(u"Item")) { ... }
//
//     XmlWriterNode root(u"Database", String());
//     root.addAttribute(u"version", u"2");
//     root.addChild(u"Item", u"a.dll").addAttribute(u"size", u"12");
//     String text = root.toString(true);
//
// Case rules differ on purpose: element lookups (getChild, getAllChildren) and the writer's
// getAttribute fold each UTF-16 unit with towlower, the reader's tryGetAttribute folds ASCII letters
// of the UTF-8 bytes only, and XmlString::addChild replaces children of exactly the same name.
//
// Parsing never throws for bad text: malformed text, and text nested deeper than kMaxDepth elements
// (which would otherwise exhaust the stack), give an empty node and one debug line. Apart from the
// parse, which recurses once per level up to that bound, building, copying, printing and destroying
// the trees do not recurse, however deep they are.

#include "ostrellib/common/api.h"
#include "ostrellib/common/function.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/string.h"

#include <cstdint>

namespace Ostrel {

class OSTRELLIB_API XmlReaderNode : public Noncopyable {
public:
    // Deepest nesting of elements that a text may have to be parsed.
    static constexpr int kMaxDepth = 1000;

    class NodeIterator {
    public:
        explicit NodeIterator(const XmlReaderNode* node) : m_node(node) {}
        const XmlReaderNode& operator*() const { return *m_node; }
        const XmlReaderNode* operator->() const { return m_node; }
        // To the next sibling whose name equals this node's name without regard to case.
        OSTRELLIB_API NodeIterator& operator++();
        bool operator==(const NodeIterator& other) const { return m_node == other.m_node; }
        bool operator!=(const NodeIterator& other) const { return m_node != other.m_node; }

    private:
        const XmlReaderNode* m_node;
    };

    class NodeIteratorHolder {
    public:
        NodeIteratorHolder(const XmlReaderNode* parent, String name) : m_parent(parent), m_name(static_cast<String&&>(name)) {}
        NodeIterator begin() const { return NodeIterator(m_parent->getChild(m_name)); }
        NodeIterator end() const { return NodeIterator(nullptr); }

    private:
        const XmlReaderNode* m_parent;
        String m_name;
    };

    // An empty node.
    XmlReaderNode() noexcept = default;
    // Parses the text; malformed text gives an empty node.
    explicit XmlReaderNode(const String& text);
    XmlReaderNode(XmlReaderNode&& other) noexcept;
    XmlReaderNode& operator=(XmlReaderNode&& other) noexcept;
    ~XmlReaderNode();

    bool isEmpty() const { return m_impl == nullptr; }

    // An empty node answers as an element without name, value, attributes or children.
    String getName() const;
    // The element's first text segment (entities translated, white space as written); empty when
    // there is none. CDATA sections are not part of it.
    String getValue() const;

    // The first element child whose name equals name without regard to case (towlower per unit).
    const XmlReaderNode* getChild(const String& name) const;
    // For the node built from text: the document element.
    const XmlReaderNode* getFirstChild() const;
    const XmlReaderNode* getNextSibling() const;
    // Null for the node built from text.
    const XmlReaderNode* getParent() const;
    int getNumChildren() const;
    int getNumAttributes() const;

    void enumerateChildren(const Function<void(const XmlReaderNode&)>& callback) const;
    void enumerateChildren(const String& name, const Function<void(const XmlReaderNode&)>& callback) const;
    NodeIteratorHolder getAllChildren(const String& name) const;
    // Every attribute in document order.
    void enumerateAttributes(const Function<void(const String& name, const String& value)>& callback) const;
    // The first attribute whose UTF-8 name equals name without regard to ASCII case: its value goes
    // to value and the answer is true; otherwise value is left alone.
    bool tryGetAttribute(const String& name, String& value) const;

    class Impl;

private:
    friend class XmlWriterNode;

    const Impl& impl() const;

    Impl* m_impl = nullptr;
};

class OSTRELLIB_API XmlWriterNode : public Noncopyable {
public:
    XmlWriterNode(const String& name, const String& value);
    XmlWriterNode(XmlWriterNode&& other) noexcept;
    XmlWriterNode& operator=(XmlWriterNode&& other) noexcept;
    ~XmlWriterNode();

    // Appends, also when the name is already there (both are written).
    XmlWriterNode& addAttribute(const String& name, const String& value);
    // Append a child at the end; the answer is the child in the tree.
    XmlWriterNode& addChild(const String& name, const String& value);
    XmlWriterNode& addChild(XmlWriterNode&& child);
    // Appends a copy of a reader subtree: its name, value, attributes and element children.
    void addTree(const XmlReaderNode& node);

    void setValue(const String& value);
    String getName() const;
    String getValue() const;
    int getNumChildren() const;
    int getNumAttributes() const;
    // The first attribute whose name equals name without regard to case (towlower per unit).
    Optional<String> getAttribute(const String& name) const;

    // The tree as text, without XML declaration. With indent every element stands on its own line
    // after one tab per depth and each line ends with LF; without indent there is no tab and no LF.
    String toString(bool indent) const;

    class Impl;

private:
    Impl* m_impl = nullptr;
};

// A String holding one small XML document whose document element is "root". Every operation
// parses the text anew.
class OSTRELLIB_API XmlString : public String {
public:
    // "<root/>".
    XmlString();
    // "root" with one child.
    XmlString(const String& name, const String& value);

    // The text as it is, unchecked.
    static XmlString fromString(const String& text);

    // The text parses and has exactly one top-level element.
    bool isValid() const;
    // The value of the child name of the document element "root" (both names without regard to
    // case); empty when there is no such child or the text is not such a document.
    Optional<String> getChild(const String& name) const;
    // getChild(name) is there and equals value exactly.
    bool contains(const String& name, const String& value) const;
    // Rebuilds the text: root's children of other names (exact comparison), then (name, value).
    // A text without a "root" document element starts over from an empty root.
    void addChild(const String& name, const String& value);
    // Rebuilds the text: this root's children that other does not have, then all of other's.
    void addTree(const XmlString& other);

private:
    explicit XmlString(String&& text) : String(static_cast<String&&>(text)) {}
};

} // namespace Ostrel
