// The socket messages against a Python peer (msgpeer.py: socket, xml.etree, zlib) that speaks the
// frames both ways, and between two endpoints of the library.

#include "ostrellib/common/memory.h"
#include "ostrellib/io/deflatestream.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/net/sockets.h"
#include "ostrellib/utility/timer.h"
#include "tests/ostrellib/net/netpeers.h"
#include "tests/support/payload.h"
#include "tests/support/tempfolder.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <wx/socket.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace Ostrel;
namespace T = Ostrel::Test;

namespace {

using Bytes = std::vector<uint8_t>;

// Built from the range, so zero bytes inside the data are kept.
std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A xorshift generator: the same seed gives the same bytes on each run, so a failure can be
// repeated. A state of 0 would stay 0 for good, and the added 7 keeps seed 0 from producing it.
// The result hardly compresses, which the deflate tests make use of.
Bytes randomBytes(size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t state = seed * 2654435761u + 7;
    for (uint8_t& b : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return out;
}

// Lets arbitrary bytes, NUL included, travel in the JSON script: byte 0xAB becomes "ab". The loop
// variable has to be unsigned, as a negative char would index in front of the digits.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One frame as the protocol has it: the header text, a NUL, the payload.
std::string frame(const std::vector<std::pair<std::string, std::string>>& children, const std::string& payload = {}) {
    // Values are not escaped, so callers pass text without "<" or "&". The header can also be
    // wrong on purpose, since nothing here checks or completes it.
    std::string header = "<root>";
    for (const auto& [name, value] : children)
        header += "<" + name + ">" + value + "</" + name + ">";
    // The NUL is added as a string of length 1; the literal "\0" would append nothing, being read
    // as an empty C string.
    return header + "</root>" + std::string(1, '\0') + payload;
}

std::string zlibOf(const std::string& data) {
    // The spare 1024 bytes leave room for data that grows when deflated.
    std::vector<uint8_t> buffer(data.size() + 1024);
    Io::MemoryOutputStream memory(buffer.data(), int64_t(buffer.size()));
    // The deflater takes ownership of the stream it is given, so it gets a forwarding wrapper from
    // the heap and the memory stream can stay on the stack.
    Io::DeflateOutputStream deflater(AutoPtr<Io::BinaryOutputStream>(new Io::ForwardingBinaryOutputStream(memory)));
    deflater.write(data.data(), int64_t(data.size()));
    // Closing writes out what the deflater still holds and gives the compressed length, so the
    // buffer is complete only after this line.
    const int64_t size = deflater.close();
    return std::string(buffer.begin(), buffer.begin() + size);
}

// The message of the Exception the call throws; empty when it throws none.
template <typename Call>
std::string thrown(Call call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

// Counts the calls and puts received files into one place.
class CountingContext : public ReadDataContext {
public:
    explicit CountingContext(std::string target) : m_target(std::move(target)) {}
    // Ignores the header and names the same file for each message, so a test that receives several
    // has to remove or check the file in between.
    Io::Path getTargetPath(const XmlString&) const override { return Io::Path(String::fromUtf8(m_target.c_str())); }
    void onStarted(const XmlString&) const override { ++started; }
    void onFinished(const XmlString&) const override { ++finished; }

    // Mutable because the callbacks are const; readData takes the context as a const object.
    mutable int started = 0;
    mutable int finished = 0;

private:
    std::string m_target;
};

// A listener, the Python peer connected to it with a script, and the accepted connection.
class Messages : public testing::Test {
protected:
    // Starts the peer with the steps (a JSON list) and accepts its connection.
    void startPeer(const std::string& steps) {
        // The steps go through a file, so quotes and payloads of several hundred kilobytes need
        // not pass through the shell's command line.
        T::writeText(m_folder / "script.json", steps);
        const uint16_t port = m_listener.getLocalAddress()->getPort();
        // The peer runs on a thread of its own, leaving this one free to accept. It may connect
        // before the accept below is reached, because the listener already exists and queues
        // connections.
        m_peer = T::startCommand(T::kPython + " " + T::kNetTestDir + "/msgpeer.py " + std::to_string(port) + " " +
                                 m_folder / "script.json" + " 2>&1");
        m_socket = m_listener.acceptConnection(true);
        // A failed ASSERT returns only from startPeer; the test that called it carries on.
        ASSERT_TRUE(m_socket.isOk());
    }
    // Closes our end; what the peer printed ("ok" last when every step worked).
    std::string finishPeer() {
        // Closing comes before the wait: a peer whose last step expects the close would otherwise
        // not end, and get() would wait for it. The future can be read once, so each finishPeer
        // needs a startPeer of its own before it.
        m_socket.close();
        const T::CommandResult result = m_peer.get();
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    // Sends the bytes exactly as given, which is how the tests produce frames that are cut,
    // corrupt or contradictory. A piece size and a pause spread them over several sends.
    std::string rawStep(const std::string& bytes, int piece = 0, double pause = 0) {
        return "{\"raw\": \"" + hex(bytes) + "\", \"piece\": " + std::to_string(piece) +
               ", \"pause\": " + std::to_string(pause) + "}";
    }
    std::string path(const std::string& name) const { return m_folder / name; }
    Io::Path ioPath(const std::string& name) const { return Io::Path(String::fromUtf8(path(name).c_str())); }

    T::TempFolder m_folder;
    // Port 0 lets the system choose a free port, which startPeer then reads back and passes to the
    // peer. The listener lives as long as the test, so one test can run several peers in turn.
    TcpListener m_listener{SocketAddress::localhost(0), 10};
    TcpSocket m_socket;
    std::future<T::CommandResult> m_peer;
};

// The children keep the order of the list, which matters where a test compares the whole header.
XmlString children(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
    XmlString message;
    for (const auto& [name, value] : pairs)
        message.addChild(String(name), String(value));
    return message;
}

} // namespace

TEST_F(Messages, WriteStringSendsTheHeaderWithDataTypeFirstThenOneNulAndNothingElse) {
    // The peer takes one frame, writes what it saw into the folder, and then expects the
    // connection to close, reporting how many bytes came in between.
    startPeer("[{\"recv\": 1, \"out\": \"" + m_folder.path() + "\"}, {\"expect_close\": true}]");
    EXPECT_EQ(m_socket.writeString(children({{u"a", u"1"}, {u"b", u"zwei"}}), Optional<int64_t>()),
              SocketResult::SUCCESS);
    // "extra 0" shows that nothing followed the frame's NUL.
    EXPECT_EQ(finishPeer(), "extra 0\nok\n");
    // DataType stands ahead of the caller's own children, and "wire": 0 says that the string
    // message had no payload.
    EXPECT_EQ(T::readText(path("meta0.json")),
              R"({"root": "root", "children": [["DataType", "0"], ["a", "1"], ["b", "zwei"]], "wire": 0})");
}

TEST_F(Messages, FilesAndRawDataReachThePeerByteIdentical) {
    // Two kinds of payload: random bytes for the sends without compression, and a mixture that
    // deflate can shrink for the compressed one, as writeFile refuses to send a file deflate
    // cannot make smaller.
    const Bytes plain = randomBytes(200000, 1);
    const Bytes compressible = T::mixedPayload(200000, 2);
    T::writeText(path("plain.bin"), asString(plain));
    T::writeText(path("mixed.bin"), asString(compressible));
    startPeer("[{\"recv\": 3, \"out\": \"" + m_folder.path() + "\"}, {\"expect_close\": true}]");

    const XmlString extra = children({{u"name", u"scene"}});
    EXPECT_EQ(m_socket.writeFile(ioPath("plain.bin"), extra, DataCompression::NONE, DataType::FILE, Optional<int64_t>()),
              SocketResult::SUCCESS);
    EXPECT_EQ(m_socket.writeFile(ioPath("mixed.bin"), extra, DataCompression::DEFLATE, DataType::FILE,
                                 Optional<int64_t>(30000)),
              SocketResult::SUCCESS);
    EXPECT_EQ(m_socket.writeRawMemory(ArrayView<const uint8_t>(plain.data(), int64_t(plain.size())), extra,
                                      DataCompression::NONE, DataType::RAW_DATA, Optional<int64_t>()),
              SocketResult::SUCCESS);
    EXPECT_EQ(finishPeer(), "extra 0\nok\n");

    EXPECT_EQ(T::readText(path("payload0.bin")), asString(plain));
    // The header's order is DataType, the caller's children, then the sizes. Without compression
    // FileSize equals the bytes on the wire and there is no CompressedSize.
    EXPECT_EQ(T::readText(path("meta0.json")),
              R"({"root": "root", "children": [["DataType", "1"], ["name", "scene"], ["FileSize", "200000"], )"
              R"(["Compressed", "0"]], "wire": 200000})");
    // zlib.decompress of the payload is the file; CompressedSize is the payload's length
    EXPECT_EQ(T::readText(path("payload1.bin")), asString(compressible));
    const std::string meta1 = T::readText(path("meta1.json"));
    // The text searched for is 20 characters long, so the digits run from sizeAt + 20 up to the
    // next quote.
    const size_t sizeAt = meta1.find("[\"CompressedSize\", \"");
    ASSERT_NE(sizeAt, std::string::npos) << meta1;
    const std::string compressedSize = meta1.substr(sizeAt + 20, meta1.find('"', sizeAt + 20) - sizeAt - 20);
    EXPECT_NE(meta1.find("\"wire\": " + compressedSize + "}"), std::string::npos) << meta1;
    // FileSize remains the size before compression, so the length on the wire has to be below it
    // if the data really was deflated.
    EXPECT_LT(std::stoi(compressedSize), 200000);
    EXPECT_NE(meta1.find(R"(["FileSize", "200000"], ["Compressed", "1"])"), std::string::npos) << meta1;
    EXPECT_EQ(T::readText(path("payload2.bin")), asString(plain));
    EXPECT_NE(T::readText(path("meta2.json")).find(R"(["DataType", "2"], ["name", "scene"])"), std::string::npos);
}

TEST_F(Messages, DeflateOfAnEmptyOrIncompressibleFileFailsAndSendsNothing) {
    // Three ways to fail before anything is sent: nothing to compress, a result that is no
    // smaller, and a file that does not exist.
    T::writeText(path("empty.bin"), "");
    T::writeText(path("random.bin"), asString(randomBytes(5000, 3)));
    startPeer("[{\"expect_close\": true}]");
    for (const char* name : {"empty.bin", "random.bin", "missing.bin"})
        EXPECT_EQ(m_socket.writeFile(ioPath(name), XmlString(), DataCompression::DEFLATE, DataType::FILE,
                                     Optional<int64_t>()),
                  SocketResult::FAILURE)
            << name;
    // Not one byte reached the peer, so each failure is settled before the header goes out and the
    // connection is not left in the middle of a frame.
    EXPECT_EQ(finishPeer(), "extra 0\nok\n");
}

TEST_F(Messages, ReadsWhatThePeerSendsInSmallPiecesWithPauses) {
    const Bytes file = randomBytes(200000, 4);
    T::writeText(path("source.bin"), asString(file));
    const std::string out = path("received.bin");
    const std::string pieces = "\"piece\": 9000, \"pause\": 0.01";
    // The first header comes three bytes at a time with pauses, so a read can end inside a tag or
    // between the two bytes of "ü". The payloads come in pieces of 9000 bytes, about 23 for
    // 200000, and the frames follow one another on a single connection, so each read must stop
    // exactly at its own frame's end.
    startPeer("[{\"frame\": {\"children\": [[\"DataType\", \"0\"], [\"greeting\", \"Grüße\"]]}, \"piece\": 3, \"pause\": 0.02}, "
              "{\"frame\": {\"children\": [[\"DataType\", \"1\"], [\"name\", \"plain\"]], \"file\": \"" +
              path("source.bin") + "\"}, " + pieces +
              "}, "
              "{\"frame\": {\"children\": [[\"DataType\", \"1\"], [\"name\", \"deflated\"]], \"file\": \"" +
              path("source.bin") + "\", \"compress\": true}, " + pieces + "}, " +
              rawStep(frame({{"DataType", "2"}, {"FileSize", "200000"}, {"Compressed", "0"}}, asString(file)), 9000,
                      0.01) +
              "]");

    // One object is used for all four messages, so each read has to replace the kind of data left
    // by the one before.
    ReceivedData data;
    {
        const CountingContext context(out);
        ASSERT_EQ(m_socket.readData(data, context), SocketResult::SUCCESS);
        ASSERT_TRUE(data.holds<XmlString>());
        EXPECT_TRUE(data.get<XmlString>().contains(String(u"greeting"), String(u"Grüße")));
        // A string message has no payload to follow, so neither callback runs.
        EXPECT_EQ(context.started + context.finished, 0);
    }
    for (const char16_t* name : {u"plain", u"deflated"}) {
        const CountingContext context(out);
        // Removes the file of the round before; both rounds expect the same content, and a stale
        // file would pass for a received one.
        std::remove(out.c_str());
        ASSERT_EQ(m_socket.readData(data, context), SocketResult::SUCCESS) << T::utf8(String(name));
        ASSERT_TRUE(data.holds<ReceivedFile>());
        // The header's name tells which of the two frames this was, so the order of arrival is
        // checked as well.
        EXPECT_TRUE(data.get<ReceivedFile>().header.contains(String(u"name"), String(name)));
        EXPECT_EQ(T::utf8(data.get<ReceivedFile>().path), out);
        EXPECT_EQ(T::readText(out), asString(file));
        EXPECT_EQ(context.started, 1);
        EXPECT_EQ(context.finished, 1);
    }
    {
        const CountingContext context(out);
        ASSERT_EQ(m_socket.readData(data, context), SocketResult::SUCCESS);
        // Raw data is kept in memory and not written to the context's target path, yet the
        // callbacks run as they do for a file.
        ASSERT_TRUE(data.holds<ReceivedRawData>());
        const Stack<uint8_t>& raw = data.get<ReceivedRawData>().data;
        EXPECT_EQ(std::string(raw.begin(), raw.end()), asString(file));
        EXPECT_EQ(context.started, 1);
        EXPECT_EQ(context.finished, 1);
    }
    // No step waited for the close, so the peer prints no "extra" line.
    EXPECT_EQ(finishPeer(), "ok\n");
}

TEST_F(Messages, APauseInsideAPayloadIsWaitedOut) {
    const std::string content = asString(T::mixedPayload(100000, 6));
    const std::string deflated = zlibOf(content);
    // FileSize gives the length after inflating; the deflated frame below also needs
    // CompressedSize, which tells the reader how many bytes to take off the connection.
    const std::string plainFrame = frame({{"DataType", "1"}, {"FileSize", "100000"}, {"Compressed", "0"}}, content);
    const std::string deflatedFrame = frame({{"DataType", "1"}, {"FileSize", "100000"}, {"Compressed", "1"},
                                             {"CompressedSize", std::to_string(deflated.size())}},
                                            deflated);
    // a pause longer than the header's second, in the middle of each payload
    startPeer("[" + rawStep(plainFrame.substr(0, 50000)) + ", {\"sleep\": 1.5}, " + rawStep(plainFrame.substr(50000)) +
              ", " + rawStep(deflatedFrame.substr(0, deflatedFrame.size() / 2)) + ", {\"sleep\": 1.5}, " +
              rawStep(deflatedFrame.substr(deflatedFrame.size() / 2)) + "]");
    // The first round reads the plain frame and the second the deflated one. Both are broken off
    // for 1.5 s in the payload, when the header has long been read.
    for (int i = 0; i < 2; ++i) {
        const std::string out = path("received.bin");
        const CountingContext context(out);
        ReceivedData data;
        ASSERT_EQ(m_socket.readData(data, context), SocketResult::SUCCESS) << i;
        EXPECT_EQ(T::readText(out), content);
    }
    finishPeer();
}

// What a peer may get wrong: each ends in FAILURE, with onStarted and onFinished as counted, and
// a received file of at most the bytes stated.
TEST_F(Messages, APeersFaultsGiveFailure) {
    const std::string content(1000, 'x');
    const std::string deflated = zlibOf(content);
    std::string corrupt = deflated;
    // Two neighbouring bytes in the middle are changed and the length stays the same, so the sizes
    // in the header are right and only the inflating can notice.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    const std::string size = std::to_string(deflated.size());
    struct Case {
        const char* name;
        std::string steps;
        int started;
        int finished;
        // With -1 the received file is not looked at.
        int64_t maxFileBytes;
    };
    // The counts show how far the reading got: a fault in the header itself runs neither callback,
    // one found after a valid DataType runs both. The endless header has 1048576 letters after
    // "<root>" and so passes 1 MiB. The cut stream announces its shortened length, so the sizes
    // agree and only the end of the zlib data is missing. For raw data 2147483648 is too large,
    // while 2147483647 is let through and fails when only ten bytes come.
    const std::vector<Case> cases = {
        {"closed inside the header", rawStep("<root><DataTy"), 0, 0, -1},
        {"a header that does not end", rawStep("<root>") + ", {\"sleep\": 1.6}", 0, 0, -1},
        {"a header over 1 MiB", rawStep("<root>" + std::string(1 << 20, 'a')), 0, 0, -1},
        {"no DataType", rawStep(frame({{"Other", "1"}})), 0, 0, -1},
        {"closed inside a plain file",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "1000"}, {"Compressed", "0"}}, content.substr(0, 600))), 1, 1,
         600},
        {"closed inside a deflated file",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "1000"}, {"Compressed", "1"}, {"CompressedSize", size}},
                       deflated.substr(0, deflated.size() / 2))),
         1, 1, 1000},
        {"a deflated file whose stream is cut",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "1000"}, {"Compressed", "1"},
                        {"CompressedSize", std::to_string(deflated.size() - 6)}},
                       deflated.substr(0, deflated.size() - 6))) +
             ", {\"sleep\": 0.5}",
         1, 1, 1000},
        {"a corrupt deflated file",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "1000"}, {"Compressed", "1"}, {"CompressedSize", size}},
                       corrupt)) +
             ", {\"sleep\": 0.5}",
         1, 1, 1000},
        {"a deflated file longer than its FileSize",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "500"}, {"Compressed", "1"}, {"CompressedSize", size}},
                       deflated)) +
             ", {\"sleep\": 0.5}",
         1, 1, 500},
        {"a deflated file without CompressedSize",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "1000"}, {"Compressed", "1"}}, deflated)), 1, 1, -1},
        {"a file without FileSize", rawStep(frame({{"DataType", "1"}, {"Compressed", "0"}})) + ", {\"sleep\": 0.5}",
         1, 1, -1},
        {"a file with an unreadable Compressed",
         rawStep(frame({{"DataType", "1"}, {"FileSize", "4"}, {"Compressed", "no"}}, "abcd")) + ", {\"sleep\": 0.5}",
         1, 1, -1},
        {"raw data of 0 bytes", rawStep(frame({{"DataType", "2"}, {"FileSize", "0"}, {"Compressed", "0"}})), 1, 1, -1},
        {"raw data over 2 GiB",
         rawStep(frame({{"DataType", "2"}, {"FileSize", "2147483648"}, {"Compressed", "0"}}, "0123456789")), 1, 1, -1},
        {"raw data cut short",
         rawStep(frame({{"DataType", "2"}, {"FileSize", "2147483647"}, {"Compressed", "0"}}, "0123456789")), 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("received.bin");
        // The size check further down must not see the file of an earlier case.
        std::remove(out.c_str());
        startPeer("[" + c.steps + "]");
        const CountingContext context(out);
        ReceivedData data;
        // The peak is reset right before the read, so it shows what readData itself allocates. The
        // limit of 4 MiB is far below the size of nearly 2 GiB that one case announces, so
        // reserving that amount up front would fail.
        resetPeakAllocatedMemory();
        const int64_t before = getAllocatedMemory();
        const Timer timer;
        EXPECT_EQ(m_socket.readData(data, context), SocketResult::FAILURE);
        // A reader that waited without end for bytes that do not come would hang here; the slowest
        // peer sleeps 1.6 s.
        EXPECT_LT(timer.getElapsed(), 3000);
        // nothing is allocated on the peer's word
        EXPECT_LT(getPeakAllocatedMemory() - before, 4 << 20);
        EXPECT_EQ(context.started, c.started);
        EXPECT_EQ(context.finished, c.finished);
        if (c.maxFileBytes >= 0) {
            EXPECT_LE(int64_t(T::readText(out).size()), c.maxFileBytes);
        }
        finishPeer();
    }
}

