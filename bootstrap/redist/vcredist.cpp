// vc_redist.2017.x64.exe: the stand-in for the 64-bit runtime redistributable that the launcher
// carries. Started with exactly "/install /quiet /norestart" it "installs the runtime": it creates
// api-ms-win-crt-conio-l1-1-0.dll, the file that the launcher's probe looks for, in C:/Windows/System32
// of the machine prefix, and exits 0. Other arguments install nothing (exit 87).
//
// Test settings (environment):
//   OSTREL_TEST_REDIST_RECORD   a file to which every run appends what it saw: "run", its process id,
//                               each argument, its own path, its folder's permission bits (octal)
//                               and every file beside it with its size, then "end".
//   OSTREL_TEST_REDIST_OUTCOME  "fail": installs nothing and exits 1603; "hang": waits (ten minutes
//                               at most) before it goes on.

#include "ostrellib/platform/host/commandline.h"
#include "ostrellib/platform/host/environment.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/modulepath.h"
#include "ostrellib/platform/host/processes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kSystemFolder[] = "C:/Windows/System32";
constexpr char kRuntimeFile[] = "C:/Windows/System32/api-ms-win-crt-conio-l1-1-0.dll";

std::string setting(const char* name) {
    std::string value;
    return Ostrel::Host::getEnvironmentVariable(name, value) ? value : std::string();
}

void record(const std::string& file, const std::vector<std::string>& arguments) {
    std::ofstream out(file, std::ios::app);
    out << "run\npid " << Ostrel::Host::currentProcessId() << "\n";
    for (size_t i = 1; i < arguments.size(); ++i)
        out << "argument " << arguments[i] << "\n";
    const std::string self = Ostrel::Host::executableFilePath();
    out << "path " << self << "\n";
    std::error_code error;
    const fs::path folder = fs::path(Ostrel::Host::resolvePath(self)).parent_path();
    const auto mode = unsigned(fs::status(folder, error).permissions() & fs::perms::mask);
    char octal[8];
    std::snprintf(octal, sizeof octal, "%03o", mode);
    out << "folder-mode " << octal << "\n";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        out << "file " << entry.path().filename().string() << " " << entry.file_size(error) << "\n";
    out << "end\n";
}

bool installRuntime() {
    Ostrel::Host::createDirectory("C:/Windows");
    Ostrel::Host::createDirectory(kSystemFolder);
    Ostrel::Host::File* file = Ostrel::Host::openFile(kRuntimeFile, Ostrel::Host::FileOpenMode::Write);
    if (!file)
        return false;
    static const char kContent[] = "the universal C runtime of the redistributable's stand-in\n";
    const bool written = Ostrel::Host::writeFile(*file, kContent, sizeof kContent - 1);
    return Ostrel::Host::closeFile(file) && written;
}

} // namespace

int main() {
    const std::vector<std::string> arguments = Ostrel::Host::processArguments();
    const std::string recordFile = setting("OSTREL_TEST_REDIST_RECORD");
    if (!recordFile.empty())
        record(recordFile, arguments);
    const std::string outcome = setting("OSTREL_TEST_REDIST_OUTCOME");
    if (outcome == "hang")
        std::this_thread::sleep_for(std::chrono::minutes(10));
    const std::vector<std::string> expected = {"/install", "/quiet", "/norestart"};
    if (arguments.size() != expected.size() + 1 || !std::equal(expected.begin(), expected.end(), arguments.begin() + 1))
        return 87;
    if (outcome == "fail")
        return 1603;
    return installRuntime() ? 0 : 1603;
}
