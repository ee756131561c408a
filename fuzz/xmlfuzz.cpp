// libFuzzer target: any text parsed into the XML reader nodes, walked, copied into writer nodes and
// printed, printed text parsed again, and checked by the validator. Bad text must give an empty
// node, never a crash; what we print must parse.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/io/xmlvalidator.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Ostrel;

namespace {

void walk(const XmlReaderNode& node, int& budget) {
    for (const XmlReaderNode* child = node.getFirstChild(); child != nullptr && budget > 0; child = child->getNextSibling()) {
        --budget;
        (void)child->getName();
        (void)child->getValue();
        String value;
        (void)child->tryGetAttribute(String(u"a"), value);
        child->enumerateAttributes([](const String&, const String&) {});
        for (const XmlReaderNode& same : node.getAllChildren(child->getName()))
            (void)same.getNumAttributes();
        if (child->getParent() != &node)
            __builtin_trap();
        walk(*child, budget);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const String input = String::fromUtf8(text.c_str());
    const XmlReaderNode document(input);
    if (document.isEmpty())
        return 0;
    int budget = 20000;
    walk(document, budget);
    if (const XmlReaderNode* top = document.getFirstChild()) {
        XmlWriterNode copy(String(u"copy"), String());
        copy.addTree(*top);
        for (const bool indent : {true, false}) {
            if (XmlReaderNode(copy.toString(indent)).isEmpty())
                __builtin_trap(); // what we print from a parsed tree parses again
        }
        const XmlValidator validator{String(u"fuzz"), Io::Path(String(u"C:/f.xml"))};
        try {
            validator.validateChildren(*top, {{u"a", 0, 3, LEAF | INTEGER}, {u"b", 1, 9, XY_VECTOR}});
        } catch (const Exception&) {
        }
        try {
            validator.validateAttributes(*top, {{u"a", MANDATORY | FLOAT}, {u"b", BOOL}});
        } catch (const Exception&) {
        }
    }
    XmlString message = XmlString::fromString(input);
    (void)message.isValid();
    (void)message.getChild(String(u"DataType"));
    message.addChild(String(u"k"), String(u"v"));
    if (!message.isValid())
        __builtin_trap(); // addChild always leaves a valid root document
    return 0;
}
