/*
 * Runs a real nginx on loopback as a child process, with its configuration, content, logs and
 * temporary files in a folder of its own under /tmp. The constructor makes the folder and calls
 * Start, which picks ports, writes the configuration, forks and waits until the ports accept. A
 * failure leaves its reason in m_error. m_pid is positive only while there is a child to stop and
 * reap, and the destructor stops it before removing the folder. Tests add files with WriteFile,
 * build URLs from the chosen ports and read back the requests from the access log.
 */
#include "nginx_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads. The port is
// free again after the close, so another process may take it before nginx does. Returns 0 on
// failure.
uint16_t FreePort()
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

bool PortAccepts(uint16_t inPort)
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

void MakeDirs(const std::string& inPath)
{
    // Makes each parent in turn: "/tmp/hv/www" gives "/tmp", "/tmp/hv" and, once find returns
    // npos, the whole path. Results are ignored because folders that already exist are normal
    // here.
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = inPath.find('/', pos + 1);
        mkdir(inPath.substr(0, pos).c_str(), 0755);
    }
}

// A file that can't be opened gives an empty string, so a log not yet written reads as no lines.
std::string ReadFile(const std::string& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

NginxPeer::NginxPeer() : NginxPeer(Options()) {}

NginxPeer::NginxPeer(const Options& inOptions)
{
    char tmpl[] = "/tmp/hv-nginx-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    // Set only once the folder exists; the destructor takes an empty name to mean there is nothing
    // to remove.
    m_folder = tmpl;
    chmod(m_folder.c_str(), 0755);
    MakeDirs(m_folder + "/www");
    MakeDirs(m_folder + "/tmp");
    // Busy ports between our probe and nginx's bind: try a few pairs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt picks new ports and drops the last error, so m_error is empty after a
        // success and otherwise tells of the final attempt.
        m_error.clear();
        if (Start(inOptions))
            return;
    }
}

NginxPeer::~NginxPeer()
{
    Stop();
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

std::string NginxPeer::Config(const Options& inOptions) const
{
    const std::string& d = m_folder;
    std::ostringstream locations;
    // Both servers share these locations, so /r/absolute and /r/to-ip lead to the plain port even
    // when asked over TLS. With absolute_redirect off the other Location values go out as written,
    // for the client to resolve. SSI processing drops the known length, which makes HTTP/1.1
    // replies under /chunked/ chunked.
    locations << "    root " << d << "/www;\n"
              << "    absolute_redirect off;\n"
              << "    location /chunked/ {\n"
              << "        alias " << d << "/www/;\n"
              << "        ssi on;\n"
              << "        ssi_types *;\n"
              << "    }\n"
              << "    location = /r/relative { return 302 /hello.txt; }\n"
              << "    location = /r/dir/sibling { return 302 sibling.txt; }\n"
              << "    location = /r/absolute { return 302 http://localhost:" << m_port << "/hello.txt; }\n"
              << "    location = /r/to-ip { return 302 http://127.0.0.1:" << m_port << "/hello.txt; }\n"
              << "    location = /r/loop { return 302 /r/loop; }\n"
              << "    location = /r/see-other { return 303 /hello.txt; }\n"
              << "    location = /nocontent { return 204; }\n";
    std::ostringstream conf;
    // Without daemon and master mode the forked process is the server itself, so m_pid is the
    // right one to signal and wait for. An access log line looks like "GET /hello.txt
    // HTTP/1.1|-|localhost:8080", with "-" for a missing header.
    conf << "daemon off;\n"
         << "master_process off;\n"
         << "worker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\n"
         << "error_log " << d << "/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  default_type text/plain;\n"
         << "  log_format hv '$request|$http_authorization|$http_host';\n"
         << "  access_log " << d << "/access.log hv;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  keepalive_requests 1000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << ";\n"
         << "    server_name localhost;\n"
         << locations.str() << "  }\n";
    if (m_tlsPort != 0) {
        conf << "  server {\n"
             << "    listen 127.0.0.1:" << m_tlsPort << " ssl;\n"
             << "    server_name localhost;\n"
             << "    ssl_certificate " << inOptions.certFile << ";\n"
             << "    ssl_certificate_key " << inOptions.keyFile << ";\n"
             << locations.str() << "  }\n";
    }
    conf << "}\n";
    return conf.str();
}

bool NginxPeer::Start(const Options& inOptions)
{
    m_port = FreePort();
    bool tls = !inOptions.certFile.empty() && !inOptions.keyFile.empty();
    m_tlsPort = tls ? FreePort() : 0;
    // Both probes have closed their sockets, so the kernel may hand out the same port twice.
    if (m_port == 0 || (tls && (m_tlsPort == 0 || m_tlsPort == m_port))) {
        m_error = "no free port";
        return false;
    }
    std::string confPath = m_folder + "/nginx.conf";
    {
        // The inner scope closes the stream, so the configuration is on disk before nginx reads
        // it.
        std::ofstream out(confPath);
        out << Config(inOptions);
    }
    std::string errorLog = m_folder + "/error.log";
    std::string prefix = m_folder + "/";
    pid_t pid = fork();
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The -e option sends errors to the log even before the configuration is read, so the
        // parent can report a bad one.
        execl("/usr/sbin/nginx", "nginx", "-p", prefix.c_str(), "-c", confPath.c_str(), "-e", errorLog.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process.
        _exit(127);
    }
    m_pid = pid;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // Catches an early exit, such as a port taken meanwhile. The child is reaped by this call,
        // so m_pid is cleared to keep Stop from signalling a reused pid.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "nginx exited: " + ReadFile(errorLog);
            return false;
        }
        if (PortAccepts(m_port) && (!tls || PortAccepts(m_tlsPort)))
            return true;
        // With no descriptors, poll is just a 10 ms sleep.
        poll(nullptr, 0, 10);
    }
    m_error = "nginx did not listen in time: " + ReadFile(errorLog);
    Stop();
    return false;
}

void NginxPeer::Stop()
{
    if (m_pid <= 0)
        return;
    // SIGQUIT lets nginx finish open requests. If it is still running after 5 seconds, SIGKILL
    // ends it, and the blocking waitpid then reaps it.
    kill(m_pid, SIGQUIT);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        poll(nullptr, 0, 10);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void NginxPeer::WriteFile(const std::string& inRelPath, const std::string& inContent) const
{
    std::string path = Root() + "/" + inRelPath;
    MakeDirs(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary);
    out << inContent;
}

std::string NginxPeer::Url(const std::string& inPath, const std::string& inHost) const
{
    // inPath must start with a slash, as it follows the port directly.
    return "http://" + inHost + ":" + std::to_string(m_port) + inPath;
}

std::string NginxPeer::TlsUrl(const std::string& inPath, const std::string& inHost) const
{
    return "https://" + inHost + ":" + std::to_string(m_tlsPort) + inPath;
}

std::vector<std::string> NginxPeer::AccessLog() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_folder + "/access.log"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

}  // namespace hvtest

namespace hvtest {

std::vector<std::string> NginxPeer::WaitAccessLog(size_t inLines, int inMaxMs) const
{
    // nginx logs a request when it is done with it, so a client may have its reply before the line
    // is there. On timeout the lines found so far are returned, so the caller must check the
    // count.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(inMaxMs);
    std::vector<std::string> lines = AccessLog();
    while (lines.size() < inLines && std::chrono::steady_clock::now() < until) {
        poll(nullptr, 0, 5);
        lines = AccessLog();
    }
    return lines;
}

}  // namespace hvtest
