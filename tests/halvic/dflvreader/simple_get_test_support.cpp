/*
 * Records what a simple GET reports and supplies the files and bodies its tests compare. Both
 * callbacks go through Record, which notes the calling thread, runs the test's hook and then
 * stores the report; the waiting methods watch the number stored. SaveFolder owns a temporary
 * directory from construction to destruction.
 */
#include "simple_get_test_support.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "heartbeat.h"
#include "runtime_test_support.h"
#include "util.h"

namespace hvtest {

void RecordingSimpleGetSink::OnInit(int inResult, CHttpSimpleGet* inGet)
{
    Record(true, inResult, inGet);
}

void RecordingSimpleGetSink::OnEnd(int inResult, CHttpSimpleGet* inGet)
{
    Record(false, inResult, inGet);
}

// The hook runs before the report is stored and outside Update. A waiter that sees the count rise
// therefore knows the hook has finished.
void RecordingSimpleGetSink::Record(bool inInit, int inResult, CHttpSimpleGet* inGet)
{
    SimpleGetReport report{inInit, inResult, CThreadWrapper::GetCurrentThreadId()};
    if (m_onReport)
        m_onReport(report, inGet);
    Update([&] { m_reports.push_back(report); });
}

std::vector<SimpleGetReport> RecordingSimpleGetSink::Reports() const
{
    return Read([&] { return m_reports; });
}

std::vector<std::string> RecordingSimpleGetSink::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& report : Reports())
        texts.push_back(std::string(report.init ? "init:" : "end:") + std::to_string(report.result));
    return texts;
}

size_t RecordingSimpleGetSink::Count() const
{
    return Read([&] { return m_reports.size(); });
}

bool RecordingSimpleGetSink::WaitCount(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_reports.size() >= inCount; }, inMaxMs);
}

// The heartbeat runs on the waiting thread itself, so reports that depend on it can arrive during
// the wait.
bool RecordingSimpleGetSink::PumpCount(size_t inCount, int inMaxMs) const
{
    return WaitUntil(
        [&] {
            OPHeartBeat();
            return Count() >= inCount;
        },
        inMaxMs);
}

SaveFolder::SaveFolder()
{
    char pattern[] = "/tmp/hv-simpleget-XXXXXX";
    if (mkdtemp(pattern))
        m_path = pattern;
}

SaveFolder::~SaveFolder()
{
    // The path stays empty if mkdtemp failed, and then nothing is removed.
    if (!m_path.empty())
        RemoveDirectory(m_path, true);
}

void SaveFolder::Write(const std::string& inName, const std::string& inContent) const
{
    std::ofstream out(File(inName), std::ios::binary);
    out << inContent;
}

std::string SaveFolder::Read(const std::string& inName) const
{
    std::ifstream in(File(inName), std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The generator starts from a fixed non-zero state, so equal lengths give equal bytes and a
// shorter body is a prefix of a longer one.
std::string PatternBody(size_t inLength)
{
    std::string body(inLength, '\0');
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < inLength; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        body[i] = static_cast<char>(state);
    }
    return body;
}

}  // namespace hvtest
