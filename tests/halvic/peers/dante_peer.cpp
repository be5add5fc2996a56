#include "dante_peer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "peer_process_support.h"
#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

bool WriteText(const std::string& inPath, const std::string& inText)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out << inText;
    out.close();
    return out.good() && chmod(inPath.c_str(), 0644) == 0;
}

}  // namespace

DantePeer::DantePeer(Method inMethod) : m_method(inMethod)
{
    if (m_method == Method::UserPassword && !getpwnam(kUser)) {
        m_error = std::string("the test account ") + kUser + " is missing: run scripts/setup";
        return;
    }
    m_folder = MakePeerFolder("hv-dante-");
    if (m_folder.empty()) {
        m_error = "mkdtemp failed";
        return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_error.clear();
        if (Start())
            return;
    }
}

DantePeer::~DantePeer()
{
    Stop();
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

std::string DantePeer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string DantePeer::Config() const
{
    const char* method = m_method == Method::UserPassword ? "username" : "none";
    std::ostringstream conf;
    conf << "logoutput: " << m_folder << "/danted.log\n"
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

bool DantePeer::Start()
{
    m_port = FreeLoopbackPort();
    if (m_port == 0) {
        m_error = "no free port";
        return false;
    }
    const std::string confPath = m_folder + "/danted.conf";
    if (!WriteText(confPath, Config())) {
        m_error = "config not written";
        return false;
    }
    const std::string errPath = m_folder + "/stderr.log";
    // In the foreground, leading a process group with its worker processes.
    m_pid = SpawnPeerProcess("/usr/sbin/danted", {"danted", "-f", confPath, "-p", m_folder + "/danted.pid"}, errPath,
                             true);
    if (m_pid < 0) {
        m_error = "fork failed";
        return false;
    }
    switch (WaitPeerListening(m_pid, {m_port}, 20000, 20)) {
    case PeerStart::Listening:
        return true;
    case PeerStart::Exited:
        m_error = "danted exited: " + ReadWholeFile(errPath) + ReadWholeFile(m_folder + "/danted.log");
        return false;
    case PeerStart::TimedOut:
        break;
    }
    m_error = "danted did not start listening";
    Stop();
    return false;
}

void DantePeer::Stop()
{
    StopPeerProcess(m_pid, SIGTERM, true);
}

std::string DantePeer::Log() const
{
    return ReadWholeFile(m_folder + "/danted.log");
}

bool DantePeer::WaitLog(const std::string& inText, int inMaxMs) const
{
    std::vector<std::string> found = WaitLines(
        [&] {
            std::vector<std::string> lines;
            if (Log().find(inText) != std::string::npos)
                lines.push_back(inText);
            return lines;
        },
        1, inMaxMs, 20);
    return !found.empty();
}

}  // namespace hvtest
