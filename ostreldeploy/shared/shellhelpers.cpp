#include "ostreldeploy/shared/shellhelpers.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/platform/commandline.h"
#include "ostrellib/platform/console.h"
#include "ostrellib/platform/registry.h"
#include "ostrellib/platform/systeminfo.h"

#include <atomic>
#include <vector>

namespace Ostrel {

namespace Registry = WinApi::Registry;

bool writeRegistryString(const String& keyPath, const String& valueName, const String& value) {
    String path = keyPath;
    path.replaceAll(u"\\", u"/");
    // every level, the last one too: setting a value through a path never creates its key
    int end = 0;
    while (end != String::nPos) {
        end = path.find(u"/", end + 1);
        const String level = end == String::nPos ? path : path.getSubstr(0, end);
        if (level.isEmpty() || level[level.getLength() - 1] == u'/')
            continue;
        if (!Registry::keyExists(level) && !Registry::createKey(level))
            return false;
    }
    return Registry::setValue(path, valueName, value);
}

bool associateFileExtension(const String& progIdStem, const Io::Path& program, const String& extension) {
    const String dotted = u"." + extension;
    for (const char16_t* classes : {u"HKEY_CLASSES_ROOT/", u"HKEY_CURRENT_USER/SOFTWARE/Classes/",
                                    u"HKEY_LOCAL_MACHINE/SOFTWARE/Classes/"}) {
        if (Registry::keyExists(String(classes) + dotted))
            return false;
    }
    const String root = u"HKEY_CURRENT_USER/SOFTWARE/Classes";
    const String progId = progIdStem + u"." + extension;
    const String native = program.nativeStr();
    // the extension's key last: it is the mark of a complete association that every run tests
    const bool written = writeRegistryString(root + u"/" + progId + u"/shell/open/command", String(),
                                             u"\"" + native + u"\" \"%1\"") &&
                         writeRegistryString(root + u"/" + progId + u"/DefaultIcon", String(), native + u",0") &&
                         writeRegistryString(root + u"/" + dotted, String(), progId);
    if (written)
        notifyAssociationsChanged();
    return written;
}

namespace {

// The shell-link file: a header, the link information that names the target by its local path
// (in the system's 8-bit code page and, after it, in UTF-16) and the description as a counted
// UTF-16 string, closed by an empty extra-data block.
class LinkBytes {
public:
    void u16(uint32_t value) {
        m_bytes.push_back(uint8_t(value));
        m_bytes.push_back(uint8_t(value >> 8));
    }
    void u32(uint32_t value) {
        u16(value & 0xffff);
        u16(value >> 16);
    }
    void u64(uint64_t value) {
        u32(uint32_t(value));
        u32(uint32_t(value >> 32));
    }
    void bytes(std::initializer_list<uint8_t> values) { m_bytes.insert(m_bytes.end(), values); }
    void ansiz(const String& text) {
        const String::CharBuffer<char> ascii = text.toAscii('?');
        m_bytes.insert(m_bytes.end(), ascii.get(), ascii.get() + ascii.getLength());
        m_bytes.push_back(0);
    }
    void units(const String& text) {
        for (char16_t unit : text)
            u16(unit);
    }
    void put32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

constexpr uint32_t HAS_LINK_INFO = 0x2;
constexpr uint32_t HAS_NAME = 0x4;
constexpr uint32_t IS_UNICODE = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t SW_SHOWNORMAL = 1;

std::vector<uint8_t> shellLinkBytes(const Io::Path& target, const String& description) {
    const String native = target.nativeStr();
    LinkBytes link;
    link.u32(0x4c);
    link.bytes({0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
    link.u32(HAS_LINK_INFO | HAS_NAME | IS_UNICODE);
    // what the link object takes from the target when it exists
    const bool exists = Io::fileExists(target);
    link.u32(exists ? FILE_ATTRIBUTE_ARCHIVE : 0);
    for (Io::TimeStampType type : {Io::CREATION, Io::LAST_ACCESS, Io::LAST_WRITE}) {
        const Optional<Io::TimeStamp> time = exists ? Io::getFileTimeStamp(target, type) : Optional<Io::TimeStamp>();
        link.u64(time ? time->value : 0);
    }
    const int64_t size = exists ? Io::fileSize(target) : 0;
    link.u32(size > 0 ? uint32_t(size) : 0);
    link.u32(0);             // icon index
    link.u32(SW_SHOWNORMAL);
    link.u16(0);             // hot key
    link.u16(0);
    link.u32(0);
    link.u32(0);

    // link information with the Unicode offsets (header of 0x24 bytes)
    const size_t info = link.size();
    link.u32(0); // size, filled in below
    link.u32(0x24);
    link.u32(VOLUME_ID_AND_LOCAL_BASE_PATH);
    const size_t offsets = link.size();
    for (int i = 0; i < 6; ++i)
        link.u32(0);
    const auto here = [&] { return uint32_t(link.size() - info); };
    link.put32(offsets, here()); // volume id: a fixed drive without a label
    link.u32(0x11);
    link.u32(DRIVE_FIXED);
    link.u32(0);
    link.u32(0x10);
    link.bytes({0});
    link.put32(offsets + 4, here());
    link.ansiz(native);
    link.put32(offsets + 12, here()); // the common path suffix, empty
    link.bytes({0});
    link.put32(offsets + 16, here());
    link.units(native);
    link.u16(0);
    link.put32(offsets + 20, here());
    link.u16(0);
    link.put32(info, here());

    link.u16(uint32_t(description.getLength()));
    link.units(description);
    link.u32(0); // the extra data ends at once
    return link.get();
}

std::atomic<int64_t> g_associationNotices{0};

} // namespace

Expected<Io::Path, String> createDesktopShortcut(const Io::Path& target, const Io::Path& linkPath,
                                                 const String& description) {
    const Io::Path file(linkPath.genericStr() + u".lnk");
    const String failed = u"Failed to create a link";
    // the file's counted strings hold 16-bit counts, as the link object's limits keep them
    if (description.getLength() > 0xffff || target.nativeStr().getLength() > 0x7fff)
        return Unexpected(failed);
    try {
        const std::vector<uint8_t> bytes = shellLinkBytes(target, description);
        Io::writeBinaryFile(file, ArrayView<const uint8_t>(bytes.data(), bytes.size()));
    } catch (const Exception&) {
        return Unexpected(failed);
    }
    return file;
}

bool isProcessRunning(const String& name) {
    String wanted = name;
    wanted.toLowerCase();
    for (String running : listRunningProcesses()) {
        running.toLowerCase();
        if (running == wanted)
            return true;
    }
    return false;
}

void notifyAssociationsChanged() { g_associationNotices.fetch_add(1, std::memory_order_relaxed); }

int64_t associationChangeNotifications() { return g_associationNotices.load(std::memory_order_relaxed); }

bool attachParentConsole() {
    if (!Console::attachParentConsole())
        return false;
    // reopening the standard streams on the console: the closed ones get the terminal or /dev/null
    Console::allocateConsole();
    return true;
}

bool allocateConsole() { return Console::allocateConsole(); }

bool hasStandardOutput() { return Console::hasStandardOutput(); }

void parseProcessCommandLine(CommandLine::Parser& parser) {
    const Stack<String> arguments = WinApi::getProcessArguments();
    std::vector<String::CharBuffer<wchar_t>> wide;
    std::vector<const wchar_t*> vector;
    for (const String& argument : arguments)
        wide.push_back(argument.toWide());
    for (const auto& argument : wide)
        vector.push_back(argument.get());
    parser.parseInput(CommandLine::Parser::wrapInputWindows(int(vector.size()), vector.data()));
}

} // namespace Ostrel
