// The contacts screen in list and pick mode.
#include "Controllers/Chat/TLCNotiViewController.h"
#include "Helpers/TLSessionResets.h"
#include "TolvaneIM/TLFriendsData.h"
#include "os/ui/BadgeView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TextField.h"
#include "tests/Controllers/Chat/contacts_test_support.h"

namespace {

using contactstest::friendsReply;
using contactstest::str;

// Drives the friends screen against stubbed server replies, once as a list that opens chats and
// once as a picker that reports through a callback. The helpers stub the friends reply, push the
// screen and wait until the reply has been handled, so tests start from a loaded table. Section 0
// holds the fixed entries and the friends follow by index letter, which is why row paths for
// friends start at section 1. Where the order of replies matters, a reply is held on the server
// and released later. Tests that loop over both generations pop the screen and drain events before
// the next round.
class Contacts : public contactstest::ContactsTest {
protected:
    // The reply has to be set before the push, because the screen asks for its friends as it
    // loads. EXPECT is used instead of ASSERT since the fatal form works only in functions that
    // return void.
    TLContactViewController* openList(const std::string& reply) {
        server_.setReply("GET", "/api/me/friends", 200, reply);
        auto* page = push(new TLContactViewController);
        EXPECT_TRUE(waitForRequests("GET", "/api/me/friends"));
        settleReplies();
        return page;
    }
    // Picks land here.
    QList<TLContactViewController::Picked> picks;
    // Passing a callback to the constructor is what selects pick mode. The callback appends to the
    // fixture's list, so a test can tap several rows and compare the picks in order.
    TLContactViewController* openPicker(const std::string& reply) {
        server_.setReply("GET", "/api/me/friends", 200, reply);
        auto* page = push(new TLContactViewController([this](TLContactViewController::Picked p) { picks.append(p); }));
        EXPECT_TRUE(waitForRequests("GET", "/api/me/friends"));
        settleReplies();
        return page;
    }
    // Returns a null string when there is no footer, when the footer has no subviews or when its
    // first subview is not a label, so a missing count shows up as a failed comparison and not as
    // a crash.
    static QString footerText(TLContactViewController* page) {
        os::View* footer = page->tableView()->tableFooterView();
        if (!footer || footer->subviews().isEmpty())
            return {};
        auto* label = qobject_cast<os::Label*>(footer->subviews().first());
        return label ? label->text() : QString();
    }
};

TEST_F(Contacts, ListModeCollatesFriendsUnderFixedEntriesAndCountsThem) {
    // The names mix Chinese, Latin, a digit and an emoji, and the total is passed as the text "7".
    auto* page = openList(friendsReply({"张三", "alice", "Bob", "李四", "1号", "😀", "安然"}, "7"));
    EXPECT_EQ(str(page->title()), "校友");
    EXPECT_EQ(str(page->tabBarItem()->title()), "校友");
    EXPECT_EQ(page->tabBarItem()->image().name(), "ContactIcon");
    EXPECT_EQ(page->tabBarItem()->selectedImage().name(), "ContactIconSelected");
    const auto query = server_.requestsTo("GET", "/api/me/friends").front();
    EXPECT_EQ(query.queryValue("limit"), "10000");
    os::TableView* table = page->tableView();
    EXPECT_EQ(table->numberOfSections(), 6);
    // Just the letters with friends get a section: the blank title for the fixed entries, four
    // letters and "#" make six. A friend's own sectionNumber counts through the whole alphabet
    // instead, so 张三, first in the reply, has 25 for "Z" although "Z" is at position 4 here.
    EXPECT_EQ(page->collationedFriendsArray().titles, (QStringList{"", "A", "B", "L", "Z", "#"}));
    EXPECT_EQ(rowTexts(table, 0), (QStringList{"讨论组", "服务号"}));
    // The reply has alice before 安然 and 1号 before 😀, so both these sections show that rows are
    // collated and do not keep the reply's order.
    EXPECT_EQ(rowTexts(table, 1), (QStringList{"安然", "alice"}));
    EXPECT_EQ(rowTexts(table, 5), (QStringList{"😀", "1号"}));
    auto* entry = qobject_cast<TLContactCell*>(table->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->accessoryType(), os::TableViewCellAccessoryType::None);
    EXPECT_EQ(entry->avatar()->image().name(), "GroupChatsIcon");
    // The index repeats the blank title too, which keeps its positions in step with the table's
    // sections.
    EXPECT_EQ(table->sectionIndexTitles(), page->collationedFriendsArray().titles);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 22);
    EXPECT_EQ(str(footerText(page)), "7位好友");
    // Each friend knows its collation section.
    EXPECT_EQ(page->friendsData()->friendsArray.first()->sectionNumber, 25);
    // The list went to the cache.
    ASSERT_TRUE(tltest::waitUntil([] {
        // Polled, because the cache may be written after the reply itself has been handled.
        return !TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kContactsCacheKey).isNull();
    }));
    // Reading the archive back checks both directions of the conversion, including the total,
    // which stays a string.
    const TLCollatedContacts cached = TLCollatedContacts::fromArchive(
        TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kContactsCacheKey));
    EXPECT_EQ(cached.titles, page->collationedFriendsArray().titles);
    EXPECT_EQ(cached.fixedEntries, (QStringList{"讨论组", "服务号"}));
    EXPECT_EQ(cached.total, QString("7"));
}

