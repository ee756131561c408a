#pragma once

// The machine's network adapters with their unicast addresses (GetAdaptersAddresses), for the
// adapter list of the socket layer.
//
// On this machine:
// - An adapter is a network interface, in the kernel's index order. Only interfaces whose link type
//   is Ethernet (sysfs type 1) are adapters Windows would show with a type the callers ask for:
//   type 71 (IEEE 802.11) when sysfs shows the interface as wireless ("wireless" or "phy80211"),
//   type 6 (Ethernet) otherwise. Loopback, tunnels and other link types get type 0, which no caller
//   takes.
// - Up is the operational state "up" (operstate); Windows' other states all count as not up.
// - name is the interface name; friendlyName its alias (ifalias) when one is set, else the name.
// - Addresses are those getifaddrs lists for the interface, IPv4 and IPv6 only, in its order, as
//   inet_ntop writes them.

#include <string>
#include <vector>

namespace Ostrel::Host {

enum AdapterFamilies : unsigned { ADAPTER_IPV4 = 1, ADAPTER_IPV6 = 2 };

struct AdapterAddress {
    int family = 0; // 2 (AF_INET) or 23 (AF_INET6), as Windows numbers them
    std::string text;
};

struct NetworkAdapter {
    std::string name;
    std::string friendlyName;
    unsigned type = 0; // 6 Ethernet, 71 IEEE 802.11, 0 any other
    bool up = false;
    std::vector<AdapterAddress> addresses;
};

// The adapters, with the addresses of the families asked for. False (and the last error set) when
// the system cannot list its interfaces.
bool listNetworkAdapters(unsigned families, std::vector<NetworkAdapter>& adapters);

} // namespace Ostrel::Host
