/*
 * Drives the file, memory, array and forwarding streams through sequences of reads, put-backs,
 * seeks, writes and closes, and checks counts, contents, positions and exact exception texts.
 * Small counting and failing streams implement just the hooks below the base classes, so what
 * reaches them shows what the base or a helper handled itself. File tests share a fixture that
 * gives each test its own prefix and folder; the others keep their state in local variables. Steps
 * within a block depend on their order, because a stream carries its position, end flag and
 * put-back bytes from one step to the next.
 */
#include "ostrellib/io/arraystream.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/io/stream.h"

#include "ostrellib/common/exception.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Ostrel;
using namespace Ostrel::Io;
using Ostrel::Test::readText;
using Ostrel::Test::writeText;
using Ostrel::Test::messageOf;

Path P(const char16_t* text) { return Path(String(text)); }
// Takes host paths as UTF-8; a plain const char* also lands here through std::string.
Path P(const std::string& text) { return Path(String::fromUtf8(text.c_str())); }

// Delivers 0, 1, 2, ... up to `limit` bytes and counts what readImpl was asked.
class CountingInput : public BinaryInputStream {
public:
    explicit CountingInput(int64_t limit = 1000) : m_limit(limit) {}
    // Sizes requested of readImpl, in order. A read that the base refuses or serves from put-back
    // bytes leaves no entry.
    std::vector<int64_t> asked;

protected:
    int64_t readImpl(void* buffer, int64_t count) override {
        asked.push_back(count);
        int64_t n = 0;
        for (; n < count && m_next < m_limit; ++n)
            static_cast<uint8_t*>(buffer)[n] = uint8_t(m_next++);
        // Only a short read marks the end. With a limit of 6, reading exactly 6 bytes leaves eof()
        // false, and the next read returns 0 and sets it.
        if (n < count)
            m_end = true;
        return n;
    }
    bool eofImpl() const override { return m_end; }

private:
    int64_t m_limit;
    int64_t m_next = 0;
    bool m_end = false;
};

// Collects the bytes and counts the calls that get through, so a test can tell a skipped write
// from an empty one and see whether a helper flushed.
class CountingOutput : public BinaryOutputStream {
public:
    int writes = 0;
    int flushes = 0;
    std::vector<uint8_t> bytes;
    void flush() override { ++flushes; }

protected:
    void writeImpl(const void* data, int64_t count) override {
        ++writes;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    }
};

const char* kPutBackMessage = "Io::BinaryInputStream::putBack() - putting back more than acquired during the last read.";

