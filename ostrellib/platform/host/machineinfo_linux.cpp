// Stands for GetComputerNameW (gethostname), GetLogicalProcessorInformationEx (the kernel's
// topology files) and EnumDisplayDevicesW (the DRM cards in sysfs); machineinfo.h has the rules.

#include "ostrellib/platform/host/machineinfo.h"

#include "ostrellib/platform/host/hardwarefiles.h"
#include "ostrellib/platform/host/linux.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace Ostrel::Host {

namespace {

// The first line of a small file, without its line end; false when it cannot be read or is empty.
bool readLine(const std::string& path, std::string& line) {
    if (!Linux::readFile(path.c_str(), line))
        return false;
    const size_t end = line.find('\n');
    if (end != std::string::npos)
        line.erase(end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return !line.empty();
}

// The number after name's prefix when the rest of name is all decimal digits; -1 otherwise.
long numberAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() - prefix.size() > 9)
        return -1;
    long number = 0;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The numbered entries "<prefix><N>" of a folder, by N.
std::vector<std::pair<long, std::string>> numberedEntries(const std::string& folder, std::string_view prefix) {
    std::vector<std::pair<long, std::string>> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const long number = numberAfter(entry->d_name, prefix);
            if (number >= 0)
                entries.emplace_back(number, entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A PCI id file's value ("0x10de") as four lower-case hexadecimal digits; empty when unreadable.
std::string pciId(const std::string& path) {
    std::string text;
    if (!readLine(path, text))
        return {};
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != 0 || value > 0xFFFF)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string id(4, '0');
    for (int i = 0; i < 4; ++i)
        id[size_t(i)] = digits[(value >> (12 - 4 * i)) & 0xF];
    return id;
}

} // namespace

bool computerName(std::string& name) {
    name.clear();
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return false;
    std::string_view label(host);
    label = label.substr(0, label.find('.'));
    for (const char c : label) {
        // a byte that begins a character and would not fit with its continuation bytes ends it
        const unsigned char byte = static_cast<unsigned char>(c);
        const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length > 0 && name.size() + length > 15)
            break;
        name.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return !name.empty();
}

bool processorTopology(uint32_t& packages, uint32_t& cores) {
    packages = 0;
    cores = 0;
    const std::string folder = hardwareFilePath("/sys/devices/system/cpu");
    std::set<std::string> packageIds;
    std::set<std::pair<std::string, std::string>> coreIds;
    for (const auto& [number, name] : numberedEntries(folder, "cpu")) {
        const std::string topology = folder + "/" + name + "/topology/";
        std::string package;
        if (!readLine(topology + "physical_package_id", package))
            continue; // an offline processor has no topology
        std::string core;
        if (!readLine(topology + "thread_siblings_list", core) && !readLine(topology + "core_id", core))
            core = name;
        packageIds.insert(package);
        coreIds.emplace(package, core);
    }
    packages = uint32_t(packageIds.size());
    cores = uint32_t(coreIds.size());
    return packages > 0;
}

std::vector<std::string> displayDevices() {
    std::vector<std::string> devices;
    const std::string folder = hardwareFilePath("/sys/class/drm");
    for (const auto& [number, name] : numberedEntries(folder, "card")) {
        const std::string device = folder + "/" + name + "/device/";
        const std::string vendor = pciId(device + "vendor");
        const std::string product = pciId(device + "device");
        std::string description = vendor == "10de"                      ? "NVIDIA"
                                  : vendor == "1002" || vendor == "1022" ? "AMD"
                                                                         : "Display adapter";
        if (!vendor.empty())
            description += " " + vendor + ":" + (product.empty() ? std::string("0000") : product);
        devices.push_back(description);
    }
    return devices;
}

} // namespace Ostrel::Host
