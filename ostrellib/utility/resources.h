#pragma once

// Ostrel::Resources: resources of type "FILE" built into a module, written out as ordinary files
// for code that reads only files from disk.
//
//     Resources resources;                                    // this program's resources
//     if (Optional<Io::Path> eula = resources.getResourcePath(u"license.txt"))
//         showFile(*eula);                                    // ...Temp/<hex>.tmp/Resources/license.txt
//
// Each object owns a folder "Resources" inside a new folder with a generated name; the first
// request for a name writes the resource's bytes into a file of that name there, later requests
// for the same name (compared with case) give the same file without writing it again. The
// destructor deletes the files it wrote and both folders, provided nothing else was put into them;
// failures to delete are ignored.
//
// No lock: one object belongs to one thread at a time.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

namespace Ostrel {

class OSTRELLIB_API Resources : public Noncopyable {
public:
    // The running program's resources, in the system's temporary folder. Throws "Could not create
    // temporary resources directory." when there is no temporary folder or the folder cannot be made.
    Resources();
    // The resources of the loaded module whose file is modulePath (found as WinApi::getModuleHandle
    // finds it; the program's own when it is empty or names no loaded module), in a new folder
    // inside parentFolder. Throws as above when the folder cannot be made.
    Resources(const Io::Path& modulePath, const Io::Path& parentFolder);
    ~Resources();

    // The file holding the resource of that name; nothing when the module has no such resource. A
    // file that cannot be written throws Exception::fileAccess (a name with a folder part, whose
    // folder does not exist, is never written).
    Optional<Io::Path> getResourcePath(const String& name);

private:
    Io::Path m_folder;
    Stack<Io::Path> m_writtenFiles;
    Io::Path m_modulePath;
};

} // namespace Ostrel
