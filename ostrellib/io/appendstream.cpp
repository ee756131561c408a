/*
 * Turns failures reported by the host's append-file functions into exceptions that name the path,
 * and ties the open file to the stream's lifetime.
 */
#include "ostrellib/io/appendstream.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/platform/host/appendfile.h"

namespace Ostrel::Io {

SharedAppendStream::SharedAppendStream(const Path& path) : m_path(path) {
    m_file = Host::openAppendFile(Detail::hostText(path));
    // Throwing here skips the destructor, so closeAppendFile gets no null from a failed open.
    if (!m_file)
        throw Exception::fileAccess(path);
}

SharedAppendStream::~SharedAppendStream() { Host::closeAppendFile(m_file); }

bool SharedAppendStream::writeIfEmpty(const void* data, int64_t count) {
    bool written = false;
    // A false result means failure; a file that already had content leaves written false without
    // throwing.
    if (!Host::appendIfEmpty(*m_file, data, count, written))
        throw Exception::fileAccess(m_path);
    return written;
}

void SharedAppendStream::writeImpl(const void* data, int64_t count) {
    if (!Host::appendToFile(*m_file, data, count))
        throw Exception::fileAccess(m_path);
}

} // namespace Ostrel::Io
