// The group chat information page and its leave, clear and share actions.
#include "Controllers/Chat/TLCInfoCell.h"
#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/V9TLCInfoViewController.h"
#include "Controllers/Common/TLListViewCell.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Models/TLClassMemberData.h"
#include "Models/TLClassroomData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/AlertController.h"
#include "tests/Controllers/Chat/contacts_test_support.h"
#include "tests/Controllers/Common/page_routes_support.h"

namespace {

using contactstest::str;

// Checks the information page of a course or classroom: its member grid, the taps that lead away
// from it, and clearing, leaving and sharing. The fixture swaps some page routes for recorders, so
// a test reads labels, shared items and reloaded titles instead of opening real pages, and it
// collects the two notifications of interest. Section 0 holds the members, section 1 the notice
// and the way into the group, section 2 the clearing entry with the leave button in its footer.
// The reply lists two members but gives a total of 12, which tells the two numbers apart.
const char* kMembers =
    R"({"resources":[{"user":{"id":"5","nickname":"林老师"}},{"user":{"id":"7","nickname":"Ada"}}],"total":12})";

// Records what the page sets in motion. Routes and observer are global, so TearDown has to put
// back what SetUp replaced.
class GroupInfo : public contactstest::ContactsTest {
protected:
    void SetUp() override {
        contactstest::ContactsTest::SetUp();
        // Starts from a copy of the routes already installed and overrides a few of them. Labels
        // expected later that are not made here, such as "course:1:1" and the "web:" ones, come
        // from the routes that were kept.
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        // The label ends in the generation, 1 here and 2 for the V9 routes, so a test can tell
        // which page was asked for.
        routes.makeClassroomPage = [this](std::shared_ptr<TLClassroomData> c) {
            return routes_.page("classroom:" + c->classroomIdentifier + ":1");
        };
        routes.makeV9CoursePage = [this](std::shared_ptr<V9TLCourseData> c, const QString&) {
            return routes_.page("course:" + c->courseId + ":2");
        };
        routes.makeV9ClassroomPage = [this](std::shared_ptr<V9TLClassroomData> c) {
            return routes_.page("classroom:" + c->classroomIdentifier + ":2");
        };
        routes.showShare = [this](os::ViewController*, const QVariantList& items) { shared = items; };
        routes.reloadWebPage = [this](os::ViewController* page) { reloaded.append(page->title()); };
        // install returns the set it replaces, which is kept for TearDown.
        previous_ = tltest::PageRoutes::install(routes);
        // The empty name subscribes to notifications of any name, so the handler filters for the
        // two it wants. Passing this as the owner lets TearDown remove the observer without
        // keeping a token.
        os::NotificationCenter::defaultCenter().addObserver(
            QString(), [this](const os::Notification& n) {
                if (n.name == TLNotificationNames::kCourseDeleteOutNotification ||
                    n.name == TLNotificationNames::kClearMessagesNotification)
                    posted.append(n);
            },
            this);
    }
    void TearDown() override {
        // Undone in reverse: the handler and the route recorders capture this fixture, so both are
        // taken out before the base class tears down.
        os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
        tltest::PageRoutes::install(previous_);
        contactstest::ContactsTest::TearDown();
    }
    // Type 1 is a course and type 0 a classroom, and the type also chooses the endpoint that is
    // stubbed and awaited. The group's id is "1" in both cases, so replies for it must be set
    // under that id.
    TLCInfoViewController* openInfo(int type, const std::string& members, bool second = false) {
        server_.setReply("GET", type == 1 ? "/api/courses/1/members" : "/api/classrooms/1/members", 200, members);
        auto* page = push(second ? new V9TLCInfoViewController("1", type) : new TLCInfoViewController("1", type));
        EXPECT_TRUE(waitForRequests("GET", type == 1 ? "/api/courses/1/members" : "/api/classrooms/1/members"));
        settleReplies();
        // Cells and footers can be fetched by index path only once the grid has been laid out.
        page->collectionView()->layoutIfNeeded();
        return page;
    }
    // Gives null when nothing is presented over the top page or when it is not an alert. It looks
    // anew at each call, so it must be called again after an alert has been answered.
    os::AlertController* alert() const {
        return qobject_cast<os::AlertController*>(presentedOver(navigation_->topViewController()));
    }
    QStringList opened() const { return routes_.opened; }
    QVariantList shared;
    QStringList reloaded;
    QList<os::Notification> posted;
    tltest::PageRoutes previous_;
};

TEST_F(GroupInfo, MembersThenTheMoreItemAndTheTotalWithTheLayoutOfEachSection) {
    auto* page = openInfo(1, kMembers);
    EXPECT_EQ(str(page->title()), "课程详情");
    EXPECT_EQ(server_.requestsTo("GET", "/api/courses/1/members").front().queryValue("limits"), "10000");
    os::CollectionView* grid = page->collectionView();
    // Two members plus the "more" item, which therefore sits at index 2.
    ASSERT_EQ(grid->numberOfItemsInSection(0), 3);
    auto* more = qobject_cast<TLCInfoCell*>(grid->cellForItemAtIndexPath(os::IndexPath::forItem(2, 0)));
    ASSERT_TRUE(more);
    EXPECT_EQ(str(more->nickname()->text()), "更多");
    EXPECT_EQ(more->avatar()->image().name(), "ContactMoreIcon");
    auto* first = qobject_cast<TLCInfoCell*>(grid->cellForItemAtIndexPath(os::IndexPath::forItem(0, 0)));
    EXPECT_EQ(str(first->nickname()->text()), "林老师");
    EXPECT_EQ(first->avatar()->cornerRadius(), 6);
    EXPECT_EQ(first->frame().size, os::Size(60, 80));
    EXPECT_EQ(page->insetForSectionAtIndex(grid, nullptr, 0), os::EdgeInsets(25, 15, 10, 15));
    EXPECT_EQ(page->minimumLineSpacingForSectionAtIndex(grid, nullptr, 0), 25.0);
    EXPECT_EQ(page->minimumInteritemSpacingForSectionAtIndex(grid, nullptr, 2), 20.0);
    EXPECT_EQ(page->referenceSizeForHeaderInSection(grid, nullptr, 0), os::Size(0, 0));
    // A zero size means no header or footer: the first section has no header and the middle one no
    // footer.
    EXPECT_EQ(page->referenceSizeForHeaderInSection(grid, nullptr, 1), os::Size(375, 15));
    EXPECT_EQ(page->referenceSizeForFooterInSection(grid, nullptr, 0), os::Size(375, 44));
    EXPECT_EQ(page->referenceSizeForFooterInSection(grid, nullptr, 1), os::Size(0, 0));
    EXPECT_EQ(page->referenceSizeForFooterInSection(grid, nullptr, 2), os::Size(375, 60));
    auto* count = qobject_cast<TLFooterReusableView*>(
        grid->supplementaryViewForElementKind(os::kCollectionElementKindSectionFooter, os::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(count);
    // The number is the reply's total of 12, not the two members it lists.
    EXPECT_EQ(str(count->memberCount()->text()), "全体成员组（12）");
    // One footer class serves both sections: the members' footer hides the button, and the last
    // section's footer hides the count.
    EXPECT_TRUE(count->deleteButton()->isHidden());
    auto* leave = qobject_cast<TLFooterReusableView*>(
        grid->supplementaryViewForElementKind(os::kCollectionElementKindSectionFooter, os::IndexPath::forItem(0, 2)));
    ASSERT_TRUE(leave);
    EXPECT_FALSE(leave->deleteButton()->isHidden());
    EXPECT_EQ(str(leave->deleteButton()->titleForState(os::ControlStateNormal)), "删除并退出课程");
    EXPECT_TRUE(leave->memberCount()->isHidden());
    auto* entry = qobject_cast<TLListViewCell*>(grid->cellForItemAtIndexPath(os::IndexPath::forItem(1, 1)));
    ASSERT_TRUE(entry);
    EXPECT_EQ(str(entry->listStr()), "进入课程");
    // The cache shows at once next time.
    ASSERT_TRUE(tltest::waitUntil([] {
        // The key ends in the group's id, and the two members themselves are stored, not the
        // total.
        return TLDataCache::sharedCache()->cachedDataWithKey("courseMembersCache_1").toList().size() == 2;
    }));
    navigation_->popToRootViewControllerAnimated(false);
    // With the reply held, the two members checked below can only have come from the cache.
    server_.setReply("GET", "/api/courses/1/members", demo::Reply::held(demo::Reply::json(200, kMembers)));
    page = push(new TLCInfoViewController("1", 1));
    EXPECT_EQ(page->classMembers().size(), 2);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() >= 1; }));
    // The held reply is let through and handled so that no request is left open at the end of the
    // test.
    server_.releaseHeld();
    settleReplies();
}

