/*
 * Runs the Python echo server as a child process and follows it through its stderr, which goes to
 * a file in the process's folder. The constructor starts it, Events reads that file afresh on each
 * call, and WaitEvent repeats this until a line turns up or time runs out.
 */
#include "websocket_echo_peer.h"

#include <signal.h>

#include <algorithm>

namespace hvtest {

namespace {

// Debian's interpreter: the first python3 on PATH may lack the module.
const char* const kPython = "/usr/bin/python3";

std::string ScriptPath()
{
    std::string path = TL_TEST_SOURCE_DIR;
    path += "/tests/halvic/peers/websocket_echo_server.py";
    return path;
}

}  // namespace

WebSocketEchoPeer::WebSocketEchoPeer() : WebSocketEchoPeer(Options()) {}

WebSocketEchoPeer::WebSocketEchoPeer(const Options& inOptions)
    : m_process({"websocket server", "hv-wsecho-", SIGTERM, false, 10000, 10})
{
    // The port is known only once Start calls back, so both m_port and the server's arguments are
    // set in here.
    m_process.Start(1, [&](const std::vector<uint16_t>& inPorts) {
        m_port = inPorts[0];
        PeerProcess::Launch launch;
        launch.program = kPython;
        launch.args = {"python3", ScriptPath(), std::to_string(m_port)};
        if (inOptions.badAccept)
            launch.args.push_back("--bad-accept");
        launch.stderrPath = m_process.Path("events.log");
        launch.diagnosticFiles = {launch.stderrPath};
        return launch;
    });
}

WebSocketEchoPeer::~WebSocketEchoPeer() = default;

std::string WebSocketEchoPeer::Url(const std::string& inPath) const
{
    return "ws://127.0.0.1:" + std::to_string(m_port) + inPath;
}

std::vector<std::string> WebSocketEchoPeer::Events() const
{
    return ReadFileLines(m_process.Path("events.log"));
}

bool WebSocketEchoPeer::WaitEvent(const std::string& inLine, int inMaxMs) const
{
    // The whole log is searched, so a line written before the call counts too.
    return WaitFor(
        [&] {
            const std::vector<std::string> lines = Events();
            return std::find(lines.begin(), lines.end(), inLine) != lines.end();
        },
        inMaxMs, 10);
}

}  // namespace hvtest
