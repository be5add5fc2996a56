// The download service: the load balancer's check (refusals, a busy answer,
// a session id, transport failures), the lecture fetched by the file
// download, status and progress for the SDK and the byte reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "dflvdownload.h"
#include "offlineplay_test_support.h"
#include "recorddownload.h"
#include "recorddownloadimp.h"
#include "resultcode.h"
#include "scripted_peer.h"
#include "vod_test_support.h"

namespace {

// Keeps each callback as a short text such as "lec/1 x:s1" for a status or "lec/1 x:p100" for
// progress. Both kinds go into one list, so a test can check how they interleave as well as their
// values. The mutex lets a test poll the list while callbacks arrive on another thread.
class RecordingStatusSink : public IDownloadSink {
public:
    void OnStatus(const char* strDownloadID, int nStatus) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(std::string(strDownloadID) + ":s" + std::to_string(nStatus));
    }
    void OnProcess(const char* strDownloadID, int nPercent) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(std::string(strDownloadID) + ":p" + std::to_string(nPercent));
    }
    // Returns a copy taken under the lock, so callers can search it while more events arrive. Each
    // call makes a new copy, so a begin and end pair must come from the same one.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// The load balancer of the program: a scripted peer that logs the queries.
hvtest::ScriptedHttpPeer& Balancer()
{
    // One peer serves all the tests, so its request log keeps growing from test to test. The
    // fixture's m_firstRequest marks where the current test's part begins.
    static hvtest::ScriptedHttpPeer peer;
    return peer;
}

// Queues the reply for one request. Tests call it before Start, so that a script is ready when the
// query arrives.
void Answer(const std::string& bytes)
{
    Balancer().AddScript(hvtest::HttpScript().ReadRequest().Send(bytes).Close());
}

class DownloadServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const hvtest::Lecture& lecture = optest::AacLecture();
        ASSERT_FALSE(lecture.xmlPath.empty());
        ASSERT_TRUE(optest::Nginx().Ok()) << optest::Nginx().Error();
        // The lecture is put under the web root once per process; later tests fetch the same copy.
        static bool served = false;
        if (!served)
            hvtest::ServeLecture(lecture.folder, optest::Nginx().Root() + "/dl-lec");
        served = true;
        m_folder = optest::NewFolder("download");
        m_firstRequest = Balancer().Requests().size();
    }
    void TearDown() override
    {
        // The service is deleted on the thread that made and used it. A transfer can outlive its
        // service, so StopDownloadFlv ends it separately before the thread finishes. If SetUp
        // failed early, m_service is still null and the delete does nothing.
        m_thread.Run([&] {
            delete m_service;
            m_service = nullptr;
            return StopDownloadFlv();
        });
        m_thread.Finish();
    }
    // Replaces any earlier service, so a test may call this repeatedly; the sink and its events
    // stay. An empty address means there is no balancer to ask. The 11, 22 and user name reappear
    // in kCheckHead as siteid, userid and username.
    void Make(bool withBalancer, const std::string& user = "li lei")
    {
        m_thread.Run([&] {
            delete m_service;
            m_service = new CRecordDownloadImp(withBalancer ? Balancer().Url("/") : "", 11, 22, user, 0, 3, 1, false);
            return 0;
        });
    }
    // The default id holds a slash and a space so that the queries show its encoding: "lec/1 x"
    // becomes "lec%2F1+x".
    int Start(const std::string& saveFile, const std::string& id = "lec/1 x")
    {
        return m_thread.Run([&] {
            return m_service->Downlod(optest::Nginx().Url("/dl-lec/record.xml").c_str(), saveFile.c_str(), id.c_str(),
                                      &m_sink);
        });
    }
    std::string SaveFile() const { return m_folder + "record.xml"; }
    // The balancer's request lines of this test.
    std::vector<std::string> Queries() const
    {
        // Skips the requests of earlier tests and cuts each remaining one at its first line break,
        // which leaves the request line without headers.
        std::vector<std::string> lines;
        const auto all = Balancer().Requests();
        for (size_t i = m_firstRequest; i < all.size(); ++i)
            lines.push_back(all[i].substr(0, all[i].find("\r\n")));
        return lines;
    }
    // The peer counts requests over the whole program, so the test's own count is added to its
    // starting point.
    bool WaitQueries(size_t count) const { return Balancer().WaitRequests(m_firstRequest + count, 30000); }
    bool WaitStatus(const std::string& event)
    {
        return hvtest::WaitUntil([&] {
            const auto events = m_sink.Events();
            return std::find(events.begin(), events.end(), event) != events.end();
        }, 30000);
    }
    // Waits for the file download to have every file, then lets its progress tick come.
    bool CompleteDownload()
    {
        // The percentage is read on the download's thread. With no current download the result is
        // -1, so the wait goes on until a transfer exists and reaches 100, or 60 seconds pass.
        const bool whole = hvtest::WaitUntil([&] {
            return m_thread.Run([] {
                CRecordDownload* download = GetCurrentRecordDownload();
                return download ? static_cast<int>(download->GetRemote()->DownloadPercent()) : -1;
            }) == 100;
        }, 60000);
        if (!whole)
            return false;
        // The final progress and status 2 come with the progress tick, so the clock is moved on by
        // one interval, in milliseconds.
        m_thread.Advance(CRecordDownload::kProgressIntervalSec * 1000);
        return true;
    }
    bool DownloadRuns()
    {
        return m_thread.Run([] { return GetCurrentRecordDownload() ? 1 : 0; }) != 0;
    }

    hvtest::VodThread m_thread;
    RecordingStatusSink m_sink;
    CRecordDownloadImp* m_service = nullptr;
    std::string m_folder;
    size_t m_firstRequest = 0;
};

