// SocketAddress, the local IP address and the adapter list, against the machine's own view of its
// network (`ip -j addr`, /etc/hosts). Nothing resolves through DNS.

#include "ostrellib/net/sockets.h"
#include "tests/ostrellib/net/netpeers.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace Ostrel;

namespace {

std::string adaptersAsJson(const Stack<AdapterInfo>& adapters) {
    std::string json = "[";
    for (const AdapterInfo& adapter : adapters) {
        // Beyond the opening bracket alone, an adapter has already been written and a separator is
        // due.
        if (json.size() > 1)
            json += ", ";
        json += "[\"" + Ostrel::Test::utf8(adapter.name) + "\", [";
        for (int64_t i = 0; i < adapter.addresses.size; ++i)
            json += (i ? ", \"" : "\"") + Ostrel::Test::utf8(adapter.addresses[i]) + "\"";
        json += "]]";
    }
    return json + "]";
}

} // namespace

TEST(SocketAddress, IsValidChecksFourPiecesOfZeroTo255) {
    struct Case {
        const char16_t* text;
        bool valid;
    };
    // Empty pieces are passed over, so "1..2.3.4" and "1.2.3.4." still have four. A piece counts
    // by its leading number: "7x" is 7 and a blank in front does no harm, while "a" has none.
    // Three or five pieces fail, as do 256, -3 and a number too large for 32 bits.
    const Case cases[] = {
        {u"1.2.3.4", true},       {u"0.0.0.0", true},     {u"255.255.255.255", true}, {u"1..2.3.4", true},
        {u"1.2.3.4.", true},      {u"7x.1.1.1", true},    {u" 1.2.3.4", true},        {u"1.2.3", false},
        {u"1.2.3.4.5", false},    {u"1.2.3.256", false},  {u"1.2.-3.4", false},       {u"a.b.c.d", false},
        {u"", false},             {u"1.2.3.99999999999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketAddress::isValid(String(c.text)), c.valid) << Ostrel::Test::utf8(String(c.text));
}

TEST(SocketAddress, ComparesAddressesNotPortsAndCopiesOwnTheirAddress) {
    const SocketAddress a(String(u"127.0.0.1"), 1000);
    const SocketAddress b(String(u"127.0.0.1"), 2000);
    // Only the addresses are compared. Code that tells endpoints apart by port has to compare
    // getPort() as well.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == SocketAddress(String(u"127.0.0.2"), 1000));

    SocketAddress copy = a;
    // The change must not reach a, which would happen if the copies shared one address object.
    copy.setPort(3000);
    EXPECT_EQ(a.getPort(), 1000);
    EXPECT_EQ(copy.getPort(), 3000);
    SocketAddress moved = std::move(copy);
    EXPECT_EQ(moved.getPort(), 3000);
    copy = b; // a moved-from address can be assigned again
    EXPECT_EQ(copy.getPort(), 2000);

    EXPECT_EQ(SocketAddress::localhost(5).toString(), String(u"127.0.0.1"));
    EXPECT_EQ(SocketAddress::localhost(5).getPort(), 5);
    EXPECT_EQ(SocketAddress::anyAddress(0).toString(), String(u"0.0.0.0"));
    EXPECT_TRUE(SocketAddress::broadcast(9).isBroadcast());
    EXPECT_FALSE(SocketAddress::localhost(9).isBroadcast());
    // a name from /etc/hosts
    EXPECT_EQ(SocketAddress(String(u"localhost"), 80).toString(), String(u"127.0.0.1"));
}

TEST(NetworkAdapters, WithoutAFamilyOrATypeNoneIsListed) {
    // Each set lacks either an address family or an adapter type. That is no error: the call
    // succeeds with an empty list.
    for (Flags<AdapterFlag> flags : {Flags<AdapterFlag>(AdapterFlag::IPV4), AdapterFlag::IPV4 | AdapterFlag::UP_ONLY,
                                     AdapterFlag::ETHERNET | AdapterFlag::WIRELESS}) {
        const auto adapters = getNetworkAdapters(flags);
        ASSERT_TRUE(adapters.hasValue());
        EXPECT_TRUE(adapters->isEmpty()) << flags.getValue();
    }
}

TEST(NetworkAdapters, AgreeWithIpForEveryFlagCombination) {
    // The values 0 to 31 are all the combinations of five flag bits, including those with no
    // family or no type.
    for (uint32_t value = 0; value < 32; ++value) {
        const auto flags = Flags<AdapterFlag>::fromValue(value);
        const auto adapters = getNetworkAdapters(flags);
        ASSERT_TRUE(adapters.hasValue()) << adapters.error();
        // The script is given the same number as the library and works out the list independently.
        const Ostrel::Test::CommandResult expected =
            Ostrel::Test::runShell(Ostrel::Test::kPython + " " + Ostrel::Test::kNetTestDir + "/adapters.py " + std::to_string(value));
        // Stops here when the script fails, so its error output is shown instead of being compared
        // with a list.
        ASSERT_EQ(expected.status, 0) << expected.output;
        // python's json separators are ", "
        EXPECT_EQ(adaptersAsJson(*adapters) + "\n", expected.output) << "flags " << value;
    }
}

// Run by the next test inside a network namespace of its own, where a veth end carries two IPv4
// addresses and one IPv6 address.
TEST(NetworkAdapters, VethInOwnNamespaceChild) {
    // In an ordinary run the adapters are those of the machine, which the fixed names and
    // addresses below would not match.
    if (!std::getenv("OSTREL_TEST_NET_NAMESPACE_CHILD"))
        GTEST_SKIP() << "run by VethInOwnNamespace";
    const auto adapters = getNetworkAdapters(AdapterFlag::IPV4 | AdapterFlag::ETHERNET);
    ASSERT_TRUE(adapters.hasValue());
    ASSERT_EQ(adapters->size, 2); // both veth ends, in index order (the peer is made first)
    EXPECT_EQ((*adapters)[0].name, String(u"ostrel0"));
    // The friendly name is the alias the parent test sets on ostrel0; ostrel1 has none and falls
    // back to its device name.
    EXPECT_EQ((*adapters)[0].friendlyName, String(u"Test adapter"));
    ASSERT_EQ((*adapters)[0].addresses.size, 2);
    EXPECT_EQ((*adapters)[0].addresses[0], String(u"192.0.2.10"));
    EXPECT_EQ((*adapters)[0].addresses[1], String(u"192.0.2.11"));
    EXPECT_EQ((*adapters)[1].friendlyName, String(u"ostrel1"));
    // An adapter without an address is still listed, with an empty address list.
    EXPECT_TRUE((*adapters)[1].addresses.isEmpty());

    // Asking for IPv6 as well puts that address behind the two IPv4 ones, so their positions stay
    // as they were. UP_ONLY drops neither end, since the parent waits until both are up.
    const auto both = getNetworkAdapters(AdapterFlag::IPV4 | AdapterFlag::IPV6 | AdapterFlag::ETHERNET | AdapterFlag::UP_ONLY);
    ASSERT_TRUE(both.hasValue());
    ASSERT_EQ(both->size, 2);
    ASSERT_EQ((*both)[0].addresses.size, 3);
    EXPECT_EQ((*both)[0].addresses[2], String(u"2001:db8::10"));
    EXPECT_TRUE((*both)[1].addresses.isEmpty());
}

TEST(NetworkAdapters, VethInOwnNamespace) {
    // sysfs shows the namespace of whoever mounts it, hence a mount namespace with a sysfs of its own
    if (::geteuid() != 0 || Ostrel::Test::runShell("unshare -n -m sh -c 'mount -t sysfs none /sys' 2>&1").status != 0)
        GTEST_SKIP() << "needs root, network namespaces and a sysfs mount";
    // readlink writes no terminating NUL. The zeroed array, filled to one byte short of its size,
    // supplies it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The script is passed to sh -c in double quotes, so it may hold only single quotes. With set
    // -e a failing set-up command ends it with an error, and exec makes the test program's exit
    // status the script's own. The loop waits up to 20 times 0.1 s, 2 s in all, for both ends to
    // be up.
    const std::string script =
        "set -e; mount -t sysfs none /sys; ip link add ostrel1 type veth peer name ostrel0; "
        "ip link set ostrel0 alias 'Test adapter'; "
        "ip addr add 192.0.2.10/24 dev ostrel0; ip addr add 192.0.2.11/24 dev ostrel0; "
        "ip addr add 2001:db8::10/64 dev ostrel0 nodad; "
        // no link-local addresses of their own, so the lists are exactly what was added
        "ip link set ostrel0 addrgenmode none; ip link set ostrel1 addrgenmode none; "
        "ip link set ostrel0 up; ip link set ostrel1 up; "
        "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
        "grep -q up /sys/class/net/ostrel0/operstate && grep -q up /sys/class/net/ostrel1/operstate && break; "
        "sleep 0.1; done; "
        "OSTREL_TEST_NET_NAMESPACE_CHILD=1 exec '" + std::string(self) +
        "' --gtest_filter=NetworkAdapters.VethInOwnNamespaceChild";
    const Ostrel::Test::CommandResult child = Ostrel::Test::runShell("unshare -n -m sh -c \"" + script + "\" 2>&1");
    EXPECT_EQ(child.status, 0) << child.output;
    // An exit status of 0 is not enough, because a run that skips its test ends with 0 too; this
    // line shows that the child test really passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(LocalIpAddress, IsTheHostsAddressOrTheFirstUpAdaptersWhenThatIsLoopback) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    // Without an entry there, looking up the host's name could go out to DNS. The "--" keeps a
    // name with a leading dash from being read as an option.
    if (Ostrel::Test::runShell("grep -qw -- '" + std::string(host) + "' /etc/hosts").status != 0)
        GTEST_SKIP() << "/etc/hosts does not name this host";
    // Resolves the host's own name and, when that gives a loopback address, takes the first IPv4
    // address outside 127.* of the adapters that are up, in index order. With none it keeps the
    // loopback address. The text uses single quotes only, since the shell gets it in double
    // quotes.
    const std::string oracle =
        "import json, socket, subprocess\n"
        "ip = socket.gethostbyname(socket.getfqdn())\n"
        "if ip.startswith('127.'):\n"
        "    links = json.loads(subprocess.run(['ip', '-j', 'addr'], capture_output=True, text=True).stdout)\n"
        "    ups = [a['local'] for l in sorted(links, key=lambda l: l['ifindex']) if l.get('operstate') == 'UP'\n"
        "           for a in l.get('addr_info', []) if a.get('family') == 'inet' and not a['local'].startswith('127.')]\n"
        "    ip = ups[0] if ups else ip\n"
        "print(ip)\n";
    const Ostrel::Test::CommandResult expected = Ostrel::Test::runShell(Ostrel::Test::kPython + " -c \"" + oracle + "\"");
    ASSERT_EQ(expected.status, 0);
    EXPECT_EQ(Ostrel::Test::utf8(getLocalIpAddress()) + "\n", expected.output);
}
