// The system queries against their real peers (/proc/cpuinfo, lscpu, hostname, /proc), over
// presented machines (seeded registry hives, hardware files below OSTREL_TEST_SYSROOT), and in
// fresh child processes where a query keeps its first answer.

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/systeminfo.h"
#include "ostrellib/thread/threadutils.h"
#include "tests/ostrellib/platform/childrun.h"
#include "tests/support/filetext.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Test;

namespace {
// A "Name:  value kB" field of a /proc file, in bytes.
uint64_t procField(const char* path, const std::string& name) {
    // Scans line by line for the name followed directly by a colon, so a longer field that merely
    // starts with the same letters cannot match. "VmData:    1234 kB" leaves "    1234 kB" for the
    // stream, which skips the blanks, reads 1234 and stops at the unit; the result is 1234 * 1024
    // = 1263616.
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
    // ADD_FAILURE marks the test as failed but lets it run on, so a caller still gets a number; 0
    // here means the field was not found.
    ADD_FAILURE() << name << " missing in " << path;
    return 0;
}
} // namespace

// MemTotal and SwapTotal are compared exactly because they hold still during a run. The virtual
// size is their sum: memory plus swap.
TEST(SystemInfo, MemoryFiguresComeFromProc) {
    const uint64_t total = procField("/proc/meminfo", "MemTotal");
    EXPECT_EQ(getPhysicalMemorySize(), total);
    EXPECT_EQ(getVirtualMemorySize(), total + procField("/proc/meminfo", "SwapTotal"));
    // Committed_AS and the process figures move while the test runs: compare loosely.
    const uint64_t committed = procField("/proc/meminfo", "Committed_AS");
    // The kernel's figure and the query are read at two different moments, hence the margin of a
    // fifth of the expected value either way.
    EXPECT_NEAR(double(getSystemUsedVirtualMemory()), double(committed), double(committed) * 0.2);
    // The process's own use is expected to be data plus stack, VmData + VmStk, and not the whole
    // address space with its mapped libraries.
    const uint64_t own = procField("/proc/self/status", "VmData") + procField("/proc/self/status", "VmStk");
    EXPECT_NEAR(double(getProcessUsedVirtualMemory()), double(own), double(own) * 0.2);
    EXPECT_GT(getProcessUsedVirtualMemory(), 0u);
}

// The report is cut at line breaks and each line is then split at its first " of " into a figure
// and a text. The figures of the first two lines are left unchecked because they change between
// two calls; the installed amounts are stable and must equal a fresh query sent through the same
// formatter.
TEST(SystemInfo, MemoryReportHasSixLines) {
    const std::string report = getFormattedMemoryStatistics(String(u"setup")).toUtf8().get();
    std::vector<std::string> lines;
    // Only pieces that end in a line break are collected, so a last line without one would be
    // missing from the count of six.
    for (size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    // Fatal on purpose: the indexing below needs all six lines, and the whole report is printed if
    // the count differs.
    ASSERT_EQ(lines.size(), 6u) << report;
    ASSERT_EQ(report.back(), '\n');
    auto figure = [](const std::string& line) { return line.substr(0, line.find(" of ")); };
    // The text keeps its leading " of ". A line without that separator makes substr throw, which
    // fails the test as well.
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

// ---- processor --------------------------------------------------------------------------------

namespace {

// The flags line of /proc/cpuinfo, as words.
std::set<std::string> cpuinfoFlags() {
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(file, line)) {
        // Only the first processor's line is read, since the loop stops after it. The set drops
        // the order of the words and allows lookup by whole word, so "avx" is not found merely
        // because "avx2" is there.
        if (line.compare(0, 5, "flags") == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string word; words >> word;)
                flags.insert(word);
            break;
        }
    }
    return flags;
}

// Returns the value of the first line that starts with the name, without the blanks after the
// colon, or an empty string if there is no such line. The name is compared as a bare prefix, so
// pass it in full: "model" would stop at whichever line starting with "model" comes first.
std::string cpuinfoField(const std::string& name) {
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line))
        if (line.compare(0, name.size(), name) == 0) {
            std::string value = line.substr(line.find(':') + 1);
            // For a value of blanks only, find_first_not_of gives npos and erase then clears the
            // whole string.
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return {};
}