TEST(StreamPutBack, SequencesOfTheBase) {
    {
        CountingInput in;
        uint8_t buffer[16];
        EXPECT_EQ(in.read(buffer, 0), 0);
        EXPECT_EQ(in.read(buffer, -3), 0);
        EXPECT_EQ(in.read(nullptr, 4), 0);
        // None of the three reads above acquired anything, so even one byte is too many to put
        // back. The empty list below shows that they never reached readImpl.
        EXPECT_EQ(messageOf([&] { in.putBack(buffer, 1); }), kPutBackMessage);
        EXPECT_TRUE(in.asked.empty());
    }
    {
        CountingInput in;
        uint8_t buffer[10];
        ASSERT_EQ(in.read(buffer, 10), 10);
        // Returns bytes 6 to 9. The next read of 10 takes these four first and asks the stream for
        // the remaining 6, hence {10, 6}.
        in.putBack(buffer + 6, 4);
        EXPECT_FALSE(in.eof());
        ASSERT_EQ(in.read(buffer, 10), 10);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10), (std::vector<uint8_t>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(in.asked, (std::vector<int64_t>{10, 6}));
        // drained: the next read goes straight to the stream
        ASSERT_EQ(in.read(buffer, 1), 1);
        EXPECT_EQ(buffer[0], 16);
    }
    {
        CountingInput in;
        uint8_t first[4], again[4];
        ASSERT_EQ(in.read(first, 4), 4);
        in.putBack(first, 4);
        ASSERT_EQ(in.read(again, 2), 2); // served from the put-back buffer
        // Bytes served from the put-back buffer can be returned again. The read of 4 then gets 0
        // to 3 complete, and readImpl has still been called just once.
        in.putBack(again, 2);
        ASSERT_EQ(in.read(again, 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(again, again + 4), std::vector<uint8_t>(first, first + 4));
        EXPECT_EQ(in.asked, (std::vector<int64_t>{4}));
    }
    {
        CountingInput in;
        uint8_t buffer[5];
        ASSERT_EQ(in.read(buffer, 4), 4);
        // Four bytes were acquired, so five are refused, and the refusal leaves the state alone:
        // the put-back of four that follows works.
        EXPECT_EQ(messageOf([&] { in.putBack(buffer, 5); }), kPutBackMessage);
        // a second put-back may not move before the buffer's start
        in.putBack(buffer, 4);
        EXPECT_EQ(messageOf([&] { in.putBack(buffer, 4); }), kPutBackMessage);
        // The refused put-back did no harm: four bytes come from the buffer and the fifth, 4, from
        // the stream.
        ASSERT_EQ(in.read(buffer, 5), 5);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    }
}

TEST(StreamPutBack, SeekablePutBackIsARelativeSeek) {
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryInputStream in(data, 10);
    uint8_t buffer[8];
    ASSERT_EQ(in.read(buffer, 6), 6);
    ASSERT_EQ(in.read(buffer, 2), 2);
    in.putBack(buffer, 5); // more than the last read: fine for a seekable stream
    // Position 6 + 2 = 8, moved back by 5, gives 3.
    EXPECT_EQ(in.tellg(), 3);
    // A null pointer or a count of 0 does nothing, so the position stays at 3.
    in.putBack(nullptr, 2);
    in.putBack(buffer, 0);
    EXPECT_EQ(in.tellg(), 3);
}

TEST(StreamForwarding, WrappersAndHelpers) {
    CountingOutput target;
    ForwardingBinaryOutputStream out(target);
    const uint8_t bytes[3] = {1, 2, 3};
    // An empty or null write stops before the target, whose call count stays 0.
    out.write(bytes, 0);
    out.write(nullptr, 3);
    EXPECT_EQ(target.writes, 0);
    out.write(bytes, 3);
    flush(out);
    EXPECT_EQ(target.bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(target.flushes, 1);

    CountingInput source(6);
    ForwardingBinaryInputStream in(source);
    uint8_t buffer[8];
    ASSERT_EQ(in.read(buffer, 3), 3);
    in.putBack(buffer + 1, 2); // lands in the source's own put-back buffer
    // Reads the source directly, not the wrapper. Bytes 0, 1, 2 were read and 1, 2 returned, so 1
    // comes first.
    ASSERT_EQ(source.read(buffer, 2), 2);
    EXPECT_EQ(buffer[0], 1);

    CountingInput shortSource(3);
    EXPECT_EQ(messageOf([&] { readRequired(shortSource, buffer, 4); }),
              "Could not extract the required number of bytes from the input stream");
    EXPECT_EQ(shortSource.read(buffer, 4), 0); // the three bytes stay consumed
}

TEST(StreamForwarding, ForwardStreamToReportsProgressPerPiece) {
    std::vector<int64_t> progress;
    // Receives the running total, not the size of the piece just copied.
    const Function<void(int64_t)> record = [&](int64_t total) { progress.push_back(total); };
    CountingOutput out;
    // Gives the empty stream a real address, so this is a stream of length 0 and not one without
    // memory.
    const uint8_t none = 0;
    MemoryInputStream empty(&none, 0);
    EXPECT_EQ(forwardStreamTo(empty, out, record), 0);
    EXPECT_TRUE(progress.empty());

    std::vector<uint8_t> data(150000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31);
    MemoryInputStream in(data.data(), int64_t(data.size()));
    EXPECT_EQ(forwardStreamTo(in, out, record), 150000);
    // Pieces of 65536, 65536 and 18928 bytes, reported as running totals.
    EXPECT_EQ(progress, (std::vector<int64_t>{65536, 131072, 150000}));
    EXPECT_EQ(out.bytes, data);
    // Flushing is left to the caller.
    EXPECT_EQ(out.flushes, 0);
}

// Delivers bytes, then fails.
class FailingInput : public BinaryInputStream {
protected:
    int64_t readImpl(void* buffer, int64_t count) override {
        // The limit is checked before a piece is delivered, so the total may pass it. Asked for
        // 65536 bytes at a time, this delivers twice, reaching 131072, and throws on the third
        // call.
        if (m_sent >= 100000)
            throw Exception(String(u"network gone"));
        std::memset(buffer, 'x', size_t(count));
        m_sent += count;
        return count;
    }
    bool eofImpl() const override { return false; }

private:
    int64_t m_sent = 0;
};

TEST(StreamForwarding, ForwardStreamToFileCleansUpOnlyWhatItWrote) {
    Ostrel::Test::TempFolder folder;
    const std::string target = folder / "download.bin";
    FailingInput failing;
    // The input fails after some bytes were delivered; the partial file must be gone while the
    // input's own exception still comes through.
    EXPECT_EQ(messageOf([&] { forwardStreamToFile(failing, P(target)); }), "network gone");
    EXPECT_FALSE(fs::exists(target));

    const std::string data(200000, 'd');
    MemoryInputStream in(data.data(), int64_t(data.size()));
    EXPECT_EQ(forwardStreamToFile(in, P(target)), 200000);
    EXPECT_EQ(readText(target), data);

    // a target that cannot be opened is left alone
    writeText(folder / "ro.bin", "precious");
    ::chmod((folder / "ro.bin").c_str(), 0444);
    // A fresh stream, since the first one has been read to its end.
    MemoryInputStream again(data.data(), int64_t(data.size()));
    EXPECT_EQ(messageOf([&] { forwardStreamToFile(again, P(folder / "ro.bin")); }),
              "Cannot open/read/write file '" + folder.path() + "/ro.bin'");
    EXPECT_EQ(readText(folder / "ro.bin"), "precious");

    // data that never reaches the disk is an error, not a success
    MemoryInputStream small(data.data(), 100);
    // /dev/full can be opened but fails writes for lack of space. The loss shows up at closing, so
    // the helper has to check the close before it returns a count.
    EXPECT_EQ(messageOf([&] { forwardStreamToFile(small, P(u"/dev/full")); }), "Failed to close the file: \\dev\\full");
    // Clean-up after the failed close must leave the device in place.
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Each test gets new instances of both members, so file names such as a.bin can be reused between
// tests.
class FileStreams : public ::testing::Test {
protected:
    Ostrel::Test::ScopedPrefix prefix;
    Ostrel::Test::TempFolder folder;
    std::string file(const char* name) const { return folder / name; }
};

TEST_F(FileStreams, ReadWriteSeekAndSize) {
    {
        FileOutputStream out(P(file("a.bin")), {});
        out.write("0123456789", 10);
        EXPECT_EQ(out.tellp(), 10);
        // Overwrites in place: only the byte at 2 changes and the rest of the ten stay.
        out.seekpImpl(2, FROM_BEGINNING);
        out.write("x", 1);
        out.close();
    }
    EXPECT_EQ(readText(file("a.bin")), "01x3456789");
    {
        // Appending starts at the existing size, 10. There is no close() here; the destructor at
        // the end of the block has to bring the byte to disk before the file is read.
        FileOutputStream append(P(file("a.bin")), FileOutputStream::APPEND);
        EXPECT_EQ(append.tellp(), 10);
        append.write("!", 1);
    }
    EXPECT_EQ(readText(file("a.bin")), "01x3456789!");

    FileInputStream in(P(file("a.bin")));
    char buffer[32];
    EXPECT_EQ(in.read(buffer, 4), 4);
    EXPECT_EQ(in.tellg(), 4);
    in.putBack(buffer, 3);
    EXPECT_EQ(in.tellg(), 1);
    // The size is 11, so -2 from the end is position 9 and two bytes are left, "9!". Asking for 32
    // makes the read short, which sets eof().
    in.seekgImpl(-2, FROM_END);
    EXPECT_EQ(in.read(buffer, 32), 2);
    EXPECT_EQ(std::string(buffer, 2), "9!");
    EXPECT_TRUE(in.eof());
    in.seekgImpl(11, FROM_BEGINNING); // the size itself is fine
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.read(buffer, 1), 0);
    const std::string access = "Cannot open/read/write file '" + file("a.bin") + "'";
    // One past the size and one before the start are both refused, with the same text as a failed
    // open.
    EXPECT_EQ(messageOf([&] { in.seekgImpl(12, FROM_BEGINNING); }), access);
    EXPECT_EQ(messageOf([&] { in.seekgImpl(-1, FROM_BEGINNING); }), access);
    // The value is no valid origin. The expected text contains a source path and line number as
    // fixed characters, so it must match literally.
    EXPECT_EQ(messageOf([&] { in.seekgImpl(0, SeekOrigin(3)); }), "STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(394)");

    {
        // Opening without APPEND empties the file, even though nothing is written; the size check
        // after the block relies on that.
        FileOutputStream truncate(P(file("a.bin")), {});
        EXPECT_EQ(messageOf([&] { truncate.seekpImpl(0, SeekOrigin(7)); }),
                  "STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(347)");
    }
    EXPECT_EQ(fs::file_size(file("a.bin")), 0u);
}

TEST_F(FileStreams, OpeningMessagesAndStates) {
    writeText(file("one.txt"), "1");
    writeText(file("two.txt"), "2");
    EXPECT_EQ(messageOf([] { FileInputStream in(P(u"C:\\temp\\none.txt")); }),
              "Cannot open/read/write file 'C:/temp/none.txt'");
    EXPECT_EQ(messageOf([&] { FileInputStream in(P(folder.path())); }),
              "Cannot open/read/write file '" + folder.path() + "'");

    FileInputStream in(P(file("one.txt")));
    const std::string one = fs::path(file("one.txt")).string(), two = file("two.txt");
    // The "already opened" message shows paths with backslashes, unlike the access message, which
    // uses "/". The text is taken by value, so the caller's copy stays as it was.
    auto windows = [](std::string text) {
        for (char& ch : text)
            if (ch == '/')
                ch = '\\';
        return text;
    };
    EXPECT_EQ(messageOf([&] { in.open(P(two)); }),
              "Opening an instance of FileStream that has already been opened. Current file name: " + windows(one) +
                  " Requested file name: " + windows(two));
    // The refused open leaves the stream on one.txt, where it can still be read.
    char c = 0;
    EXPECT_EQ(in.read(&c, 1), 1);
    EXPECT_EQ(c, '1');

    // Moving carries the position along: one byte was read, so moved reports 1, and the source
    // counts as closed.
    FileInputStream moved(std::move(in));
    EXPECT_FALSE(in.isOpen());
    EXPECT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.tellg(), 1);
    moved.seekgImpl(0, FROM_BEGINNING);
    EXPECT_EQ(moved.read(&c, 1), 1);
    FileInputStream assigned(P(two));
    // The target is already open on two.txt. Assignment replaces that file instead of raising the
    // "already opened" error, as fileName() shows.
    assigned = std::move(moved);
    EXPECT_FALSE(moved.isOpen());
    EXPECT_EQ(assigned.fileName().genericStr().toUtf8().get(), one);

    const std::string notOpened = "FileInputStream has not been opened.";
    FileInputStream closed;
    // close() has a text of its own; the calls below share notOpened.
    EXPECT_EQ(messageOf([&] { closed.close(); }), "FileStream has not been opened.");
    EXPECT_EQ(messageOf([&] { closed.fileName(); }), notOpened);
    EXPECT_EQ(messageOf([&] { closed.read(&c, 1); }), notOpened);
    EXPECT_EQ(messageOf([&] { closed.tellg(); }), notOpened);
    EXPECT_EQ(messageOf([&] { closed.seekgImpl(0, FROM_BEGINNING); }), notOpened);
    FileOutputStream closedOut;
    EXPECT_EQ(messageOf([&] { closedOut.write(&c, 1); }), notOpened);
    EXPECT_EQ(messageOf([&] { closedOut.flush(); }), notOpened);

    writeText(file("ro.txt"), "keep");
    ::chmod(file("ro.txt").c_str(), 0444);
    EXPECT_EQ(messageOf([&] { FileOutputStream out(P(file("ro.txt")), {}); }),
              "Cannot open/read/write file '" + file("ro.txt") + "'");
    // The open without APPEND would have emptied the file, so its unchanged text shows that the
    // failure came before any truncation.
    EXPECT_EQ(readText(file("ro.txt")), "keep");
}

TEST_F(FileStreams, ReadAndCloseErrorsAreReported) {
    // the loopback device has no speed: reading it fails, which must be an error and never an
    // endless "not at the end yet" loop
    const char* failing = "/sys/class/net/lo/speed";
    if (fs::exists(failing)) {
        FileInputStream speed(P(failing));
        char buffer[16];
        const std::string access = std::string("Cannot open/read/write file '") + failing + "'";
        EXPECT_EQ(messageOf([&] { speed.read(buffer, 16); }), access);
        CountingOutput sink;
        // Rewinds so that the copy below starts afresh and meets the read error itself.
        speed.seekgImpl(0, FROM_BEGINNING);
        EXPECT_EQ(messageOf([&] { forwardStreamTo(speed, sink); }), access);
    } else {
        // A missing file fails the test instead of skipping it, so the check cannot drop out
        // unnoticed.
        ADD_FAILURE() << failing << " is missing: no file whose reads fail";
    }

    FileOutputStream full(P(u"/dev/full"), {});
    // The write itself raises nothing; the error appears at close().
    full.write("x", 1);
    EXPECT_EQ(messageOf([&] { full.close(); }), "Failed to close the file: \\dev\\full");
    // A close that throws still leaves the stream closed.
    EXPECT_FALSE(full.isOpen());
}

TEST(MemoryStreams, InputBoundsAndEnd) {
    const uint8_t data[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    MemoryInputStream in(data, 10);
    uint8_t buffer[16];
    EXPECT_EQ(in.read(buffer, 16), 10);
    EXPECT_TRUE(in.eof());
    in.seekgImpl(0, FROM_BEGINNING);
    EXPECT_FALSE(in.eof());
    // Position 10 - 3 = 7, so three bytes remain of the 16 asked for.
    in.seekgImpl(-3, FROM_END);
    EXPECT_EQ(in.read(buffer, 16), 3);
    in.seekgImpl(10, FROM_BEGINNING);
    const char* outside = "MemoryInputStream: seeking outside memory boundaries.";
    EXPECT_EQ(messageOf([&] { in.seekgImpl(11, FROM_BEGINNING); }), outside);
    EXPECT_EQ(messageOf([&] { in.seekgImpl(-1, FROM_BEGINNING); }), outside);
    // The position is 10 here, and adding it to the largest 64-bit value would overflow. The
    // bounds check has to refuse this without relying on that sum.
    EXPECT_EQ(messageOf([&] { in.seekgImpl(std::numeric_limits<int64_t>::max(), FROM_CURRENT); }), outside);
    EXPECT_EQ(messageOf([&] { in.seekgImpl(0, SeekOrigin(5)); }), "STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(764)");
    // The refused seeks did not move the position.
    EXPECT_EQ(in.tellg(), 10);

    const char* uninitialised = "Using uninitialized MemoryInputStream";
    MemoryInputStream none;
    EXPECT_EQ(messageOf([&] { none.tellg(); }), uninitialised);
    EXPECT_EQ(messageOf([&] { none.read(buffer, 1); }), uninitialised);
    EXPECT_EQ(messageOf([&] { none.eof(); }), uninitialised);
    EXPECT_EQ(messageOf([&] { none.seekgImpl(0, FROM_BEGINNING); }), uninitialised);
    // set() makes a default-constructed stream usable; the calls before it throw.
    none.set(data, 2);
    EXPECT_EQ(none.read(buffer, 5), 2);
}

TEST(MemoryStreams, FullOutputStoresWhatFits) {
    uint8_t buffer[8] = {};
    MemoryOutputStream out(buffer, 8);
    out.write("abcde", 5);
    // Only three of the five bytes fit: "fgh" is stored and "ij" is dropped without an exception.
    // A caller can notice this from tellp(), which stops at 8.
    EXPECT_NO_THROW(out.write("fghij", 5));
    EXPECT_EQ(out.tellp(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "abcdefgh");
    EXPECT_NO_THROW(out.write("z", 1));
    EXPECT_EQ(out.tellp(), 8);
    // 8 - 8 = 0. A full stream can be written again after seeking back.
    out.seekpImpl(-8, FROM_END);
    out.write("A", 1);
    EXPECT_EQ(buffer[0], 'A');
    const char* outside = "MemoryOutputStream: seeking outside memory boundaries.";
    EXPECT_EQ(messageOf([&] { out.seekpImpl(9, FROM_BEGINNING); }), outside);
    // One byte was written from the start, so the position is 1 and -2 would lead to -1.
    EXPECT_EQ(messageOf([&] { out.seekpImpl(-2, FROM_CURRENT); }), outside);
    EXPECT_EQ(messageOf([&] { out.seekpImpl(0, SeekOrigin(3)); }), "STOP@c:\\ostrel\\src\\ostrellib\\io\\stream.cpp(815)");

    const char* uninitialised = "Using uninitialized MemoryOutputStream";
    // Null memory is refused by the constructor itself, while a default-constructed stream throws
    // at its first use.
    EXPECT_EQ(messageOf([] { MemoryOutputStream bad(nullptr, 4); }), uninitialised);
    MemoryOutputStream none;
    EXPECT_EQ(messageOf([&] { none.write("x", 1); }), uninitialised);
    EXPECT_EQ(messageOf([&] { none.tellp(); }), uninitialised);
    EXPECT_EQ(messageOf([&] { none.seekpImpl(0, FROM_BEGINNING); }), uninitialised);
}

TEST(ArrayStreams, OutputGrowsAndSeeksFromTheEndBackwards) {
    ArrayOutputStream out;
    EXPECT_EQ(out.data().data, nullptr);
    EXPECT_EQ(out.data().count, 0);
    out.write("abcd", 4);
    // The offset counts backwards from the end, so 4 - 1 = 3. The file and memory streams take a
    // negative offset for this.
    out.seekpImpl(1, FROM_END); // size - 1
    EXPECT_EQ(out.tellp(), 3);
    // Replaces "d" and adds one byte, so the array grows from 4 to 5.
    out.write("XY", 2);
    const ArrayView<const uint8_t> bytes = out.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data), size_t(bytes.count)), "abcXY");

    out.seekpImpl(3, FROM_CURRENT); // past the end: the gap reads as zeros
    out.write("!", 1);
    // Position 5 + 3 = 8, so the "!" makes the size 9. The length is given explicitly because the
    // expected text contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data().data), size_t(out.data().count)),
              std::string("abcXY\0\0\0!", 9));
    EXPECT_EQ(messageOf([&] { out.seekpImpl(0, SeekOrigin(4)); }),
              "STOP@c:\\ostrel\\src\\ostrellib\\io\\arrayoutputstream.cpp(41)");
}

