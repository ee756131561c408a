// Writes the registry folder of a new machine (host/regseed.h), reading the processor's name from
// /proc/cpuinfo.

#include "ostrellib/platform/host/regseed.h"

#include "ostrellib/platform/host/linux.h"
#include "ostrellib/platform/host/regformat.h"
#include "ostrellib/platform/host/regtree.h"

#include <atomic>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ostrel::Host::RegSeed {

namespace {

using Linux::Fd;

std::string processorName() {
    std::string text;
    if (Linux::readFile("/proc/cpuinfo", text)) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.compare(0, 10, "model name") != 0)
                continue;
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(colon + 1);
            name.erase(0, name.find_first_not_of(" \t"));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.pop_back();
            if (!name.empty())
                return name;
        }
    }
    return "Unknown processor";
}

std::string seedText(int hiveIndex) {
    using RegFormat::REG_DWORD;
    using RegFormat::stringData;
    auto dword = [](std::uint32_t number) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                         static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    };
    auto text = [](std::string_view utf8) {
        std::u16string converted;
        if (!RegFormat::utf8ToUtf16(utf8, converted))
            converted = u"Unknown processor";
        return stringData(converted);
    };
    std::string out;
    RegFormat::printHeader(out);
    if (hiveIndex == RegTree::CurrentUserHive) {
        RegFormat::printKey(out, u"HKEY_CURRENT_USER\\SOFTWARE", {});
        RegFormat::printKey(out, u"HKEY_CURRENT_USER\\SOFTWARE\\Classes", {});
    } else if (hiveIndex == RegTree::LocalMachineHive) {
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                            {{u"ProcessorNameString", RegFormat::REG_SZ, text(processorName())}});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT", {});
        RegFormat::printKey(out, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            {{u"CurrentMajorVersionNumber", REG_DWORD, dword(10)},
                             {u"CurrentMinorVersionNumber", REG_DWORD, dword(0)},
                             {u"CurrentBuild", RegFormat::REG_SZ, stringData(u"19045")},
                             {u"CurrentBuildNumber", RegFormat::REG_SZ, stringData(u"19045")},
                             {u"CurrentVersion", RegFormat::REG_SZ, stringData(u"6.3")},
                             {u"ProductName", RegFormat::REG_SZ, stringData(u"Windows 10 Pro")}});
    }
    return out;
}

void removeFolder(const std::string& folder) {
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

} // namespace

void seedMachine(const std::string& prefix, const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary = prefix + "/.registry.seed." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    if (::mkdir(temporary.c_str(), 0777) != 0)
        return;
    bool ok = true;
    for (int hive : {RegTree::CurrentUserHive, RegTree::LocalMachineHive}) {
        Fd file(::open((temporary + "/" + RegTree::HiveFiles[hive]).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        ok = ok && file.valid() && Linux::writeAll(file.get(), seedText(hive)) && ::fsync(file.get()) == 0;
    }
    Fd lock(::open((temporary + "/.lock").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    ok = ok && lock.valid();
    if (ok && ::rename(temporary.c_str(), folder.c_str()) == 0) {
        Linux::syncFolder(prefix);
        return;
    }
    removeFolder(temporary); // another process seeded it first, or the prefix is not writable
}

} // namespace Ostrel::Host::RegSeed
