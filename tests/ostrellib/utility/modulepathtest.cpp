// The file paths of the running program and of loaded modules: native paths, the drive form for
// files under the machine prefix, and paths longer than the 4095 units the result can hold.

#include "ostrellib/utility/utils.h"

#include "tests/ostrellib/utility/utilschild.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Ostrel;
namespace fs = std::filesystem;
using Ostrel::Test::utf8;

namespace {

__attribute__((noinline)) int functionInTestProgram() { return 3; }
int g_variableInTestProgram = 0;

// The file the kernel shows mapped at address in /proc/self/maps; empty for none.
std::string kernelMappedFile(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2 || wanted < start || wanted >= end)
            continue;
        const size_t slash = line.find('/');
        return slash == std::string::npos ? std::string() : line.substr(slash);
    }
    return {};
}

std::string zlibFile() {
    Dl_info info{};
    const void* symbol = ::dlsym(RTLD_DEFAULT, "zlibVersion");
    if (symbol == nullptr || ::dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return fs::canonical(info.dli_fname).string();
}

// Puts a file at dir/name, executable: a copy, or for a program a hard link where possible. (A
// library must be a copy: the loader takes a second link of a loaded file for the same module.)
enum class Place { LinkOrCopy, Copy };
bool placeFile(int dir, const std::string& name, const std::string& source, Place how = Place::LinkOrCopy) {
    if (how == Place::LinkOrCopy && ::linkat(AT_FDCWD, source.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    std::ifstream in(source, std::ios::binary);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (!in || fd < 0)
        return false;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (ok && in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize got = in.gcount();
        ok = got == 0 || ::write(fd, buffer.data(), size_t(got)) == got;
    }
    return ::close(fd) == 0 && ok;
}

bool placeFile(const std::string& target, const std::string& source, Place how = Place::LinkOrCopy) {
    fs::create_directories(fs::path(target).parent_path());
    const std::string folder = fs::path(target).parent_path().string();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && placeFile(dir, fs::path(target).filename().string(), source, how);
    if (dir >= 0)
        ::close(dir);
    return ok;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        out.push_back(line);
    return out;
}

} // namespace

TEST(ModulePath, ProgramAndLibrariesOfThisProcess) {
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(utf8(Utils::getExecutableFilePath()), program);
    EXPECT_EQ(utf8(Utils::getModuleFilePath(reinterpret_cast<const void*>(&functionInTestProgram))), program);
    EXPECT_EQ(utf8(Utils::getModuleFilePath(&g_variableInTestProgram)), program); // data, not only code

    // A function of the library is in the library's file, as the kernel maps it.
    const void* inLibrary = reinterpret_cast<const void*>(&Utils::hash);
    const std::string library = utf8(Utils::getModuleFilePath(inLibrary));
    ASSERT_FALSE(library.empty());
    EXPECT_TRUE(fs::path(library).is_absolute()) << library;
    EXPECT_TRUE(fs::equivalent(library, kernelMappedFile(inLibrary))) << library;
    EXPECT_EQ(fs::path(library).filename(), "OstrelLib_Release.dll");

    // Addresses in no module.
    const std::unique_ptr<int> onHeap(new int(1));
    int onStack = 0;
    EXPECT_TRUE(Utils::getModuleFilePath(onHeap.get()).genericStr().isEmpty());
    EXPECT_TRUE(Utils::getModuleFilePath(&onStack).genericStr().isEmpty());
    EXPECT_TRUE(Utils::getModuleFilePath(nullptr).genericStr().isEmpty());
    // The kernel's vDSO is loaded like a library but has no file.
    if (const unsigned long vdso = ::getauxval(AT_SYSINFO_EHDR)) {
        EXPECT_TRUE(Utils::getModuleFilePath(reinterpret_cast<const void*>(vdso)).genericStr().isEmpty());
    }
}

TEST(ModulePath, FilesOnTheMachinePrefixAreInDriveForm) {
    const std::string zlib = zlibFile();
    ASSERT_FALSE(zlib.empty());
    Ostrel::Test::ScopedPrefix prefix;
    const std::string drive = prefix.driveC();
    ASSERT_TRUE(placeFile(drive + "/Program Files/Ostrel Test/utils test.exe", "/proc/self/exe"));
    ASSERT_TRUE(placeFile(drive + "/Shared/zcopy.dll", zlib, Place::Copy));

    Ostrel::Test::ChildRun childRun;
    childRun.program = drive + "/Program Files/Ostrel Test/utils test.exe";
    childRun.mode = "paths";
    childRun.environment = {{"OSTREL_UTILS_CHILD_LIBRARY", drive + "/Shared/zcopy.dll"}};
    const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(childRun);
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    const std::vector<std::string> expected = {"C:/Program Files/Ostrel Test/utils test.exe",
                                               "C:/Program Files/Ostrel Test/utils test.exe", "C:/Shared/zcopy.dll"};
    EXPECT_EQ(lines(child.out), expected);
}

// A path longer than the result can hold comes back as its first 4095 units, for the program and
// for a library, and nothing is written past the end of the buffer that receives it (which the
// sanitizer build would report).
TEST(ModulePath, PathsLongerThanTheBufferAreCut) {
    const std::string zlib = zlibFile();
    ASSERT_FALSE(zlib.empty());
    Ostrel::Test::TempFolder base;
    // Folders below base whose full path is about 4080 bytes, made one level at a time: the whole
    // name is past what a single system call accepts.
    const std::string root = fs::canonical(base.path()).string();
    std::vector<std::string> steps = {root};
    std::string deep = root;
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int level = 0; deep.size() < 4080; ++level) {
        const std::string name = std::string(std::min<size_t>(200, 4080 - deep.size()), char('a' + level % 26));
        ASSERT_EQ(::mkdirat(dir, name.c_str(), 0755), 0) << level;
        const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
        ASSERT_GE(dir, 0) << level;
        steps.push_back(name);
        deep += "/" + name;
    }
    const std::string programName = "program-" + std::string(40, 'p');
    const std::string libraryName = "library-" + std::string(40, 'l');
    const bool placed = placeFile(dir, programName, "/proc/self/exe") && placeFile(dir, libraryName, zlib, Place::Copy);
    ::close(dir);
    struct RemoveTree {
        std::string top;
        ~RemoveTree() { std::system(("rm -rf '" + top + "'").c_str()); } // rm walks deep trees by handle
    } removeTree{root + "/" + steps[1]};
    ASSERT_TRUE(placed);

    Ostrel::Test::ChildRun childRun;
    childRun.program = "./" + programName;
    childRun.mode = "paths";
    childRun.chdirSteps = steps;
    childRun.environment = {{"OSTREL_UTILS_CHILD_LIBRARY", "./" + libraryName}};
    const Ostrel::Test::ChildResult child = Ostrel::Test::runChild(childRun);
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    const std::vector<std::string> got = lines(child.out);
    ASSERT_EQ(got.size(), 3u) << child.out;
    const std::string programPath = (deep + "/" + programName).substr(0, 4095);
    const std::string libraryPath = (deep + "/" + libraryName).substr(0, 4095);
    EXPECT_EQ(got[0], programPath);
    EXPECT_EQ(got[1], programPath);
    EXPECT_EQ(got[2], libraryPath);
}
