// downloadchild: one additional-data download through a real install context, in a process of its
// own, for the tests that limit, kill, cancel or drop the rights of the downloading process.
//
//     downloadchild <memory pack> <install folder> once [<file size limit in bytes>]
//     downloadchild <memory pack> <install folder> cancel
//
// once downloads "MaterialLibrary" and installs its "materials" folder (under a file size limit
// with SIGXFSZ ignored, when given). cancel starts the download on a worker thread, calls
// cancelInstallation on the main thread after the first progress text and then downloads again.
// Every displayed message is printed as "shown <level> <text>" (line ends as \n), every status text
// as "status <milliseconds since start> <text>", then "result <0|1>", "component <level>" and, for
// cancel, "canceled after <ms>" and the second attempt's "result" and "component".

#include "ostreldeploy/shared/additionaldatadownload.h"
#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostrellib/version.h"
#include "tests/support/filetext.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using namespace Ostrel;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();

int64_t elapsedMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStart).count();
}

std::string escaped(const String& text) {
    std::string out;
    for (const char c : std::string(text.toUtf8().get())) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

class PrintingLogger : public InstallerLogger {
public:
    explicit PrintingLogger(bool status) : m_status(status) {}
    void setStatus(const String& text) override {
        print("status " + std::to_string(elapsedMs()) + " " + escaped(text));
        ++statuses;
    }
    bool showsStatus() const override { return m_status; }
    void display(const String& text, int32_t level) override {
        print("shown " + std::to_string(level) + " " + escaped(text));
    }
    void print(const std::string& line) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    std::atomic<int> statuses{0};

private:
    bool m_status;
    std::mutex m_mutex;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 64;
    const std::string mode = argv[3];
    if (argc > 4) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlim_t size = rlim_t(std::strtoull(argv[4], nullptr, 10));
        const rlimit limit{size, size};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 65;
    }
    const std::string bytes = Test::readText(argv[1]);
    const Io::Path folder(String::fromUtf8(argv[2]));

    PrintingLogger logger(mode == "cancel");
    InstallerData data(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
    InstallationDatabase database;
    InstallContext context(logger, &data, &database, String(u"max"), getLibVersion().toString(String()));

    const auto attempt = [&] {
        context.beginComponent(String(u"Material Library"), folder, SharedPtr<DatabaseComponentEntry>());
        const bool result = context.downloadAdditionalData(String(u"MaterialLibrary"));
        if (result)
            context.installPackedFolder(Io::Path(), Io::Path(String(u"materials")), Flags<InstallFileFlag>());
        const int32_t level = context.endComponent();
        logger.print("result " + std::to_string(result ? 1 : 0));
        logger.print("component " + std::to_string(level));
    };

    if (mode == "once") {
        attempt();
        return 0;
    }
    if (mode != "cancel")
        return 64;
    std::atomic<int64_t> returned{-1};
    std::thread worker([&] {
        attempt();
        returned = elapsedMs();
    });
    while (logger.statuses == 0 && returned < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t canceled = elapsedMs();
    cancelInstallation();
    worker.join();
    logger.print("canceled after " + std::to_string(returned - canceled));
    attempt();
    return 0;
}