TEST_F(Contacts, IndexOnlyWithTwoLetterSectionsAndFooterZeroWithoutTotal) {
    struct Case {
        QStringList names;
        // Counts the blank title of the fixed entries as well, so an empty friends list still has
        // 1.
        int titles;
        bool index;
    };
    // alice and Amy share "A" and give 2 titles without an index; alice and bob give 3 titles, and
    // from two letters on the index appears.
    const Case cases[] = {{{}, 1, false}, {{"alice", "Amy"}, 2, false}, {{"alice", "bob"}, 3, true}};
    for (const Case& c : cases) {
        auto* page = openList(friendsReply(c.names));
        EXPECT_EQ(page->collationedFriendsArray().titles.size(), c.titles);
        EXPECT_EQ(page->tableView()->sectionIndexTitles().isEmpty(), !c.index);
        if (c.index) {
            EXPECT_EQ(page->tableView()->sectionIndexTitles().first(), "");
        }
        // The replies carry no total, and the footer takes its number from there and not from the
        // rows, so it reads 0 even with two friends listed.
        EXPECT_EQ(str(footerText(page)), "0位好友");
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(Contacts, TheCachedListShowsBeforeTheReplyAndFailuresKeepIt) {
    openList(friendsReply({"alice", "bob"}, "2"));
    ASSERT_TRUE(tltest::waitUntil([] {
        // The second half of the test needs this entry, so the screen is not popped until the
        // write is done.
        return !TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kContactsCacheKey).isNull();
    }));
    navigation_->popToRootViewControllerAnimated(false);
    // Holding the reply keeps the new screen unanswered, so whatever it shows in the meantime can
    // only come from the cache. Once released it is a failure, which must leave the list alone.
    server_.setReply("GET", "/api/me/friends", demo::Reply::held(demo::Reply::json(500, "{}")));
    // Without this the request from the first screen would satisfy the wait below at once.
    server_.clearRequests();
    auto* page = push(new TLContactViewController);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
    EXPECT_EQ(page->collationedFriendsArray().titles, (QStringList{"", "A", "B"}));
    EXPECT_EQ(rowTexts(page->tableView(), 2), (QStringList{"bob"}));
    server_.releaseHeld();
    settleReplies();
    EXPECT_EQ(page->collationedFriendsArray().titles, (QStringList{"", "A", "B"}));
    // Pick mode shows the cache too, but never writes it.
    navigation_->popToRootViewControllerAnimated(false);
    // The entry is removed first; otherwise the one left by the list screen would hide whether the
    // picker writes its own.
    TLDataCache::sharedCache()->removeCachedDataWithKey(tl_contacts::kContactsCacheKey);
    openPicker(friendsReply({"carl"}));
    EXPECT_TRUE(TLDataCache::sharedCache()->cachedDataWithKey(tl_contacts::kContactsCacheKey).isNull());
}

TEST_F(Contacts, NobodyLoggedInLoadsNothing) {
    // The token is cleared before the screen exists, so its very first load already finds nobody
    // logged in.
    TLConfig::sharedConfig()->setUserToken(QString());
    auto* page = push(new TLContactViewController);
    // There is no request to wait for, so draining gives a wrong one the chance to go out before
    // the check.
    toolstest::drainEvents();
    EXPECT_TRUE(server_.requestsTo("GET", "/api/me/friends").empty());
    EXPECT_TRUE(page->collationedFriendsArray().isEmpty());
    EXPECT_EQ(navigation_->presentedViewController(), nullptr);
}

TEST_F(Contacts, ListTapsOpenChatsAndListsPerGeneration) {
    // The first round uses the base class and the second its V9 subclass; the screens they open
    // must belong to the same generation.
    for (bool second : {false, true}) {
        server_.setReply("GET", "/api/me/friends", 200, friendsReply({"alice"}));
        TLContactViewController* page = second ? new V9TLContactViewController : new TLContactViewController;
        push(page);
        ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
        settleReplies();
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 1));
        auto* chat = qobject_cast<TLChatViewController*>(navigation_->topViewController());
        ASSERT_TRUE(chat);
        // The cast gives null for a base class chat, so its truth value has to equal the round's
        // flag.
        EXPECT_EQ(bool(qobject_cast<V9TLChatViewController*>(chat)), second);
        EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
        navigation_->popViewControllerAnimated(false);
        for (int row : {0, 1}) {
            page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(row, 0));
            auto* list = qobject_cast<TLServicesViewController*>(navigation_->topViewController());
            ASSERT_TRUE(list);
            // The row number doubles as the list type: row 0 opens the groups, row 1 the service
            // accounts.
            EXPECT_EQ(list->listType(), row);
            EXPECT_EQ(bool(qobject_cast<V9TLServicesViewController*>(list)), second);
            EXPECT_TRUE(list->hidesBottomBarWhenPushed());
            navigation_->popViewControllerAnimated(false);
        }
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    // One tap per entry and round, over two rounds, makes two events.
    EXPECT_EQ(events().count("alumni_discussionGroup"), 2);
    EXPECT_EQ(events().count("alumni_serviceBulletin"), 2);
}

