#include "ostrellib/platform/host/regformat.h"

#include <cstdio>

namespace Ostrel::Host::RegFormat {

namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::u16string_view trimLeft(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::u16string_view trimRight(std::u16string_view text) {
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Line {
    std::u16string text;
    std::size_t number = 0;
    bool badEncoding = false;
};

// Decodes one UTF-8 line; undecodable bytes become U+FFFD and mark the line.
Line decodeUtf8Line(std::string_view bytes, std::size_t number) {
    Line line;
    line.number = number;
    if (!utf8ToUtf16(bytes, line.text)) {
        line.badEncoding = true;
        line.text.clear();
        for (char c : bytes)
            line.text.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
    }
    return line;
}

std::vector<Line> splitLines(std::string_view bytes, std::vector<Error>& errors) {
    std::vector<Line> lines;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16LE, as the registry editor exports it
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        std::size_t start = 0;
        std::size_t number = 1;
        for (;;) {
            const std::size_t end = text.find(u'\n', start);
            Line line;
            line.number = number++;
            line.text = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
            if (!line.text.empty() && line.text.back() == u'\r')
                line.text.pop_back();
            lines.push_back(std::move(line));
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
        if (bytes.size() % 2 != 0)
            errors.push_back({lines.size(), "the file ends in the middle of a UTF-16 unit"});
        return lines;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::size_t start = 0;
    std::size_t number = 1;
    for (;;) {
        const std::size_t end = bytes.find('\n', start);
        std::string_view raw = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        lines.push_back(decodeUtf8Line(raw, number++));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Reads a quoted text starting at text[0] == '"'; on success `rest` is what follows the closing
// quote.
bool readQuoted(std::u16string_view text, std::u16string& out, std::u16string_view& rest, std::string& error) {
    out.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            rest = text.substr(i + 1);
            return true;
        }
        if (c == u'\\') {
            if (i + 1 >= text.size()) {
                error = "the quoted text is not closed";
                return false;
            }
            const char16_t next = text[++i];
            if (next != u'\\' && next != u'"') {
                error = "unknown escape in quoted text (only \\\\ and \\\" are known)";
                return false;
            }
            out.push_back(next);
        } else {
            out.push_back(c);
        }
    }
    error = "the quoted text is not closed";
    return false;
}

bool parseHexBytes(std::u16string_view list, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    list = trimRight(trimLeft(list));
    if (list.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(u',', start);
        const std::u16string_view item =
            trimRight(trimLeft(list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start)));
        const bool last = comma == std::u16string_view::npos;
        if (item.empty()) {
            if (last && start > 0)
                return true; // a trailing comma
            error = "empty item in hex data";
            return false;
        }
        if (item.size() > 2 || hexDigit(item[0]) < 0 || (item.size() == 2 && hexDigit(item[1]) < 0)) {
            error = "bad hex byte in value data";
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(item.size() == 1 ? hexDigit(item[0]) : hexDigit(item[0]) * 16 + hexDigit(item[1])));
        if (last)
            return true;
        start = comma + 1;
    }
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

enum class DataKind { Value, Remove };

// Parses what follows "=" in a value line.
bool parseData(std::u16string_view data, Value& value, DataKind& kind, std::string& error) {
    kind = DataKind::Value;
    data = trimRight(data);
    if (data == u"-") {
        kind = DataKind::Remove;
        return true;
    }
    if (!data.empty() && data.front() == u'"') {
        std::u16string text;
        std::u16string_view rest;
        if (!readQuoted(data, text, rest, error))
            return false;
        if (!trimLeft(rest).empty()) {
            error = "unexpected text after the quoted value";
            return false;
        }
        value.type = REG_SZ;
        value.data = stringData(text);
        return true;
    }
    if (startsWith(data, u"dword:")) {
        const std::u16string_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) {
            error = "a dword needs 1 to 8 hex digits";
            return false;
        }
        std::uint32_t number = 0;
        for (char16_t c : digits) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                error = "bad hex digit in dword";
                return false;
            }
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
        value.type = REG_DWORD;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        return true;
    }
    if (startsWith(data, u"hex:")) {
        value.type = REG_BINARY;
        return parseHexBytes(data.substr(4), value.data, error);
    }
    if (startsWith(data, u"hex(")) {
        const std::size_t close = data.find(u"):");
        const std::u16string_view digits = close == std::u16string_view::npos ? std::u16string_view() : data.substr(4, close - 4);
        if (digits.empty() || digits.size() > 8) {
            error = "bad type in hex(N):";
            return false;
        }
        std::uint32_t type = 0;
        for (char16_t c : digits) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                error = "bad type in hex(N):";
                return false;
            }
            type = type * 16 + static_cast<std::uint32_t>(digit);
        }
        value.type = type;
        return parseHexBytes(data.substr(close + 2), value.data, error);
    }
    error = "unknown value type";
    return false;
}

