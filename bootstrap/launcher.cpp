// The launcher: makes sure it runs with administrator rights (restarting itself elevated in normal
// mode), checks the machine, unpacks its payload into a private folder, runs the runtime
// redistributable quietly and then the setup program, and passes the setup's exit code on.
//
// Deliberate choices:
// - The payload goes into a private folder (payload.h), never under fixed names into the shared
//   temporary folder, where another user could redirect the elevated writes or swap a program
//   before it starts; a temporary folder that cannot be found is an error, never the root folder.
// - The setup's exit code is the launcher's (0, 1, 2 or the wizard's; 128 + the signal when a signal
//   ended it), so an unattended deployment sees a failed or refused setup.
// - A self-relaunch that cannot be started is reported like a token that cannot be elevated.
//
// Test settings (environment), which can only shorten or take away:
//   OSTREL_TEST_REDIST_TIMEOUT_MS  the redistributable's time-out, 1 to 60000 ms (else 60000).

#include "bootstrap/launcher.h"

#include "bootstrap/payload.h"
#include "bootstrap/wideexception.h"
#include "ostrellib/platform/host/console.h"
#include "ostrellib/platform/host/cpufeatures.h"
#include "ostrellib/platform/host/environment.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/knownfolders.h"
#include "ostrellib/platform/host/modulepath.h"
#include "ostrellib/platform/host/osversion.h"
#include "ostrellib/platform/host/processes.h"
#include "ostrellib/platform/host/security.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef OSTREL_BOOTSTRAP_SUPPORT_ADDRESS
#error "the support e-mail address is a build setting"
#endif
#ifndef OSTREL_BOOTSTRAP_HELP_HOST
#error "the help page's host is a build setting"
#endif

