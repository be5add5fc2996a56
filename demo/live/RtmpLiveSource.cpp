/*
 * Builds an nginx configuration from the options and runs nginx on it through m_process. Both the
 * constructor and Restart go through StartServer, whose callback takes the port, makes the media
 * folders and then composes the configuration and command line. m_port ties the parts together:
 * Config listens on it, the URL methods print it, and Restart asks for it again so that addresses
 * handed out earlier still fit.
 */
#include "demo/live/RtmpLiveSource.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace demo {

RtmpLiveSource::RtmpLiveSource() : RtmpLiveSource(Options()) {}

RtmpLiveSource::RtmpLiveSource(const Options& inOptions)
    : m_options(inOptions),
      m_process({"nginx", "hv-nginx-rtmp-", SIGQUIT, false, 10000, 10})
{
    if (inOptions.port != 0)
        m_process.SetFixedPorts({inOptions.port});
    if (!Available()) {
        m_process.SetError("nginx with the RTMP module is not installed");
        return;
    }
    StartServer();
}

bool RtmpLiveSource::StartServer()
{
    return m_process.Start(1, [this](const std::vector<uint16_t>& inPorts) {
        // Must come before Config below, which writes m_port into the listen line.
        m_port = inPorts[0];
        const std::string confPath = m_process.Path("nginx.conf");
        const std::string errorLog = m_process.Path("error.log");
        mkdir(VodFolder().c_str(), 0755);
        mkdir(RecordFolder().c_str(), 0777);
        // mkdir's mode is cut by the umask (0777 under 022 becomes 0755); chmod sets the full mode
        // whatever the umask.
        chmod(RecordFolder().c_str(), 0777);
        return hvtest::PeerProcess::Launch{confPath, Config(errorLog), "/usr/sbin/nginx",
                                   {"nginx", "-p", Folder() + "/", "-c", confPath, "-e", errorLog}, "", {errorLog}};
    });
}

std::string RtmpLiveSource::ExtraApplication() const
{
    std::ostringstream app;
    if (!m_options.application.empty()) {
        app << "    application " << m_options.application << " {\n"
            << "      live on;\n";
        // Applies to m_options.application alone: with that name empty, recordAll has no effect,
        // and the names in m_options.applications are never recorded.
        if (m_options.recordAll)
            app << "      record all;\n"
                << "      record_path " << RecordFolder() << ";\n";
        app << "    }\n";
    }
    for (const std::string& name : m_options.applications)
        app << "    application " << name << " {\n"
            << "      live on;\n"
            << "    }\n";
    return app.str();
}

std::string RtmpLiveSource::RecordFolder() const
{
    return Folder() + "/record";
}

void RtmpLiveSource::Kill()
{
    // kill with pid 0 would signal the caller's own process group, and with -1 every process it
    // may signal, hence the check.
    if (m_process.Pid() > 0)
        kill(m_process.Pid(), SIGKILL);
    m_process.Stop();
}

bool RtmpLiveSource::Restart()
{
    m_process.Stop();
    // Its clients come back to the address they had.
    if (m_port != 0)
        m_process.SetFixedPorts({m_port});
    return StartServer();
}

RtmpLiveSource::~RtmpLiveSource() = default;

bool RtmpLiveSource::Available()
{
    return access("/usr/sbin/nginx", X_OK) == 0 && access(kModulePath, R_OK) == 0;
}

std::string RtmpLiveSource::Config(const std::string& inErrorLog) const
{
    std::ostringstream conf;
    // With daemon and master_process off, nginx stays in the one process that was launched, so
    // Kill's signal hits the server itself and leaves no worker behind.
    conf << "load_module " << kModulePath << ";\n"
         << "daemon off;\n"
         << "master_process off;\n"
         << "worker_processes 1;\n"
         << "pid " << Folder() << "/nginx.pid;\n"
         << "error_log " << inErrorLog << " info;\n"
         << "events { worker_connections 64; }\n"
         << "rtmp {\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << m_port << ";\n"
         << "    application live {\n"
         << "      live on;\n"
         << "    }\n"
         << "    application vod {\n"
         << "      play " << VodFolder() << ";\n"
         << "    }\n"
         << ExtraApplication()
         << "  }\n"
         << "}\n";
    return conf.str();
}

std::string RtmpLiveSource::AppUrl() const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live";
}

std::string RtmpLiveSource::StreamUrl(const std::string& inStream) const
{
    return AppUrl() + "/" + inStream;
}

std::string RtmpLiveSource::VodUrl() const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/vod";
}

std::string RtmpLiveSource::VodFolder() const
{
    return Folder() + "/vod";
}

std::string RtmpLiveSource::ErrorLog() const
{
    return hvtest::ReadWholeFile(m_process.Path("error.log"));
}

}  // namespace demo
