#include "dante_peer.h"

#include <crypt.h>
#include <signal.h>

#include <memory>
#include <sstream>

namespace hvtest {

namespace {

// The test account: no home, no login shell, the group nogroup.
constexpr const char* kAccountFields = ":x:65533:65534:SOCKS test account:/nonexistent:/usr/sbin/nologin";
// A fixed salt: the hash only has to match the password.
constexpr const char* kPasswordSetting = "$6$hvdantetest$";

}  // namespace

DantePeer::DantePeer(Method inMethod)
    : m_method(inMethod), m_process({"danted", "hv-dante-", SIGTERM, true, 20000, 20})
{
    if (m_method == Method::UserPassword && !WriteAccountFiles())
        return;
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

bool DantePeer::WriteAccountFiles()
{
    if (!m_process.Ok())
        return false;
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(kPassword, kPasswordSetting, data.get());
    if (!hash || hash[0] == '*') {
        m_process.SetError("crypt_r could not hash the test password");
        return false;
    }
    // dante still needs the host's accounts (root, nobody); an entry of the
    // test account left by an earlier setup is dropped.
    const std::string prefix = std::string(kUser) + ":";
    std::string passwd;
    for (const std::string& line : ReadFileLines("/etc/passwd"))
        if (line.rfind(prefix, 0) != 0)
            passwd += line + "\n";
    passwd += std::string(kUser) + kAccountFields + "\n";
    // Only the test account's password: no host hash is copied anywhere.
    const std::string shadow = prefix + hash + ":19000:0:99999:7:::\n";
    const std::vector<PrivateFile> files = {{m_process.Path("passwd"), "/etc/passwd"},
                                            {m_process.Path("shadow"), "/etc/shadow"}};
    if (!WriteTextFile(files[0].copy, passwd, 0644) || !WriteTextFile(files[1].copy, shadow, 0600)) {
        m_process.SetError("the private account files could not be written");
        return false;
    }
    m_process.SetPrivateFiles(files);
    return true;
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
