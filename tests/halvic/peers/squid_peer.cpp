#include "squid_peer.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "peer_process_support.h"
#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

// Runs a command without a shell and returns its standard output.
bool Capture(const std::vector<std::string>& inArgs, std::string& outText)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& arg : inArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        outText.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!outText.empty() && (outText.back() == '\n' || outText.back() == '\r'))
        outText.pop_back();
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteText(const std::string& inPath, const std::string& inText, mode_t inMode)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out << inText;
    out.close();
    return out.good() && chmod(inPath.c_str(), inMode) == 0;
}

std::atomic<int> g_instances{0};

}  // namespace

SquidPeer::SquidPeer() : SquidPeer(Options()) {}

SquidPeer::SquidPeer(const Options& inOptions)
{
    m_folder = MakePeerFolder("hv-squid-");
    if (m_folder.empty()) {
        m_error = "mkdtemp failed";
        return;
    }
    m_service = "hvsquid" + std::to_string(getpid()) + "x" + std::to_string(g_instances++);
    // Squid drops to "proxy": its folder must be usable by that account.
    if (geteuid() == 0) {
        passwd* pw = getpwnam("proxy");
        if (pw && chown(m_folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            m_error = "chown failed";
    }
    if (!m_error.empty() || !WritePasswordFiles(inOptions))
        return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_error.clear();
        if (Start(inOptions))
            return;
    }
}

SquidPeer::~SquidPeer()
{
    Stop();
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

std::string SquidPeer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

bool SquidPeer::WritePasswordFiles(const Options& inOptions)
{
    std::string basic;
    std::string digest;
    for (const auto& user : inOptions.users) {
        std::string hash;
        if (!Capture({"/usr/bin/openssl", "passwd", "-apr1", user.second}, hash) || hash.empty()) {
            m_error = "openssl passwd failed";
            return false;
        }
        basic += user.first + ":" + hash + "\n";
        digest += user.first + ":" + user.second + "\n";
    }
    if (!WriteText(m_folder + "/basic.passwd", basic, 0644) || !WriteText(m_folder + "/digest.passwd", digest, 0644)) {
        m_error = "password files not written";
        return false;
    }
    return true;
}

std::string SquidPeer::Config(const Options& inOptions) const
{
    const std::string& d = m_folder;
    std::ostringstream conf;
    conf << "http_port 127.0.0.1:" << m_port << "\n"
         << "pid_filename " << d << "/squid.pid\n"
         << "cache_log " << d << "/cache.log\n"
         << "logformat hv %rm %ru %>Hs %un\n"
         << "access_log stdio:" << d << "/access.log hv\n"
         << "cache_store_log none\n"
         << "cache deny all\n"
         << "cache_mem 4 MB\n"
         << "coredump_dir " << d << "\n"
         << "netdb_filename none\n"
         << "pinger_enable off\n"
         << "shutdown_lifetime 0 seconds\n"
         << "logfile_rotate 0\n"
         << "visible_hostname localhost\n"
         << "dns_nameservers 127.0.0.1\n"
         << "hosts_file /etc/hosts\n"
         << "max_filedescriptors 1024\n";
    auto basic = [&] {
        conf << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << d << "/basic.passwd\n"
             << "auth_param basic children 2\n"
             << "auth_param basic realm " << inOptions.basicRealm << "\n";
    };
    auto digest = [&] {
        conf << "auth_param digest program /usr/lib/squid/digest_file_auth " << d << "/digest.passwd\n"
             << "auth_param digest children 2\n"
             << "auth_param digest realm " << inOptions.digestRealm << "\n";
    };
    if (inOptions.digestFirst) {
        if (inOptions.digest)
            digest();
        if (inOptions.basic)
            basic();
    } else {
        if (inOptions.basic)
            basic();
        if (inOptions.digest)
            digest();
    }
    // Nothing goes past the loopback address.
    conf << "acl loopback_dst dst 127.0.0.1\n"
         << "http_access deny !loopback_dst\n";
    if (inOptions.basic || inOptions.digest)
        conf << "acl authed proxy_auth REQUIRED\n"
             << "http_access allow authed\n";
    else
        conf << "http_access allow all\n";
    conf << "http_access deny all\n";
    return conf.str();
}

bool SquidPeer::Start(const Options& inOptions)
{
    m_port = FreeLoopbackPort();
    if (m_port == 0) {
        m_error = "no free port";
        return false;
    }
    const std::string confPath = m_folder + "/squid.conf";
    if (!WriteText(confPath, Config(inOptions), 0644)) {
        m_error = "config not written";
        return false;
    }
    const std::string errPath = m_folder + "/stderr.log";
    m_pid = SpawnPeerProcess("/usr/sbin/squid", {"squid", "-N", "-n", m_service, "-f", confPath}, errPath, true);
    if (m_pid < 0) {
        m_error = "fork failed";
        return false;
    }
    switch (WaitPeerListening(m_pid, {m_port}, 20000, 20)) {
    case PeerStart::Listening:
        return true;
    case PeerStart::Exited:
        m_error = "squid exited: " + ReadWholeFile(errPath);
        return false;
    case PeerStart::TimedOut:
        break;
    }
    m_error = "squid did not start listening";
    Stop();
    return false;
}

void SquidPeer::Stop()
{
    StopPeerProcess(m_pid, SIGTERM, true);
}

std::vector<std::string> SquidPeer::AccessLog() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_folder + "/access.log");
    std::string line;
    while (std::getline(in, line)) {
        // The start-up probe connects and leaves without a request.
        if (!line.empty() && line.rfind("- error:", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SquidPeer::WaitAccessLog(size_t inLines, int inMaxMs) const
{
    return WaitLines([this] { return AccessLog(); }, inLines, inMaxMs, 20);
}

}  // namespace hvtest
