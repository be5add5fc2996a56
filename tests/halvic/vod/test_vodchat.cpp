// The chat history against the scripted HTTP peer answering the service's
// "chatHistoryResponse" pages: the request bodies, the paging rule, the
// start and end filtering, the grouping by second, failures, and the chat
// file as xmllint and the record XML reader read it. Times run with TZ off
// UTC: the reply's seconds are read as the record XML's times are.
#include <gtest/gtest.h>

#include <fstream>

#include "../ucbase/logcapture.h"
#include "demo/halvic/LectureFixtures.h"
#include "demo/live/ProgramRunner.h"
#include "localxmlreader.h"
#include "scripted_peer.h"
#include "simple_get_test_support.h"
#include "vod_test_support.h"
#include "vodchat.h"

using namespace hvtest;

namespace {

// The record XML's times are local standard time; the reply's are shifted
// by the zone's offset on their way in.
constexpr int64_t kZoneOffset = 8 * 3600;

// Drives CVodChat on its own thread against a scripted peer, for a lecture of ten minutes. The
// sink's callback marks the end of the fetch.
class VodChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read in the zone that m_zone has already set, since members are constructed before SetUp
        // runs. The window spans seconds 0 to 600.
        m_start = CXmlReader::GetTime("2020-03-04 10:00:00");
        m_end = CXmlReader::GetTime("2020-03-04 10:10:00");
    }
    void TearDown() override
    {
        // CVodChat is released on the thread it works on, while the sink and the folder it was
        // given still exist.
        m_thread.Run([&] {
            m_chat = nullptr;
            return 0;
        });
        m_thread.Finish();
    }

    // A message t seconds into the lecture, as the service sends it.
    ChatMessage At(int64_t t, const std::string& text = "hello") const
    {
        // At(5) carries m_start + 5 + 28800; once the zone's offset is taken off again, it lies
        // five seconds into the lecture.
        ChatMessage m;
        m.time = m_start + t + kZoneOffset;
        m.text = text;
        return m;
    }
    void Answer(const std::string& inBody, int inStatus = 200)
    {
        // Each call queues one connection's answer, so the order of the calls is the order of the
        // pages.
        m_peer.AddScript(HttpScript().ReadRequest().Send(HttpAnswer(inBody, inStatus)).Close());
    }
    void Start(const std::string& inConfID = "conf1")
    {
        ASSERT_EQ(m_thread.Run([&] {
            m_chat = new CVodChat();
            // The numbers are the user, 22, then the site, 11, as the request body in the first
            // test shows.
            return m_chat->Init(m_peer.Url("/clientapi/chat"), inConfID, 22, 11, m_folder.File("chat.xml"), m_start,
                                m_end, &m_sink);
        }),
                  0);
    }
    void WaitEnd()
    {
        // Waits for the callback, then passes an empty task through the thread, so that the work
        // which made the callback has finished before the file is read. The path must have been
        // reported exactly once.
        ASSERT_TRUE(m_sink.Wait(1));
        m_thread.Run([] { return 0; });
        EXPECT_EQ(m_sink.Paths(), std::vector<std::string>{m_folder.File("chat.xml")});
    }
    std::string XPath(const std::string& inExpr)
    {
        // xmllint ends its output with a newline, which is stripped so that results compare as
        // plain text.
        std::string out = RunProgram({"xmllint", "--xpath", inExpr, m_folder.File("chat.xml")}).out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> bodies;
        // The body starts after the blank line that ends the headers; 4 is the length of that
        // separator.
        for (const std::string& request : m_peer.Requests())
            bodies.push_back(request.substr(request.find("\r\n\r\n") + 4));
        return bodies;
    }

    // Declared first, so the zone is set before the other members exist and restored after they
    // are gone.
    ScopedTimeZone m_zone{"CST-8"};
    int64_t m_start = 0;
    int64_t m_end = 0;
    ScriptedHttpPeer m_peer;
    SaveFolder m_folder;
    RecordingChatSink m_sink;
    VodThread m_thread;
    CSmartPointer<CVodChat> m_chat;
};

