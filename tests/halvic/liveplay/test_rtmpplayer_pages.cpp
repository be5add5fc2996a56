// The RTMP live player's document pages: prefetch and page switch, pages
// that come late, the trimmed page list, annotations and animation steps
// after their page, a document close after the queued pages, and the
// slide-info file, with pages from a scripted HTTP server.
#include <gtest/gtest.h>


#include "docpage.h"
#include "logcapture.h"
#include "room_test_support.h"
#include "rtmp_test_support.h"
#include "rtmpplayer.h"
#include "scripted_peer.h"

namespace {

using namespace hvtest::rtmpwire;
using hvtest::HttpAnswer;
using hvtest::HttpScript;
using hvtest::RoomPlayerRig;
using Calls = std::vector<std::string>;

using flvtest::ReadFile;

class RtmpPlayerPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The retry count belongs to the class and not to one player, so without the reset it
        // would carry over from the test before.
        CDocPage::ResetRetryCount();
        // The page server is shared by the whole suite and keeps its old requests. Tests count
        // from this mark.
        m_firstRequest = s_pages->Requests().size();
    }
    // Brings a player to the playing state and then empties the sink, so that the call lists in
    // the tests begin after connect and play.
    void Start(bool inSwf = false, bool inAsData = false)
    {
        m_rig = std::make_unique<RoomPlayerRig>(s_pages->Port(), inSwf, inAsData);
        ASSERT_NO_FATAL_FAILURE(m_rig->Connect());
        ASSERT_NO_FATAL_FAILURE(m_rig->Play());
        m_rig->m_sink.Clear();
    }
    // "onImageData": width, height, two unused numbers, page, document,
    // slide information, an unused number, the animation step.
    void Switch(uint32_t inDoc, uint32_t inPage, const std::string& inSlideInfo = std::string(), uint32_t inStep = 0)
    {
        m_rig->SendData("onImageData", {Number(800), Number(600), Number(0), Number(0), Number(inPage), Number(inDoc),
                                        String(inSlideInfo), Number(0), Number(inStep)});
    }
    // Sends an empty EMS behind the data messages. Tests call it before they look at the sink or
    // the log, so that what was sent earlier has been handled by then.
    void Handled() { m_rig->SendEms(std::string()); }
    // Play ticks until the sink holds the call (the page downloads run meanwhile).
    bool TickUntil(const std::string& inCall)
    {
        // The whole call text has to match. Each try moves the player on by 40, so player time
        // passes along with the waiting.
        return hvtest::WaitUntil([&] {
            m_rig->Advance(40);
            for (const std::string& call : m_rig->m_sink.Calls())
                if (call == inCall)
                    return true;
            return false;
        }, 20000);
    }
    std::string PageFile(const std::string& inName) const { return m_rig->CacheDir() + "/" + inName; }
    // The call expected for a page shown from its file: 800 and 600 are the sizes `Switch` sends,
    // and the slide information's file is the page file's name with ".xml" added.
    std::string FileCall(const std::string& inName, const std::string& inSlide = std::string()) const
    {
        return "OnDocPageFileEx|0|" + PageFile(inName) + "|800|600|" + PageFile(inName) + ".xml" + inSlide;
    }
    size_t RequestsSince() const { return s_pages->Requests().size() - m_firstRequest; }
    // Queues the answer to one download, so a test scripts as many pages as it expects requests. A
    // gate other than 0 holds the answer back until the test opens it.
    static void ScriptPage(const std::string& inBody, int inGate = 0)
    {
        HttpScript script;
        script.ReadRequest();
        if (inGate != 0)
            script.WaitGate(inGate);
        s_pages->AddScript(script.Send(HttpAnswer(inBody)).Close());
    }

    static inline hvtest::ScriptedHttpPeer* s_pages = &hvtest::PageServer();
    std::unique_ptr<RoomPlayerRig> m_rig;
    size_t m_firstRequest = 0;
};

