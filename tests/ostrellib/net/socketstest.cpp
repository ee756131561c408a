// The TCP and UDP endpoints on loopback: connecting, accepting, the ok test, closing and moving,
// the listener's port reuse, and UDP datagrams against a Python peer.

#include "ostrellib/net/sockets.h"
#include "ostrellib/utility/timer.h"
#include "tests/ostrellib/net/netpeers.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace Ostrel;

namespace {

Optional<int64_t> kNoLimit() { return Optional<int64_t>(); }

// A listener on a free loopback port and a client connected to it, with the accepted end.
struct Connection {
    // Members are initialised in the order they are declared, and each one needs those above it:
    // the listener binds, its port is read, the client connects to it, and only then is the
    // connection accepted. Reordering them would break the set-up.
    TcpListener listener{SocketAddress::localhost(0), 5};
    // Port 0 lets the system choose a free port, so the real number has to be read back from the
    // bound listener.
    uint16_t port = listener.getLocalAddress()->getPort();
    TcpClient client{SocketAddress::localhost(port), 5, true};
    // One thread is enough: the system completes the client's handshake into the listener's queue,
    // so the connection is already waiting when this accept runs.
    TcpSocket server = listener.acceptConnection(true);
};

XmlString message(const char16_t* name, const char16_t* value) { return XmlString(String(name), String(value)); }

} // namespace

TEST(Tcp, AcceptedConnectionCarriesMessagesBothWays) {
    Connection c;
    ASSERT_TRUE(c.listener.isOk());
    ASSERT_TRUE(c.client.isOk());
    ASSERT_TRUE(c.server.isOk());
    EXPECT_EQ(c.client.writeString(message(u"job", u"1"), kNoLimit()), SocketResult::SUCCESS);
    XmlString got;
    // Write and read run on the same thread. That works because a message this small fits in the
    // system's socket buffers, so the write need not wait for a reader.
    ASSERT_EQ(c.server.readString(got), SocketResult::SUCCESS);
    // A missing child becomes an empty string here, so it shows up as a failed comparison with
    // "1".
    EXPECT_EQ(got.getChild(String(u"job")).valueOr(String()), String(u"1"));
    // The reply has letters outside ASCII, so text that survives only as ASCII would fail the
    // comparison below.
    EXPECT_EQ(c.server.writeString(message(u"answer", u"Grüße"), kNoLimit()), SocketResult::SUCCESS);
    ASSERT_EQ(c.client.readString(got), SocketResult::SUCCESS);
    EXPECT_EQ(got.getChild(String(u"answer")).valueOr(String()), String(u"Grüße"));

    const Optional<SocketAddress> peer = c.server.getPeerAddress();
    ASSERT_TRUE(peer.hasValue());
    // The text form holds the address without a port; ports are compared separately through
    // getPort().
    EXPECT_EQ(peer->toString(), String(u"127.0.0.1"));
    EXPECT_EQ(c.client.getPeerAddress()->getPort(), c.port);
}

TEST(Tcp, ClientToAClosedPortIsNotOkWithOrWithoutMustConnect) {
    const uint16_t port = Ostrel::Test::unusedTcpPort();
    TcpClient must(SocketAddress::localhost(port), 2, true);
    EXPECT_FALSE(must.isOk());
    EXPECT_FALSE(must.getPeerAddress().hasValue());
    TcpClient mayFail(SocketAddress::localhost(port), 2, false);
    EXPECT_FALSE(mayFail.isOk());
    // A later connect on the same object has to report the refusal too, since still nothing
    // listens on that port.
    EXPECT_FALSE(mayFail.connect(SocketAddress::localhost(port)));
    EXPECT_EQ(mayFail.writeString(XmlString(), kNoLimit()), SocketResult::FAILURE);
}

TEST(Tcp, AcceptWithoutWaitingAndNothingPendingGivesASocketThatIsNotOk) {
    TcpListener listener(SocketAddress::localhost(0), 5);
    ASSERT_TRUE(listener.isOk());
    const Timer timer;
    TcpSocket none = listener.acceptConnection(false);
    EXPECT_FALSE(none.isOk());
    // Elapsed times are in milliseconds. The bound tells an immediate return from an accept that
    // sits waiting for a client.
    EXPECT_LT(timer.getElapsed(), 1000);
}

