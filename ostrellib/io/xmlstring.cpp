// XmlString: the small "root" documents of the socket messages, read with XmlReaderNode and
// rebuilt with XmlWriterNode on every change.

#include "ostrellib/io/xmlnode.h"

namespace Ostrel {

namespace {

// The document element when the text parses to exactly one top-level element named "root".
const XmlReaderNode* rootOf(const XmlReaderNode& document) {
    // The parser accepts several top-level elements, such as "<a/><b/>", so the count has to be
    // checked. Declarations and comments are not elements and do not disturb it.
    if (document.isEmpty() || document.getNumChildren() != 1) {
        return nullptr;
    }
    return document.getChild(String(u"root"));
}

} // namespace

XmlString::XmlString() : String(u"<root/>") {}

XmlString::XmlString(const String& name, const String& value) {
    XmlWriterNode root(String(u"root"), String());
    root.addChild(name, value);
    String::operator=(root.toString(false));
}

XmlString XmlString::fromString(const String& text) { return XmlString(String(text)); }

// Asks for exactly one top-level element, whatever its name; rootOf is the stricter test.
bool XmlString::isValid() const {
    const XmlReaderNode document(*this);
    return !document.isEmpty() && document.getNumChildren() == 1;
}

Optional<String> XmlString::getChild(const String& name) const {
    const XmlReaderNode document(*this);
    const XmlReaderNode* root = rootOf(document);
    const XmlReaderNode* child = root != nullptr ? root->getChild(name) : nullptr;
    if (child == nullptr) {
        return Optional<String>();
    }
    // child points into document, which ends with this call, so the value is handed out as a
    // String.
    return Optional<String>(child->getValue());
}

// Looks at the first child of that name only. The name ignores case, the value must be equal.
bool XmlString::contains(const String& name, const String& value) const {
    const Optional<String> child = getChild(name);
    return child.hasValue() && *child == value;
}

// Replaces children of the same name, and the new one goes last: adding a=3 to a=1, b=2 gives b=2,
// a=3. If the old text has no usable root, the result holds the new child alone.
void XmlString::addChild(const String& name, const String& value) {
    XmlWriterNode root(String(u"root"), String());
    {
        const XmlReaderNode document(*this);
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

// Merges the children of both roots, with other winning: a=1, b=2 and b=3, c=4 give a=1, b=3, c=4.
// Own children that stay come first, in their old order.
void XmlString::addTree(const XmlString& other) {
    XmlWriterNode root(String(u"root"), String());
    {
        const XmlReaderNode mine(*this);
        const XmlReaderNode theirs(other);
        const XmlReaderNode* otherRoot = rootOf(theirs);
        if (const XmlReaderNode* old = rootOf(mine)) {
            old->enumerateChildren([&root, otherRoot](const XmlReaderNode& child) {
                // Without a usable root in other there is nothing to replace, and all own children
                // are kept.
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