const std::string kCheckHead =
    "GET /albcmd/downloadreport?siteid=11&servicetype=3&userid=22&downloadtype=1&username=li+lei&";

TEST_F(DownloadServiceTest, WithoutABalancerTheLectureDownloadsAtOnceWithoutReports)
{
    Make(false);
    ASSERT_EQ(Start(SaveFile()), 0);
    EXPECT_TRUE(DownloadRuns());
    ASSERT_TRUE(CompleteDownload());
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"lec/1 x:s1", "lec/1 x:p100", "lec/1 x:s2"}));
    EXPECT_TRUE(Queries().empty());
    // After status 2 the save file holds the whole record XML.
    EXPECT_EQ(hvtest::FolderFiles(m_folder).at("record.xml"), optest::AacLecture().xml);
    EXPECT_FALSE(DownloadRuns());

    // A finished folder again: nothing left to fetch, 1, 100 and 2.
    Make(false);
    ASSERT_EQ(Start(SaveFile(), "again"), 0);
    ASSERT_TRUE(CompleteDownload());
    const auto events = m_sink.Events();
    // The sink still holds the first run's three events, so only the last three are compared.
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"again:s1", "again:p100", "again:s2"}));
}

TEST_F(DownloadServiceTest, ASessionIdComesBackInEveryReport)
{
    Make(true);
    Answer(hvtest::HttpAnswer("12345"));
    Answer(hvtest::HttpAnswer("ok"));
    ASSERT_EQ(Start(SaveFile()), 0);
    ASSERT_TRUE(WaitQueries(1));
    // The query's arrival does not mean its answer has been handled; the transfer starts only
    // after that.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return DownloadRuns(); }, 30000));
    ASSERT_TRUE(CompleteDownload());
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"lec/1 x:s1", "lec/1 x:p100", "lec/1 x:s2"}));
    ASSERT_TRUE(WaitQueries(2));
    const auto queries = Queries();
    // The download id is form-encoded into the query.
    EXPECT_EQ(queries[0], kCheckHead + "type=0&confid=lec%2F1+x HTTP/1.1");
    // Searching backwards from position 0 is a prefix test. The byte count after the prefix is
    // left open.
    EXPECT_EQ(queries[1].rfind(kCheckHead + "type=2&confid=lec%2F1+x&downloadbytes=", 0), 0u) << queries[1];
    EXPECT_NE(queries[1].find("&sessionid=12345 HTTP/1.1"), std::string::npos) << queries[1];
}

TEST_F(DownloadServiceTest, ReportsBelowTheEndWaitForFiveMoreMebibytes)
{
    Make(true);
    Answer(hvtest::HttpAnswer("12345"));
    Answer(hvtest::HttpAnswer("ok"));
    ASSERT_EQ(Start(SaveFile()), 0);
    ASSERT_TRUE(WaitQueries(1));
    ASSERT_TRUE(hvtest::WaitUntil([&] { return DownloadRuns(); }, 30000));
    const int64_t mib = 1 << 20;
    // Calling the handler directly gives chosen byte counts. At 2 MiB too little has come for a
    // report. At 6 MiB the five are passed and 6 * 1048576 = 6291456 is reported. 9 MiB is only 3
    // more than that report, so nothing is sent.
    m_thread.Run([&] {
        m_service->OnDownloadProcess(0, 0);
        m_service->OnDownloadProcess(10, 2 * mib);
        m_service->OnDownloadProcess(20, 6 * mib);
        m_service->OnDownloadProcess(30, 9 * mib);
        return 0;
    });
    ASSERT_TRUE(WaitQueries(2));
    ASSERT_TRUE(Balancer().WaitFinished(static_cast<int>(m_firstRequest + 2)));
    const auto queries = Queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1], kCheckHead + "type=1&confid=lec%2F1+x&downloadbytes=6291456&sessionid=12345 HTTP/1.1");
    // A tick of 0 percent gives its progress and no status 1.
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"lec/1 x:p0", "lec/1 x:s1", "lec/1 x:p10", "lec/1 x:p20",
                                                         "lec/1 x:p30"}));
}

