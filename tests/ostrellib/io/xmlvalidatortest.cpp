/*
 * Checks the exact messages that the XML validator raises for attributes, child elements and
 * values. Most tests are tables: a row pairs a small XML text with the rules to apply and the
 * expected complaint, where an empty string means that the element passes. The violation helper
 * runs the call and cuts away the frame around the message, so that rows state only the part that
 * differs. The last test compares whole messages, including the path through the tree.
 */
#include "ostrellib/io/xmlvalidator.h"

#include "ostrellib/common/exception.h"
#include "tests/support/ostrelmatchers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Ostrel;
using Ostrel::Test::messageOf;

const std::string kFrame = "ERROR in curve file: ";
// The path is expected with forward slashes although validator() passes backslashes, so the
// message shows the converted form.
const std::string kFile = "\nFile name: C:/data/curves/x.xml\nXML tree path:\n";

// The first argument is the word that appears in "ERROR in curve file", so it has to agree with
// kFrame.
XmlValidator validator() { return XmlValidator{String(u"curve"), Io::Path(String(u"C:\\data\\curves\\x.xml"))}; }

// The message without the frame and tree path, checking that the frame is there.
std::string violation(const std::function<void()>& body) {
    const std::string message = messageOf(body);
    // No message means that the check passed, so there is no frame to look for.
    if (message.empty())
        return "";
    // Not an assertion, because those return without a value and cannot be used in a function that
    // returns a string.
    EXPECT_EQ(message.compare(0, kFrame.size(), kFrame), 0) << message;
    const size_t end = message.find(kFile);
    EXPECT_NE(end, std::string::npos) << message;
    // For "ERROR in curve file: bad" followed by the file name, the frame is 21 characters long
    // and end is 24, so the 3 characters "bad" remain.
    return message.substr(kFrame.size(), end - kFrame.size());
}

// Owns the parsed document for as long as a test uses its elements, since top() only returns a
// reference into it.
struct Doc {
    explicit Doc(const char* text) : document(String::fromUtf8(text)) {}
    // The text must parse and hold an element, because the first child is dereferenced unchecked.
    const XmlReaderNode& top() const { return *document.getFirstChild(); }
    XmlReaderNode document;
};

