/*
 * Writes an nginx configuration for a private folder, runs nginx on it and reads its logs back.
 * The constructor makes the folders, then the start callback stores the ports and builds the
 * configuration from them. The plain server and the optional TLS server get the same set of
 * locations. Tests put files below Root(), request them through Url() or TlsUrl(), and check what
 * arrived through the log readers, which read the files afresh on each call.
 */
#include "demo/live/NginxPeer.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace hvtest {

namespace {

// Makes each parent in turn, then the path itself: "/tmp/a/b" gives "/tmp", "/tmp/a" and
// "/tmp/a/b". The last round has pos at npos, where substr returns the whole text. Results are
// ignored because folders that already exist are normal here.
void MakeDirs(const std::string& inPath)
{
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = inPath.find('/', pos + 1);
        mkdir(inPath.substr(0, pos).c_str(), 0755);
    }
}

}  // namespace

NginxPeer::NginxPeer() : NginxPeer(Options()) {}

NginxPeer::NginxPeer(const Options& inOptions) : m_process({"nginx", "hv-nginx-", SIGQUIT, false, 10000, 10})
{
    if (!m_process.Ok())
        return;
    MakeDirs(m_process.Path("www"));
    MakeDirs(m_process.Path("tmp"));
    // A certificate without its key, or a key without its certificate, gives the plain server
    // only.
    const bool tls = !inOptions.certFile.empty() && !inOptions.keyFile.empty();
    if (inOptions.port != 0)
        m_process.SetFixedPorts({inOptions.port});
    // Both port members must be set before Config() runs, since it reads them for the listen lines
    // and the redirects.
    m_process.Start(tls ? 2 : 1, [&](const std::vector<uint16_t>& inPorts) {
        m_port = inPorts[0];
        m_tlsPort = tls ? inPorts[1] : 0;
        const std::string confPath = m_process.Path("nginx.conf");
        const std::string errorLog = m_process.Path("error.log");
        return PeerProcess::Launch{confPath, Config(inOptions), "/usr/sbin/nginx",
                                   {"nginx", "-p", Folder() + "/", "-c", confPath, "-e", errorLog}, "", {errorLog}};
    });
}

NginxPeer::~NginxPeer() = default;

// Builds the locations first, as one text that goes into each server block. Their redirects with a
// full address name the plain port, so a client that follows one from the TLS server moves to
// plain HTTP.
std::string NginxPeer::Config(const Options& inOptions) const
{
    const std::string& d = Folder();
    std::ostringstream locations;
    // With SSI on for all types, nginx cannot announce the final length, so /chunked/ sends the
    // same files without Content-Length. "absolute_redirect off" keeps the relative Locations as
    // written; otherwise nginx would add scheme and host. "limit_rate" counts bytes per second:
    // 65536 is 64 KiB.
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
              << "    location = /nocontent { return 204; }\n"
              << "    location /slow/ {\n      alias " << d << "/www/;\n      limit_rate 65536;\n    }\n";
    // nginx does not pass on Upgrade and Connection by itself, so both are set here for the
    // WebSocket handshake. The long read timeout keeps a quiet socket open; the default of 60
    // seconds would cut it.
    if (inOptions.signallingPort != 0) {
        locations << "    location = /halvic_websocket {\n"
                  << "      proxy_pass http://127.0.0.1:" << inOptions.signallingPort << ";\n"
                  << "      proxy_http_version 1.1;\n"
                  << "      proxy_set_header Upgrade $http_upgrade;\n"
                  << "      proxy_set_header Connection \"upgrade\";\n"
                  << "      proxy_read_timeout 1h;\n"
                  << "    }\n";
    }
    std::ostringstream conf;
    // No daemon and no master process: nginx stays in the foreground as one process, the very one
    // that was launched, so a signal sent to it reaches the server itself.
    conf << "daemon off;\n"
         << "master_process off;\n"
         << "worker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\n"
         << "error_log " << d << "/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  default_type text/plain;\n";
    if (inOptions.throughput) {
        conf << "  sendfile on;\n"
             << "  tcp_nopush on;\n"
             << "  access_log off;\n";
    } else {
        // nginx writes every access_log named at one level, so each request adds a line to all
        // three files. $connection is the connection's serial number, which ConnectionCount()
        // relies on.
        conf << "  log_format hv '$request|$http_authorization|$http_host';\n"
             << "  access_log " << d << "/access.log hv;\n"
             << "  log_format hvrange '$request|$http_range|$status';\n"
             << "  access_log " << d << "/range.log hvrange;\n"
             << "  log_format hvconn '$connection';\n"
             << "  access_log " << d << "/connection.log hvconn;\n";
    }
    // The built-in temporary paths may not be writable for an ordinary user, so all five point
    // into the peer's own folder.
    conf << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  keepalive_requests 1000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << ";\n"
         << "    server_name localhost;\n"
         << locations.str() << "  }\n";
    // m_tlsPort is 0 without a certificate, and the second server is then left out.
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

void NginxPeer::WriteFile(const std::string& inRelPath, const std::string& inContent) const
{
    std::string path = Root() + "/" + inRelPath;
    // rfind always finds a slash, since one is put after Root(); "a/b.txt" makes the folder "a"
    // below it.
    MakeDirs(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary);
    out << inContent;
}

std::string NginxPeer::Url(const std::string& inPath, const std::string& inHost) const
{
    // The path must bring its own leading slash, as nothing is put between it and the port.
    return "http://" + inHost + ":" + std::to_string(m_port) + inPath;
}

std::string NginxPeer::TlsUrl(const std::string& inPath, const std::string& inHost) const
{
    return "https://" + inHost + ":" + std::to_string(m_tlsPort) + inPath;
}

std::vector<std::string> NginxPeer::AccessLog() const
{
    return LogLines("access.log");
}

std::vector<std::string> NginxPeer::LogLines(const std::string& inName) const
{
    return ReadFileLines(m_process.Path(inName));
}

std::vector<std::string> NginxPeer::WaitAccessLog(size_t inLines, int inMaxMs) const
{
    return WaitLines([this] { return AccessLog(); }, inLines, inMaxMs, 5);
}

std::vector<std::string> NginxPeer::WaitRangeLog(size_t inLines, int inMaxMs) const
{
    return WaitLines([this] { return LogLines("range.log"); }, inLines, inMaxMs, 5);
}

size_t NginxPeer::ConnectionCount() const
{
    std::set<std::string> serials;
    for (const auto& line : LogLines("connection.log"))
        serials.insert(line);
    return serials.size();
}

bool NginxPeer::WriteRandomFile(const std::string& inRelPath, uint64_t inSize) const
{
    std::string path = Root() + "/" + inRelPath;
    MakeDirs(path.substr(0, path.rfind('/')));
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (uint64_t left = inSize; left > 0 && random && out;) {
        // A block is 1 MiB, and the last one may be shorter: 2.5 MiB is written as two full blocks
        // and a half. For size 0 the loop never runs and an empty file is left.
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        random.read(block.data(), static_cast<std::streamsize>(n));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    // Closing flushes the last bytes, so it comes before the check: a write that fails only then
    // still makes the result false.
    out.close();
    return static_cast<bool>(out) && static_cast<bool>(random);
}

}  // namespace hvtest