TEST(ArrayStreams, OutputNeverWritesOutsideItsArray) {
    ArrayOutputStream out;
    out.write("abc", 3);
    const char* outside = "ArrayOutputStream: writing outside the array's limits.";
    // Leads to 3 - 10 = -7. The seek accepts this, and the write is what refuses it.
    out.seekpImpl(-10, FROM_CURRENT);
    EXPECT_EQ(messageOf([&] { out.write("x", 1); }), outside);
    // 2147483646 + 4 is above 2147483647, the largest 32-bit count.
    out.seekpImpl(int64_t(std::numeric_limits<int32_t>::max()) - 1, FROM_BEGINNING);
    EXPECT_EQ(messageOf([&] { out.write("wrap", 4); }), outside); // the end would wrap a 32-bit count
    // Here even a 64-bit sum of position and length would overflow.
    out.seekpImpl(std::numeric_limits<int64_t>::max(), FROM_BEGINNING);
    EXPECT_EQ(messageOf([&] { out.write("x", 1); }), outside);
    // The refused writes neither grew nor shortened the array.
    EXPECT_EQ(out.data().count, 3);
}

TEST(ArrayStreams, InputOwnsItsArray) {
    // The array is a temporary that ends with this statement, so the stream has to keep the
    // elements itself for the read below.
    ArrayInputStream<> in(Array<uint8_t, HeapAllocator, int64_t>{1, 2, 3});
    uint8_t buffer[8];
    EXPECT_EQ(in.read(buffer, 8), 3);
    EXPECT_EQ(buffer[2], 3);
    // An empty array counts as no memory at all: reading throws, whereas a MemoryInputStream of
    // length 0 at a real address can be forwarded as empty.
    ArrayInputStream<> empty(Array<uint8_t, HeapAllocator, int64_t>{});
    EXPECT_EQ(messageOf([&] { empty.read(buffer, 1); }), "Using uninitialized MemoryInputStream");
}

} // namespace