// Meant for bit numbers 0 to 31; shifting a 32-bit value by 32 or more is undefined.
constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

} // namespace

// Feeds made-up CPUID words to the decoding step, so each rule can be tried whatever processor
// runs the test. The first word of leaf 0 is the highest leaf the processor reports: 7 makes the
// leaf 7 words count, 6 makes them ignored.
TEST(SystemInfo, CpuFeaturesFollowTheIdentificationWords) {
    const CpuIdResult leaf0 {7, 0, 0, 0};
    const CpuIdResult oldLeaf0 {6, 0, 0, 0};
    // every leaf 1 bit of the table, XSAVE and OSXSAVE
    const CpuIdResult allLeaf1 {0, 0, bit(0) | bit(9) | bit(19) | bit(20) | bit(28) | bit(12) | bit(29) | bit(30) | bit(26) | bit(27), 0};
    // The leaf 7 features sit in the second word, EBX, while those of leaf 1 sit in the third,
    // ECX.
    const CpuIdResult allLeaf7 {0, bit(5) | bit(3) | bit(8) | bit(4), 0, 0};
    using F = CpuFeatures;
    // AVX and AVX2 are left out of these two sets because they need more than their own bit. The
    // rows add them only where the operating system's support is reported too.
    const Flags<F> leaf1Features = Flags<F>(F::SSE3) | F::SSSE3 | F::SSE41 | F::SSE42 | F::FMA3 | F::F16C | F::RDRAND;
    const Flags<F> leaf7Features = Flags<F>(F::BMI1) | F::BMI2 | F::HLE;
    struct Row {
        const char* name;
        CpuIdResult leaf0, leaf1, leaf7;
        // The register that tells which register states the system saves. AVX needs bits 1 and 2
        // together: 6 keeps it, while 2 or 4 alone drops AVX and AVX2 and leaves the other
        // features as they are.
        uint64_t xcr0;
        Flags<F> expected;
    };
    // The rows change one condition at a time from the "everything" case. Clearing bit 26 or bit
    // 27 of leaf 1 costs AVX and AVX2 even though xcr0 is 6. With a highest leaf of 6, AVX stays
    // but all that leaf 7 would add is gone. The last row sets every bit of the words the table
    // does not use and expects no feature.
    const Row rows[] = {
        {"nothing", leaf0, {}, {}, 0, {}},
        {"everything", leaf0, allLeaf1, allLeaf7, 6, leaf1Features | leaf7Features | F::AVX | F::AVX2},
        {"SSE4.1 alone", leaf0, {0, 0, bit(19), 0}, {}, 0, F::SSE41},
        {"the system saves no AVX state", leaf0, allLeaf1, allLeaf7, 2, leaf1Features | leaf7Features},
        {"XMM state only", leaf0, allLeaf1, allLeaf7, 4, leaf1Features | leaf7Features},
        {"no OSXSAVE: the register is not read", leaf0, {0, 0, allLeaf1.ecx & ~bit(27), 0}, allLeaf7, 6,
         leaf1Features | leaf7Features},
        {"no XSAVE", leaf0, {0, 0, allLeaf1.ecx & ~bit(26), 0}, allLeaf7, 6, leaf1Features | leaf7Features},
        {"leaf 7 not reported: its words are not read", oldLeaf0, allLeaf1, allLeaf7, 6, leaf1Features | F::AVX},
        {"bits outside the table", leaf0, {~0u, ~0u, 0, ~0u}, {~0u, 0, ~0u, ~0u}, 6, {}},
    };
    // The raw values are compared, so an extra feature fails a row just as a missing one does.
    for (const Row& row : rows)
        EXPECT_EQ(Detail::cpuFeaturesFromWords(row.leaf0, row.leaf1, row.leaf7, row.xcr0).getValue(),
                  row.expected.getValue())
            << row.name;
}

