// The 256-bit hash and MD5 against Python's hashlib, and UUIDs read back by Python's uuid module.

#include "ostrellib/utility/hashes.h"

#include "ostrellib/io/path.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"
#include "tests/support/unprivileged.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Ostrel::String;
using Ostrel::Test::TempFolder;
using Ostrel::Test::utf8;
using Bytes = std::vector<uint8_t>;

// The Path argument selects the file form of getMd5AsString; a plain character pointer would be
// hashed as text.
Ostrel::Io::Path hostPath(const std::string& path) { return Ostrel::Io::Path(String::fromUtf8(path.c_str())); }

// One line per input: its hashlib.sha256 digest with each 4-byte group reversed, a blank, its
// hashlib.md5 digest. The inputs travel as one file of 8-byte little-endian lengths and bytes.
std::vector<std::pair<std::string, std::string>> pythonDigests(const std::vector<Bytes>& inputs) {
    // The folder has to outlive the Python run, which reads the inputs from it.
    TempFolder folder;
    std::ofstream out(folder / "inputs", std::ios::binary);
    for (const Bytes& input : inputs) {
        // The length goes out in the byte order of the host, so this agrees with the '<Q' of the
        // script on a little-endian machine. An empty input still leaves its 8 length bytes and
        // therefore gets its own output line.
        const uint64_t size = input.size();
        out.write(reinterpret_cast<const char*>(&size), 8);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    // Closing flushes the stream; without it Python could read a file that lacks its last bytes.
    out.close();
    const std::string script = R"(import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
at = 0
while at < len(data):
    (size,) = struct.unpack_from('<Q', data, at)
    at += 8
    piece = data[at:at + size]
    at += size
    digest = hashlib.sha256(piece).digest()
    reordered = b''.join(digest[i:i + 4][::-1] for i in range(0, 32, 4))
    print(reordered.hex(), hashlib.md5(piece).hexdigest())
)";
    std::string output;
    // ASSERT_EQ can't be used in a function that returns a value. After a failed run the list may
    // be too short, so callers compare its size with their inputs before they index it.
    EXPECT_EQ(Ostrel::Test::runPython(folder.path(), script, "'" + (folder / "inputs") + "'", &output), 0) << output;
    std::vector<std::pair<std::string, std::string>> digests;
    std::istringstream lines(output);
    std::string sha, md5;
    while (lines >> sha >> md5)
        digests.emplace_back(sha, md5);
    return digests;
}

// The same size and seed give the same bytes on every run, because the standard fixes the sequence
// of mt19937. The low 8 bits of each 32-bit number are kept.
Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(engine());
    return bytes;
}