namespace Ostrel::Bootstrap {

namespace {

constexpr char kSilentSwitch[] = "--acceptEulaAndAutoInstall";
constexpr char kFatalTitle[] = "Ostrel Renderer Installer Fatal Error";
constexpr int64_t kRedistributableTimeoutMs = 60000;
constexpr char kRuntimeProbe[] = "api-ms-win-crt-conio-l1-1-0.dll";

void writeTo(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The fatal-error report: standard error in silent mode; in normal mode the message box, which here
// is its title and text on standard error (the box that nobody answers, whose one button is OK).
void reportFatal(const std::string& problem, bool silent) {
    const std::string text = "A fatal error occurred and the installation cannot continue. The problem is:\n" + problem +
                             "\n\nIf you cannot resolve this problem, please contact our support at " +
                             OSTREL_BOOTSTRAP_SUPPORT_ADDRESS + " to get more help.";
    if (silent)
        writeTo(stderr, text + "\n");
    else
        writeTo(stderr, std::string(kFatalTitle) + ": " + text + "\n");
}

bool isAdministrator() {
    bool member = false;
    return Host::isAdministratorsMember(member) && member;
}

std::string utf8Of(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// GetTempPathW with a buffer of 261 characters, else TEMP, else TMP; empty when none names a folder.
// The trailing separator goes, so that a file path is the folder, "/" and the name.
std::string temporaryFolder() {
    constexpr unsigned long kBufferUnits = 261;
    std::u16string wide;
    const unsigned long length = Host::getTempPath(kBufferUnits, wide);
    std::string folder;
    if (length > 0 && length < kBufferUnits)
        folder = utf8Of(wide);
    else if (!Host::getEnvironmentVariable("TEMP", folder) || folder.empty())
        if (!Host::getEnvironmentVariable("TMP", folder))
            folder.clear();
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}

int64_t redistributableTimeout() {
    std::string text;
    if (!Host::getEnvironmentVariable("OSTREL_TEST_REDIST_TIMEOUT_MS", text) || text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kRedistributableTimeoutMs;
    const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= 1 && value <= kRedistributableTimeoutMs ? value : kRedistributableTimeoutMs;
}

// ShellExecuteExW with the "runas" verb in the current folder (the show state, minimised or normal,
// has no counterpart here), then the wait (without limit for a negative time-out) and the exit code,
// 1 when it cannot be read.
uint32_t runElevated(const std::string& path, const std::string& parameters, int64_t timeoutMs) {
    const std::string folder = Host::currentDirectory();
    Host::ProcessObject* process =
        Host::createElevatedProcess(path, parameters, folder.empty() ? nullptr : folder.c_str());
    if (!process)
        throw WideException("Can't execute subprocess '" + path + "'.");
    const bool ended = Host::waitForProcess(process, timeoutMs);
    uint32_t code = 1;
    if (ended && !Host::getExitCodeProcess(process, code))
        code = 1;
    Host::closeProcess(process);
    if (!ended)
        throw WideException("Can't run file '" + path + "'.");
    return code;
}

// The checks, the payload, the redistributable and the setup; the setup's exit code.
int mainWork(bool silent) {
    bool wow64 = false;
    if (!Host::isWow64Process(wow64) || !wow64)
        throw WideException("Attempting to install Ostrel Renderer on 32-bit operating system. Only 64-bit systems "
                            "are supported.");
    if (!Host::isVersionAtLeast(6, 1, 0))
        throw WideException("Attempting to install Ostrel Renderer on unsupported Windows version. Only Windows 7 "
                            "and newer are supported.");
    const Host::CpuIdWords leaf1 = Host::cpuId(1, 0);
    if (!(leaf1.ecx & (1u << 19)) || Host::cpuFeatureReportedAbsent("SSE41"))
        throw WideException("Attempting to install Ostrel Renderer on unsupported CPU. CPU supporting at least "
                            "SSE4.1 is required.");

    Payload payload;
    payload.unpack(temporaryFolder());

    try {
        runElevated(payload.pathOf(kRedistributableFile), "/install /quiet /norestart", redistributableTimeout());
    } catch (const WideException&) {
        writeTo(stdout, "Visual Studio Redistributable installation failed. This probably just means it is already "
                        "installed.\n");
    }

    // LoadLibraryW of the runtime: a 32-bit process cannot load the 64-bit library, so the probe
    // asks whether the system folder, where the loader would find it, holds it.
    const uint32_t attributes = Host::getFileAttributes(std::string("C:/Windows/System32/") + kRuntimeProbe);
    if (attributes == Host::INVALID_FILE_ATTRIBUTES_VALUE || (attributes & Host::FILE_ATTRIBUTE_DIRECTORY_BIT))
        throw WideException("Installation of Microsoft Visual C++ redistributables failed, and the Ostrel Renderer "
                            "installer cannot start.\n\nIf this problem persists, visit https://" OSTREL_BOOTSTRAP_HELP_HOST
                            "/link/msvc-redist for instructions how to install them manually.");

    return int(runElevated(payload.pathOf(kSetupFile), silent ? kSilentSwitch : "", -1) & 0xFF);
}

int runMainWork(bool silent) {
    try {
        return mainWork(silent);
    } catch (const WideException& error) {
        reportFatal(error.message(), silent);
        return 1;
    }
}

} // namespace

int runLauncher(const std::vector<std::string>& arguments) {
    const bool silent =
        arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), kSilentSwitch) != arguments.end();
    if (silent) {
        if (!Host::attachParentConsole())
            Host::allocateConsole();
        writeTo(stdout, "Installing Ostrel Renderer in silent mode...\n");
        if (isAdministrator())
            return runMainWork(true);
        reportFatal("Installation must be run from elevated (admin) console.", true);
        return 1;
    }
    if (isAdministrator())
        return runMainWork(false);
    Host::TokenElevationInfo token;
    if (Host::queryTokenElevation(token) && token.type != Host::TokenElevationType::Default) {
        try {
            return int(runElevated(Host::executableFilePath(), "", -1) & 0xFF);
        } catch (const WideException&) {
            // the relaunch could not start: reported as a token that cannot be elevated
        }
    }
    reportFatal("Installer was unable to run as administrator. Try it manually by right-clicking and selecting 'Run "
                "as administrator'.",
                false);
    return 1;
}

} // namespace Ostrel::Bootstrap
