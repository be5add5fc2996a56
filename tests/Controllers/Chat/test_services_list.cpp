// The discussion groups and service accounts lists.
#include "Controllers/Chat/TLSNewsViewController.h"
#include "tests/Controllers/Chat/contacts_test_support.h"

namespace {

using contactstest::roomsReply;
using contactstest::str;

// Runs the lists page in its two modes, 0 for discussion groups and 1 for service accounts,
// against a scripted server. A test sets the reply, pushes the page, waits for its request and
// lets the replies settle before it reads titles, rows or sections. Both lists are also written to
// the shared data cache, so the tests open the page again and check what it shows before and after
// a failing reply. Visits within one test share the server's request log, the cache and the
// navigation stack, which is why they clear the log and pop to the root between pages.
class ServicesList : public contactstest::ContactsTest {
protected:
    // Clears the log after setting the reply, so the wait can only be met by the request of the
    // page pushed here and not by one from an earlier visit.
    TLServicesViewController* openRooms(const std::string& reply, bool second = false) {
        server_.setReply("GET", "/api/me/chatrooms", 200, reply);
        server_.clearRequests();
        auto* page = push(second ? new V9TLServicesViewController(0) : new TLServicesViewController(0));
        EXPECT_TRUE(waitForRequests("GET", "/api/me/chatrooms"));
        settleReplies();
        return page;
    }
};

TEST_F(ServicesList, GroupsAreSortedIntoSectionsWithAnIndexFromFourSections) {
    // The reply is out of order on purpose: 安班 comes before 阿课, but both fall under A and 阿课 must
    // be listed first.
    auto* page = openRooms(roomsReply({{"张班", "course"}, {"Bee", "classroom"}, {"安班", "course"}, {"阿课", "course"}}));
    EXPECT_EQ(str(page->title()), "讨论组");
    const auto query = server_.requestsTo("GET", "/api/me/chatrooms").front();
    EXPECT_EQ(query.queryValue("limits"), "10000");
    EXPECT_EQ(page->rooms().titles, (QStringList{"A", "B", "Z"}));
    EXPECT_EQ(rowTexts(page->tableView(), 0), (QStringList{"阿课", "安班"}));
    // Three sections (A, B, Z) are below the threshold, so no index. The next reply swaps 阿课 for
    // 李班, which adds L and makes four.
    EXPECT_TRUE(page->tableView()->sectionIndexTitles().isEmpty());
    navigation_->popToRootViewControllerAnimated(false);
    page = openRooms(roomsReply({{"张班", "course"}, {"Bee", "classroom"}, {"安班", "course"}, {"李班", "course"}}));
    EXPECT_EQ(page->tableView()->sectionIndexTitles(), (QStringList{"A", "B", "L", "Z"}));
    // The collated list went to the cache and shows first next time.
    ASSERT_TRUE(tltest::waitUntil([] {
        // Waiting for four titles tells this list from the three-section one of the first visit,
        // which could still be in the cache.
        return TLCollatedRooms::fromArchive(TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kChatroomCacheKey))
                   .titles.size() == 4;
    }));
    navigation_->popToRootViewControllerAnimated(false);
    // The held reply keeps the request open, so the four sections checked next can only come from
    // the cache. Releasing it then delivers the 500, which must not empty the list.
    server_.setReply("GET", "/api/me/chatrooms", demo::Reply::held(demo::Reply::json(500, "{}")));
    page = push(new TLServicesViewController(0));
    EXPECT_EQ(page->rooms().titles.size(), 4);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    server_.releaseHeld();
    settleReplies();
    EXPECT_EQ(page->rooms().titles.size(), 4);
}

TEST_F(ServicesList, AGroupOpensItsChatOrGoesToThePickBlock) {
    for (bool second : {false, true}) {
        auto* page = openRooms(roomsReply({{"摄影班", "course"}}), second);
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
        auto* chat = qobject_cast<TLChatViewController*>(navigation_->topViewController());
        ASSERT_TRUE(chat);
        // The second generation's chat also casts to TLChatViewController, so the first cast
        // passes for both and only this one tells them apart.
        EXPECT_EQ(bool(qobject_cast<V9TLChatViewController*>(chat)), second);
        EXPECT_FALSE(chat->hidesBottomBarWhenPushed());
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    auto* page = openRooms(roomsReply({{"摄影班", "course"}}));
    std::shared_ptr<TLChatRoomData> picked;
    page->setContactPicked([&](std::shared_ptr<TLChatRoomData> room) { picked = room; });
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    ASSERT_TRUE(picked);
    EXPECT_EQ(str(picked->conversationId), "conv1");
    // With a pick block set, the room goes to the block and no chat is pushed: the list stays on
    // top.
    EXPECT_EQ(navigation_->topViewController(), page);
}

TEST_F(ServicesList, AccountsComeWithoutATokenAndOpenTheNewsOrAServiceChat) {
    server_.setReply("GET", "/api/mobileschools/apps", 200,
                     R"([{"id":"1","code":"news","name":"资讯"},{"id":"2","code":"global","name":"公告"},)"
                     R"({"id":"3","code":"notice","name":"通知"}])");
    auto* page = push(new TLServicesViewController(1));
    ASSERT_TRUE(waitForRequests("GET", "/api/mobileschools/apps"));
    settleReplies();
    EXPECT_EQ(str(page->title()), "服务号");
    const auto request = server_.requestsTo("GET", "/api/mobileschools/apps").front();
    EXPECT_EQ(request.queryValue("limit"), "10000");
    EXPECT_TRUE(request.header("X-Auth-Token").empty());
    // The account with code "global" is shown as 网校公告 although the reply names it 公告; the other
    // two keep their names.
    EXPECT_EQ(rowTexts(page->tableView(), 0), (QStringList{"资讯", "网校公告", "通知"}));
    EXPECT_TRUE(page->tableView()->sectionIndexTitles().isEmpty());
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    EXPECT_TRUE(qobject_cast<TLSNewsViewController*>(navigation_->topViewController()));
    navigation_->popViewControllerAnimated(false);
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(1, 0));
    EXPECT_TRUE(qobject_cast<TLChatViewController*>(navigation_->topViewController()));
    EXPECT_EQ(events().count("alumni_serviceBulletin_information"), 1);
    EXPECT_EQ(events().count("alumni_serviceBulletin_schoolNotice"), 1);
    // The accounts are cached for the school and shown first next time.
    ASSERT_TRUE(tltest::waitUntil(
        [] { return TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kSchoolAppsCacheKey).toList().size() == 3; }));
    navigation_->popToRootViewControllerAnimated(false);
    // A failed request leaves the cached accounts on show.
    server_.setReply("GET", "/api/mobileschools/apps", 500, "{}");
    server_.clearRequests();
    page = push(new TLServicesViewController(1));
    // Read before waiting for the new request, so these three come from the cache.
    EXPECT_EQ(page->schoolApps().size(), 3);
    ASSERT_TRUE(waitForRequests("GET", "/api/mobileschools/apps"));
    settleReplies();
    EXPECT_EQ(page->schoolApps().size(), 3);
}

}  // namespace