// The first body is compared whole, which fixes the attribute order and the escaping of &, quote,
// < and >; for the second the page number is enough.
TEST_F(VodChatTest, PostsEachPageAndEscapesTheConferenceId)
{
    Answer(ChatReply("true", {At(5)}));
    Answer(ChatReply("false", {At(20)}));
    Start("c&1\"<x>");
    WaitEnd();
    const auto requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("POST /clientapi/chat HTTP/1.1\r\n", 0), 0u) << requests[0];
    const auto bodies = Bodies();
    EXPECT_EQ(bodies[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistory live=\"false\" "
                         "confid=\"c&amp;1&quot;&lt;x&gt;\" userid=\"22\" siteid=\"11\" page=\"1\"/>");
    EXPECT_NE(bodies[1].find("page=\"2\"/>"), std::string::npos);
    EXPECT_TRUE(XmlWellFormed(m_folder.File("chat.xml")));
}

// A page leads to the next one if "more" is true in any letter case or is missing, and the page
// has messages, none of them past the lecture's end. At(700) lies beyond the 600 seconds and ends
// the fetch.
TEST_F(VodChatTest, MoreDecidesWhetherTheNextPageIsAsked)
{
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        size_t requests;
    };
    const Case cases[] = {
        {"TRUE continues", {ChatReply("TRUE", {At(1)}), ChatReply("false", {At(2)})}, 2},
        {"other value ends", {ChatReply("yes", {At(1)}), ChatReply("false", {At(2)})}, 1},
        {"missing continues", {ChatReply(nullptr, {At(1)}), ChatReply("false", {At(2)})}, 2},
        {"page without messages ends", {ChatReply(nullptr, {}), ChatReply("false", {At(2)})}, 1},
        {"message after the end ends", {ChatReply(nullptr, {At(700)}), ChatReply("false", {At(2)})}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpPeer peer;
        // Both pages are scripted even where one request is expected, so a wrongly asked second
        // page would be answered and counted.
        for (const std::string& page : c.pages)
            peer.AddScript(HttpScript().ReadRequest().Send(HttpAnswer(page)).Close());
        RecordingChatSink sink;
        CSmartPointer<CVodChat> chat;
        m_thread.Run([&] {
            chat = new CVodChat();
            return chat->Init(peer.Url("/chat"), "c", 1, 2, m_folder.File("c.xml"), m_start, m_end, &sink);
        });
        ASSERT_TRUE(sink.Wait(1));
        // Released before the requests are counted, and before the sink and peer of this case go
        // out of scope.
        m_thread.Run([&] {
            chat = nullptr;
            return 0;
        });
        EXPECT_EQ(peer.Requests().size(), c.requests);
        EXPECT_EQ(sink.Paths().size(), 1u);
    }
}

