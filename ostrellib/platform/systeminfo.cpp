/*
 * Answers questions about the machine and this process by asking the host layer or the registry
 * and converting the result to the library's types. Processor features and vendor are decoded from
 * CPUID words by functions in Detail that depend on their arguments alone, so they can be run on
 * made-up words. The processor's name and the computer's name are the only answers kept: the first
 * call fills a fixed buffer under a one-time flag, and later calls copy from it. The other figures
 * and lists are asked for again on each call.
 */
#include "ostrellib/platform/systeminfo.h"

#include "ostrellib/containers/stringutils.h"
#include "ostrellib/io/path.h"
#include "ostrellib/platform/host/cpufeatures.h"
#include "ostrellib/platform/host/machineinfo.h"
#include "ostrellib/platform/host/memorystatus.h"
#include "ostrellib/platform/host/processes.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/thread/threadutils.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Ostrel {

// The /proc field behind each memory figure is named in
// ostrellib/platform/host/memorystatus_linux.cpp: physical memory MemTotal, commit limit MemTotal +
// SwapTotal, committed memory of all processes Committed_AS (all of /proc/meminfo), this process's
// private memory VmData + VmStk of /proc/self/status and its peak VmPeak.

namespace {

// The shift is done on an unsigned value, so n may be 0 to 31, the top bit included.
constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

struct FeatureName {
    CpuFeatures feature;
    const char* name;
};
// Pairs each flag with the name by which the host can report it absent. A feature left out of this
// table could still be detected but no longer be masked by getCpuFeatures.
constexpr FeatureName kFeatureNames[] = {
    {CpuFeatures::SSE3, "SSE3"},   {CpuFeatures::SSSE3, "SSSE3"},   {CpuFeatures::SSE41, "SSE41"},
    {CpuFeatures::SSE42, "SSE42"}, {CpuFeatures::AVX, "AVX"},       {CpuFeatures::AVX2, "AVX2"},
    {CpuFeatures::BMI1, "BMI1"},   {CpuFeatures::BMI2, "BMI2"},     {CpuFeatures::FMA3, "FMA3"},
    {CpuFeatures::F16C, "F16C"},   {CpuFeatures::RDRAND, "RDRAND"}, {CpuFeatures::HLE, "HLE"},
};

// The words are matched to CpuIdResult by position, so the order here must follow the order of its
// fields; all four have the same type and the compiler would not notice a swap.
CpuIdResult fromHost(const Host::CpuIdWords& words) { return {words.eax, words.ebx, words.ecx, words.edx}; }

// Process-wide caches: filled once (the first callers of both may race; the one-time flag lets one
// fill it), trivially destructible, so threads that still run while the process exits can read them.
struct TextCache {
    std::once_flag filled;
    int length = 0;
    char16_t text[512] = {};
};
TextCache g_cpuName;
TextCache g_computerName;

// Called only inside the one-time fill. The length is capped at 511 so that the terminator always
// has a place, at text[511] at the latest; a text of 600 units loses its last 89. An empty text
// skips the copy and leaves length 0.
void store(TextCache& cache, const String& text) {
    const int length = text.getLength() < 511 ? text.getLength() : 511;
    if (length > 0)
        std::memcpy(cache.text, text.getData(), size_t(length) * sizeof(char16_t));
    cache.text[length] = 0;
    cache.length = length;
}

// The blanks only give the string its length before the copy overwrites them. No lock is needed: a
// caller gets here after call_once has returned, which makes the finished fill visible to its
// thread.
String cached(const TextCache& cache) {
    String text(L' ', cache.length);
    if (cache.length > 0)
        std::memcpy(text.getData(), cache.text, size_t(cache.length) * sizeof(char16_t));
    return text;
}

// Every run of blanks as one blank.
String collapseBlanks(const String& text) {
    String result;
    for (int i = 0; i < text.getLength(); ++i) {
        // Looks back in the source text, not in the result, so the first blank of a run is kept
        // and the others are dropped: "a   b" becomes "a b". A run at the start or end also leaves
        // one blank, and tabs are not touched.
        if (text[i] == u' ' && i > 0 && text[i - 1] == u' ')
            continue;
        const char16_t unit[2] = {text[i], 0};
        result += String(unit);
    }
    return result;
}

} // namespace