TEST(Tcp, AfterCloseEveryTransferFailsAtOnce) {
    Connection c;
    c.client.close();
    EXPECT_FALSE(c.client.isOk());
    const Timer timer;
    XmlString got;
    ReceivedData data;
    const ReadDataContext context;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(c.client.writeString(XmlString(), kNoLimit()), SocketResult::FAILURE);
    EXPECT_EQ(c.client.writeRawMemory(ArrayView<const uint8_t>(bytes), XmlString(), DataCompression::NONE,
                                      DataType::RAW_DATA, kNoLimit()),
              SocketResult::FAILURE);
    // On a system that has this file, the failure comes from the closed socket and not from a
    // missing file.
    EXPECT_EQ(c.client.writeFile(Io::Path(String(u"/etc/hostname")), XmlString(), DataCompression::NONE, DataType::FILE,
                                 kNoLimit()),
              SocketResult::FAILURE);
    EXPECT_EQ(c.client.writeData(ReceivedData(XmlString()), DataCompression::NONE, DataType::STRING),
              SocketResult::FAILURE);
    EXPECT_EQ(c.client.readData(data, context), SocketResult::FAILURE);
    EXPECT_EQ(c.client.readString(got), SocketResult::FAILURE);
    // The 500 ms cover all six calls above together, so none of them may sit out a timeout on the
    // closed socket.
    EXPECT_LT(timer.getElapsed(), 500);
    // the server sees the peer gone
    EXPECT_EQ(c.server.readString(got), SocketResult::FAILURE);
    EXPECT_FALSE(c.server.isOk());
}

TEST(Tcp, MovingSwapsSoTheSourceKeepsTheTargetsConnection) {
    Connection first;
    Connection second;
    // Move construction takes the connection over and leaves the source not ok, unlike the
    // assignment below, where both sides hold a connection and exchange them.
    TcpSocket target = std::move(first.server);
    EXPECT_FALSE(first.server.isOk());
    ASSERT_TRUE(target.isOk());

    TcpSocket source = std::move(second.server);
    source = std::move(target); // target now owns second's connection
    ASSERT_TRUE(target.isOk());
    ASSERT_TRUE(source.isOk());
    // Both sockets are ok after the swap, so isOk() cannot tell which holds what. A message from
    // second's client arriving at target proves it.
    EXPECT_EQ(second.client.writeString(message(u"to", u"second"), kNoLimit()), SocketResult::SUCCESS);
    XmlString got;
    ASSERT_EQ(target.readString(got), SocketResult::SUCCESS);
    EXPECT_TRUE(got.contains(String(u"to"), String(u"second")));

    target.close(); // destroying the one that holds it closes second's connection
    EXPECT_EQ(second.client.readString(got), SocketResult::FAILURE);
    // First's server end now lives in source, which is still open, so closing target must leave
    // this client connected.
    EXPECT_TRUE(first.client.isOk());
}

TEST(Tcp, ListenerRebindsAPortJustServedButNotABusyOne) {
    uint16_t port = 0;
    {
        Connection c;
        port = c.port;
        ASSERT_EQ(c.server.writeString(XmlString(), kNoLimit()), SocketResult::SUCCESS);
        c.server.close(); // the server closes first, so its end waits in TIME_WAIT
        c.client.close();
    }
    // The block above has ended, so its listener is destroyed and no longer holds the port.
    TcpListener again(SocketAddress::localhost(port), 1);
    EXPECT_TRUE(again.isOk());
    // This one must fail because again is still listening on the same port: port reuse must not
    // let two listeners share it.
    TcpListener busy(SocketAddress::localhost(port), 1);
    EXPECT_FALSE(busy.isOk());
    // Closing a listener that never got the port must not disturb the one that owns it.
    busy.close();
    EXPECT_TRUE(again.isOk());
}

TEST(Tcp, KillPendingConnectionsDropsThemAll) {
    TcpListener listener(SocketAddress::localhost(0), 5);
    const uint16_t port = listener.getLocalAddress()->getPort();
    // Both clients connect although nobody accepts: the system queues finished handshakes, and the
    // two fit in the backlog.
    TcpClient a(SocketAddress::localhost(port), 5, true);
    TcpClient b(SocketAddress::localhost(port), 5, true);
    ASSERT_TRUE(a.isOk() && b.isOk());
    listener.killPendingConnections();
    EXPECT_FALSE(listener.acceptConnection(false).isOk());
    XmlString got;
    // Dropping a pending connection closes it for the client as well, so the read fails although
    // the connect had succeeded.
    EXPECT_EQ(a.readString(got), SocketResult::FAILURE);
    EXPECT_TRUE(listener.isOk());
}

