/*
 * Runs a Python signalling script as a child process and hands it its settings in a JSON file. The
 * constructor works in a fixed order: make the feed folders, write provider.json, then launch the
 * script with that file's path. A failed settings write ends it before the launch and shows
 * through Ok() and Error(). Afterwards the event log in the process folder carries the script's
 * events back.
 */
#include "demo/halvic/LiveSignalling.h"

#include <signal.h>
#include <sys/stat.h>

namespace demo {

namespace {

// Debian's interpreter: the first python3 on PATH may lack the module.
const char* const kPython = "/usr/bin/python3";

// Escapes quotes and backslashes only; control characters are copied unchanged, so the text must
// hold none for the JSON to be valid.
std::string JsonString(const std::string& inText) {
    std::string out = "\"";
    for (const char c : inText) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

LiveSignalling::LiveSignalling(const Options& inOptions)
    : m_process({"signalling service", "hv-live-signal-", SIGTERM, false, 10000, 10}) {
    if (!m_process.Ok())
        return;
    // mkdir makes one level at a time, so the empty entry comes first: it makes the feed folder
    // that holds the other two.
    for (const char* folder : {"", "/flv", "/hls"})
        mkdir((FeedFolder() + folder).c_str(), 0755);
    std::string classes;
    for (const std::string& id : inOptions.classes)
        classes += (classes.empty() ? "" : ",") + JsonString(id);
    const std::string config = "{\"classes\":[" + classes + "],\"segmentList\":" + JsonString(SegmentList()) +
                               ",\"streamPath\":" + JsonString(inOptions.segmentPath) +
                               ",\"hlsUrl\":" + JsonString(inOptions.hlsUrl) +
                               ",\"lowHlsUrl\":" + JsonString(inOptions.hlsUrl) +
                               ",\"backlog\":" + std::to_string(inOptions.backlog) + "}\n";
    if (!hvtest::WriteTextFile(m_process.Path("provider.json"), config)) {
        m_process.SetError("signalling service: cannot write its configuration");
        return;
    }
    // The port is known only inside the callback, which stores it so that Port() names the one the
    // script was given.
    m_process.Start(1, [&](const std::vector<uint16_t>& inPorts) {
        m_port = inPorts[0];
        hvtest::PeerProcess::Launch launch;
        launch.program = kPython;
        launch.args = {"python3", HALVIC_SIGNALLING_SCRIPT, std::to_string(m_port), "--provider",
                       m_process.Path("provider.json"), "--log", m_process.Path("events.log")};
        launch.stderrPath = m_process.Path("stderr.log");
        launch.diagnosticFiles = {launch.stderrPath};
        return launch;
    });
}

LiveSignalling::~LiveSignalling() = default;

std::vector<std::string> LiveSignalling::Events() const {
    return hvtest::ReadFileLines(m_process.Path("events.log"));
}

}  // namespace demo
