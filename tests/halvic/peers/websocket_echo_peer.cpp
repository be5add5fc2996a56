#include "websocket_echo_peer.h"

#include <signal.h>

#include <algorithm>
#include <sstream>

#include "peer_process_support.h"
#include "tls_test_ca_support.h"

namespace hvtest {

namespace {

// Debian's interpreter: the first python3 on PATH may lack the module.
const char* const kPython = "/usr/bin/python3";

std::string ScriptPath()
{
    return std::string(TL_TEST_SOURCE_DIR) + "/tests/halvic/peers/websocket_echo_server.py";
}

}  // namespace

WebSocketEchoPeer::WebSocketEchoPeer() : WebSocketEchoPeer(Options()) {}

WebSocketEchoPeer::WebSocketEchoPeer(const Options& inOptions)
{
    m_folder = MakePeerFolder("hv-wsecho-");
    if (m_folder.empty()) {
        m_error = "mkdtemp failed";
        return;
    }
    // A port taken by another test between the probe and the bind is retried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_error.clear();
        if (Start(inOptions))
            return;
    }
}

WebSocketEchoPeer::~WebSocketEchoPeer()
{
    StopPeerProcess(m_pid, SIGTERM);
    if (!m_folder.empty())
        RemoveTree(m_folder);
}

bool WebSocketEchoPeer::Start(const Options& inOptions)
{
    m_port = FreeLoopbackPort();
    if (m_port == 0) {
        m_error = "no free port";
        return false;
    }
    std::vector<std::string> args{"python3", ScriptPath(), std::to_string(m_port)};
    if (inOptions.badAccept)
        args.push_back("--bad-accept");
    std::string log = m_folder + "/events.log";
    m_pid = SpawnPeerProcess(kPython, args, log);
    if (m_pid < 0) {
        m_error = "fork failed";
        return false;
    }
    switch (WaitPeerListening(m_pid, {m_port}, 10000, 10)) {
    case PeerStart::Listening:
        return true;
    case PeerStart::Exited:
        m_error = "websocket server exited: " + ReadWholeFile(log);
        return false;
    case PeerStart::TimedOut:
        break;
    }
    m_error = "websocket server did not listen in time: " + ReadWholeFile(log);
    StopPeerProcess(m_pid, SIGTERM);
    return false;
}

std::string WebSocketEchoPeer::Url(const std::string& inPath) const
{
    return "ws://127.0.0.1:" + std::to_string(m_port) + inPath;
}

std::vector<std::string> WebSocketEchoPeer::Events() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(m_folder + "/events.log"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool WebSocketEchoPeer::WaitEvent(const std::string& inLine, int inMaxMs) const
{
    auto has = [&](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), inLine) != lines.end();
    };
    // WaitLines polls until the count is reached: ask for one more line than
    // there are until the wanted one shows up or the bound passes.
    std::vector<std::string> lines = Events();
    int waited = 0;
    while (!has(lines) && waited < inMaxMs) {
        lines = WaitLines([this] { return Events(); }, lines.size() + 1, 100, 10);
        waited += 100;
    }
    return has(lines);
}

}  // namespace hvtest
