// One live document page against a scripted HTTP server: the delayed
// download, the cache file, reading back and dropping the memory copy, and
// the retries that all pages share.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "datapackage.h"
#include "docpage.h"
#include "flv_test_support.h"
#include "resultcode.h"
#include "room_test_support.h"
#include "scripted_peer.h"
#include "vod_test_support.h"

namespace {

using hvtest::HttpAnswer;
using hvtest::HttpScript;

using flvtest::ReadFile;

// Pages are created, used and destroyed on m_thread, whose clock moves only when a test advances
// it. The HTTP server outlives each test, so requests are counted from m_firstRequest, and the
// retry count, which belongs to all pages together, is reset before and after each test.
class DocPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDocPage::ResetRetryCount();
        m_firstRequest = s_peer->Requests().size();
    }
    void TearDown() override
    {
        // The pages go on the thread they worked on, so this has to come before Finish.
        m_thread.Run([&] {
            m_pages.clear();
            return 0;
        });
        m_thread.Finish();
        CDocPage::ResetRetryCount();
    }

    // The name serves both as the last part of the address and as the file name in the folder. The
    // returned reference stays good when more pages are added, because the vector holds pointers
    // and the pages themselves do not move.
    CDocPage& NewPage(const std::string& inName, const std::string& inFolder)
    {
        m_thread.Run([&] {
            m_pages.push_back(std::make_unique<CDocPage>(s_peer->Url("/pddata/c1/" + inName + "?uid=7"), inName,
                                                         inFolder + "/"));
            return 0;
        });
        return *m_pages.back();
    }
    int Run(const std::function<int()>& inFn) { return m_thread.Run(inFn); }
    int State(CDocPage& inPage) { return Run([&] { return inPage.GetState(); }); }
    // Counts this test's requests only, whatever earlier tests asked of the shared server.
    size_t RequestsSeen() const { return s_peer->Requests().size() - m_firstRequest; }
    // One second on: the delayed or retried download goes out and its answer
    // (scripted before) comes back.
    void NextAttempt(CDocPage& inPage, size_t inRequests)
    {
        // Both values are read before the clock moves. A failure that will be retried leaves the
        // page in kFetching and shows only in the retry count, while a success shows only in the
        // state, so the wait below watches both. inRequests is the total for the test so far, not
        // the number of new requests.
        const uint32_t retries = CDocPage::RetryCount();
        const int state = State(inPage);
        m_thread.Advance(1000);
        ASSERT_TRUE(s_peer->WaitRequests(m_firstRequest + inRequests));
        ASSERT_TRUE(hvtest::WaitUntil([&] { return State(inPage) != state || CDocPage::RetryCount() != retries; }));
    }
    // Has to be called before the attempt it is meant for. Several answers are used up in the
    // order they were added.
    static void ScriptAnswer(const std::string& inBody, int inStatus = 200)
    {
        s_peer->AddScript(HttpScript().ReadRequest().Send(HttpAnswer(inBody, inStatus)).Close());
    }

    static inline hvtest::ScriptedHttpPeer* s_peer = &hvtest::PageServer();
    hvtest::VodThread m_thread;
    flvtest::TempFolder m_folder;
    std::vector<std::unique_ptr<CDocPage>> m_pages;
    size_t m_firstRequest = 0;
};

TEST_F(DocPageTest, DownloadsOneSecondAfterTheFetchIntoTheCacheFile)
{
    CDocPage& page = NewPage("12_3.png", m_folder.Path());
    ScriptAnswer("page-bytes");
    ASSERT_EQ(0, Run([&] { return page.Fetch(); }));
    // One millisecond short of the delay: no request may have gone out yet.
    m_thread.Advance(999);
    EXPECT_EQ(0u, RequestsSeen());
    NextAttempt(page, 1);
    EXPECT_NE(std::string::npos, s_peer->Requests().back().find("GET /pddata/c1/12_3.png?uid=7 HTTP/1.1"));
    EXPECT_EQ(CDocPage::kInFile, State(page));
    EXPECT_EQ("page-bytes", ReadFile(m_folder.File("12_3.png")));
    EXPECT_EQ(10u, page.GetLength());
    // A cached page is not downloaded again.
    EXPECT_EQ(0, Run([&] { return page.Fetch(); }));
    m_thread.Advance(1000);
    EXPECT_EQ(CDocPage::kInFile, State(page));
    EXPECT_EQ(1u, RequestsSeen());
}

TEST_F(DocPageTest, ReadsBackFromTheCacheAndDropsAnUntakenCopyAfterTheUnloadDelay)
{
    CDocPage& page = NewPage("1_1.swf", m_folder.Path());
    // The length is given because the body begins and ends with a zero byte; without it the string
    // would be empty.
    ScriptAnswer(std::string("\0swf\0", 5));
    Run([&] { return page.Fetch(); });
    NextAttempt(page, 1);
    ASSERT_EQ(0, Run([&] { return page.SaveData(); }));
    ASSERT_EQ(0, Run([&] { return page.LoadData(); }));
    EXPECT_EQ(CDocPage::kLoaded, State(page));
    std::string bytes;
    Run([&] {
        bytes = page.TakeData();
        return 0;
    });
    EXPECT_EQ(std::string("\0swf\0", 5), bytes);
    // Taken pages stay in memory; an untaken one goes when the delay ends.
    m_thread.Advance(CDocPage::kUnloadDelayMs);
    EXPECT_EQ(CDocPage::kLoaded, State(page));
    // Saving a page that is already in its file drops the memory copy and brings the state back
    // from kLoaded to kInFile.
    ASSERT_EQ(0, Run([&] { return page.SaveData(); }));
    EXPECT_EQ(CDocPage::kInFile, State(page));
    // A page that was never fetched has nothing to save or load. The lambda returns the failure
    // code only if both calls fail, so one check covers the two, and the page is destroyed on the
    // core thread too.
    EXPECT_EQ(RV_ERROR_FAILURE, Run([&] {
                  CDocPage fresh("http://127.0.0.1:9/x", "x.png", m_folder.Path() + "/");
                  return fresh.SaveData() == RV_ERROR_FAILURE && fresh.LoadData() == RV_ERROR_FAILURE
                             ? RV_ERROR_FAILURE
                             : RV_OK;
              }));
}

