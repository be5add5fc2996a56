/*
 * Runs a real Squid proxy on a loopback port, with its configuration and password files generated
 * from the options. The constructor works in a fixed order: folder ownership, password files, then
 * the start, because the configuration names those files. A failed step records an error in the
 * process object and returns before the start. Tests then read the access log, whose line format
 * is set in the configuration and relied on by the log filter.
 */
#include "squid_peer.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

namespace hvtest {

namespace {

// Runs a command without a shell and returns its standard output.
bool Capture(const std::vector<std::string>& inArgs, std::string& outText)
{
    int fds[2];
    // Both pipe ends close by themselves on exec; only the copy that dup2 puts on descriptor 1
    // stays open in the command.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& arg : inArgs)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so the first argument must be a full path.
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output inherited from the test program. The
        // status is not zero, so a command that could not start makes Capture return false.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(fds[1]);
    char buffer[512];
    ssize_t n;
    // Reads to the end before waiting for the child: a command with more output than the pipe
    // holds would otherwise block, and both sides would wait for each other.
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        outText.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    while (!outText.empty() && (outText.back() == '\n' || outText.back() == '\r'))
        outText.pop_back();
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::atomic<int> g_instances{0};

}  // namespace

SquidPeer::SquidPeer() : SquidPeer(Options()) {}

SquidPeer::SquidPeer(const Options& inOptions) : m_process({"squid", "hv-squid-", SIGTERM, true, 20000, 20})
{
    if (!m_process.Ok())
        return;
    // The process id and a counter keep names apart between test programs and within one: process
    // 1234 names its first instance "hvsquid1234x0".
    m_service = "hvsquid" + std::to_string(getpid()) + "x" + std::to_string(g_instances++);
    // Squid drops to "proxy": its folder must be usable by that account.
    if (geteuid() == 0) {
        passwd* pw = getpwnam("proxy");
        // If the system has no such account, the folder keeps its owner and the start goes on.
        if (pw && chown(Folder().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            m_process.SetError("chown failed");
            return;
        }
    }
    if (!WritePasswordFiles(inOptions))
        return;
    m_process.Start(1, [&](const std::vector<uint16_t>& inPorts) {
        // Must be set before Config runs, which writes m_port into the http_port line.
        m_port = inPorts[0];
        const std::string confPath = m_process.Path("squid.conf");
        const std::string errPath = m_process.Path("stderr.log");
        // With -N Squid stays in the foreground, so the process started here is the server itself.
        return PeerProcess::Launch{confPath, Config(inOptions), "/usr/sbin/squid",
                                   {"squid", "-N", "-n", m_service, "-f", confPath}, errPath, {errPath}};
    });
}

SquidPeer::~SquidPeer() = default;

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
            m_process.SetError("openssl passwd failed");
            return false;
        }
        // The two files differ: Basic can be checked against a hash, while the Digest helper needs
        // the password itself to compute the expected response. For a user "ann" both lines start
        // with "ann:".
        basic += user.first + ":" + hash + "\n";
        digest += user.first + ":" + user.second + "\n";
    }
    if (!WriteTextFile(m_process.Path("basic.passwd"), basic) || !WriteTextFile(m_process.Path("digest.passwd"), digest)) {
        m_process.SetError("password files not written");
        return false;
    }
    return true;
}

std::string SquidPeer::Config(const Options& inOptions) const
{
    const std::string& d = Folder();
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
    // The two blocks are kept as functions because their order matters: Squid offers the schemes
    // to the client in the order in which they first appear here.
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
    // Squid applies the first http_access rule that matches, so the loopback rule above must stay
    // ahead of these. With a scheme enabled, the authed rule makes Squid ask for credentials;
    // without one, every loopback request is allowed.
    if (inOptions.basic || inOptions.digest)
        conf << "acl authed proxy_auth REQUIRED\n"
             << "http_access allow authed\n";
    else
        conf << "http_access allow all\n";
    conf << "http_access deny all\n";
    return conf.str();
}

std::vector<std::string> SquidPeer::AccessLog() const
{
    std::vector<std::string> lines;
    for (const std::string& line : ReadFileLines(m_process.Path("access.log"))) {
        // The start-up probe connects and leaves without a request.
        if (line.rfind("- error:", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SquidPeer::WaitAccessLog(size_t inLines, int inMaxMs) const
{
    // Waits on the filtered lines, so the start-up probe does not count towards inLines.
    return WaitLines([this] { return AccessLog(); }, inLines, inMaxMs, 20);
}

}  // namespace hvtest
