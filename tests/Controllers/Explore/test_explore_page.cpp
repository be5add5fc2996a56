// The first generation's explore page against the demo school: cache and
// replies, the guest login, the pages each tap pushes and the usage events.

#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewController.h"
#include "Models/TLCourseSettingData.h"
#include "Models/TLSiteData.h"
#include "demo/Accounts.h"
#include "os/ui/PageControl.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarItem.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Explore/explore_test_support.h"

#include <QPointer>

namespace {

using exploretest::banner;
using exploretest::channel;
using exploretest::courseSet;
using exploretest::WebPageDouble;

// Shared ground for the tests of the shown page. A test first fills the cache and sets up the
// school's replies, then calls showPage(), and only after that uses waitForChannels(), top() or
// popToPage(): these follow page_ or navigation_ without a null check, and both are null until
// showPage() has run.
class ExplorePageTest : public exploretest::ExploreTest {
protected:
    void SetUp() override {
        ExploreTest::SetUp();
        // The student count starts switched on; a test that needs another value calls
        // setShowStudentNum() again.
        setShowStudentNum(QStringLiteral("1"));
    }
    // Puts a new setting object into the shared config instead of changing the one there, so its
    // other fields are back at their defaults after each call.
    void setShowStudentNum(const QString& value) {
        auto setting = std::make_shared<TLCourseSettingData>();
        setting->showStudentNumEnabled = value;
        TLConfig::sharedConfig()->setCourseSetting(setting);
    }
    // The page shown with both replies answered (or failed).
    TLExploreViewController* showPage() {
        // Each call makes a new page and forgets the former one. A test that shows several pages
        // therefore takes the old one off the window before it calls again.
        page_ = new TLExploreViewController;
        navigation_ = show(page_);
        return page_;
    }
    // Counts sections, not columns. Two sections stand before the columns whatever the replies
    // are, so the first column is section 2 and a reply with two columns is awaited as 4.
    bool waitForChannels(int sections) {
        return tltest::waitUntil([&] { return page_->collectionView()->numberOfSections() == sections; }, 10000);
    }
    // Stores the list the way the page reads it back: JSON to models, models to an archive, the
    // archive under the page's own key. It has to run before showPage(), since the tests expect
    // the cached list as soon as the page is up.
    void cacheChannels(const QJsonArray& channels) {
        std::optional<os::Error> error;
        auto list = TLChannelsData::modelsFromJSONArray(channels, &error);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without a cached list.
        ASSERT_TRUE(list) << exploretest::str(error->localizedDescription());
        TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*list), TLExploreViewController::kChannalsCacheKey);
    }
    void cacheBanners(const QJsonArray& banners) {
        auto list = TLBannerData::modelsFromJSONArray(banners);
        ASSERT_TRUE(list);
        TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*list), TLExploreViewController::kBannersCacheKey);
    }
    os::ViewController* top() const { return navigation_->topViewController(); }
    // Pops without animation until only the root page is left, then runs the queued events, so
    // that the next top() sees a settled stack.
    void popToPage() {
        while (navigation_->viewControllers().size() > 1)
            navigation_->popViewControllerAnimated(false);
        tltest::drainEvents();
    }

    // Turns null by itself when the page is destroyed. Tests that loop over settings ask it
    // whether a page has been shown yet.
    QPointer<TLExploreViewController> page_;
    os::NavigationController* navigation_ = nullptr;
};

