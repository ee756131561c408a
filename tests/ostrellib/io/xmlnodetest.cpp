/*
 * Pins what the XML reader, writer and message string do, mostly through tables of short texts and
 * exact printed output. Byte literals enter the library through S and come back through utf8,
 * while dumpReader flattens a reader tree into text that can be compared with another parser's
 * dump. Generated texts probe the nesting bound from both sides. The deep writer tree is tested in
 * two halves: an enabled test starts this same binary again with a small stack and a filter that
 * selects the disabled test doing the work. Printed text is also passed to xmllint, Python and
 * rapidxml.
 */
#include "ostrellib/io/xmlnode.h"

#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Ostrel;
using Ostrel::Test::runCommand;
using Ostrel::Test::utf8;

// The parameter hides the imported utf8 function, which converts the other way. Callers holding a
// std::string pass c_str(), so their text must not contain a raw zero byte.
String S(const char* utf8) { return String::fromUtf8(utf8); }

// Hexing keeps spaces, commas, brackets and line breaks inside a value from looking like the
// separators of a dump line. Each byte gives two lower-case digits, high half first.
std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: as a negative char, a byte such as 0xC3 would index before the
    // start of digits. Here it gives 12 and 3, so "c3".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One line per element, the format of xmldump.py: depth, name, attributes and value, hexed.
void dumpReader(const XmlReaderNode& node, int depth, std::string& out) {
    std::string attributes;
    node.enumerateAttributes([&attributes](const String& name, const String& value) {
        // An entry holds at least its "=", so an empty string reliably means that no attribute has
        // been written yet.
        if (!attributes.empty())
            attributes += ",";
        attributes += hexOf(utf8(name)) + "=" + hexOf(utf8(value));
    });
    // An element's line is written before those of its children, which gives document order. For
    // example, <a x="1">t</a> at depth 0 becomes "0 61 [78=31] 74".
    out += std::to_string(depth) + " " + hexOf(utf8(node.getName())) + " [" + attributes + "] " + hexOf(utf8(node.getValue())) + "\n";
    node.enumerateChildren([&out, depth](const XmlReaderNode& child) { dumpReader(child, depth + 1, out); });
}

// This file's folder (the tests run from the build tree).
std::string testDir() {
    // Needs a path with a slash in it, since find_last_of gives npos otherwise and the file name
    // itself would come back as the folder.
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/'));
}

TEST(XmlReaderNode, ParsesOrGivesAnEmptyNode) {
    struct Row {
        const char* name;
        const char* text;
        // Parsing and having elements are separate: the first two rows parse, so isEmpty() must be
        // false for them although they have no children.
        bool parses;
        int topLevel;
    };
    const Row rows[] = {
        {"empty text", "", true, 0},
        {"white space only", " \n\t\r ", true, 0},
        {"closing names are not compared", "<a></b>", true, 1},
        {"self-closing", "<a/>", true, 1},
        {"two top-level elements", "<a/><b/>", true, 2},
        {"declaration, doctype, comment and PI make no nodes",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ELEMENT a ANY>]>\n<!-- c --><?pi x?><a>v</a>", true, 1},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", true, 1},
        {"unknown entity kept", "<a>&nbsp;</a>", true, 1},
        {"unclosed element", "<a>", false, 0},
        {"unclosed tag", "<a", false, 0},
        {"text outside any element", "x", false, 0},
        {"attribute without value", "<a b></a>", false, 0},
        {"unquoted attribute value", "<a b=1/>", false, 0},
        {"unterminated comment", "<a><!-- x</a>", false, 0},
        {"bad numeric entity", "<a>&#xZZ;</a>", false, 0},
        {"closing tag without an open element", "</a>", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const XmlReaderNode node(S(row.text));
        // An assertion, because the checks below depend on which of the two outcomes the row has.
        ASSERT_EQ(node.isEmpty(), !row.parses);
        EXPECT_EQ(node.getNumChildren(), row.topLevel);
        EXPECT_EQ(node.getParent(), nullptr);
        if (!row.parses) {
            // An empty node answers as an element with nothing in it.
            String value(u"kept");
            // The value starts as "kept" so that a failed lookup which cleared or overwrote its
            // output argument would show.
            EXPECT_FALSE(node.tryGetAttribute(u"a", value));
            EXPECT_EQ(value, u"kept");
            EXPECT_EQ(node.getFirstChild(), nullptr);
            EXPECT_EQ(node.getChild(u"a"), nullptr);
            EXPECT_EQ(node.getNumAttributes(), 0);
            EXPECT_TRUE(node.getName().isEmpty());
            EXPECT_TRUE(node.getValue().isEmpty());
        }
    }
}

