#pragma once

// Ostrel::CommandLine: a small parser of program arguments. Programs derive their switches from
// SwitchArgument (usually through HelpMixin), register them and hand the parser the arguments:
//
//     struct InstallSwitch : HelpMixin<SwitchArgument> {
//         InstallSwitch() : HelpMixin(u"Installs without asking.", u"", u"install") {}
//     } install;
//     Parser parser;
//     parser.addArgument(install);
//     parser.parseInput(Parser::wrapInputWindows(argc, argv));   // throws on a bad switch
//     if (install.isGiven()) ...
//     parser.printHelp(std::cout);
//
// Syntax: "-" or "--" followed by either name of a switch (the prefix does not choose the name, so
// "-help" and "--h" work too; names match exactly, with case); the name ends at the first ":".
// "-", "--", "--:x" and anything not starting with "-" are free inputs. After the name come the
// sub-arguments, each after a ":", as a name or a name, "=" and a value, and each sub-argument is
// handed its whole text ("path=C:/x").
//
// The ":" rule: a ":" always separates sub-arguments, except for a drive colon. When the value
// before a ":" is one ASCII letter and the piece after it is empty or begins with "/" or "\", that
// piece belongs to the value:
//     --install:path=C:/x:quiet   gives "path=C:/x" and "quiet"
//     --install:path=C:           gives "path=C:"
//     --install:path=a:b          gives "path=a", then looks up "b"
//     --install:path=C:/x:        throws: the empty piece after "C:/x" names no sub-argument
//
// parseInput throws one of three Ostrel::Exception messages and nothing else:
//     Argument "<name>" is not being recognized.
//     Missing sub-argument name in "<switch name>".
//     Sub-argument "<name>" is not being recognized.
// A throw leaves the parse where it stopped: switches matched so far keep their state and the free
// inputs collected so far stay.
//
// The parser and the switches keep pointers: every registered argument and sub-argument must
// outlive its use. Help text goes out as UTF-8.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/utility/utils.h"

#include <cstdint>
#include <ostream>
#include <utility>

namespace Ostrel::CommandLine {

class OSTRELLIB_API Argument : public Polymorphic {
public:
    // Either name may be empty.
    Argument(const String& shortName, const String& longName);
    ~Argument() override;

    // Consumes inputs[index] (the input that named this argument) and maybe more; returns the
    // index of the last input consumed.
    virtual int64_t parseInput(ArrayView<const String> inputs, int64_t index) = 0;
    // The argument's own help lines.
    virtual void printHelp(std::ostream& stream) const = 0;

    const String& getShortName() const { return m_shortName; }
    const String& getLongName() const { return m_longName; }

    // The name of an input that names an argument: after "--" (or "-") up to the first ":";
    // nothing when the input does not start with "-" or the name would be empty.
    static Optional<String> extractName(const String& input);

protected:
    String m_shortName;
    String m_longName;
};

class OSTRELLIB_API SubArgument : public Polymorphic {
public:
    explicit SubArgument(const String& name);
    ~SubArgument() override;

    // Receives the whole sub-argument text: the name, or the name, "=" and the value.
    virtual void parseInput(const String& text) = 0;
    virtual void printHelp(std::ostream& stream) const = 0;

    const String& getName() const { return m_name; }

    // The text before the first "=" (all of it without one), which may be empty; nothing for an
    // empty text.
    static Optional<String> extractName(const String& text);

protected:
    String m_name;
};

// A switch that records whether it was given and hands its sub-arguments their texts.
class OSTRELLIB_API SwitchArgument : public Argument {
public:
    SwitchArgument(const String& shortName, const String& longName);
    ~SwitchArgument() override;

    // Kept by reference, in this order.
    void addSubArgument(SubArgument& subArgument);

    bool isGiven() const { return m_given; }

    int64_t parseInput(ArrayView<const String> inputs, int64_t index) override;
    // One line per sub-argument: two gaps, ":" and its name, then its own help.
    void printHelp(std::ostream& stream) const override;

private:
    Stack<SubArgument*> m_subArguments;
    bool m_given = false;
};

class OSTRELLIB_API Parser : public Noncopyable {
public:
    // Four blanks, the indentation unit of the help listing. Made when the library loads.
    static const String& GAP;

    Parser();
    ~Parser();

    // Kept by reference, in this order; the first whose name matches an input takes it.
    void addArgument(Argument& argument);

    // Starts afresh with no free inputs; see the top of this file for what it throws.
    void parseInput(ArrayView<const String> inputs);

    // The inputs that named no argument, in order.
    const Stack<String>& getFreeInputs() const { return m_freeInputs; }

    // Per argument: a gap, "-" and the short name, ", " when both names exist, "--" and the long
    // name, a line end; then the argument's own help and another line end.
    void printHelp(std::ostream& stream) const;

    // One String per argument after the first (the program path); empty for a count below 2.
    static Stack<String> wrapInputWindows(int count, const wchar_t* const* arguments);
    // The same from UTF-8, also leaving out a second argument that begins with "-psn" (a process
    // serial number that a macOS launcher adds).
    static Stack<String> wrapInputMac(int count, const char* const* arguments);

private:
    Stack<Argument*> m_arguments;
    Stack<String> m_freeInputs;
};

// Adds a help text to an argument class: its help is the text wrapped at 68 columns, every line
// starting with two gaps and "> ", then a line end; an empty text writes nothing. It does not list
// sub-arguments.
template <typename T>
class HelpMixin : public T {
public:
    template <typename... Args>
    explicit HelpMixin(const String& helpText, Args&&... args) : T(std::forward<Args>(args)...), m_helpText(helpText) {}

    void printHelp(std::ostream& stream) const override {
        if (m_helpText.isEmpty())
            return;
        stream << Utils::wrapText(m_helpText, 68, Parser::GAP + Parser::GAP + String(u"> ")) << '\n';
    }

    const String& getHelpText() const { return m_helpText; }

private:
    String m_helpText;
};

} // namespace Ostrel::CommandLine

namespace Ostrel::Detail {

// Load steps (common/libinit.cpp): make Parser::GAP, and free it at unload.
void makeCommandLineGap();
void releaseCommandLineGap();

} // namespace Ostrel::Detail
