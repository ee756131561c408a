// Writers that cannot get their bytes onto the disk must say so: on a full disk (/dev/full) and over
// a file size limit (in a child process that ignores SIGXFSZ, so that writing past the limit fails
// with EFBIG instead of killing the process). The small cases fit the C runtime's buffer, so only
// an explicit close can hear of the failure.

#include "ostrellib/common/exception.h"
#include "ostrellib/io/csv.h"
#include "ostrellib/io/deflatestream.h"
#include "ostrellib/io/textstream.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Ostrel;
using namespace Ostrel::Io;
using namespace Ostrel::Test;

constexpr rlim_t kSizeLimit = 512;

String randomText(size_t units) {
    std::u16string text;
    uint32_t state = 99;
    for (size_t i = 0; i < units; ++i) {
        state = state * 1103515245u + 12345u;
        text += char16_t(u'!' + (state >> 16) % 90);
    }
    return String(text.c_str());
}

Bytes randomBytes(size_t count) {
    Bytes out(count);
    uint32_t state = 7;
    for (uint8_t& byte : out) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 23);
    }
    return out;
}

struct Writer {
    const char* name;
    std::function<void(const Path&)> write;
};

const Writer kWriters[] = {
    {"deflate, small",
     [](const Path& path) {
         const Bytes data = randomBytes(2000); // compresses to more than the size limit
         DeflateOutputStream out(path);
         out.write(data.data(), int64_t(data.size()));
         out.close();
     }},
    {"deflate, large",
     [](const Path& path) {
         const Bytes data = randomBytes(3 << 20);
         DeflateOutputStream out(path);
         out.write(data.data(), int64_t(data.size()));
         out.close();
     }},
    {"text, small",
     [](const Path& path) {
         TextOutputStream out(path, UTF8, TextOutputStream::WRITE_BYTE_ORDER_MARK);
         out.write(randomText(1000));
         out.close();
     }},
    {"text, large",
     [](const Path& path) {
         TextOutputStream out(path, UTF16_LITTLE_ENDIAN);
         out.write(randomText(1 << 20));
         out.close();
     }},
    {"csv row",
     [](const Path& path) {
         CsvWriter out(path);
         const String fields[] = {randomText(700), String(u"b")};
         out.write(ArrayView<const String>(fields, 2));
     }},
};

TEST(FullDisk, WritersThrowOnDevFull) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        EXPECT_THROW(writer.write(hostPath("/dev/full")), Exception);
    }
}

TEST(FullDisk, WritersThrowOverAFileSizeLimit) {
    TempFolder folder;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string file = folder / "limited.out";
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kSizeLimit, kSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            try {
                writer.write(hostPath(file));
            } catch (const Exception&) {
                ::_exit(0);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(1); // the failure went unreported
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child did not exit (signal " << WTERMSIG(status) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no exception, 2: not an Ostrel::Exception";
        EXPECT_EQ(readBytes(file).size(), size_t(kSizeLimit)) << "the limit was reached";
    }
}

} // namespace
