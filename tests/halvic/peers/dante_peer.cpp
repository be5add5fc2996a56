#include "dante_peer.h"

#include <pwd.h>
#include <signal.h>

#include <sstream>

namespace hvtest {

DantePeer::DantePeer(Method inMethod)
    : m_method(inMethod), m_process({"danted", "hv-dante-", SIGTERM, true, 20000, 20})
{
    if (m_method == Method::UserPassword && !getpwnam(kUser)) {
        m_process.SetError(std::string("the test account ") + kUser + " is missing: run scripts/setup");
        return;
    }
    // In the foreground, leading a process group with its worker processes.
    m_process.Start(1, [this](const std::vector<uint16_t>& inPorts) {
        m_port = inPorts[0];
        const std::string confPath = m_process.Path("danted.conf");
        const std::string errPath = m_process.Path("stderr.log");
        return PeerProcess::Launch{confPath, Config(), "/usr/sbin/danted",
                                   {"danted", "-f", confPath, "-p", m_process.Path("danted.pid")}, errPath,
                                   {errPath, m_process.Path("danted.log")}};
    });
}

DantePeer::~DantePeer() = default;

std::string DantePeer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string DantePeer::Config() const
{
    const char* method = m_method == Method::UserPassword ? "username" : "none";
    std::ostringstream conf;
    conf << "logoutput: " << m_process.Path("danted.log") << "\n"
         << "internal: 127.0.0.1 port = " << m_port << "\n"
         << "external: 127.0.0.1\n"
         << "clientmethod: none\n"
         << "socksmethod: " << method << "\n"
         // The user name method reads the system's password database.
         << "user.privileged: root\n"
         << "user.unprivileged: nobody\n"
         << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error\n}\n"
         // Nothing goes past the loopback network.
         << "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n  protocol: tcp\n"
         << "  socksmethod: " << method << "\n  log: connect error\n}\n"
         << "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: connect error\n}\n";
    return conf.str();
}

std::string DantePeer::Log() const
{
    return ReadWholeFile(m_process.Path("danted.log"));
}

bool DantePeer::WaitLog(const std::string& inText, int inMaxMs) const
{
    return WaitFor([&] { return Log().find(inText) != std::string::npos; }, inMaxMs, 20);
}

}  // namespace hvtest