TEST(TcpThreads, CloseFromAnotherThreadEndsABlockedHeaderRead) {
    Connection c;
    std::atomic<bool> started{false};
    // Starts as SUCCESS so that the check below passes only if the reader really stored a FAILURE.
    // The plain variables are read after join(), which orders the thread's writes before those
    // reads.
    SocketResult result = SocketResult::SUCCESS;
    int64_t elapsed = 0;
    std::thread reader([&] {
        const Timer timer;
        started = true;
        XmlString got;
        result = c.server.readString(got); // nothing comes
        elapsed = timer.getElapsed();
    });
    while (!started)
        std::this_thread::yield();
    // The flag is set just before the read begins, so it does not show that the read is blocked.
    // The pause gives the thread time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Timer closing;
    c.server.close();
    reader.join();
    EXPECT_EQ(result, SocketResult::FAILURE);
    EXPECT_LT(closing.getElapsed(), 1600);
    // This time also includes the 200 ms pause: 200 plus the 1600 allowed for closing makes 1800,
    // which leaves some slack below 2000.
    EXPECT_LT(elapsed, 2000);
}

TEST(TcpThreads, TwoWritersOnOneSocketNeverInterleave) {
    Connection c;
    auto writer = [&c](const char16_t* name) {
        // Two threads with 50 messages each make the 100 that the loop below reads.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(c.client.writeString(XmlString(String(name), toString(i)), kNoLimit()), SocketResult::SUCCESS);
    };
    std::thread a(writer, u"a");
    std::thread b(writer, u"b");
    int seen = 0;
    for (; seen < 100; ++seen) {
        XmlString got;
        ASSERT_EQ(c.server.readString(got), SocketResult::SUCCESS);
        // The order of a and b is left open; each message only has to arrive whole under one of
        // the two names. Mixed bytes would spoil the read or the parsed text.
        ASSERT_TRUE(got.getChild(String(u"a")) || got.getChild(String(u"b"))) << Ostrel::Test::utf8(got);
    }
    a.join();
    b.join();
    EXPECT_EQ(seen, 100);
}

// UDP ---------------------------------------------------------------------------------------------

namespace {

// A Python UDP peer on a port of its own: it prints its port, then answers each datagram with one
// of the size asked for in the datagram ("<n>"), or exits on "quit".
const char* const kUdpPeer =
    "import socket, sys\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.bind(('127.0.0.1', 0))\n"
    "print(s.getsockname()[1], flush=True)\n"
    "while True:\n"
    "    data, sender = s.recvfrom(70000)\n"
    "    if data == b'quit\\0':\n"
    "        break\n"
    "    with open(sys.argv[1], 'ab') as log:\n"
    "        log.write(b'%d %d\\n' % (len(data), sender[1]))\n"
    "    size = int(data.rstrip(b'\\0').split(b'<')[0] or 0) if data[:1].isdigit() else 0\n"
    "    if size:\n"
    "        s.sendto(b'x' * (size - 1) + b'\\0', sender)\n";

uint16_t unusedUdpPort() {
    // The Python process binds port 0, prints the number it got and exits, which frees the port
    // for the test to bind.
    const Ostrel::Test::CommandResult port = Ostrel::Test::runShell(
        Ostrel::Test::kPython + " -c \"import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                        "s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])\"");
    return uint16_t(std::stoi(port.output));
}

// Waits up to two seconds for a datagram (the socket does not wait).
SocketResult readWithin(UdpSocket& socket, XmlString& text, SocketAddress& sender) {
    const Timer timer;
    SocketResult result = SocketResult::FAILURE;
    // FAILURE also means that nothing has arrived yet, so it is retried every 5 ms. The read comes
    // before the time check, so at least one attempt is made.
    while ((result = socket.readString(text, sender)) != SocketResult::SUCCESS && timer.getElapsed() < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return result;
}

} // namespace

