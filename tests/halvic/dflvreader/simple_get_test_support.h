// What the simple GET tests share: a sink recording its reports and the
// threads they came on, a private folder for the saved files, and a request
// owned by the test that is destroyed and released on its way out.
#ifndef TESTS_HALVIC_DFLVREADER_SIMPLE_GET_TEST_SUPPORT_H
#define TESTS_HALVIC_DFLVREADER_SIMPLE_GET_TEST_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "client_thread_rig.h"
#include "httpsimpleget.h"
#include "refctl.h"
#include "threadwrapper.h"

namespace hvtest {

struct SimpleGetReport {
    bool init = false;
    int result = -1;
    CThreadId thread{};
};

class RecordingSimpleGetSink : public IHttpSimpleGetSink, private RecordingSinkBase {
public:
    void OnInit(int inResult, CHttpSimpleGet* inGet) override;
    void OnEnd(int inResult, CHttpSimpleGet* inGet) override;

    std::vector<SimpleGetReport> Reports() const;
    // "init:<result>", "end:<result>", ... in order, results as numbers.
    std::vector<std::string> Texts() const;
    size_t Count() const;
    bool WaitCount(size_t inCount, int inMaxMs = 10000) const;
    // The same while pumping the core's main thread (heartbeats).
    bool PumpCount(size_t inCount, int inMaxMs = 10000) const;

    // Runs inside the report, before it is recorded.
    std::function<void(const SimpleGetReport&, CHttpSimpleGet*)> m_onReport;

private:
    void Record(bool inInit, int inResult, CHttpSimpleGet* inGet);

    std::vector<SimpleGetReport> m_reports;
};

// A folder of its own below /tmp for the saved files, removed at the end.
class SaveFolder {
public:
    SaveFolder();
    ~SaveFolder();
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& inName) const { return m_path + "/" + inName; }
    void Write(const std::string& inName, const std::string& inContent) const;
    // The file's bytes; "<missing>" when it does not exist.
    std::string Read(const std::string& inName) const;

private:
    std::string m_path;
};

// A body of the given length that differs at every offset worth checking.
std::string PatternBody(size_t inLength);

}  // namespace hvtest

#endif