TEST_F(DownloadServiceTest, RefusalsGiveStatusZeroAndNoTransfer)
{
    struct Case {
        const char* what;
        std::string answer;
    };
    // The label also serves as the download id, which keeps each case's events apart in the shared
    // sink.
    const Case cases[] = {
        {"zero", hvtest::HttpAnswer("0")},
        {"empty", hvtest::HttpAnswer("")},
        {"not a number", hvtest::HttpAnswer("busy")},
        {"a refusal by status", hvtest::HttpAnswer("forbidden", 403)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(true);
        Answer(c.answer);
        // Events pile up over the cases, so the count before the start shows that a refusal adds
        // exactly one.
        const size_t before = m_sink.Events().size();
        ASSERT_EQ(Start(SaveFile(), c.what), 0);
        ASSERT_TRUE(WaitStatus(std::string(c.what) + ":s0"));
        EXPECT_EQ(m_sink.Events().size(), before + 1);
        EXPECT_FALSE(DownloadRuns());
        EXPECT_FALSE(m_thread.Run([&] { return m_service->IsDownloading() ? 1 : 0; }));
    }
    EXPECT_TRUE(hvtest::FolderFiles(m_folder).empty());
}

TEST_F(DownloadServiceTest, ABusyBalancerIsAskedAgainEachSecondTenTimesAtMost)
{
    Make(true);
    for (int i = 0; i < 10; ++i)
        Answer(hvtest::HttpAnswer("-1"));
    ASSERT_EQ(Start(SaveFile()), 0);
    // Nine rounds cover the gaps between ten queries. In each, 999 ms bring no new query and one
    // more millisecond does. The tenth busy answer ends the check with status 0.
    for (size_t answered = 1; answered < 10; ++answered) {
        ASSERT_TRUE(WaitQueries(answered));
        // The same base is used for finished scripts as for requests, which holds as long as each
        // earlier request used up one script.
        ASSERT_TRUE(Balancer().WaitFinished(static_cast<int>(m_firstRequest + answered)));
        // Asked again only once the second has passed.
        ASSERT_TRUE(hvtest::WaitUntil([&] {
            return m_thread.Run([&] { return m_service->IsDownloading() ? 1 : 0; }) == 1;
        }));
        m_thread.Advance(999);
        EXPECT_EQ(Queries().size(), answered);
        m_thread.Advance(1);
    }
    ASSERT_TRUE(WaitStatus("lec/1 x:s0"));
    EXPECT_EQ(Queries().size(), 10u);
    EXPECT_FALSE(DownloadRuns());
}

TEST_F(DownloadServiceTest, StopDuringTheCheckIgnoresTheLaterAnswer)
{
    Make(true);
    // The gate holds the answer back until the test opens it, so Stop surely comes first.
    Balancer().AddScript(hvtest::HttpScript().ReadRequest().WaitGate(7).Send(hvtest::HttpAnswer("12345")).Close());
    ASSERT_EQ(Start(SaveFile()), 0);
    ASSERT_TRUE(WaitQueries(1));
    EXPECT_EQ(m_thread.Run([&] { return m_service->Stop(); }), 0);
    Balancer().OpenGate(7);
    ASSERT_TRUE(Balancer().WaitFinished(static_cast<int>(m_firstRequest + 1)));
    // Five seconds would let a pending retry or progress tick show itself. The sink must stay
    // empty: a stop during the check gives not even status 0.
    m_thread.Advance(5000);
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_FALSE(DownloadRuns());
}

TEST_F(DownloadServiceTest, ArgumentsStatesAndAnotherDownload)
{
    Make(false);
    EXPECT_EQ(m_thread.Run([&] { return m_service->Downlod(nullptr, "a/b", "id", &m_sink); }),
              RV_ERROR_INVALID_ARG);
    // A save file without a folder fails at once.
    EXPECT_EQ(Start("record.xml", "nofolder"), RV_ERROR_FAILURE);
    // The exact list also shows that the null address was refused by return value alone, without a
    // status.
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"nofolder:s3"}));
    ASSERT_EQ(Start(SaveFile()), 0);
    // A second start while the first download runs is refused, and the first must be stopped
    // before the service is free again.
    EXPECT_EQ(Start(SaveFile()), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(m_thread.Run([&] { return m_service->Stop(); }), 0);
    EXPECT_FALSE(DownloadRuns());

    // Another lecture downloading: refused after the check with status 3.
    hvtest::RecordingDownloadSink other;
    const std::string otherFolder = optest::NewFolder("other");
    // This transfer is started directly, with its own sink and folder, so it does not belong to
    // the service.
    ASSERT_EQ(m_thread.Run([&] {
        return DownloadFlv(optest::Nginx().Url("/dl-lec/record.xml"), otherFolder + "r.xml.xml", otherFolder, false,
                           &other, 2, "");
    }), 0);
    m_thread.Run([&] {
        delete m_service;
        m_service = nullptr;
        return 0;
    });
    EXPECT_TRUE(DownloadRuns()) << "the other download stays";
    Make(true);
    Answer(hvtest::HttpAnswer("77"));
    // Start still returns 0, because the clash is found only after the balancer has answered; the
    // caller learns of it through status 3.
    ASSERT_EQ(Start(SaveFile(), "second"), 0);
    ASSERT_TRUE(WaitStatus("second:s3"));
}

}  // namespace
