#pragma once

// Sockets: IPv4 addresses, the machine's network adapters, blocking TCP and UDP endpoints over the
// wxWidgets socket classes, and the message protocol that runs over them.
//
//     TcpListener listener(SocketAddress::anyAddress(0), 10);
//     TcpClient client(SocketAddress::localhost(port), 10, true);
//     TcpSocket server = listener.acceptConnection(true);
//     client.writeString(XmlString(u"job", u"42"), Optional<int64_t>());
//     XmlString message;
//     if (server.readString(message) == SocketResult::SUCCESS) ...
//
// wxWidgets' socket support must be initialised on the main thread (wxSocketBase::Initialize, done
// by the widget library's start-up) before the first socket is made; this library never does it.
//
// A TCP message is a header, an XmlString sent as UTF-8 with a terminating NUL whose "DataType"
// child says what follows: nothing (STRING), a file (FILE, optionally deflated) or raw bytes
// (RAW_DATA). Each endpoint has a lock that every transfer holds for its whole length.
//
// What a reader takes from its peer is bounded: a header (also Legacy::WxSocket::readString) of
// more than kMaxHeaderBytes is FAILURE; raw data grows as its bytes arrive rather than being
// allocated on the header's word; a file whose header lacks a readable "FileSize" and
// "Compressed", or whose deflated payload does not end with exactly "FileSize" bytes, is FAILURE.
// A peer's DataType of 3 throws "Visiting Variant without type", above 3 or below 0 the STOP error
// of the Variant source, as callers may rely on the throw.

#include "ostrellib/common/api.h"
#include "ostrellib/common/object.h"
#include "ostrellib/containers/arrayview.h"
#include "ostrellib/containers/expected.h"
#include "ostrellib/containers/flags.h"
#include "ostrellib/containers/optional.h"
#include "ostrellib/containers/stack.h"
#include "ostrellib/containers/string.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/xmlnode.h"
#include "ostrellib/thread/lock.h"
#include "ostrellib/utility/variant.h"

#include <atomic>
#include <cstdint>

class wxIPV4address;
class wxSocketBase;
class wxSocketServer;
class wxDatagramSocket;

namespace Ostrel {

class Timer;

// Addresses and adapters -------------------------------------------------------------------------

// An IPv4 address and port.
class OSTRELLIB_API SocketAddress : public Object {
public:
    SocketAddress();
    // The host is a name or dotted text; a name that does not resolve leaves the address unresolved.
    SocketAddress(const String& host, uint16_t port);
    SocketAddress(const SocketAddress& other);
    SocketAddress(SocketAddress&& other) noexcept;
    SocketAddress& operator=(const SocketAddress& other);
    SocketAddress& operator=(SocketAddress&& other) noexcept;
    ~SocketAddress();

    static SocketAddress anyAddress(uint16_t port);
    static SocketAddress broadcast(uint16_t port);
    static SocketAddress localhost(uint16_t port);

    String getHostName() const;
    // Dotted decimal.
    String toString() const;
    uint16_t getPort() const;
    void setPort(uint16_t port);
    bool isBroadcast() const;

    // The IP addresses only; ports are not compared.
    bool operator==(const SocketAddress& other) const;

    // Four pieces between dots (empty pieces dropped), each starting with a number 0..255. A check of
    // form only: "1..2.3.4" and "7x.1.1.1" pass.
    static bool isValid(const String& text);

    wxIPV4address& wx() { return *m_address; }
    const wxIPV4address& wx() const { return *m_address; }

private:
    explicit SocketAddress(wxIPV4address* address) : m_address(address) {}

    wxIPV4address* m_address;
};

enum class AdapterFlag : uint32_t {
    IPV4 = 1,
    IPV6 = 2,
    UP_ONLY = 4,
    ETHERNET = 8,
    WIRELESS = 16,
};
OSTREL_FLAG_OPERATORS(AdapterFlag)

struct AdapterInfo {
    String name;
    String friendlyName;
    Stack<String> addresses;
};

// The machine's IPv4 address: its full host name resolved. A host whose name resolves to a loopback
// address (Debian maps its own name so; Windows never does) answers the first IPv4 address of an up
// adapter that is not loopback instead, when there is one.
OSTRELLIB_API String getLocalIpAddress();

// The adapters of the types asked for (ETHERNET, WIRELESS; neither lists none), only those up with
// UP_ONLY, each with its addresses of the families asked for (IPV4, IPV6).
OSTRELLIB_API Expected<Stack<AdapterInfo>, String> getNetworkAdapters(Flags<AdapterFlag> flags);

// Endpoints --------------------------------------------------------------------------------------

enum class SocketResult : int32_t {
    FAILURE = 0,
    TIMEOUT = 1,
    SUCCESS = 2,
};

enum class DataType : int32_t {
    STRING = 0,
    FILE = 1,
    RAW_DATA = 2,
};

enum class DataCompression : int32_t {
    NONE = 0,
    DEFLATE = 1,
};

struct ReceivedFile {
    XmlString header;
    Io::Path path;
    uint32_t elapsedMs = 0;
};

struct ReceivedRawData {
    XmlString header;
    Stack<uint8_t> data;
};

using ReceivedData = Variant<XmlString, ReceivedFile, ReceivedRawData>;

// What a reader of files and raw data is told. Receivers of files must override getTargetPath: the
// base raises a STOP error.
class OSTRELLIB_API ReadDataContext : public Polymorphic {
public:
    ~ReadDataContext() override;
    virtual Io::Path getTargetPath(const XmlString& header) const;
    virtual void onStarted(const XmlString& header) const;
    virtual void onFinished(const XmlString& header) const;
};

// The longest header a reader takes, NUL included.
inline constexpr int64_t kMaxHeaderBytes = 1 << 20;

// A TCP connection. Ok while it has a wx socket with its implementation that neither side closed.
class OSTRELLIB_API TcpSocket : public Polymorphic, public Noncopyable {
public:
    TcpSocket() = default;
    // Takes over the socket (may be null).
    explicit TcpSocket(wxSocketBase* socket) : m_socket(socket) {}
    TcpSocket(TcpSocket&& other) noexcept;
    // Swaps: the source ends up owning this object's previous socket.
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    ~TcpSocket() override;

