/*
 * Checks how CNetAddress takes a host and port from text, refuses bad input, and gives the address
 * back as a socket structure or as text. Two tables drive the parsing and formatting checks, and
 * single tests cover limits and state changes. A refused call must leave the earlier host and port
 * in place, so the tests first store known values and read them back afterwards. LogLines collects
 * the log output, through which failed assertions and warnings are observed.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "netaddress.h"
#include "resultcode.h"
#include "runtime_test_support.h"

namespace {

// The host and port are those expected after the call, so a refused row names the values stored
// before it, "before" and 1234.
struct SetCase {
    const char* text;
    int rv;
    const char* host;
    int port;
    bool warns;
};

class NetAddressSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(NetAddressSet, ParsesHostAndPort)
{
    const SetCase& c = GetParam();
    hvtest::LogLines log;
    CNetAddress addr;
    // Known values are stored first, so that a refused Set can be told apart from one that cleared
    // or half changed the address.
    ASSERT_EQ(addr.Init("before", 1234), RV_OK);

    EXPECT_EQ(addr.Set(c.text), c.rv) << c.text;
    EXPECT_EQ(addr.GetHostName(), c.host) << c.text;
    EXPECT_EQ(addr.GetPort(), c.port) << c.text;
    EXPECT_EQ(log.Contains("CNetAddress::Set, unknow IpAddrAndPort="), c.warns) << c.text;
    if (c.rv == RV_OK) {
        EXPECT_EQ(addr.GetSockAddr()->sin_family, AF_INET);
    }
}

// A missing port comes from the scheme, 80 for http and 443 for https. With neither scheme nor
// colon the port is 0 and a warning is logged, while "host:" gives 0 silently. Digits are read up
// to the first other character, so "80abc" gives 80.
INSTANTIATE_TEST_SUITE_P(
    Table, NetAddressSet,
    ::testing::Values(SetCase{"http://example.org", RV_OK, "example.org", 80, false},
                      SetCase{"https://example.org", RV_OK, "example.org", 443, false},
                      SetCase{"example.org:8080", RV_OK, "example.org", 8080, false},
                      SetCase{"http://127.0.0.1:18080", RV_OK, "127.0.0.1", 18080, false},
                      SetCase{"rtmp://127.0.0.1:1935", RV_OK, "127.0.0.1", 1935, false},
                      SetCase{"example.org", RV_OK, "example.org", 0, true},
                      SetCase{"host:65535", RV_OK, "host", 65535, false},
                      SetCase{"host:0", RV_OK, "host", 0, false},
                      SetCase{"host:80abc", RV_OK, "host", 80, false},
                      SetCase{"host:", RV_OK, "host", 0, false},
                      // Nothing behind the host is cut off.
                      SetCase{"http://example.org/live", RV_OK, "example.org/live", 80, false},
                      // Ports that do not fit in 16 bits are refused, never wrapped.
                      SetCase{"host:65536", RV_ERROR_INVALID_ARG, "before", 1234, false},
                      SetCase{"host:70000", RV_ERROR_INVALID_ARG, "before", 1234, false},
                      SetCase{"host:99999999999999999999999", RV_ERROR_INVALID_ARG, "before", 1234, false}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(NetAddress, RefusesNullTextWithAssertion)
{
    hvtest::LogLines log;
    CNetAddress addr("keep", 1);
    EXPECT_EQ(addr.Set(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inIpAddrAndPort"));
    EXPECT_EQ(addr.GetHostName(), "keep");
}

TEST(NetAddress, RefusesHostOf256BytesOrMore)
{
    hvtest::LogLines log;
    CNetAddress addr("keep", 1);
    std::string longHost(300, 'a');
    EXPECT_EQ(addr.Set((longHost + ":80").c_str()), RV_ERROR_INVALID_STATE);
    EXPECT_TRUE(log.Contains("Assert failed: (size_t)nAddrLen < sizeof(szBuf)"));
    EXPECT_EQ(addr.GetHostName(), "keep");
    EXPECT_EQ(addr.GetPort(), 1);

    // The length must stay below the buffer size, which leaves room for the terminator: 256
    // characters are refused and 255 still fit.
    EXPECT_EQ(addr.Set((std::string(256, 'b') + ":80").c_str()), RV_ERROR_INVALID_STATE);
    EXPECT_EQ(addr.Set((std::string(255, 'c') + ":80").c_str()), RV_OK);
    EXPECT_EQ(addr.GetHostName().size(), 255u);
}

TEST(NetAddress, InitKeepsNumericTextAsHostAndRefusesOutOfRangePorts)
{
    CNetAddress addr;
    // Init does not convert numeric text. The address stays unresolved with IP 0 until SetIpAddr
    // is called.
    EXPECT_EQ(addr.Init("127.0.0.1", 8080), RV_OK);
    EXPECT_FALSE(addr.IsResolved());
    EXPECT_EQ(addr.GetHostName(), "127.0.0.1");
    EXPECT_EQ(addr.GetIpAddr(), 0u);
    EXPECT_EQ(addr.GetPort(), 8080);

    // 65536 and -1 lie just outside the port range. The port error must also keep "other" from
    // being stored.
    EXPECT_EQ(addr.Init("other", 65536), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(addr.Init("other", -1), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(addr.GetHostName(), "127.0.0.1");
    EXPECT_EQ(addr.GetPort(), 8080);

    // A null host is accepted and counts as resolved, since there is no name left to look up.
    // 65535 is the highest valid port.
    EXPECT_EQ(addr.Init(nullptr, 65535), RV_OK);
    EXPECT_TRUE(addr.IsResolved());
    EXPECT_EQ(addr.GetPort(), 65535);
}

TEST(NetAddress, SocketAddressLayout)
{
    // The two bytes of 0x1234 differ, so a port left in host order would show on a little-endian
    // machine.
    CNetAddress addr(nullptr, 0x1234);
    addr.SetIpAddr(inet_addr("127.0.0.2"));
    const sockaddr_in* sa = addr.GetSockAddr();
    EXPECT_EQ(sizeof(*sa), 16u);
    EXPECT_EQ(sa->sin_family, AF_INET);
    EXPECT_EQ(sa->sin_port, htons(0x1234));
    EXPECT_EQ(sa->sin_addr.s_addr, inet_addr("127.0.0.2"));
}

TEST(NetAddress, UnresolvedSockAddrAsserts)
{
    hvtest::LogLines log;
    CNetAddress addr("name", 80);
    addr.GetSockAddr();
    EXPECT_TRUE(log.Contains("Assert failed: IsResolved()"));
}

struct ToStringCase {
    const char* host;  // null: resolved to 127.0.0.1
    int port;
    uint16_t defaultPort;
    const char* expected;
};

class NetAddressToString : public ::testing::TestWithParam<ToStringCase> {};

TEST_P(NetAddressToString, Formats)
{
    const ToStringCase& c = GetParam();
    CNetAddress addr(c.host, c.port);
    if (!c.host)
        addr.SetIpAddr(inet_addr("127.0.0.1"));
    // The port is left out when it equals the default: 80 with default 80 gives the bare host, 443
    // with default 80 gives ":443".
    EXPECT_EQ(addr.ToString(true, c.defaultPort), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NetAddressToString,
                         ::testing::Values(ToStringCase{"example.org", 80, 80, "example.org"},
                                           ToStringCase{"example.org", 80, 0, "example.org:80"},
                                           ToStringCase{"example.org", 443, 80, "example.org:443"},
                                           ToStringCase{nullptr, 8080, 0, "127.0.0.1:8080"},
                                           ToStringCase{nullptr, 8080, 8080, "127.0.0.1"}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(NetAddress, IpToStringAndResolvedComparison)
{
    EXPECT_EQ(CNetAddress::IpToString(inet_addr("10.1.2.3")), "10.1.2.3");
    EXPECT_EQ(CNetAddress::IpToString(0), "0.0.0.0");

    CNetAddress a(nullptr, 80), b(nullptr, 8080), c(nullptr, 80);
    a.SetIpAddr(inet_addr("127.0.0.1"));
    b.SetIpAddr(inet_addr("127.0.0.1"));
    c.SetIpAddr(inet_addr("127.0.0.3"));
    EXPECT_TRUE(a == b);  // ports do not take part
    EXPECT_TRUE(a != c);

    CNetAddress named("x", 1);
    // Setting an IP address drops the stored name, so the object holds either a name to resolve or
    // an address.
    named.SetIpAddr(inet_addr("127.0.0.1"));
    EXPECT_TRUE(named.IsResolved());
    EXPECT_EQ(named.GetHostName(), "");
}

} // namespace