TEST_F(Contacts, PickModeOffersTheGroupChooserAndHandsOverEveryPick) {
    auto* page = openPicker(friendsReply({"Alice", "bob"}));
    EXPECT_EQ(str(page->title()), "选择联系人");
    EXPECT_EQ(str(page->searchController()->searchBar()->placeholder()), "搜索");
    EXPECT_EQ(page->bellItem(), nullptr);
    EXPECT_EQ(rowTexts(page->tableView(), 0), (QStringList{"选择讨论组"}));
    auto* entry =
        qobject_cast<TLContactCell*>(page->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)));
    EXPECT_EQ(entry->accessoryType(), os::TableViewCellAccessoryType::DisclosureIndicator);
    // The footer view must exist here but be empty, unlike in list mode, where it holds the count.
    EXPECT_EQ(page->tableView()->tableFooterView()->subviews().size(), 0);

    // Section 0 is the group entry, section 1 holds Alice and section 2 holds bob.
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 2));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(str(std::get<std::shared_ptr<TLUserData>>(picks[0])->nickname), "bob");
    // The screen stays.
    EXPECT_EQ(navigation_->topViewController(), page);

    server_.setReply("GET", "/api/me/chatrooms", 200, contactstest::roomsReply({{"摄影班", "course"}}));
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    auto* groups = qobject_cast<TLServicesViewController*>(navigation_->topViewController());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->listType(), 0);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/chatrooms"));
    settleReplies();
    groups->didSelectRowAtIndexPath(groups->tableView(), os::IndexPath::forRow(0, 0));
    // The pushed groups list reports to the callback given to the contacts screen, so its pick
    // becomes the second in the same list.
    ASSERT_EQ(picks.size(), 2);
    // The pick is a variant: a friend arrives as TLUserData and a group as TLChatRoomData, and
    // std::get throws on the wrong one.
    EXPECT_EQ(str(std::get<std::shared_ptr<TLChatRoomData>>(picks[1])->title), "摄影班");
    EXPECT_EQ(navigation_->topViewController(), groups);
}

TEST_F(Contacts, PickModeFiltersTheRepliedFriendsInAnyCase) {
    // Held so that a search can be tried while the friends are still on their way.
    server_.setReply("GET", "/api/me/friends", demo::Reply::held(demo::Reply::json(200, friendsReply({"ALICE", "Malik", "bob"}))));
    auto* page = push(new TLContactViewController([this](TLContactViewController::Picked p) { picks.append(p); }));
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
    os::SearchBar* bar = page->searchController()->searchBar();
    // Before the first reply nothing is found.
    bar->setText(QStringLiteral("li"));
    EXPECT_TRUE(page->searchUsers().isEmpty());
    server_.releaseHeld();
    settleReplies();
    // Setting the text once more runs the search again, now over the friends that have arrived.
    bar->setText(QStringLiteral("li"));
    // "li" occurs in ALICE and Malik regardless of case but not in bob, and the matches keep the
    // reply's order.
    ASSERT_EQ(page->searchUsers().size(), 2);
    EXPECT_EQ(str(page->searchUsers()[0]->nickname), "ALICE");
    EXPECT_EQ(str(page->searchUsers()[1]->nickname), "Malik");
    // Pick mode filters the loaded friends itself, without asking the server for users.
    EXPECT_TRUE(server_.requestsTo("GET", "/api/users").empty());
    // The tap is on the results table, where row 1 is Malik; the same handler serves both tables
    // and tells them apart by this argument.
    page->didSelectRowAtIndexPath(page->searchResultsTable(), os::IndexPath::forRow(1, 0));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(str(std::get<std::shared_ptr<TLUserData>>(picks[0])->nickname), "Malik");
}