namespace Detail {

Flags<CpuFeatures> cpuFeaturesFromWords(const CpuIdResult& leaf0, const CpuIdResult& leaf1, const CpuIdResult& leaf7,
                                        uint64_t xcr0) {
    Flags<CpuFeatures> features;
    auto add = [&](bool present, CpuFeatures feature) {
        if (present)
            features |= feature;
    };
    const uint32_t ecx = leaf1.ecx;
    // The processor having AVX is not enough: the system must also save the wider registers on a
    // thread switch. That takes XSAVE (bit 26), OSXSAVE (bit 27), and both the SSE and AVX state
    // bits of XCR0, which are mask 6. An xcr0 of 7 passes; 3 leaves only 2 after the mask and
    // fails.
    const bool osSavesAvx = (ecx & bit(26)) && (ecx & bit(27)) && (xcr0 & 6) == 6;
    add(ecx & bit(0), CpuFeatures::SSE3);
    add(ecx & bit(9), CpuFeatures::SSSE3);
    add(ecx & bit(19), CpuFeatures::SSE41);
    add(ecx & bit(20), CpuFeatures::SSE42);
    add((ecx & bit(28)) && osSavesAvx, CpuFeatures::AVX);
    add(ecx & bit(12), CpuFeatures::FMA3);
    add(ecx & bit(29), CpuFeatures::F16C);
    add(ecx & bit(30), CpuFeatures::RDRAND);
    // Leaf 0's EAX is the highest basic leaf the processor has; below 7, the words given for leaf
    // 7 mean nothing and must not be read.
    if (leaf0.eax >= 7) {
        const uint32_t ebx = leaf7.ebx;
        add((ebx & bit(5)) && osSavesAvx, CpuFeatures::AVX2);
        add(ebx & bit(3), CpuFeatures::BMI1);
        add(ebx & bit(8), CpuFeatures::BMI2);
        add(ebx & bit(4), CpuFeatures::HLE);
    }
    return features;
}

CpuVendor cpuVendorFromWords(const CpuIdResult& leaf0) {
    char vendor[12];
    // The vendor text runs through EBX, EDX, ECX, which is not the order of the fields in
    // CpuIdResult. The twelve bytes have no terminator, so they are compared by length below.
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    if (std::memcmp(vendor, "GenuineIntel", 12) == 0)
        return CpuVendor::INTEL;
    if (std::memcmp(vendor, "AuthenticAMD", 12) == 0 || std::memcmp(vendor, "AMDisbetter!", 12) == 0)
        return CpuVendor::AMD;
    return CpuVendor::OTHER;
}

GpuVendor gpuVendorOfDescription(const String& description) {
    const String lower = Io::toLowerCaseCopy(description);
    if (lower.find(String(u"nvidia")) != String::nPos)
        return GpuVendor::NVIDIA;
    if (lower.find(String(u"amd")) != String::nPos)
        return GpuVendor::AMD;
    return GpuVendor::OTHER;
}

} // namespace Detail

// The casts keep the bit pattern, so extended leaves can be asked for through the signed
// parameter: -2147483648 arrives as 0x80000000.
CpuIdResult cpuId(int32_t leaf, int32_t subLeaf) { return fromHost(Host::cpuId(uint32_t(leaf), uint32_t(subLeaf))); }

// Runs while the library loads, before its static initialisers: nothing here may need them.
Flags<CpuFeatures> getCpuFeatures() {
    // Leaf 0 has to come first, as its EAX decides which other leaves may be asked for. A leaf
    // that is not there stays all zero, so every bit test on it finds the feature missing.
    const CpuIdResult leaf0 = cpuId(0, 0);
    const CpuIdResult leaf1 = leaf0.eax >= 1 ? cpuId(1, 0) : CpuIdResult {};
    const CpuIdResult leaf7 = leaf0.eax >= 7 ? cpuId(7, 0) : CpuIdResult {};
    // XGETBV faults unless the system has enabled it
    const uint64_t xcr0 = (leaf1.ecx & bit(27)) ? Host::readXcr0() : 0;
    Flags<CpuFeatures> features = Detail::cpuFeaturesFromWords(leaf0, leaf1, leaf7, xcr0);
    // This pass can only take features away, never add one the processor did not report.
    for (const FeatureName& entry : kFeatureNames)
        if (features.has(entry.feature) && Host::cpuFeatureReportedAbsent(entry.name))
            features = features & ~Flags<CpuFeatures>(entry.feature);
    return features;
}

CpuVendor getCpuVendor() { return Detail::cpuVendorFromWords(cpuId(0, 0)); }

String getCpuInfo() {
    // Callers that arrive during the first fill wait for it to finish. A missing registry value is
    // stored as an empty text and is not looked up again.
    std::call_once(g_cpuName.filled, [] {
        const Optional<String> name = WinApi::Registry::getStringValue(
            u"HKEY_LOCAL_MACHINE/HARDWARE/DESCRIPTION/System/CentralProcessor/0", u"ProcessorNameString");
        store(g_cpuName, name ? collapseBlanks(*name) : String());
    });
    return cached(g_cpuName);
}