TEST_F(RtmpPlayerPagesTest, APrefetchedPageIsDownloadedOnceAndShownAtItsSwitch)
{
    Start();
    ScriptPage("png-12-3");
    m_rig->SendEms("<ems type=\"fetchPage\" docId=\"12\" pageId=\"3\"/>");
    m_rig->Advance(1000);
    ASSERT_TRUE(s_pages->WaitRequests(m_firstRequest + 1));
    // Document 12, page 3 gives the name 12_3.png on the server and in the cache.
    EXPECT_NE(std::string::npos, s_pages->Requests().back().find("GET /pddata/c1/12_3.png?uid=4242 HTTP/1.1"));
    ASSERT_TRUE(hvtest::WaitUntil([&] { return ReadFile(PageFile("12_3.png")) == "png-12-3"; }));
    Switch(12, 3);
    Handled();
    // The step is reported after its page, so waiting for the step means that both calls are there
    // to compare.
    ASSERT_TRUE(TickUntil("OnAnimationStep|0"));
    EXPECT_EQ((Calls{FileCall("12_3.png"), "OnAnimationStep|0"}), m_rig->m_sink.Calls());
    m_rig->Advance(2000);
    // Still one request after the switch and more playing time: the page was shown from the
    // prefetched file.
    EXPECT_EQ(1u, RequestsSince());
}

TEST_F(RtmpPlayerPagesTest, ALatePageIsShownWhenItArrivesAndItsAnnotationsFollow)
{
    Start();
    LogCapture log;
    const int gate = hvtest::NextGate();
    ScriptPage("late-page", gate);
    Switch(2, 1);
    // The annotation arrives while its page is still missing, so it has to be kept back and not
    // shown over nothing.
    m_rig->SendData("onAnnoData", {String("<anno id=\"1\"/>")});
    Handled();
    // Due at once and not there: handed over late, its download starts anew.
    m_rig->Advance(40);
    EXPECT_EQ(1, log.Count("CRtmpPlayer::PushMedia, lagg page 2_1.png"));
    m_rig->Advance(1000);  // the download starts and waits for the gate
    ASSERT_TRUE(s_pages->WaitRequests(m_firstRequest + 1));
    // Play goes on with the gate shut; neither the page nor its annotation may reach the sink yet.
    for (int i = 0; i < 5; ++i)
        m_rig->Advance(40);
    EXPECT_TRUE(m_rig->m_sink.Calls().empty());
    s_pages->OpenGate(gate);
    ASSERT_TRUE(TickUntil("OnAnnotation|0|<anno id=\"1\"/>"));
    // The late page keeps the usual order: page, its step, then the annotation that waited for it.
    EXPECT_EQ((Calls{FileCall("2_1.png"), "OnAnimationStep|0", "OnAnnotation|0|<anno id=\"1\"/>"}),
              m_rig->m_sink.Calls());
    EXPECT_EQ(1, log.Count("CRtmpPlayer::PushMedia, page come2_1.png"));
}

TEST_F(RtmpPlayerPagesTest, TrimmingStopsAtTheCurrentPage)
{
    Start();
    ScriptPage("first");
    Switch(1, 1);
    Handled();
    m_rig->Advance(40);  // due before its download: its delay starts anew
    m_rig->Advance(1000);
    ASSERT_TRUE(TickUntil(FileCall("1_1.png")));
    LogCapture log;
    // Four more pages are queued while 1_1 is the current one. The single lag line below names
    // 1_1.png, so trimming got as far as that page and no further.
    for (uint32_t page = 2; page <= 5; ++page)
        Switch(1, page);
    Handled();
    EXPECT_EQ(1, log.Count("CRtmpPlayer::HandleEmsPage, lag at 1_1.png"));
}

