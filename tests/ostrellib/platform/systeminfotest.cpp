// The memory figures and the memory report, against /proc read here.

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/systeminfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;

namespace {
// A "Name:  value kB" field of a /proc file, in bytes.
uint64_t procField(const char* path, const std::string& name) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            std::istringstream values(line.substr(name.size() + 1));
            uint64_t kib = 0;
            values >> kib;
            return kib * 1024;
        }
    }
    ADD_FAILURE() << name << " missing in " << path;
    return 0;
}
} // namespace

TEST(SystemInfo, MemoryFiguresComeFromProc) {
    const uint64_t total = procField("/proc/meminfo", "MemTotal");
    EXPECT_EQ(getPhysicalMemorySize(), total);
    EXPECT_EQ(getVirtualMemorySize(), total + procField("/proc/meminfo", "SwapTotal"));
    // Committed_AS and the process figures move while the test runs: compare loosely.
    const uint64_t committed = procField("/proc/meminfo", "Committed_AS");
    EXPECT_NEAR(double(getSystemUsedVirtualMemory()), double(committed), double(committed) * 0.2);
    const uint64_t own = procField("/proc/self/status", "VmData") + procField("/proc/self/status", "VmStk");
    EXPECT_NEAR(double(getProcessUsedVirtualMemory()), double(own), double(own) * 0.2);
    EXPECT_GT(getProcessUsedVirtualMemory(), 0u);
}

TEST(SystemInfo, MemoryReportHasSixLines) {
    const std::string report = getFormattedMemoryStatistics(String(u"setup")).toUtf8().get();
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    ASSERT_EQ(lines.size(), 6u) << report;
    ASSERT_EQ(report.back(), '\n');
    auto figure = [](const std::string& line) { return line.substr(0, line.find(" of ")); };
    auto text = [](const std::string& line) { return line.substr(line.find(" of ")); };
    EXPECT_EQ(text(lines[0]), " of virtualized* RAM used by setup");
    EXPECT_EQ(text(lines[1]), " of virtualized* RAM used by all running applications");
    EXPECT_EQ(figure(lines[2]), std::string(Str::getFormattedMemorySize(getPhysicalMemorySize()).toUtf8().get()));
    EXPECT_EQ(text(lines[2]), " of physical RAM installed on system");
    EXPECT_EQ(figure(lines[3]), std::string(Str::getFormattedMemorySize(getVirtualMemorySize()).toUtf8().get()));
    EXPECT_EQ(text(lines[3]), " of virtualized* RAM provided by OS");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "* virtualized RAM means physical RAM + swap file on HDD/SSD");
}
