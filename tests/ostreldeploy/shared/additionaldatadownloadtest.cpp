// The additional-data download: its texts and server address, then downloads through a real
// install context from a real HTTPS server on loopback (downloadserver.py), some of them in a
// process of their own (downloadchild).

#include "ostreldeploy/shared/additionaldatadownload.h"

#include "ostreldeploy/shared/installationdatabase.h"
#include "ostreldeploy/shared/installcontext.h"
#include "ostreldeploy/shared/installerdata.h"
#include "ostreldeploy/shared/installerlogger.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/io/packfilevfs.h"
#include "ostrellib/platform/winapi.h"
#include "ostrellib/version.h"
#include "tests/ostreldeploy/shared/downloadpeers.h"
#include "tests/support/capture.h"
#include "tests/support/locales.h"
#include "tests/support/scopedenv.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Ostrel;
namespace T = Ostrel::Test;

TEST(FormatByteCount, UnitsAndOneDecimal) {
    const struct {
        uint64_t count;
        const char* text;
    } rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {2048, "2 KiB"},
        {1048575, "1024 KiB"}, // rounds up without changing unit
        {1048576, "1 MiB"},
        {1572864, "1.5 MiB"},
        {1073741823, "1024 MiB"},
        {1073741824, "1 GiB"},
        {uint64_t(5) << 40, "5120 GiB"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(T::utf8(formatByteCount(row.count)), row.text) << row.count;
}

TEST(FormatByteCount, KeepsTheLocalesDecimalComma) {
    ASSERT_TRUE(T::localeInstalled("de_DE.UTF-8")) << T::localeMissing("de_DE.UTF-8");
    const T::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // the locale's separator is read once per process
    EXPECT_EXIT(
        {
            const std::string kib = T::utf8(formatByteCount(1536));
            const std::string gib = T::utf8(formatByteCount(uint64_t(3) << 29));
            std::fprintf(stderr, "%s|%s\n", kib.c_str(), gib.c_str());
            std::exit(kib == "1,5 KiB" && gib == "1,5 GiB" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "1,5 KiB\\|1,5 GiB");
}

// ---------------------------------------------------------------------------------------------
// Downloads through a real install context from downloadserver.py over TLS, the test CA in the
// machine prefix's trusted roots.

namespace {

const char* const kName = "MaterialLibrary";
// The product edition's id text, the download path's first name.
const char* const kEdition = "max";

std::string errorText(unsigned long code) { return T::utf8(WinApi::getErrorMessage(code)); }

// A loopback port that nothing listens on now.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(s);
    return bound ? ntohs(address.sin_port) : 1;
}

std::string quotedJson(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// What a display shows, with the times of the status texts.
class RecordingLogger : public InstallerLogger {
public:
    explicit RecordingLogger(bool status) : m_status(status) {}
    void setStatus(const String& text) override {
        statuses.push_back(T::utf8(text));
        statusTimes.push_back(std::chrono::steady_clock::now());
    }
    bool showsStatus() const override { return m_status; }
    void display(const String& text, int32_t level) override { shown.emplace_back(T::utf8(text), level); }

    // The error lines of the download (the component's closing line aside).
    std::vector<std::string> failures() const {
        std::vector<std::string> lines;
        for (const auto& [text, level] : shown)
            if (level == 2 && !text.starts_with("Operation result: "))
                lines.push_back(text);
        return lines;
    }
    bool showed(const std::string& text) const {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& line) { return line.first == text; });
    }

    std::vector<std::pair<std::string, int32_t>> shown;
    std::vector<std::string> statuses;
    std::vector<std::chrono::steady_clock::time_point> statusTimes;

private:
    bool m_status;
};

// The installer data over the fixture's memory pack, a database and an install context over them.
struct Machine {
    Machine(InstallerLogger& logger, const std::string& memoryPack)
        : data(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(memoryPack.data()), int64_t(memoryPack.size()))),
          context(logger, &data, &database, String::fromUtf8(kEdition), getLibVersion().toString(String())) {}

    // Begins the component, downloads and, when that worked, installs the materials into folder.
    bool download(const std::string& folder) {
        context.beginComponent(String(u"Material Library"), Io::Path(String::fromUtf8(folder.c_str())),
                               SharedPtr<DatabaseComponentEntry>());
        const bool result = context.downloadAdditionalData(String::fromUtf8(kName));
        if (result)
            context.installPackedFolder(Io::Path(), Io::Path(String(u"materials")), Flags<InstallFileFlag>());
        componentLevel = context.endComponent();
        return result;
    }
    // Whether the downloaded pack is mounted: the memory pack has no materials/sub/b.txt.
    bool mounted() {
        size_t found = 0;
        for (const Io::Path& path : data.getFiles(Io::Path(String(u"materials")), Io::GetFiles(1), {}))
            found += path == Io::Path(String(u"materials/sub/b.txt")) ? 1 : 0;
        EXPECT_LE(found, 1u);
        return found == 1;
    }

    InstallerData data;
    InstallationDatabase database;
    InstallContext context;
    int32_t componentLevel = -1;
};

class Download : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            m_noProxy.emplace_back(name, nullptr);
        const T::CommandResult made = T::makeTestCertificates(m_certificates.path());
        ASSERT_EQ(made.status, 0) << made.output;
        std::filesystem::create_directories(m_prefix.path() + "/certificates");
        std::filesystem::copy_file(m_certificates / "ca.pem", m_prefix.path() + "/certificates/ostrel-test-ca.pem");
        m_server.emplace(m_serverFolder.path(), m_certificates.path());
        ASSERT_NE(m_server->port, 0);
        m_host.emplace("OSTREL_TEST_INSTALLER_HOST", m_server->hostAndPort());

        // the memory pack holds one of the materials too, which wins over the download's
        ASSERT_GT(T::makePack(m_work / "memory.pack", {{"license.txt", "licence"}, {"materials/a.txt", "from memory"}}), 0);
        m_memoryPack = T::readText(m_work / "memory.pack");
        m_pack = m_work / "MaterialLibrary.pack";
        m_packSize = T::makePack(m_pack, {{"materials/a.txt", "from download"}, {"materials/sub/b.txt", "b"}}, 1572864);
        ASSERT_EQ(m_packSize, 1572864);

        // the local override is looked for in the working folder
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::create_directories(m_work / "cwd");
        std::filesystem::current_path(m_work / "cwd");

        const passwd* entry = ::getpwuid(::geteuid());
        m_temp = m_prefix.path() + "/drive_c/Users/" + (entry ? entry->pw_name : "User") + "/AppData/Local/Temp";
    }
    void TearDown() override {
        if (!m_oldFolder.empty())
            std::filesystem::current_path(m_oldFolder);
    }

    // The request target the server sees for the name.
    std::string target(const std::string& name = kName) const {
        return "/" + std::string(kEdition) + "/3%20%28Hotfix%201%29/" + name;
    }
    std::string url() const {
        return "https://" + m_server->hostAndPort() + "/" + std::string(kEdition) +
               "/3 (Hotfix 1)/" + kName;
    }
    // The route table with one route for the download's target.
    void serve(const std::string& route) const { m_server->routes("{" + quotedJson(target()) + ": " + route + "}"); }
    std::string packRoute(const std::string& more = {}) const {
        return "{\"file\": " + quotedJson(m_pack) + (more.empty() ? "" : ", " + more) + "}";
    }
    std::vector<std::string> temporaryFiles() const { return T::filesIn(m_temp); }

    std::list<T::ScopedEnv> m_noProxy;
    T::ScopedPrefix m_prefix;
    T::TempFolder m_certificates;
    T::TempFolder m_serverFolder;
    T::TempFolder m_work;
    std::optional<T::DownloadServer> m_server;
    std::optional<T::ScopedEnv> m_host;
    std::string m_memoryPack;
    std::string m_pack;
    int64_t m_packSize = 0;
    std::filesystem::path m_oldFolder;
    std::string m_temp;
};