TEST_F(GroupInfo, NoMembersShowNoMemberSectionAndTheGenerationsError) {
    for (bool second : {false, true}) {
        // The base page shows the server's message for this error; the V9 page shows a fixed text
        // instead.
        server_.setReply("GET", "/api/classrooms/1/members", demo::Reply::error(500, "成员出错", 500));
        // Pushed by hand, since openInfo would replace the error with a successful reply.
        auto* page = push(second ? new V9TLCInfoViewController("1", 0) : new TLCInfoViewController("1", 0));
        ASSERT_TRUE(waitForRequests("GET", "/api/classrooms/1/members"));
        tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000);
        EXPECT_EQ(str(hudText()), second ? "获取课程信息失败" : "成员出错");
        EXPECT_EQ(str(page->title()), "班级详情");
        // Without members the "more" item goes as well, giving 0 and not 1, and the count footer
        // shrinks to nothing. The other two sections keep their entries.
        EXPECT_EQ(page->collectionView()->numberOfItemsInSection(0), 0);
        EXPECT_EQ(page->referenceSizeForFooterInSection(page->collectionView(), nullptr, 0), os::Size(0, 0));
        EXPECT_EQ(page->collectionView()->numberOfItemsInSection(1), 2);
        EXPECT_EQ(page->collectionView()->numberOfItemsInSection(2), 1);
        finishHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
        // Drops the first round's request, which would otherwise end the next round's wait too
        // early.
        server_.clearRequests();
    }
}

