/*
 * Extracts a module's resources to disk on demand and removes them with the object. Construction
 * makes a fresh directory with a subfolder in it; a lookup first searches the list of paths
 * already written and extracts only when the name is not there. The destructor deletes by that
 * same list.
 */
#include "ostrellib/utility/resources.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/modulehandle.h"
#include "ostrellib/platform/winapi.h"

namespace Ostrel {

namespace {

[[noreturn]] void throwNoFolder() { throw Exception(String(u"Could not create temporary resources directory.")); }

Io::Path temporaryFolder() {
    Expected<Io::Path, String> folder = Io::StandardPaths::temporary();
    if (!folder)
        throwNoFolder();
    return *folder;
}

} // namespace

// The empty module path makes lookups use the program's own module.
Resources::Resources() : Resources(Io::Path(), temporaryFolder()) {}

Resources::Resources(const Io::Path& modulePath, const Io::Path& parentFolder) : m_modulePath(modulePath) {
    Expected<Io::Path, String> generated = Io::createRandomNamedDirectory(parentFolder);
    if (!generated)
        throwNoFolder();
    // Only the inner folder is kept; the generated one is reached as its parent.
    m_folder = *generated / String(u"Resources");
    // A failure here shows at the first write into the folder.
    Io::createDirs(m_folder);
}

Resources::~Resources() {
    for (const Io::Path& file : m_writtenFiles)
        Io::removeFile(file);
    // The order matters: files first, then the inner folder, then the generated one around it, as
    // each must be empty to go.
    Io::removeDir(m_folder);
    Io::removeDir(m_folder.parentDirectory());
}

Optional<Io::Path> Resources::getResourcePath(const String& name) {
    for (const Io::Path& file : m_writtenFiles)
        if (file.fileName() == name)
            return m_folder / name;
    HINSTANCE module = nullptr; // the program's
    if (!m_modulePath.genericStr().isEmpty())
        module = WinApi::getModuleHandle(m_modulePath);
    const Optional<ArrayView<const uint8_t>> data = WinApi::getFileResourceData(module, name);
    // A missing resource is not recorded, so asking again repeats the module lookup.
    if (!data)
        return {};
    Io::Path path = m_folder / name;
    m_writtenFiles.push(path);
    Io::FileOutputStream out(path, {});
    out.write(data->data, data->count);
    out.close();
    return path;
}

} // namespace Ostrel
