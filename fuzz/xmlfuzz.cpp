// libFuzzer target: any text parsed into the XML reader nodes, walked, copied into writer nodes and
// printed, printed text parsed again, and checked by the validator. Bad text must give an empty
// node, never a crash; what we print must parse. The reader's nesting check must agree with the
// parser it stands in front of: on the depth of the tree, on the tree itself, and on which texts
// parse.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/io/xmloutline.h"
#include "ostrellib/io/xmlvalidator.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// The parser's element tree in the terms of the nesting check's outline, and its depth.
struct Shape {
    std::vector<int32_t> childCounts;
    int32_t topLevel = 0;
    int depth = 0;
};

// Parses bytes as the reader does (rapidxml, flags 0); false when the parser refuses them.
bool parsedShape(std::string bytes, Shape& shape) {
    rapidxml::xml_document<char> parsed;
    try {
        parsed.parse<0>(bytes.data());
    } catch (const rapidxml::parse_error&) {
        return false;
    }
    using Node = rapidxml::xml_node<char>;
    std::vector<std::pair<Node*, int>> pending; // document order, without recursion
    auto pushChildren = [&pending](Node* parent, int depth) {
        const size_t first = pending.size();
        for (Node* child = parent->first_node(); child != nullptr; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element)
                pending.emplace_back(child, depth + 1);
        }
        std::reverse(pending.begin() + long(first), pending.end());
        return int32_t(pending.size() - first);
    };
    shape.topLevel = pushChildren(&parsed, 0);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        shape.depth = std::max(shape.depth, depth);
        const size_t number = shape.childCounts.size();
        shape.childCounts.push_back(0);
        shape.childCounts[number] = pushChildren(node, depth);
    }
    return true;
}

// The check with the bound maxDepth against the tree that the parser built from bytes.
void checkOutline(const std::string& bytes, int maxDepth, const Shape& shape) {
    Detail::XmlOutline outline;
    if (Detail::findXmlTooDeep(bytes.c_str(), maxDepth, outline) != nullptr) {
        if (shape.depth <= maxDepth)
            __builtin_trap(); // refused as too deep, but the parser's tree is not
        return;
    }
    if (shape.depth > maxDepth + 1)
        __builtin_trap(); // let through, but deeper than a self-closing element below the bound
    if (outline.topLevel != shape.topLevel || outline.childCounts.size != int32_t(shape.childCounts.size()) ||
        !std::equal(shape.childCounts.begin(), shape.childCounts.end(), outline.childCounts.begin()))
        __builtin_trap(); // another tree than the parser's
}

// Texts this short cannot nest deep enough to exhaust the fuzzer's stack in the parser.
constexpr size_t kShortText = 16 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const String input = String::fromUtf8(text.c_str());
    const XmlReaderNode document(input);

    // The bytes the reader parses. The parser may go as deep as the text when the check lets it
    // through (which is what is checked here) or the text is short.
    const std::string bytes = input.toUtf8().get();
    Detail::XmlOutline outline;
    const bool withinBound = Detail::findXmlTooDeep(bytes.c_str(), XmlReaderNode::kMaxDepth, outline) == nullptr;
    if (withinBound || bytes.size() <= kShortText) {
        Shape shape;
        const bool parses = parsedShape(bytes, shape);
        if (withinBound && parses == document.isEmpty())
            __builtin_trap(); // the reader refuses what the parser reads, or the other way round
        if (parses) {
            for (const int maxDepth : {0, 1, 2, 3, 5, XmlReaderNode::kMaxDepth})
                checkOutline(bytes, maxDepth, shape);
        }
    }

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