String getComputerName() {
    std::call_once(g_computerName.filled, [] {
        std::string name;
        // The placeholder is cached like a real name, so a failed first query holds until the
        // process ends.
        store(g_computerName, Host::computerName(name) ? String::fromUtf8(name.c_str()) : String(u"[---]"));
    });
    return cached(g_computerName);
}

// The host fills the package and core counts through references, while the logical count comes
// from the thread utilities, so the figures stem from two separate queries.
SystemProcessorInformation getSystemProcessorInformation() {
    SystemProcessorInformation information;
    Host::processorTopology(information.packageCount, information.coreCount);
    information.logicalProcessorCount = uint32_t(Utils::getLogicalProcessorCount());
    return information;
}

uint64_t getPhysicalMemorySize() { return Host::globalMemoryStatus().totalPhysical; }

uint64_t getVirtualMemorySize() { return Host::globalMemoryStatus().totalPageFile; }

uint64_t getSystemUsedVirtualMemory() { return Host::globalMemoryStatus().committed; }

uint64_t getProcessUsedVirtualMemory() { return Host::processPagefileUsage(); }

uint64_t getProcessPeakUsedVirtualMemory() { return Host::processPeakPagefileUsage(); }

// Each figure is queried on its own while the text is built, so the lines may reflect slightly
// different moments.
String getFormattedMemoryStatistics(const String& processName) {
    String text = Str::getFormattedMemorySize(getProcessUsedVirtualMemory());
    text += String::fromAscii(" of virtualized* RAM used by ");
    text += processName;
    text += String::fromAscii("\n");
    text += Str::getFormattedMemorySize(getSystemUsedVirtualMemory());
    text += String::fromAscii(" of virtualized* RAM used by all running applications\n");
    text += Str::getFormattedMemorySize(getPhysicalMemorySize());
    text += String::fromAscii(" of physical RAM installed on system\n");
    text += Str::getFormattedMemorySize(getVirtualMemorySize());
    text += String::fromAscii(" of virtualized* RAM provided by OS\n");
    text += String::fromAscii("\n");
    text += String::fromAscii("* virtualized RAM means physical RAM + swap file on HDD/SSD\n");
    return text;
}

Flags<GpuVendor> getGpuVendors() {
    Flags<GpuVendor> vendors;
    // OTHER is a bit of its own, so an adapter of an unknown vendor still leaves a mark and the
    // set is empty only when no adapter is listed. Two adapters of one vendor count once.
    for (const std::string& description : Host::displayDevices())
        vendors |= Detail::gpuVendorOfDescription(String::fromUtf8(description.c_str()));
    return vendors;
}

Expected<String, String> getOsInfoString() {
    // Each value may be missing independently of the others, so all are kept optional and the text
    // is put together from those that were found.
    Optional<String> product;
    Optional<int> major;
    Optional<int> minor;
    Optional<String> build;
    Optional<String> currentVersion;
    if (const Optional<WinApi::Registry::Key> key =
            WinApi::Registry::openKey(u"HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Windows NT/CurrentVersion", 1)) {
        product = key->getStringValue(u"ProductName");
        major = key->getIntValue(u"CurrentMajorVersionNumber");
        minor = key->getIntValue(u"CurrentMinorVersionNumber");
        build = key->getStringValue(u"CurrentBuild");
        currentVersion = key->getStringValue(u"CurrentVersion");
    }
    String version;
    // Major and minor count only as a pair: 10, 0 and build 19045 give "10.0.19045", while a
    // missing minor falls back to CurrentVersion. A build number alone is dropped, since it would
    // follow nothing.
    if (major && minor)
        version = toString(*major) + String(u".") + toString(*minor);
    else if (currentVersion)
        version = *currentVersion;
    if (!version.isEmpty() && build)
        version += String(u".") + *build;
    String text = String(u"Microsoft ") + (product ? *product : String());
    if (!version.isEmpty())
        text += String(u" (") + version + String(u")");
    return text;
}

Stack<String> listRunningProcesses() {
    Stack<String> names;
    std::vector<std::string> snapshot;
    // A failed snapshot gives an empty stack, which callers cannot tell from a list without
    // processes.
    if (!Host::processSnapshot(snapshot))
        return names;
    // the snapshot's first entry is the idle process, which callers never look for
    for (size_t i = 1; i < snapshot.size(); ++i)
        names.push(String::fromUtf8(snapshot[i].c_str()));
    return names;
}

} // namespace Ostrel
