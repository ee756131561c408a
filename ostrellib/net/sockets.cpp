// The TCP and UDP endpoints over the wx socket classes (the transfers are in socketmessages.cpp).

#include "ostrellib/net/sockets.h"

#include <wx/socket.h>

#include <utility>

namespace Ostrel {

namespace {

// Reads and writes wait for the whole count.
constexpr wxSocketFlags kTcpFlags = wxSOCKET_WAITALL;

} // namespace

// TcpSocket ---------------------------------------------------------------------------------------

TcpSocket::TcpSocket(TcpSocket&& other) noexcept {
    // The members start out null and not closed, so the swap leaves the source in that state. Only
    // this object's lock is taken, so the source must not be in use on another thread.
    ScopedLock lock(m_lock);
    swap(other);
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // Waits for a transfer running on this object, so its socket is not exchanged in the
        // middle.
        ScopedLock lock(m_lock);
        swap(other);
    }
    return *this;
}

// The closed flag travels with its socket; left behind, it would make a live socket look closed.
// The flag is exchanged in separate loads and stores, so the swap as a whole is not atomic.
void TcpSocket::swap(TcpSocket& other) noexcept {
    std::swap(m_socket, other.m_socket);
    const bool closed = m_closed.load();
    m_closed = other.m_closed.load();
    other.m_closed = closed;
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::close() {
    m_closed = true;
    ScopedLock lock(m_lock);
    if (m_socket != nullptr) {
        // wx sockets are released with Destroy rather than delete, as events for them may still be
        // pending. Clearing the pointer makes a second close() do nothing more.
        m_socket->Destroy();
        m_socket = nullptr;
    }
}

bool TcpSocket::okUnlocked() const {
    // wx reports a client whose connection failed as neither closed nor connected: only
    // IsConnected tells it from a live one.
    return !m_closed && m_socket != nullptr && m_socket->IsOk() && !m_socket->IsClosed() && m_socket->IsConnected();
}

// Takes no lock, so it answers at once even while a transfer holds it.
bool TcpSocket::isOk() const { return okUnlocked(); }

// Waits for a running transfer to end, unlike isOk.
Optional<SocketAddress> TcpSocket::getPeerAddress() const {
    ScopedLock lock(m_lock);
    if (m_socket == nullptr || !m_socket->IsOk())
        return Optional<SocketAddress>();
    SocketAddress peer;
    if (!m_socket->GetPeer(peer.wx()))
        return Optional<SocketAddress>();
    return Optional<SocketAddress>(std::move(peer));
}

// Dereferences m_socket, so the callers check the socket first.
void TcpSocket::setTimeoutSeconds(long seconds) {
    if (m_socket->GetTimeout() != seconds)
        m_socket->SetTimeout(seconds);
}

// TcpClient ---------------------------------------------------------------------------------------

TcpClient::TcpClient(const SocketAddress& address, uint32_t timeoutSeconds, bool mustConnect) {
    auto* client = new wxSocketClient(kTcpFlags);
    client->SetTimeout(long(timeoutSeconds));
    const bool connected = client->Connect(address.wx(), true);
    // Without mustConnect an unconnected client is kept; isOk still answers false for it.
    if (mustConnect && (!connected || !client->IsOk())) {
        client->Destroy();
        return;
    }
    m_socket = client;
}

bool TcpClient::connect(const SocketAddress& address) {
    if (!isOk())
        return false;
    // The cast relies on the constructor having stored a wxSocketClient.
    return static_cast<wxSocketClient*>(m_socket)->Connect(address.wx(), true);
}

// TcpListener -------------------------------------------------------------------------------------

TcpListener::TcpListener(const SocketAddress& address, uint32_t timeoutSeconds) {
    // Windows binds a port again while its old connections wait in TIME_WAIT; Linux needs
    // SO_REUSEADDR for that, and still refuses a second listener on a port in use.
    auto* server = new wxSocketServer(address.wx(), kTcpFlags | wxSOCKET_REUSEADDR);
    server->SetTimeout(long(timeoutSeconds));
    // Only a bound server is stored, so a null m_server means that listening failed or has ended.
    if (!server->IsOk()) {
        server->Destroy();
        return;
    }
    m_server = server;
}

TcpListener::TcpListener(TcpListener&& other) noexcept {
    ScopedLock lock(m_lock);
    std::swap(m_server, other.m_server);
}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
    if (this != &other) {
        ScopedLock lock(m_lock);
        std::swap(m_server, other.m_server);
    }
    return *this;
}

