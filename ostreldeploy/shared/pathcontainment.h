#pragma once

// Whether one path lies in a folder, decided on the names folder by folder (without regard to case,
// as the Windows file system compares them), never on the text: "C:/a/bc" is not in "C:/a/b".
// The setup uses it before it writes a file below a folder and before it deletes a recorded path.
//
//     Optional<PathComponents> file = PathComponents::lexical(folder / target);
//     if (!file || !file->liesWithin(*PathComponents::lexical(folder))) refuse();

#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

namespace Ostrel::Detail {

class PathComponents {
public:
    // "." and ".." resolved on the names; nothing when ".." climbs above the root (or, for a
    // relative path, above its first name).
    static Optional<PathComponents> lexical(const Io::Path& path);
    // Nothing for a relative path (also "C:x", relative to a drive's current folder) or one holding
    // a "." or ".." name.
    static Optional<PathComponents> absoluteStrict(const Io::Path& path);

    // The same root and this path's first names are those of folder (folder itself included).
    bool liesWithin(const PathComponents& folder) const;
    // A drive root, a server's share or "/" (no names below the root).
    bool isRoot() const;
    bool isAbsolute() const { return !m_root.isEmpty(); }

    // The root with the names joined by "/" ("c:/a/b", "//server/share", "/tmp/x", "a/b").
    Io::Path path() const;
    const Stack<String>& names() const { return m_names; }

private:
    // "c:" (lower case) for a drive, "//" for a server, "/" for a native path, empty when relative.
    String m_root;
    Stack<String> m_names;
};

// The machine's own folders, which no record of the database and no per-user value may make the
// setup delete: drive roots, the known folders (Program Files, ProgramData, the profile and its
// desktop, documents, application data and temporary folders) and every folder above one, and
// everything in the Windows folder. Each known folder counts as given and with its links resolved;
// they are asked for when the object is made.
class MachineFolders {
public:
    MachineFolders();
    bool protects(const PathComponents& path) const;

private:
    Stack<PathComponents> m_known;   // neither these nor a folder above them
    Stack<PathComponents> m_windows; // nothing in these
};

} // namespace Ostrel::Detail
