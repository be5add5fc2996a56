// The second generation's explore page against the demo school: discovery
// columns filled by the explore requests, both caches, live cells and taps.

#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Models/TLSiteData.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Explore/explore_test_support.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace {

using exploretest::json;

// The title doubles as the id, so a lookup such as coursesOfColumn("Hot") works whichever of the
// two the page uses as its key. The order type and show count are the values the column's own
// request has to send back.
QJsonObject column(const QString& title, const QString& type, const QString& categoryId) {
    return QJsonObject{{"id", title},       {"title", title}, {"type", type},   {"categoryId", categoryId},
                       {"orderType", "new"}, {"showCount", "4"}, {"seq", "1"}};
}

// The tests first set the school's replies with the serve helpers and then call showPage, which
// makes the page send its requests. A reply set later affects only requests that arrive after it,
// which the cache test uses to give its second page other data.
class V9ExplorePageTest : public exploretest::ExploreTest {
protected:
    void SetUp() override {
        ExploreTest::SetUp();
        // No banners and no lessons by default, so a test sets only the columns and contents it is
        // about. The empty lesson list is also what live cells get when they check their course.
        serveBanners({});
        server_.setReply("GET", "/api/lessons", 200, R"({"resources":[],"total":0})");
    }
    // A held reply is kept back by the server until releaseHeld, so a test can look at the page
    // before it arrives.
    void serveColumns(const QJsonArray& columns, bool held = false) {
        const demo::Reply reply = demo::Reply::json(200, json(QJsonObject{{"resources", columns}, {"total", columns.size()}}));
        server_.setReply("GET", "/api/discovery_columns", held ? demo::Reply::held(reply) : reply);
    }
    // The reply is set for the path, not for a category, so every column of courses or live
    // courses gets the same ids.
    void serveCourses(const QStringList& ids, bool held = false) {
        QJsonArray courses;
        for (const QString& id : ids)
            courses.append(QJsonObject{{"id", id}, {"title", "Course " + id}, {"price", "0.00"}, {"studentNum", "2"}});
        const demo::Reply reply = demo::Reply::json(200, json(QJsonObject{{"resources", courses}, {"total", courses.size()}}));
        server_.setReply("GET", "/api/courses/discovery/columns", held ? demo::Reply::held(reply) : reply);
    }
    // Classrooms have a path of their own, so they can differ from the courses within one test.
    void serveClassrooms(const QStringList& ids, bool held = false) {
        QJsonArray rooms;
        for (const QString& id : ids)
            rooms.append(QJsonObject{{"id", id}, {"title", "Room " + id}, {"price", "1.00"}, {"studentNum", "3"}});
        const demo::Reply reply = demo::Reply::json(200, json(QJsonObject{{"resources", rooms}, {"total", rooms.size()}}));
        server_.setReply("GET", "/api/classrooms/discovery/columns", held ? demo::Reply::held(reply) : reply);
    }
    // May be called again for a second page; page_ and navigation_ then refer to the new one.
    V9TLExploreViewController* showPage() {
        page_ = new V9TLExploreViewController;
        navigation_ = show(page_);
        return page_;
    }
    // Section 0 comes before the columns, so the first column is section 1. Gives false if the
    // count is not reached within 10 seconds.
    bool waitForItems(int section, int count) {
        return tltest::waitUntil([&] { return page_->collectionView()->numberOfItemsInSection(section) == count; },
                                 10000);
    }

    // Becomes null by itself when the page is deleted, for instance after the window's root has
    // been replaced.
    QPointer<V9TLExploreViewController> page_;
    os::NavigationController* navigation_ = nullptr;
};

