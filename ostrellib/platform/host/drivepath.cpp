// The text rules of Windows paths on the emulated machine (see drivepath.h). Pure: no system call,
// so that every rule can be tested as a table.

#include "ostrellib/platform/host/drivepath.h"

#include "ostrellib/platform/host/casefold.h"

namespace Ostrel::Host::DrivePath {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool startsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

bool isForbiddenChar(unsigned char c) {
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '\\':
        return true;
    default:
        return false;
    }
}

bool hasForbiddenChar(std::string_view name) {
    for (unsigned char c : name)
        if (isForbiddenChar(c))
            return true;
    return false;
}

bool isUtf8(std::string_view text) {
    std::u16string ignored;
    return utf8ToUtf16(text, ignored);
}

// Splits at "/", dropping empty pieces.
std::vector<std::string_view> splitPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Applies the component rules to `pieces`, appending to `kept`; `floor` is how many entries of kept
// ".." may not remove. False for an invalid name.
bool addComponents(const std::vector<std::string_view>& pieces, bool longPrefix, size_t floor,
                   std::vector<std::string>& kept) {
    for (std::string_view piece : pieces) {
        std::string name(piece);
        if (longPrefix) {
            if (name == "." || name == "..")
                return false;
        } else {
            name = stripTrailingDotsAndBlanks(name);
            if (name.empty())
                continue;
            if (name == ".")
                continue;
            if (name == "..") {
                if (kept.size() > floor)
                    kept.pop_back();
                continue;
            }
        }
        if (hasForbiddenChar(name))
            return false;
        kept.push_back(std::move(name));
    }
    return true;
}

std::string join(std::string_view root, const std::vector<std::string>& parts, size_t from = 0) {
    std::string result(root);
    for (size_t i = from; i < parts.size(); ++i) {
        result += '/';
        result += parts[i];
    }
    return result.empty() ? std::string("/") : result;
}

// Marks the part of a host path under the drive and network folders of the prefix.
void markCaseInsensitive(Mapped& mapped, std::string_view prefix) {
    const std::string& path = mapped.hostPath;
    const std::string drive = std::string(prefix) + "/drive_";
    if (startsWith(path, drive) && path.size() > drive.size() && isLetter(path[drive.size()]) &&
        (path.size() == drive.size() + 1 || path[drive.size() + 1] == '/')) {
        mapped.caseInsensitiveFrom = drive.size() + 1;
        return;
    }
    const std::string unc = std::string(prefix) + "/unc";
    if (startsWith(path, unc) && (path.size() == unc.size() || path[unc.size()] == '/'))
        mapped.caseInsensitiveFrom = unc.size();
}

Mapped invalid() { return Mapped{}; }

} // namespace

std::string stripTrailingDotsAndBlanks(std::string_view name) {
    if (name == "." || name == "..")
        return std::string(name);
    size_t end = name.size();
    while (end > 0 && (name[end - 1] == '.' || name[end - 1] == ' '))
        --end;
    return std::string(name.substr(0, end));
}

bool isSpellableName(std::string_view name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    bool ascii = true;
    for (unsigned char c : name) {
        if (isForbiddenChar(c))
            return false;
        ascii = ascii && c < 0x80;
    }
    return ascii || isUtf8(name);
}