TEST(XmlReaderNode, ValuesAreTheFirstTextSegment) {
    struct Row {
        const char* name;
        const char* text;
        // The expected value of the top-level element, not of the document node. An empty string
        // stands for an element whose first text segment does not exist or is only CDATA.
        const char* value;
    };
    const Row rows[] = {
        {"white space kept", "<a>\n  x\n</a>", "\n  x\n"},
        {"CDATA is not the value", "<a><![CDATA[x]]></a>", ""},
        {"entities and character references", "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#xE4;&#x1F600;&bogus;</a>",
         "<>&'\"AB\xC3\xA4\xF0\x9F\x98\x80&bogus;"},
        {"first segment only", "<a>x<b/>y</a>", "x"},
        {"white space before a tag is dropped", "<a>  <b/>y</a>", "y"},
        {"text after CDATA", "<a><![CDATA[c]]>t</a>", "t"},
        {"no text", "<a><b>z</b></a>", ""},
        {"non-ASCII", "<a>\xC3\xBC\xE2\x82\xAC</a>", "\xC3\xBC\xE2\x82\xAC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const XmlReaderNode node(S(row.text));
        ASSERT_FALSE(node.isEmpty());
        // The first child can be dereferenced without a check because each row's text has a
        // top-level element once it parses.
        EXPECT_EQ(node.getFirstChild()->getValue(), S(row.value));
    }
}

TEST(XmlReaderNode, LookupsFollowTheirOwnCaseRules) {
    // The root carries two spellings of one attribute and three of one child name, so the lookups
    // below show which of several matches wins. "items" is there to catch a comparison by prefix.
    const XmlReaderNode document(S("<root VERSION=\"1\" version=\"2\" b=\"x\"><Item>1</Item><item>2</item>"
                                   "<items>3</items><ITEM>4</ITEM><other/></root>"));
    const XmlReaderNode* root = document.getChild(u"ROOT");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), u"root");
    EXPECT_EQ(root->getChild(u"missing"), nullptr);
    // Three children match when case is ignored; the first in document order answers.
    EXPECT_EQ(root->getChild(u"iTeM")->getValue(), u"1");

    // The attribute lookup folds ASCII letters of the bytes and answers the first match.
    String value(u"untouched");
    EXPECT_TRUE(root->tryGetAttribute(u"version", value));
    EXPECT_EQ(value, u"1");
    EXPECT_TRUE(root->tryGetAttribute(u"B", value));
    EXPECT_EQ(value, u"x");
    // Reset first, because value still holds "x" from the lookup above. "versio" is a prefix of a
    // real name and must not match it.
    value = String(u"untouched");
    EXPECT_FALSE(root->tryGetAttribute(u"versio", value));
    EXPECT_EQ(value, u"untouched");

    std::vector<std::string> seen;
    for (const XmlReaderNode& item : root->getAllChildren(u"ITEM"))
        seen.push_back(utf8(item.getValue()));
    // "items" with value 3 is left out, so whole names are compared. The callback form below must
    // visit the same elements in the same order.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "4"}));

    seen.clear();
    root->enumerateChildren(u"item", [&seen](const XmlReaderNode& item) { seen.push_back(utf8(item.getValue())); });
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "4"}));
    // The two iterators come from separate range objects, so an end iterator has to compare equal
    // without belonging to the same range.
    EXPECT_EQ(root->getAllChildren(u"nothing").begin(), root->getAllChildren(u"nothing").end());
}