TEST_F(V9ExplorePageTest, EachColumnIsFilledByTheExploreRequestOfItsType) {
    // Four columns and the section before them make five sections. No request matches the type
    // "bundle", so its section stays empty.
    serveColumns({column("Hot", "course", "5"), column("Live", "live", "6"), column("Rooms", "classroom", "7"),
                  column("Odd", "bundle", "8")});
    serveCourses({"1", "2"});
    serveClassrooms({"9"});
    showPage();
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->collectionView()->numberOfSections() == 5; }, 10000));
    ASSERT_TRUE(waitForItems(1, 2));
    ASSERT_TRUE(waitForItems(2, 2));
    ASSERT_TRUE(waitForItems(3, 1));
    EXPECT_EQ(page_->collectionView()->numberOfItemsInSection(4), 0);

    // They may arrive in either order, so they are sorted by category: "5" is the course column
    // and "6" the live one.
    auto courses = requestsTo("GET", "/api/courses/discovery/columns");
    // The two column requests run side by side.
    std::sort(courses.begin(), courses.end(),
              [](const auto& a, const auto& b) { return a.queryValue("categoryId") < b.queryValue("categoryId"); });
    ASSERT_EQ(courses.size(), 2u);
    for (const auto& request : courses) {
        EXPECT_EQ(request.queryValue("orderType"), "new");
        EXPECT_EQ(request.queryValue("showCount"), "4");
        // Nobody is logged in, so neither token header may be sent.
        EXPECT_FALSE(request.hasHeader("X-Auth-Token"));
        EXPECT_FALSE(request.hasHeader("Auth-Token"));
    }
    EXPECT_EQ(courses[0].queryValue("categoryId"), "5");
    EXPECT_EQ(courses[0].queryValue("type"), "course");
    EXPECT_EQ(courses[1].queryValue("categoryId"), "6");
    EXPECT_EQ(courses[1].queryValue("type"), "live");
    const auto rooms = requestsTo("GET", "/api/classrooms/discovery/columns");
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].queryValue("categoryId"), "7");
    // Only the course path serves two types and needs to be told which; the classroom request
    // sends none.
    EXPECT_TRUE(rooms[0].queryValue("type").empty());
    // No guest login on this generation.
    EXPECT_TRUE(requestsTo("POST", "/mapi_v2/User/login").empty());

    // The unknown column keeps its header.
    page_->collectionView()->setFrame(os::Rect(0, 0, 375, 3000));
    page_->collectionView()->layoutIfNeeded();
    auto* header = qobject_cast<TLExploreHeaderView*>(page_->collectionView()->supplementaryViewForElementKind(
        os::kCollectionElementKindSectionHeader, os::IndexPath::forItem(0, 4)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->headerTitleString(), QStringLiteral("Odd"));
}

TEST_F(V9ExplorePageTest, LiveCellsHaveIdentifiersOfTheirOwnAndCheckTheirLessons) {
    serveColumns({column("Live", "live", "6")});
    serveCourses({"31", "32"});
    showPage();
    ASSERT_TRUE(waitForItems(1, 2));
    auto* collection = page_->collectionView();
    // Laying out creates the cells, and each live cell then asks for the lessons of its own
    // course, hence two requests.
    collection->layoutIfNeeded();
    ASSERT_TRUE(waitForRequest("GET", "/api/lessons", 2));
    auto* first = dynamic_cast<V9TLExploreViewCell*>(collection->cellForItemAtIndexPath(os::IndexPath::forItem(0, 1)));
    auto* second = dynamic_cast<V9TLExploreViewCell*>(collection->cellForItemAtIndexPath(os::IndexPath::forItem(1, 1)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // With different identifiers the two cells are not drawn from the same reuse pool.
    EXPECT_NE(first->reuseIdentifier(), second->reuseIdentifier());
    EXPECT_TRUE(first->price().hidden());
    // A set, because the order in which the two cells ask does not matter.
    std::set<std::string> asked;
    for (const auto& request : requestsTo("GET", "/api/lessons"))
        asked.insert(request.queryValue("courseId"));
    EXPECT_TRUE(asked.count("31") && asked.count("32"));
    // The text for an empty lesson list, which SetUp serves; the leading blank belongs to it.
    ASSERT_TRUE(tltest::waitUntil([&] { return first->liveTime()->text() == QStringLiteral(" 还没有直播"); }, 10000));
}

// Which reply comes last while the cached page shows.
class V9ExploreCacheTest : public V9ExplorePageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(V9ExploreCacheTest, ASecondPageShowsTheCachedColumnsAndContentsFirst) {
    serveColumns({column("Hot", "course", "5"), column("Rooms", "classroom", "7")});
    serveCourses({"1"});
    serveClassrooms({"9"});
    showPage();
    ASSERT_TRUE(waitForItems(1, 1));
    ASSERT_TRUE(waitForItems(2, 1));
    // Items on screen do not prove that the contents were saved. Both columns have to be in the
    // cache before the second page opens, or it could start with only one of them filled.
    ASSERT_TRUE(tltest::waitUntil(
        [] {
            const QVariantMap contents = TLDataCache::sharedCache()
                                             ->cachedDataWithKey(V9TLExploreViewController::kCategoriesContentCacheKey)
                                             .toMap();
            return contents.contains("Hot") && contents.contains("Rooms");
        },
        10000));
    EXPECT_TRUE(TLDataCache::sharedCache()->cachedDataWithKey(V9TLExploreViewController::kCategoriesCacheKey).isValid());

    // A new page: the school's replies are held; the cache shows at once.
    const bool columnsLast = GetParam();
    // The new data differs from the cached data in both respects: one column instead of two, and
    // three courses instead of one. Each check below can therefore tell which of them the page
    // shows.
    serveColumns({column("Hot", "course", "5")}, columnsLast);
    serveCourses({"1", "2", "3"}, !columnsLast);
    // Takes the first page off the window and lets pending events run before the second one is
    // built.
    window()->setRootViewController(nullptr);
    tltest::drainEvents();
    showPage();
    // Read without waiting, so the two cached columns and their contents have to be there as soon
    // as the page is shown: 1 + 2 sections.
    EXPECT_EQ(page_->collectionView()->numberOfSections(), 3);
    EXPECT_EQ(page_->coursesOfColumn("Hot").size(), 1);
    EXPECT_EQ(page_->classroomsOfColumn("Rooms").size(), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    server_.releaseHeld();
    // Once released, the fresh replies win in both orders: three courses under "Hot", and the
    // "Rooms" column gone, which leaves 1 + 1 sections.
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->coursesOfColumn("Hot").size() == 3; }, 10000));
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->collectionView()->numberOfSections() == 2; }, 10000));
    EXPECT_EQ(page_->collectionView()->numberOfItemsInSection(1), 3);
}

