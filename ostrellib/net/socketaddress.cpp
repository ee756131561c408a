// SocketAddress over wxIPV4address, the local IP address and the adapter list.

#include "ostrellib/net/sockets.h"

#include "ostrellib/common/stop.h"
#include "ostrellib/net/wxtext.h"
#include "ostrellib/platform/host/networkadapters.h"

#include <wx/socket.h>
#include <wx/utils.h>

#include <vector>

namespace Ostrel {

namespace {

// Wraps a heap-allocated wxIPV4address as a value type and answers questions about the machine's
// own addresses. Each SocketAddress owns its wx object alone: copies duplicate it and moves leave
// the source null. Copying and assigning accept such an emptied object, but the accessors
// dereference the pointer unchecked, so it must be assigned again before its host, text or port is
// used. The two adapter queries share the platform's adapter list and work on address text, not on
// SocketAddress.
constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\net\\sockets.cpp(";

// Compared with the family of each adapter address in getNetworkAdapters, where a third family
// ends in throwStop.
constexpr int kFamilyInet = 2;
constexpr int kFamilyInet6 = 23;
constexpr unsigned kTypeEthernet = 6;
constexpr unsigned kTypeWireless = 71;

bool isLoopbackText(const String& address) { return address.find(String(u"127.")) == 0; }

} // namespace

SocketAddress::SocketAddress() : m_address(new wxIPV4address) {}

SocketAddress::SocketAddress(const String& host, uint16_t port) : m_address(new wxIPV4address) {
    m_address->Hostname(Net::toWx(host));
    m_address->Service(port);
}

// Copying a moved-from address yields a default one, so the copy never holds null.
SocketAddress::SocketAddress(const SocketAddress& other)
    : m_address(other.m_address != nullptr ? new wxIPV4address(*other.m_address) : new wxIPV4address) {}

SocketAddress::SocketAddress(SocketAddress&& other) noexcept : m_address(other.m_address) { other.m_address = nullptr; }

SocketAddress& SocketAddress::operator=(const SocketAddress& other) {
    if (this != &other) {
        // A null source counts as a default address. The target may be null as well after a move,
        // and then needs a new object instead of an assignment.
        const wxIPV4address source = other.m_address != nullptr ? *other.m_address : wxIPV4address();
        if (m_address == nullptr)
            m_address = new wxIPV4address(source);
        else
            *m_address = source;
    }
    return *this;
}

SocketAddress& SocketAddress::operator=(SocketAddress&& other) noexcept {
    // Without this test, self-assignment would delete the address and then keep a pointer to it.
    if (this != &other) {
        delete m_address;
        m_address = other.m_address;
        other.m_address = nullptr;
    }
    return *this;
}

SocketAddress::~SocketAddress() { delete m_address; }

// Stands for all local interfaces, as used for binding a listening socket.
SocketAddress SocketAddress::anyAddress(uint16_t port) {
    auto* address = new wxIPV4address;
    address->AnyAddress();
    address->Service(port);
    return SocketAddress(address);
}

SocketAddress SocketAddress::broadcast(uint16_t port) {
    auto* address = new wxIPV4address;
    address->BroadcastAddress();
    address->Service(port);
    return SocketAddress(address);
}

SocketAddress SocketAddress::localhost(uint16_t port) {
    auto* address = new wxIPV4address;
    address->LocalHost();
    address->Service(port);
    return SocketAddress(address);
}

String SocketAddress::getHostName() const { return Net::fromWx(m_address->Hostname()); }

String SocketAddress::toString() const { return Net::fromWx(m_address->IPAddress()); }

uint16_t SocketAddress::getPort() const { return m_address->Service(); }

void SocketAddress::setPort(uint16_t port) { m_address->Service(port); }

bool SocketAddress::isBroadcast() const { return toString() == String(u"255.255.255.255"); }

bool SocketAddress::operator==(const SocketAddress& other) const { return toString() == other.toString(); }

// Accepts dotted IPv4 text and looks nothing up: "localhost" is one piece and fails. Parsing into
// 32 bits lets 256 be read and then rejected by the range check.
bool SocketAddress::isValid(const String& text) {
    const Stack<String> pieces = text.explode(String(u"."), String::SKIP_EMPTY);
    if (pieces.size != 4)
        return false;
    for (const String& piece : pieces) {
        int32_t value = 0;
        if (!fromString(piece, value) || value < 0 || value > 255)
            return false;
    }
    return true;
}

String getLocalIpAddress() {
    wxIPV4address address;
    address.Hostname(wxGetFullHostName());
    const String resolved = Net::fromWx(address.IPAddress());
    // A machine's own name can resolve to loopback, which other machines cannot reach. Only then
    // are the adapters searched, and the first non-loopback address of one that is up wins.
    if (!isLoopbackText(resolved))
        return resolved;
    std::vector<Host::NetworkAdapter> adapters;
    if (Host::listNetworkAdapters(Host::ADAPTER_IPV4, adapters)) {
        for (const Host::NetworkAdapter& adapter : adapters) {
            if (!adapter.up)
                continue;
            for (const Host::AdapterAddress& ip : adapter.addresses) {
                const String text = String::fromUtf8(ip.text.c_str());
                if (!isLoopbackText(text))
                    return text;
            }
        }
    }
    // With no better address found, or no adapter list, the caller gets the loopback text and no
    // error.
    return resolved;
}

// The flags work in two groups, and each needs at least one member: IPV4 or IPV6 picks the
// addresses, ETHERNET or WIRELESS the adapters. Without a family or without a type the result is
// an empty list, not an error.
Expected<Stack<AdapterInfo>, String> getNetworkAdapters(Flags<AdapterFlag> flags) {
    const bool ipv4 = flags.has(AdapterFlag::IPV4);
    const bool ipv6 = flags.has(AdapterFlag::IPV6);
    Stack<AdapterInfo> result;
    if (!ipv4 && !ipv6)
        return result;
    const unsigned families = (ipv4 ? Host::ADAPTER_IPV4 : 0u) | (ipv6 ? Host::ADAPTER_IPV6 : 0u);
    std::vector<Host::NetworkAdapter> adapters;
    // An empty list from the platform counts as a failure, whereas a list emptied by the filters
    // below is a normal result.
    if (!Host::listNetworkAdapters(families, adapters) || adapters.empty())
        return Unexpected(String(u"Cannot obtain necessary number of adapters"));

    for (const Host::NetworkAdapter& adapter : adapters) {
        if (flags.has(AdapterFlag::UP_ONLY) && !adapter.up)
            continue;
        const bool taken = (flags.has(AdapterFlag::ETHERNET) && adapter.type == kTypeEthernet) ||
                           (flags.has(AdapterFlag::WIRELESS) && adapter.type == kTypeWireless);
        if (!taken)
            continue;
        AdapterInfo info;
        info.name = String::fromAscii(adapter.name.c_str());
        info.friendlyName = String::fromUtf8(adapter.friendlyName.c_str());
        // An adapter that passed the filters is reported even if none of its addresses is of a
        // requested family; its address list is then empty.
        for (const Host::AdapterAddress& address : adapter.addresses) {
            if (address.family == kFamilyInet) {
                if (ipv4)
                    info.addresses.push(String::fromAscii(address.text.c_str()));
            } else if (address.family == kFamilyInet6) {
                if (ipv6)
                    info.addresses.push(String::fromAscii(address.text.c_str()));
            } else {
                throwStop(kStopSource, 181);
            }
        }
        result.push(std::move(info));
    }
    return result;
}

} // namespace Ostrel