// The counterpart of the test before: TakeData is not called here, so the end of the delay takes
// the page from kLoaded back to kInFile.
TEST_F(DocPageTest, UnloadDelayDropsAPageReadBackButNotHandedOut)
{
    CDocPage& page = NewPage("1_2.png", m_folder.Path());
    ScriptAnswer("abc");
    Run([&] { return page.Fetch(); });
    NextAttempt(page, 1);
    Run([&] { return page.SaveData(); });
    ASSERT_EQ(0, Run([&] { return page.LoadData(); }));
    m_thread.Advance(CDocPage::kUnloadDelayMs);
    EXPECT_EQ(CDocPage::kInFile, State(page));
}

TEST_F(DocPageTest, FailuresRetryThreeTimesThenGiveUp)
{
    CDocPage& page = NewPage("2_1.png", m_folder.Path());
    // Four answers, for the first try and three retries. The count reads 1, 2 and 3 after the
    // first three failures; the fourth fails the page and sets it back to 0.
    for (int i = 0; i < 4; ++i)
        ScriptAnswer("", 500);
    Run([&] { return page.Fetch(); });
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        NextAttempt(page, attempt);
        EXPECT_EQ(CDocPage::kFetching, State(page));
        EXPECT_EQ(attempt, CDocPage::RetryCount());
    }
    NextAttempt(page, 4);
    EXPECT_EQ(CDocPage::kFailed, State(page));
    EXPECT_EQ(0u, CDocPage::RetryCount());
    // A failed page is fetched again on request.
    ScriptAnswer("late");
    ASSERT_EQ(0, Run([&] { return page.Fetch(); }));
    NextAttempt(page, 5);
    EXPECT_EQ(CDocPage::kInFile, State(page));
}

// The first page uses up one retry and then succeeds, leaving the count at 1. The second page's
// failures take it to 2 and 3, and its third failure is final, so it gets two retries instead of
// three.
TEST_F(DocPageTest, EarlierFailuresOfAnyPageLeaveFewerRetries)
{
    CDocPage& first = NewPage("3_1.png", m_folder.Path());
    CDocPage& second = NewPage("3_2.png", m_folder.Path());
    ScriptAnswer("", 500);
    ScriptAnswer("ok");
    Run([&] { return first.Fetch(); });
    NextAttempt(first, 1);
    NextAttempt(first, 2);
    ASSERT_EQ(CDocPage::kInFile, State(first));
    EXPECT_EQ(1u, CDocPage::RetryCount());  // success does not reset it
    for (int i = 0; i < 3; ++i)
        ScriptAnswer("", 404);
    Run([&] { return second.Fetch(); });
    // Numbering goes on from the first page's two requests, so the second page's attempts are 3, 4
    // and 5.
    NextAttempt(second, 3);
    NextAttempt(second, 4);
    NextAttempt(second, 5);
    EXPECT_EQ(CDocPage::kFailed, State(second));
}

TEST_F(DocPageTest, AFailedAnswerForACachedPageKeepsIt)
{
    CDocPage& page = NewPage("4_1.png", m_folder.Path());
    ScriptAnswer("cached");
    Run([&] { return page.Fetch(); });
    NextAttempt(page, 1);
    ASSERT_EQ(CDocPage::kInFile, State(page));
    // The failed answer is handed to the page directly, without a request. It must change neither
    // the state nor the file, and must not count as a retry.
    Run([&] {
        CDataPackage errorBody(4, "fail", 0, 4);
        page.OnRequestEnd(RV_ERROR_NETWORK_HTTP_BAD_STATUS, nullptr, errorBody);
        return 0;
    });
    EXPECT_EQ(CDocPage::kInFile, State(page));
    EXPECT_EQ("cached", ReadFile(m_folder.File("4_1.png")));
    EXPECT_EQ(0u, CDocPage::RetryCount());
}

TEST_F(DocPageTest, AnUnwritableCacheFailsThePage)
{
    // The folder "missing" is never created, so the download itself succeeds and writing the file
    // is what fails.
    CDocPage& page = NewPage("5_1.png", m_folder.Path() + "/missing");
    ScriptAnswer("bytes");
    Run([&] { return page.Fetch(); });
    NextAttempt(page, 1);
    EXPECT_EQ(CDocPage::kFailed, State(page));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/missing/5_1.png"));
}

TEST_F(DocPageTest, AVanishedCacheFileFailsTheReadBack)
{
    CDocPage& page = NewPage("6_1.png", m_folder.Path());
    ScriptAnswer("bytes");
    Run([&] { return page.Fetch(); });
    NextAttempt(page, 1);
    // Saving first makes sure no memory copy is left, so LoadData has to go to the file that is
    // removed next.
    Run([&] { return page.SaveData(); });
    std::filesystem::remove(m_folder.File("6_1.png"));
    EXPECT_NE(0, Run([&] { return page.LoadData(); }));
    EXPECT_EQ(CDocPage::kFailed, State(page));
}

}  // namespace