TcpListener::~TcpListener() { close(); }

// Holds the lock while waiting, so close() and isOk() on another thread wait until a connection
// comes or the time-out passes. Accept gives null when there is none, which makes a socket that is
// not ok.
TcpSocket TcpListener::acceptConnection(bool wait) {
    ScopedLock lock(m_lock);
    if (m_server == nullptr)
        return TcpSocket();
    return TcpSocket(m_server->Accept(wait));
}

void TcpListener::killPendingConnections() {
    if (!isOk())
        return;
    ScopedLock lock(m_lock);
    const long timeout = m_server->GetTimeout();
    // With a time-out of 0, Accept returns null as soon as the queue is empty. Otherwise the last
    // round would wait the listener's full time-out. The old value is put back afterwards for
    // acceptConnection.
    m_server->SetTimeout(0);
    while (wxSocketBase* pending = m_server->Accept(true))
        pending->Destroy();
    m_server->SetTimeout(timeout);
}

bool TcpListener::isOk() const {
    ScopedLock lock(m_lock);
    return m_server != nullptr && m_server->IsOk();
}

void TcpListener::close() {
    ScopedLock lock(m_lock);
    if (m_server != nullptr) {
        m_server->Destroy();
        m_server = nullptr;
    }
}

Optional<SocketAddress> TcpListener::getLocalAddress() const {
    ScopedLock lock(m_lock);
    SocketAddress local;
    if (m_server == nullptr || !m_server->GetLocal(local.wx()))
        return Optional<SocketAddress>();
    return Optional<SocketAddress>(std::move(local));
}

// UdpSocket ---------------------------------------------------------------------------------------

UdpSocket::UdpSocket(const SocketAddress& localAddress, Flags<ConstructFlag> flags) : m_localAddress(localAddress) {
    // Sends and receives return at once, which is why readString fails rather than waits when no
    // datagram is there.
    wxSocketFlags wxFlags = wxSOCKET_NOWAIT;
    if (flags.has(ConstructFlag::BROADCAST))
        wxFlags |= wxSOCKET_BROADCAST;
    if (flags.has(ConstructFlag::NO_BIND))
        wxFlags |= wxSOCKET_NOBIND;
    // Kept even if binding failed; isOk and the transfers check the state.
    m_socket = new wxDatagramSocket(m_localAddress.wx(), wxFlags);
}

UdpSocket::~UdpSocket() { close(); }

SocketAddress UdpSocket::getLocalAddress() const { return m_localAddress; }

bool UdpSocket::isOk() const {
    ScopedLock lock(m_lock);
    return m_socket != nullptr && m_socket->IsOk() && !m_socket->IsClosed();
}

void UdpSocket::close() {
    ScopedLock lock(m_lock);
    if (m_socket != nullptr) {
        m_socket->Close();
        m_socket->Destroy();
        m_socket = nullptr;
    }
}

// Legacy::WxSocket --------------------------------------------------------------------------------

namespace Legacy {

// Replaces the flags of the caller's socket, so reads and writes wait for the whole count, which
// the functions below compare against. There is no destructor that releases the socket: only
// close() does.
WxSocket::WxSocket(wxSocketBase* socket) : m_socket(socket) {
    if (m_socket != nullptr)
        m_socket->SetFlags(kTcpFlags);
}

void WxSocket::close() {
    if (m_socket != nullptr) {
        // The socket is gone for the caller too, so a pointer kept elsewhere must not be used
        // after this.
        m_socket->Destroy();
        m_socket = nullptr;
    }
}

} // namespace Legacy

} // namespace Ostrel