// Both replies fail and nothing is cached, so what is checked here is what the page shows without
// any data.
TEST_F(ExplorePageTest, FirstStartWithoutNetworkShowsTheGridAndNoColumnsAndStopsRefreshing) {
    failChannels();
    failBanners();
    showPage();
    ASSERT_TRUE(waitForRequest("GET", "/api/app/channels"));
    page_->refreshHeader()->beginRefreshing();
    // The first request came from opening the page, the second from the pull. Waiting for the
    // second keeps the check below from passing before the refresh has asked for anything.
    ASSERT_TRUE(waitForRequest("GET", "/api/app/channels", 2));
    ASSERT_TRUE(tltest::waitUntil([&] { return !page_->refreshHeader()->isRefreshing(); }, 10000));
    EXPECT_EQ(page_->collectionView()->numberOfSections(), 2);
    EXPECT_EQ(page_->bannerView()->numberOfPictures(), 0);
    // The twelve categories are there although no reply succeeded, so they don't depend on the
    // network.
    EXPECT_EQ(page_->classifyView()->collectionView()->numberOfItemsInSection(0), 12);
    EXPECT_TRUE(page_->bannersData().isEmpty());
    // The carousel: the screen's width and 1/2.5 of it high, with 10-point dots, white at 0.3 and opaque.
    EXPECT_EQ(page_->bannerView()->frame().size, os::Size(375, 150));
    os::PageControl* dots = page_->bannerView()->pageControl();
    EXPECT_EQ(dots->indicatorDiameter(), 10);
    EXPECT_EQ(dots->pageIndicatorTintColor(), os::white(0.3));
    EXPECT_EQ(dots->currentPageIndicatorTintColor(), os::white());
    // For a width of 375 the height is 305 * 0.5 + 55 = 207.5.
    EXPECT_EQ(page_->classifyView()->frame().size, os::Size(375, (375 - 70) * 0.5 + 55));
}

// Which reply the school holds back while the other answers.
struct HeldReply {
    const char* name;
    bool holdBanners;
};

// WithParamInterface adds the parameter to a fixture that already has a base; TestWithParam would
// bring in a second ::testing::Test.
class ExploreCacheOrderTest : public ExplorePageTest, public ::testing::WithParamInterface<HeldReply> {};

// Holds one reply back while the other comes through, which shows that the two lists are replaced
// independently, in either order of arrival.
TEST_P(ExploreCacheOrderTest, CachedListsShowFirstAndEachReplyReplacesItsOwn) {
    cacheChannels({channel("cached", "course", {courseSet("1", "cached course")})});
    cacheBanners({banner("course", "1", "http://127.0.0.1:9/cached.png")});
    const bool holdBanners = GetParam().holdBanners;
    // Exactly one of the two replies is held: the banners get holdBanners, the channels its
    // opposite.
    serveBanners({banner("course", "2", "http://127.0.0.1:9/a.png"), banner("webview", "x", "http://127.0.0.1:9/b.png")},
                 holdBanners);
    serveChannels({channel("fresh 1", "course", {courseSet("5", "a"), courseSet("6", "b")}),
                   channel("fresh 2", "classroom", {courseSet("7", "c")})},
                  !holdBanners);
    showPage();
    // The cache shows at once.
    ASSERT_EQ(page_->channals().size(), 1);
    // Checked without waiting: the cached lists must be in place when showPage() returns, before a
    // reply could be needed.
    EXPECT_EQ(page_->channals().first()->title, QStringLiteral("cached"));
    ASSERT_EQ(page_->bannersData().size(), 1);
    EXPECT_EQ(page_->bannerView()->imageURLs(), QList<QUrl>{QUrl("http://127.0.0.1:9/cached.png")});
    // One held request means that the school has the request whose answer it keeps back, so
    // releaseHeld() below has something to release.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));

    if (holdBanners) {
        // Four sections are the two fixed ones and the two fresh columns; the cached list, with
        // its one column, would give three. The banners must still be the cached one.
        ASSERT_TRUE(waitForChannels(4));
        EXPECT_EQ(page_->bannersData().size(), 1);
    } else {
        // The other way round: two fresh banners are in, while the single cached column stays
        // until its own reply is released.
        ASSERT_TRUE(tltest::waitUntil([&] { return page_->bannersData().size() == 2; }, 10000));
        EXPECT_EQ(page_->channals().size(), 1);
    }
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->bannersData().size() == 2 && page_->channals().size() == 2; },
                                  10000));
    EXPECT_EQ(page_->bannerView()->imageURLs(),
              (QList<QUrl>{QUrl("http://127.0.0.1:9/a.png"), QUrl("http://127.0.0.1:9/b.png")}));
    // Columns keep the order of the reply: "fresh 1" with two course sets is section 2, "fresh 2"
    // with one classroom is section 3.
    EXPECT_EQ(page_->collectionView()->numberOfItemsInSection(2), 2);
    EXPECT_EQ(page_->collectionView()->numberOfItemsInSection(3), 1);
    // Both fresh lists went into the cache.
    ASSERT_TRUE(tltest::waitUntil(
        [] {
            // Reads the archive back through the page's own helper. It is polled because the new
            // list may reach the cache later than the screen.
            return tl_explore::listFromArchive<TLChannelsData>(
                       TLDataCache::sharedCache()->cachedDataWithKey(TLExploreViewController::kChannalsCacheKey))
                       .size() == 2;
        },
        10000));
    EXPECT_EQ(tl_explore::listFromArchive<TLBannerData>(
                  TLDataCache::sharedCache()->cachedDataWithKey(TLExploreViewController::kBannersCacheKey))
                  .size(),
              2);
}

