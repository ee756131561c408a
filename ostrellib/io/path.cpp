/*
 * Holds a path as text with forward slashes and derives its parts, parents and relative forms from
 * that text. Both text constructors convert backslashes, which the other methods rely on, and
 * nativeStr() converts back on the way out. Comparing two paths folds case, while genericStr()
 * hands out the text as stored. rootLength() tells where the root ends; lexicallyNormal() builds
 * on it to resolve dots by text alone, for getRelativeTo() and for normalized() when the host
 * supplies no usable name.
 */
#include "ostrellib/io/path.h"

#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/casefold.h"
#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/files.h"

#include <string>

namespace Ostrel::Io {

const wchar_t* const Path::NATIVE_SEPARATOR = L"\\";

namespace {

const String& slash() {
    static const String text(u"/");
    return text;
}

void replaceUnit(String& text, char16_t from, char16_t to) {
    for (int i = 0; i < text.getLength(); ++i)
        if (text[i] == from)
            text[i] = to;
}

void toGeneric(String& text) { replaceUnit(text, u'\\', u'/'); }

bool startsWith(const String& text, const char16_t* head) {
    int i = 0;
    for (; head[i] != 0; ++i)
        if (i >= text.getLength() || text[i] != head[i])
            return false;
    return true;
}

bool isAsciiLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

// The rest after the root may hold neither "?" nor ":".
bool plainRest(const String& text, int from) {
    // A start at or past the end counts as a plain, empty rest, so callers may pass the length
    // itself.
    for (int i = from; i < text.getLength(); ++i)
        if (text[i] == u'?' || text[i] == u':')
            return false;
    return true;
}

// Length of the root of the path, by the pattern
//   ^(//\?/)?([A-Za-z]:/?|(UNC|/)/[^/]*/[^/]*/?|/|)([^\?:]*)$
// tried the way a backtracking matcher tries it (long-path prefix first, then without; the forms in
// this order, an optional "/" taken first); -1 when the text does not match at all.
int rootLength(const String& text) {
    // Examples: "c:/x" gives 3, "c:x" gives 2, "//server/share/x" gives 15, "//?/C:/x" gives 7 and
    // "a/b" gives 0. "ab:c" gives -1, because its colon does not belong to a drive.
    const int length = text.getLength();
    const bool hasLongPrefix = startsWith(text, u"//?/");
    // The second round reads the prefix as ordinary text. "//?/ab:c/d" fails in the first round
    // because of its colon, then matches with "?" as the server and "ab:c" as the share, giving 9.
    for (int attempt = hasLongPrefix ? 0 : 1; attempt < 2; ++attempt) {
        const int start = attempt == 0 ? 4 : 0;
        // drive letter, colon, optional slash
        if (start + 1 < length && isAsciiLetter(text[start]) && text[start + 1] == u':') {
            const int withSlash = start + 3;
            if (withSlash <= length && text[start + 2] == u'/' && plainRest(text, withSlash))
                return withSlash;
            if (plainRest(text, start + 2))
                return start + 2;
        }
        // "UNC" or "/", then "/", a server, "/", a share and an optional "/"
        int p = -1;
        if (start + 3 < length && text[start] == u'U' && text[start + 1] == u'N' && text[start + 2] == u'C' &&
            text[start + 3] == u'/')
            p = start + 4;
        else if (start + 1 < length && text[start] == u'/' && text[start + 1] == u'/')
            p = start + 2;
        if (p >= 0) {
            while (p < length && text[p] != u'/')
                ++p;
            // Without a slash after the server this form does not apply: "//server" falls through
            // to the lone "/" and gives 1.
            if (p < length) {
                ++p;
                while (p < length && text[p] != u'/')
                    ++p;
                if (p < length && plainRest(text, p + 1))
                    return p + 1;
                // Serves a share that ends the text: "//server/share" gives 14.
                if (plainRest(text, p))
                    return p;
            }
        }
        // a lone "/"
        if (start < length && text[start] == u'/' && plainRest(text, start + 1))
            return start + 1;
        // no root
        if (plainRest(text, start))
            return start;
    }
    return -1;
}

// Folds unit by unit, so the copy has the same length as the text.
String lowered(const String& text) {
    String copy(text);
    for (int i = 0; i < copy.getLength(); ++i)
        copy[i] = Host::foldCase(copy[i]);
    return copy;
}

bool equalFolded(const String& a, const String& b) {
    return Host::equalFolded(std::u16string_view(a.getData(), size_t(a.getLength())),
                             std::u16string_view(b.getData(), size_t(b.getLength())));
}

// Works on the text only and does not look at whether the files exist. "c:/a/../b/./c/" splits
// into the root "c:/" and the pieces a, .., b, ., c, and comes out as "c:/b/c/".
Path lexicallyNormal(const String& text) {
    int rootEnd = rootLength(text);
    if (rootEnd < 0)
        rootEnd = 0; // no root form matches ("a:b"): taken as a relative path
    String root = text.getSubstr(0, rootEnd);
    const String rest = text.getSubstr(rootEnd, String::nPos);
    // A lone slash means the root of the current drive, so with C:/work as the current directory
    // "/x" becomes "C:/x". If that directory shows no root, the slash stays.
    if (root == slash()) {
        String working = String::fromUtf8(Host::currentDirectory().c_str());
        toGeneric(working);
        const int workingRoot = rootLength(working);
        if (workingRoot > 0)
            root = working.getSubstr(0, workingRoot);
    }
    // Must be noted before the split, because SKIP_EMPTY drops the empty piece that a trailing
    // slash leaves.
    const bool trailingSlash = !rest.isEmpty() && rest[rest.getLength() - 1] == u'/';
    const Stack<String> pieces = rest.explode(slash(), String::SKIP_EMPTY);
    // Holds pointers into pieces, which therefore must stay unchanged until the result is built.
    Stack<const String*> kept;
    int pending = 0;
    // Going backwards, each ".." is counted and cancels the nearest earlier piece that is still
    // uncancelled. Those left over at the front are dropped, so "../a" gives "a".
    for (int i = pieces.size - 1; i >= 0; --i) {
        const String& piece = pieces[i];
        if (piece == String(u"."))
            continue;
        if (piece == String(u"..")) {
            ++pending;
            continue;
        }
        if (pending > 0) {
            --pending;
            continue;
        }
        kept.push(&piece);
    }
    String result = root;
    // The pieces were collected last to first, so this loop runs down to restore their order.
    for (int i = kept.size - 1; i >= 0; --i) {
        result += *kept[i];
        if (i > 0)
            result += slash();
    }
    if (trailingSlash && kept.size > 0)
        result += slash();
    return Path(std::move(result));
}

} // namespace

Path::Path(String&& text) : m_text(std::move(text)) { toGeneric(m_text); }

Path::Path(const String& text) : m_text(text) { toGeneric(m_text); }

// Case does not count here: "A.txt" equals "a.TXT". Code that needs an exact match has to compare
// genericStr().
bool Path::operator==(const Path& other) const { return equalFolded(m_text, other.m_text); }

// The same order as comparing toLowerCaseCopy of both texts, without making the copies.
bool Path::operator<(const Path& other) const {
    return Host::compareFolded(std::u16string_view(m_text.getData(), size_t(m_text.getLength())),
                               std::u16string_view(other.m_text.getData(), size_t(other.m_text.getLength()))) < 0;
}

// Adds a slash only where one is missing, and none when either side is empty. The right side is
// appended as text even if it is absolute: "a" and "/b" give "a//b".
Path& Path::operator/=(const Path& right) {
    if (right.m_text.isEmpty())
        return *this;
    if (!m_text.isEmpty() && m_text[m_text.getLength() - 1] != u'/')
        m_text += slash();
    m_text += right.m_text;
    return *this;
}

Path& Path::operator/=(const String& right) { return *this /= Path(right); }

Path Path::operator/(const Path& right) const {
    Path result(*this);
    result /= right;
    return result;
}

Path Path::operator/(const String& right) const {
    Path result(*this);
    result /= Path(right);
    return result;
}

void Path::clear() {
    // keeps the block, as erasing everything does
    m_text.erase(0, m_text.getLength());
}

String Path::genericStr() const { return m_text; }

String Path::nativeStr() const {
    String text(m_text);
    replaceUnit(text, u'/', u'\\');
    return text;
}

String::CharBuffer<wchar_t> Path::platformStr() const { return nativeStr().toWide(); }

String Path::fileName(Flags<SplitFlag> flags) const {
    const int last = m_text.findLastOf(wchar_t('/'));
    // The last slash is the second of the leading two, as in "//server": a server's name is not a
    // file name.
    if (last == 1 && m_text[0] == u'/')
        return String();
    const int start = last == String::nPos ? 0 : last + 1;
    if (flags.has(NO_EXTENSION)) {
        const int dot = m_text.findLastOf(wchar_t('.'));
        // The dot must lie after the first unit of the name. ".profile" stays whole, a dot in a
        // folder's name is ignored, and "a.tar.gz" loses only ".gz".
        if (dot != String::nPos && dot > start)
            return m_text.getSubstr(start, dot - start);
    }
    return m_text.getSubstr(start, String::nPos);
}

String Path::extension() const {
    const int last = m_text.findLastOf(wchar_t('/'));
    const int start = last == String::nPos ? 0 : last + 1;
    const int dot = m_text.findLastOf(wchar_t('.'));
    // The same rule as in fileName(), so stem, dot and extension together give back the full name.
    if (dot != String::nPos && dot > start)
        return m_text.getSubstr(dot + 1, String::nPos);
    return String();
}

std::tuple<Path, String, String> Path::split(Flags<SplitFlag> flags) const {
    return {parentDirectory(), fileName(flags), extension()};
}

// Cuts before the last slash: "a/b" gives "a", and "c:/a" gives "c:", to which operator/ adds the
// slash again. A path without a slash gives an empty one.
Path Path::parentDirectory() const {
    const int last = m_text.findLastOf(wchar_t('/'));
    if (last == String::nPos)
        return Path();
    int cut = last;
    const int length = m_text.getLength();
    // Keeps the cut from falling inside the two leading slashes. "//server/share" gives
    // "//server", which is its own parent, so a loop that climbs must stop when the path no longer
    // changes.
    if (length >= 2 && m_text[0] == u'/' && m_text[1] == u'/') {
        int first = m_text.findFirstOf(wchar_t('/'), 2);
        if (first == String::nPos)
            first = length;
        if (last < first)
            cut = first;
    }
    // The only slash is the first unit, as in "/a", so the parent is the root and not an empty
    // path.
    if (cut == 0)
        return Path(slash());
    return Path(m_text.getSubstr(0, cut));
}

// A colon in second place is enough, so "c:x" counts as absolute even without a slash after the
// drive.
bool Path::isAbsolute() const {
    const int length = m_text.getLength();
    return length > 0 && (m_text[0] == u'/' || (length >= 2 && m_text[1] == u':'));
}

Path Path::normalized() const {
    std::string finalName;
    std::u16string units;
    if (!m_text.isEmpty() && Host::getFinalPathName(Detail::hostText(*this), finalName) &&
        Host::DrivePath::utf8ToUtf16(finalName, units)) {
        String result = String::fromUtf8(finalName.c_str());
        // A path given in the long form keeps it: "//server/share" becomes "//?/UNC/server/share",
        // and "C:/x" becomes "//?/C:/x".
        if (startsWith(m_text, u"//?/")) {
            if (startsWith(result, u"//"))
                result = String(u"//?/UNC/") + result.getSubstr(2, String::nPos);
            else if (result.getLength() >= 2 && result[1] == u':')
                result = String(u"//?/") + result;
        }
        return Path(std::move(result));
    }
    return lexicallyNormal(m_text);
}

// The last piece of base counts as a file name, so a folder needs its trailing slash. From
// "c:/x/z/" to "c:/x/y/f.txt" the result is "../y/f.txt"; from "c:/x/z" it is "y/f.txt".
Path Path::getRelativeTo(const Path& base) const {
    if (!base.isAbsolute() || !isAbsolute())
        return *this;
    const String a = lexicallyNormal(m_text).m_text;
    const String b = lexicallyNormal(base.m_text).m_text;
    // Empty pieces are kept so that the lengths added up below match offsets in a, and so that a
    // trailing slash counts as a last, empty piece.
    const Stack<String> aPieces = a.explode(slash(), String::KEEP_EMPTY);
    const Stack<String> bPieces = b.explode(slash(), String::KEEP_EMPTY);
    int common = 0;
    int position = 0;
    // The last piece of each side is left out, so a path relative to itself gives its file name
    // and not an empty text.
    while (common < aPieces.size - 1 && common < bPieces.size - 1 && equalFolded(aPieces[common], bPieces[common])) {
        // The extra 1 is the slash after the piece; position ends at the first unit that differs
        // in folder terms.
        position += aPieces[common].getLength() + 1;
        ++common;
    }
    // Nothing in common, as with two drives, means there is no relative form; the path comes back
    // as it was, not normalised.
    if (common == 0)
        return *this;
    String text;
    // The native separator is turned into a slash by the Path constructor at the end.
    const String up = String(u"..") + String(NATIVE_SEPARATOR);
    for (int i = 0; i < bPieces.size - 1 - common; ++i)
        text += up;
    text += a.getSubstr(position, String::nPos);
    return Path(std::move(text));
}

// The extension is passed without its dot: "a/b.tar.gz" with "zip" gives "a/b.tar.zip". An empty
// one removes the dot as well, giving "a/b.tar".
Path changeExtension(const Path& path, const String& extension) {
    const auto [folder, stem, oldExtension] = path.split(Path::NO_EXTENSION);
    (void)oldExtension;
    if (extension.isEmpty())
        return folder / stem;
    return folder / (stem + String(u".") + extension);
}

String toLowerCaseCopy(const String& text) { return lowered(text); }

String toLowerCaseCopy(const Path& path) { return lowered(path.genericStr()); }

} // namespace Ostrel::Io