// Checks the decoding with made-up words first, then the real processor against the kernel's
// vendor_id.
TEST(SystemInfo, CpuVendorComesFromLeafZero) {
    // the twelve bytes of EBX, EDX and ECX, in this order
    auto leaf0 = [](const char* text) {
        // The text is spread over the registers in the order EBX, EDX, ECX, which is not their
        // order in the struct. "GenuineIntel" becomes "Genu" in EBX, "ineI" in EDX and "ntel" in
        // ECX.
        CpuIdResult words;
        std::memcpy(&words.ebx, text, 4);
        std::memcpy(&words.edx, text + 4, 4);
        std::memcpy(&words.ecx, text + 8, 4);
        return words;
    };
    EXPECT_EQ(Detail::cpuVendorFromWords(leaf0("GenuineIntel")), CpuVendor::INTEL);
    EXPECT_EQ(Detail::cpuVendorFromWords(leaf0("AuthenticAMD")), CpuVendor::AMD);
    EXPECT_EQ(Detail::cpuVendorFromWords(leaf0("AMDisbetter!")), CpuVendor::AMD);
    // The comparison is exact: a different case, or a known word elsewhere in the text as in the
    // next line, gives OTHER.
    EXPECT_EQ(Detail::cpuVendorFromWords(leaf0("genuineintel")), CpuVendor::OTHER);
    EXPECT_EQ(Detail::cpuVendorFromWords(leaf0("HygonGenuine")), CpuVendor::OTHER);

    const std::string vendor = cpuinfoField("vendor_id");
    const CpuVendor expected = vendor == "GenuineIntel" ? CpuVendor::INTEL
                               : vendor == "AuthenticAMD" ? CpuVendor::AMD
                                                          : CpuVendor::OTHER;
    // On a machine without a vendor_id line the field is empty and OTHER is expected.
    EXPECT_EQ(getCpuVendor(), expected) << vendor;
}

// Compares the query with the kernel's flag words in both directions. A flag the kernel lists must
// be reported by the query; a flag it does not list must be missing from the query, except where
// kernelMayDisable is set.
TEST(SystemInfo, CpuFeaturesAgreeWithTheKernel) {
    // A null value unsets the variable for this scope, so a switch left in the caller's
    // environment cannot hide features from the comparison.
    ScopedEnv noSwitch("OSTREL_TEST_CPU_FEATURES_ABSENT", nullptr);
    const std::set<std::string> flags = cpuinfoFlags();
    // Without this check an empty set would turn the loop below into a claim that the processor
    // has almost none of the features.
    ASSERT_FALSE(flags.empty());
    const Flags<CpuFeatures> features = getCpuFeatures();
    struct Row {
        CpuFeatures feature;
        const char* flag;
        bool kernelMayDisable; // the kernel clears these on processors with known faults
    };
    // The kernel has its own words for some features: SSE3 is listed as "pni" and FMA3 as "fma".
    const Row rows[] = {
        {CpuFeatures::SSE3, "pni", false},   {CpuFeatures::SSSE3, "ssse3", false}, {CpuFeatures::SSE41, "sse4_1", false},
        {CpuFeatures::SSE42, "sse4_2", false}, {CpuFeatures::AVX, "avx", false},   {CpuFeatures::AVX2, "avx2", false},
        {CpuFeatures::BMI1, "bmi1", false},  {CpuFeatures::BMI2, "bmi2", false},   {CpuFeatures::FMA3, "fma", false},
        {CpuFeatures::F16C, "f16c", false},  {CpuFeatures::RDRAND, "rdrand", true}, {CpuFeatures::HLE, "hle", true},
    };
    for (const Row& row : rows) {
        if (flags.count(row.flag)) {
            EXPECT_TRUE(features.has(row.feature)) << row.flag;
        } else if (!row.kernelMayDisable) {
            EXPECT_FALSE(features.has(row.feature)) << row.flag;
        }
    }
}

