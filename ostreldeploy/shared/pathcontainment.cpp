/*
 * Splits paths into a root and a list of names, and decides by comparing these whether one folder
 * lies inside another and whether a folder belongs to the machine. PathComponents does the
 * splitting, either resolving dots in the text or refusing them, and MachineFolders collects the
 * known folders once at construction and tests paths against them. The comparisons never touch the
 * disk; links count only where a caller or addFolder passes a normalized path.
 */
#include "ostreldeploy/shared/pathcontainment.h"

#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/winapi.h"

#include <initializer_list>

#include <utility>

namespace Ostrel::Detail {

namespace {

// The root and where the names begin; the root is empty for a relative path. False for a path
// relative to a drive's current folder ("C:x").
bool splitRoot(const String& text, String& root, int& start) {
    start = 0;
    root = String();
    const bool letter = text.getLength() >= 2 && ((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z'));
    if (letter && text[1] == u':') {
        // "C:x" and a bare "C:" depend on the drive's current folder, so they have no fixed root.
        if (text.getLength() < 3 || text[2] != u'/')
            return false;
        // Roots are later compared as plain strings, so the drive letter needs one case: "C:/a"
        // and "c:/a" both give "c:".
        root = Io::toLowerCaseCopy(text.getSubstr(0, 2));
        start = 3;
    } else if (text.getLength() >= 2 && text[0] == u'/' && text[1] == u'/') {
        root = String(u"//");
        start = 2;
    } else if (text.getLength() >= 1 && text[0] == u'/') {
        root = String(u"/");
        start = 1;
    }
    return true;
}

bool sameName(const String& a, const String& b) { return Io::Path(a) == Io::Path(b); }

} // namespace

// Resolves dots in the text alone: "C:/a/./b/../c" gives the names a and c. Fails when ".." would
// climb above the start, as in "C:/..", and accepts relative paths, which keep an empty root.
Optional<PathComponents> PathComponents::lexical(const Io::Path& path) {
    const String text = path.genericStr();
    PathComponents result;
    int start = 0;
    if (!splitRoot(text, result.m_root, start))
        return Optional<PathComponents>();
    for (String& name : text.getSubstr(start, String::nPos).explode(u"/", String::SKIP_EMPTY)) {
        if (name == String(u"."))
            continue;
        if (name == String(u"..")) {
            if (result.m_names.isEmpty())
                return Optional<PathComponents>();
            result.m_names.pop();
            continue;
        }
        result.m_names.push(std::move(name));
    }
    return Optional<PathComponents>(std::move(result));
}

// Unlike lexical, refuses instead of resolving: "C:/a/../b" gives no result, and neither does a
// relative path.
Optional<PathComponents> PathComponents::absoluteStrict(const Io::Path& path) {
    const String text = path.genericStr();
    PathComponents result;
    int start = 0;
    if (!splitRoot(text, result.m_root, start) || result.m_root.isEmpty())
        return Optional<PathComponents>();
    result.m_names = text.getSubstr(start, String::nPos).explode(u"/", String::SKIP_EMPTY);
    for (const String& name : result.m_names)
        if (name == String(u".") || name == String(u".."))
            return Optional<PathComponents>();
    return Optional<PathComponents>(std::move(result));
}

// A folder lies within itself. Whole names are compared, so "c:/ab" is not within "c:/a", while
// "c:/a/b" is.
bool PathComponents::liesWithin(const PathComponents& folder) const {
    if (m_root != folder.m_root || m_names.size < folder.m_names.size)
        return false;
    for (int64_t i = 0; i < folder.m_names.size; ++i)
        if (!sameName(m_names[i], folder.m_names[i]))
            return false;
    return true;
}

// For a network path the server and share together form the root, so "//server/share" counts as
// one and "//server/share/x" does not.
bool PathComponents::isRoot() const {
    return isAbsolute() && (m_names.isEmpty() || (m_root == String(u"//") && m_names.size <= 2));
}

Io::Path PathComponents::path() const {
    // Only a drive root lacks its slash: "c:" with the names a and b becomes "c:/a/b", while "//"
    // and "/" already end in one.
    String text = m_root == String(u"//") || m_root == String(u"/") || m_root.isEmpty() ? m_root : m_root + String(u"/");
    for (int64_t i = 0; i < m_names.size; ++i) {
        if (i > 0)
            text += String(u"/");
        text += m_names[i];
    }
    return Io::Path(std::move(text));
}

namespace {

void addFolder(Stack<PathComponents>& list, const Optional<Io::Path>& folder) {
    if (!folder)
        return;
    // Lists the folder both as reported and normalized, so a path written either way can match. A
    // form that absoluteStrict refuses is left out.
    for (const Io::Path& form : {*folder, folder->normalized()})
        if (Optional<PathComponents> parts = PathComponents::absoluteStrict(form))
            list.push(std::move(*parts));
}

} // namespace

MachineFolders::MachineFolders() {
    for (const GUID& id : {WinApi::FOLDERID_ProgramFiles, WinApi::FOLDERID_ProgramFilesX64, WinApi::FOLDERID_ProgramData,
                           WinApi::FOLDERID_Profile, WinApi::FOLDERID_Desktop, WinApi::FOLDERID_Documents,
                           WinApi::FOLDERID_LocalAppData, WinApi::FOLDERID_RoamingAppData})
        addFolder(m_known, WinApi::getKnownFolder(id));
    const Expected<Io::Path, String> temporary = Io::StandardPaths::temporary();
    if (temporary)
        addFolder(m_known, Optional<Io::Path>(*temporary));
    addFolder(m_windows, WinApi::getKnownFolder(WinApi::FOLDERID_Windows));
}

// The two lists work in opposite directions. A known folder protects itself and its parents but
// not what is below: with C:/Program Files known, that folder is refused and C:/Program
// Files/Ostrel is not. The Windows folder protects itself and everything below, so
// C:/Windows/System32 is refused.
bool MachineFolders::protects(const PathComponents& path) const {
    if (path.isRoot())
        return true;
    for (const PathComponents& known : m_known)
        if (known.liesWithin(path))
            return true;
    for (const PathComponents& windows : m_windows)
        if (path.liesWithin(windows))
            return true;
    return false;
}

} // namespace Ostrel::Detail