// The generator puts the case's name into the test's name, so a failure reads BannersLast or
// ChannelsLast instead of 0 or 1. GoogleTest wants such names unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Order, ExploreCacheOrderTest,
                         ::testing::Values(HeldReply{"BannersLast", true}, HeldReply{"ChannelsLast", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both ways of getting nothing. At first the banners come back empty and the channels fail;
// then the channels come back empty as well. Neither may wipe out what the cache has put on the
// screen.
TEST_F(ExplorePageTest, EmptyOrFailedRepliesKeepTheCachedListsAndEndTheRefresh) {
    cacheChannels({channel("cached", "live", {courseSet("1", "cached course")})});
    cacheBanners({banner("course", "1")});
    serveBanners({});
    failChannels();
    showPage();
    page_->refreshHeader()->beginRefreshing();
    // Opening the page sent the first request of each kind, the refresh the second. Both are
    // awaited, so that the end of the refresh is judged with both under way.
    ASSERT_TRUE(waitForRequest("GET", "/api/app/channels", 2));
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/School/getSchoolBanner", 2));
    ASSERT_TRUE(tltest::waitUntil([&] { return !page_->refreshHeader()->isRefreshing(); }, 10000));
    // From here the channels succeed with an empty list, a different path from the failure above.
    serveChannels({});
    page_->refreshHeader()->beginRefreshing();
    ASSERT_TRUE(waitForRequest("GET", "/api/app/channels", 3));
    ASSERT_TRUE(tltest::waitUntil([&] { return !page_->refreshHeader()->isRefreshing(); }, 10000));
    // The lists are expected to stay as they are, so there is no change to wait for; settling
    // gives a late reply the time to do its damage before the checks.
    toolstest::settle();
    EXPECT_EQ(page_->bannersData().size(), 1);
    ASSERT_EQ(page_->channals().size(), 1);
    EXPECT_EQ(page_->channals().first()->title, QStringLiteral("cached"));
    EXPECT_EQ(page_->collectionView()->numberOfSections(), 3);
}

// The odd column comes first on purpose: if it were dropped instead of shown empty, "courses"
// would move to section 2 and the counts below would fail.
TEST_F(ExplorePageTest, AColumnOfAnUnknownTypeShowsItsHeaderAndNoItems) {
    serveChannels({channel("odd", "bundle", {courseSet("1", "x"), courseSet("2", "y")}),
                   channel("courses", "course", {courseSet("3", "z")})});
    failBanners();
    showPage();
    ASSERT_TRUE(waitForChannels(4));
    auto* collection = page_->collectionView();
    // The two entries of the "bundle" column are not shown, but its section remains.
    EXPECT_EQ(collection->numberOfItemsInSection(2), 0);
    EXPECT_EQ(collection->numberOfItemsInSection(3), 1);
    // The header view is there to be fetched only after a layout pass.
    collection->layoutIfNeeded();
    auto* header = qobject_cast<TLExploreHeaderView*>(collection->supplementaryViewForElementKind(
        os::kCollectionElementKindSectionHeader, os::IndexPath::forItem(0, 2)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->headerTitleString(), QStringLiteral("odd"));
    EXPECT_EQ(header->titleLabel().text(), QStringLiteral("odd"));
    // Its "more" link opens the school's address itself.
    header->moreButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    auto* web = dynamic_cast<WebPageDouble*>(top());
    ASSERT_NE(web, nullptr);
    // An unknown type adds no list path, so the address is the bare API base.
    EXPECT_EQ(web->address, schoolAPIBase());
}

TEST_F(ExplorePageTest, GuestLoginStoresTheTokenEachTimeTheViewLoads) {
    serveChannels({});
    serveBanners({});
    showPage();
    // The token in the user defaults is the last step of the login, so once it is there the
    // request can be looked at without further waiting.
    ASSERT_TRUE(tltest::waitUntil(
        [] {
            return os::UserDefaults::standard().string(TLConfig::kGuestUserTokenKey) ==
                   QLatin1String(demo::Accounts::kGuestToken);
        },
        10000));
    const auto logins = requestsTo("POST", "/mapi_v2/User/login");
    // Loading the page once sends one login, not one for each list it asks for.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].formValue("_username"), demo::Accounts::kGuestName);
    EXPECT_EQ(logins[0].formValue("_password"), demo::Accounts::kGuestPassword);
    // The login is sent without a token header, since it is what fetches the token.
    EXPECT_FALSE(logins[0].hasHeader("X-Auth-Token"));
}

// Stores an account and a token first, so two things show: the login uses the stored name and
// password, and its failure leaves the stored token alone.
TEST_F(ExplorePageTest, AFailedGuestLoginKeepsTheEarlierTokenAndTheAccountComesFromTheSettings) {
    serveChannels({});
    serveBanners({});
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.setValue(TLConfig::kGuestUserTokenKey, QStringLiteral("earlier"));
    defaults.setValue(TLExploreViewController::kGuestUserNameKey, QStringLiteral("nobody"));
    defaults.setValue(TLExploreViewController::kGuestUserPasswordKey, QStringLiteral("111111"));
    showPage();
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/User/login"));
    // A refused login changes nothing that could be waited for, so the test settles before it
    // looks at the token.
    toolstest::settle();
    const auto logins = requestsTo("POST", "/mapi_v2/User/login");
    EXPECT_EQ(logins[0].formValue("_username"), "nobody");
    EXPECT_EQ(logins[0].formValue("_password"), "111111");
    EXPECT_EQ(defaults.string(TLConfig::kGuestUserTokenKey), QStringLiteral("earlier"));
    // The guest login runs without the user's doing, so its failure shows no message.
    EXPECT_EQ(shownHUD(), nullptr);
}

// A banner and the page its tap pushes.
struct BannerCase {
    const char* name;
    const char* action;
    // For the action "course" this is the course's identifier, for "webview" an address, with or
    // without a scheme.
    const char* params;
    int viewType;          // -1: a web page; -2: nothing
    const char* expected;  // identifier, or the web page's address
};

class ExploreBannerTest : public ExplorePageTest, public ::testing::WithParamInterface<BannerCase> {};

// Follows a tap through to the page it pushes. The table decides which kind of page is expected,
// and the checks leave early for the kinds that have less to compare.
TEST_P(ExploreBannerTest, ATapOpensThePageTheBannerNames) {
    const BannerCase& c = GetParam();
    // The case's banner stands second, behind a filler course "0", so a tap that ignored its index
    // would open the wrong page.
    serveBanners({banner("course", "0"), banner(c.action, c.params)});
    failChannels();
    showPage();
    ASSERT_TRUE(tltest::waitUntil([&] { return page_->bannersData().size() == 2; }, 10000));
    page_->bannerView()->scrollToIndex(1, false);
    page_->bannerTapped(1);
    // The event is recorded even when the tap opens nothing: these checks come before the early
    // return for -2.
    ASSERT_EQ(statistics_.events().size(), 1);
    EXPECT_EQ(statistics_.events()[0].name, QStringLiteral("find_topPoster"));
    // The number in the text is the index as tapped, counted from 0: index 1 gives "第1张", though
    // it is the second banner.
    EXPECT_EQ(statistics_.events()[0].attributes.value("index").toString(), QStringLiteral("第1张轮播图"));
    EXPECT_EQ(statistics_.events()[0].attributes.value("type").toString(), QString::fromUtf8(c.action));
    // For an action the page does not know, the explore page itself stays on top.
    if (c.viewType == -2) {
        EXPECT_EQ(top(), page_.data());
        return;
    }
    ASSERT_NE(top(), page_.data());
    EXPECT_TRUE(top()->hidesBottomBarWhenPushed());
    if (c.viewType == -1) {
        auto* web = dynamic_cast<WebPageDouble*>(top());
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->address, QString::fromUtf8(c.expected));
        return;
    }
    auto* course = qobject_cast<TLCourseViewController*>(top());
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->viewType(), c.viewType);
    const QString expected = QString::fromUtf8(c.expected);
    // Each kind keeps its identifier in a place of its own: courseId, courseSetId, or inside the
    // classroom's data.
    switch (c.viewType) {
    case TLCourseViewController::Course:
        EXPECT_EQ(course->courseId(), expected);
        break;
    case TLCourseViewController::CourseSet:
        EXPECT_EQ(course->courseSetId(), expected);
        break;
    default:
        // The classroom page takes a whole record, so even a banner that knows only the identifier
        // has to supply one.
        ASSERT_TRUE(course->classroomData());
        EXPECT_EQ(course->classroomData()->classroomIdentifier, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banners, ExploreBannerTest,
    ::testing::Values(BannerCase{"Course", "course", "42", TLCourseViewController::Course, "42"},
                      BannerCase{"CoursePath", "webview", "school.example/course/12", TLCourseViewController::Course, "12"},
                      BannerCase{"CourseSetPath", "webview", "http://school.example/course_set/7/intro",
                                 TLCourseViewController::CourseSet, "7"},
                      BannerCase{"ClassroomZero", "webview", "https://school.example/classroom/0",
                                 TLCourseViewController::Classroom, "0"},
                      BannerCase{"CourseWithoutNumber", "webview", "school.example/course/intro",
                                 TLCourseViewController::Course, ""},
                      BannerCase{"OtherPath", "webview", "school.example/news/3", -1, "http://school.example/news/3"},
                      BannerCase{"HttpsKept", "webview", "https://school.example/page", -1,
                                 "https://school.example/page"},
                      BannerCase{"UnknownAction", "video", "12", -2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplorePageTest, ColumnItemsOpenTheirCourseSetOrClassroom) {
    // A classroom entry has the same JSON shape as a course set here, so the helper serves for
    // both; only the column's type tells them apart.
    QJsonObject classroom = courseSet("31", "Class A", "0.00");
    serveChannels({channel("courses", "course", {courseSet("11", "Set A")}),
                   channel("lives", "live", {courseSet("21", "Live A")}), channel("rooms", "classroom", {classroom})});
    failBanners();
    showPage();
    ASSERT_TRUE(waitForChannels(5));
    struct Tap {
        int section;
        int viewType;
        const char* id;
    };
    // Sections 2, 3 and 4 are the three columns in the order served. A live course opens as a
    // course set, just as an ordinary one does.
    for (const Tap& tap : {Tap{2, TLCourseViewController::CourseSet, "11"}, Tap{3, TLCourseViewController::CourseSet, "21"},
                           Tap{4, TLCourseViewController::Classroom, "31"}}) {
        SCOPED_TRACE(tap.section);
        page_->collectionView()->selectItemAtIndexPath(os::IndexPath::forItem(0, tap.section), false,
                                                       os::CollectionViewScrollPosition::None);
        // The delegate is called by hand after the selection, which stands in for the user's tap.
        static_cast<os::CollectionViewDelegate*>(page_->collectionView()->delegate())
            ->didSelectItemAtIndexPath(page_->collectionView(), os::IndexPath::forItem(0, tap.section));
        auto* course = qobject_cast<TLCourseViewController*>(top());
        ASSERT_NE(course, nullptr);
        EXPECT_TRUE(course->hidesBottomBarWhenPushed());
        EXPECT_EQ(course->viewType(), tap.viewType);
        // The classroom page is handed more than an identifier: price, student count, title and
        // cover are copied from the column's entry.
        if (tap.viewType == TLCourseViewController::Classroom) {
            const auto& data = course->classroomData();
            ASSERT_TRUE(data);
            EXPECT_EQ(data->classroomIdentifier, QStringLiteral("31"));
            EXPECT_EQ(data->price, QStringLiteral("0.00"));
            EXPECT_EQ(data->studentNum, QStringLiteral("12"));
            EXPECT_EQ(data->title, QStringLiteral("Class A"));
            EXPECT_EQ(data->coverLarge, QStringLiteral("http://127.0.0.1:9/cover-31.png"));
        } else {
            EXPECT_EQ(course->courseSetId(), QString::fromUtf8(tap.id));
        }
        // Without going back, the next round would push its page on top of this one.
        popToPage();
    }
}

// A column type, the student count setting and the list page its "more" opens.
struct MoreCase {
    const char* type;
    // An empty text is a setting without a value, which has to count as switched off.
    const char* showStudentNum;
    const char* suffix;  // after the API base; empty: the base itself
};

class ExploreMoreTest : public ExplorePageTest, public ::testing::WithParamInterface<MoreCase> {};

// Goes from the header's link to the address of the web page. The setting is put in place before
// the page is shown, and the column's type picks the path.
TEST_P(ExploreMoreTest, MoreOpensTheColumnsListPage) {
    const MoreCase& c = GetParam();
    setShowStudentNum(QString::fromUtf8(c.showStudentNum));
    // The 88 is the column's category; it comes back as categoryId=88 in the addresses of the
    // table.
    serveChannels({channel("column", c.type, {courseSet("1", "x")}, 88)});
    failBanners();
    showPage();
    ASSERT_TRUE(waitForChannels(3));
    // As for the items, the header exists only once the section has been laid out.
    page_->collectionView()->layoutIfNeeded();
    auto* header = qobject_cast<TLExploreHeaderView*>(page_->collectionView()->supplementaryViewForElementKind(
        os::kCollectionElementKindSectionHeader, os::IndexPath::forItem(0, 2)));
    ASSERT_NE(header, nullptr);
    header->moreButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("find_moreButton")});
    auto* web = dynamic_cast<WebPageDouble*>(top());
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->hidesBottomBarWhenPushed());
    EXPECT_EQ(web->address, schoolAPIBase() + QString::fromUtf8(c.suffix));
}

// Only "1" gives shouldShowStudentNum=1; "0" and the empty text both give 0. The classroom list's
// address has no such parameter, and the unknown type "bundle" ends at the base address.
INSTANTIATE_TEST_SUITE_P(
    Columns, ExploreMoreTest,
    ::testing::Values(
        MoreCase{"course", "1", "/mobile/main#/courselist/normal/?categoryId=88&orderType=hot&shouldShowStudentNum=1"},
        MoreCase{"course", "0", "/mobile/main#/courselist/normal/?categoryId=88&orderType=hot&shouldShowStudentNum=0"},
        MoreCase{"live", "", "/mobile/main#/courselist/live/?categoryId=88&orderType=hot&shouldShowStudentNum=0"},
        MoreCase{"live", "1", "/mobile/main#/courselist/live/?categoryId=88&orderType=hot&shouldShowStudentNum=1"},
        MoreCase{"classroom", "1", "/mobile/main#/classroomlist/?categoryId=88&orderType=hot"},
        MoreCase{"bundle", "1", ""}));

// One page serves both rounds, so the address has to follow a setting that was changed after the
// page had loaded.
TEST_F(ExplorePageTest, SearchOpensTheSearchPageWithTheStudentCountSetting) {
    for (const char* setting : {"1", "0"}) {
        SCOPED_TRACE(setting);
        setShowStudentNum(QString::fromUtf8(setting));
        failChannels();
        failBanners();
        // Only the first round makes the page; the second lets it appear again with the other
        // setting.
        if (!page_)
            showPage();
        reappear(navigation_);
        // A fresh recorder, so that the first round's event is not counted in the second.
        statistics_ = os::RecordingUsageStatistics();
        page_->searchButtonTapped();
        EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("find_searchButton")});
        auto* web = dynamic_cast<WebPageDouble*>(top());
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->address, schoolAPIBase() + QStringLiteral("/mobile/main#/search?&shouldShowStudentNum=") +
                                    QString::fromUtf8(setting));
        popToPage();
    }
}