// Runs the test once for each order of the replies.
INSTANTIATE_TEST_SUITE_P(Order, V9ExploreCacheTest, ::testing::Bool());

TEST_F(V9ExplorePageTest, ItemTapsOpenTheSecondGenerationsCourseAndClassroomPages) {
    serveColumns({column("Hot", "course", "5"), column("Rooms", "classroom", "7")});
    serveCourses({"41"});
    serveClassrooms({"51"});
    showPage();
    ASSERT_TRUE(waitForItems(1, 1));
    ASSERT_TRUE(waitForItems(2, 1));
    auto* collection = page_->collectionView();
    // Calls the delegate directly, so the item does not need to be laid out or on screen.
    collection->delegate()->didSelectItemAtIndexPath(collection, os::IndexPath::forItem(0, 1));
    auto* course = qobject_cast<V9TLCourseViewController*>(navigation_->topViewController());
    ASSERT_NE(course, nullptr);
    EXPECT_TRUE(course->hidesBottomBarWhenPushed());
    // Courses and classrooms open the same page class; which data object is set tells the two
    // apart.
    ASSERT_TRUE(course->courseData());
    EXPECT_EQ(course->courseData()->courseId, QStringLiteral("41"));
    // Back to the explore page, so that the top page checked next can only come from the classroom
    // tap.
    navigation_->popViewControllerAnimated(false);
    collection->delegate()->didSelectItemAtIndexPath(collection, os::IndexPath::forItem(0, 2));
    auto* room = qobject_cast<V9TLCourseViewController*>(navigation_->topViewController());
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->classroomData());
    EXPECT_EQ(room->classroomData()->classroomIdentifier, QStringLiteral("51"));
}

TEST_F(V9ExplorePageTest, TitledWithTheSiteAndUntintedTabImages) {
    auto site = std::make_shared<TLSiteData>();
    site->name = QStringLiteral("Demo School");
    // Set before the page is created, because the title is read from a page that is never shown.
    TLConfig::sharedConfig()->setSiteData(site);
    V9TLExploreViewController page;
    EXPECT_EQ(page.title(), QStringLiteral("Demo School"));
    EXPECT_EQ(page.tabBarItem()->title(), QStringLiteral("课程"));
    // AlwaysOriginal keeps the images' own colours instead of the tab bar's tint, for the selected
    // state as well.
    EXPECT_EQ(page.tabBarItem()->image().renderingMode(), os::Image::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(page.tabBarItem()->selectedImage().renderingMode(), os::Image::RenderingMode::AlwaysOriginal);
}

}  // namespace