// Takes the full set as a baseline, hides two features and expects exactly those two to go.
TEST(SystemInfo, TheTestSwitchOnlyTakesFeaturesAway) {
    // The lambda limits the unset variable to this one query; its previous state is back before
    // the next block sets a value.
    const Flags<CpuFeatures> all = [] {
        ScopedEnv noSwitch("OSTREL_TEST_CPU_FEATURES_ABSENT", nullptr);
        return getCpuFeatures();
    }();
    {
        // The value covers the accepted spellings at once: lower-case names, both ";" and "," as
        // separators, blanks around a name, and an unknown name that must have no effect.
        ScopedEnv absent("OSTREL_TEST_CPU_FEATURES_ABSENT", " sse41; avx2 ,Bogus");
        const Flags<CpuFeatures> without = getCpuFeatures();
        EXPECT_FALSE(without.has(CpuFeatures::SSE41));
        EXPECT_FALSE(without.has(CpuFeatures::AVX2));
        // The mask also holds on a processor that lacks SSE4.1 or AVX2, because removing an absent
        // feature changes nothing.
        EXPECT_EQ(without.getValue(),
                  (all & ~(Flags<CpuFeatures>(CpuFeatures::SSE41) | CpuFeatures::AVX2)).getValue());
    }
    // read at each call
    ScopedEnv noSwitch("OSTREL_TEST_CPU_FEATURES_ABSENT", nullptr);
    EXPECT_EQ(getCpuFeatures().getValue(), all.getValue());
}

namespace {

// Replaces the machine's HKEY_LOCAL_MACHINE hive by the keys given (registry editor text without
// its header line), after the first registry use has seeded the machine.
void seedLocalMachine(const ScopedPrefix& prefix, const std::string& keys) {
    // The lookup is made for its effect as well as its answer: it is the registry use that seeds
    // the prefix. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(WinApi::Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE"));
    const std::string hive = prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg";
    {
        // The text goes to a file beside the hive and is renamed over it, so the hive is replaced
        // as a whole. The inner block closes the stream first; otherwise buffered text might not
        // be on disk when the rename happens.
        std::ofstream file(hive + ".new", std::ios::binary);
        file << "Windows Registry Editor Version 5.00\r\n\r\n" << keys;
    }
    ASSERT_EQ(std::rename((hive + ".new").c_str(), hive.c_str()), 0);
}

// Runs the helper program in a process of its own, with nothing kept from earlier queries. The
// first argument names the query to run, such as "cpuinfo".
ChildResult runPlatformChild(std::vector<std::string> arguments,
                             std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
    ChildRun run;
    run.program = OSTREL_PLATFORMCHILD;
    run.arguments = std::move(arguments);
    run.environment = std::move(environment);
    return runChild(run);
}

} // namespace