TEST(XmlValidator, Attributes) {
    using A = XmlValidator::AllowedAttribute;
    struct Row {
        const char* name;
        const char* xml;
        // A callable per row, so that each row can carry its own list of allowed attributes and
        // flags.
        std::function<void(const XmlValidator&, const XmlReaderNode&)> check;
        std::string expected;
    };
    // The table order named in these rows is the order by name, not the order of the arguments: b,
    // a, B is listed as 'a', 'b', and the surplus of a is reported before the lack of b. Names
    // that differ only in case share one record, and the first one given decides, so a later FLOAT
    // for the same name is ignored.
    const Row rows[] = {
        {"another case is the same record", "<c Interpolation=\"linear\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"interpolation", NON_EMPTY)}); }, ""},
        {"one attribute twice", "<c a=\"1\" A=\"2\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"a")}); },
         "There is more than 1 attribute of type 'a': 2 are present"},
        {"missing mandatory", "<c b=\"1\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"b"), A(u"a", MANDATORY)}); },
         "Missing mandatory attribute: 'a'"},
        {"unknown lists the allowed names in table order", "<c z=\"1\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"b"), A(u"a"), A(u"B")}); },
         "Unknown atrribute: 'z', allowed attributes: 'a', 'b'"},
        {"empty list", "<c z=\"1\"/>", [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {}); },
         "Unknown atrribute: 'z', allowed attributes: "},
        {"value kind shows the value untrimmed", "<c n=\" -3 \"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"n", INTEGER)}); },
         "Atribute 'n' value mismatch. Expected integer, got: ' -3 '"},
        {"count checks run per entry in table order", "<c a=\"1\" a=\"2\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"b", MANDATORY), A(u"a")}); },
         "There is more than 1 attribute of type 'a': 2 are present"},
        {"white space alone counts as empty", "<c n=\" \t \"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"n", NON_EMPTY)}); },
         "Atribute 'n' value mismatch. Expected non-empty, got: ' \t '"},
        {"the first record of a name wins", "<c n=\"x\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"N"), A(u"n", FLOAT)}); }, ""},
        {"element flags have no effect on attributes", "<c n=\"x\"/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateAttributes(e, {A(u"n", LEAF | NO_ATTRIBUTES)}); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Doc doc(row.xml);
        // The validator is made inside the callable and lives until the check has returned or
        // thrown.
        EXPECT_EQ(violation([&] { row.check(validator(), doc.top()); }), row.expected);
    }
}

TEST(XmlValidator, Children) {
    using C = XmlValidator::AllowedChild;
    struct Row {
        const char* name;
        const char* xml;
        std::function<void(const XmlValidator&, const XmlReaderNode&)> check;
        std::string expected;
    };
    // The numbers after a name are the least and the greatest count allowed, followed by flags for
    // the child itself. Counts are checked in name order, as for attributes, and p and P count
    // together. The noun follows the limit and not the count found: "at least 2 elements, but only
    // 1". How often a child must occur is set by its minimum, so MANDATORY changes nothing here.
    const Row rows[] = {
        {"unknown child", "<c><z/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"b"), C(u"a")}); },
         "Unknown child element: 'z', allowed children: 'a', 'b'"},
        {"empty list", "<c><z/></c>", [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {}); },
         "Unknown child element: 'z', allowed children: "},
        {"at least 1", "<c/>", [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 1)}); },
         "Missing mandatory child element(s) 'p': required at least 1 element, but only 0 are present"},
        {"at least 2", "<c><p/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 2)}); },
         "Missing mandatory child element(s) 'p': required at least 2 elements, but only 1 are present"},
        {"at most 1", "<c><p/><P/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 1)}); },
         "Too many child elements of type 'p': required at most 1 element, but 2 are present"},
        {"the record's name text in the counts", "<c><Interpolation/><INTERPOLATION/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"interpolation", 0, 1)}); },
         "Too many child elements of type 'interpolation': required at most 1 element, but 2 are present"},
        {"the first record of a name wins", "<c><p/><p/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 1), C(u"P", 0, 5)}); },
         "Too many child elements of type 'p': required at most 1 element, but 2 are present"},
        {"counts in table order", "<c><b/><b/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"b", 0, 1), C(u"a", 1)}); },
         "Missing mandatory child element(s) 'a': required at least 1 element, but only 0 are present"},
        {"a child's flags apply to the child", "<c><p>x</p></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 9, FLOAT)}); },
         "Element value mismatch. Expected float, got: 'x'"},
        {"children are not descended into", "<c><p><deep unknown=\"1\"/></p></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p")}); }, ""},
        {"LEAF with one child", "<c><p><q/></p></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 9, LEAF)}); },
         "Element expected to be leaf, instead it has 1 children"},
        {"NO_ATTRIBUTES", "<c><p a=\"1\" b=\"2\"/></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 9, NO_ATTRIBUTES)}); },
         "Element cannot have attributes, instead it has 2"},
        {"LEAF is reported before NO_ATTRIBUTES", "<c><p a=\"1\"><q/><r/></p></c>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 9, LEAF | NO_ATTRIBUTES)}); },
         "Element expected to be leaf, instead it has 2 children"},
        {"MANDATORY has no effect on children", "<c/>",
         [](const XmlValidator& v, const XmlReaderNode& e) { v.validateChildren(e, {C(u"p", 0, 9, MANDATORY)}); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Doc doc(row.xml);
        EXPECT_EQ(violation([&] { row.check(validator(), doc.top()); }), row.expected);
    }
}