// Every length 0 to 200 (one and two padding blocks, both sides of 55, 56, 63, 64), 1 MiB and
// random data of random lengths.
std::vector<Bytes> hashInputs() {
    std::vector<Bytes> inputs;
    // Padding adds one marker byte and an 8-byte length to blocks of 64. A tail of 55 bytes fills
    // one block exactly (55 + 1 + 8 = 64), while 56 needs a second one. Index and length are equal
    // for these 201 inputs, so the 1 MiB input that follows has index 201.
    for (size_t length = 0; length <= 200; ++length)
        inputs.push_back(randomBytes(length, uint32_t(length)));
    inputs.push_back(randomBytes(1 << 20, 1000));
    std::mt19937 engine(7);
    for (uint32_t i = 0; i < 20; ++i)
        inputs.push_back(randomBytes(engine() % 100'000, 2000 + i));
    return inputs;
}

String text(const char* ascii) { return String::fromAscii(ascii); }

// Restores the automatic choice of the compression function.
struct Hash256PathScope {
    // Runs on early exits too, so a failed ASSERT can't leave a forced path to the tests that
    // follow.
    ~Hash256PathScope() { Ostrel::Detail::setHash256Path(Ostrel::Detail::Hash256Path::AUTOMATIC); }
};

TEST(Hash256, AbcVectorInBothForms) {
    // The digest is SHA-256 with the bytes of each 4-byte group reversed: the standard value for
    // "abc" begins ba7816bf, which becomes bf1678ba here.
    EXPECT_EQ(Ostrel::getOstrelHash256AsString("abc"), text("bf1678baeacf018fde4041412322ae5da36103b09c7a179661ff10b4ad1500f2"));
    const Ostrel::Array<uint8_t> binary = Ostrel::getOstrelHash256AsBinary("abc", 3);
    ASSERT_EQ(binary.size, 32);
    EXPECT_EQ(binary[0], 0xbf);
    EXPECT_EQ(binary[3], 0xba);
    EXPECT_EQ(binary[31], 0xf2);
    // An empty text and a null pointer with length 0 both mean no bytes, so they must give the
    // same digest.
    EXPECT_EQ(Ostrel::getOstrelHash256AsString(""), Ostrel::getOstrelHash256AsString(nullptr, 0));
}

TEST(Hash256, MatchesPythonOnBothCompressionPaths) {
    const std::vector<Bytes> inputs = hashInputs();
    const auto expected = pythonDigests(inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    // Declared before the first setHash256Path call, so the automatic choice returns however the
    // test ends.
    Hash256PathScope restore;
    std::vector<Ostrel::Detail::Hash256Path> paths = {Ostrel::Detail::Hash256Path::PORTABLE};
    // The call answers whether the path can be used on this processor, and it also selects it. The
    // loop below therefore sets the path again before it hashes, starting with the portable one.
    if (Ostrel::Detail::setHash256Path(Ostrel::Detail::Hash256Path::SHA_EXTENSIONS))
        paths.push_back(Ostrel::Detail::Hash256Path::SHA_EXTENSIONS);
    else
        std::printf("this processor has no SHA extensions: the portable path only\n");
    for (const auto path : paths) {
        ASSERT_TRUE(Ostrel::Detail::setHash256Path(path));
        SCOPED_TRACE(path == Ostrel::Detail::Hash256Path::PORTABLE ? "portable" : "SHA extensions");
        for (size_t i = 0; i < inputs.size(); ++i) {
            const Bytes& input = inputs[i];
            ASSERT_EQ(utf8(Ostrel::getOstrelHash256AsString(input.data(), int(input.size()))), expected[i].first)
                << "length " << input.size();
            const Ostrel::Array<uint8_t> binary = Ostrel::getOstrelHash256AsBinary(input.data(), int(input.size()));
            ASSERT_EQ(binary.size, 32);
            // Two hex digits make one byte: b = 1 takes characters 2 and 3 of the expected text.
            // This ties the binary form to Python as well, not just to the text form.
            for (int b = 0; b < 32; ++b)
                ASSERT_EQ(binary[b], std::stoi(expected[i].first.substr(2 * size_t(b), 2), nullptr, 16));
        }
        // From an odd address: the blocks are read without alignment.
        const Bytes& large = inputs[201];
        // One spare byte in front moves the data to an address one past the start of the
        // allocation, with the content unchanged, so the digest must still be that of input 201.
        Bytes shifted(large.size() + 1);
        std::memcpy(shifted.data() + 1, large.data(), large.size());
        EXPECT_EQ(utf8(Ostrel::getOstrelHash256AsString(shifted.data() + 1, int(large.size()))), expected[201].first);
        // The text form reads up to the terminating zero.
        std::string zeroFree(150, 'x');
        for (size_t i = 0; i < zeroFree.size(); ++i)
            zeroFree[i] = char('A' + i % 26);
        // The letters contain no zero byte, so the form without a length must find all 150
        // characters and agree with the form that is told the length.
        EXPECT_EQ(Ostrel::getOstrelHash256AsString(zeroFree.c_str()), Ostrel::getOstrelHash256AsString(zeroFree.data(), 150));
        EXPECT_EQ(Ostrel::getOstrelHash256AsBinary(zeroFree.c_str())[5], Ostrel::getOstrelHash256AsBinary(zeroFree.data(), 150)[5]);
    }
}

TEST(Hash256, NegativeLengthIsAStopErrorAndReadsNothing) {
    // A null pointer: a read would crash.
    EXPECT_THAT([] { Ostrel::getOstrelHash256AsString(nullptr, -1); },
                Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("utility\\hashes", 38)));
    // The other end of the negative range, through the binary form, must stop in the same way.
    EXPECT_THAT([] { Ostrel::getOstrelHash256AsBinary(nullptr, INT32_MIN); },
                Ostrel::Test::ThrowsOstrelException(Ostrel::Test::IsStopError("utility\\hashes", 38)));
}

TEST(Md5, Rfc1321Suite) {
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    std::vector<Bytes> inputs;
    for (const auto& [message, digest] : suite) {
        EXPECT_EQ(Ostrel::getMd5AsString(message), text(digest)) << message;
        inputs.push_back(Bytes(message, message + std::strlen(message)));
        // The same bytes go through the view form, which takes the length from the view and needs
        // no terminating zero.
        EXPECT_EQ(Ostrel::getMd5AsString(Ostrel::ArrayView<const uint8_t>(inputs.back().data(), int64_t(inputs.back().size()))),
                  text(digest));
    }
    // hashlib agrees with the suite.
    const auto expected = pythonDigests(inputs);
    // A mismatch ends the test before suite and expected are indexed together.
    ASSERT_EQ(expected.size(), std::size(suite));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].second, suite[i].second);
}

