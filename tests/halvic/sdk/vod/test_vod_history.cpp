// The recorded lecture's chat and question history against the provider's
// site: the bodies sent and what each reply delivers.
#include "halvic/sdk/vod/VodPlayer.h"

#include "VodChainSupport.h"
#include "VodTestSupport.h"
#include "demo/halvic/HalvicSite.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include "halvic/sdk/kit/xml/HistoryReader.h"
#include "os/net/HttpClient.h"

#include <gtest/gtest.h>

using vodtest::RecordingPlayDelegate;
using vodtest::site;

namespace {

// Chat and question requests both go to this path; their bodies tell them apart.
constexpr const char* kChannel = "/clientapi/apichannel";

class VodHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The site outlives a single test, so replies and requests left by an earlier one are
        // dropped before anything counts them.
        site().ClearReplies();
        site().ClearRequests();
        vodtest::trustSite(true);
        downItem item;
        item.strDownloadID = "demo-1";
        item.llSiteID = 7;
        item.llUserID = 1000000001;
        item.mDomain = QString::fromStdString(site().Domain());
        item.sc = 3;
        player.setPlayItem(item);
        player.setDelegate(&delegate);
    }
    // Nothing of this test may still be on its way.
    void TearDown() override { tltest::settle(); }

    // Sends one request and waits until the site has it and its answer
    // has been handled, whether it delivers anything or not.
    void ask(const std::function<void()>& request, size_t requests = 1)
    {
        // The requests argument is the total recorded since SetUp, not the number this call adds,
        // so a test that asks repeatedly must pass a growing count. A failed wait leaves only
        // ask(), not the test that called it.
        request();
        ASSERT_TRUE(arrived(requests));
        tltest::settle();
    }

    // The client runs on the main thread's event loop: wait while it turns.
    static bool arrived(size_t requests)
    {
        return tltest::waitUntil([&] { return site().Requests().size() >= requests; });
    }

    tltest::TempDataRoot root;
    RecordingPlayDelegate delegate;
    // Declared last and so destroyed first, while the delegate it was given and the data root
    // still exist.
    VodPlayer player;
};

}  // namespace

TEST_F(VodHistoryTest, PageThreeBodies)
{
    player.getChatListWithPageIndex(3);
    player.getQaListWithPageIndex(3);
    ASSERT_TRUE(arrived(2));
    std::vector<std::string> bodies;
    for (const demo::SiteRequest& request : site().Requests()) {
        EXPECT_EQ(request.path, kChannel);
        bodies.push_back(request.body);
    }
    // The two requests may arrive in either order. Sorting puts the chat body first, because the
    // texts are equal up to the root's name and c comes before q.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies.at(0), "<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistory  siteid=\"7\" confid=\"demo-1\" "
                            "userid=\"1000000001\" live=\"false\" page=\"3\"></chatHistory>");
    EXPECT_EQ(bodies.at(1), "<?xml version=\"1.0\" encoding=\"utf-8\"?><qaHistory  siteid=\"7\" confid=\"demo-1\" "
                            "userid=\"1000000001\" live=\"false\"  page=\"3\"></qaHistory>");
    EXPECT_EQ(player.chatPageIndex(), 3);
}

TEST_F(VodHistoryTest, AnIdIsEscapedInTheBody)
{
    downItem item = player.playItem();
    item.strDownloadID = "a\"b<c";
    player.setPlayItem(item);
    // chatListContent() returns the body without a request being sent, so the escaping can be
    // checked on the text itself.
    EXPECT_TRUE(player.chatListContent().contains("confid=\"a&quot;b&lt;c\""));
}

TEST_F(VodHistoryTest, AChatReplyDeliversItsItems)
{
    site().SetReply(kChannel, 200,
                    "<chatHistoryResponse><chatlist more=\"true\" page=\"2\">"
                    "<chat sender=\"王老师\" time=\"12.5\">大家好</chat><chat sender=\"b\" time=\"13\"/>"
                    "<chat time=\"14\">nobody</chat></chatlist></chatHistoryResponse>");
    ask([&] { player.getChatListWithPageIndex(2); });
    // The chat without a sender still counts as one of the three items, but arrives as an empty
    // map.
    EXPECT_EQ(delegate.calls, QStringList{"chatList 3 more 1 page 2"});
    const QVariantMap first = delegate.chatItems.at(0).toMap();
    EXPECT_EQ(first.value("sender").toString(), "王老师");
    EXPECT_DOUBLE_EQ(first.value("time").toDouble(), 12.5);
    EXPECT_EQ(first.value("time").typeId(), QMetaType::Double);
    EXPECT_EQ(first.value("text").toString(), "大家好");
    EXPECT_EQ(delegate.chatItems.at(1).toMap().value("text").toString(), "");
    EXPECT_TRUE(delegate.chatItems.at(2).toMap().isEmpty());
}