TEST_F(RtmpPlayerPagesTest, AnnotationsWithoutAPageAreDroppedAndStepsNeedANumber)
{
    Start();
    LogCapture log;
    // No page has been switched to yet, so this annotation has nothing to belong to. It is dropped
    // for good and does not turn up in the final list either.
    m_rig->SendData("onAnnoData", {String("<early/>")});
    Handled();
    EXPECT_EQ(1, log.Count("CRtmpPlayer::OnAnnotation, no page, drop anno"));
    ScriptPage("p");
    // The 2 is the step that comes with the switch itself; it is reported right after the page,
    // ahead of what is added below.
    Switch(3, 1, std::string(), 2);
    Handled();
    ASSERT_EQ(0, m_rig->Run([](CRtmpPlayer& p) {
        // The frame comes out as an annotation with "animation:" before its text, the step as a
        // step call. Both are added before the page is there and must wait for it.
        p.AddAnimationFrame("x", 0);
        p.AddAnimationStep(3, 0);
        return 0;
    }));
    m_rig->Advance(40);  // due before its download: its delay starts anew
    m_rig->Advance(1000);
    ASSERT_TRUE(TickUntil("OnAnimationStep|3"));
    EXPECT_EQ((Calls{FileCall("3_1.png"), "OnAnimationStep|2", "OnAnnotation|0|animation:x", "OnAnimationStep|3"}),
              m_rig->m_sink.Calls());
}

TEST_F(RtmpPlayerPagesTest, ADocumentCloseIsReportedAfterTheQueuedPages)
{
    Start();
    // Both answers have the same body, so it does not matter which of the two page requests gets
    // which script.
    ScriptPage("page");
    ScriptPage("page");
    m_rig->SendEms("<ems type=\"fetchPage\" docId=\"7\" pageId=\"1\"/><ems type=\"fetchPage\" docId=\"7\" "
                   "pageId=\"2\"/>");
    m_rig->Advance(1000);
    // Both files must be in the cache before the switches; otherwise the pages would count as late
    // and the order would depend on the downloads.
    ASSERT_TRUE(hvtest::WaitUntil([&] {
        return ReadFile(PageFile("7_1.png")) == "page" && ReadFile(PageFile("7_2.png")) == "page";
    }));
    m_rig->SendData("onDocumentSwitch", {Number(0), Number(7), String("deck")});
    Switch(7, 1);
    Switch(7, 2);
    m_rig->SendData("onDocumentClear", {});
    Handled();
    // The opening of the document is reported without waiting for play, while the two pages and
    // the close are still queued.
    EXPECT_EQ((Calls{"OnDocSwitch|7|deck"}), m_rig->m_sink.Calls());
    ASSERT_TRUE(TickUntil("OnDocSwitch|0|"));
    // The close is a switch to document 0 with an empty name. It has to stay behind both pages, or
    // the document would end before they were shown.
    EXPECT_EQ((Calls{"OnDocSwitch|7|deck", FileCall("7_1.png"), "OnAnimationStep|0", FileCall("7_2.png"),
                     "OnAnimationStep|0", "OnDocSwitch|0|"}),
              m_rig->m_sink.Calls());
}

TEST_F(RtmpPlayerPagesTest, PagesAsDataComeFromTheCacheWithTheirWholeLength)
{
    Start(false, true);
    // The length is given because a plain C string would stop at the first zero byte, after 3
    // bytes. In full it is 3 + 1 + 4 + 1 + 5 = 14.
    const std::string bytes("png\0with\0zeros", 14);
    ScriptPage(bytes);
    m_rig->SendEms("<ems type=\"fetchPage\" docId=\"4\" pageId=\"1\"/>");
    m_rig->Advance(1000);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return ReadFile(PageFile("4_1.png")) == bytes; }));
    Switch(4, 1);
    Handled();
    ASSERT_TRUE(TickUntil("OnAnimationStep|0"));
    // The page arrives as a length and its bytes instead of a file name; 14 shows that the zeros
    // did not cut it short.
    EXPECT_EQ((Calls{"OnDocPageData|0|14|" + bytes + "|800|600", "OnAnimationStep|0"}), m_rig->m_sink.Calls());
}

TEST_F(RtmpPlayerPagesTest, TheSlideInfoFileHoldsTheLatestSwitchOnly)
{
    Start(true);
    Switch(5, 1, "<effects>one</effects>");
    Handled();
    // The file is written when the switch is handled: no page was scripted and play was not moved
    // on.
    EXPECT_EQ("<effects>one</effects>", ReadFile(PageFile("5_1.swf.xml")));
    Switch(5, 1, "<effects>two</effects>");
    // A second switch to the same page replaces the file's content; appending would leave both
    // effects in it.
    Handled();
    EXPECT_EQ("<effects>two</effects>", ReadFile(PageFile("5_1.swf.xml")));
}

}  // namespace