TEST(Udp, SendsUpTo511BytesAndReadsUpTo512KeepingTheSender) {
    const std::string folder = ::testing::TempDir();
    const std::string log = folder + "/udp-" + std::to_string(::getpid()) + ".log";
    // The peer appends to its log, so a leftover file under the same name would add lines to the
    // ones compared at the end.
    std::remove(log.c_str());
    FILE* peer = ::popen((Ostrel::Test::kPython + " -c \"" + std::string(kUdpPeer) + "\" " + log).c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[32] = {};
    // Blocks until the peer has printed its port. It binds before printing, so a datagram sent
    // from here on finds its socket open.
    ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
    const uint16_t peerPort = uint16_t(std::atoi(line));

    const uint16_t ownPort = unusedUdpPort();
    UdpSocket socket(SocketAddress::localhost(ownPort), {});
    ASSERT_TRUE(socket.isOk());
    EXPECT_EQ(socket.getLocalAddress().getPort(), ownPort);
    const SocketAddress to = SocketAddress::localhost(peerPort);

    // "<size>" padded to the length: 510 units and the NUL is 511 bytes; one more is refused
    auto request = [](int answerSize, int length) {
        // The peer reads the digits before "<" as the size of its answer. request(512, 510) gives
        // "512<" and 506 letters p, which asks for 512 bytes back.
        String text = toString(answerSize) + u"<";
        while (text.getLength() < length)
            text += String(u"p");
        return XmlString::fromString(text);
    };
    EXPECT_EQ(socket.writeString(request(512, 510), Optional<SocketAddress>(to)), SocketResult::SUCCESS);
    EXPECT_EQ(socket.writeString(request(512, 511), Optional<SocketAddress>(to)), SocketResult::FAILURE);

    XmlString got;
    SocketAddress sender;
    ASSERT_EQ(readWithin(socket, got, sender), SocketResult::SUCCESS);
    EXPECT_EQ(got.getLength(), 511); // 512 bytes with the NUL
    EXPECT_EQ(sender.toString(), String(u"127.0.0.1"));
    EXPECT_EQ(sender.getPort(), peerPort);

    // a datagram longer than the buffer is refused, not cut to size
    EXPECT_EQ(socket.writeString(request(513, 10), Optional<SocketAddress>(to)), SocketResult::SUCCESS);
    // Gives the 513-byte answer time to arrive, so that the next read fails over its size and not
    // because nothing is there. readWithin would not do here, as it retries after a failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(socket.readString(got, sender), SocketResult::FAILURE);
    // nothing waiting is FAILURE at once
    EXPECT_EQ(socket.readString(got, sender), SocketResult::FAILURE);

    // With its NUL this matches the peer's quit test, which comes before the logging and so adds
    // no line. It must go out before pclose, which waits for the peer to exit and thereby for a
    // finished log.
    EXPECT_EQ(socket.writeString(XmlString::fromString(String(u"quit")), Optional<SocketAddress>(to)),
              SocketResult::SUCCESS);
    ::pclose(peer);
    // the peer saw one datagram of 511 bytes and one of 11, from our own port
    EXPECT_EQ(Ostrel::Test::readText(log), "511 " + std::to_string(ownPort) + "\n11 " + std::to_string(ownPort) + "\n");
    std::remove(log.c_str());

    socket.close();
    EXPECT_FALSE(socket.isOk());
    EXPECT_EQ(socket.writeString(XmlString(), Optional<SocketAddress>(to)), SocketResult::FAILURE);
}

TEST(Udp, WithoutADestinationSendsToItsOwnAddress) {
    const uint16_t port = unusedUdpPort();
    UdpSocket socket(SocketAddress::localhost(port), {});
    ASSERT_TRUE(socket.isOk());
    // The empty Optional stands for no destination; the datagram then goes to the address the
    // socket itself is bound to, so one socket plays both ends.
    ASSERT_EQ(socket.writeString(XmlString(String(u"to"), String(u"self")), Optional<SocketAddress>()),
              SocketResult::SUCCESS);
    XmlString got;
    SocketAddress sender;
    ASSERT_EQ(readWithin(socket, got, sender), SocketResult::SUCCESS);
    EXPECT_TRUE(got.contains(String(u"to"), String(u"self")));
    // The sender is the socket's own port, which confirms that the datagram came back from itself.
    EXPECT_EQ(sender.getPort(), port);
}