TEST_F(Contacts, ListSearchListsNicknameThenMobileThenQqMatches) {
    auto* page = openList(friendsReply({"alice"}));
    os::SearchBar* bar = page->searchController()->searchBar();
    EXPECT_EQ(str(bar->placeholder()), "昵称/手机/QQ号");
    // Focusing the field starts the search, which records the event and switches the bar's style
    // until the search ends below.
    ASSERT_TRUE(bar->textField()->becomeFirstResponder());
    EXPECT_EQ(bar->searchBarStyle(), os::SearchBarStyle::Default);
    EXPECT_TRUE(events().contains("alumni_searchBar"));
    // An empty text asks nothing.
    EXPECT_TRUE(server_.requestsTo("GET", "/api/users").empty());
    // The fixture's "10003" is user 8's QQ number and the logged-in user's.
    bar->setText(QStringLiteral("10003"));
    ASSERT_TRUE(waitForRequests("GET", "/api/users"));
    settleReplies();
    EXPECT_EQ(server_.requestsTo("GET", "/api/users").front().queryValue("q"), "10003");
    // Two accounts match the number, yet one result remains: the logged-in user is left out of
    // their own search.
    ASSERT_EQ(page->searchUsers().size(), 1);
    EXPECT_EQ(str(page->searchUsers()[0]->userIdentifier), "8");
    // A user found by nickname and by mobile number is listed twice.
    server_.setReply("GET", "/api/users", 200,
                     R"({"nickname":[{"id":"5","nickname":"林老师"}],"mobile":[{"id":"5","nickname":"林老师"}],)"
                     R"("qq":[{"id":"9","nickname":"q"}]})");
    bar->setText(QStringLiteral("林"));
    // The count runs from the start of the test, so 2 means the first search plus this one.
    ASSERT_TRUE(waitForRequests("GET", "/api/users", 2));
    settleReplies();
    QStringList ids;
    for (const auto& u : page->searchUsers())
        ids.append(u->userIdentifier);
    // The groups are joined in the order nickname, mobile, qq without removing duplicates, hence
    // 5, 5, 9.
    EXPECT_EQ(ids, (QStringList{"5", "5", "9"}));
    EXPECT_FALSE(page->searchResultsTable()->allowsSelection());
    // Each result checks its relationship.
    page->searchResultsTable()->layoutIfNeeded();
    // The layout above builds the result cells, and with them goes the relationship request of
    // user 3, who is logged in here.
    EXPECT_TRUE(waitForRequests("GET", "/api/users/3/friendship"));
    settleReplies();

    page->searchController()->setActive(false);
    EXPECT_EQ(bar->searchBarStyle(), os::SearchBarStyle::Minimal);
    EXPECT_EQ(page->tableView()->contentInset().top, 20);
}

TEST_F(Contacts, AReplyForAnOlderSearchTextIsDropped) {
    auto* page = openList(friendsReply({"alice"}));
    os::SearchBar* bar = page->searchController()->searchBar();
    // The answer to the first search is kept back so that it arrives after the answer to the
    // second.
    server_.setReply("GET", "/api/users", demo::Reply::held(demo::Reply::json(200, R"({"nickname":[{"id":"5","nickname":"old"}]})")));
    bar->setText(QStringLiteral("ol"));
    // The first request must already be held before the stub is replaced; if it came later it
    // would get the "new" reply and nothing would be out of order.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    server_.setReply("GET", "/api/users", 200, R"({"nickname":[{"id":"6","nickname":"new"}]})");
    bar->setText(QStringLiteral("ne"));
    ASSERT_TRUE(waitForRequests("GET", "/api/users", 2));
    // The newer result has to be on screen before the older reply is released, since the test is
    // about the old one not overwriting it.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->searchUsers().size() == 1; }));
    server_.releaseHeld();
    settleReplies();
    ASSERT_EQ(page->searchUsers().size(), 1);
    EXPECT_EQ(str(page->searchUsers()[0]->nickname), "new");
}

