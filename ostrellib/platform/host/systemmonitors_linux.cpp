// Stands for the low-memory resource notification (CreateMemoryResourceNotification and
// QueryMemoryResourceNotification) and for the processor frequency counters of the performance data
// helper. Both read hardware files through hardwarefiles.h, /proc/meminfo for the memory and
// /sys/devices/system/cpu or /proc/cpuinfo for the frequency. The notification has no event here:
// its state is read on demand, and the watcher polls it.

#include "ostrellib/platform/host/systemmonitors.h"

#include "ostrellib/platform/host/hardwarefiles.h"
#include "ostrellib/platform/host/linux.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>

namespace Ostrel::Host {

namespace {

bool readHardwareFile(std::string_view path, std::string& text) {
    const std::string file = hardwareFilePath(path);
    Linux::Fd fd(Linux::retryOnEintr([&] { return ::open(file.c_str(), O_RDONLY | O_CLOEXEC); }));
    return fd.valid() && Linux::readAll(fd.get(), text) && !text.empty();
}

// The value of a "Name:   1234 kB" line in bytes; 0 when the line is missing.
uint64_t meminfoBytes(const std::string& text, const char* name) {
    const std::string key = std::string("\n") + name + ":";
    const std::string lines = "\n" + text;
    const size_t at = lines.find(key);
    if (at == std::string::npos)
        return 0;
    const char* p = lines.c_str() + at + key.size();
    char* end = nullptr;
    const uint64_t value = std::strtoull(p, &end, 10);
    while (*end == ' ' || *end == '\t')
        ++end;
    return std::strncmp(end, "kB", 2) == 0 ? value * 1024 : value;
}

// The processors' sysfs frequencies in MHz: the sum and the count of those that report one.
void sysfsFrequencies(double& sum, int& count) {
    const std::string folder = hardwareFilePath("/sys/devices/system/cpu");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9' ||
            std::strspn(name + 3, "0123456789") != std::strlen(name + 3))
            continue;
        std::string text;
        if (!readHardwareFile("/sys/devices/system/cpu/" + std::string(name) + "/cpufreq/scaling_cur_freq", text))
            continue;
        char* end = nullptr;
        const double kiloHertz = std::strtod(text.c_str(), &end);
        if (end == text.c_str())
            continue;
        sum += kiloHertz / 1000.0;
        ++count;
    }
    ::closedir(dir);
}

// The "cpu MHz" lines of /proc/cpuinfo: their sum and count.
void cpuinfoFrequencies(double& sum, int& count) {
    std::string text;
    if (!readHardwareFile("/proc/cpuinfo", text))
        return;
    size_t at = 0;
    while ((at = text.find("cpu MHz", at)) != std::string::npos) {
        if (at > 0 && text[at - 1] != '\n') {
            at += 7;
            continue;
        }
        const size_t colon = text.find(':', at);
        const size_t lineEnd = text.find('\n', at);
        at += 7;
        if (colon == std::string::npos || colon > lineEnd)
            continue;
        char* end = nullptr;
        const double mhz = std::strtod(text.c_str() + colon + 1, &end);
        if (end != text.c_str() + colon + 1) {
            sum += mhz;
            ++count;
        }
    }
}

} // namespace

PhysicalMemory physicalMemory() {
    PhysicalMemory memory;
    std::string text;
    if (!readHardwareFile("/proc/meminfo", text))
        return memory;
    memory.available = meminfoBytes(text, "MemAvailable");
    memory.total = meminfoBytes(text, "MemTotal");
    return memory;
}

uint64_t lowMemoryThreshold(uint64_t totalBytes) {
    constexpr uint64_t kMebibyte = uint64_t(1) << 20;
    return std::min<uint64_t>(totalBytes / 128, 64 * kMebibyte); // 32 MiB per 4 GiB
}

bool isLowMemorySignalled() {
    const PhysicalMemory memory = physicalMemory();
    return memory.total > 0 && memory.available < lowMemoryThreshold(memory.total);
}

double processorFrequencyMhz() {
    double sum = 0;
    int count = 0;
    sysfsFrequencies(sum, count);
    if (count == 0)
        cpuinfoFrequencies(sum, count);
    return count > 0 ? sum / count : 0.0;
}

} // namespace Ostrel::Host