TEST(Md5, MatchesPythonOnRandomData) {
    const std::vector<Bytes> inputs = hashInputs();
    const auto expected = pythonDigests(inputs);
    ASSERT_EQ(expected.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        ASSERT_EQ(utf8(Ostrel::getMd5AsString(Ostrel::ArrayView<const uint8_t>(inputs[i].data(), int64_t(inputs[i].size())))),
                  expected[i].second)
            << "length " << inputs[i].size();
}

TEST(Md5, FileFormEqualsMemoryForm) {
    TempFolder folder;
    // Around the 64 KiB read chunk.
    for (const size_t size : {size_t(0), size_t(1), size_t(65'535), size_t(65'536), size_t(65'537), size_t(200'003)}) {
        // Size 200'003 is three full chunks of 65'536 and a rest of 3'395, so the state has to
        // carry over several reads. Size 0 must give the digest of no bytes, which differs from
        // the empty text that stands for a failure.
        const Bytes bytes = randomBytes(size, uint32_t(size));
        const std::string path = folder / ("f" + std::to_string(size));
        Ostrel::Test::writeBytes(path, bytes);
        EXPECT_EQ(Ostrel::getMd5AsString(hostPath(path)),
                  Ostrel::getMd5AsString(Ostrel::ArrayView<const uint8_t>(bytes.data(), int64_t(bytes.size()))))
            << size;
    }
}

TEST(Md5, SparseFileOfFourGibibytesAndOneByte) {
    // The byte count passes 32 bits. The file is sparse, so it costs no disk; the memory form of
    // the same bytes is hashlib's digest of them (Python computed it once: 4 GiB of memory would
    // cost the test more than the file does).
    constexpr uint64_t kSize = (uint64_t(1) << 32) + 1;
    TempFolder folder;
    const std::string path = folder / "sparse";
    // resize_file works on an existing file, so an empty one is created first. The part added by
    // the resize reads as zeros. Cut to 32 bits, the size would be 1.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, kSize);
    // hashlib.md5(bytes(2**32 + 1)).hexdigest()
    EXPECT_EQ(Ostrel::getMd5AsString(hostPath(path)), text("f18c798ff5d450dfe4d3acdc12b621ff"));
}

TEST(Md5, FileFormGivesEmptyTextOnFailure) {
    TempFolder folder;
    EXPECT_EQ(Ostrel::getMd5AsString(hostPath(folder / "missing")), String());
    // A folder exists but has no bytes to read as a file, so it counts as a failure too.
    EXPECT_EQ(Ostrel::getMd5AsString(hostPath(folder.path())), String());
    // sysfs reports a size of a page for a text of a few bytes: the read ends early.
    const std::string sysfs = "/sys/devices/system/cpu/online";
    struct stat info {};
    // The size check makes sure that the reported size really exceeds the short text; otherwise
    // the read would not end early and the case would prove nothing.
    if (::stat(sysfs.c_str(), &info) == 0 && info.st_size > 64)
        EXPECT_EQ(Ostrel::getMd5AsString(hostPath(sysfs)), String());
    else
        std::printf("no sysfs file that is shorter than its size: that case is left out\n");

    const std::string locked = folder / "locked";
    Ostrel::Test::writeBytes(locked, Bytes{1, 2, 3});
    ::chmod(locked.c_str(), 0);
    ::chmod(folder.path().c_str(), 0755);
    // Root passes over permission bits and could read the file despite its mode 0, so the check
    // then runs as another user. The folder was opened to 0755 for that user, which leaves the
    // file's own mode as the reason for the failure. The lambda answers 0 for the expected empty
    // text.
    if (Ostrel::Test::runningAsRoot()) {
        EXPECT_EQ(Ostrel::Test::asUnprivilegedUser([&] { return Ostrel::getMd5AsString(hostPath(locked)).isEmpty() ? 0 : 1; }), 0);
    } else {
        EXPECT_EQ(Ostrel::getMd5AsString(hostPath(locked)), String());
    }
}

TEST(Uuid, PythonReadsBackVersion4) {
    std::vector<std::string> uuids;
    for (int i = 0; i < 50; ++i) {
        const std::string uuid = utf8(Ostrel::generateUuidAsString());
        // 32 hex digits and 4 hyphens.
        ASSERT_EQ(uuid.size(), 36u);
        uuids.push_back(uuid);
    }
    TempFolder folder;
    std::string arguments;
    for (const std::string& uuid : uuids)
        arguments += " " + uuid;
    const std::string script = R"(import sys, uuid
for text in sys.argv[1:]:
    u = uuid.UUID(text)
    print(str(u) == text, u.version, u.variant == uuid.RFC_4122)
)";
    std::string output;
    // uuid.UUID raises on a malformed text, which ends the script with a nonzero code and stops
    // the test here.
    ASSERT_EQ(Ostrel::Test::runPython(folder.path(), script, arguments, &output), 0) << output;
    std::istringstream lines(output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // str(u) is the lowercase form with hyphens, so the first True also rules out capitals and
        // other layouts. The second stands for the RFC 4122 variant.
        EXPECT_EQ(line, "True 4 True") << uuids[size_t(count)];
        ++count;
    }
    // Catches missing lines, which the loop alone would not notice.
    EXPECT_EQ(count, 50);
}

TEST(Uuid, HundredThousandFromEightThreadsAreDistinct) {
    std::mutex lock;
    std::set<std::string> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread collects its texts privately and takes the lock once at the end. Locking
            // around the generator would put the calls in a row and hide clashes between threads.
            std::vector<std::string> mine;
            for (int i = 0; i < 12'500; ++i)
                mine.push_back(utf8(Ostrel::generateUuidAsString()));
            std::lock_guard<std::mutex> guard(lock);
            seen.insert(mine.begin(), mine.end());
        });
    for (std::thread& thread : threads)
        thread.join();
    // 8 threads times 12'500 give 100'000. The set drops duplicates, so a single repeated UUID
    // would leave 99'999. Reading it without the lock is possible because the threads have been
    // joined.
    EXPECT_EQ(seen.size(), 100'000u);
}

} // namespace