TEST_F(VodHistoryTest, AChatReplyWhoseFirstChildIsNoChatListDeliversNoItems)
{
    site().SetReply(kChannel, 200, "<chatHistoryResponse><paging more=\"1\" page=\"4\"/></chatHistoryResponse>");
    ask([&] { player.getChatListWithPageIndex(4); });
    // The delegate is still called, with zero items, unlike an empty question reply, which makes
    // no call at all.
    EXPECT_EQ(delegate.calls, QStringList{"chatList 0 more 1 page 4"});
}

TEST_F(VodHistoryTest, AQuestionReplyDeliversQuestionsThenChatsWithTheChatsMore)
{
    site().SetReply(kChannel, 200,
                    "<qaHistoryResponse><page more=\"false\" page=\"1\"/>"
                    "<qa id=\"q1\" question=\"为什么?\" answer=\"因为\"/><qa id=\"q2\"/>"
                    "<chatlist><chat sender=\"s\" time=\"20\" more=\"true\">hi</chat></chatlist>"
                    "</qaHistoryResponse>");
    ask([&] { player.getQaListWithPageIndex(1); });
    // The page element says more is false, yet both calls report 1: the chat's own more attribute
    // decides, for the questions as well.
    EXPECT_EQ(delegate.calls, (QStringList{"qaList 2 more 1 page 1", "chatList 1 more 1 page 1"}));
    EXPECT_EQ(delegate.qaItems.at(0).toMap().value("question").toString(), "为什么?");
    const QVariantMap chat = delegate.chatItems.at(0).toMap();
    EXPECT_EQ(chat.value("time").toString(), "20");  // a text here
    EXPECT_EQ(chat.value("text").toString(), "hi");
}

TEST_F(VodHistoryTest, AQuestionReplyWithNothingDeliversNothing)
{
    site().SetReply(kChannel, 200, "<qaHistoryResponse><page more=\"true\" page=\"1\"/></qaHistoryResponse>");
    ask([&] { player.getQaListWithPageIndex(1); });
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(VodHistoryTest, StatusesOutsideSuccessAndOtherRootsDeliverNothing)
{
    const std::string chats =
        "<chatHistoryResponse><chatlist more=\"0\" page=\"1\"><chat sender=\"a\" time=\"1\">x</chat></chatlist>"
        "</chatHistoryResponse>";
    struct Case {
        int status;
        std::string body;
    };
    // The rows are a status without a body, an error status with an otherwise good page, a foreign
    // root element and XML that breaks off. The second shows that the status is judged and not
    // just the body.
    const Case cases[] = {{304, ""}, {500, chats}, {200, "<other/>"}, {200, "<chatHistoryResponse>"}};
    size_t sent = 0;
    for (const Case& c : cases) {
        site().SetReply(kChannel, c.status, c.body);
        ask([&] { player.getChatListWithPageIndex(1); }, ++sent);
        EXPECT_TRUE(delegate.calls.isEmpty()) << c.status << " " << c.body;
    }
    // The same site answers a good page to the same request.
    site().SetReply(kChannel, 200, chats);
    // Proves that the silence above came from the replies and not from a player that had stopped
    // asking; sent is 5 by now.
    ask([&] { player.getChatListWithPageIndex(1); }, ++sent);
    EXPECT_EQ(delegate.calls, QStringList{"chatList 1 more 0 page 1"});
}

TEST_F(VodHistoryTest, NoDomainSendsNothing)
{
    downItem item = player.playItem();
    item.mDomain.clear();
    player.setPlayItem(item);
    // A request to no site would never reach this one: count what was asked for.
    const int before = os::net::HttpClient::requestsInFlight();
    player.getChatAndQalistAction();
    // Compared before the event loop turns again, so no request can finish in between and hide a
    // new one.
    EXPECT_EQ(os::net::HttpClient::requestsInFlight(), before);
    tltest::settle();
    EXPECT_TRUE(site().Requests().empty());
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST(HistoryReader, FlagsReadAsTheirLeadingCharacter)
{
    using hvkit::xml::boolValue;
    // A blank, a sign and zeros in front are passed over: 007 is judged by its 7 and +2 by its 2.
    // In the list below, -0 has nothing left after that, and x1 is decided by the x.
    for (const char* yes : {"true", "YES", " 1", "007", "+2", "t"})
        EXPECT_TRUE(boolValue(yes)) << yes;
    for (const char* no : {"false", "0", "", "no", "-0", "x1"})
        EXPECT_FALSE(boolValue(no)) << no;
}
