// At launch every feature installs the routes to its own pages: none of the
// routes the features open each other's pages through is missing.
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/app/app_test_support.h"

#include <functional>
#include <ostream>

namespace {

// The name goes into the failure message; the function tells whether that route is set in a given
// set of routes.
struct RouteRow {
    const char* name;
    std::function<bool(const tltest::PageRoutes&)> installed;
};

// Makes the label and the check from one word, so they cannot drift apart, and a misspelt route
// does not compile.
#define TL_ROUTE(field) \
    RouteRow { #field, [](const tltest::PageRoutes& routes) { return bool(routes.field); } }

// A route missing from this list is not checked, so a new one has to be added here.
const RouteRow kRoutes[] = {
    TL_ROUTE(makeChatRoomPage),      TL_ROUTE(makeSchoolEntry),        TL_ROUTE(requestLessonDescription),
    TL_ROUTE(makeTestpaperInfo),     TL_ROUTE(requestHomeworkStatus),  TL_ROUTE(makeHomeworkResult),
    TL_ROUTE(makeTaskDescription),   TL_ROUTE(makeV9Description),      TL_ROUTE(makeThreadOrigin),
    TL_ROUTE(makeClassroomPage),     TL_ROUTE(makeV9CoursePage),       TL_ROUTE(makeV9ClassroomPage),
    TL_ROUTE(makeCoursePlanPage),    TL_ROUTE(makeCourseSetPage),      TL_ROUTE(makeCachedLessonPlayer),
    TL_ROUTE(requestVideoLevels),    TL_ROUTE(makeUrlPlayer),          TL_ROUTE(makeAdvertisement),
    TL_ROUTE(makeUsageGuide),        TL_ROUTE(makeTaskLivePage),       TL_ROUTE(makeV9LessonLivePage),
    TL_ROUTE(makeQRScanner),         TL_ROUTE(showShare),              TL_ROUTE(makeLumbrixLive),
    TL_ROUTE(makeLumbrixPlayback),   TL_ROUTE(makePlanOrder),          TL_ROUTE(makeClassroomOrder),
    TL_ROUTE(makePayPage),           TL_ROUTE(makeThreadsTab),         TL_ROUTE(makeMyQuestionsPage),
    TL_ROUTE(makeCourseThreads),     TL_ROUTE(makeAskQuestion),        TL_ROUTE(requestThreadPage),
    TL_ROUTE(makeWebPage),           TL_ROUTE(reloadWebPage),
};

#undef TL_ROUTE

class AppPageRoutes : public apptest::AppTest {
protected:
    void SetUp() override {
        apptest::AppTest::SetUp();
        // Starts from an empty set and keeps the previous one. Routes left installed earlier would
        // otherwise hide a feature that installs none.
        before_ = tltest::PageRoutes::install(tltest::PageRoutes());
    }
    void TearDown() override {
        // The application ends before the earlier routes return; the base tear-down then finds no
        // application to end.
        quit();
        tltest::PageRoutes::install(std::move(before_));
        apptest::AppTest::TearDown();
    }

    tltest::PageRoutes before_;
};

TEST_F(AppPageRoutes, AtLaunchEveryFeatureHasInstalledTheRoutesToItsPages) {
    launch();
    // Taken right after launch() without running events, so the routes must be in place when
    // launching returns.
    const tltest::PageRoutes routes = tltest::PageRoutes::installed();
    // Goes on after a failure, so one run names all missing routes.
    for (const RouteRow& row : kRoutes)
        EXPECT_TRUE(row.installed(routes)) << row.name;
    apptest::settle();
}

}  // namespace
