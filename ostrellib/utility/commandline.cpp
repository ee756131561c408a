/*
 * Turns a list of program arguments into calls on registered Argument objects. Parser takes the
 * name from each input, keeps inputs without one as free inputs, and passes the others to the
 * first argument that matches. A switch then splits its input at the colons and gives each piece
 * to the sub-argument it names. The help listing walks the same registrations and indents with
 * Parser::GAP, so makeCommandLineGap has to run before help is printed.
 */
#include "ostrellib/utility/commandline.h"

#include "ostrellib/common/exception.h"

#include <cstring>
#include <new>

namespace Ostrel::CommandLine {

namespace {

// Parser::GAP lives here without a static constructor or destructor: the load step makes it and
// the unload step frees it, in their places of the load order.
union GapStorage {
    // Making the plain char the active member allows constant initialization; no String exists
    // yet.
    constexpr GapStorage() : none(0) {}
    // Empty because a union does not know which member is active; releaseCommandLineGap destroys
    // the String.
    ~GapStorage() {}
    char none;
    String text;
};
constinit GapStorage g_gap;

String quotedName(const String& name) { return String(u"\"") + name + String(u"\""); }

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A drive colon: the value of piece (after its first "=") is one ASCII letter and next is empty or
// starts a path from the drive's root.
bool continuesDriveValue(const String& piece, const String& next) {
    // For "path=C" the "=" is at 4 and the length is 6, so 6 - 4 - 1 = 1 character follows, the
    // letter at index 5.
    const int equals = piece.find(String(u"="));
    if (equals == String::nPos || piece.getLength() - equals - 1 != 1 || !isAsciiLetter(piece[equals + 1]))
        return false;
    return next.isEmpty() || next[0] == u'/' || next[0] == u'\\';
}

} // namespace

// Binding the reference needs only the address, which is fixed from the start. Reading through it
// is valid only between makeCommandLineGap and releaseCommandLineGap.
const String& Parser::GAP = g_gap.text;

Argument::Argument(const String& shortName, const String& longName) : m_shortName(shortName), m_longName(longName) {}

Argument::~Argument() = default;

Optional<String> Argument::extractName(const String& input) {
    int prefix = 0;
    // The longer prefix is tested first; otherwise "--install" would give the name "-install".
    if (input.getLength() >= 2 && input[0] == u'-' && input[1] == u'-')
        prefix = 2;
    else if (input.getLength() >= 1 && input[0] == u'-')
        prefix = 1;
    else
        return {};
    int end = input.find(String(u":"), prefix);
    if (end == String::nPos)
        end = input.getLength();
    if (end - prefix <= 0)
        return {};
    return input.getSubstr(prefix, end - prefix);
}

SubArgument::SubArgument(const String& name) : m_name(name) {}

SubArgument::~SubArgument() = default;

Optional<String> SubArgument::extractName(const String& text) {
    if (text.isEmpty())
        return {};
    const int equals = text.find(String(u"="));
    // "=x" gives an empty name, not a missing one, so it is looked up and normally reported as not
    // recognized.
    return equals == String::nPos ? text : text.getSubstr(0, equals);
}

SwitchArgument::SwitchArgument(const String& shortName, const String& longName) : Argument(shortName, longName) {}

SwitchArgument::~SwitchArgument() = default;

void SwitchArgument::addSubArgument(SubArgument& subArgument) { m_subArguments.push(&subArgument); }

int64_t SwitchArgument::parseInput(ArrayView<const String> inputs, int64_t index) {
    // Empty pieces are kept so that "path=C:" still has a piece to join and a stray ":" is
    // reported. "--install:path=C:/x:quiet" splits into "--install", "path=C", "/x" and "quiet".
    const Stack<String> pieces = inputs.data[index].explode(String(u":"), String::KEEP_EMPTY);
    const String switchName = Argument::extractName(pieces[0]).valueOr(String());
    // Set before the sub-arguments are read, so it stays true if one of them throws. Nothing sets
    // it back, so it also carries over to a later parse.
    m_given = true;
    for (int64_t k = 1; k < pieces.size; ++k) {
        String piece = pieces[k];
        if (k + 1 < pieces.size && continuesDriveValue(piece, pieces[k + 1])) {
            piece += String(u":");
            // Stepping k here skips the joined piece, which would otherwise be looked up as a
            // sub-argument of its own.
            piece += pieces[++k];
        }
        const Optional<String> name = SubArgument::extractName(piece);
        if (!name)
            throw Exception(String(u"Missing sub-argument name in ") + quotedName(switchName) + String(u"."));
        SubArgument* match = nullptr;
        for (SubArgument* candidate : m_subArguments) {
            if (candidate->getName() == *name) {
                match = candidate;
                break;
            }
        }
        if (!match)
            throw Exception(String(u"Sub-argument ") + quotedName(*name) + String(u" is not being recognized."));
        // Pieces are handed over as they are reached: when a later one is bad, the earlier
        // sub-arguments have already taken theirs.
        match->parseInput(piece);
    }
    return index;
}

void SwitchArgument::printHelp(std::ostream& stream) const {
    for (const SubArgument* subArgument : m_subArguments) {
        stream << Parser::GAP << Parser::GAP << ':' << subArgument->getName();
        subArgument->printHelp(stream);
        stream << '\n';
    }
}

Parser::Parser() = default;

Parser::~Parser() = default;

void Parser::addArgument(Argument& argument) { m_arguments.push(&argument); }

void Parser::parseInput(ArrayView<const String> inputs) {
    m_freeInputs.clear();
    for (int64_t i = 0; i < inputs.count; ++i) {
        const Optional<String> name = Argument::extractName(inputs.data[i]);
        if (!name) {
            m_freeInputs.push(inputs.data[i]);
            continue;
        }
        Argument* match = nullptr;
        for (Argument* candidate : m_arguments) {
            // extractName never returns an empty name, so an argument registered with one empty
            // name can match only by the other.
            if (candidate->getShortName() == *name || candidate->getLongName() == *name) {
                match = candidate;
                break;
            }
        }
        if (!match)
            throw Exception(String(u"Argument ") + quotedName(*name) + String(u" is not being recognized."));
        const int64_t last = match->parseInput(inputs, i);
        // An argument that claims less than its own input consumed that one alone: never loop back.
        if (last > i)
            i = last;
    }
}

void Parser::printHelp(std::ostream& stream) const {
    for (const Argument* argument : m_arguments) {
        const String& shortName = argument->getShortName();
        const String& longName = argument->getLongName();
        stream << GAP;
        if (!shortName.isEmpty()) {
            stream << '-' << shortName;
            if (!longName.isEmpty())
                stream << ", ";
        }
        if (!longName.isEmpty())
            stream << "--" << longName;
        stream << '\n';
        argument->printHelp(stream);
        stream << '\n';
    }
}

Stack<String> Parser::wrapInputWindows(int count, const wchar_t* const* arguments) {
    Stack<String> inputs;
    for (int i = 1; i < count; ++i)
        inputs.push(String(arguments[i]));
    return inputs;
}

Stack<String> Parser::wrapInputMac(int count, const char* const* arguments) {
    Stack<String> inputs;
    for (int i = 1; i < count; ++i) {
        // A null entry becomes an empty text, which the parser files as a free input.
        const char* argument = arguments[i] ? arguments[i] : "";
        // Left in, it would be read as a switch name, and parseInput throws when no argument has
        // that name.
        if (i == 1 && std::strncmp(argument, "-psn", 4) == 0)
            continue;
        inputs.push(String::fromUtf8(argument));
    }
    return inputs;
}

} // namespace Ostrel::CommandLine

namespace Ostrel::Detail {

// Placement new makes text the active member in storage that already exists, so GAP refers to a
// live String from here on. A second call without a release between would abandon the first
// String.
void makeCommandLineGap() { ::new (static_cast<void*>(&CommandLine::g_gap.text)) String(u"    "); }

void releaseCommandLineGap() { CommandLine::g_gap.text.~String(); }

} // namespace Ostrel::Detail