TEST_F(Messages, APeersDataTypeOfThreeOrMoreThrowsAsTheVariantDoes) {
    struct Case {
        const char* type;
        const char* message;
    };
    // The number just past the known types gives a different message from those further out. The
    // STOP text is followed by a position that is not compared, so the entries end at the
    // parenthesis.
    const Case cases[] = {
        {"3", "Visiting Variant without type"},
        {"7", "STOP@c:\\ostrel\\src\\ostrellib\\utility\\variant.inl("},
        {"-1", "STOP@c:\\ostrel\\src\\ostrellib\\utility\\variant.inl("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        startPeer("[" + rawStep(frame({{"DataType", c.type}})) + "]");
        // Starts out with a value, so the check at the end shows that the old content is gone
        // after the throw and is not mistaken for the new message.
        ReceivedData data(XmlString(String(u"old"), String(u"value")));
        const ReadDataContext context;
        try {
            (void)m_socket.readData(data, context);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& error) {
            // rfind with position 0 looks only at the start of the text, so this asks whether the
            // message begins with the expected words.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
        EXPECT_TRUE(data.isEmpty());
        finishPeer();
    }
}

TEST_F(Messages, ReadStringTakesOnlyStringMessages) {
    // Two frames on one connection: unless the bytes "abc" are taken off although the message is
    // refused, the second header would begin with them.
    startPeer("[" + rawStep(frame({{"DataType", "2"}, {"FileSize", "3"}, {"Compressed", "0"}}, "abc")) + ", " +
              rawStep(frame({{"DataType", "0"}, {"text", "after"}})) + "]");
    XmlString message;
    EXPECT_EQ(m_socket.readString(message), SocketResult::FAILURE); // raw data is read and dropped
    EXPECT_EQ(m_socket.readString(message), SocketResult::SUCCESS);
    EXPECT_TRUE(message.contains(String(u"text"), String(u"after")));
    finishPeer();

    // a file needs a context that says where it goes: the base one raises its STOP error
    startPeer("[" + rawStep(frame({{"DataType", "1"}, {"FileSize", "3"}, {"Compressed", "0"}}, "abc")) + "]");
    // Unlike raw data, a file is not dropped quietly: the caller gets an exception and no
    // SocketResult.
    EXPECT_EQ(thrown([&] { (void)m_socket.readString(message); }).rfind("STOP@c:\\ostrel\\src\\ostrellib\\net\\sockets.h(", 0), 0u);
    finishPeer();
}

TEST(MessagesBetweenEndpoints, WriteDataForwardsWhatWasReceived) {
    TcpListener listener(SocketAddress::localhost(0), 5);
    // The connection can be made before anyone accepts it, because the listener queues it; so
    // client and server can be set up on one thread.
    TcpClient client(SocketAddress::localhost(listener.getLocalAddress()->getPort()), 5, true);
    TcpSocket server = listener.acceptConnection(true);
    ASSERT_TRUE(server.isOk());

    ReceivedRawData raw;
    raw.header = XmlString(String(u"job"), String(u"7"));
    const Bytes bytes = randomBytes(300000, 5);
    raw.data.assign(bytes.begin(), bytes.end(), int64_t(bytes.size()));
    // Written by the writer thread and read only after join(), so the two accesses cannot overlap.
    SocketResult sent = SocketResult::FAILURE;
    // The writer needs its own thread: 300000 bytes may be more than the socket buffers hold, and
    // a write on this thread would then wait for a read that comes after it.
    std::thread writer([&] { sent = client.writeData(ReceivedData(raw), DataCompression::NONE, DataType::RAW_DATA); });
    ReceivedData got;
    const ReadDataContext context;
    EXPECT_EQ(server.readData(got, context), SocketResult::SUCCESS);
    writer.join();
    EXPECT_EQ(sent, SocketResult::SUCCESS);
    ASSERT_TRUE(got.holds<ReceivedRawData>());
    EXPECT_TRUE(got.get<ReceivedRawData>().header.contains(String(u"job"), String(u"7")));
    // The raw message was given only the job entry; the size was added to the header on sending.
    EXPECT_TRUE(got.get<ReceivedRawData>().header.contains(String(u"FileSize"), String(u"300000")));
    const Stack<uint8_t>& data = got.get<ReceivedRawData>().data;
    EXPECT_EQ(std::string(data.begin(), data.end()), asString(bytes));

    // An empty ReceivedData has no kind to send, so this fails whatever DataType is named.
    EXPECT_EQ(client.writeData(ReceivedData(), DataCompression::NONE, DataType::STRING), SocketResult::FAILURE);
}

TEST(MessagesBetweenEndpoints, LegacyStringsRoundTripAndRefuseAHeaderOver1MiB) {
    TcpListener listener(SocketAddress::localhost(0), 5);
    TcpClient client(SocketAddress::localhost(listener.getLocalAddress()->getPort()), 5, true);
    TcpSocket server = listener.acceptConnection(true);
    ASSERT_TRUE(server.isOk());
    // the Legacy functions work on the wx sockets the endpoints own
    wxSocketBase* clientSocket = nullptr;
    wxSocketBase* serverSocket = nullptr;
    {
        // m_socket cannot be reached from outside. A derived class may name it, and the pointer to
        // member it forms has TcpSocket's type, so it can be applied to any TcpSocket, not just to
        // a Peek. The endpoints keep the sockets; these pointers are valid only while they live.
        struct Peek : TcpSocket {
            static wxSocketBase* of(TcpSocket& socket) { return socket.*(&Peek::m_socket); }
        };
        clientSocket = Peek::of(client);
        serverSocket = Peek::of(server);
    }
    // Short enough for the socket buffers, so writing and then reading on one thread does not
    // block.
    EXPECT_EQ(Legacy::WxSocket::writeString(*clientSocket, String(u"Grüße"), 2), SocketResult::SUCCESS);
    String text;
    EXPECT_EQ(Legacy::WxSocket::readString(*serverSocket, text, 2), SocketResult::SUCCESS);
    EXPECT_EQ(text, String(u"Grüße"));

    // 1048576 letters and the NUL make 1048577 bytes, so the text is refused for a single byte.
    String longText(L'a', 1 << 20); // with its NUL one byte over
    SocketResult sent = SocketResult::FAILURE;
    std::thread writer([&] { sent = Legacy::WxSocket::writeString(*clientSocket, longText, 5); });
    EXPECT_EQ(Legacy::WxSocket::readString(*serverSocket, text, 2), SocketResult::FAILURE);
    // The reader has given up, so the writer may still be waiting for room to send. Closing this
    // end releases it, and the join below cannot hang. What it reports is not checked.
    server.close();
    writer.join();
}

// Run by the next test in a child whose machine has the development flag, so that the debug output
// writes (the flag is read once per process).
TEST(MessagesDebugLines, Child) {
    if (!std::getenv("OSTREL_TEST_NET_DEBUG_CHILD"))
        GTEST_SKIP() << "run by MessagesDebugLines.RawDataIsTimedAndReported";
    TcpListener listener(SocketAddress::localhost(0), 5);
    TcpClient client(SocketAddress::localhost(listener.getLocalAddress()->getPort()), 5, true);
    TcpSocket server = listener.acceptConnection(true);
    // Ten bytes fit the socket buffers, so write and read can follow each other on one thread.
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(client.writeRawMemory(ArrayView<const uint8_t>(bytes), XmlString(), DataCompression::NONE,
                                    DataType::RAW_DATA, Optional<int64_t>()),
              SocketResult::SUCCESS);
    ReceivedData data;
    const ReadDataContext context;
    ASSERT_EQ(server.readData(data, context), SocketResult::SUCCESS);
}

TEST(MessagesDebugLines, RawDataIsTimedAndReported) {
    T::TempFolder prefix;
    // The prefix stands in for a whole machine: the child finds its registry under it, and the
    // machine running the tests is left as it is.
    std::filesystem::create_directories(prefix.path() + "/registry");
    T::writeText(prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg",
                 "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer]\r\n\r\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OstrelRenderer\\Internal]\r\n"
                 "\"DevelopmentStation\"=dword:4f5d2c61\r\n\r\n");
    char self[4096] = {};
    // The child is this same program, started again with a filter that picks the single test
    // above.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string log = prefix.path() + "/debug.log";
    // The variables are set for this one command only, so the other tests in this process do not
    // see the flag or the log file.
    const T::CommandResult child = T::runShell("OSTREL_TEST_NET_DEBUG_CHILD=1 OSTREL_PREFIX='" + prefix.path() +
                                                 "' OSTREL_DEBUG_OUTPUT='" + log + "' '" + self +
                                                 "' --gtest_filter=MessagesDebugLines.Child 2>&1");
    ASSERT_EQ(child.status, 0) << child.output;
    const std::string lines = T::readText(log);
    // Only the fixed start of the timing line is compared, since the time differs from run to run.
    // The header and the size are those of the ten bytes the child sends to itself, so the log
    // covers both the sending and the receiving side.
    for (const char* expected : {">>>  Function call:  Ostrel::TcpSocket::writeRawMemory took ",
                                 "Received header:  <root><DataType>2</DataType><FileSize>10</FileSize>"
                                 "<Compressed>0</Compressed></root>",
                                 "Receiving data of size  10", "Data successfully received"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\nin:\n" << lines;
}
