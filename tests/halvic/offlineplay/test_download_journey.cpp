// The download service from the entry API against the demo's Halvic
// provider: the check, the lecture fetched byte for byte, the sink's
// statuses and the byte report.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "demo/halvic/HalvicProvider.h"
#include "dflvdownload.h"
#include "offlineplay.h"
#include "offlineplay_test_support.h"
#include "offlineplayinstance.h"
#include "recorddownload.h"
#include "recorddownloadimp.h"
#include "remoteplayback.h"
#include "tests/halvic/peers/program_provider.h"
#include "vod_test_support.h"

namespace {

demo::HalvicProvider& Provider() { return hvtest::ProgramProvider(); }

// The statuses and progress the SDK would see, as "s<status>" and "p<percent>".
class JourneySink : public IDownloadSink {
public:
    void OnStatus(const char* strDownloadID, int nStatus) override { Add(strDownloadID, "s" + std::to_string(nStatus)); }
    void OnProcess(const char* strDownloadID, int nPercent) override { Add(strDownloadID, "p" + std::to_string(nPercent)); }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

private:
    void Add(const char* inId, const std::string& inEvent)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(std::string(inId) + ":" + inEvent);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

TEST(DownloadJourney, TheProvidersLectureArrivesByteForByte)
{
    demo::HalvicProvider& provider = Provider();
    ASSERT_FALSE(provider.Lecture().xmlPath.empty()) << provider.Error();
    const size_t firstRequest = provider.Requests().size();
    const std::string folder = optest::NewFolder("journey");
    const std::string saveFile = folder + "record.xml";
    hvtest::VodThread thread;
    JourneySink sink;
    // The SDK's calls: settings (pages by picture), the download, its start.
    ASSERT_EQ(thread.Run([&] {
        COffLinePlayInstantce::ResetForTesting();
        OPInit(0, 0, 0, 0, 0);
        IDownloadService* service =
            OPCreateDownload(11, 22, "li lei", provider.ServiceUrl().c_str(), "");
        if (!service)
            return -1;
        return service->Downlod(provider.RecordXmlUrl().c_str(), saveFile.c_str(), "demo-1", &sink);
    }), 0);

    // Every file in, then the progress tick that reports it.
    ASSERT_TRUE(hvtest::WaitUntil([&] {
        return thread.Run([] {
            CRecordDownload* download = GetCurrentRecordDownload();
            return download ? static_cast<int>(download->GetRemote()->DownloadPercent()) : -1;
        }) == 100;
    }, 60000));
    thread.Advance(CRecordDownload::kProgressIntervalSec * 1000);
    ASSERT_TRUE(hvtest::WaitUntil([&] {
        const auto events = sink.Events();
        return !events.empty() && events.back() == "demo-1:s2";
    }, 30000));
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{"demo-1:s1", "demo-1:p100", "demo-1:s2"}));

    // The folder holds what the provider serves below "/cdn/demo-1/", as the
    // lecture keeps it: pages by picture, no SWF pages, and no named chat
    // file without the chat history's address.
    const hvtest::Lecture& lecture = provider.Lecture();
    const auto source = hvtest::FolderFiles(lecture.folder);
    std::set<std::string> expected;
    for (const auto& [name, bytes] : source) {
        if (std::filesystem::path(name).extension() != ".swf" && name != lecture.chatFile)
            expected.insert(name);
    }
    std::set<std::string> got;
    for (const auto& [name, bytes] : hvtest::FolderFiles(folder)) {
        got.insert(name);
        if (source.count(name)) {
            EXPECT_TRUE(bytes == source.at(name)) << name << " differs";
        }
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(expected.count("main.flv") && expected.count(lecture.pages[0].hls + ".1") && expected.count("anno.xml"));

    // The provider saw the check and then the report of the whole lecture.
    ASSERT_TRUE(provider.WaitRequests(firstRequest + 2));
    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), firstRequest + 2);
    const demo::ProviderRequest& check = requests[firstRequest];
    const demo::ProviderRequest& report = requests[firstRequest + 1];
    EXPECT_EQ(check.path, "/albcmd/downloadreport");
    EXPECT_EQ(check.query.at("type"), "0");
    EXPECT_EQ(check.query.at("confid"), "demo-1");
    EXPECT_EQ(check.query.at("username"), "li lei");
    EXPECT_EQ(check.query.at("siteid"), "11");
    EXPECT_EQ(report.path, "/albcmd/downloadreport");
    EXPECT_EQ(report.query.at("type"), "2");
    EXPECT_EQ(report.query.at("sessionid"), check.answer);
    EXPECT_GT(std::stoll(report.query.at("downloadbytes")), 0);

    thread.Run([] {
        const int destroyed = OPDestroyDownload();
        COffLinePlayInstantce::ResetForTesting();
        return destroyed;
    });
    thread.Finish();
}

}  // namespace
