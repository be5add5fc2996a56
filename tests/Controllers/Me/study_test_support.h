/*
 * Gives the study list tests a fixture that starts the demo school, puts a navigation stack on the
 * window and logs the student in. The page routes are replaced, so whatever a list opens becomes a
 * RoutedPage whose text names the route and its argument, and topPage() reads that text back.
 * Shares, question scroll callbacks and usage events are kept in members for the tests to inspect.
 * A test usually pushes its list, waits for the request, acts on a row and then reads these
 * records. TearDown puts the previous routes back.
 */
#pragma once

// Shared set-up of the study list tests: the demo school with its study
// lists, a navigation stack on the app's window, the demo student logged
// in, usage events recorded, and page routes that record what the lists
// open and share.

#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLUserData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "demo/Accounts.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/NavigationController.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QVariantList>

#include <string>

namespace studytest {

using tltest::str;

// A page the routes hand out: it remembers what it stands for.
class RoutedPage : public os::ViewController {
public:
    explicit RoutedPage(QString what) : what_(std::move(what)) {}
    // The text is fixed at construction, so it still tells which route made the page after the
    // data object passed to that route has changed.
    const QString& what() const { return what_; }

private:
    QString what_;
};

class StudyListTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        // The study lists are set up on the server before any page exists, so the first request a
        // list sends already finds them.
        server_.installMyStudy();
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
        tltest::PageRoutes routes;
        routes.showShare = [this](os::ViewController* controller, const QVariantList& items) {
            sharedFrom_ = controller;
            // Wrapping the list in a QVariant adds it as one entry. Appending the list itself
            // would join its items to the earlier ones, and two shares could no longer be told
            // apart.
            shared_.append(QVariant(items));
        };
        routes.makeClassroomPage = [](std::shared_ptr<TLClassroomData> classroom) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("classroom ") + classroom->classroomIdentifier);
        };
        // The "v9" prefix keeps this route apart from the one above: the same identifier gives a
        // different text, so a list that opens the wrong generation's page is noticed.
        routes.makeV9ClassroomPage = [](std::shared_ptr<V9TLClassroomData> classroom) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("v9 classroom ") + classroom->classroomIdentifier);
        };
        // The text carries both arguments: course 7 in a classroom titled A reads "v9 course 7 of
        // A".
        routes.makeV9CoursePage = [](std::shared_ptr<V9TLCourseData> course,
                                     const QString& classroomTitle) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("v9 course ") + course->courseId + QStringLiteral(" of ") +
                                  classroomTitle);
        };
        routes.makeWebPage = [](const QString& address) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("web ") + address);
        };
        routes.makeCoursePlanPage = [](std::shared_ptr<TLCProjectData> plan) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("plan ") + plan->courseId);
        };
        routes.makeCourseSetPage = [](const QString& courseSetId) -> os::ViewController* {
            return new RoutedPage(QStringLiteral("course set ") + courseSetId);
        };
        routes.makeMyQuestionsPage = [this](bool firstGeneration, std::function<void(bool)> scrolled) -> os::ViewController* {
            // The callback is kept instead of being called, so a test can play the question page
            // and report scrolling itself.
            questionScrolls_.append(std::move(scrolled));
            return new RoutedPage(firstGeneration ? QStringLiteral("questions") : QStringLiteral("v9 questions"));
        };
        // install returns the routes that were in force, and these are held for TearDown to
        // restore.
        savedRoutes_ = tltest::PageRoutes::install(std::move(routes));
        logIn();
        // The download queue as the app has it by now: its network notice has come and gone.
        TLDownloadTasks::shareTasks();
        // Without this the network notice would still be on the window, and hudText() would return
        // it in place of a message from the page under test.
        finishHUD();
    }
    void TearDown() override {
        TLDownloadTasks::resetDownloadTasks();
        // The routes above capture this fixture, so they must be replaced before it is destroyed.
        // That happens ahead of the base class's own teardown.
        tltest::PageRoutes::install(std::move(savedRoutes_));
        toolstest::ToolsTest::TearDown();
    }

    // The demo student (user 3) as the school knows it.
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QStringLiteral("张小北");
        // The user and the token are set together: pages read the user from the config, and the
        // token is the demo server's own constant for the student.
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }

    // Returns the page with its own type, so a test can create and push it in one expression. The
    // push is not animated, and the pending events are run before returning.
    template <class Page>
    Page* push(Page* page) {
        navigation_->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }
    // Empty when the top page did not come from a route, which is also how a test sees that a tap
    // opened nothing.
    QString topPage() const {
        auto* page = dynamic_cast<RoutedPage*>(navigation_->topViewController());
        return page ? page->what() : QString();
    }
    bool topPageHidesBottomBar() const { return navigation_->topViewController()->hidesBottomBarWhenPushed(); }

    bool waitForRequest(const char* method, const std::string& path, size_t count = 1) {
        // The result is taken before settling, so the app also gets to work through its pending
        // events after a timeout.
        const bool came = waitForRequests(server_, method, path.c_str(), count);
        tltest::settle();
        return came;
    }
    // The same without running the app on (a HUD shown stays up).
    bool waitForRequestOnly(const char* method, const std::string& path, size_t count = 1) {
        return waitForRequests(server_, method, path.c_str(), count);
    }
    // Counts what has arrived up to now without waiting, so a check that nothing more was sent
    // needs a settle first.
    size_t requestCount(const char* method, const std::string& path) const {
        return server_.requestsTo(method, path).size();
    }
    demo::RecordedRequest lastRequest(const char* method, const std::string& path) const {
        const auto requests = server_.requestsTo(method, path);
        // back() on an empty list is undefined, so a default record stands in when no such request
        // was made.
        return requests.empty() ? demo::RecordedRequest() : requests.back();
    }
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        return hud ? hud->labelText() : QString();
    }
    bool waitForHUD(const char* text) const {
        // The expected text is decoded as UTF-8 because the messages can be Chinese. The wait
        // gives up after 10000 ms and returns false.
        return tltest::waitUntil([&] { return hudText() == QString::fromUtf8(text); }, 10000);
    }
    // Runs the HUD's time out and its dismiss block.
    void finishHUD() {
        // Six seconds pass on the test's clock, not in real time; settling then runs whatever has
        // fallen due.
        clock_.advance(os::seconds(6));
        tltest::settle();
    }
    QStringList events() const {
        QStringList names;
        for (const auto& event : statistics_.events())
            names.append(event.name);
        return names;
    }
    // Taps "<button>" in the sheet or alert the page presents.
    static bool tapInAlert(os::ViewController* page, const QString& button) {
        os::AlertController* alert = nullptr;
        // The alert may be presented by a container instead of the page, so the search climbs from
        // parent to parent. A presented controller that is not an alert casts to null and the
        // climb goes on.
        for (os::ViewController* presenter = page; presenter && !alert; presenter = presenter->parentViewController())
            alert = qobject_cast<os::AlertController*>(presenter->presentedViewController());
        if (!alert)
            return false;
        const QList<os::AlertAction> actions = alert->actions();
        for (int i = 0; i < actions.size(); ++i) {
            // The title must match exactly, and the first match wins. With no such button nothing
            // is tapped and the result is false, so callers should check it.
            if (actions[i].title == button) {
                alert->tapAction(i);
                toolstest::drainEvents();
                return true;
            }
        }
        return false;
    }

    os::NavigationController* navigation_ = nullptr;
    // The scroll reports handed to the question pages made.
    QList<std::function<void(bool)>> questionScrolls_;
    // Holds one entry per share, each a list of items, while sharedFrom_ keeps only the page of
    // the latest share.
    QVariantList shared_;
    os::ViewController* sharedFrom_ = nullptr;
    tltest::PageRoutes savedRoutes_;
    os::RecordingUsageStatistics statistics_;
    // Must stay below statistics_: members are built in order of declaration and destroyed in
    // reverse, so the recorder exists for as long as it is the current instance.
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
};

}  // namespace studytest
