/*
 * Drives the command-line parser through its public calls and compares what it leaves behind: free
 * inputs, switches marked as given, texts handed to sub-arguments, and error messages. The table
 * tests build fresh objects for each row, parse or print once, and read the results back from the
 * same argument objects that were registered. A second group prints the help and checks it
 * character by character, line wrapping included. The last group checks how the argument arrays of
 * Windows and macOS become the input list that the parser takes.
 */
#include "ostrellib/utility/commandline.h"

#include "tests/support/ostrelmatchers.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::CommandLine;

namespace {

using Ostrel::Test::utf8;

// Overloads the imported utf8 for a whole list; the call inside the loop picks the imported
// version for a single text.
std::vector<std::string> utf8(const Stack<String>& texts) {
    std::vector<std::string> out;
    for (const String& text : texts)
        out.push_back(utf8(text));
    return out;
}

// A sub-argument that keeps every text it is handed.
class RecordingSubArgument : public SubArgument {
public:
    // The name goes to the base class for matching, while the help stays here and is written as it
    // is.
    RecordingSubArgument(const String& name, const String& help) : SubArgument(name), m_help(help) {}

    // The text arrives whole, name included: for "--install:path=C:/x" this receives "path=C:/x",
    // not just the value.
    void parseInput(const String& text) override { received.push_back(utf8(text)); }
    // The listing puts this right after ":path", so a help text that describes a value has to
    // bring its own "=".
    void printHelp(std::ostream& stream) const override { stream << m_help; }

    std::vector<std::string> received;

private:
    String m_help;
};

// The help switch and an install switch with the sub-arguments path and quiet.
struct Switches {
    // Arguments are help text, short name, long name. Tests read isGiven() and received from these
    // members after parsing, so the parser has to work on these objects and not on copies.
    HelpMixin<SwitchArgument> help {String(u"Display this help message."), String(u"h"), String(u"help")};
    SwitchArgument install {String(), String(u"install")};
    RecordingSubArgument path {String(u"path"), String(u"=<folder> the target folder")};
    RecordingSubArgument quiet {String(u"quiet"), String()};
    Parser parser;

    Switches() {
        install.addSubArgument(path);
        install.addSubArgument(quiet);
        parser.addArgument(help);
        parser.addArgument(install);
    }

