#pragma once

// The text form of a registry hive: the format that the Windows registry editor exports and
// imports ("Windows Registry Editor Version 5.00", then a "[full key path]" line per key and its
// values). Pure rules, no operating-system calls: the store reads and writes its hive files with
// these functions, and the tests check them by tables.
//
// Reading accepts UTF-8 (with or without a byte-order mark) and UTF-16LE with its mark, CR LF or
// LF line ends, ";" comment lines, blank lines, "\" continuation lines inside hex data, "[-key]"
// and "name"=- (deletions, as an import does them) and repeated sections (merged). Names and
// texts know the escapes \\ and \" only.
//
// Writing keeps every value's type and bytes exactly: REG_SZ is written as quoted text only when
// its bytes are valid UTF-16 of even length that end in its one and only zero unit and hold no
// line break; any other REG_SZ is written as hex(1):, REG_EXPAND_SZ always as hex(2):, REG_DWORD
// as dword: only when it has 4 bytes (otherwise hex(4):), REG_BINARY as hex:, everything else as
// hex(N): with N the type in hexadecimal. Lines end in CR LF; long hex lines are continued with
// "\" and two blanks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Ostrel::Host::RegFormat {

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

inline constexpr std::string_view Header = "Windows Registry Editor Version 5.00";

struct Value {
    std::u16string name; // empty: the key's default value ("@")
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;

    bool operator==(const Value&) const = default;
};

// One "[path]" section of a file, as read.
struct Section {
    std::u16string path;         // the full key path, root name first, levels joined by "\"
    bool remove = false;         // "[-path]": delete the key and everything below it
    std::size_t line = 0;        // where the section starts (1-based)
    std::vector<Value> values;   // in file order
    std::vector<std::u16string> removedValues; // "name"=- lines
};

struct Error {
    std::size_t line = 0; // 1-based
    std::string message;
};

struct ParseResult {
    std::vector<Section> sections; // everything that could be read
    std::vector<Error> errors;     // empty when the whole text was read
};

// Reads the text of a hive file. A wrong or missing header gives no sections and one error on
// line 1; any other fault skips the line (or the whole section, when its "[...]" line is bad) and
// goes on, so the result holds everything else the file says.
ParseResult parse(std::string_view bytes);

// The first two lines of a file (the header and a blank line).
void printHeader(std::string& out);

// Appends one key's section: its "[path]" line, one line (or continued lines) per value and a
// blank line.
void printKey(std::string& out, std::u16string_view path, const std::vector<Value>& values);

// True when the name can be written into a file and read back as it is: valid UTF-16 with no zero
// unit and no line break. Key names must in addition hold no backslash (the level separator).
bool isWritableName(std::u16string_view name);

// UTF-8 <-> UTF-16 for the file's text. utf8ToUtf16 fails on invalid UTF-8 (including encoded
// surrogates); utf16ToUtf8 fails on a lone surrogate.
bool utf8ToUtf16(std::string_view text, std::u16string& out);
bool utf16ToUtf8(std::u16string_view text, std::string& out);
// utf16ToUtf8 where a failure must still give a text (names in messages, in lookups): a text with a
// lone surrogate comes out as ASCII, with "?" for every unit above 0x7F.
std::string lossyUtf8(std::u16string_view text);

// The data of a REG_SZ value holding the text: its UTF-16LE units and one terminating zero unit.
std::vector<std::uint8_t> stringData(std::u16string_view text);

} // namespace Ostrel::Host::RegFormat