// The child prints the name twice, each time in brackets, so blanks at either end stay visible.
// For "   AMD Ryzen 9  " the expected output is "[ AMD Ryzen 9 ]" on both lines: a run is reduced
// to one blank, not trimmed away.
TEST(SystemInfo, CpuNameIsReadOnceWithBlankRunsCollapsed) {
    struct Row {
        const char* name;
        const char* value; // null: no value
        const char* expected;
    };
    const Row rows[] = {
        {"runs of two and three blanks", "Intel(R)  Core(TM)   i7-8700K CPU @ 3.70GHz",
         "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz"},
        {"leading and trailing runs keep one blank", "   AMD Ryzen 9  ", " AMD Ryzen 9 "},
        {"missing value", nullptr, ""},
    };
    for (const Row& row : rows) {
        ScopedPrefix prefix;
        std::string key = "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]\r\n";
        // The null row still writes the key itself, so it tests a missing value and not a missing
        // key. The expected name is then empty.
        if (row.value)
            key += std::string("\"ProcessorNameString\"=\"") + row.value + "\"\r\n";
        // Each parent key is written out before its child, down to the processor's key. This
        // becomes the whole HKEY_LOCAL_MACHINE hive, so nothing of the seeded one remains.
        seedLocalMachine(prefix, "[HKEY_LOCAL_MACHINE\\HARDWARE]\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION]\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System]\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor]\r\n\r\n" +
                                     key + "\r\n");
        // a fresh process for each case: the name is kept for the process's life
        const ChildResult child = runPlatformChild({"cpuinfo"});
        ASSERT_EQ(child.exitCode, 0) << row.name << child.err;
        EXPECT_EQ(child.out, "[" + std::string(row.expected) + "]\n[" + row.expected + "]\n") << row.name;
    }
}

// This query runs inside the test process, and the name is kept for the life of a process. It
// therefore needs to be the first to ask for the name here; a test that asks earlier under another
// prefix would decide the answer.
TEST(SystemInfo, CpuNameOfANewMachineIsTheKernelsModelName) {
    ScopedPrefix prefix;
    const std::string model = cpuinfoField("model name");
    std::string collapsed;
    // Drops a blank only if the last character kept is also a blank, so "a   b" becomes "a b". The
    // model has lost its leading blanks already in cpuinfoField.
    for (const char c : model)
        if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' '))
            collapsed.push_back(c);
    EXPECT_EQ(utf8(getCpuInfo()), collapsed.empty() ? std::string("Unknown processor") : collapsed);
}

// ---- computer and topology ----------------------------------------------------------------------

namespace {
// Runs the command through the shell and returns its standard output. The exit status is not
// looked at: a command that cannot be found gives an empty string, just like one that prints
// nothing.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    // fread may return fewer bytes than asked for, so exactly the count it reports is appended; 0
    // ends the loop at end of file or on an error.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}
} // namespace

TEST(SystemInfo, ComputerNameIsTheHostNamesNetbiosForm) {
    std::string host = commandOutput("hostname");
    // Cuts at the first dot, or at the line break that ends the command's output, so "ws7.local"
    // becomes "ws7".
    host = host.substr(0, host.find_first_of(".\n"));
    std::string expected;
    // A NetBIOS name has at most 15 characters. The cast to unsigned char is needed because
    // toupper is undefined for the negative values a plain char can hold.
    for (const char c : host.substr(0, 15))
        expected.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    EXPECT_EQ(utf8(getComputerName()), expected.empty() ? std::string("[---]") : expected);
}

TEST(SystemInfo, ComputerNameIsCutKeptAndStandsInWhenEmpty) {
    // a host name of its own needs a namespace of its own, which only root may make
    if (std::system("unshare -u true 2>/dev/null") != 0)
        GTEST_SKIP() << "no UTS namespace here";
    struct Row {
        const char* hostName;
        const char* expected;
    };
    const Row rows[] = {
        {"render-node-with-a-long-name.example.org", "RENDER-NODE-WIT"},
        {"ws7.local", "WS7"},
        {"", "[---]"},
    };
    for (const Row& row : rows) {
        ChildRun run;
        run.program = "/usr/bin/unshare";
        // unshare -u starts the helper in a new UTS namespace, so a host name set there does not
        // reach the machine that runs the test.
        run.arguments = {"-u", OSTREL_PLATFORMCHILD, "computername", row.hostName};
        const ChildResult child = runChild(run);
        ASSERT_EQ(child.exitCode, 0) << row.hostName << child.err;
        // the second line comes after the host name changed: the first answer is kept
        EXPECT_EQ(child.out, std::string(row.expected) + "\n" + row.expected + "\n") << row.hostName;
    }
}

