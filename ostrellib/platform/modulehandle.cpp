#include "ostrellib/platform/modulehandle.h"

#include "ostrellib/platform/host/modulepath.h"
#include "ostrellib/platform/host/resources.h"

namespace Ostrel::WinApi {

HINSTANCE getModuleHandle(const Io::Path& module) {
    const auto handle = [](const void* address) { return static_cast<HINSTANCE>(const_cast<void*>(address)); };
    if (module.genericStr().isEmpty())
        return handle(Host::programModule());
    const bool bareName = module.genericStr().find(String(u"/")) == String::nPos;
    for (const Host::LoadedModule& loaded : Host::loadedModules()) {
        const Io::Path file(String::fromUtf8(loaded.file.c_str()));
        if (bareName ? Io::Path(file.fileName()) == module : file == module)
            return handle(loaded.handle);
    }
    return nullptr;
}

} // namespace Ostrel::WinApi