TEST_F(GroupInfo, TapsOpenTheMemberTheListTheNoticeAndTheGroupPerGeneration) {
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    auto* page = openInfo(1, kMembers);
    os::CollectionView* grid = page->collectionView();
    // The four taps are, in order, the second member, the "more" item, the notice and the course
    // itself; the opened pages are compared in that same order.
    page->didSelectItemAtIndexPath(grid, os::IndexPath::forItem(1, 0));
    page->didSelectItemAtIndexPath(grid, os::IndexPath::forItem(2, 0));
    page->didSelectItemAtIndexPath(grid, os::IndexPath::forItem(0, 1));
    page->didSelectItemAtIndexPath(grid, os::IndexPath::forItem(1, 1));
    // The last member tapped is still held after the three taps on other items.
    EXPECT_EQ(str(page->classMember()->identifier), "7");
    EXPECT_EQ(opened(), (QStringList{"web:" + base + "/mobile/main#/userinfo/7",
                                     "web:" + base + "/mobile/main#/studentlist/course/1",
                                     "web:" + base + "/mobile/main#/coursenotice/course/1", "course:1:1"}));
    routes_.opened.clear();
    navigation_->popToRootViewControllerAnimated(false);
    // The first generation's course was covered above, so these are the three remaining pairs of
    // type and generation.
    for (auto [type, second] : {std::pair{0, false}, std::pair{1, true}, std::pair{0, true}}) {
        page = openInfo(type, kMembers, second);
        page->didSelectItemAtIndexPath(page->collectionView(), os::IndexPath::forItem(1, 1));
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    EXPECT_EQ(opened(), (QStringList{"classroom:1:1", "course:1:2", "classroom:1:2"}));
}

TEST_F(GroupInfo, ClearingEmptiesOnlyThisGroupsHistoryAfterConfirmation) {
    // Both conversations have target id "1" and differ in type and number, so clearing by the id
    // alone would also empty the classroom's history.
    auto course = conversation(QStringLiteral("course"), QStringLiteral("cv-course"), QStringLiteral("1"));
    auto other = conversation(QStringLiteral("classroom"), QStringLiteral("cv-class"), QStringLiteral("1"));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*course));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*other));
    // Different counts, 3 and 2, show which history a number belongs to.
    storeTexts(QStringLiteral("cv-course"), 3);
    storeTexts(QStringLiteral("cv-class"), 2);
    auto* page = openInfo(1, kMembers);
    page->didSelectItemAtIndexPath(page->collectionView(), os::IndexPath::forItem(0, 2));
    ASSERT_TRUE(alert());
    EXPECT_EQ(str(alert()->message()), "确认删除所有聊天记录");
    // Action 0 cancels: the three messages stay and nothing is posted.
    alert()->tapAction(0);
    toolstest::drainEvents();
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectMessagesByConversationNo("cv-course")->size(), 3);
    EXPECT_TRUE(posted.isEmpty());
    // Asks again through the method directly; action 1 then confirms.
    page->confirmClearMessages();
    alert()->tapAction(1);
    toolstest::drainEvents();
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectMessagesByConversationNo("cv-course")->size(), 0);
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectMessagesByConversationNo("cv-class")->size(), 2);
    // Clearing removes messages and leaves both conversations in place.
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectConversations()->size(), 2);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, TLNotificationNames::kClearMessagesNotification);
    // The id is not unique across types, so the notification carries the type along with it.
    EXPECT_EQ(posted[0].userInfo.value(TLNotificationNames::kClearedTargetIdKey).toString(), "1");
    EXPECT_EQ(posted[0].userInfo.value(TLNotificationNames::kClearedTypeKey).toString(), "course");
}