bool validKeyPath(std::u16string_view path) {
    if (path.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find(u'\\', start);
        const std::u16string_view part = path.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
        if (part.empty() || !isWritableName(part))
            return false;
        if (slash == std::u16string_view::npos)
            return true;
        start = slash + 1;
    }
}

void appendUtf8(std::string& out, std::u16string_view text) {
    std::string converted;
    utf16ToUtf8(text, converted); // callers have checked the text
    out += converted;
}

void appendEscaped(std::string& out, std::u16string_view text) {
    std::string converted;
    utf16ToUtf8(text, converted);
    for (char c : converted) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
}

bool isPlainString(const Value& value) {
    const auto& bytes = value.data;
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    std::u16string text;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (bytes[bytes.size() - 2] != 0 || bytes[bytes.size() - 1] != 0)
        return false;
    return isWritableName(text);
}

void appendHex(std::string& out, const std::vector<std::uint8_t>& data, std::size_t column) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

} // namespace

bool utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t count;
        char32_t code;
        if ((lead & 0xE0) == 0xC0) {
            count = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + count >= text.size())
            return false;
        for (std::size_t k = 1; k <= count; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[count] || code > 0x10FFFF || isHighSurrogate(code) || isLowSurrogate(code))
            return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += count + 1;
    }
    return true;
}

