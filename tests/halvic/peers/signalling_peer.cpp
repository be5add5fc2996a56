/*
 * Drives an external signalling server through files in its process folder: a JSON script goes in,
 * empty files release its waiting steps, and a log brings its events back. A generation number
 * ties the three together: LoadScript raises it, and Release and Events use the current one, so a
 * test does not see what earlier scripts left behind. Nothing is cached, so each query reads the
 * log again and the waiting calls are repeated queries.
 */
#include "signalling_peer.h"

#include <signal.h>
#include <stdio.h>

#include <algorithm>

namespace hvtest {

namespace {

// Debian's interpreter: the first python3 on PATH may lack the module.
const char* const kPython = "/usr/bin/python3";

std::string ScriptPath()
{
    std::string path = TL_TEST_SOURCE_DIR;
    path += "/demo/halvic/halvic_signalling.py";
    return path;
}

std::string JsonString(const std::string& inText)
{
    std::string out = "\"";
    // The characters are taken as unsigned, since UTF-8 bytes from 0x80 up would be negative as
    // signed char and fall under the control character test. They pass unchanged, so the input
    // should already be UTF-8.
    for (unsigned char c : inText) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Gives one object whose single key names the kind of step: a close with code 4000 becomes
// {"close":4000}.
std::string StepJson(const SignallingPeer::Step& inStep)
{
    using Kind = SignallingPeer::Step::Kind;
    switch (inStep.kind) {
    case Kind::Recv: return "{\"recv\":" + JsonString(inStep.text) + "}";
    case Kind::Send: return "{\"send\":" + JsonString(inStep.text) + "}";
    case Kind::Await: return "{\"await\":" + JsonString(inStep.text) + "}";
    case Kind::Close: return "{\"close\":" + std::to_string(inStep.code) + "}";
    case Kind::Drop: return "{\"drop\":true}";
    }
    return "{}";
}

}  // namespace

SignallingPeer::SignallingPeer() : m_process({"signalling server", "hv-signal-", SIGTERM, false, 10000, 10})
{
    if (!m_process.Ok())
        return;
    // Writes an empty script as generation 1 before the start, so the file named on the command
    // line exists when the server comes up.
    LoadScript({});
    m_process.Start(1, [&](const std::vector<uint16_t>& inPorts) {
        m_port = inPorts[0];
        PeerProcess::Launch launch;
        launch.program = kPython;
        launch.args = {"python3", ScriptPath(), std::to_string(m_port), "--script", m_process.Path("script.json"),
                       "--log", m_process.Path("events.log"), "--control", m_process.Folder()};
        launch.stderrPath = m_process.Path("stderr.log");
        launch.diagnosticFiles = {launch.stderrPath};
        return launch;
    });
}

SignallingPeer::~SignallingPeer() = default;

void SignallingPeer::LoadScript(const std::vector<Connection>& inConnections)
{
    // Raised before writing, so from here on Events leaves out everything logged under the earlier
    // number.
    ++m_generation;
    std::string json = "{\"generation\":" + std::to_string(m_generation) + ",\"connections\":[";
    for (size_t i = 0; i < inConnections.size(); ++i) {
        // The comma goes before each item but the first: lists of two and one steps give
        // [[a,b],[c]], and no connections give [].
        json += i ? ",[" : "[";
        for (size_t j = 0; j < inConnections[i].size(); ++j)
            json += (j ? "," : "") + StepJson(inConnections[i][j]);
        json += "]";
    }
    json += "]}\n";
    // Written aside and renamed: the server never reads half a script.
    const std::string path = m_process.Path("script.json");
    if (!WriteTextFile(path + ".new", json) || rename((path + ".new").c_str(), path.c_str()) != 0)
        m_process.SetError("signalling server: the script could not be written");
}

void SignallingPeer::Release(const std::string& inName) const
{
    // The file is empty because its name says it all: in generation 3 the name "go" creates
    // "gen3-go". inName must therefore be usable in a file name.
    WriteTextFile(m_process.Path("gen" + std::to_string(m_generation) + "-" + inName), "");
}

std::vector<std::string> SignallingPeer::Events() const
{
    // The bar belongs to the mark: without it generation 1 would also match lines of generation
    // 12.
    const std::string mark = std::to_string(m_generation) + "|";
    std::vector<std::string> events;
    for (const std::string& line : ReadFileLines(m_process.Path("events.log"))) {
        if (line.compare(0, mark.size(), mark) == 0)
            events.push_back(line.substr(mark.size()));
    }
    return events;
}

std::vector<std::string> SignallingPeer::Received() const
{
    std::vector<std::string> texts;
    for (const std::string& event : Events()) {
        // 5 is the length of "recv ", so the rest is the text alone.
        if (event.compare(0, 5, "recv ") == 0)
            texts.push_back(event.substr(5));
    }
    return texts;
}

bool SignallingPeer::WaitEvent(const std::function<bool(const std::string&)>& inMatch, int inMaxMs) const
{
    return WaitFor(
        [&] {
            // All events of the generation are checked each time, so one logged before the call
            // satisfies the wait too.
            const std::vector<std::string> events = Events();
            return std::any_of(events.begin(), events.end(), inMatch);
        },
        inMaxMs, 5);
}

bool SignallingPeer::WaitEventPrefix(const std::string& inPrefix, int inMaxMs) const
{
    // An event shorter than the prefix does not match, and an empty prefix matches any event.
    return WaitEvent([&](const std::string& inEvent) { return inEvent.compare(0, inPrefix.size(), inPrefix) == 0; },
                     inMaxMs);
}

size_t SignallingPeer::CountEvents(const std::string& inPrefix) const
{
    const std::vector<std::string> events = Events();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& inEvent) {
        return inEvent.compare(0, inPrefix.size(), inPrefix) == 0;
    }));
}

}  // namespace hvtest