// Runs the same page with the count on and then off, and looks at the second item, so that a cell
// filled from the wrong record would be noticed.
TEST_F(ExplorePageTest, CourseCellsFollowTheStudentCountSetting) {
    serveChannels({channel("courses", "course", {courseSet("1", "Set A", "0.00"), courseSet("2", "Set B", "12.50")})});
    failBanners();
    for (const char* setting : {"1", ""}) {
        SCOPED_TRACE(setting);
        setShowStudentNum(QString::fromUtf8(setting));
        if (!page_)
            showPage();
        reappear(navigation_);
        ASSERT_TRUE(waitForChannels(3));
        // Cells already on the screen were filled under the former setting; the reload has them
        // filled again.
        page_->collectionView()->reloadData();
        page_->collectionView()->layoutIfNeeded();
        auto* cell = dynamic_cast<TLExploreViewCell*>(
            page_->collectionView()->cellForItemAtIndexPath(os::IndexPath::forItem(1, 2)));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->title().text(), QStringLiteral("Set B"));
        EXPECT_EQ(cell->price().text(), QStringLiteral("12.50 元"));
        EXPECT_EQ(cell->studentNum().text(), QStringLiteral("12 人在学"));
        // The count's text is written in both rounds; the setting only decides whether it is
        // hidden. "1" shows it, the empty text hides it.
        EXPECT_EQ(cell->studentNum().hidden(), *setting == '\0');
    }
}

