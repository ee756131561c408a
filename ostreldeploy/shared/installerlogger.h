#pragma once

// Ostrel::InstallerLogger: the setup engine's log. Every message goes to a display that depends on
// the mode and, behind the local date and time and one blank, to "DeployLog.txt" in the product's
// data folder, which grows across runs and starts with a UTF-8 byte-order mark. No line break is
// added: messages that end a line carry their own "\n".
//
//     InstallerCliAndFileLogger logger;                      // opens (or creates) the log
//     logger.log(u"All components will just be unpacked\n", 0);
//
// The log is shared between processes: each message is one append that has reached the file when
// log returns, and the mark is decided under the file's exclusive lock, so setups running at once
// write one mark and whole messages. A log that cannot be opened costs only the file; a write that
// fails (a full disk, a size limit) ends the file's use for this logger, and messages are still
// displayed: the log never stops a run. Line ends reach the file as CR LF (the text stream's).
//
// A logger is used by one thread at a time.

#include "ostrellib/common/object.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/textstream.h"

#include <cstdint>

namespace Ostrel {

class InstallerLogger : public Polymorphic {
public:
    InstallerLogger();
    ~InstallerLogger() override;
    InstallerLogger(const InstallerLogger&) = delete;
    InstallerLogger& operator=(const InstallerLogger&) = delete;

    // A transient status text (download progress) that replaces the previous one; not logged.
    virtual void setStatus(const String& text) = 0;
    // Whether setStatus shows anything; callers ask before they build a status text.
    virtual bool showsStatus() const = 0;
    // Shows one message: level 0 information, 1 warning, 2 error.
    virtual void display(const String& text, int32_t level) = 0;

    // display, then the timestamp, a blank and the text to the file while it is in use.
    void log(const String& text, int32_t level);

    // Whether messages still go to the file.
    bool hasFile() const { return m_file.isOpen(); }

private:
    Io::TextOutputStream m_file;
};

// The command-line form: messages go to standard error unchanged, whatever their level.
class InstallerCliAndFileLogger : public InstallerLogger {
public:
    void setStatus(const String& text) override;
    bool showsStatus() const override { return false; }
    void display(const String& text, int32_t level) override;
};

} // namespace Ostrel