TEST(XmlReaderNode, NavigatesElementsOnly) {
    // Text, a comment and a CDATA section sit between the elements, so a step to a sibling or
    // child that stopped at any node would land on the wrong one.
    const XmlReaderNode document(S("<a x=\"1\" y=\"2\">t<!-- c --><b/>u<![CDATA[d]]><c><d/></c></a>"));
    const XmlReaderNode* a = document.getFirstChild();
    ASSERT_NE(a, nullptr);
    // The parent of a top-level element is the document object itself, compared by address. This
    // is the link that has to be renewed when a document moves.
    EXPECT_EQ(a->getParent(), &document);
    EXPECT_EQ(a->getNextSibling(), nullptr);
    // Only b and c count: d is a grandchild, and the text, comment and CDATA are not elements.
    EXPECT_EQ(a->getNumChildren(), 2);
    EXPECT_EQ(a->getNumAttributes(), 2);
    const XmlReaderNode* b = a->getFirstChild();
    const XmlReaderNode* c = b->getNextSibling();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getName(), u"c");
    EXPECT_EQ(c->getNextSibling(), nullptr);
    EXPECT_EQ(c->getFirstChild()->getParent(), c);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(b->getFirstChild(), nullptr);
    EXPECT_EQ(document.getNextSibling(), nullptr);

    std::vector<std::string> attributes;
    a->enumerateAttributes([&attributes](const String& name, const String& value) { attributes.push_back(utf8(name) + "=" + utf8(value)); });
    EXPECT_EQ(attributes, (std::vector<std::string>{"x=1", "y=2"}));
}

TEST(XmlReaderNode, TopLevelElementsFollowTheirDocumentWhenItMoves) {
    // A top-level element answers getParent() with the address of its document, and that address
    // changes with each move. The test covers vector growth, move assignment and move construction
    // in turn.
    std::vector<XmlReaderNode> documents;
    documents.emplace_back(S("<a><b/></a><c/>"));
    for (int i = 0; i < 20; ++i) // the vector moves the first document as it grows
        documents.emplace_back(S("<x/>"));
    XmlReaderNode moved;
    moved = std::move(documents[0]);
    // The source of a move must report itself as empty instead of still answering for elements it
    // gave away.
    EXPECT_TRUE(documents[0].isEmpty());
    const XmlReaderNode* a = moved.getFirstChild();
    EXPECT_EQ(a->getParent(), &moved);
    EXPECT_EQ(a->getNextSibling()->getName(), u"c");
    // Goes from b up to a and on to the document: the inner link must survive the move unchanged
    // while the outer one follows the new object.
    EXPECT_EQ(a->getFirstChild()->getParent()->getParent(), &moved);
    const XmlReaderNode again(std::move(moved));
    EXPECT_EQ(again.getFirstChild()->getParent(), &again);
}

// Builds a chain with one element per level: nested(2) is "<a><a></a></a>", and nested(0) is an
// empty text, which parses.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST(XmlReaderNode, NestingBeyondTheBoundIsUnparsable) {
    // Covers start characters that never form a tag, then well-formed nesting far past the bound,
    // then exactly one level past it. Each has to end in an empty node and not in a stack
    // overflow.
    EXPECT_TRUE(XmlReaderNode(S(std::string(100000, '<').c_str())).isEmpty());
    EXPECT_TRUE(XmlReaderNode(S(nested(100000).c_str())).isEmpty());
    EXPECT_TRUE(XmlReaderNode(S(nested(XmlReaderNode::kMaxDepth + 1).c_str())).isEmpty());

    // The bound itself is still accepted, which together with the refusal of kMaxDepth + 1 fixes
    // the limit exactly.
    const XmlReaderNode deepest(S(nested(XmlReaderNode::kMaxDepth).c_str()));
    ASSERT_FALSE(deepest.isEmpty());
    int depth = 0;
    // Each element of the chain has at most one child, so following first children visits all
    // levels.
    for (const XmlReaderNode* node = deepest.getFirstChild(); node != nullptr; node = node->getFirstChild())
        ++depth;
    EXPECT_EQ(depth, XmlReaderNode::kMaxDepth);
}

