/*
 * Runs a real nginx with the RTMP module as a child process on a free loopback port. The
 * constructor checks that nginx is there, makes the folder and calls Start, which writes the
 * configuration, spawns the server and waits until it listens. m_folder, m_port and m_pid carry
 * the state from step to step, and m_error keeps the reason when one fails.
 */
#include "nginx_rtmp_peer.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "peer_process_support.h"
#include "tls_test_ca_support.h"

namespace hvtest {

NginxRtmpPeer::NginxRtmpPeer()
{
    if (!Available()) {
        m_error = "nginx with the RTMP module is not installed";
        return;
    }
    m_folder = MakePeerFolder("hv-nginx-rtmp-");
    if (m_folder.empty()) {
        m_error = "mkdtemp failed";
        return;
    }
    // A port taken between our probe and nginx's bind: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Drops the message of the attempt before, so a late success leaves m_error empty; after
        // three failures the last message stays.
        m_error.clear();
        if (Start())
            return;
    }
}

NginxRtmpPeer::~NginxRtmpPeer()
{
    // nginx has to end first: its configuration, pid file and log are in the folder removed next.
    Stop();
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

bool NginxRtmpPeer::Available()
{
    return access("/usr/sbin/nginx", X_OK) == 0 && access(kModulePath, R_OK) == 0;
}

bool NginxRtmpPeer::Start()
{
    m_port = FreeLoopbackPort();
    if (m_port == 0) {
        m_error = "no free port";
        return false;
    }
    const std::string& d = m_folder;
    std::string confPath = d + "/nginx.conf";
    std::string errorLog = d + "/error.log";
    {
        // The inner block closes the stream, which flushes the configuration before nginx is
        // started to read it.
        std::ofstream conf(confPath);
        // Without daemon and master mode nginx stays the process that was spawned, so m_pid is the
        // one that listens and gets the stop signal.
        conf << "load_module " << kModulePath << ";\n"
             << "daemon off;\n"
             << "master_process off;\n"
             << "worker_processes 1;\n"
             << "pid " << d << "/nginx.pid;\n"
             << "error_log " << errorLog << " info;\n"
             << "events { worker_connections 64; }\n"
             << "rtmp {\n"
             << "  server {\n"
             << "    listen 127.0.0.1:" << m_port << ";\n"
             << "    application live {\n"
             << "      live on;\n"
             << "    }\n"
             << "  }\n"
             << "}\n";
    }
    m_pid = SpawnPeerProcess("/usr/sbin/nginx", {"nginx", "-p", d + "/", "-c", confPath, "-e", errorLog});
    if (m_pid < 0) {
        m_error = "fork failed";
        return false;
    }
    switch (WaitPeerListening(m_pid, {m_port}, 10000, 10)) {
    case PeerStart::Listening:
        return true;
    case PeerStart::Exited:
        // The process has ended and m_pid is already -1, so this path needs no Stop.
        m_error = "nginx exited: " + ReadWholeFile(errorLog);
        return false;
    case PeerStart::TimedOut:
        break;
    }
    m_error = "nginx did not listen in time: " + ReadWholeFile(errorLog);
    // After a timeout nginx still runs; it is stopped here because the next attempt overwrites
    // m_pid.
    Stop();
    return false;
}

void NginxRtmpPeer::Stop()
{
    StopPeerProcess(m_pid, SIGQUIT);
}

std::string NginxRtmpPeer::AppUrl() const
{
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live";
}

std::string NginxRtmpPeer::StreamUrl(const std::string& inStream) const
{
    return AppUrl() + "/" + inStream;
}

std::string NginxRtmpPeer::ErrorLog() const
{
    return ReadWholeFile(m_folder + "/error.log");
}

}  // namespace hvtest
