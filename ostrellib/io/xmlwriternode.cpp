// XmlWriterNode: an element tree in memory, each element owning its children through a list; the
// tree is built, copied, printed and freed without recursion, and printed as the parser's printer
// prints it.

#include "ostrellib/io/xmlnode.h"

#include "ostrellib/containers/stack.h"
#include "ostrellib/io/xmlnodeimpl.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace Ostrel {

using Detail::XmlAttribute;
using Detail::XmlNode;

namespace {

// A UTF-8 copy of a String without its terminator, for the parts of a tree that is being written.
std::string utf8Of(const String& text) {
    const String::CharBuffer<char> bytes = text.toUtf8();
    return std::string(bytes.get(), size_t(bytes.getLength()));
}

struct WriterAttribute {
    std::string name;
    std::string value;
};

// rapidxml::print of release 1.13 for a tree of elements and text, which is all a writer tree
// holds: the steps of its print_node, print_element_node and print_children, with a stack of open
// elements in place of the three calls those make per level, and its own helpers for attributes and
// text.
void printTree(std::string& text, const XmlNode* top, bool indent) {
    namespace Printer = rapidxml::internal;
    const int flags = indent ? 0 : rapidxml::print_no_indenting;
    auto out = std::back_inserter(text);
    struct Open {
        const XmlNode* element;
        const XmlNode* next; // the next child to print
        int depth;
    };
    Stack<Open> open;
    auto endLine = [&] {
        if (indent) {
            text += '\n';
        }
    };
    auto startLine = [&](int depth) {
        if (indent) {
            text.append(size_t(depth), '\t');
        }
    };
    auto endTag = [&](const XmlNode* element) {
        text += "</";
        text.append(element->name(), element->name_size());
        text += '>';
    };
    // Up to the element's children; an element with more than one text stays open for them.
    auto startElement = [&](const XmlNode* element, int depth) {
        startLine(depth);
        text += '<';
        text.append(element->name(), element->name_size());
        out = Printer::print_attributes(out, element, flags);
        const XmlNode* child = element->first_node();
        if (element->value_size() == 0 && child == nullptr) {
            text += "/>";
            endLine();
            return;
        }
        text += '>';
        if (child == nullptr || (child->next_sibling() == nullptr && child->type() == rapidxml::node_data)) {
            const XmlNode* data = child == nullptr ? element : child;
            out = Printer::copy_and_expand_chars(data->value(), data->value() + data->value_size(), char(0), out);
            endTag(element);
            endLine();
            return;
        }
        endLine();
        open.push(Open{element, child, depth});
    };
    startElement(top, 0);
    while (!open.isEmpty()) {
        Open& current = open.back();
        const XmlNode* child = current.next;
        if (child == nullptr) {
            startLine(current.depth);
            endTag(current.element);
            endLine();
            open.pop();
            continue;
        }
        current.next = child->next_sibling();
        const int depth = current.depth + 1; // current goes stale when startElement opens another
        if (child->type() == rapidxml::node_data) {
            out = Printer::print_data_node(out, child, flags, depth);
            endLine();
        } else {
            startElement(child, depth);
        }
    }
}

} // namespace

class XmlWriterNode::Impl : public Object {
public:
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
        if (Detail::xmlEqualFolded(candidate, name)) {
            return Optional<String>(String::fromUtf8(attribute.value.c_str()));
        }
    }
    return Optional<String>();
}

String XmlWriterNode::toString(bool indent) const {
    const std::unique_ptr<Detail::XmlDocument> document(new Detail::XmlDocument());
    rapidxml::xml_document<char>& xml = document->xml;
    auto elementOf = [&xml](const Impl& impl) {
        XmlNode* element = xml.allocate_node(rapidxml::node_element, impl.name.data(), nullptr, impl.name.size());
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
    printTree(text, top, indent);
    return String::fromUtf8(text.c_str());
}

} // namespace Ostrel