// On page one, -5 lies before the start and the message without text is skipped, which leaves 0, 1
// and 3. On page two, 4 and 9 are kept, 601 is past the end and stops the reading, so the 10
// behind it is not taken although it lies within the lecture.
TEST_F(VodChatTest, MessagesGroupBySecondWithinTheLecture)
{
    ChatMessage noText = At(4);
    noText.text = "";
    ChatMessage noSender = At(4);
    Answer(ChatReply("true", {At(-5, "early"), At(0, "a"), At(1, "b"), noText, At(3, "c")}));
    std::string page2 = ChatReply("true", {At(4, "d"), At(9, "e"), At(601, "late"), At(10, "never")});
    // An element without a sender is skipped.
    page2.insert(page2.find("<chat "), "<chat time=\"" + std::to_string(m_start + 4 + kZoneOffset) +
                                             "\" senderId=\"1\">anon</chat>");
    Answer(page2);
    Start();
    WaitEnd();
    // Page two says more="true", yet the message at 601 keeps a third page from being asked for.
    EXPECT_EQ(m_peer.Requests().size(), 2u);
    ASSERT_TRUE(XmlWellFormed(m_folder.File("chat.xml")));
    EXPECT_EQ(XPath("string(/module/@name)"), "chat");
    EXPECT_EQ(XPath("count(/module/chat)"), "2");
    EXPECT_EQ(XPath("string(/module/chat[1]/@timestamp)"), "0");
    EXPECT_EQ(XPath("count(/module/chat[1]/ems)"), "3");  // 0, 1 and 3 s: the 3 closes the group
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[3])"), "c");
    // The 3 closed the first group, so the next message kept, at 4, opens the second and gives it
    // its timestamp.
    EXPECT_EQ(XPath("string(/module/chat[2]/@timestamp)"), "4");
    EXPECT_EQ(XPath("count(/module/chat[2]/ems)"), "2");  // 4 and 9 s
    EXPECT_EQ(XPath("string(/module/chat[2]/ems[2])"), "e");
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[1]/@type)"), "chat");
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[1]/@group)"), "1");
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[1]/@sender)"), "teacher");
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[1]/@senderId)"), "7");
    EXPECT_EQ(XPath("count(//ems[.='early' or .='late' or .='never' or .='anon'])"), "0");
    // XPath yields the text without its CDATA wrapping, so the raw file is searched for it.
    std::ifstream in(m_folder.File("chat.xml"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<![CDATA[a]]>"), std::string::npos) << text;

    // The record XML reader folds the file in as the lecture's chat.
    m_folder.Write("record.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conf duration=\"600.0\" "
                                 "starttime=\"2020-03-04 10:00:00\" endtime=\"2020-03-04 10:10:00\" flv=\"a.flv\">\n"
                                 "<module name=\"layout\">\n<layout timestamp=\"1.0\" type=\"2\"/>\n</module>\n</conf>\n");
    CSmartPointer<CXmlReader> reader(new CXmlReader());
    ASSERT_EQ(reader->Init(m_folder.File("record.xml"), false, false, false), 0);
    // The record XML names no chat; telling the reader of the finished file is what brings the
    // chat in.
    reader->NotifyFileDownload(m_folder.File("chat.xml"));
    std::vector<uint32_t> chatTimes;
    CXmlDataEntry* entry = nullptr;
    while (reader->GetNextDataItem(entry) == 0) {
        if (entry->m_pItem->m_dwType == DATA_CHAT)
            chatTimes.push_back(entry->m_dwStart);
    }
    // One entry comes out for each group, and the timestamps turn from seconds into milliseconds:
    // 4 becomes 4000.
    EXPECT_EQ(chatTimes, (std::vector<uint32_t>{0, 4000}));
}

// With no message collected, each failure must still reach the sink, once, and leave no chat file
// behind.
TEST_F(VodChatTest, FailuresEndTheFetchAndTellTheSinkOnce)
{
    struct Case {
        const char* name;
        std::string answer;
        int status;
    };
    const Case cases[] = {
        {"error status", "oops", 500},
        {"no response element", "<other/>", 200},
        {"no chatlist", "<chatHistoryResponse/>", 200},
        {"not xml", "not xml at all", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpPeer peer;
        peer.AddScript(HttpScript().ReadRequest().Send(HttpAnswer(c.answer, c.status)).Close());
        RecordingChatSink sink;
        CSmartPointer<CVodChat> chat;
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        m_thread.Run([&] {
            chat = new CVodChat();
            return chat->Init(peer.Url("/chat"), "c", 1, 2, m_folder.File("f.xml"), m_start, m_end, &sink);
        });
        ASSERT_TRUE(sink.Wait(1));
        m_thread.Run([&] {
            chat = nullptr;
            return 0;
        });
        EXPECT_EQ(sink.Paths().size(), 1u);
        EXPECT_EQ(m_folder.Read("f.xml"), "<missing>");
        // A reply with status 200 that cannot be used is logged with its body; for the 500 no such
        // line is checked.
        if (c.status == 200) {
            EXPECT_TRUE(log.Contains("CVodChat::OnRequestEnd,wrong info=" + c.answer));
        }
    }
}

// Unlike a failure on the first page, a later one must not discard the messages already collected.
TEST_F(VodChatTest, APageAfterASuccessfulOneStillSavesWhatArrived)
{
    Answer(ChatReply("true", {At(2, "kept")}));
    Answer("broken", 500);
    Start();
    WaitEnd();
    EXPECT_EQ(XPath("string(/module/chat[1]/ems[1])"), "kept");
}

// A service that always has more is asked for 1000 pages at most.
TEST_F(VodChatTest, AServiceThatAlwaysHasMoreIsAskedAThousandPages)
{
    // One answer more than the limit, so that the limit ends the fetch and not a peer without
    // scripts. A missing "more" asks for the next page, and i % 600 keeps each message within the
    // lecture.
    for (int i = 0; i < CVodChat::kMaxPages + 1; ++i)
        Answer(ChatReply(nullptr, {At(i % 600)}));
    LogCapture log;
    Start();
    // A thousand round trips take longer than a single page, hence the limit of 60 seconds.
    ASSERT_TRUE(m_sink.Wait(1, 60000));
    EXPECT_EQ(m_peer.Requests().size(), static_cast<size_t>(CVodChat::kMaxPages));
    EXPECT_TRUE(log.Contains("CVodChat::OnRequestEnd, too many pages, page=1000"));
}

}  // namespace
