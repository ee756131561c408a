#pragma once

// Ostrel::IInstallContext: everything a component may do while it installs: place files from the
// data pack on disk, record paths as its own, write registry values, download additional data, and
// report information, warnings and errors. The install run opens a component in the context
// before calling it and closes it afterwards; what the component creates in between is recorded
// into its entry of the installation database.
//
//     Expected<Io::Path, String> written = context.installPackedFile(u"plugins/a.dll", u"a.dll", {});
//     if (!written) ...                                  // the context has already reported it
//     context.installPackedFolder(context.getInstallFolder(), u"LUT", InstallFileFlag::NOT_RECORDED);
//
// A relative target is resolved against the folder of the open component (getInstallFolder).

#include "ostrellib/common/object.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"

#include <cstdint>

namespace Ostrel {

// Qualifies one installed file; no flag is the common case, a recorded permanent file.
enum InstallFileFlag : uint32_t {
    // Extracted as a temporary file: the installer data deletes it again, and it is not recorded.
    TEMPORARY = 1,
    // Installed normally but not recorded, so removing the component later leaves it.
    NOT_RECORDED = 2,
};
OSTREL_FLAG_OPERATORS(InstallFileFlag)

class IInstallContext : public Polymorphic {
public:
    // Fetches the named additional data pack and mounts it; false after reporting why not.
    virtual bool downloadAdditionalData(const String& name) = 0;
    // The version the server offers for name, or why there is none.
    virtual Expected<String, String> getRemoteVersion(const String& name) = 0;
    // The folder of the component opened last.
    virtual const Io::Path& getInstallFolder() const = 0;
    // Records path as installed by the open component.
    virtual void recordInstalledPath(const Io::Path& path) = 0;
    // Extracts the packed file to target (relative to the install folder); the file written, or
    // the error text, which has been reported.
    virtual Expected<Io::Path, String> installPackedFile(const Io::Path& target, const Io::Path& packed,
                                                         Flags<InstallFileFlag> flags) = 0;
    // Every file below the packed folder, keeping its sub-path below targetFolder.
    virtual void installPackedFolder(const Io::Path& targetFolder, const Io::Path& packedFolder,
                                     Flags<InstallFileFlag> flags) = 0;
    // The base libraries into folder.
    virtual bool copyDependencies(const Io::Path& folder) = 0;
    // The base libraries, then the renderer libraries, into folder.
    virtual bool copyFullDependencies(const Io::Path& folder) = 0;
    virtual bool setRegistryNumber(const String& keyPath, const String& valueName, int32_t value) = 0;
    virtual bool setRegistryPath(const String& keyPath, const String& valueName, const Io::Path& value) = 0;
    virtual bool setRegistryString(const String& keyPath, const String& valueName, const String& value) = 0;
    // An information line, a warning and an error of the open component.
    virtual void status(const String& text) = 0;
    virtual void warning(const String& text) = 0;
    virtual void error(const String& text) = 0;
};

} // namespace Ostrel