    // The message parseInput threw, "" when it threw none.
    std::string parse(const std::vector<std::u16string>& inputs) {
        // The list keeps the order of the inputs, which decides what has already happened when a
        // later input throws.
        Stack<String> texts;
        for (const std::u16string& input : inputs)
            texts.push(String(input.c_str()));
        return Ostrel::Test::messageOf([&] { parser.parseInput(texts); });
    }
};

// Runs the inputs of each row through a new set of switches and compares the error and the whole
// state afterwards, also for rows that throw.
TEST(CommandLineParser, InputsAgainstTheSwitches) {
    struct Row {
        const char* name;
        std::vector<std::u16string> inputs;
        std::string error; // "" for none
        std::vector<std::string> free;
        bool help;
        bool install;
        std::vector<std::string> path;
        std::vector<std::string> quiet;
    };
    const std::string unknownHel = "Argument \"hel\" is not being recognized.";
    const std::string missingName = "Missing sub-argument name in \"install\".";
    // A dash or two with an empty name is a free input, even with a colon behind it. Sub-arguments
    // are split at colons, but a colon after a single letter that starts the value belongs to a
    // drive when a slash, a backslash or the end follows. So "path=C:/x:quiet" gives "path=C:/x"
    // and "quiet", while "path=a:b" gives "path=a" and the unknown "b". The switch counts as given
    // even when one of its sub-arguments then fails.
    const Row rows[] = {
        {"free inputs in order", {u"a", u"-", u"--", u"--:x", u"-:y"}, "", {"a", "-", "--", "--:x", "-:y"}, false, false, {}, {}},
        {"-h", {u"-h"}, "", {}, true, false, {}, {}},
        {"--h", {u"--h"}, "", {}, true, false, {}, {}},
        {"-help", {u"-help"}, "", {}, true, false, {}, {}},
        {"--help", {u"--help"}, "", {}, true, false, {}, {}},
        {"prefix of a name", {u"--hel"}, unknownHel, {}, false, false, {}, {}},
        {"other case", {u"--Help"}, "Argument \"Help\" is not being recognized.", {}, false, false, {}, {}},
        {"three dashes", {u"---help"}, "Argument \"-help\" is not being recognized.", {}, false, false, {}, {}},
        {"unknown short name", {u"-x"}, "Argument \"x\" is not being recognized.", {}, false, false, {}, {}},
        {"name ends at the colon", {u"--hel:p"}, unknownHel, {}, false, false, {}, {}},
        {"switch without sub-arguments", {u"--install"}, "", {}, false, true, {}, {}},
        {"empty piece after the switch", {u"--install:"}, missingName, {}, false, true, {}, {}},
        {"empty piece before a name", {u"--install::quiet"}, missingName, {}, false, true, {}, {}},
        {"unknown sub-argument", {u"--install:foo"}, "Sub-argument \"foo\" is not being recognized.", {}, false, true, {}, {}},
        {"empty sub-argument name", {u"--install:=v"}, "Sub-argument \"\" is not being recognized.", {}, false, true, {}, {}},
        {"sub-argument names match with case", {u"--install:Quiet"}, "Sub-argument \"Quiet\" is not being recognized.", {}, false, true, {}, {}},
        {"drive path value", {u"--install:path=C:/x:quiet"}, "", {}, false, true, {"path=C:/x"}, {"quiet"}},
        {"drive path with backslash", {u"-install:path=d:\\x\\y"}, "", {}, false, true, {"path=d:\\x\\y"}, {}},
        {"drive alone", {u"--install:path=C:"}, "", {}, false, true, {"path=C:"}, {}},
        {"no drive: colon separates", {u"--install:path=a:b"}, "Sub-argument \"b\" is not being recognized.", {}, false, true, {"path=a"}, {}},
        {"two letters are no drive", {u"--install:path=ab:/x"}, "Sub-argument \"/x\" is not being recognized.", {}, false, true, {"path=ab"}, {}},
        {"trailing colon after a drive path", {u"--install:path=C:/x:"}, missingName, {}, false, true, {"path=C:/x"}, {}},
        {"name and value", {u"--install:quiet=yes=no:path"}, "", {}, false, true, {"path"}, {"quiet=yes=no"}},
        {"each sub-argument every time", {u"--install:quiet:quiet", u"x", u"-install:quiet"}, "", {"x"}, false, true, {}, {"quiet", "quiet", "quiet"}},
        {"a throw keeps what came before", {u"a", u"-h", u"--install:quiet", u"-x", u"b"}, "Argument \"x\" is not being recognized.", {"a"}, true, true, {}, {"quiet"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for every row because received only grows; a shared object would carry texts
        // from one row into the next.
        Switches s;
        EXPECT_EQ(s.parse(row.inputs), row.error);
        // In the row that throws at "-x", "a" is still listed and the later "b" is not, so parsing
        // stops at the failing input without undoing earlier ones.
        EXPECT_EQ(utf8(s.parser.getFreeInputs()), row.free);
        EXPECT_EQ(s.help.isGiven(), row.help);
        EXPECT_EQ(s.install.isGiven(), row.install);
        EXPECT_EQ(s.path.received, row.path);
        EXPECT_EQ(s.quiet.received, row.quiet);
    }
}

// The second call replaces the list: after parsing "a", "b" and then "c", just "c" is left.
TEST(CommandLineParser, EachParseStartsWithNoFreeInputs) {
    Switches s;
    EXPECT_EQ(s.parse({u"a", u"b"}), "");
    EXPECT_EQ(s.parse({u"c"}), "");
    EXPECT_EQ(utf8(s.parser.getFreeInputs()), std::vector<std::string>{"c"});
}

// Both switches answer to "verbose", one by its long name and the other by its short name. The one
// added first takes the input and the search ends there, so the other stays not given.
TEST(CommandLineParser, FirstRegisteredArgumentWins) {
    SwitchArgument first(String(u"v"), String(u"verbose"));
    SwitchArgument second(String(u"verbose"), String(u"v"));
    Parser parser;
    parser.addArgument(first);
    parser.addArgument(second);
    const Stack<String> inputs {String(u"--verbose")};
    parser.parseInput(inputs);
    EXPECT_TRUE(first.isGiven());
    EXPECT_FALSE(second.isGiven());
}

std::string helpOf(const Parser& parser) {
    std::ostringstream out;
    parser.printHelp(out);
    return out.str();
}

// Pins the layout: names indented by four columns, help by eight and led by "> ", and a blank line
// after every argument. A switch without a short name lists its long name alone, with no comma.
TEST(CommandLineHelp, SetupSwitchesByteForByte) {
    // The setup program's two switches, as it builds them.
    struct AutoInstallSwitch : HelpMixin<SwitchArgument> {
        AutoInstallSwitch()
            : HelpMixin(String(u"Runs the command-line version of the installer."), String(), String(u"acceptEulaAndAutoInstall")) {}
    } autoInstall;
    struct HelpSwitch : HelpMixin<SwitchArgument> {
        HelpSwitch() : HelpMixin(String(u"Display this help message."), String(u"h"), String(u"help")) {}
    } help;
    Parser parser;
    parser.addArgument(autoInstall);
    parser.addArgument(help);
    EXPECT_EQ(helpOf(parser), "    --acceptEulaAndAutoInstall\n"
                              "        > Runs the command-line version of the installer.\n"
                              "\n"
                              "    -h, --help\n"
                              "        > Display this help message.\n"
                              "\n");
}

TEST(CommandLineHelp, Listings) {
    // Twenty words of four letters and a space. Thirteen of them take 13 * 4 + 12 = 64 columns; a
    // fourteenth would need 69, more than the 68 allowed, so the second line starts there with the
    // other seven. The space at the end is not printed.
    std::u16string words;
    for (int i = 0; i < 20; ++i)
        words += u"abcd ";
    const std::string thirteen = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd"; // 64 columns
    const std::string seven = "abcd abcd abcd abcd abcd abcd abcd";

    HelpMixin<SwitchArgument> wrapped(String(words.c_str()), String(), String(u"long"));
    HelpMixin<SwitchArgument> empty(String(), String(u"q"), String(u"quiet"));
    SwitchArgument shortOnly(String(u"h"), String());
    HelpMixin<SwitchArgument> unicode(String(u"Gr\u00f6\u00dfe \U0001F600"), String(u"\u00e4"), String());
    Switches s; // a plain switch lists its sub-arguments
    struct Row {
        const char* name;
        Argument* argument;
        std::string help;
    };
    // The UTF-8 literal is broken before "e" because a hex escape takes in every hex digit that
    // follows, and "e" is one.
    const Row rows[] = {
        {"wrapped at 68 columns", &wrapped, "    --long\n        > " + thirteen + "\n        > " + seven + "\n\n"},
        {"empty help writes nothing", &empty, "    -q, --quiet\n\n"},
        {"short name alone", &shortOnly, "    -h\n\n"},
        {"UTF-8", &unicode, "    -\xc3\xa4\n        > Gr\xc3\xb6\xc3\x9f" "e \xf0\x9f\x98\x80\n\n"},
        {"sub-arguments", &s.install, "    --install\n        :path=<folder> the target folder\n        :quiet\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Parser parser;
        parser.addArgument(*row.argument);
        EXPECT_EQ(helpOf(parser), row.help);
    }
    EXPECT_EQ(utf8(Parser::GAP), "    ");
}

// The first element is the program and is left out, so four arguments give three inputs. Counts of
// zero, one or less than zero give an empty list.
TEST(CommandLineInput, WrapInputWindows) {
    const wchar_t* arguments[] = {L"C:/setup.exe", L"-h", L"x\U0001F600y", L""};
    EXPECT_TRUE(Parser::wrapInputWindows(0, arguments).isEmpty());
    EXPECT_TRUE(Parser::wrapInputWindows(1, arguments).isEmpty());
    EXPECT_TRUE(Parser::wrapInputWindows(-3, arguments).isEmpty());
    const Stack<String> inputs = Parser::wrapInputWindows(4, arguments);
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(inputs.size, 3);
    EXPECT_EQ(inputs[0], String(u"-h"));
    // UTF-32 in, UTF-16 with a surrogate pair out
    ASSERT_EQ(inputs[1].getLength(), 4);
    // U+1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00. With "x" and "y" around the pair the length is 4.
    EXPECT_EQ(inputs[1][1], char16_t(0xD83D));
    EXPECT_EQ(inputs[1][2], char16_t(0xDE00));
    // An empty argument is kept as an empty input, not skipped.
    EXPECT_TRUE(inputs[2].isEmpty());
}

TEST(CommandLineInput, WrapInputMac) {
    struct Row {
        const char* name;
        std::vector<const char*> arguments;
        std::vector<std::string> inputs;
    };
    // An argument starting with "-psn_" is dropped when it comes right after the program name; in
    // a later place it stays an ordinary input. The row with "-p" and "-ps" covers texts that end
    // before the marker does.
    const Row rows[] = {
        {"program only", {"/Applications/setup"}, {}},
        {"process serial number dropped", {"setup", "-psn_0_1234", "a"}, {"a"}},
        {"only in second place", {"setup", "a", "-psn_0_1234"}, {"a", "-psn_0_1234"}},
        {"shorter than the marker", {"setup", "-p", "-ps"}, {"-p", "-ps"}},
        {"UTF-8", {"setup", "Gr\xc3\xbc\xc3\x9f" "e"}, {"Gr\xc3\xbc\xc3\x9f" "e"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8(Parser::wrapInputMac(int(row.arguments.size()), row.arguments.data())), row.inputs);
    }
    // With a count of zero the array may be null.
    EXPECT_TRUE(Parser::wrapInputMac(0, nullptr).isEmpty());
}

} // namespace