TEST(XmlValidator, ValueKinds) {
    struct Row {
        Flags<XmlValidatorFlag> flags;
        const char* text;
        // Names the kind as the message words it. With several flags set, it is the one expected
        // to be reported.
        const char* failedKind; // null: passes
    };
    // White space around a value is ignored, but between the numbers of a vector only spaces
    // separate, so a tab there fails. INTEGER takes no sign at all, while FLOAT takes a minus and
    // an exponent and needs a digit before the point, though none after it. Flags add up: INTEGER
    // | FLOAT still refuses "1.5", and EMPTY | NON_EMPTY can never be met.
    const Row rows[] = {
        {INTEGER, " 42 ", nullptr},
        {INTEGER, "-3", "integer"},
        {INTEGER, "+3", "integer"},
        {FLOAT, "5.", nullptr},
        {FLOAT, "-0.5e-3", nullptr},
        {FLOAT, "1E5", nullptr},
        {FLOAT, ".5", "float"},
        {FLOAT, "1,5", "float"},
        {FLOAT, "", "float"},
        {XY_VECTOR, "1  2", nullptr},
        {XY_VECTOR, "\n 1 2.5e1 \t", nullptr},
        {XY_VECTOR, "1\t2", "XY vector (2 floats)"},
        {XY_VECTOR, "1,2", "XY vector (2 floats)"},
        {RGB_COLOR, "1 0.5 0", nullptr},
        {RGB_COLOR, "1 0.5", "RGB color (3 floats)"},
        {XYZ_VECTOR, "1 2 3", nullptr},
        {XYZ_VECTOR, "1 2 3 4", "XYZ vector (3 floats)"},
        {BOOL, "TRUE", nullptr},
        {BOOL, "False", nullptr},
        {BOOL, "1", nullptr},
        {BOOL, "yes", "bool ('true' or 'false')"},
        {INTEGER | FLOAT, "1.5", "integer"},
        {EMPTY | NON_EMPTY, "x", "empty"},
        {EMPTY | NON_EMPTY, "", "non-empty"},
        {EMPTY, " \n ", nullptr},
        {Flags<XmlValidatorFlag>(), "anything", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "' flags " + std::to_string(row.flags.getValue()));
        // The text goes into the element unescaped, so a row must not contain markup characters.
        const Doc doc((std::string("<v>") + row.text + "</v>").c_str());
        // The message quotes the text exactly as written in the row, including the outer white
        // space that the check itself ignores.
        const std::string expected =
            row.failedKind ? std::string("Element value mismatch. Expected ") + row.failedKind + ", got: '" + row.text + "'" : "";
        // Calls validateNode on the element directly, whereas the table for children reaches the
        // same value checks through the parent.
        EXPECT_EQ(violation([&] { validator().validateNode(doc.top(), row.flags); }), expected);
    }
}

TEST(XmlValidator, FailFramesTheMessageWithTheTreePath) {
    // B and b count as the same name, which makes the second one number 2. The escaped "<" in y
    // shows whether the path prints decoded values.
    const Doc doc("<a v=\"1\"><B/><b x=\"1\" y=\"&lt;\"><c/><c/><c><d/></c></b></a>");
    const XmlReaderNode& a = doc.top();
    const XmlReaderNode& secondB = *a.getFirstChild()->getNextSibling();
    const XmlReaderNode& thirdC = *secondB.getFirstChild()->getNextSibling()->getNextSibling();
    // The path runs from the top-level element down to the failing one, indented by three spaces
    // per level and with attributes included. A number in brackets gives the position among
    // siblings of the same name, so the third c is marked [3].
    EXPECT_EQ(messageOf([&] { validator().fail(*thirdC.getFirstChild(), String(u"bad")); }),
              "ERROR in curve file: bad\nFile name: C:/data/curves/x.xml\nXML tree path:\n"
              "<a v=\"1\">\n   <b x=\"1\" y=\"<\">[2]\n      <c>[3]\n         <d>");
    // The first of several siblings gets no number: this c has two more after it and is still
    // printed without [1].
    EXPECT_EQ(messageOf([&] { validator().fail(*secondB.getFirstChild(), String(u"first")); }),
              "ERROR in curve file: first\nFile name: C:/data/curves/x.xml\nXML tree path:\n"
              "<a v=\"1\">\n   <b x=\"1\" y=\"<\">[2]\n      <c>");
    // For the top-level element the path is one line, as the document node above it is not part of
    // the path.
    EXPECT_EQ(messageOf([&] { validator().fail(a, String(u"top")); }),
              "ERROR in curve file: top\nFile name: C:/data/curves/x.xml\nXML tree path:\n<a v=\"1\">");
}

} // namespace
