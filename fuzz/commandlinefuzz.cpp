// libFuzzer target: a command line (the input split at zero bytes into UTF-8 arguments) parsed
// against switches with sub-arguments, then the help printed. Any command line must end in success
// or one of the parser's three messages.

#include "ostrellib/common/exception.h"
#include "ostrellib/utility/commandline.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::CommandLine;

namespace {

// Stub sub-arguments record nothing and only check the parser's routing: the entry point registers
// three of them on one switch, two named and one with an empty name, and a text delivered to the
// wrong one traps. Parser errors arrive as exceptions, whose text is matched against the known
// messages by head and tail, since the middle quotes the input.
class Value : public SubArgument {
public:
    using SubArgument::SubArgument;
    void parseInput(const String& text) override {
        // A text without an extractable name counts as the empty name, so only the unnamed
        // sub-argument may receive it; an empty text is accepted by all three.
        if (!text.isEmpty() && SubArgument::extractName(text).valueOr(String()) != getName())
            __builtin_trap(); // handed a text that names another sub-argument
    }
    void printHelp(std::ostream& stream) const override { stream << "=<value>"; }
};

bool startsWith(const std::string& text, const char* head) { return text.compare(0, std::strlen(head), head) == 0; }
bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    // The size test must come first: for a text shorter than the tail, the unsigned subtraction
    // would wrap and compare would throw std::out_of_range.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starting with one piece means empty input still gives one empty argument; the bytes "a", 0,
    // "b", 0 give "a", "b" and an empty third.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += char(data[i]);
    }
    Stack<String> inputs;
    for (const std::string& piece : pieces)
        inputs.push(String::fromUtf8(piece.c_str()));

    HelpMixin<SwitchArgument> help(String(u"Display this help message."), String(u"h"), String(u"help"));
    SwitchArgument install(String(u"i"), String(u"install"));
    Value path {String(u"path")}, quiet {String(u"quiet")}, unnamed {String()};
    install.addSubArgument(path);
    install.addSubArgument(quiet);
    install.addSubArgument(unnamed);
    HelpMixin<SwitchArgument> shortOnly(String(u"A long help text that wraps over more than one line of the listing, "
                                               u"so that wrapping runs too."),
                                        String(u"\u00e4"), String());
    Parser parser;
    parser.addArgument(help);
    parser.addArgument(install);
    parser.addArgument(shortOnly);
    try {
        parser.parseInput(inputs);
        // Free inputs are a subset of what was passed in, so they can never outnumber it.
        if (parser.getFreeInputs().size > inputs.size)
            __builtin_trap();
    } catch (const Exception& e) {
        const std::string message = e.what();
        const bool known = (startsWith(message, "Argument \"") && endsWith(message, "\" is not being recognized.")) ||
                           (startsWith(message, "Sub-argument \"") && endsWith(message, "\" is not being recognized.")) ||
                           (startsWith(message, "Missing sub-argument name in \"") && endsWith(message, "\"."));
        if (!known)
            __builtin_trap();
    }
    // Reached after a rejected command line too, so help must also print from a parser whose parse
    // was cut short.
    std::ostringstream out;
    parser.printHelp(out);
    install.printHelp(out);
    if (out.str().empty())
        __builtin_trap();
    return 0;
}