// The nesting check must end each piece of markup where the parser ends it: a check that ends one
// too early refuses a text the parser reads, one that ends it too late lets the parser recurse
// without bound.
TEST(XmlReaderNode, TheNestingCheckEndsMarkupWhereTheParserDoes) {
    struct Row {
        const char* name;
        std::string text;
        int depth; // 0: unparsable
    };
    // In the first row, a check that took "<?>" as complete would see a comment open at "<!--" and
    // overlook the 100,000 levels behind it. In the second, it would count the two swallowed <a>
    // tags and refuse a text that lies exactly on the bound.
    const Row rows[] = {
        // "<?>" does not end the instruction: the parser looks for "?>" behind the "<?".
        {"instruction swallowing a comment start", "<?><!--?>" + nested(100000), 0},
        {"instruction swallowing elements", "<?><a><a>?>" + nested(XmlReaderNode::kMaxDepth), XmlReaderNode::kMaxDepth},
        {"declaration", "<?xml ?>" + nested(3), 3},
        {"instruction", "<?x?>" + nested(3), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const XmlReaderNode document(S(row.text.c_str()));
        ASSERT_EQ(document.isEmpty(), row.depth == 0);
        int depth = 0;
        for (const XmlReaderNode* node = document.getFirstChild(); node != nullptr; node = node->getFirstChild())
            ++depth;
        EXPECT_EQ(depth, row.depth);
    }
}

TEST(XmlReaderNode, MarkupInsideValuesCommentsAndSectionsDoesNotCountAsNesting) {
    std::string text = "<r>";
    // Each round hides five tag look-alikes, <b> to <f>, in two attribute values, a comment, a
    // CDATA section and an instruction. Counting them would add 15,000 levels that nothing closes.
    for (int i = 0; i < 3000; ++i)
        text += "<a x=\"<b>\" y='<c>'/><!-- <d> --><![CDATA[<e>]]><?p <f>?>t&lt;<g/>";
    text += "</r>";
    const XmlReaderNode document(S(text.c_str()));
    ASSERT_FALSE(document.isEmpty());
    // Each of the 3000 rounds adds two real elements, the self-closing a and g, all directly under
    // r.
    EXPECT_EQ(document.getFirstChild()->getNumChildren(), 6000);
}

TEST(XmlWriterNode, PrintsTheLayoutWithAndWithoutIndentation) {
    XmlWriterNode database(u"Database", String());
    database.addAttribute(u"version", u"2");
    // addChild returns the new child and addAttribute the node it was called on, so both
    // attributes land on Item. Adding a name twice keeps both entries; nothing is replaced.
    database.addChild(u"Item", u"a.dll").addAttribute(u"size", u"12").addAttribute(u"size", u"13");
    database.addChild(u"Empty", String());
    // This reference is used again after database has gained two more children, so adding siblings
    // must not move or invalidate an existing child.
    XmlWriterNode& group = database.addChild(u"Group", u"note");
    group.addChild(u"x", u"1");
    group.addChild(XmlWriterNode(u"y", String())).addAttribute(u"q", u"say \"hi\" & 'bye'");
    database.addChild(u"Text", u"\"'<>&");
    database.addChild(u"Apostrophe", String()).addAttribute(u"a", u"it's <x>");

    // Text alone stays on the line of its element, but moves to a line of its own when there are
    // child elements too. An attribute value containing a double quote is put in single quotes,
    // where only the apostrophe needs escaping; otherwise double quotes are used and an apostrophe
    // stays as it is. In element text both kinds are escaped.
    EXPECT_EQ(database.toString(true),
              u"<Database version=\"2\">\n"
              u"\t<Item size=\"12\" size=\"13\">a.dll</Item>\n"
              u"\t<Empty/>\n"
              u"\t<Group>\n"
              u"\t\tnote\n"
              u"\t\t<x>1</x>\n"
              u"\t\t<y q='say \"hi\" &amp; &apos;bye&apos;'/>\n"
              u"\t</Group>\n"
              u"\t<Text>&quot;&apos;&lt;&gt;&amp;</Text>\n"
              u"\t<Apostrophe a=\"it's &lt;x&gt;\"/>\n"
              u"</Database>\n");
    // Without indentation there is no line break at all, not even after the last tag.
    EXPECT_EQ(database.toString(false),
              u"<Database version=\"2\"><Item size=\"12\" size=\"13\">a.dll</Item><Empty/><Group>note<x>1</x>"
              u"<y q='say \"hi\" &amp; &apos;bye&apos;'/></Group><Text>&quot;&apos;&lt;&gt;&amp;</Text>"
              u"<Apostrophe a=\"it's &lt;x&gt;\"/></Database>");
    // Counts cover direct children only: Item, Empty, Group, Text and Apostrophe, but not the x
    // and y inside Group.
    EXPECT_EQ(database.getNumChildren(), 5);
    EXPECT_EQ(group.getNumChildren(), 2);
    EXPECT_EQ(database.getNumAttributes(), 1);
}

TEST(XmlWriterNode, AccessorsAndCaseInsensitiveAttributeLookup) {
    XmlWriterNode node(u"n", u"v");
    node.addAttribute(u"Key", u"first").addAttribute(u"KEY", u"second");
    // Both spellings are stored, and the lookup ignores case, so the one added first answers. The
    // shorter "ke" must find nothing.
    EXPECT_EQ(node.getAttribute(u"kEy").value(), u"first");
    EXPECT_FALSE(node.getAttribute(u"ke").hasValue());
    node.setValue(S("w\xC3\xA4"));
    EXPECT_EQ(node.getValue(), u"wä");
    EXPECT_EQ(node.getName(), u"n");
    // The move has to carry over the name, both attributes in order and the value that replaced
    // "v".
    XmlWriterNode moved(std::move(node));
    EXPECT_EQ(moved.toString(false), u"<n Key=\"first\" KEY=\"second\">wä</n>");
}

TEST(XmlWriterNode, AddTreeCopiesAReaderSubtree) {
    // The reader hands out decoded values and the writer escapes them again, so "&amp;" becomes
    // "&" in between and returns as "&amp;". The quote style of j is likewise chosen anew from its
    // value.
    const XmlReaderNode document(S("<a k=\"1\" j='\"'>v<b>x</b><c><d m=\"&amp;\"/></c></a>"));
    XmlWriterNode root(u"root", String());
    root.addTree(*document.getFirstChild());
    EXPECT_EQ(root.toString(false), u"<root><a k=\"1\" j='\"'>v<b>x</b><c><d m=\"&amp;\"/></c></a></root>");

    // A reference to character 0 ends a text as the reader hands it out; the copy must not carry
    // the zero byte into the printed text, which would cut it short.
    const XmlReaderNode zero(S("<a v=\"x&#0;y\">p&#x0;q</a>"));
    EXPECT_EQ(zero.getFirstChild()->getValue(), u"p");
    XmlWriterNode copy(u"root", String());
    copy.addTree(*zero.getFirstChild());
    EXPECT_EQ(copy.toString(false), u"<root><a v=\"x\">p</a></root>");
}

// The deepest nesting of elements in text whose only markup is start, end and empty-element tags;
// -1 when the tags do not balance.
int deepestNesting(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    // Goes from one "<" to the next and looks only at the characters beside the brackets, which is
    // enough because the text has no comments, sections or quoted brackets.
    for (size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
        const size_t end = text.find('>', i);
        if (end == std::string::npos)
            return -1;
        // An end tag goes up a level and a start tag goes down one. An empty-element tag counts as
        // one level without changing the depth, so "<r><a/></r>" gives 2.
        if (text[i + 1] == '/')
            --depth;
        else if (text[end - 1] != '/')
            deepest = std::max(deepest, ++depth);
        else
            deepest = std::max(deepest, depth + 1);
    }
    return depth == 0 ? deepest : -1;
}

// Run by the next test only, in a process whose stack is too small for any recursion over a tree
// this deep.
TEST(XmlWriterNodeOnASmallStack, DISABLED_CopiesPrintsAndFreesADeepTree) {
    constexpr int kChain = 300000;
    // As deep as a reader tree may be; the parse recurses over it, as its bound allows.
    const XmlReaderNode deepest(S(nested(XmlReaderNode::kMaxDepth).c_str()));
    ASSERT_FALSE(deepest.isEmpty());
    XmlWriterNode root(u"r", String());
    XmlWriterNode* node = &root;
    // Each step goes down into the child just added, so node ends at the bottom of a chain of
    // 300,000 c elements below r.
    for (int i = 0; i < kChain; ++i)
        node = &node->addChild(u"c", String());
    // The same reader tree is copied twice under the last c. The copies become siblings, so they
    // add to the depth only once.
    node->addTree(*deepest.getFirstChild());
    node->addTree(*deepest.getFirstChild());

    const std::string text = utf8(root.toString(false));
    // One level for r, kChain for the c elements and kMaxDepth for a copied chain.
    EXPECT_EQ(deepestNesting(text), 1 + kChain + XmlReaderNode::kMaxDepth);
    std::string copy;
    // Starts at 1 because the innermost a has no content and is printed as the single tag "<a/>",
    // leaving kMaxDepth - 1 pairs around it.
    for (int i = 1; i < XmlReaderNode::kMaxDepth; ++i)
        copy += "<a>";
    copy += "<a/>";
    for (int i = 1; i < XmlReaderNode::kMaxDepth; ++i)
        copy += "</a>";
    std::string expected = "<r>";
    for (int i = 0; i < kChain; ++i)
        expected += "<c>";
    expected += copy + copy;
    for (int i = 0; i < kChain; ++i)
        expected += "</c>";
    expected += "</r>";
    // Compared as a bool so that a failure reports the sizes instead of both texts: the c tags
    // alone take 300,000 times 7, or 2,100,000 bytes.
    EXPECT_TRUE(text == expected) << "printed " << text.size() << " bytes, expected " << expected.size();
    // Destroying root must not recurse either.
}

TEST(XmlWriterNode, DeepTreesAreFreedAndCopiedWithoutRecursion) {
    // 1 MiB of stack holds the parse of the reader tree, but not a call per level of 300,000.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string output;
    // The limit is set in the child's shell, so this process keeps its own stack, and exec hands
    // the limit on to the test binary. ulimit counts in KiB. A stack overflow then ends only the
    // child, and its status and output are reported here.
    const int status = runCommand("ulimit -s 1024 && exec '" + self +
                                      "' --gtest_also_run_disabled_tests"
                                      " --gtest_filter=XmlWriterNodeOnASmallStack.DISABLED_CopiesPrintsAndFreesADeepTree 2>&1",
                                  &output);
    EXPECT_EQ(status, 0) << output;
    // Status 0 does not prove that the test ran, since a filter that matches nothing also ends
    // without a failure. Renaming the disabled test therefore shows up here.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// Our printed text is well-formed to xmllint and reads back, in Python's ElementTree and in our
// own reader, as the tree we printed; the parser's printer prints that tree as we do.
TEST(XmlWriterNode, PrintedTextReadsBackTheSameElsewhere) {
    XmlWriterNode database(u"Database", String());
    // The value mixes both kinds of quotes, an ampersand, angle brackets and a non-ASCII
    // character, so that quoting, escaping and encoding are all exercised in one attribute.
    database.addAttribute(u"version", u"2").addAttribute(u"quotes", S("\"a\" & 'b' <c> \xE2\x82\xAC"));
    XmlWriterNode& files = database.addChild(u"Files", String());
    for (int i = 0; i < 3; ++i) {
        files.addChild(u"File", S(("  C:/Program Files/\xC3\x84/f" + std::to_string(i) + ".dll ").c_str()))
            .addAttribute(u"size", String(std::to_wstring(i * 1000).c_str()))
            .addAttribute(u"q", u"it's");
    }
    files.addChild(u"Emoji", S("\xF0\x9F\x98\x80 <&> \"'"));
    database.addChild(u"Empty", String());
    // Both layouts must read back as one and the same tree.
    std::string writerDump;
    for (const bool indent : {true, false}) {
        SCOPED_TRACE(indent ? "indented" : "not indented");
        const String text = database.toString(indent);
        Ostrel::Test::TempFolder folder;
        const std::string file = folder / "db.xml";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before xmllint and Python open it.
        std::ofstream(file, std::ios::binary) << utf8(text);

        EXPECT_EQ(runCommand("xmllint --noout " + file + " 2>&1"), 0) << "xmllint rejects:\n" << utf8(text);

        std::string python;
        // An assertion, since without Python's dump there is nothing to compare with.
        ASSERT_EQ(runCommand("python3 " + testDir() + "/xmldump.py " + file, &python), 0);
        std::string ours;
        const XmlReaderNode reread(text);
        ASSERT_FALSE(reread.isEmpty());
        dumpReader(*reread.getFirstChild(), 0, ours);
        EXPECT_EQ(ours, python);
        // The first pass stores its dump and the second is compared with it. They can agree
        // because the elements with children here have no text, and the reader drops the white
        // space that indentation puts before a tag.
        if (writerDump.empty())
            writerDump = ours;
        EXPECT_EQ(ours, writerDump);

        // The parser's own printer, given the tree it reads from our text, prints the same text.
        std::string bytes = utf8(text);
        // rapidxml parses in place and its nodes point into the buffer, so it gets its own copy of
        // the text, declared before the document in order to outlive it.
        rapidxml::xml_document<char> peer;
        peer.parse<0>(bytes.data());
        std::string printed;
        rapidxml::print(std::back_inserter(printed), *peer.first_node(), indent ? 0 : rapidxml::print_no_indenting);
        EXPECT_EQ(printed, utf8(text));
    }
    // Spot checks that the dump holds what was written.
    EXPECT_NE(writerDump.find(hexOf("  C:/Program Files/\xC3\x84/f2.dll ")), std::string::npos);
    // The dump is hexed, so the search text is too. It holds the plain characters, because the
    // reader has already decoded the entities.
    EXPECT_NE(writerDump.find(hexOf("\"a\" & 'b' <c> \xE2\x82\xAC")), std::string::npos);
}

TEST(XmlString, BuildsAndReadsRootDocuments) {
    XmlString message;
    EXPECT_EQ(message, u"<root/>");
    EXPECT_TRUE(message.isValid());
    // Each call rewrites the message text itself, which is why the whole string can be compared
    // after each step.
    message.addChild(u"DataType", u"0");
    EXPECT_EQ(message, u"<root><DataType>0</DataType></root>");
    message.addChild(u"Name", u"a&b");
    message.addChild(u"DataType", u"1");
    // The new DataType stands after Name: an exact match removes the old child, and the new one
    // goes to the end, not into the old place.
    EXPECT_EQ(message, u"<root><Name>a&amp;b</Name><DataType>1</DataType></root>");
    // Replacement compares names exactly: another case stays beside the new child.
    message.addChild(u"datatype", u"2");
    EXPECT_EQ(message, u"<root><Name>a&amp;b</Name><DataType>1</DataType><datatype>2</datatype></root>");

    EXPECT_EQ(message.getChild(u"NAME").value(), u"a&b");
    // Reading ignores case, unlike replacement, so both DataType and datatype match and the first
    // of them gives "1".
    EXPECT_EQ(message.getChild(u"DATATYPE").value(), u"1");
    EXPECT_FALSE(message.getChild(u"missing").hasValue());
    // The name is matched without regard to case, the value exactly.
    EXPECT_TRUE(message.contains(u"name", u"a&b"));
    EXPECT_FALSE(message.contains(u"name", u"A&B"));

    EXPECT_EQ(XmlString(u"k", u"v"), u"<root><k>v</k></root>");
}

TEST(XmlString, ValidityAndChildrenOfOtherDocuments) {
    struct Row {
        const char* name;
        const char* text;
        bool valid;
        // Separate from valid: a document whose element is not root, in whatever case, is valid
        // but gives no children.
        bool hasChild;
    };
    const Row rows[] = {
        {"root in another case", "<ROOT><c>1</c></ROOT>", true, true},
        {"another document element", "<other><c>1</c></other>", true, false},
        {"two top-level elements", "<root><c>1</c></root><root/>", false, false},
        {"no element", "", false, false},
        {"malformed", "<root><c>1</c>", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const XmlString text = XmlString::fromString(S(row.text));
        // fromString keeps the text as given, malformed or not; only the questions asked of it
        // afterwards show the difference.
        EXPECT_EQ(text, S(row.text));
        EXPECT_EQ(text.isValid(), row.valid);
        EXPECT_EQ(text.getChild(u"C").hasValue(), row.hasChild);
    }
    // Adding to a text that does not parse starts over from an empty root, so the unclosed
    // "<root>" leaves no trace.
    XmlString broken = XmlString::fromString(u"<root>");
    broken.addChild(u"a", u"1");
    EXPECT_EQ(broken, u"<root><a>1</a></root>");
}

TEST(XmlString, AddTreeLetsTheOtherDocumentsChildrenWin) {
    XmlString mine = XmlString::fromString(u"<root><a>1</a><b x=\"y\">2</b><c>3</c></root>");
    const XmlString theirs = XmlString::fromString(u"<root><C>30</C><d><e/></d></root>");
    mine.addTree(theirs);
    // Children match regardless of case, so C with 30 displaces c with 3. Those without a
    // counterpart stay, attributes included, and d comes over with its subtree.
    EXPECT_EQ(mine, u"<root><a>1</a><b x=\"y\">2</b><C>30</C><d><e/></d></root>");
    // A text that does not parse contributes nothing and leaves the receiver unchanged.
    mine.addTree(XmlString::fromString(u"not xml"));
    EXPECT_EQ(mine, u"<root><a>1</a><b x=\"y\">2</b><C>30</C><d><e/></d></root>");
}

} // namespace