TEST_F(Contacts, FailedSearchesShowTheGenerationsMessage) {
    // For the same server error the first generation shows the server's message, while V9 shows a
    // fixed text of its own.
    for (bool second : {false, true}) {
        server_.setReply("GET", "/api/me/friends", 200, friendsReply({"alice"}));
        TLContactViewController* page = second ? new V9TLContactViewController : new TLContactViewController;
        push(page);
        ASSERT_TRUE(waitForRequests("GET", "/api/me/friends"));
        settleReplies();
        server_.setReply("GET", "/api/users", demo::Reply::error(500, "搜索出错", 500));
        server_.clearRequests();
        page->searchController()->searchBar()->setText(QStringLiteral("x"));
        ASSERT_TRUE(waitForRequests("GET", "/api/users"));
        // The outcome is not checked here; on a timeout the comparison below fails and prints the
        // text that was found.
        tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000);
        EXPECT_EQ(str(hudText()), second ? "搜索失败" : "搜索出错");
        EXPECT_TRUE(page->searchUsers().isEmpty());
        // The message has to be gone before the next round, whose wait would otherwise be
        // satisfied by the old text.
        finishHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(Contacts, FriendRequestsBadgeTheTabAndTheBellUntilTheBellIsTapped) {
    auto* page = openList(friendsReply({"alice"}));
    post(TLContactViewController::kFriendsVerifyNotification);
    EXPECT_EQ(page->tabBarItem()->badgeValue(), QString(""));
    EXPECT_EQ(page->tabBarItem()->badgeColor(), QColor(253, 72, 82));
    EXPECT_EQ(page->tabBarItem()->badgeCenterOffset(), os::Point(-32, 7));
    ASSERT_TRUE(page->bellItem());
    // A null value means no badge, so even an empty string puts one on the bell; after the tap
    // both values must be null again.
    EXPECT_FALSE(page->bellItem()->badgeValue().isNull());
    EXPECT_EQ(page->bellItem()->badgeCenterOffset(), os::Point(-14, 4));
    // One tap opens the notifications and clears the badge of the bell and of the tab together.
    page->bellItem()->trigger();
    toolstest::drainEvents();
    EXPECT_TRUE(qobject_cast<TLCNotiViewController*>(navigation_->topViewController()));
    EXPECT_TRUE(navigation_->topViewController()->hidesBottomBarWhenPushed());
    EXPECT_TRUE(page->tabBarItem()->badgeValue().isNull());
    EXPECT_TRUE(page->bellItem()->badgeValue().isNull());
    EXPECT_TRUE(events().contains("alumni_friendsNotificationBellButton"));
}

TEST_F(Contacts, FollowFriendAndUserLoginReloadTheFriends) {
    openList(friendsReply({"alice"}));
    // Opening the screen has already asked for the friends, so the reloads are counted from here:
    // one more after the first notification, two more after the second.
    const size_t before = server_.requestsTo("GET", "/api/me/friends").size();
    post(TLContactCell::kFollowFriendNotification);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends", before + 1));
    post(TLContactViewController::kUserLoginNotification);
    ASSERT_TRUE(waitForRequests("GET", "/api/me/friends", before + 2));
    settleReplies();
}

TEST_F(Contacts, LogoutRemovesTheUsersFriendsAndGroupsButKeepsTheSchoolsAccounts) {
    openList(friendsReply({"alice"}));
    TLDataCache* cache = TLDataCache::sharedCache();
    // The friends must be in the cache before the resets run, or finding them gone would prove
    // nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return !cache->cachedDataWithKey(tl_contacts::kContactsCacheKey).isNull(); }));
    // A minimal archive of one title with one empty section is enough, because what counts below
    // is whether the entry is still there.
    cache->cacheData(QVariantList{QStringList{"A"}, QVariantList{QVariantList{}}}, tl_contacts::kChatroomCacheKey);
    cache->cacheData(QVariantList{}, tl_contacts::kSchoolAppsCacheKey);
    TLSessionResets::runAll();
    EXPECT_TRUE(cache->cachedDataWithKey(tl_contacts::kContactsCacheKey).isNull());
    EXPECT_TRUE(cache->cachedDataWithKey(tl_contacts::kChatroomCacheKey).isNull());
    EXPECT_FALSE(cache->cachedDataWithKey(tl_contacts::kSchoolAppsCacheKey).isNull());
}

}  // namespace
