// Stands for GetModuleFileNameW and GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS).
// The program's file is /proc/self/exe. A library is found by walking the loaded objects with
// dl_iterate_phdr, which holds the loader's lock while it runs, so a module that another thread
// unloads cannot vanish while its name is copied (the reference that the Windows lookup adds
// serves the same end). The loader keeps a library's name as it was asked to open it: an absolute
// name is used as it is, a relative one (dlopen("./x.so")) is replaced by the name the kernel
// shows for the mapping in /proc/self/maps; the vDSO, which has no file, is no module. Paths too
// long for readlink (the kernel's page limit) are also taken from /proc/self/maps, so a long name
// is always the whole name; the caller cuts it to its buffer.

#include "ostrellib/platform/host/modulepath.h"

#include "ostrellib/platform/host/drivepath.h"
#include "ostrellib/platform/host/host.h"
#include "ostrellib/platform/host/linux.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace Ostrel::Host {

namespace {

// A line of /proc/self/maps: "start-end perms offset major:minor inode   name".
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long long inode = 0;
    std::string name;
};

// The kernel writes a line feed inside a name as "\012".
std::string unescapeMapsName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 4, "\\012") == 0) {
            out += '\n';
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::vector<Mapping> readMappings() {
    std::vector<Mapping> mappings;
    std::string text;
    Linux::readFile("/proc/self/maps", text); // what could be read is used
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        Mapping mapping;
        int consumed = 0;
        unsigned long long start = 0, stop = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %lx:%lx %llu %n", &start, &stop, &mapping.major,
                        &mapping.minor, &mapping.inode, &consumed) < 5)
            continue;
        mapping.start = uintptr_t(start);
        mapping.end = uintptr_t(stop);
        if (consumed > 0 && size_t(consumed) < line.size())
            mapping.name = unescapeMapsName(line.substr(size_t(consumed)));
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

// The absolute name the kernel gives the file mapped at address; empty for none.
std::string mappedFileAt(uintptr_t address) {
    for (const Mapping& mapping : readMappings())
        if (address >= mapping.start && address < mapping.end)
            return mapping.name.size() > 0 && mapping.name[0] == '/' ? mapping.name : std::string();
    return {};
}

std::string nativeExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            break;
        if (size_t(got) < buffer.size())
            return std::string(buffer.data(), size_t(got));
        buffer.resize(buffer.size() * 2); // readlink cuts without saying so; ask again with room
    }
    if (errno != ENAMETOOLONG)
        return {};
    // Longer than the kernel's readlink buffer: find a mapping of the same file.
    struct stat info {};
    if (::stat("/proc/self/exe", &info) != 0)
        return {};
    for (const Mapping& mapping : readMappings())
        if (mapping.inode == info.st_ino && ::makedev(mapping.major, mapping.minor) == info.st_dev &&
            !mapping.name.empty() && mapping.name[0] == '/')
            return mapping.name;
    return {};
}

std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> buffer(::realpath(path.c_str(), nullptr), &std::free);
    return buffer ? std::string(buffer.get()) : std::string();
}

std::string inDriveForm(const std::string& native) {
    if (native.empty())
        return native;
    const std::string prefix = prefixRoot();
    return DrivePath::fromHost(native, {prefix, realPath(prefix)});
}

struct ModuleSearch {
    uintptr_t address = 0;
    bool found = false;
    bool isProgram = false;
    std::string name;
    uintptr_t imageStart = 0; // lowest loaded address of the module's image
};

int findModule(dl_phdr_info* info, size_t /*size*/, void* data) {
    ModuleSearch& search = *static_cast<ModuleSearch*>(data);
    bool contains = false;
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t start = uintptr_t(info->dlpi_addr + header.p_vaddr);
        if (start < lowest)
            lowest = start;
        if (search.address >= start && search.address - start < header.p_memsz)
            contains = true;
    }
    if (!contains)
        return 0;
    search.found = true;
    search.imageStart = lowest;
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    // The program comes first and has no name of its own.
    search.isProgram = name[0] == '\0';
    search.name = name;
    return 1;
}

// What loadedModules needs of each object, copied while the loader's lock is held.
struct ListedModule {
    uintptr_t imageStart = 0;
    std::string name;
    bool isProgram = false;
};

int listModule(dl_phdr_info* info, size_t /*size*/, void* data) {
    auto& list = *static_cast<std::vector<ListedModule>*>(data);
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && uintptr_t(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr) < lowest)
            lowest = uintptr_t(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (lowest == UINTPTR_MAX)
        return 0;
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    list.push_back({lowest, name, list.empty() && name[0] == '\0'});
    return 0;
}

} // namespace

std::string executableFilePath() { return inDriveForm(nativeExecutablePath()); }

std::string moduleFilePath(const void* address) {
    ModuleSearch search;
    search.address = reinterpret_cast<uintptr_t>(address);
    if (address == nullptr || ::dl_iterate_phdr(findModule, &search) == 0 || !search.found)
        return {};
    if (search.isProgram)
        return executableFilePath();
    if (!search.name.empty() && search.name[0] == '/')
        return inDriveForm(search.name);
    // Opened by a relative name: the kernel knows the whole name. An image without a file (the
    // vDSO that the kernel maps into every process) is no module a Windows program could name.
    return inDriveForm(mappedFileAt(search.imageStart & ~uintptr_t(::getpagesize() - 1)));
}

std::vector<LoadedModule> loadedModules() {
    std::vector<ListedModule> listed;
    ::dl_iterate_phdr(listModule, &listed);
    const uintptr_t pageMask = ~uintptr_t(::getpagesize() - 1);
    std::vector<LoadedModule> modules;
    for (const ListedModule& module : listed) {
        std::string file;
        if (module.isProgram)
            file = executableFilePath();
        else if (!module.name.empty() && module.name[0] == '/')
            file = inDriveForm(module.name);
        else
            file = inDriveForm(mappedFileAt(module.imageStart & pageMask));
        if (!file.empty())
            modules.push_back({reinterpret_cast<const void*>(module.imageStart & pageMask), std::move(file)});
    }
    return modules;
}

} // namespace Ostrel::Host
