#include "ostrellib/platform/process.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/utf8codec.h"
#include "ostrellib/platform/host/processes.h"

#include <cstring>
#include <string>

namespace Ostrel {

namespace {

constexpr uint32_t kKilledExitCode = 0xFFFFFFFF;

Host::ProcessObject* toHost(ProcessHandle handle) { return reinterpret_cast<Host::ProcessObject*>(handle); }

std::string utf8Of(const String& text) {
    const String::CharBuffer<char> utf8 = text.toUtf8();
    return std::string(utf8.get(), size_t(utf8.getLength()));
}

void appendUnit(String& text, char16_t unit) {
    const char16_t units[2] = {unit, 0};
    text += String(units);
}

void appendBackslashes(String& text, int count) {
    for (int i = 0; i < count; ++i)
        appendUnit(text, u'\\');
}

// The argument as the Windows C runtime reads it back.
String quotedArgument(const String& argument) {
    bool needsQuotes = argument.isEmpty();
    for (const char16_t unit : argument)
        needsQuotes = needsQuotes || unit == u' ' || unit == u'\t' || unit == u'"';
    if (!needsQuotes)
        return argument;
    String quoted(u"\"");
    int backslashes = 0;
    for (const char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        if (unit == u'"') {
            appendBackslashes(quoted, 2 * backslashes + 1);
        } else {
            appendBackslashes(quoted, backslashes);
        }
        appendUnit(quoted, unit);
        backslashes = 0;
    }
    // the closing quote must not be read as an escaped one
    appendBackslashes(quoted, 2 * backslashes);
    appendUnit(quoted, u'"');
    return quoted;
}

// The bytes as one UTF-8 text: zero bytes and characters split between reads come out whole.
String decodeOutput(const std::string& bytes) {
    if (bytes.empty())
        return String();
    std::u16string units(bytes.size(), u'\0');
    size_t count = Detail::decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), units.data());
    if (count > 0x7FFFFFFE)
        count = 0x7FFFFFFE; // the most a String holds
    String text(L' ', int(count));
    std::memcpy(text.getData(), units.data(), count * sizeof(char16_t));
    return text;
}

} // namespace

class Process::Impl : public Object {
public:
    Host::ProcessObject* process = nullptr;
    Flags<ProcessFlag> flags;
    bool hasReader = false;
    int pipe = -1; // the read end, -1 once closed
    Optional<String> output;

    void closeReader() {
        Host::closePipe(pipe);
        pipe = -1;
    }

    // Collects the exit code of the child that has ended and lets it go.
    int release() {
        uint32_t code = 0;
        if (!Host::getExitCodeProcess(process, code))
            code = 1;
        Host::closeProcess(process);
        process = nullptr;
        return int(code);
    }
};

namespace Detail {

String processArgumentLine(ArrayView<const String> arguments) {
    String line;
    for (const String& argument : arguments) {
        line += quotedArgument(argument);
        appendUnit(line, u' ');
    }
    return line;
}

} // namespace Detail

Process::Process(const Io::Path& program, ArrayView<const String> arguments, Flags<ProcessFlag> flags,
                 const Optional<Io::Path>& workingDirectory)
    : m_impl(new Impl) {
    m_impl->flags = flags;
    const String nativeProgram = program.nativeStr();
    const std::string line = utf8Of(Detail::processArgumentLine(arguments));
    std::string folder;
    const bool hasFolder = workingDirectory && !workingDirectory->genericStr().isEmpty();
    if (hasFolder)
        folder = utf8Of(workingDirectory->genericStr());
    const char* folderText = hasFolder ? folder.c_str() : nullptr;
    if (flags.has(ProcessFlag::RUN_AS_ADMINISTRATOR)) {
        m_impl->process = Host::createElevatedProcess(utf8Of(nativeProgram), line, folderText);
    } else {
        const bool redirect = flags.has(ProcessFlag::REDIRECT_STDOUT);
        const std::string commandLine = "\"" + utf8Of(nativeProgram) + "\" " + line;
        m_impl->process = Host::createProcess(commandLine, folderText, redirect ? &m_impl->pipe : nullptr);
        m_impl->hasReader = redirect && m_impl->process;
    }
    if (!m_impl->process) {
        delete m_impl;
        m_impl = nullptr;
        throw Exception(String(u"Can't start ") + nativeProgram + String(u" as process."));
    }
}

Process::Process(Process&& other) noexcept : m_impl(other.m_impl) { other.m_impl = nullptr; }

Process::~Process() {
    if (!m_impl)
        return;
    if (m_impl->process) {
        // a child that cannot be killed is reaped by the layer once it ends
        if (!m_impl->flags.has(ProcessFlag::KEEP_RUNNING) && Host::terminateProcess(m_impl->process, kKilledExitCode))
            Host::waitForProcess(m_impl->process, -1);
        Host::closeProcess(m_impl->process);
    }
    m_impl->closeReader();
    delete m_impl;
}

bool Process::isRunning() const {
    return m_impl && m_impl->process && !Host::waitForProcess(m_impl->process, 0);
}

bool Process::kill() { return m_impl && m_impl->process && Host::terminateProcess(m_impl->process, kKilledExitCode); }

int Process::wait() {
    if (!m_impl)
        return 1;
    m_impl->closeReader();
    if (!m_impl->process)
        return 1;
    Host::waitForProcess(m_impl->process, -1);
    return m_impl->release();
}

Optional<int> Process::waitFor(int64_t milliseconds) {
    if (!m_impl)
        return {};
    m_impl->closeReader();
    if (!m_impl->process || !Host::waitForProcess(m_impl->process, milliseconds))
        return {};
    return m_impl->release();
}

Expected<String, String> Process::getStdOut() {
    if (!m_impl || !m_impl->hasReader)
        return Unexpected(String(u"Failed to get stdout from this process. Make sure you create the process with the "
                                 u"stdout redirect flag."));
    if (!m_impl->output) {
        std::string bytes;
        char piece[4095];
        size_t got = 0;
        while (m_impl->pipe >= 0 && Host::readPipe(m_impl->pipe, piece, sizeof piece, got))
            bytes.append(piece, got);
        m_impl->closeReader();
        m_impl->output = decodeOutput(bytes);
    }
    return *m_impl->output;
}

ScopedProcessHandle::ScopedProcessHandle(ScopedProcessHandle&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = nullptr;
}

ScopedProcessHandle& ScopedProcessHandle::operator=(ScopedProcessHandle&& other) noexcept {
    if (this != &other) {
        Host::closeProcess(toHost(m_handle));
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

ScopedProcessHandle::~ScopedProcessHandle() { Host::closeProcess(toHost(m_handle)); }

ScopedProcessHandle createProcessHandle(int pid) {
    if (pid == 0)
        return ScopedProcessHandle();
    return ScopedProcessHandle(reinterpret_cast<ProcessHandle>(Host::openProcess(pid)));
}

bool isProcessRunning(ProcessHandle handle) {
    uint32_t code = 0;
    return handle && Host::getExitCodeProcess(toHost(handle), code) && code == Host::STILL_ACTIVE_CODE;
}

void killProcess(ProcessHandle handle) {
    if (isProcessRunning(handle))
        Host::terminateProcess(toHost(handle), 0);
}

int getThisProcessPid() { return Host::currentProcessId(); }

void exitProcess() { Host::exitProcess(0); }

} // namespace Ostrel
