// setupprobe: a stand-in for the setup program in a test build of the launcher. It appends what it
// saw to the file OSTREL_TEST_PROBE_RECORD names ("run", each argument, its path, its working folder,
// its folder's permission bits in octal, "end"), waits OSTREL_TEST_PROBE_WAIT_MS milliseconds, and
// ends with the exit code OSTREL_TEST_PROBE_EXIT gives ("signal N" ends it with signal N instead).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::error_code error;
    if (const char* file = std::getenv("OSTREL_TEST_PROBE_RECORD")) {
        std::ofstream out(file, std::ios::app);
        out << "run\n";
        for (int i = 1; i < argc; ++i)
            out << "argument " << argv[i] << "\n";
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        out << "path " << self.string() << "\n";
        out << "cwd " << fs::current_path(error).string() << "\n";
        char octal[8];
        std::snprintf(octal, sizeof octal, "%03o",
                      unsigned(fs::status(self.parent_path(), error).permissions() & fs::perms::mask));
        out << "folder-mode " << octal << "\nend\n";
    }
    if (const char* wait = std::getenv("OSTREL_TEST_PROBE_WAIT_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(wait)));
    const char* exitText = std::getenv("OSTREL_TEST_PROBE_EXIT");
    const std::string code = exitText ? exitText : "0";
    if (code.rfind("signal ", 0) == 0) {
        std::signal(std::atoi(code.c_str() + 7), SIG_DFL);
        std::raise(std::atoi(code.c_str() + 7));
    }
    return std::atoi(code.c_str());
}
