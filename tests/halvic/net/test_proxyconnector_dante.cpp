// The SOCKS connector against a real dante: SOCKS 4, SOCKS 5 without
// authentication and with a user name and password (an account that only
// dante's own view of the system has), and the proxy's refusals.
#include <gtest/gtest.h>

#include <pwd.h>
#include <shadow.h>

#include <sstream>
#include <string>
#include <vector>

#include "dante_peer.h"
#include "loopback_peer.h"
#include "proxyconnector_test_support.h"

using namespace hvtest;

namespace {

// Connects through the proxy to an echo peer and sends a line through.
void ExpectEchoThrough(const std::string& inProxy, CHttpProxyInfo::PROXY_TYPE inType, const std::string& inUser = "",
                       const std::string& inPassword = "")
{
    // Locals are destroyed in reverse order, so the echo peer outlives the rig whose tunnel ends
    // in it.
    LoopbackPeer echo;
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(inProxy, inType, inUser, inPassword);
    // A result of 0 here means only that the attempt has started; the outcome comes with the
    // report. A failed ASSERT leaves this helper alone, not the test that called it.
    ASSERT_EQ(rig.ConnectVia(CNetAddress(LoopbackPeer::Host(), echo.Port()), info.Get()), 0);
    ProxyReport report = rig.WaitReport();
    ASSERT_EQ(report.result, 0);
    // The tunnel names the destination as its peer, not the proxy it was opened through.
    EXPECT_EQ(rig.TunnelPeer().GetPort(), echo.Port());
    rig.ExpectTunnelEchoes("", "through dante");
    EXPECT_EQ(echo.AcceptedCount(), 1);
}

// Whether the account file's text has an entry for inUser.
bool HasEntry(const std::string& inFileText, const std::string& inUser)
{
    std::istringstream lines(inFileText);
    std::string line;
    // The colon belongs to the match and only position 0 counts: for the user "ann" the line
    // "ann:x:1000" matches, while "anna:x:1001" and "joann:x:1002" do not. An empty text has no
    // lines and gives false.
    while (std::getline(lines, line))
        if (line.rfind(inUser + ":", 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(SocksProxyDante, Socks5WithoutAuthentication)
{
    DantePeer dante;
    ASSERT_TRUE(dante.Ok()) << dante.Error();
    ExpectEchoThrough(dante.HostAndPort(), CHttpProxyInfo::SOCK5_PROXY);
}

TEST(SocksProxyDante, Socks4)
{
    DantePeer dante;
    ASSERT_TRUE(dante.Ok()) << dante.Error();
    ExpectEchoThrough(dante.HostAndPort(), CHttpProxyInfo::SOCK4_PROXY);
}

TEST(SocksProxyDante, Socks5WithTheAccountsUserNameAndPassword)
{
    DantePeer dante(DantePeer::Method::UserPassword);
    ASSERT_TRUE(dante.Ok()) << dante.Error();
    // Declared before the tunnel is opened, so that the check below covers the handshake, where
    // the password is used.
    LogLines logs;
    ExpectEchoThrough(dante.HostAndPort(), CHttpProxyInfo::SOCK5_PROXY, DantePeer::kUser, DantePeer::kPassword);
    // Dante is a process of its own, and its log line may come after the echo has returned, hence
    // a wait and not a single look. The name in the line shows that the login took place and that
    // the client was not just let through.
    EXPECT_TRUE(dante.WaitLog(std::string("username%") + DantePeer::kUser)) << dante.Log();
    // The password never reaches a log line.
    EXPECT_FALSE(logs.Contains(DantePeer::kPassword));
}

TEST(SocksProxyDante, TheTestAccountIsDantesAloneNeverTheHosts)
{
    DantePeer dante(DantePeer::Method::UserPassword);
    ASSERT_TRUE(dante.Ok()) << dante.Error();
    // dante's view of the system has the account...
    const std::string danteRoot = "/proc/" + std::to_string(dante.Pid()) + "/root";
    // /proc/<pid>/root is the file system as that process sees it, its own mounts included. With
    // pid 4711 this reads /proc/4711/root/etc/passwd, which can differ from the host's /etc/passwd
    // read below.
    EXPECT_TRUE(HasEntry(ReadWholeFile(danteRoot + "/etc/passwd"), DantePeer::kUser));
    EXPECT_TRUE(HasEntry(ReadWholeFile(danteRoot + "/etc/shadow"), DantePeer::kUser));
    // ...while it runs, the host has none: not in its files, not by name.
    EXPECT_FALSE(HasEntry(ReadWholeFile("/etc/passwd"), DantePeer::kUser));
    EXPECT_FALSE(HasEntry(ReadWholeFile("/etc/shadow"), DantePeer::kUser));
    // These lookups go through the system's name service, which can know accounts that are in
    // neither file.
    EXPECT_EQ(getpwnam(DantePeer::kUser), nullptr);
    EXPECT_EQ(getspnam(DantePeer::kUser), nullptr);
    // The login still works though the host knows no such user, so dante checks it against its own
    // view.
    ExpectEchoThrough(dante.HostAndPort(), CHttpProxyInfo::SOCK5_PROXY, DantePeer::kUser, DantePeer::kPassword);
}

TEST(SocksProxyDante, RefusalsReport20001)
{
    // A row with refusedPeer set aims at a port that refuses connections. The others aim at the
    // live echo peer, so there the failure can only come from the login.
    struct Row {
        const char* name;
        DantePeer::Method method;
        CHttpProxyInfo::PROXY_TYPE type;
        std::string user;
        std::string password;
        bool refusedPeer;
        const char* log;
    };
    // Each row reports the same error code, so the log text is what tells the failing step apart.
    // In the first row the proxy answers with the two bytes 05 FF, version 5 and "no acceptable
    // method"; FF printed as a signed char is -1.
    const std::vector<Row> rows = {
        {"no credentials for the user name method", DantePeer::Method::UserPassword, CHttpProxyInfo::SOCK5_PROXY, "", "",
         false, "CSocksProxyConnectorT::OnReceive, fail1, len=2 buf[0]=5 buf[1]=-1"},
        {"wrong password", DantePeer::Method::UserPassword, CHttpProxyInfo::SOCK5_PROXY, DantePeer::kUser, "wrong",
         false, "CSocksProxyConnectorT::OnReceive, fail4"},
        {"socks5 destination refuses", DantePeer::Method::None, CHttpProxyInfo::SOCK5_PROXY, "", "", true,
         "CSocksProxyConnectorT::OnReceive, fail3"},
        {"socks4 destination refuses", DantePeer::Method::None, CHttpProxyInfo::SOCK4_PROXY, "", "", true,
         "CSocksProxyConnectorT::OnReceive, fail2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The login method is fixed when dante is constructed, so each row starts its own.
        DantePeer dante(row.method);
        ASSERT_TRUE(dante.Ok()) << dante.Error();
        LoopbackPeer echo;
        RefusingPort refusing;
        LogLines logs;
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(dante.HostAndPort(), row.type, row.user, row.password);
        const uint16_t port = row.refusedPeer ? refusing.Port() : echo.Port();
        ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", port), info.Get()), 0);
        ProxyReport report = rig.WaitReport();
        EXPECT_EQ(report.result, RV_ERROR_NETWORK_CONNECT_ERROR);
        // The connect fails as a whole: no transport is handed over along with the error.
        EXPECT_FALSE(report.transport);
        EXPECT_TRUE(logs.Contains(row.log)) << row.log;
        // In the login rows this shows that the proxy gave up before it contacted the destination.
        // In the refused rows the echo peer is not the target at all.
        EXPECT_EQ(echo.AcceptedCount(), 0);
    }
}
