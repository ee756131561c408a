#pragma once

// Ostrel::Io::SharedAppendStream: an output stream over a file that several processes append to at
// once, such as a log kept across runs. Each write is one unbuffered append at the end of the file:
// it has reached the file when write returns, and another process's text never lands inside it.
// writeIfEmpty decides under an exclusive lock on the file, so that of several processes opening
// a new file at once exactly one writes the header.
//
//     SharedAppendStream log(folder / u"DeployLog.txt");          // created when missing
//     log.writeIfEmpty("\xEF\xBB\xBF", 3);                         // one byte-order mark
//     TextOutputStream text(AutoPtr<BinaryOutputStream>(...), UTF8);
//
// Opening and writing failures throw Exception::fileAccess of the path (a read-only file, a folder,
// a full disk, the process's file-size limit). flush has nothing to do.

#include "ostrellib/common/api.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/stream.h"

#include <cstdint>

namespace Ostrel::Host {
struct AppendFile;
} // namespace Ostrel::Host

namespace Ostrel::Io {

class OSTRELLIB_API SharedAppendStream : public BinaryOutputStream {
public:
    explicit SharedAppendStream(const Path& path);
    ~SharedAppendStream() override;

    void flush() override {}
    // Appends the bytes when the file is an empty regular file, under the file's exclusive lock;
    // true when it did.
    bool writeIfEmpty(const void* data, int64_t count);

protected:
    void writeImpl(const void* data, int64_t count) override;

private:
    Path m_path;
    Host::AppendFile* m_file = nullptr;
};

} // namespace Ostrel::Io