// The message a pack file system throws for the bytes.
std::string packMessage(const std::string& folder, const std::string& bytes) {
    const std::string path = folder + "/probe.pack";
    T::writeText(path, bytes);
    try {
        PackFileVfs pack(Io::Path(String::fromUtf8(path.c_str())));
    } catch (const Exception& error) {
        return error.what();
    }
    return "(mounted)";
}

} // namespace

TEST_F(Download, AServedPackIsMountedBehindTheOthersAndGoesWithTheInstallerData) {
    serve(packRoute("\"etag\": \"\\\"v7\\\"\""));
    const std::string install = m_work / "install";
    std::string errors;
    {
        InstallerCliAndFileLogger logger;
        std::optional<Machine> run;
        errors = T::standardErrorOf([&] {
            run.emplace(logger, m_memoryPack);
            EXPECT_TRUE(run->download(install));
        });
        EXPECT_EQ(run->componentLevel, 0);
        EXPECT_EQ(run->context.getResult(), 0);
        EXPECT_EQ(T::readText(install + "/a.txt"), "from memory");
        EXPECT_EQ(T::readText(install + "/sub/b.txt"), "b");
        EXPECT_EQ(T::utf8(run->context.getRemoteVersion(String::fromUtf8(kName)).valueOr(String(u"none"))), "\"v7\"");
        const std::vector<std::string> temporary = temporaryFiles();
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_TRUE(temporary[0].ends_with(".tmp")) << temporary[0];
        EXPECT_EQ(std::filesystem::file_size(m_temp + "/" + temporary[0]), uint64_t(m_packSize));
    }
    EXPECT_EQ(errors, "Installing Material Library... Downloading additional installer data 1.5 MB\nOperation result: done\n");
    EXPECT_EQ(m_server->requests(), (std::vector<std::string>{target(), target()}));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(Download, WithoutALengthOrAnEntityTagTheDownloadStillWorks) {
    serve(packRoute("\"length\": \"none\""));
    InstallerCliAndFileLogger logger;
    Machine run(logger, m_memoryPack);
    const std::string errors = T::standardErrorOf([&] { EXPECT_TRUE(run.download(m_work / "install")); });
    EXPECT_EQ(errors, "Installing Material Library... Downloading additional installer data \nOperation result: done\n");
    EXPECT_TRUE(run.mounted());
    const Expected<String, String> version = run.context.getRemoteVersion(String::fromUtf8(kName));
    ASSERT_FALSE(version.hasValue());
    EXPECT_EQ(T::utf8(version.error()), "bad_optional_access");
}

TEST_F(Download, AStatusDisplayGetsProgressAtMostEveryHalfSecond) {
    const struct {
        const char* name;
        const char* length;
        const char* first;
        const char* pattern;
    } rows[] = {
        {"with a length", "\"exact\"", "Downloading additional installer data (0 B / 1.5 MB)\n\n",
         R"(Downloading additional installer data \(\d+(\.\d)? (B|KiB|MiB) / 1\.5 MB\)\n)"},
        {"chunked", "\"none\"", "Downloading additional installer data (0 B)\n\n",
         R"(Downloading additional installer data \(\d+(\.\d)? (B|KiB|MiB)\)\n)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // 24 blocks, one every 100 ms
        serve(packRoute(std::string("\"length\": ") + row.length + ", \"block\": 65536, \"delay\": 0.1"));
        RecordingLogger logger(true);
        Machine run(logger, m_memoryPack);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(run.download(m_work / "install"));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_GE(logger.shown.size(), 2u);
        EXPECT_EQ(logger.shown[1].first, row.first);
        EXPECT_GE(logger.statuses.size(), 3u);
        EXPECT_LE(logger.statuses.size(), size_t(took.count() / 500));
        for (size_t i = 0; i < logger.statuses.size(); ++i) {
            EXPECT_TRUE(std::regex_match(logger.statuses[i], std::regex(row.pattern))) << logger.statuses[i];
            if (i > 0) {
                EXPECT_GE(logger.statusTimes[i] - logger.statusTimes[i - 1], std::chrono::milliseconds(495));
            }
        }
        EXPECT_EQ(run.componentLevel, 0);
    }
}

TEST_F(Download, ALocalFileInTheWorkingFolderReplacesTheDownload) {
    serve(packRoute("\"etag\": \"\\\"v7\\\"\""));
    std::filesystem::copy_file(m_pack, "MaterialLibrary");
    {
        RecordingLogger logger(false);
        Machine run(logger, m_memoryPack);
        EXPECT_TRUE(run.download(m_work / "install"));
        EXPECT_TRUE(logger.showed("Using local file MaterialLibrary instead of downloading the file from web.\n"));
        EXPECT_EQ(T::readText(m_work / "install/sub/b.txt"), "b");
        const Expected<String, String> version = run.context.getRemoteVersion(String::fromUtf8(kName));
        ASSERT_FALSE(version.hasValue());
        EXPECT_EQ(T::utf8(version.error()), "Using local file override, the version is not known.");
    }
    EXPECT_TRUE(m_server->requests().empty());
    EXPECT_EQ(T::readText("MaterialLibrary").size(), size_t(m_packSize)); // the user's file stays

    // an override that is no pack fails like a download
    std::ofstream("MaterialLibrary", std::ios::binary | std::ios::trunc) << "<html>not a pack</html>";
    RecordingLogger logger(false);
    Machine run(logger, m_memoryPack);
    EXPECT_FALSE(run.download(m_work / "install2"));
    EXPECT_EQ(logger.failures(), std::vector<std::string>{"Failed to download additional installer data (MaterialLibrary): " +
                                                     packMessage(m_work.path(), "<html>not a pack</html>") + "\n"});
    EXPECT_EQ(run.componentLevel, 2);
    EXPECT_FALSE(run.mounted());
    EXPECT_TRUE(m_server->requests().empty());
}

TEST_F(Download, TheRemoteVersionIsTheFinalResponsesEntityTag) {
    const std::string elsewhere = "/elsewhere/" + std::string(kName);
    const std::string final = quotedJson(elsewhere) + ": " + packRoute("\"etag\": \"\\\"final\\\"\"");
    const struct {
        const char* name;
        std::string routes;
        std::string version; // an error when it starts with "!"
        bool downloads;
    } rows[] = {
        {"quoted", packRoute("\"etag\": \"\\\"abc\\\"\""), "\"abc\"", true},
        {"weak", packRoute("\"etag\": \"W/\\\"x 1\\\"\""), "W/\"x 1\"", true},
        {"none", packRoute(), "!bad_optional_access", true},
        {"404 with a tag", "{\"status\": 404, \"etag\": \"\\\"e\\\"\", \"body\": \"missing\"}", "!Server returned HTTP status 404", false},
        {"500", "{\"status\": 500, \"etag\": \"\\\"e\\\"\", \"body\": \"broken\"}", "!Server returned HTTP status 500", false},
        {"301", "{\"status\": 301, \"location\": " + quotedJson(elsewhere) + ", \"etag\": \"\\\"r\\\"\"}, " + final, "\"final\"", true},
        {"302", "{\"status\": 302, \"location\": " + quotedJson(elsewhere) + "}, " + final, "\"final\"", true},
        {"307", "{\"status\": 307, \"location\": " + quotedJson(elsewhere) + "}, " + final, "\"final\"", true},
        {"loop", "{\"status\": 302, \"location\": " + quotedJson(target()) + "}",
         "!Failed to send GET request to " + url() + "\nError: " + errorText(12160), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // a route's text after the target's own entry may add further targets
        m_server->routes("{" + quotedJson(target()) + ": " + row.routes + "}");
        RecordingLogger logger(true);
        Machine run(logger, m_memoryPack);
        const Expected<String, String> version = run.context.getRemoteVersion(String::fromUtf8(kName));
        EXPECT_EQ(version.hasValue() ? T::utf8(*version) : "!" + T::utf8(version.error()), row.version);
        EXPECT_TRUE(logger.shown.empty());
        EXPECT_EQ(run.context.getResult(), 0);
        EXPECT_EQ(run.download(m_work / row.name), row.downloads);
        EXPECT_EQ(run.mounted(), row.downloads);
    }

    // the body is never read: a server that holds it back answers at once
    serve(packRoute("\"etag\": \"\\\"slow\\\"\", \"delay\": 5"));
    RecordingLogger logger(false);
    Machine run(logger, m_memoryPack);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(T::utf8(run.context.getRemoteVersion(String::fromUtf8(kName)).valueOr(String())), "\"slow\"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(Download, EveryFailureMountsNothingLeavesNoFileAndTheNextAttemptStartsAfresh) {
    const std::string pack = T::readText(m_pack);
    const std::string half = pack.substr(0, pack.size() / 2);
    const std::string page = "<html><body>Sorry</body></html>";
    const std::string cutShort = "Failed to read response from " + url() + "\nError: " + errorText(12030);
    const struct {
        const char* name;
        std::string route;
        std::string reason;
    } rows[] = {
        {"the server closes mid-body", packRoute("\"send\": 700000"), cutShort},
        {"a length above the bytes sent", packRoute("\"length\": " + std::to_string(m_packSize + 1000) + ", \"send\": " + std::to_string(m_packSize)), cutShort},
        {"a length that cuts the pack short", packRoute("\"length\": " + std::to_string(half.size())), packMessage(m_work.path(), half)},
        {"a success that is no pack", "{\"body\": " + quotedJson(page) + "}", packMessage(m_work.path(), page)},
        {"404", "{\"status\": 404, \"body\": " + quotedJson(page) + "}", "Server returned HTTP status 404"},
        {"500", "{\"status\": 500, \"body\": " + quotedJson(page) + "}", "Server returned HTTP status 500"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        serve(row.route);
        RecordingLogger logger(false);
        Machine run(logger, m_memoryPack);
        EXPECT_FALSE(run.download(m_work / "install"));
        EXPECT_EQ(logger.failures(), std::vector<std::string>{"Failed to download additional installer data (MaterialLibrary): " + row.reason + "\n"});
        EXPECT_EQ(run.componentLevel, 2);
        EXPECT_EQ(run.context.getResult(), 2);
        EXPECT_FALSE(run.mounted());
        EXPECT_TRUE(temporaryFiles().empty());

        serve(packRoute());
        EXPECT_TRUE(run.download(m_work / "install"));
        EXPECT_TRUE(run.mounted());
        EXPECT_EQ(T::readText(m_work / "install/sub/b.txt"), "b");
        EXPECT_EQ(temporaryFiles().size(), 1u);
    }

    // nobody listens: the host is read when the context is built
    const T::ScopedEnv closed("OSTREL_TEST_INSTALLER_HOST", "127.0.0.1:" + std::to_string(freePort()));
    RecordingLogger logger(false);
    Machine run(logger, m_memoryPack);
    EXPECT_FALSE(run.download(m_work / "install"));
    ASSERT_EQ(logger.failures().size(), 1u);
    EXPECT_TRUE(logger.failures()[0].starts_with("Failed to download additional installer data (MaterialLibrary): Failed to send GET request to https://127.0.0.1:"))
        << logger.failures()[0];
    EXPECT_TRUE(logger.failures()[0].ends_with("\nError: " + errorText(12029) + "\n")) << logger.failures()[0];
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(Download, AContextWithoutInstallerDataReportsInsteadOfDownloading) {
    serve(packRoute());
    RecordingLogger logger(false);
    InstallContext context(logger, nullptr, nullptr, String::fromUtf8(kEdition), getLibVersion().toString(String()));
    EXPECT_FALSE(context.downloadAdditionalData(String::fromUtf8(kName)));
    EXPECT_EQ(logger.failures(), std::vector<std::string>{
        "Failed to download additional installer data (MaterialLibrary): No installer data to mount the pack in\n"});
    EXPECT_EQ(context.getResult(), 2);
    EXPECT_TRUE(m_server->requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Downloads in a process of their own (downloadchild): under a file size limit, as a user who may
// not write the temporary folder, killed halfway, and cancelled from the main thread.

namespace {

struct ChildOutput {
    int status = -1;
    std::vector<std::string> lines;
    // The lines that begin with prefix, without it.
    std::vector<std::string> with(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.starts_with(prefix))
                found.push_back(line.substr(prefix.size()));
        return found;
    }
};

ChildOutput runChild(const std::string& command) {
    ChildOutput out;
    std::string text;
    out.status = T::runCommand(command, &text);
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.lines.push_back(line);
    return out;
}

} // namespace

class DownloadChild : public Download {
protected:
    std::string child(const std::string& mode) const {
        return std::string(OSTREL_DOWNLOADCHILD) + " " + m_work / "memory.pack" + " " + m_work / "install" + " " + mode;
    }
};

TEST_F(DownloadChild, AFullDiskFailsCleanly) {
    serve(packRoute());
    const ChildOutput out = runChild(child("once 65536") + " 2>&1");
    ASSERT_EQ(out.status, 0);
    const std::vector<std::string> errors = out.with("shown 2 Failed");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(" to download additional installer data (MaterialLibrary): ")) << errors[0];
    EXPECT_EQ(errors[0].find("Unknown error"), std::string::npos) << errors[0];
    EXPECT_EQ(out.with("result "), std::vector<std::string>{"0"});
    EXPECT_EQ(out.with("component "), std::vector<std::string>{"2"});
    EXPECT_TRUE(temporaryFiles().empty());

    // without the limit the same machine downloads the whole pack
    const ChildOutput again = runChild(child("once") + " 2>&1");
    EXPECT_EQ(again.with("result "), std::vector<std::string>{"1"});
    EXPECT_EQ(T::readText(m_work / "install/sub/b.txt"), "b");
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(DownloadChild, ATemporaryFolderTheUserMayNotWriteFailsCleanly) {
    if (!T::runningAsRoot())
        GTEST_SKIP() << "needs root to drop to user 65534";
    serve(packRoute());
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    const std::string temp = m_prefix.path() + "/drive_c/Users/" + nobody->pw_name + "/AppData/Local/Temp";
    std::filesystem::create_directories(temp);
    // everything readable, nothing writable by the other user
    for (const std::string& folder : {m_prefix.path(), m_work.path()})
        ASSERT_EQ(T::runCommand("chmod -R a+rX '" + folder + "'"), 0);
    const ChildOutput out = runChild("setpriv --reuid=65534 --regid=65534 --clear-groups " + child("once") + " 2>&1");
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.with("shown 2 Failed"), std::vector<std::string>{
        std::string(" to download additional installer data (MaterialLibrary): Failed to create random named file in C:\\Users\\") +
        nobody->pw_name + "\\AppData\\Local\\Temp\\n"});
    EXPECT_EQ(out.with("result "), std::vector<std::string>{"0"});
    EXPECT_TRUE(T::filesIn(temp).empty());
}

TEST_F(DownloadChild, AKilledDownloadLeavesNothingTheNextOneUses) {
    serve(packRoute("\"block\": 65536, \"delay\": 0.1"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string command = child("once") + " > /dev/null 2>&1";
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // kill it once part of the pack has arrived
    std::string partial;
    for (int i = 0; i < 1000 && partial.empty(); ++i) {
        for (const std::string& name : temporaryFiles())
            if (std::filesystem::file_size(m_temp + "/" + name) > 0)
                partial = name;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(partial.empty());
    const uintmax_t cut = std::filesystem::file_size(m_temp + "/" + partial);
    EXPECT_LT(cut, uintmax_t(m_packSize));

    serve(packRoute());
    {
        RecordingLogger logger(false);
        Machine run(logger, m_memoryPack);
        EXPECT_TRUE(run.download(m_work / "install"));
        EXPECT_EQ(T::readText(m_work / "install/sub/b.txt"), "b");
        EXPECT_EQ(temporaryFiles().size(), 2u);
    }
    // the cut file is the killed process's, untouched; the new one went with the installer data
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{partial});
    EXPECT_EQ(std::filesystem::file_size(m_temp + "/" + partial), cut);
}

TEST_F(DownloadChild, CancelStopsTheRunningDownloadAndEveryLaterOne) {
    serve(packRoute("\"block\": 65536, \"delay\": 0.1"));
    const ChildOutput out = runChild(child("cancel") + " 2>&1");
    ASSERT_EQ(out.status, 0);
    const std::string canceled = " to download additional installer data (MaterialLibrary): Canceled by user\\n";
    EXPECT_EQ(out.with("shown 2 Failed"), (std::vector<std::string>{canceled, canceled}));
    EXPECT_EQ(out.with("result "), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(out.with("component "), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "shown 2 Operation result: failed\\n"), 2);
    // one status text went by before the cancel, and the worker stopped within a period after it
    EXPECT_EQ(out.with("status ").size(), 1u);
    const std::vector<std::string> after = out.with("canceled after ");
    ASSERT_EQ(after.size(), 1u);
    // the rest of the transfer would take about two seconds more
    EXPECT_LT(std::atoll(after[0].c_str()), 1200) << after[0];
    // the second attempt stopped at its first progress line, before any body was stored
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(m_work / "install/sub/b.txt"));
}