TEST_F(GroupInfo, LeavingPopsToTheFirstListFromTheRootOnlyWhenTheServerAgreed) {
    auto course = conversation(QStringLiteral("course"), QStringLiteral("cv-course"), QStringLiteral("1"));
    ASSERT_TRUE(TLIMDBManager::sharedManager()->insertConversation(*course));
    // The services list lies below a plain controller, so a successful leave has to pop past the
    // latter and not just go back one page.
    auto* services = new TLServicesViewController(0);
    push(services);
    push(new os::ViewController);
    // A refused leave keeps the conversation and the page, and says why.
    server_.setReply("POST", "/mapi_v2/Course/unLearnCourse", demo::Reply::error(4030, "未加入课程"));
    auto* page = openInfo(1, kMembers);
    page->deleteClass();
    ASSERT_TRUE(alert());
    EXPECT_EQ(str(alert()->alertTitle()), "确认退出课程");
    EXPECT_EQ(str(alert()->message()), "退出课程将删除该课程下所有离线缓存内容");
    // Cancelling must not reach the server, which the empty request list confirms.
    alert()->tapAction(0);
    toolstest::drainEvents();
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/Course/unLearnCourse").empty());
    page->deleteClass();
    alert()->tapAction(1);
    ASSERT_TRUE(waitForRequests("POST", "/mapi_v2/Course/unLearnCourse"));
    tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000);
    EXPECT_EQ(str(hudText()), "未加入课程");
    EXPECT_EQ(server_.requestsTo("POST", "/mapi_v2/Course/unLearnCourse").front().formValue("courseId"), "1");
    EXPECT_EQ(navigation_->topViewController(), page);
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectConversations()->size(), 1);
    // The notification is posted for the refused attempt too, while the cancelled one posted
    // nothing; the successful leave below brings the count to 2.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, TLNotificationNames::kCourseDeleteOutNotification);
    // Clears the message before the second attempt.
    finishHUD();

    server_.setReply("POST", "/mapi_v2/Course/unLearnCourse", 200, "true");
    // The same page is used again, which works only because the refusal left it on the stack.
    page->deleteClass();
    alert()->tapAction(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->topViewController() == services; }));
    // Once the server agrees, the conversation is deleted along with the page.
    EXPECT_EQ(TLIMDBManager::sharedManager()->selectConversations()->size(), 0);
    EXPECT_EQ(posted.size(), 2);
    EXPECT_TRUE(reloaded.isEmpty());
}

TEST_F(GroupInfo, LeavingAClassroomPassesOverOtherPagesToTheFirstTarget) {
    server_.setReply("POST", "/mapi_v2/ClassRoom/unlearn", 200, "true");
    push(routes_.page("other"));
    // From the root up the stack is "other", the services list and the info page, so the search
    // has to skip one page that is no target before it finds the list.
    push(new TLServicesViewController(0));
    auto* page = openInfo(0, kMembers);
    page->deleteClass();
    EXPECT_EQ(str(alert()->alertTitle()), "确认退出班级");
    alert()->tapAction(1);
    ASSERT_TRUE(waitForRequests("POST", "/mapi_v2/ClassRoom/unlearn"));
    const auto request = server_.requestsTo("POST", "/mapi_v2/ClassRoom/unlearn").front();
    EXPECT_EQ(request.formValue("classRoomId"), "1");
    EXPECT_EQ(request.formValue("targetType"), "classroom");
    ASSERT_TRUE(tltest::waitUntil([&] { return qobject_cast<TLServicesViewController*>(navigation_->topViewController()); }));
}

TEST_F(GroupInfo, ShareItemsComeFromTheRecordWithEmptyTextsForWhatIsMissing) {
    // The record is a separate request from the members, so it is stubbed before the page loads.
    // It has a title and an empty cover and lacks other fields.
    server_.setReply("GET", "/api/classrooms/1", 200, R"({"id":"1","title":"摄影全能班","coverLarge":""})");
    auto* page = openInfo(0, kMembers);
    // The share button becomes enabled once the record has arrived, and triggering it earlier
    // would share nothing useful to compare.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->shareItem()->enabled(); }));
    page->shareItem()->trigger();
    // The list has five places whatever the record lacks, so positions stay fixed: the title is at
    // 1 and the two links are at 0 and 4.
    ASSERT_EQ(shared.size(), 5);
    const QString base = TLConfig::sharedConfig()->apiBaseURLString();
    EXPECT_TRUE(shared[0].toString().endsWith("/classroom/1"));
    EXPECT_EQ(shared[1].toString(), "摄影全能班");
    EXPECT_EQ(shared[2].toString(), "");
    // An empty QString and a null one compare equal, so this line separately requires a real empty
    // text for the missing value.
    EXPECT_FALSE(shared[2].isNull());
    EXPECT_EQ(shared[3].toString(), "");
    EXPECT_TRUE(shared[4].toString().endsWith("/mobile/main#/classroom/1"));
}

}  // namespace