bool utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (isHighSurrogate(code)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (isLowSurrogate(code)) {
            return false;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return true;
}

std::string lossyUtf8(std::u16string_view text) {
    std::string out;
    if (!utf16ToUtf8(text, out)) {
        out.clear();
        for (char16_t unit : text)
            out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
}

std::vector<std::uint8_t> stringData(std::u16string_view text) {
    std::vector<std::uint8_t> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        data.push_back(static_cast<std::uint8_t>(unit));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

bool isWritableName(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c == 0 || c == u'\r' || c == u'\n')
            return false;
        if (isHighSurrogate(c)) {
            if (i + 1 >= name.size() || !isLowSurrogate(name[i + 1]))
                return false;
            ++i;
        } else if (isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

ParseResult parse(std::string_view bytes) {
    ParseResult result;
    std::vector<Line> lines = splitLines(bytes, result.errors);
    if (lines.empty() || lines[0].badEncoding || trimRight(lines[0].text) != u"Windows Registry Editor Version 5.00") {
        result.errors.insert(result.errors.begin(),
                             Error{1, "not a registry file: the first line must be \"Windows Registry Editor Version 5.00\""});
        return result;
    }

    Section* current = nullptr;
    bool skipping = false; // inside a section whose "[...]" line was bad
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const Line& line = lines[index];
        std::u16string_view text = trimLeft(line.text);
        if (text.empty() || text.front() == u';')
            continue;

        if (text.front() == u'[') {
            current = nullptr;
            skipping = true;
            const std::size_t close = text.rfind(u']');
            if (line.badEncoding) {
                result.errors.push_back({line.number, "invalid UTF-8 in key line"});
                continue;
            }
            if (close == std::u16string_view::npos || !trimLeft(text.substr(close + 1)).empty()) {
                result.errors.push_back({line.number, "the key line does not end in \"]\""});
                continue;
            }
            Section section;
            section.line = line.number;
            std::u16string_view path = text.substr(1, close - 1);
            if (!path.empty() && path.front() == u'-') {
                section.remove = true;
                path.remove_prefix(1);
            }
            if (!validKeyPath(path)) {
                result.errors.push_back({line.number, "bad key path"});
                continue;
            }
            section.path = std::u16string(path);
            result.sections.push_back(std::move(section));
            current = &result.sections.back();
            skipping = false;
            continue;
        }

        if (text.front() != u'"' && text.front() != u'@') {
            result.errors.push_back({line.number, "line not understood"});
            continue;
        }

        // A value line; hex data may go on over the following lines.
        Value value;
        std::u16string_view rest;
        std::string error;
        bool nameOk = true;
        if (text.front() == u'@') {
            rest = text.substr(1);
        } else if (!readQuoted(text, value.name, rest, error)) {
            nameOk = false;
        }
        if (nameOk) {
            rest = trimLeft(rest);
            if (rest.empty() || rest.front() != u'=') {
                nameOk = false;
                error = "\"=\" expected after the value name";
            }
        }
        std::u16string data;
        if (nameOk)
            data = std::u16string(trimLeft(rest.substr(1)));
        const std::size_t firstIndex = index;
        bool badEncoding = line.badEncoding;
        bool cutShort = false;
        if (nameOk && startsWith(data, u"hex")) {
            for (;;) {
                const std::u16string_view tail = trimRight(data);
                if (tail.empty() || tail.back() != u'\\')
                    break;
                data.resize(tail.size() - 1);
                if (index + 1 >= lines.size()) {
                    cutShort = true;
                    break;
                }
                ++index;
                badEncoding = badEncoding || lines[index].badEncoding;
                const std::u16string_view next = trimLeft(lines[index].text);
                if (next.empty()) {
                    cutShort = true; // the continued line is missing
                    break;
                }
                data += next;
            }
        } else if (!nameOk) {
            // the continued lines of a bad line are not lines of their own
            while (index + 1 < lines.size()) {
                const std::u16string_view tail = trimRight(lines[index].text);
                if (tail.empty() || tail.back() != u'\\')
                    break;
                ++index;
            }
        }
        const std::size_t number = lines[firstIndex].number;
        if (skipping)
            continue;
        if (!current) {
            result.errors.push_back({number, "value line before the first key"});
            continue;
        }
        if (badEncoding) {
            result.errors.push_back({number, "invalid UTF-8 in value line"});
            continue;
        }
        if (!nameOk) {
            result.errors.push_back({number, error});
            continue;
        }
        if (cutShort) {
            result.errors.push_back({number, "the continued line is missing (the file is cut short)"});
            continue;
        }
        if (!isWritableName(value.name)) {
            result.errors.push_back({number, "bad value name"});
            continue;
        }
        DataKind kind;
        if (!parseData(data, value, kind, error)) {
            result.errors.push_back({number, error});
            continue;
        }
        if (current->remove) {
            result.errors.push_back({number, "value line in a key that is being deleted"});
            continue;
        }
        if (kind == DataKind::Remove)
            current->removedValues.push_back(std::move(value.name));
        else
            current->values.push_back(std::move(value));
    }
    return result;
}

void printHeader(std::string& out) {
    out += Header;
    out += "\r\n\r\n";
}

void printKey(std::string& out, std::u16string_view path, const std::vector<Value>& values) {
    out += '[';
    appendUtf8(out, path);
    out += "]\r\n";
    for (const Value& value : values) {
        const std::size_t lineStart = out.size();
        if (value.name.empty()) {
            out += '@';
        } else {
            out += '"';
            appendEscaped(out, value.name);
            out += '"';
        }
        out += '=';
        if (value.type == REG_SZ && isPlainString(value)) {
            std::u16string text;
            for (std::size_t i = 0; i + 2 < value.data.size(); i += 2)
                text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
            out += '"';
            appendEscaped(out, text);
            out += '"';
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            char buffer[16];
            const unsigned long number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                         (static_cast<unsigned long>(value.data[3]) << 24);
            std::snprintf(buffer, sizeof buffer, "dword:%08lx", number);
            out += buffer;
        } else {
            if (value.type == REG_BINARY) {
                out += "hex:";
            } else {
                char buffer[24];
                std::snprintf(buffer, sizeof buffer, "hex(%lx):", static_cast<unsigned long>(value.type));
                out += buffer;
            }
            appendHex(out, value.data, out.size() - lineStart);
        }
        out += "\r\n";
    }
    out += "\r\n";
}

} // namespace Ostrel::Host::RegFormat
