// The HLS source's side files on the manual clock: when the chat history is
// fetched from the service, and how a page file failing on the network is
// asked again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hls_test_support.h"
#include "localxmlreader.h"
#include "scripted_peer.h"
#include "vodchatsink.h"

namespace {

using hlstest::Delivered;
using hlstest::DocRig;
using hlstest::HlsRig;
using hlstest::RigOptions;

// The record XML with the first attribute of that name left out (the
// header's attributes come first).
std::string WithoutAttr(std::string xml, const std::string& name)
{
    const size_t at = xml.find(" " + name + "=\"");
    if (at != std::string::npos)
        xml.erase(at, xml.find('"', at + name.size() + 3) + 1 - at);
    return xml;
}

std::string WriteRecordXml(const std::string& path, const std::string& xml)
{
    std::ofstream(path, std::ios::binary) << xml;
    return path;
}

struct ChatCase {
    const char* name;
    const char* recordId;
    bool chatFileNamed;  // the record XML names its own chat file
    bool startTime;      // the record XML gives its start time
    bool fetches;
};

class HlsChatHistoryTest : public ::testing::TestWithParam<ChatCase> {};

// The chat history is fetched only for a record id, when the record XML names
// no chat file of its own and gives both its times; its messages then play
// with the rest.
TEST_P(HlsChatHistoryTest, FetchedOnlyWithARecordIdNoChatFileAndBothTimes)
{
    const ChatCase& c = GetParam();
    hvtest::ScopedTimeZone zone("CST-8");
    hvtest::ScriptedHttpPeer chat;
    chat.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::ChatHistoryAnswer(2)).Close());
    SetChatDownloadInfo(chat.Url("/clientapi"), 11, 22);
    {
        DocRig d(RigOptions{}, c.recordId);
        ASSERT_TRUE(d.ok);
        HlsRig& rig = d.rig;
        std::string xml = d.lecture.xml;
        if (!c.chatFileNamed)
            xml = WithoutAttr(xml, "chatfile");
        if (!c.startTime)
            xml = WithoutAttr(xml, "starttime");
        const std::string xmlPath = WriteRecordXml(rig.Server().Folder() + "/variant.xml", xml);
        rig.Sink().m_audioQueue = 4;  // nothing delivered until the history is in
        ASSERT_EQ(rig.InitPlaying(), 0);
        ASSERT_EQ(rig.NotifyXml(xmlPath), 0);
        EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return p.IsChatFetchStarted() ? 1 : 0; }), c.fetches ? 1 : 0);
        if (c.fetches) {
            ASSERT_TRUE(chat.WaitRequests(1));
            EXPECT_NE(chat.Requests()[0].find("confid=\"77\" userid=\"22\" siteid=\"11\" page=\"1\""),
                      std::string::npos);
            ASSERT_TRUE(hvtest::WaitUntil([&] { return std::filesystem::exists(rig.Cache() + "chat.xml"); }, 10000));
            // Folded in once the source's thread has turned.
            rig.Run([](CHlsPlayer&) { return 0; });
        }
        rig.Sink().m_audioQueue = 0;
        EXPECT_TRUE(rig.AdvanceUntil([&] { return !rig.Sink().Stops().empty(); }, 20000));
        int history = 0;
        for (const Delivered& r : rig.Sink().Records())
            history += r.type == CReaderPackage::KIND_DATA && r.dataKind == DATA_CHAT && r.time == 2000;
        EXPECT_EQ(history, c.fetches ? 1 : 0);
        EXPECT_EQ(chat.AcceptedCount(), c.fetches ? 1 : 0);
    }
    SetChatDownloadInfo("", 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HlsChatHistoryTest,
    ::testing::Values(ChatCase{"record_id_no_chat_file_both_times", "77", false, true, true},
                      ChatCase{"chat_file_named", "77", true, true, false},
                      ChatCase{"no_start_time", "77", false, false, false},
                      ChatCase{"no_record_id", "", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PageRetryCase {
    const char* name;
    int urls;
    uint32_t retryUrl;        // the data request's base URL for the retry
    const char* retryPrefix;  // its path
};

class HlsPageRetryTest : public ::testing::TestWithParam<PageRetryCase> {};

// A page file failing on the network (not refused by the server) goes back to
// the head of the list and is asked again 500 ms later, before every other
// page; the data request changes its base URL only when there is another.
TEST_P(HlsPageRetryTest, FailedPageIsAskedAgainFirstAfterHalfASecond)
{
    const PageRetryCase& c = GetParam();
    LogCapture log;
    hvtest::ScriptedHttpPeer peer;
    // The request tries twice on its own; both attempts are cut.
    for (int i = 0; i < 2; ++i)
        peer.AddScript(hvtest::HttpScript().ReadRequest().Reset());
    for (int i = 0; i < 40; ++i)
        peer.AddScript(hvtest::HttpScript().ReadRequest().Send(hvtest::HttpAnswer("page bytes")).Close());
    RigOptions options;
    options.basePaths = {};
    options.leadingBases = {peer.Url("/")};
    if (c.urls > 1)
        options.leadingBases.push_back(peer.Url("/b/"));
    DocRig d(options);
    ASSERT_TRUE(d.ok);
    HlsRig& rig = d.rig;
    // Media, playlists and companion files are cached: only pages are asked for.
    hvtest::ServeHlsLecture(rig.Lecture(), rig.Cache());
    for (const std::string& name : {d.lecture.annoFile, d.lecture.chatFile})
        std::filesystem::copy_file(d.lecture.Path(name), rig.Cache() + name,
                                   std::filesystem::copy_options::overwrite_existing);
    rig.Sink().m_audioQueue = 4;
    ASSERT_EQ(rig.InitPlaying(), 0);
    ASSERT_EQ(rig.NotifyXml(d.lecture.xmlPath), 0);
    const auto fetching = [&] { return rig.Run([](CHlsPlayer& p) { return p.IsFetching() ? 1 : 0; }) == 1; };
    for (int tick = 0; tick < 20 && !fetching(); ++tick)
        rig.AdvanceClock(50);
    ASSERT_TRUE(fetching());
    // The request's own second try waits a second.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return log.Count("CNetHttpRequest::OnDisconnect") >= 1; }, 10000));
    rig.Run([](CHlsPlayer&) { return 0; });
    rig.AdvanceClock(1000);
    ASSERT_TRUE(log.WaitFor("CHlsPlayer::OnRequestEnd data request file failed, code =", 10000));
    rig.Run([](CHlsPlayer&) { return 0; });
    ASSERT_EQ(peer.Requests().size(), 2u);
    const std::string first = peer.Requests()[0];
    const std::string name = first.substr(5, first.find(' ', 5) - 5);  // "GET /<name> HTTP/1.1"
    EXPECT_EQ(peer.Requests()[1].substr(0, 5 + name.size() + 1), "GET /" + name + " ");

    rig.AdvanceClock(450);
    EXPECT_FALSE(fetching());
    EXPECT_EQ(rig.Run([&](CHlsPlayer& p) { return !p.DataList().empty() && p.DataList().front() == name ? 1 : 0; }), 1);
    rig.AdvanceClock(50);
    ASSERT_TRUE(peer.WaitRequests(3));
    EXPECT_EQ(peer.Requests()[2].substr(0, 4 + std::string(c.retryPrefix).size() + name.size() + 1),
              "GET " + std::string(c.retryPrefix) + name + " ")
        << peer.Requests()[2];
    EXPECT_EQ(rig.Run([](CHlsPlayer& p) { return static_cast<int>(p.GetDataUrlIndex()); }),
              static_cast<int>(c.retryUrl));
    EXPECT_TRUE(hvtest::WaitUntil([&] { return std::filesystem::exists(rig.Cache() + name); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Table, HlsPageRetryTest,
                         ::testing::Values(PageRetryCase{"single_base_url_stays", 1, 0, "/"},
                                           PageRetryCase{"two_base_urls_switch", 2, 1, "/b/"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