// Item sizes of the columns: two a row on a phone, three on a tablet.
struct SizeCase {
    const char* name;
    double width;
    bool tablet;
    bool classroom;
    double itemWidth;
    double itemHeight;
};

// Needs no page: columnItemSize() works from its three arguments alone.
class ExploreItemSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ExploreItemSizeTest, TruncatedWidthAndIntegerHeight) {
    const SizeCase& c = GetParam();
    const os::Size size = tl_explore::columnItemSize(c.width, c.tablet, c.classroom);
    EXPECT_EQ(size.width, c.itemWidth);
    EXPECT_EQ(size.height, c.itemHeight);
}

// Two items take 330 of 375 points and leave 45, three take 708 of 768 and leave 60. The height
// depends on the kind as well: from 165 to 171 points of width a course item stays at 146, while a
// classroom item grows from 162 to 166.
INSTANTIATE_TEST_SUITE_P(Sizes, ExploreItemSizeTest,
                         ::testing::Values(SizeCase{"Classroom171", 387, false, true, 171, 166},
                                           SizeCase{"Course171", 387, false, false, 171, 146},
                                           SizeCase{"PhoneCourse", 375, false, false, 165, 146},
                                           SizeCase{"PhoneClassroom", 375, false, true, 165, 162},
                                           SizeCase{"TabletCourse", 768, true, false, 236, 182},
                                           SizeCase{"TabletClassroom", 768, true, true, 236, 208}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplorePageTest, APhoneRowHoldsTwoColumnItemsATabletThree) {
    // Six items are enough for a second row on both devices: three rows of two, or two rows of
    // three.
    QJsonArray six;
    for (int i = 1; i <= 6; ++i)
        six.append(courseSet(QString::number(i), QStringLiteral("c%1").arg(i)));
    serveChannels({channel("courses", "course", six)});
    failBanners();
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        // Left untouched, the metrics describe the phone; only the tablet's round overrides them.
        os::Screen::Metrics metrics;
        if (tablet) {
            metrics.points = os::Size(768, 1024);
            metrics.idiom = os::UserInterfaceIdiom::Pad;
        }
        // Has to be in force before the page is made and stay so until it is gone, so it lives as
        // long as the round.
        os::ScreenMetricsScope screen(metrics);
        showPage();
        ASSERT_TRUE(waitForChannels(3));
        auto* collection = page_->collectionView();
        // Takes the width from the metrics just set, since the row's capacity depends on it.
        collection->setFrame(os::Screen::main().bounds());
        collection->layoutIfNeeded();
        auto y = [&](int item) {
            return collection->layoutAttributesForItemAtIndexPath(os::IndexPath::forItem(item, 2))->frame.origin.y;
        };
        const int perRow = tablet ? 3 : 2;
        // Items on the same height share a row. Item perRow, the first one too many, must lie
        // lower: item 2 on the phone, item 3 on the tablet.
        for (int item = 1; item < perRow; ++item)
            EXPECT_EQ(y(item), y(0));
        EXPECT_GT(y(perRow), y(0));
        // Removes this round's page while its metrics still hold, so the next round starts with an
        // empty window.
        window()->setRootViewController(nullptr);
        tltest::drainEvents();
    }
}

