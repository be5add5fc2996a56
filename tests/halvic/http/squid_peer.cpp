/*
 * Runs a real Squid proxy as a child process for tests, keeping its config, password files and
 * logs in one temporary folder. The constructor makes the folder and the password files, then
 * tries up to three times to start the proxy: each try picks a port, writes a config that names
 * it, forks, and polls until the port accepts connections. Failures leave their text in m_error
 * instead of throwing. The log readers reread the access log in that folder, and the destructor
 * stops the process before it removes the folder.
 */
#include "squid_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

// Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket is closed before the return, so nothing reserves the number until Squid binds it. The
// result is 0 if the bind fails.
uint16_t FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        socklen_t len = sizeof(addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

bool Accepts(uint16_t inPort)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(inPort);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

// Runs a command without a shell and returns its standard output.
bool Capture(const std::vector<std::string>& inArgs, std::string& outText)
{
    int fds[2];
    // The close-on-exec flag drops both pipe ends at the exec, while the copy that dup2 puts on
    // descriptor 1 does not carry the flag. Standard output is then the command's only way into
    // the pipe.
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
    // The parent has to give up its own write end, or the read loop would never see the end of the
    // output.
    close(fds[1]);
    char buffer[512];
    ssize_t n;
    // The output is drained before waitpid, as a child that fills the pipe blocks until somebody
    // reads.
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        outText.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The line end is cut so that a hash can be placed inside a "user:hash" line.
    while (!outText.empty() && (outText.back() == '\n' || outText.back() == '\r'))
        outText.pop_back();
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The stream is closed before good() is asked, so a failed final flush counts too. The chmod sets
// the exact mode whatever the umask is.
bool WriteText(const std::string& inPath, const std::string& inText, mode_t inMode)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out << inText;
    out.close();
    return out.good() && chmod(inPath.c_str(), inMode) == 0;
}

// Tells apart the peers of one process; the process id tells apart the processes. The third peer
// of process 4321 gets the service name hvsquid4321x2.
std::atomic<int> g_instances{0};

}  // namespace

SquidPeer::SquidPeer() : SquidPeer(Options()) {}

SquidPeer::SquidPeer(const Options& inOptions)
{
    char tmpl[] = "/tmp/hv-squid-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_folder = tmpl;
    m_service = "hvsquid" + std::to_string(getpid()) + "x" + std::to_string(g_instances++);
    // Squid drops to "proxy": its folder must be usable by that account.
    chmod(m_folder.c_str(), 0755);
    // Only root can give the folder to another account. If there is no "proxy" account, the step
    // is passed over without an error.
    if (geteuid() == 0) {
        passwd* pw = getpwnam("proxy");
        if (pw && chown(m_folder.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            m_error = "chown failed";
    }
    if (!m_error.empty() || !WritePasswordFiles(inOptions))
        return;
    // Every attempt takes a new port and rewrites the config, so a port lost to another process
    // costs one attempt. After three failures m_error holds the text of the last one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_error.clear();
        if (Start(inOptions))
            return;
    }
}

SquidPeer::~SquidPeer()
{
    Stop();
    // The name is empty if mkdtemp failed, and then there is nothing to remove.
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

std::string SquidPeer::HostAndPort() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

// Writes the same users in two forms. The Basic file holds salted apr1 hashes; the Digest file
// holds the plain passwords, from which the helper computes the digest hash. User "u" with
// password "p" becomes "u:p" there.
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
    // Squid offers the schemes in the order in which the config first names them, so this choice
    // decides which challenge a client sees first.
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
    // The first matching http_access rule decides, so the loopback denial above comes before any
    // login. With both schemes off, every request to loopback is allowed.
    if (inOptions.basic || inOptions.digest)
        conf << "acl authed proxy_auth REQUIRED\n"
             << "http_access allow authed\n";
    else
        conf << "http_access allow all\n";
    conf << "http_access deny all\n";
    return conf.str();
}

// Returns true only once the port accepts a connection. A false return leaves the reason in
// m_error and no child running.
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
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error goes to a file so that an early exit can be reported with Squid's own
        // words. Truncating it drops the text of an earlier attempt.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
        }
        if (err >= 0)
            dup2(err, 2);
        // The child leads its own process group, which lets Stop kill its helpers along with it
        // through the negative pid.
        setpgid(0, 0);
        // With -N Squid stays in the foreground, so the forked pid is the proxy itself; waitpid
        // and kill depend on that. The -n name keeps instances that run side by side apart.
        execl("/usr/sbin/squid", "squid", "-N", "-n", m_service.c_str(), "-f", confPath.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The exit check comes before the probe: if Squid died because its port was taken, the
        // probe would reach the other listener. Once the child is reaped, m_pid must be reset, as
        // the system may reuse the number.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            std::ifstream in(errPath);
            std::stringstream ss;
            ss << in.rdbuf();
            m_error = "squid exited: " + ss.str();
            return false;
        }
        if (Accepts(m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "squid did not start listening";
    // The child is still alive here, and another attempt would overwrite its pid.
    Stop();
    return false;
}

// Asks with SIGTERM, polls for up to five seconds, then kills. A second call returns at once
// because m_pid is -1 by then.
void SquidPeer::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid > 0) {
        // The group signal reaches the helpers too; the single one covers a child that has not yet
        // entered its own group.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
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

// A client may have its response before Squid has written the log line, so the file is reread
// every 20 ms. At the deadline the lines found so far are returned, which can be fewer than asked
// for.
std::vector<std::string> SquidPeer::WaitAccessLog(size_t inLines, int inMaxMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    std::vector<std::string> lines = AccessLog();
    while (lines.size() < inLines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = AccessLog();
    }
    return lines;
}

}  // namespace hvtest