Mapped toHost(std::string_view input, std::string_view prefix, std::string_view workingFolder) {
    std::string text(input);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.find('\0') != std::string::npos || !isUtf8(text))
        return invalid();

    Mapped mapped;
    std::string_view rest = text;
    if (startsWith(rest, "//?/")) {
        mapped.longPrefix = true;
        rest.remove_prefix(4);
        if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '/')) {
            mapped.form = Form::Drive;
        } else if (rest.size() >= 3 && lowerAscii(rest[0]) == 'u' && lowerAscii(rest[1]) == 'n' &&
                   lowerAscii(rest[2]) == 'c' && (rest.size() == 3 || rest[3] == '/')) {
            mapped.form = Form::Unc;
            rest.remove_prefix(3);
        } else {
            return invalid();
        }
    } else if (startsWith(rest, "//")) {
        mapped.form = Form::Unc;
    } else if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':') {
        mapped.form = Form::Drive;
    } else {
        mapped.form = Form::Native;
    }

    std::vector<std::string> kept;
    switch (mapped.form) {
    case Form::Drive: {
        mapped.drive = lowerAscii(rest[0]);
        rest.remove_prefix(2);
        if (!addComponents(splitPieces(rest), mapped.longPrefix, 0, kept))
            return invalid();
        const std::string root = std::string(prefix) + "/drive_" + mapped.drive;
        mapped.hostPath = join(root, kept);
        mapped.caseInsensitiveFrom = root.size();
        mapped.isRoot = kept.empty();
        return mapped;
    }
    case Form::Unc: {
        const std::vector<std::string_view> pieces = splitPieces(rest);
        const size_t shareCount = pieces.size() < 2 ? pieces.size() : 2;
        for (size_t i = 0; i < shareCount; ++i) {
            std::string name = mapped.longPrefix ? std::string(pieces[i]) : stripTrailingDotsAndBlanks(pieces[i]);
            if (name.empty() || name == "." || name == ".." || hasForbiddenChar(name))
                return invalid();
            kept.push_back(std::move(name));
        }
        const std::string root = std::string(prefix) + "/unc";
        mapped.caseInsensitiveFrom = root.size();
        if (kept.size() < 2) {
            mapped.form = Form::UncServer;
            mapped.hostPath = join(root, kept);
            mapped.isRoot = true;
            return mapped;
        }
        const std::vector<std::string_view> below(pieces.begin() + 2, pieces.end());
        if (!addComponents(below, mapped.longPrefix, 2, kept))
            return invalid();
        mapped.hostPath = join(root, kept);
        mapped.isRoot = kept.size() == 2;
        return mapped;
    }
    case Form::Native: {
        if (!startsWith(rest, "/")) {
            // relative: the working folder's components are taken as they are, the rest by the rules
            for (std::string_view piece : splitPieces(workingFolder))
                kept.emplace_back(piece);
        }
        if (!addComponents(splitPieces(rest), false, 0, kept))
            return invalid();
        mapped.hostPath = join("", kept);
        mapped.isRoot = kept.empty();
        markCaseInsensitive(mapped, prefix);
        return mapped;
    }
    default:
        return invalid();
    }
}

std::string fromHost(std::string_view hostPath, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (prefix.empty() || !startsWith(hostPath, prefix))
            continue;
        std::string_view rest = hostPath.substr(prefix.size());
        if (startsWith(rest, "/drive_") && rest.size() >= 8 && isLetter(rest[7]) &&
            (rest.size() == 8 || rest[8] == '/')) {
            std::string result;
            result += char(rest[7] >= 'a' ? rest[7] - 'a' + 'A' : rest[7]);
            result += ":/";
            if (rest.size() > 9)
                result += rest.substr(9);
            while (result.size() > 3 && result.back() == '/')
                result.pop_back();
            return result;
        }
        if (startsWith(rest, "/unc/") && rest.size() > 5) {
            std::string result = "//";
            result += rest.substr(5);
            while (result.size() > 2 && result.back() == '/')
                result.pop_back();
            return result;
        }
    }
    return std::string(hostPath);
}

long pickName(std::string_view wanted, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted)
            return long(i);
    std::u16string wanted16;
    if (!utf8ToUtf16(wanted, wanted16))
        return -1;
    long best = -1;
    std::u16string name16;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!utf8ToUtf16(names[i], name16) || !equalFolded(wanted16, name16))
            continue;
        if (best < 0 || names[i] < names[size_t(best)])
            best = long(i);
    }
    return best;
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*")
        pattern = "*";
    std::u16string p, n;
    if (!utf8ToUtf16(pattern, p) || !utf8ToUtf16(name, n))
        return false;
    p = foldCase(p);
    n = foldCase(n);
    // Greedy match with one back-track point per "*": linear in practice, never exponential.
    size_t pi = 0, ni = 0, starP = std::u16string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && p[pi] == n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::u16string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.resize(text.size()); // never more units than bytes
    size_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out[n++] = char16_t(c);
            ++i;
            continue;
        }
        int extra;
        char32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + size_t(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out[n++] = char16_t(0xD800 + (code >> 10));
            out[n++] = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out[n++] = char16_t(code);
        }
        i += size_t(extra) + 1;
    }
    out.resize(n);
    return true;
}

std::u16string listingKey(std::string_view name) {
    std::u16string units;
    utf8ToUtf16(name, units);
    for (char16_t& unit : units)
        unit = foldCase(unit);
    return units;
}

bool listingLess(std::string_view a, std::string_view b) {
    // Most names are ASCII, where the fold lowers A-Z only: compare the bytes directly then.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) {
            const std::u16string keyA = listingKey(a), keyB = listingKey(b);
            return keyA != keyB ? keyA < keyB : a < b;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + ('a' - 'A'));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace Ostrel::Host::DrivePath