    // Marks the socket closed at once, so a transfer on another thread stops at its next check, then
    // destroys it once that transfer has let go of the lock.
    void close();
    bool isOk() const;
    Optional<SocketAddress> getPeerAddress() const;

    // A header of type STRING carrying the message's children.
    SocketResult writeString(const XmlString& message, Optional<int64_t> timeoutMs);
    SocketResult writeFile(const Io::Path& path, const XmlString& extra, DataCompression compression, DataType type,
                           Optional<int64_t> timeoutMs);
    // The bytes always travel as they are; compression is only recorded in the header.
    SocketResult writeRawMemory(ArrayView<const uint8_t> data, const XmlString& extra, DataCompression compression,
                                DataType type, Optional<int64_t> timeoutMs);
    SocketResult writeData(const ReceivedData& data, DataCompression compression, DataType type);
    SocketResult readData(ReceivedData& data, const ReadDataContext& context);
    // SUCCESS only for a STRING message; raw data is read and dropped (FAILURE).
    SocketResult readString(XmlString& message);

protected:
    wxSocketBase* m_socket = nullptr;
    std::atomic<bool> m_closed{false};
    mutable SimpleLock m_lock;

private:
    bool okUnlocked() const;
    SocketResult writeHeader(DataType type, const XmlString* extra, Optional<int64_t> timeoutMs);
    SocketResult readHeader(XmlString& header);
    SocketResult receiveFile(ReceivedData& data, const XmlString& header, const ReadDataContext& context);
    SocketResult receiveRawData(ReceivedData& data, const XmlString& header, const ReadDataContext& context);
    SocketResult sendPieces(const uint8_t* bytes, int64_t size, const Optional<int64_t>& timeoutMs,
                            const Timer& timer, bool reportFailedPiece);
    SocketResult writeRawMemoryLocked(ArrayView<const uint8_t> data, const XmlString& extra,
                                      DataCompression compression, DataType type, Optional<int64_t> timeoutMs);
    void setTimeoutSeconds(long seconds);
    void swap(TcpSocket& other) noexcept;
};

class OSTRELLIB_API TcpClient : public TcpSocket {
public:
    // Connects, waiting up to timeoutSeconds. With mustConnect a failed connection leaves no socket.
    TcpClient(const SocketAddress& address, uint32_t timeoutSeconds, bool mustConnect);
    // False unless ok; otherwise connects again and answers whether it did.
    bool connect(const SocketAddress& address);
};

class OSTRELLIB_API TcpListener : public Noncopyable {
public:
    // A port in use or not allowed leaves the listener without a server (not ok). A port whose old
    // connections wait in TIME_WAIT can be listened on again at once, as on Windows.
    TcpListener(const SocketAddress& address, uint32_t timeoutSeconds);
    TcpListener(TcpListener&& other) noexcept;
    TcpListener& operator=(TcpListener&& other) noexcept;
    ~TcpListener();

    // The accepted connection, or a socket that is not ok when none was pending (within the time-out
    // when waiting).
    TcpSocket acceptConnection(bool wait);
    void killPendingConnections();
    bool isOk() const;
    void close();
    // The address the server is bound to (its port, when it was asked for port 0).
    Optional<SocketAddress> getLocalAddress() const;

private:
    wxSocketServer* m_server = nullptr;
    mutable SimpleLock m_lock;
};

class OSTRELLIB_API UdpSocket : public Noncopyable {
public:
    enum class ConstructFlag : uint32_t {
        BROADCAST = 1,
        NO_BIND = 2,
    };
    friend constexpr Flags<ConstructFlag> operator|(ConstructFlag a, ConstructFlag b) noexcept {
        return Flags<ConstructFlag>(a) | b;
    }

    UdpSocket(const SocketAddress& localAddress, Flags<ConstructFlag> flags);
    ~UdpSocket();

    SocketAddress getLocalAddress() const;
    bool isOk() const;
    void close();

    // One datagram of the message's UTF-8 text and NUL, to the destination or the stored local
    // address; a message of 512 bytes or more is not sent (FAILURE).
    SocketResult writeString(const XmlString& message, Optional<SocketAddress> destination);
    // One datagram, if one waits: its text up to the first NUL and its sender. A datagram longer than
    // 512 bytes is FAILURE, as Windows reports it (it is not cut to size).
    SocketResult readString(XmlString& message, SocketAddress& sender);

private:
    wxDatagramSocket* m_socket = nullptr;
    SocketAddress m_localAddress;
    mutable SimpleLock m_lock;
};

namespace Legacy {

// Functions over a wx socket the caller made.
class OSTRELLIB_API WxSocket : public Object {
public:
    explicit WxSocket(wxSocketBase* socket);
    void close();
    wxSocketBase* get() const { return m_socket; }

    static SocketResult writeString(wxSocketBase& socket, const String& text, uint32_t timeoutSeconds);
    static SocketResult readString(wxSocketBase& socket, String& text, uint32_t timeoutSeconds);

private:
    wxSocketBase* m_socket;
};

} // namespace Legacy

} // namespace Ostrel