// lscpu prints one "socket,core" line for each logical processor after some "#" lines. Putting the
// lines in sets removes repeats: "0,0", "0,0", "0,1", "0,1" count as one package and two cores.
TEST(SystemInfo, TopologyCountsAsLscpuDoes) {
    std::set<std::string> sockets;
    std::set<std::string> cores;
    std::istringstream lines(commandOutput("lscpu -p=socket,core"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        sockets.insert(line.substr(0, line.find(',')));
        // The whole line is the key, so cores with the same number in two packages still count
        // separately.
        cores.insert(line);
    }
    // Stops here if lscpu is missing or prints nothing, before empty sets are taken for an
    // expected count of zero.
    ASSERT_FALSE(cores.empty());
    const SystemProcessorInformation information = getSystemProcessorInformation();
    EXPECT_EQ(information.packageCount, sockets.size());
    EXPECT_EQ(information.coreCount, cores.size());
    EXPECT_EQ(information.logicalProcessorCount, uint32_t(Utils::getLogicalProcessorCount()));
}

// Builds a small processor tree below a temporary root. Only packages and cores are checked
// against it; the logical count is not part of this test.
TEST(SystemInfo, TopologyOfAPresentedMachine) {
    TempFolder root;
    ScopedEnv sysroot("OSTREL_TEST_SYSROOT", root.path());
    // two packages of two cores with two threads each; cpu8 is offline (no topology)
    for (int cpu = 0; cpu < 8; ++cpu) {
        const std::string folder = root / ("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/");
        // For cpu5 this gives package 5 / 4 = 1, first sibling 4, core (5 % 4) / 2 = 0 and the
        // sibling list "4-5". Core ids 0 and 1 occur in both packages, so a count by core id alone
        // would find two cores and not four.
        const int package = cpu / 4;
        const int firstSibling = cpu - cpu % 2;
        writeText(folder + "physical_package_id", std::to_string(package) + "\n");
        writeText(folder + "core_id", std::to_string((cpu % 4) / 2) + "\n");
        writeText(folder + "thread_siblings_list",
                  std::to_string(firstSibling) + "-" + std::to_string(firstSibling + 1) + "\n");
    }
    std::filesystem::create_directories(root / "sys/devices/system/cpu/cpu8");
    // The name starts with "cpu" but no number follows, so this folder must not be counted as a
    // processor.
    std::filesystem::create_directories(root / "sys/devices/system/cpu/cpufreq");
    SystemProcessorInformation information = getSystemProcessorInformation();
    EXPECT_EQ(information.packageCount, 2u);
    EXPECT_EQ(information.coreCount, 4u);

    // Without the tree both counts are zero. This also shows that the tree is read again at each
    // call.
    std::filesystem::remove_all(root / "sys");
    information = getSystemProcessorInformation();
    EXPECT_EQ(information.packageCount, 0u);
    EXPECT_EQ(information.coreCount, 0u);
}

TEST(SystemInfo, MemoryFiguresOfAPresentedMachine) {
    TempFolder root;
    ScopedEnv sysroot("OSTREL_TEST_SYSROOT", root.path());
    // The figures are small and distinct, so a mixed-up field shows at once. MemFree is there as a
    // decoy: total minus free would be 15360 kB, but the expected system use is the 9000 kB of
    // Committed_AS.
    writeText(root / "proc/meminfo", "MemTotal:       16384 kB\nMemFree:         1024 kB\nSwapTotal:       2048 kB\n"
                                     "Committed_AS:    9000 kB\n");
    EXPECT_EQ(getPhysicalMemorySize(), 16384u * 1024);
    EXPECT_EQ(getVirtualMemorySize(), (16384u + 2048u) * 1024);
    EXPECT_EQ(getSystemUsedVirtualMemory(), 9000u * 1024);
    // the process's own figures are never presented
    EXPECT_GT(getProcessUsedVirtualMemory(), 0u);
}

// Allocates and frees 256 MiB. Current use must rise with the block, and the peak must keep that
// height after the block is gone.
TEST(SystemInfo, PeakMemoryStaysUpAfterALargeBlockIsFreed) {
    constexpr size_t kBlock = size_t(256) << 20;
    const uint64_t before = getProcessUsedVirtualMemory();
    EXPECT_GE(getProcessPeakUsedVirtualMemory(), before);
    {
        // Filling the vector with ones writes to every page, so the block is really in use and not
        // just reserved.
        std::vector<char> block(kBlock, 1); // touched
        // The 16 MiB added on the left allow for other memory the process gives back or reuses
        // between the two readings.
        EXPECT_GE(getProcessUsedVirtualMemory() + (16 << 20), before + kBlock);
        EXPECT_GE(getProcessPeakUsedVirtualMemory(), getProcessUsedVirtualMemory());
    }
    // The block is freed by now, so only a remembered maximum can still reach this height.
    EXPECT_GE(getProcessPeakUsedVirtualMemory() + (16 << 20), before + kBlock);
    EXPECT_GE(getProcessPeakUsedVirtualMemory(), getProcessUsedVirtualMemory());
}

// ---- display adapters -------------------------------------------------------------------------

TEST(SystemInfo, GpuVendorsOfThePresentedAdapters) {
    struct Card {
        const char* vendor; // null: no PCI ids
        const char* device;
    };
    // Each row lists the cards to present and the set of vendors expected from them. The result is
    // a set: two vendors give two bits, and no card gives an empty set.
    struct Row {
        const char* name;
        std::vector<Card> cards;
        Flags<GpuVendor> expected;
    };
    const Row rows[] = {
        {"none", {}, {}},
        {"NVIDIA and another", {{"0x10de", "0x1b80"}, {"0x8086", "0x3e92"}}, Flags<GpuVendor>(GpuVendor::NVIDIA) | GpuVendor::OTHER},
        {"AMD graphics", {{"0x1002", "0x687f"}}, GpuVendor::AMD},
        {"AMD's other id", {{"0x1022", "0x1234"}}, GpuVendor::AMD},
        {"upper-case id", {{"0x10DE", "0x2204"}}, GpuVendor::NVIDIA},
        {"a card without PCI ids", {{nullptr, nullptr}}, GpuVendor::OTHER},
        {"NVIDIA beside AMD", {{"0x1002", "0x687f"}, {"0x10de", "0x1b80"}}, Flags<GpuVendor>(GpuVendor::NVIDIA) | GpuVendor::AMD},
    };
    // Each row gets a new root, so no card of an earlier row is left behind.
    for (const Row& row : rows) {
        TempFolder root;
        ScopedEnv sysroot("OSTREL_TEST_SYSROOT", root.path());
        std::filesystem::create_directories(root / "sys/class/drm");
        for (size_t i = 0; i < row.cards.size(); ++i) {
            const std::string card = root / ("sys/class/drm/card" + std::to_string(i));
            std::filesystem::create_directories(card + "/device");
            // With a null vendor only the empty device folder exists. Such a card still counts, as
            // OTHER.
            if (row.cards[i].vendor) {
                writeText(card + "/device/vendor", std::string(row.cards[i].vendor) + "\n");
                writeText(card + "/device/device", std::string(row.cards[i].device) + "\n");
            }
            // a card's connector and the render node are no adapters of their own
            writeText(root / ("sys/class/drm/card" + std::to_string(i) + "-HDMI-A-1/device/vendor"), "0x10de\n");
        }
        // The render node and the connectors carry NVIDIA's id on purpose: if one were counted,
        // the AMD rows would show an extra NVIDIA bit.
        writeText(root / "sys/class/drm/renderD128/device/vendor", "0x10de\n");
        // The row without cards removes the whole folder, so it covers a system with no drm class
        // at all.
        if (row.cards.empty())
            std::filesystem::remove_all(root / "sys/class/drm");
        EXPECT_EQ(getGpuVendors().getValue(), row.expected.getValue()) << row.name;
    }
}

// The description is searched without regard to case, first for NVIDIA and then for AMD; whatever
// matches neither, the empty text included, is OTHER. "Gamdisplay" holds the letters "amd" and so
// counts as AMD.
TEST(SystemInfo, GpuVendorIsAPlainSubstringOfTheDescription) {
    const std::pair<const char16_t*, GpuVendor> rows[] = {
        {u"NVIDIA GeForce GTX 1080", GpuVendor::NVIDIA},
        {u"nVidia Quadro", GpuVendor::NVIDIA},
        {u"AMD Radeon RX Vega", GpuVendor::AMD},
        {u"AMD-NVIDIA bridge", GpuVendor::NVIDIA}, // both words: NVIDIA only
        {u"Programmable Gamdisplay", GpuVendor::AMD}, // the letters inside another word
        {u"Intel(R) UHD Graphics 630", GpuVendor::OTHER},
        {u"", GpuVendor::OTHER},
    };
    for (const auto& [description, expected] : rows)
        EXPECT_EQ(Detail::gpuVendorOfDescription(String(description)), expected) << utf8(String(description));
}

// ---- Windows version --------------------------------------------------------------------------

TEST(SystemInfo, OsInfoOfTheSeededMachine) {
    // A new prefix is seeded with default registry values, and the expected text is built from
    // those.
    ScopedPrefix prefix;
    const Expected<String, String> info = getOsInfoString();
    ASSERT_TRUE(info.hasValue());
    EXPECT_EQ(*info, String(u"Microsoft Windows 10 Pro (10.0.19045)"));
}

TEST(SystemInfo, OsInfoOfOtherVersionKeys) {
    struct Row {
        const char* name;
        const char* values; // registry editor lines of the version key; null: no key at all
        const char16_t* expected;
    };
    // The text is "Microsoft ", the product name and, if a version is known, " (version.build)".
    // The version comes from the major and minor numbers if both exist (0000000a is hexadecimal
    // for 10), otherwise from CurrentVersion. A build is used only behind a version, so the rows
    // without one end after the name. A missing name leaves two blanks in a row.
    const Row rows[] = {
        {"Windows 7", "\"ProductName\"=\"Windows 7 Professional\"\r\n\"CurrentVersion\"=\"6.1\"\r\n\"CurrentBuild\"=\"7601\"\r\n",
         u"Microsoft Windows 7 Professional (6.1.7601)"},
        {"numbers win over CurrentVersion",
         "\"ProductName\"=\"Windows 10 Home\"\r\n\"CurrentMajorVersionNumber\"=dword:0000000a\r\n"
         "\"CurrentMinorVersionNumber\"=dword:00000000\r\n\"CurrentVersion\"=\"6.3\"\r\n",
         u"Microsoft Windows 10 Home (10.0)"},
        {"one number alone", "\"ProductName\"=\"X\"\r\n\"CurrentMajorVersionNumber\"=dword:0000000a\r\n\"CurrentBuild\"=\"1\"\r\n",
         u"Microsoft X"},
        {"a build without version", "\"ProductName\"=\"X\"\r\n\"CurrentBuild\"=\"1\"\r\n", u"Microsoft X"},
        {"no product name", "\"CurrentVersion\"=\"6.1\"\r\n", u"Microsoft  (6.1)"},
        {"no key", nullptr, u"Microsoft "},
    };
    for (const Row& row : rows) {
        ScopedPrefix prefix;
        std::string keys = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT]\r\n\r\n";
        // In the null row only the parent keys exist. The query must still succeed, with
        // "Microsoft " and nothing after it.
        if (row.values)
            keys += std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n") +
                    row.values + "\r\n";
        seedLocalMachine(prefix, keys);
        const Expected<String, String> info = getOsInfoString();
        ASSERT_TRUE(info.hasValue()) << row.name;
        EXPECT_EQ(*info, String(row.expected)) << row.name;
    }
}
