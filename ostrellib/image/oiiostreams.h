#pragma once

// OpenImageIO's view of the library's streams and of memory. OpenImageIO takes a stream as an
// IOProxy set before the open; these proxies count positions from where the stream stood when the
// proxy was made, take the size by a seek to the end and back, and never let an exception reach
// OpenImageIO's codecs: a failing stream gives a short count or a failed seek, and its message is
// kept in error().

#include "ostrellib/common/api.h"
#include "ostrellib/common/autoptr.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/stack.h"

#include <OpenImageIO/filesystem.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Ostrel {

namespace Io {
class SeekableBinaryInputStream;
class SeekableBinaryOutputStream;
} // namespace Io

class OSTRELLIB_API SeekableBinaryInputStreamOiioAdapter : public OIIO::Filesystem::IOProxy {
public:
    // Measures the stream (seek to its end and back); the stream's errors pass through here.
    explicit SeekableBinaryInputStreamOiioAdapter(Io::SeekableBinaryInputStream& stream);

    const char* proxytype() const override { return "ostrelinput"; }
    int64_t tell() override { return m_pos; }
    bool seek(int64_t offset) override;
    size_t read(void* buffer, size_t size) override;
    size_t pread(void* buffer, size_t size, int64_t offset) override;
    size_t size() const override { return size_t(m_size); }

private:
    size_t readAt(void* buffer, size_t size, int64_t offset);

    Io::SeekableBinaryInputStream& m_stream;
    int64_t m_base = 0;
    int64_t m_size = 0;
    int64_t m_streamPos = 0; // where the stream stands, relative to m_base
    std::mutex m_mutex;
};

class OSTRELLIB_API SeekableBinaryOutputStreamOiioAdapter : public OIIO::Filesystem::IOProxy {
public:
    explicit SeekableBinaryOutputStreamOiioAdapter(Io::SeekableBinaryOutputStream& stream);

    const char* proxytype() const override { return "ostreloutput"; }
    int64_t tell() override { return m_pos; }
    bool seek(int64_t offset) override;
    size_t write(const void* data, size_t size) override;
    size_t pwrite(const void* data, size_t size, int64_t offset) override;
    size_t size() const override { return size_t(m_end); }
    // True once a write failed. Writes after a failure, and the failing one, are reported to the
    // plug-in as done (some drop a short count, the TIFF plug-in crashes on one), so the writer
    // asks here.
    bool failed() const { return m_failed; }

private:
    size_t writeAt(const void* data, size_t size, int64_t offset);

    Io::SeekableBinaryOutputStream& m_stream;
    int64_t m_base = 0;
    int64_t m_end = 0;
    int64_t m_streamPos = 0;
    bool m_failed = false;
    std::mutex m_mutex;
};

// A read proxy over bytes the caller keeps alive. Seeks outside 0 to the size fail with
// "Cannot seek past the stream end.".
OSTRELLIB_API AutoPtr<OIIO::Filesystem::IOProxy> getOiioInputStream(ArrayView<const std::byte> bytes);
// A write proxy that stores into target from its start, growing it as needed.
OSTRELLIB_API AutoPtr<OIIO::Filesystem::IOProxy> getOiioOutputStream(Stack<std::byte>& target);

} // namespace Ostrel
