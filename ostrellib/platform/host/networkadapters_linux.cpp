// Stands for GetAdaptersAddresses: getifaddrs for the addresses, if_nameindex for the order, and
// sysfs for the link type, the wireless marker, the operational state and the alias.

#include "ostrellib/platform/host/networkadapters.h"

#include "ostrellib/platform/host/linux.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <map>

namespace Ostrel::Host {

namespace {

constexpr int kWindowsInet = 2;
constexpr int kWindowsInet6 = 23;
constexpr unsigned kTypeEthernet = 6;
constexpr unsigned kTypeWireless = 71;

std::string firstLine(const std::string& path) {
    std::string text;
    if (!Linux::readFile(path.c_str(), text))
        return {};
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

NetworkAdapter describe(const std::string& name) {
    const std::string sys = "/sys/class/net/" + name + "/";
    NetworkAdapter adapter;
    adapter.name = name;
    const std::string alias = firstLine(sys + "ifalias");
    adapter.friendlyName = alias.empty() ? name : alias;
    adapter.up = firstLine(sys + "operstate") == "up";
    if (firstLine(sys + "type") == "1") // ARPHRD_ETHER
        adapter.type = exists(sys + "wireless") || exists(sys + "phy80211") ? kTypeWireless : kTypeEthernet;
    return adapter;
}

} // namespace

bool listNetworkAdapters(unsigned families, std::vector<NetworkAdapter>& adapters) {
    adapters.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    std::map<std::string, std::vector<AdapterAddress>> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET && (families & ADAPTER_IPV4)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(static_cast<const void*>(entry->ifa_addr));
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                addresses[entry->ifa_name].push_back({kWindowsInet, text});
        } else if (family == AF_INET6 && (families & ADAPTER_IPV6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(static_cast<const void*>(entry->ifa_addr));
            if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
                addresses[entry->ifa_name].push_back({kWindowsInet6, text});
        }
    }
    ::freeifaddrs(list);

    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr) {
        Linux::setLastErrorFromErrno();
        return false;
    }
    for (const struct if_nameindex* name = names; name->if_index != 0 && name->if_name != nullptr; ++name) {
        NetworkAdapter adapter = describe(name->if_name);
        auto found = addresses.find(adapter.name);
        if (found != addresses.end())
            adapter.addresses = std::move(found->second);
        adapters.push_back(std::move(adapter));
    }
    ::if_freenameindex(names);
    return true;
}

} // namespace Ostrel::Host
