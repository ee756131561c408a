#include "ostreldeploy/shared/installerlogger.h"

#include "ostreldeploy/shared/consoletext.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/containers/stringutils.h"
#include "ostrellib/io/appendstream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/standardpaths.h"

namespace Ostrel {

InstallerLogger::InstallerLogger() {
    const Expected<Io::Path, String> folder = Io::StandardPaths::ostrelData();
    if (!folder)
        return;
    try {
        // a fresh machine has no data folder yet, and its first run would go without a log
        Io::createDirs(*folder);
        auto stream = AutoPtr<Io::SharedAppendStream>(new Io::SharedAppendStream(*folder / String(u"DeployLog.txt")));
        static constexpr char kByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
        stream->writeIfEmpty(kByteOrderMark, sizeof kByteOrderMark);
        m_file.open(AutoPtr<Io::BinaryOutputStream>(std::move(stream)), Io::UTF8, Io::TextOutputStream::APPEND);
    } catch (const Exception&) {
        // no log, only the display
    }
}

InstallerLogger::~InstallerLogger() = default;

void InstallerLogger::log(const String& text, int32_t level) {
    display(text, level);
    if (!m_file.isOpen())
        return;
    try {
        // one write, so the message reaches the file whole behind its own timestamp
        m_file.write(Str::getTimestamp(TimestampFormat::DATE | TimestampFormat::TIME) + String(u" ") + text);
    } catch (const Exception&) {
        // what failed once would fail again, half-writing later messages: the file is given up
        try {
            m_file.close();
        } catch (const Exception&) {
        }
    }
}

void InstallerCliAndFileLogger::setStatus(const String&) {}

void InstallerCliAndFileLogger::display(const String& text, int32_t) { ConsoleText::writeError(text); }

} // namespace Ostrel
