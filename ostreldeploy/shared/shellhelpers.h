#pragma once

// The setup program's helpers around the shell, the registry, the process list and the console:
// a registry writer that creates the missing keys, the per-user file association of an extension,
// the desktop shortcut, a test whether a program runs, and the entry's console and command line.
//
//     associateFileExtension(u"OstrelStandalone", folder / u"Ostrel.exe", u"scn");
//     Expected<Io::Path, String> link = createDesktopShortcut(program, desktop / u"Editor", u"...");
//     if (isProcessRunning(u"3dsmax.exe")) ...          // letter case does not matter
//
//     attachParentConsole();
//     parseProcessCommandLine(parser);              // the parser's errors propagate
//     if (unattended && !hasStandardOutput()) allocateConsole();
//
// The console is the standard descriptors the process inherited. Once attached or allocated, a
// closed standard descriptor holds the terminal or /dev/null, so that no file opened later (the
// install log) becomes standard output or standard error.
//
// An association writes the prog id's command and icon before the extension's key: the extension
// is what every later run tests, so it must not exist before the rest does. A run cut off between
// the writes leaves no extension behind, and the next run writes the association whole.
//
// A shortcut is a shell-link file (header, link information with the target's local path, the
// description as a Unicode string) that this code writes itself, as the shell's link object would.
// The shell's notice of changed associations has no receiver on this machine: it is counted, and
// nothing is sent.

#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/utility/commandline.h"

#include <cstdint>

namespace Ostrel {

// Creates every key of keyPath ("/" or "\" separators) that is missing, level by level down to
// the last, then sets the string value; false when a key cannot be made or the value not set.
bool writeRegistryString(const String& keyPath, const String& valueName, const String& value);

// Associates "." + extension (no dot) with program for the current user, under the prog id
// progIdStem + "." + extension. False, with nothing written and nothing announced, when the
// extension is registered already in the classes root, the user's classes or the machine's;
// false too when a write fails. True tells the shell that associations changed.
bool associateFileExtension(const String& progIdStem, const Io::Path& program, const String& extension);

// Writes linkPath + ".lnk" (linkPath without extension) pointing at target; the link file's path,
// or the error "Failed to create a link".
Expected<Io::Path, String> createDesktopShortcut(const Io::Path& target, const Io::Path& linkPath,
                                                 const String& description);

// A running process's executable is called name (compared lower-cased).
bool isProcessRunning(const String& name);

// The shell's notice that file associations changed: counted, not sent.
void notifyAssociationsChanged();
// How many notices this process gave.
int64_t associationChangeNotifications();

// The parent's console; false when the process inherited neither standard output nor standard error.
bool attachParentConsole();
// A console of its own: the terminal, else /dev/null, on the closed standard descriptors; false
// without a terminal.
bool allocateConsole();
bool hasStandardOutput();
// The process's arguments after the program, parsed.
void parseProcessCommandLine(CommandLine::Parser& parser);

} // namespace Ostrel