// The launch advertisement the page lays over the window.
class AdvertisementDouble : public os::View {
public:
    // Keeps the address it is given, which lets the test read what the page asked for without
    // loading a picture.
    AdvertisementDouble(const os::Rect& frame, QString imageUrl) : os::View(frame), imageUrl(std::move(imageUrl)) {}
    QString imageUrl;
};

TEST_F(ExplorePageTest, TheAdvertisementOfTheSitesFirstSplashLiesOverTheWindow) {
    // Starts from the routes already installed and replaces only the advertisement's, so the other
    // pages keep theirs.
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    routes.makeAdvertisement = [](const os::Rect& frame, const QString& imageUrl) -> os::View* {
        return new AdvertisementDouble(frame, imageUrl);
    };
    tltest::PageRoutes::install(std::move(routes));
    // With two pictures the first one is used; with none the advertisement is still made, with an
    // empty address.
    for (const QJsonArray& splashs : {QJsonArray{"http://127.0.0.1:9/1.png", "http://127.0.0.1:9/2.png"}, QJsonArray{}}) {
        SCOPED_TRACE(splashs.size());
        auto site = std::make_shared<TLSiteData>();
        site->splashs = splashs;
        // The page reads the site's data while it is being shown, so the data must be there before
        // showPage().
        TLConfig::sharedConfig()->setSiteData(site);
        failChannels();
        failBanners();
        showPage();
        auto* ad = qobject_cast<os::View*>(page_->adView());
        ASSERT_NE(ad, nullptr);
        EXPECT_EQ(ad->superview(), window());
        // The last subview is drawn on top, so the advertisement covers the page.
        EXPECT_EQ(window()->subviews().last(), ad);
        EXPECT_EQ(ad->frame().size, os::Screen::main().bounds().size);
        EXPECT_EQ(ad->frame().origin, os::Point{});
        // The cast holds because the route above makes nothing but AdvertisementDouble.
        EXPECT_EQ(static_cast<AdvertisementDouble*>(ad)->imageUrl,
                  splashs.isEmpty() ? QString() : QStringLiteral("http://127.0.0.1:9/1.png"));
        // The advertisement belongs to the window and not to the page, so removing the page would
        // leave it lying there for the next round.
        delete ad;
        window()->setRootViewController(nullptr);
        tltest::drainEvents();
    }
}

// The page is never shown here: its tab item has to be complete once the page is constructed,
// because a tab bar shows the item before the page's view is needed.
TEST(ExploreTabItem, BothExplorePagesShowUntintedImagesUnderTheirTitle) {
    TLExploreViewController first;
    EXPECT_EQ(first.tabBarItem()->title(), QStringLiteral("课程"));
    // AlwaysOriginal keeps the tab bar from painting the picture in its tint colour.
    EXPECT_EQ(first.tabBarItem()->image().renderingMode(), os::Image::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(first.tabBarItem()->selectedImage().renderingMode(), os::Image::RenderingMode::AlwaysOriginal);
    EXPECT_FALSE(first.tabBarItem()->image().isNull());
}

}  // namespace
