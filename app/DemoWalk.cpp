/*
 * Drives the real app offscreen against a demo school, from an empty data root through login, a
 * change of school, exams, threads, orders and downloads, and saves a numbered PNG of the screens
 * it reaches. runDemoWalk prepares the options, the manual clock and the application, then gives
 * control to Walk::run. The steps run in a fixed order, because later ones start from the root,
 * the login and the school that earlier ones left behind. Most steps share one pattern: tap or
 * push, waitFor a condition, settle the clock, shoot. A failed check throws WalkFailure, which
 * ends the walk with exit code 1 and keeps the pictures already saved.
 */
#include "app/DemoWalk.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLCJoinView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLExploreViewController.h"
#include "Controllers/Explore/TLPostReviewViewController.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Controllers/Explore/V9TLCIntroReviewsViewCell.h"
#include "Controllers/Explore/V9TLCIntroTitleCell.h"
#include "Controllers/Explore/V9TLCIntroViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Controllers/Enter/TLSearchBar.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "Controllers/Exam/TLTestpaperContentController.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Models/TLLessonData.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"
#include "Controllers/Explore/Lesson/V9TLDirectoryViewController.h"
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"
#include "Controllers/Explore/TLPlanIntroViewController.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLDownloadViews.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Download/TLDownloadCourseCell.h"
#include "Controllers/Download/TLDownloadLessonCell.h"
#include "Controllers/Download/TLDownloadStatusController.h"
#include "Controllers/Download/TLHandleDownloadListController.h"
#include "Controllers/Download/V9TLMyDownloadsViewController.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/Label.h"
#include "Controllers/Chat/TLCNotiViewController.h"
#include "Controllers/Login/TLEnterAccountController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Login/TLPhonePasswordController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Main/V9TLTabViewController.h"
#include "Controllers/Me/TLMyClassroomViewController.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Controllers/Me/V9TLMyCoursesViewController.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Me/TLNotiSettingViewController.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQViewController.h"
#include "Controllers/Thread/TLQuestionBaseController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Controllers/Pay/TLPayViewController.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Helpers/TLBuiltinSchool.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLMakerStatistics.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "ChatKit/QVMessageInputView.h"
#include "Models/TLCProjectData.h"
#include "Models/TLSiteRequest.h"
#include "app/AppDelegate.h"
#include "app/TolvaneOptions.h"
#include "os/foundation/Clock.h"
#include "os/foundation/UserDefaults.h"
#include "os/media/MediaPlayerView.h"
#include "os/purchase/LocalStore.h"
#include "os/purchase/ProductsRequest.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/CollectionView.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Real-time bound of one step (the demo school answers on loopback at once;
// this only ends a walk that is stuck, and leaves a web engine starting on a
// busy machine its time).
constexpr int kStepTimeoutMs = 60000;
// Longest time a HUD message stays (TLHUDView: at most 5 s), plus a margin.
constexpr double kSettleSeconds = 6.0;

// The demo school's student (see its account table), typed into the login page.
const QString kDemoUserName = QStringLiteral("user3@demo.school");
const QString kDemoUserPassword = QStringLiteral("demo1234");
// A number of no demo account, typed into the registration page.
const QString kSignUpNumber = QStringLiteral("13700001234");

// Where the demo school serves its second-generation school (server version
// "8.0.13"), relative to the school's address.
const QString kSecondGenerationPath = QStringLiteral("v9");
// The demo school's page that calls the app's native commands.
const QString kSchoolWebPagePath = QStringLiteral("web/native.html");
// A demo lesson's media playlist (its key in the school's scrambled form).
const QString kLessonPath = QStringLiteral("hls/lesson-1/hd/index.m3u8");
// The demo course whose lessons the walk caches.
constexpr const char* kDownloadCourse = "21";
// The demo school's course thread (course 1, thread 7), the reply the
// demo student writes under it and the question typed into the compose page.
const QString kThreadCourseId = QStringLiteral("1");
const QString kThreadId = QStringLiteral("7");
const QString kThreadReply = QStringLiteral("谢谢，三脚架一上就清楚了！");
const QString kComposeTitle = QStringLiteral("逆光人像怎么测光？");
const QString kComposeContent = QStringLiteral("逆光拍人像时脸总是发黑，应该对哪里测光？");

// A type of its own, so that the catch in runDemoWalk takes the walk's failures and lets other
// exceptions pass through as the program errors they are.
struct WalkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Unwinds from whatever depth it is called at, including the condition lambdas that waitFor runs,
// up to the catch in runDemoWalk. Being [[noreturn]], it lets callers use a pointer right after
// the check that called it, without an else branch.
[[noreturn]] void fail(const QString& text) { throw WalkFailure(text.toStdString()); }

// Qt::endl flushes, so a line appears as soon as its picture is saved and a long walk can be
// followed while it runs.
void print(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// A null object gives the word "nothing", so failure texts can be built straight from root() or
// frontmost(), which may both be null.
QString className(const QObject* object) {
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nothing");
}

// A picture with one colour only shows nothing.
bool isBlank(const QImage& image) {
    // A missing image counts as blank, which makes a snapshot or a video frame that does not exist
    // yet fail the same check. The test has to come before pixel(0, 0), which needs at least one
    // pixel.
    if (image.isNull())
        return true;
    // With 32 bits to a pixel, a scan line can be read as an array of QRgb. An indexed or 16-bit
    // image read that way would give wrong colours and run past the end of its lines.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        // Reads whole lines instead of calling pixel() for each point. The first pixel that
        // differs ends the search: one odd pixel at x = 5 of the top row returns after six
        // comparisons, while an 800 by 600 picture in one colour takes all 480000.
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

// The service endpoints the app would send to the maker's hosts go to the
// demo school instead (it serves them), unless the settings file named others.
void pointMakerServicesAt(const QUrl& school) {
    // Has to run after the options are applied and the standard defaults are reset, so that values
    // from the settings file are there to be respected, and before the application starts and
    // reads these keys.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    const QString address = school.toString();
    for (const QString& key : {TLNetAPIClient::kPushCloudBaseURLKey, kTLMakerStatisticsBaseURLKey,
                               kTLMakerOpenAPIBaseURLKey, kTLMakerSiteBaseURLKey}) {
        // A key that already holds a valid value keeps it, so a settings file can redirect one
        // service and leave the others to the demo school.
        if (!defaults.value(key).isValid())
            defaults.setValue(key, address);
    }
    defaults.synchronize();
}

// Keeps just the borrowed application, the folder, the school's address and the picture count.
// Login state, current root and open pages are not stored here: the steps read them from the app
// when they need them, so a step sees what the app really shows.
class Walk {
public:
    Walk(QDir shots, QUrl school) : m_shots(std::move(shots)), m_school(std::move(school)) {}

    // The order carries state. The first tabsOf logs in, walks the settings and logs out again, so
    // coursePages runs as a visitor. schoolEntry and enterSecondGeneration then change the school,
    // and the second tabsOf logs in without a logout, which leaves the demo student logged in for
    // the steps that follow. A step moved across one of these points would meet the wrong school
    // or the wrong login.
    void run(os::Application& application) {
        m_application = &application;
        firstLaunch();
        tabsOf<TLTabViewController>(QStringLiteral("first generation"), QString());
        coursePages();
        // Leaves the entry screen open in search mode. enterSecondGeneration types into that same
        // screen, so no step that navigates may come between the two.
        schoolEntry();
        enterSecondGeneration();
        tabsOf<V9TLTabViewController>(QStringLiteral("second generation"), QStringLiteral("v9-"));
        schoolWebPage();
        lesson();
        testpaper();
        homework();
        threadPages();
        threadLists();
        buyingAndSigningUp();
        introAndReviews();
        paying();
        studyLists();
        downloads();
        favourites();
        lessonDirectories();
    }

    // Counts pictures that were really saved. It stays valid after a failure, when runDemoWalk
    // reports how far the walk came.
    int written() const { return m_number; }

private:
    // Null while there is no AppDelegate or no window. root() and frontmost() pass that null on,
    // so that conditions can poll them before a screen exists.
    os::Window* window() const {
        AppDelegate* delegate = AppDelegate::current();
        return delegate ? delegate->window() : nullptr;
    }

    os::ViewController* root() const {
        os::Window* w = window();
        return w ? w->rootViewController() : nullptr;
    }

    // Null when the root is of another class, which is how tabsOf notices a change of root: the
    // cast keeps failing until the tab bar of the expected generation has replaced the previous
    // root.
    template <class T>
    T* rootAs() const {
        return dynamic_cast<T*>(root());
    }

    // The controller shown on top of the root (a presented one, else the root).
    os::ViewController* frontmost() const {
        os::ViewController* r = root();
        return r ? r->frontmostPresentedViewController() : nullptr;
    }

    // The text of the HUD message on screen, if any (a spinner's status is
    // no message).
    static QString hudMessage() {
        // The HUD is looked up afresh in the window TLHUDView would use now. An empty result
        // stands for three cases that waitFor treats alike: no HUD, a hidden one, and a spinner.
        os::Window* hudWindow = TLHUDView::chooseWindow();
        os::ProgressHUD* hud = hudWindow ? os::ProgressHUD::HUDForView(hudWindow) : nullptr;
        if (!hud || !hud->isShowing() || hud->mode() == os::ProgressHUD::Mode::Indeterminate)
            return {};
        return hud->labelText();
    }

    // Processes events until `condition` holds; a step that never gets there
    // ends the walk, and so does a message of the app's (its errors) when
    // `messageFails`: a school that cannot be entered says so in the HUD.
    void waitFor(const QString& what, const std::function<bool()>& condition, bool messageFails = false) {
        // Measures real time on purpose. The app's own clock is manual during the walk and this
        // loop does not advance it, so a limit measured by that clock would never be reached.
        QElapsedTimer elapsed;
        elapsed.start();
        // The condition is tested before the message and the time limit, so a step whose goal is
        // already reached passes even while a message is still on screen. It runs again on each
        // round, so a condition has to be cheap and bear repetition; one that starts work must
        // guard against starting it twice, as the probe in paying() does.
        while (!condition()) {
            if (const QString message = hudMessage(); messageFails && !message.isEmpty())
                fail(QStringLiteral("%1 did not happen: the app says \"%2\"").arg(what, message));
            if (elapsed.elapsed() > kStepTimeoutMs)
                fail(QStringLiteral("%1 did not happen within %2 s (the window shows %3)")
                         .arg(what)
                         .arg(kStepTimeoutMs / 1000)
                         .arg(className(frontmost())));
            // Waits for at most about 20 ms of events at a time, so that the condition and the
            // time limit are looked at often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // No exec() loop runs here, and processEvents() leaves deferred deletes of this level
            // undelivered. Without this call, controllers released with deleteLater() would pile
            // up and stay alive through the walk.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Lets pending events run and the HUD's messages time out, so that the
    // picture shows the screen as it stays.
    void settle() {
        // Sixty steps of 0.1 s move the app's clock by 6 s, one second more than the longest HUD
        // message. Small steps with events handled in between let a timer that starts another
        // timer run in its proper order; a single jump of 6 s would fire them without the work
        // that belongs between them.
        for (int step = 0; step < int(kSettleSeconds * 10); ++step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            os::clock::advance(os::seconds(0.1));
        }
        // Handles what the last advance of the clock set off, which the loop itself would leave
        // waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The file number is one above the count, padded to at least two digits: the first picture
    // named "first-launch" becomes "01-first-launch.png", and the twelfth one starts with "12-". A
    // folder listing sorted by name therefore follows the walk.
    void shoot(const QString& name, const QString& what) {
        const QString file = QStringLiteral("%1-%2.png").arg(m_number + 1, 2, 10, QLatin1Char('0')).arg(name);
        const QImage picture = m_application->snapshotScreen();
        // Checked before saving, so that a blank screen leaves no file behind and the walk ends
        // with the name of the screen that stayed empty.
        if (isBlank(picture))
            fail(QStringLiteral("%1: the screen is blank").arg(what));
        const QString path = m_shots.filePath(file);
        if (!picture.save(path, "PNG"))
            fail(QStringLiteral("%1: cannot write %2").arg(what, path));
        // Raised after the save has worked, so a failed picture uses up no number and is not
        // counted by written().
        ++m_number;
        print(QStringLiteral("%1  %2").arg(file, what));
    }

    // ---- First launch ----

    void firstLaunch() {
        // The start-up has run: on a fresh data root the intro host is the
        // root, with the launch view over it, while the built-in school is
        // checked.
        os::ViewController* intro = root();
        // Read at once, without waitFor: waiting handles events, and with them the answer to the
        // school check that moves the app on from the intro host. The class is compared by its
        // name in the meta object.
        if (!intro || !intro->inherits("TLIntroImgViewController"))
            fail(QStringLiteral("first launch: the root is %1, not the intro host").arg(className(intro)));
        shoot(QStringLiteral("first-launch"), QStringLiteral("first launch: the intro host under the launch view"));
    }

    // ---- The tabs ----

    template <class Tabs>
    void tabsOf(const QString& generation, const QString& prefix) {
        // An appeared tab bar with nothing presented over it means the change of root is finished
        // and taps will reach the bar. Messages end this wait, because a school that cannot be
        // entered is reported in the HUD and would otherwise cost the full time limit.
        waitFor(
            QStringLiteral("the %1 tab bar as the root").arg(generation),
            [this] {
                Tabs* tabs = rootAs<Tabs>();
                return tabs && tabs->isAppeared() && !tabs->presentedViewController();
            },
            true);
        // Fetched again because the pointer in the condition was local to it. The type is certain
        // here, since the wait above has just seen it.
        Tabs* tabs = rootAs<Tabs>();
        waitFor(QStringLiteral("the %1 explore tab's posters and columns").arg(generation),
                [tabs] { return exploreFilled(tabs); });
        settle();
        // The pictures that follow are named by tab, so a bar that opens elsewhere would put the
        // explore name on another page.
        if (tabs->selectedIndex() != 0)
            fail(QStringLiteral("%1: the tab bar opened on tab %2, not the explore tab")
                     .arg(generation)
                     .arg(tabs->selectedIndex()));
        shoot(prefix + QStringLiteral("explore"), QStringLiteral("%1: explore tab").arg(generation));

        // The empty prefix marks the first generation and decides more than the file names: it
        // also turns on the login gate check, the picture of the filled-in login page and the
        // settings pages.
        if (prefix.isEmpty()) {
            // Nobody is logged in: the Me tab asks for a login first.
            tapTab(tabs, 1);
            waitFor(QStringLiteral("the login page over the tab bar"), [this] {
                auto* navigation = dynamic_cast<os::NavigationController*>(frontmost());
                return navigation && dynamic_cast<TLMLoginViewController*>(navigation->topViewController()) &&
                       navigation->isAppeared();
            });
            // The gate has to stop the tap before the selection changes. If the index has moved
            // from 0, the Me tab was opened for a visitor behind the login page.
            if (tabs->selectedIndex() != 0)
                fail(QStringLiteral("%1: the login gate let tab %2 through").arg(generation).arg(tabs->selectedIndex()));
            settle();
            shoot(QStringLiteral("login-gate"), QStringLiteral("%1: login gate of the Me tab").arg(generation));
        }

        // In the first generation the login page is already up from the gate check. In the second
        // it is not, and logIn taps the Me tab itself to bring it up.
        logIn(tabs, prefix.isEmpty());
        const char* names[] = {"me", "downloads", "settings"};
        const char* titles[] = {"Me tab", "downloads tab", "settings tab"};
        // Starts at 1 because the explore tab is pictured already; the name arrays are read at
        // index - 1, so tab 1 is names[0], "me". The loop ends on tab 3, and settingsPages relies
        // on finding that tab selected.
        for (int index = 1; index <= 3; ++index) {
            tapTab(tabs, index);
            waitFor(QStringLiteral("%1 of the %2").arg(QLatin1String(titles[index - 1]), generation),
                    [tabs, index] {
                        os::ViewController* tab = tabs->selectedViewController();
                        return tabs->selectedIndex() == index && tab && tab->isAppeared();
                    });
            settle();
            shoot(prefix + QLatin1String(names[index - 1]),
                  QStringLiteral("%1: %2").arg(generation, QLatin1String(titles[index - 1])));
        }
        if (prefix.isEmpty())
            settingsPages(tabs);
    }

    // The explore tab shows the school's posters and its columns with their items.
    static bool exploreFilled(os::TabBarController* tabs) {
        // Takes the common base class, so one function serves both tab bars and the page inside
        // decides which test applies. A page that is neither kind gives false, which keeps waitFor
        // polling.
        const QList<os::ViewController*> controllers = tabs->viewControllers();
        auto* navigation = controllers.isEmpty() ? nullptr : dynamic_cast<os::NavigationController*>(controllers[0]);
        os::ViewController* page = navigation ? navigation->topViewController() : nullptr;
        if (auto* first = dynamic_cast<TLExploreViewController*>(page))
            return !first->bannersData().isEmpty() && !first->channals().isEmpty();
        // A column that has arrived without content does not count. One column with a course or a
        // classroom is enough, next to at least one poster: with columns A (empty) and B (two
        // courses) the result is true.
        if (auto* second = dynamic_cast<V9TLExploreViewController*>(page)) {
            const auto& columns = second->categories();
            return !second->bannersData().isEmpty() &&
                   std::any_of(columns.begin(), columns.end(), [second](const auto& column) {
                       return !second->coursesOfColumn(column->title).isEmpty() ||
                              !second->classroomsOfColumn(column->title).isEmpty();
                   });
        }
        return false;
    }

    // ---- The settings tab's pages ----

    // From the logged-in settings tab: the notification settings, a coin
    // purchase at the school's store, then the logout and the page logged out.
    void settingsPages(os::TabBarController* tabs) {
        // Relies on the caller having left the settings tab selected, with the settings page on
        // top of its stack.
        auto* navigation = dynamic_cast<os::NavigationController*>(tabs->selectedViewController());
        auto* page = navigation ? dynamic_cast<TLMSettingsViewController*>(navigation->topViewController()) : nullptr;
        if (!page)
            fail(QStringLiteral("the settings tab does not show the settings page"));

        tapRow(page, 0, TLMSettingsViewController::NotificationRow);
        waitFor(QStringLiteral("the notification settings"), [navigation] {
            auto* noti = dynamic_cast<TLNotiSettingViewController*>(navigation->topViewController());
            return noti && noti->isAppeared();
        });
        settle();
        shoot(QStringLiteral("noti-settings"), QStringLiteral("settings: new-message notification settings"));
        navigation->popViewControllerAnimated(false);
        // Compares with the page found at the start, since the rest of this step goes on using
        // that pointer for the coin row and the logout button.
        waitFor(QStringLiteral("the settings page again"), [navigation, page] {
            return navigation->topViewController() == page && page->isAppeared();
        });

        // A store without the coin pack is not a failure: the purchase picture is left out and the
        // walk goes on, with file numbers that close the gap.
        if (storeSellsCoins())
            purchase(page);

        // The button may be null, as it is on the page of a visitor, so it is tested before the
        // tap.
        if (!page->logoutButton() || !os::synth::tap(page->logoutButton()))
            fail(QStringLiteral("settings: the logout button cannot be tapped"));
        tapAlertButton(QStringLiteral("退出登录"), QStringLiteral("确定"));
        // Waits for the jump to the explore tab that follows the logout. Selecting the settings
        // tab earlier would be undone by that jump.
        waitFor(QStringLiteral("the explore tab after the logout"), [tabs] { return tabs->selectedIndex() == 0; });
        // The login gate stands before a tapped tab: the page is chosen as code does.
        tabs->setSelectedIndex(3);
        waitFor(QStringLiteral("the settings page logged out"),
                [page] { return page->isAppeared() && !page->userData() && !page->logoutButton(); });
        settle();
        shoot(QStringLiteral("settings-logged-out"), QStringLiteral("settings: logged out"));
    }

    // Whether the store the app is set up with sells the coin pack.
    bool storeSellsCoins() {
        // An empty address means that no store was set up, so no request is sent and a line in the
        // output explains why the picture is absent.
        if (os::LocalPaymentQueue::storeBaseURL().isEmpty()) {
            print(QStringLiteral("(no store is set up: the coin purchase is not pictured)"));
            return false;
        }
        // Three states: no value while the request runs, then true or false. The handlers hold the
        // value jointly with this method, so an answer that comes late still has somewhere to go.
        auto answer = std::make_shared<std::optional<bool>>();
        os::ProductsRequest request({TLMSettingsViewController::kCoinProductIdentifier});
        request.setResponseHandler([answer](const os::ProductsResponse& response) {
            *answer = std::any_of(response.products.begin(), response.products.end(), [](const os::Product& p) {
                return p.productIdentifier == TLMSettingsViewController::kCoinProductIdentifier;
            });
        });
        // A failed request counts the same as a store that does not sell the pack, so a store that
        // is down skips the purchase and does not end the walk.
        request.setFailureHandler([answer](const os::Error&) { *answer = false; });
        request.start();
        waitFor(QStringLiteral("the store's products"), [answer] { return answer->has_value(); });
        if (!**answer)
            print(QStringLiteral("(the school's store does not sell the coin pack: the coin purchase is not pictured)"));
        return **answer;
    }

    // The coin row, "购买" in the store's confirmation, and the school's answer.
    void purchase(TLMSettingsViewController* page) {
        // The confirmation alert belongs to the local store, not to the general queue interface,
        // so the walk can press its button only when this cast succeeds.
        auto* store = dynamic_cast<os::LocalPaymentQueue*>(&os::PaymentQueue::defaultQueue());
        if (!store)
            fail(QStringLiteral("purchase: the app's payment queue is not the local store"));
        tapRow(page, 0, TLMSettingsViewController::CoinsRow);
        waitFor(QStringLiteral("the store's confirmation"), [store] { return store->confirmationAlert(); });
        // Chosen by position: index 1 is the buying action of the confirmation.
        store->confirmationAlert()->tapAction(1);
        // Accepts an alert with any title that is not empty. Waiting for the success title alone
        // would turn a refused purchase into a timeout; this way the next check can report what
        // the school said.
        waitFor(QStringLiteral("the purchase result"), [this] {
            auto* alert = dynamic_cast<os::AlertController*>(frontmost());
            return alert && alert->isAppeared() && !alert->alertTitle().isEmpty();
        });
        auto* result = dynamic_cast<os::AlertController*>(frontmost());
        if (result->alertTitle() != QStringLiteral("支付成功"))
            fail(QStringLiteral("purchase: the school answered \"%1\" (%2)").arg(result->alertTitle(), result->message()));
        settle();
        shoot(QStringLiteral("purchase-result"), QStringLiteral("settings: coins bought at the school's store"));
        // Closes the result alert, so that the page is frontmost again and the logout can put up
        // its own alert.
        tapAlertButton(QStringLiteral("支付成功"), QStringLiteral("确定"));
    }

    void tapRow(TLMSettingsViewController* page, int section, int row) {
        os::TableView* table = page->tableView();
        // Cells are made by the layout, so it is forced before a cell is asked for. A row that
        // still has no cell ends the walk in the check below.
        table->layoutIfNeeded();
        os::View* cell = table->cellForRowAtIndexPath(os::IndexPath::forRow(row, section));
        if (!cell || !os::synth::tap(cell))
            fail(QStringLiteral("settings: row %1 of section %2 cannot be tapped").arg(row).arg(section));
        // Delivers what the tap has posted before the caller starts to look for its effect.
        QCoreApplication::processEvents();
    }

    // The button of the alert with that title, once it shows.
    void tapAlertButton(const QString& alertTitle, const QString& button) {
        // Filled in by the condition through a reference. When waitFor returns, it holds the alert
        // that matched on the last round.
        os::AlertController* alert = nullptr;
        // The title has to be equal, not just contained. An empty title matches an alert without
        // one, which buyingAndSigningUp uses for the visitor's question.
        waitFor(QStringLiteral("the alert \"%1\"").arg(alertTitle), [this, &alert, &alertTitle] {
            alert = dynamic_cast<os::AlertController*>(frontmost());
            return alert && alert->isAppeared() && alert->alertTitle() == alertTitle;
        });
        const QList<os::AlertAction> actions = alert->actions();
        for (int index = 0; index < actions.size(); ++index) {
            if (actions[index].title == button) {
                // Returns straight after the tap: the action may take the alert down, and the loop
                // must not go on working with it.
                alert->tapAction(index);
                QCoreApplication::processEvents();
                return;
            }
        }
        fail(QStringLiteral("the alert \"%1\" has no button \"%2\"").arg(alertTitle, button));
    }

    // A finger on the tab's slot in the bar, as a user selects it.
    void tapTab(os::TabBarController* tabs, int index) {
        // Goes through the bar's own slot for the controller, so the login gate in front of a tap
        // takes part. setSelectedIndex would go past the gate, which is what settingsPages uses it
        // for.
        const QList<os::ViewController*> controllers = tabs->viewControllers();
        if (index >= controllers.size())
            fail(QStringLiteral("the tab bar has %1 tabs, no tab %2").arg(controllers.size()).arg(index));
        os::View* slot = tabs->tabBar()->viewForItem(controllers[index]->tabBarItem());
        if (!slot || !os::synth::tap(slot))
            fail(QStringLiteral("tab %1 cannot be tapped").arg(index));
        QCoreApplication::processEvents();
    }

    // The login page on top of the tab bar, null when none is shown.
    TLMLoginViewController* loginPage() const {
        // An unfinished presentation gives null as well, so the fields are not typed into while
        // the page is still on its way in.
        auto* navigation = dynamic_cast<os::NavigationController*>(frontmost());
        return navigation && navigation->isAppeared()
                   ? dynamic_cast<TLMLoginViewController*>(navigation->topViewController())
                   : nullptr;
    }

    // The demo student logs in through the login page, which the Me tab's
    // login gate brings up (unless it is up already), with a picture of the
    // page filled in when asked.
    void logIn(os::TabBarController* tabs, bool picture) {
        if (!loginPage())
            tapTab(tabs, 1);
        waitFor(QStringLiteral("the login page"), [this] { return loginPage() != nullptr; });
        TLMLoginViewController* login = loginPage();
        // The fields are handled in order, name and then password. Each takes the focus before its
        // text goes in, as it would under a user's finger, and a refusal of either call ends the
        // walk.
        for (const auto& [field, text] : {std::pair{login->nameTextField(), kDemoUserName},
                                          std::pair{login->passwordTextField(), kDemoUserPassword}}) {
            if (!field->becomeFirstResponder() || !field->insertText(text))
                fail(QStringLiteral("login page: a field refused the demo student's account"));
        }
        login->passwordTextField()->resignFirstResponder();
        // The button follows the state of the two fields. Testing it here names the form as the
        // cause, where a tap on a button that is off would end in a wait that runs out.
        if (!login->loginButton()->enabled())
            fail(QStringLiteral("login page: the login button stays off with both fields filled in"));
        if (picture) {
            settle();
            shoot(QStringLiteral("login-filled"), QStringLiteral("login page filled in"));
        }
        if (!os::synth::tap(login->loginButton()))
            fail(QStringLiteral("login page: the login button cannot be tapped"));
        // Both halves are needed: the login has to be stored, and the login page has to be gone
        // from the tab bar, or the next tab tap would land under it. Wrong account data shows up
        // as a HUD message, which ends the wait early.
        waitFor(
            QStringLiteral("the demo student's login"),
            [tabs] { return !TLTools::shouldLoginFirstByPresentingView(false) && !tabs->presentedViewController(); },
            true);
    }

    // ---- School entry ----

    TLEnterViewController* entryScreen() const {
        // Gives the screen even before it has appeared; schoolEntry tests isAppeared() itself.
        // Null means that something else is in front.
        auto* navigation = dynamic_cast<os::NavigationController*>(frontmost());
        return navigation ? dynamic_cast<TLEnterViewController*>(navigation->topViewController()) : nullptr;
    }

    void schoolEntry() {
        // Logged out, the login page's choose-school action leads to it.
        TLConfig* config = TLConfig::sharedConfig();
        // The way to the entry screen starts at the login gate, and the gate stops visitors alone.
        // The logout makes sure of that state, whatever the steps before have left.
        TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
        auto* tabs = rootAs<os::TabBarController>();
        tapTab(tabs, 1);
        TLMLoginViewController* login = nullptr;
        waitFor(QStringLiteral("the login page after the logout"), [this, &login] {
            auto* navigation = dynamic_cast<os::NavigationController*>(frontmost());
            login = navigation ? dynamic_cast<TLMLoginViewController*>(navigation->topViewController()) : nullptr;
            return login && navigation->isAppeared();
        });
        // Calls the button's action directly, where most steps tap the control itself.
        login->chooseSchoolButtonClick();
        waitFor(QStringLiteral("the school entry screen"), [this] {
            TLEnterViewController* entry = entryScreen();
            return entry && entry->isAppeared();
        });
        settle();
        shoot(QStringLiteral("school-entry"), QStringLiteral("school entry: history and the search field"));

        // Search mode: the directory's schools for a keyword.
        TLEnterViewController* entry = entryScreen();
        if (!os::synth::tap(entry->searchButton()))
            fail(QStringLiteral("school entry: the search field cannot be tapped"));
        // The top search bar may be null until search mode has begun, so it is tested before its
        // field. The focus on the field shows that the screen is ready for typing.
        waitFor(QStringLiteral("the search mode of the school entry screen"),
                [entry] { return entry->topSearchBar() && entry->topSearchBar()->textField()->isFirstResponder(); });
        type(entry, QStringLiteral("网校"));
        waitFor(QStringLiteral("the directory's schools"), [entry] { return !entry->searchResultArray().isEmpty(); });
        settle();
        shoot(QStringLiteral("school-search"), QStringLiteral("school entry: search mode with the directory's schools"));
    }

    // ---- The course pages ----

    // From the first generation's explore tab: a course set, a plan with its
    // sibling plans and its services panel, and a classroom.
    void coursePages() {
        auto* tabs = rootAs<os::TabBarController>();
        if (!tabs)
            fail(QStringLiteral("course pages: the root is not a tab bar"));
        tapTab(tabs, 0);
        auto* navigation = dynamic_cast<os::NavigationController*>(tabs->selectedViewController());
        if (!navigation)
            fail(QStringLiteral("course pages: the explore tab has no navigation stack"));

        auto* courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
        navigation->pushViewController(courseSet, false);
        // The tests go from the outside in, and each protects the next: the data first, then the
        // intro page, which is null until it is made, then its rows.
        waitFor(QStringLiteral("the course set's page"), [courseSet] {
            return courseSet->courseSetData() && courseSet->introViewController() &&
                   !courseSet->introViewController()->cellArray().isEmpty();
        });
        settle();
        shoot(QStringLiteral("course-set"), QStringLiteral("course page of a course set"));
        // Each page of this step is popped before the next is pushed, so every picture shows a
        // page directly above the explore tab.
        navigation->popToRootViewControllerAnimated(false);

        // The course set's plans: one opens with the others as its siblings.
        auto plans = std::make_shared<std::optional<QList<std::shared_ptr<TLCProjectData>>>>();
        // An empty optional means that no answer has come. A failed request is stored as an empty
        // list, so it ends the wait too and is then reported by the count below.
        TLCProjectData::requestCourseProjectsById(QStringLiteral("1"), QString(), [plans](auto list, auto) {
            *plans = list.value_or(QList<std::shared_ptr<TLCProjectData>>());
        });
        waitFor(QStringLiteral("the course set's plans"), [plans] { return plans->has_value(); });
        QList<std::shared_ptr<TLCProjectData>> siblings = **plans;
        // The picture is about sibling plans, and one plan alone has none to show.
        if (siblings.size() < 2)
            fail(QStringLiteral("course pages: the course set has %1 plans, not several").arg(siblings.size()));
        const auto withServices = std::find_if(siblings.begin(), siblings.end(),
                                               [](const auto& plan) { return plan && !plan->services.isEmpty(); });
        // The first plan with services is preferred, because the services panel is pictured next.
        // The shared pointer is copied out here, before removeAll changes the list and makes the
        // iterator useless.
        const std::shared_ptr<TLCProjectData> plan = withServices != siblings.end() ? *withServices : siblings.first();
        // The page takes the plan and its siblings separately. With plans A, B and C, where B is
        // the first to have services, B is opened and A and C remain as siblings.
        siblings.removeAll(plan);
        auto* planPage = TLCourseViewController::initWithCProjectData(plan, siblings);
        navigation->pushViewController(planPage, false);
        waitFor(QStringLiteral("the plan's page"), [planPage] {
            TLCIntroViewController* intro = planPage->introViewController();
            return intro && intro->projectInfoData() && planPage->trialTask();
        });
        settle();
        shoot(QStringLiteral("plan"), QStringLiteral("course page of a plan with its sibling plans"));

        TLCIntroViewController* intro = planPage->introViewController();
        const QList<os::TableViewCell*> rows = intro->cellArray();
        // The row's position depends on what else the plan shows, so it is looked up by the cell
        // and not fixed. The cast gives both sides of the comparison the same pointer type.
        const auto serviceRow = std::find(rows.begin(), rows.end(), static_cast<os::TableViewCell*>(intro->serviceCell()));
        if (serviceRow == rows.end())
            fail(QStringLiteral("course pages: the plan shows no services row"));
        // The distance from the start of the list is the row in section 0: a services cell that is
        // fourth in the list gives row 3.
        intro->didSelectRowAtIndexPath(intro->tableView(), os::IndexPath{0, int(serviceRow - rows.begin())});
        waitFor(QStringLiteral("the services panel"), [] { return TLModelPresentViewManager::presenter().isPresented(); });
        settle();
        shoot(QStringLiteral("services-panel"), QStringLiteral("the plan's services panel"));
        // The panel belongs to the shared presenter and not to the navigation stack, so popping
        // the page would not take it down.
        TLModelPresentViewManager::presenter().dismiss(false);
        navigation->popToRootViewControllerAnimated(false);

        // Carries nothing but the identifier. The page fetches the classroom itself, which is why
        // the wait below asks for its classroomData().
        auto record = std::make_shared<TLClassroomData>();
        record->classroomIdentifier = QStringLiteral("1");
        auto* classroom = TLCourseViewController::initWithClassroomData(record);
        navigation->pushViewController(classroom, false);
        waitFor(QStringLiteral("the classroom's page"), [classroom] {
            return classroom->introViewController() && classroom->introViewController()->classroomData();
        });
        settle();
        shoot(QStringLiteral("classroom"), QStringLiteral("course page of a classroom"));
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- A school web page ----

    // The demo school's page with the native commands, in a web host pushed
    // on the explore tab as the app's screens open school pages.
    void schoolWebPage() {
        auto* tabs = rootAs<os::TabBarController>();
        if (!tabs)
            fail(QStringLiteral("school web page: the root is not a tab bar"));
        tapTab(tabs, 0);
        auto* navigation = dynamic_cast<os::NavigationController*>(tabs->selectedViewController());
        if (!navigation)
            fail(QStringLiteral("school web page: the explore tab has no navigation stack"));
        pushSchoolWebPage(navigation, QStringLiteral("school web page"));
        // The page stays on the stack after its picture. lesson() pushes the player above it, and
        // exploreStack() clears both when testpaper() begins.
        settle();
        shoot(QStringLiteral("web-page"), QStringLiteral("a school web page with the native commands"));
    }

    // The school's page with the native commands pushed on `navigation`, once
    // it has loaded and shows its title.
    TLBaseWebviewController* pushSchoolWebPage(os::NavigationController* navigation, const QString& what) {
        // The path is relative, so it follows the rules for resolving URLs: it replaces whatever
        // stands after the last slash of the school's path.
        auto* host = new TLBaseWebviewController(m_school.resolved(QUrl(kSchoolWebPagePath)).toString());
        // Connected before the push, so that a load which finishes quickly is not missed. The host
        // is the context object, so the connection ends with it.
        auto loaded = std::make_shared<std::optional<bool>>();
        QObject::connect(host, &os::web::HybridViewController::loadFinished, host,
                         [loaded](bool ok) { *loaded = ok; });
        navigation->pushViewController(host, false);
        // Waits for either outcome. A page that fails to load is reported as such just below,
        // without using up the time limit.
        waitFor(QStringLiteral("the school's web page"), [loaded] { return loaded->has_value(); });
        if (!**loaded)
            fail(QStringLiteral("%1: %2 did not load").arg(what, kSchoolWebPagePath));
        // The title can arrive after the load has finished, so it gets a wait of its own.
        waitFor(QStringLiteral("the web page's title"), [host] { return !host->title().isEmpty(); });
        return host;
    }

    // ---- A lesson ----

    // A demo lesson in the full-screen player, pushed on the explore tab as
    // a replay opens; the picture shows its first frame.
    void lesson() {
        auto* tabs = rootAs<os::TabBarController>();
        if (!tabs)
            fail(QStringLiteral("lesson: the root is not a tab bar"));
        tapTab(tabs, 0);
        auto* navigation = dynamic_cast<os::NavigationController*>(tabs->selectedViewController());
        if (!navigation)
            fail(QStringLiteral("lesson: the explore tab has no navigation stack"));
        auto* page = new TLVideoPlayerController(m_school.resolved(QUrl(kLessonPath)).toString());
        navigation->pushViewController(page, false);
        waitFor(QStringLiteral("the lesson's first frame"), [page] {
            // A player error is thrown from inside the condition, which ends the walk at once with
            // the player's own text.
            if (const QString error = page->playerView()->errorText(); !error.isEmpty())
                fail(QStringLiteral("lesson: the player says \"%1\"").arg(error));
            // libmpv draws black until the first picture is decoded.
            os::MediaPlayer* player = page->playerView()->player();
            // The player may not exist yet, and its early frames are one colour. isBlank() takes
            // both a null and a plain frame as not ready.
            return player && !isBlank(player->view()->frameImage());
        });
        // No settle() comes before this picture, unlike in most steps: it handles events for a
        // while, and playback could move on from the first frame.
        shoot(QStringLiteral("lesson"), QStringLiteral("a demo lesson's first frame in the player"));
    }

    // ---- Testpapers and homework (logged in) ----

    // The explore tab's navigation stack, back at its root.
    os::NavigationController* exploreStack(const QString& what) {
        // The common starting point of the later steps: it selects the explore tab whichever tab
        // was left selected, and drops pages that an earlier step left on its stack.
        auto* tabs = rootAs<os::TabBarController>();
        if (!tabs)
            fail(QStringLiteral("%1: the root is not a tab bar").arg(what));
        tapTab(tabs, 0);
        auto* navigation = dynamic_cast<os::NavigationController*>(tabs->selectedViewController());
        if (!navigation)
            fail(QStringLiteral("%1: the explore tab has no navigation stack").arg(what));
        navigation->popToRootViewControllerAnimated(false);
        return navigation;
    }

    template <class T>
    T* topOf(os::NavigationController* navigation) const {
        // Accepts a null stack and gives null for a page of another class, so it can be polled
        // while a stack is still changing.
        return navigation ? dynamic_cast<T*>(navigation->topViewController()) : nullptr;
    }

    // The demo paper as the lesson directory opens it: its information page
    // presented in a container; then taken with its timer, handed in, its
    // result and analysis.
    void testpaper() {
        os::NavigationController* explore = exploreStack(QStringLiteral("testpaper"));
        // Stands in for the row of a lesson directory with just the title and two identifiers; the
        // information page loads the paper's details itself.
        auto lessonData = std::make_shared<TLLessonData>();
        lessonData->title = QStringLiteral("第一单元测验");
        lessonData->mediaId = QStringLiteral("301");
        lessonData->internalBaseClassIdentifier = QStringLiteral("601");
        auto* info = new TLTestpaperInfoController(lessonData);
        explore->presentViewController(new os::NavigationController(info), false);
        // The data alone is not enough: the tool bar with the start button stays hidden until the
        // page is ready, and the next action taps that button.
        waitFor(QStringLiteral("the testpaper's information"),
                [info] { return info->testpaperInfo() && !info->toolBarView()->isHidden(); }, true);
        settle();
        shoot(QStringLiteral("testpaper-info"), QStringLiteral("testpaper information page"));

        if (!os::synth::tap(info->enterTP()))
            fail(QStringLiteral("testpaper: the start button cannot be tapped"));
        // Read directly after the tap, without a wait, so the pager has to be on top of the
        // frontmost stack by the time the tap returns.
        auto* flow = dynamic_cast<os::NavigationController*>(frontmost());
        auto* pager = flow ? topOf<TLTestpaperContentController>(flow) : nullptr;
        if (!pager)
            fail(QStringLiteral("testpaper: the start button opened %1").arg(className(frontmost())));
        // The timer is tested as well as the questions, because the picture is meant to show it
        // running.
        waitFor(QStringLiteral("the paper's questions"), [pager] { return pager->contentsData() && pager->timeLeft(); },
                true);
        settle();
        shoot(QStringLiteral("testpaper-question"), QStringLiteral("a testpaper question with the timer"));

        pager->answerSheetItem()->trigger();
        auto* sheet = topOf<TLTPAnswerSheetController>(flow);
        if (!sheet)
            fail(QStringLiteral("testpaper: the answer sheet did not open"));
        settle();
        shoot(QStringLiteral("testpaper-answer-sheet"), QStringLiteral("the testpaper's answer sheet"));

        sheet->submitItem()->trigger();
        // The result page takes the answer sheet's place in the same stack, so the top is looked
        // up again on each round. The analysis entry has to be visible too, since the analysis is
        // opened next.
        waitFor(QStringLiteral("the testpaper's result"), [this, flow] {
            auto* result = topOf<TLTPResultController>(flow);
            return result && result->paperResultsData() && !result->seeAnalysisView()->isHidden();
        }, true);
        settle();
        shoot(QStringLiteral("testpaper-result"), QStringLiteral("the testpaper's result"));

        topOf<TLTPResultController>(flow)->showAnalysis();
        // The analysis uses the same class as the question pager. That is not ambiguous, because
        // the result page was on top until showAnalysis() ran, so a pager on top can only be the
        // one it opened.
        waitFor(QStringLiteral("the testpaper's analysis"),
                [this, flow] { return topOf<TLTestpaperContentController>(flow) != nullptr; });
        settle();
        shoot(QStringLiteral("testpaper-analysis"), QStringLiteral("the testpaper's analysis"));
        // Two dismissals, from the inside out: the container of the paper first, then whatever
        // explore still presents. A container left up would be what frontmost() finds in the later
        // steps.
        flow->dismissViewControllerAnimated(false);
        explore->dismissViewControllerAnimated(false);
        settle();
    }

    // The demo homework as the lesson popover opens it: its description,
    // a question, and its result after handing in.
    void homework() {
        os::NavigationController* explore = exploreStack(QStringLiteral("homework"));
        std::shared_ptr<V9TLDescriptionData> description;
        // Kept apart from the description because a null description is an answer too: the wait
        // ends on the flag, and the check after it reports a school that has no such homework.
        bool loaded = false;
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(
            QStringLiteral("601"), 0, [&](std::shared_ptr<V9TLDescriptionData> d, std::optional<os::Error>) {
                description = d;
                loaded = true;
            });
        waitFor(QStringLiteral("the homework's description"), [&loaded] { return loaded; });
        if (!description)
            fail(QStringLiteral("homework: the school has no description of lesson 601's homework"));
        auto* page = new V9TLHEDescriptionController(description, 0);
        explore->pushViewController(page, false);
        settle();
        shoot(QStringLiteral("homework-description"), QStringLiteral("homework description page"));

        if (!os::synth::tap(page->enterButton()))
            fail(QStringLiteral("homework: the start button cannot be tapped"));
        // The questions open on the explore stack itself, where the testpaper is looked up in the
        // frontmost container.
        auto* answering = topOf<TLHEContentController>(explore);
        if (!answering)
            fail(QStringLiteral("homework: the start button opened %1").arg(className(explore->topViewController())));
        waitFor(QStringLiteral("the homework's questions"), [answering] { return !answering->questions().isEmpty(); },
                true);
        settle();
        shoot(QStringLiteral("homework-question"), QStringLiteral("a homework question"));

        answering->answerCardButtonClick();
        auto* sheet = topOf<TLTPAnswerSheetController>(explore);
        // The sheet class is the one the testpaper uses, and its submit item may be null, so both
        // are tested before the item is triggered.
        if (!sheet || !sheet->submitItem())
            fail(QStringLiteral("homework: the answer sheet did not open"));
        sheet->submitItem()->trigger();
        waitFor(QStringLiteral("the homework's result"), [this, explore] {
            auto* result = topOf<TLHEResultController>(explore);
            return result && result->resultData();
        }, true);
        settle();
        shoot(QStringLiteral("homework-result"), QStringLiteral("the homework's result"));
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- Threads and notices (logged in) ----

    // The page calls a native command as its buttons do (native.html's callNative).
    void callFromPage(TLBaseWebviewController* host, const QString& id, const QString& command,
                      const QJsonArray& arguments) {
        // JSON text is valid as a script literal, so quotes and Chinese text need no escaping by
        // hand. apply() spreads the array: ["create","startAppView",[...]] becomes
        // callNative("create", "startAppView", [...]). The closing "true" gives the script a plain
        // value, whatever callNative returns.
        const QJsonArray call{id, command, arguments};
        host->evaluateScript(QStringLiteral("callNative.apply(null, %1); true")
                                 .arg(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact))));
    }

    // From the school's web page: a course thread through "threadDiscuss",
    // before and after the demo student's reply, and the compose page
    // through "threadCreate", filled in and cancelled.
    void threadPages() {
        os::NavigationController* explore = exploreStack(QStringLiteral("threads"));
        TLBaseWebviewController* host = pushSchoolWebPage(explore, QStringLiteral("threads"));

        callFromPage(host, QStringLiteral("discuss"), QStringLiteral("startAppView"),
                     {QStringLiteral("threadDiscuss"),
                      QJsonObject{{QStringLiteral("targetType"), QStringLiteral("course")},
                                  {QStringLiteral("targetId"), kThreadCourseId},
                                  {QStringLiteral("threadId"), kThreadId}}});
        // Set by the condition below and used through the rest of this half of the step, until the
        // pop takes the page away.
        TLQuestionViewController* thread = nullptr;
        waitFor(
            QStringLiteral("the course thread and its replies"),
            [this, &thread, explore] {
                thread = topOf<TLQuestionViewController>(explore);
                return thread && thread->isAppeared() && !thread->questionAnswers().isEmpty();
            },
            true);
        settle();
        shoot(QStringLiteral("thread-page"), QStringLiteral("a course thread opened by the web page's threadDiscuss"));

        // Taken before the reply is sent. The wait below then asks for exactly one more answer:
        // with three replies at first, it passes on four, the last of which has to contain the new
        // text. The count alone would also be met by someone else's reply.
        const int replies = int(thread->questionAnswers().size());
        QVMessageTextView* bar = thread->messageInputView()->inputTextView();
        if (!bar->becomeFirstResponder() || !bar->insertText(kThreadReply))
            fail(QStringLiteral("thread page: the reply bar refused the reply"));
        // The return key sends the bar's text.
        bar->insertText(QStringLiteral("\n"));
        waitFor(
            QStringLiteral("the reply under the thread"),
            [thread, replies] {
                const auto& answers = thread->questionAnswers();
                return answers.size() == replies + 1 && answers.last()->content.contains(kThreadReply);
            },
            true);
        settle();
        // The reply's row grows to its text once laid out: scrolled down to it again, as a reader would.
        thread->tableView()->scrollToRowAtIndexPath(
            os::IndexPath::forRow(int(thread->questionAnswers().size()) - 1, thread->tableView()->numberOfSections() - 1),
            os::TableViewScrollPosition::Bottom, false);
        settle();
        shoot(QStringLiteral("thread-replied"), QStringLiteral("the course thread after the demo student's reply"));
        // Goes back to the web page and not to the root, because the same page has to make the
        // second native call.
        explore->popToViewController(host, false);

        callFromPage(host, QStringLiteral("create"), QStringLiteral("startAppView"),
                     {QStringLiteral("threadCreate"),
                      QJsonObject{{QStringLiteral("targetId"), kThreadCourseId},
                                  {QStringLiteral("targetType"), QStringLiteral("course")},
                                  {QStringLiteral("type"), QStringLiteral("question")}}});
        TLAskQuestionController* compose = nullptr;
        waitFor(QStringLiteral("the compose page"), [this, &compose, explore] {
            compose = topOf<TLAskQuestionController>(explore);
            return compose && compose->isAppeared();
        });
        // The conditions run from left to right, so the title is focused and typed before the
        // content gets the focus. The first refusal stops the rest.
        if (!compose->titleField()->becomeFirstResponder() || !compose->titleField()->insertText(kComposeTitle) ||
            !compose->contentView()->becomeFirstResponder() || !compose->contentView()->insertText(kComposeContent))
            fail(QStringLiteral("compose page: a field refused the question"));
        compose->dismissKeyBoard();
        settle();
        shoot(QStringLiteral("thread-compose"), QStringLiteral("a question composed from the web page's threadCreate"));
        // Leaves through the cancel action, so the question is typed for the picture and not sent.
        compose->cancelButtonClick();
        waitFor(QStringLiteral("the web page after the compose page"),
                [host, explore] { return explore->topViewController() == host && host->isAppeared(); });
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // The course's thread list as the lesson directory pushes it, the Me
    // tab's questions and replies, and the friend notifications as the
    // contacts page's bell pushes them.
    void threadLists() {
        os::NavigationController* explore = exploreStack(QStringLiteral("thread lists"));
        auto plans = std::make_shared<std::optional<QList<std::shared_ptr<TLCProjectData>>>>();
        TLCProjectData::requestCourseProjectsById(QStringLiteral("1"), QString(), [plans](auto list, auto) {
            *plans = list.value_or(QList<std::shared_ptr<TLCProjectData>>());
        });
        waitFor(QStringLiteral("the course set's plans"), [plans] { return plans->has_value(); });
        // The outer optional holds the list, so it is unwrapped at each use; the wait above
        // guarantees that it has a value. Null entries are skipped before their identifier is
        // read.
        const auto plan = std::find_if((*plans)->begin(), (*plans)->end(), [](const auto& candidate) {
            return candidate && candidate->courseId == kThreadCourseId;
        });
        if (plan == (*plans)->end())
            fail(QStringLiteral("thread lists: the course set has no plan %1").arg(kThreadCourseId));
        TLCFAQViewController* threads = TLCFAQViewController::initWithCourseID(kThreadCourseId);
        // The thread list is handed the whole plan as well as its identifier, which is why the
        // plan is fetched first, although the constructor takes just the number.
        threads->setProjectData(*plan);
        threads->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(threads, false);
        waitFor(
            QStringLiteral("the course's threads"),
            [threads] { return threads->isAppeared() && !threads->questions().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("course-threads"), QStringLiteral("the course's thread list"));
        explore->popToRootViewControllerAnimated(false);

        auto* mine = new V9TLQuestionBaseController;
        mine->setTitle(QStringLiteral("问答"));
        mine->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(mine, false);
        // Type 0 is the list of threads the student started. Testing it along with the rows ties
        // the picture to the right filter.
        waitFor(
            QStringLiteral("the demo student's threads"),
            [mine] { return mine->isAppeared() && mine->type() == 0 && !mine->dataArray().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("my-questions"), QStringLiteral("my questions: the threads I started"));
        chooseFilter(mine, 1);
        // The type has to have changed too; without that test, the rows of the first filter would
        // let the wait pass before the choice has taken effect.
        waitFor(
            QStringLiteral("the demo student's replies"),
            [mine] { return mine->type() == 1 && !mine->dataArray().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("my-replies"), QStringLiteral("my questions: the replies I wrote"));
        explore->popToRootViewControllerAnimated(false);

        auto* notices = new TLCNotiViewController;
        notices->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(notices, false);
        waitFor(QStringLiteral("the friend notifications"),
                [notices] { return notices->isAppeared() && !notices->notisArray().isEmpty(); });
        settle();
        shoot(QStringLiteral("notifications"), QStringLiteral("friend notifications"));
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // A finger on the filter bar, then on the option at `row`.
    // The lesson directories: a plan's tasks of every kind under the progress
    // card, its "more" menu and the plan intro page; a classroom's courses;
    // the older generation's lessons with their action popover.
    void lessonDirectories() {
        os::NavigationController* explore = exploreStack(QStringLiteral("lesson directories"));
        auto* planPage = TLCourseViewController::initWithCourseId(QStringLiteral("1"));
        explore->pushViewController(planPage, false);
        // The pager is null until the page has built its tabs, and selecting a tab needs it.
        waitFor(QStringLiteral("plan 1's page"), [planPage] { return planPage->tabPager() != nullptr; });
        planPage->tabPager()->selectPage(planPage->directoryTabIndex(), false);
        // The sections and the learning progress are tested apart, since the picture shows the
        // progress card as well as the tasks below it.
        waitFor(QStringLiteral("plan 1's directory"), [planPage] {
            TLDirectoryViewController* directory = planPage->directoryViewController();
            return directory && !directory->sections().isEmpty() && directory->learnProgress();
        });
        settle();
        shoot(QStringLiteral("plan-directory"), QStringLiteral("a plan's directory under the progress card"));
        TLDirectoryViewController* directory = planPage->directoryViewController();
        directory->moreButtonClick();
        waitFor(QStringLiteral("the more menu"), [] { return TLModelPresentViewManager::presenter().isPresented(); });
        settle();
        shoot(QStringLiteral("plan-more-menu"), QStringLiteral("the directory's more menu"));
        // The menu is taken down before a row is chosen, as it lies over the directory in a
        // presenter of its own.
        TLModelPresentViewManager::presenter().dismiss(false);
        settle();
        // Row 0 of section 0 is the progress card; choosing it through the table's delegate opens
        // the plan intro page.
        directory->tableView()->delegate()->didSelectRowAtIndexPath(directory->tableView(), os::IndexPath{0, 0});
        waitFor(QStringLiteral("the plan intro page"), [this, explore] {
            auto* intro = topOf<TLPlanIntroViewController>(explore);
            return intro && intro->projectData();
        });
        settle();
        shoot(QStringLiteral("plan-intro"), QStringLiteral("the plan intro page from the progress card"));
        explore->popToRootViewControllerAnimated(false);
        settle();

        auto record = std::make_shared<TLClassroomData>();
        record->classroomIdentifier = QStringLiteral("1");
        auto* classroom = TLCourseViewController::initWithClassroomData(record);
        explore->pushViewController(classroom, false);
        waitFor(QStringLiteral("the classroom's page"), [classroom] { return classroom->tabPager() != nullptr; });
        classroom->tabPager()->selectPage(classroom->directoryTabIndex(), false);
        waitFor(QStringLiteral("the classroom's courses"), [classroom] {
            TLDirectoryViewController* courses = classroom->directoryViewController();
            return courses && !courses->classroomProjects().isEmpty();
        });
        settle();
        shoot(QStringLiteral("classroom-courses"), QStringLiteral("a classroom's courses"));
        explore->popToRootViewControllerAnimated(false);
        settle();

        auto course = std::make_shared<V9TLCourseData>();
        course->courseId = QStringLiteral("11");
        auto* v9Page = new V9TLCourseViewController(course);
        explore->pushViewController(v9Page, false);
        waitFor(QStringLiteral("course 11's bundle"), [v9Page] { return v9Page->courseAllData() != nullptr; });
        settle();
        // The directory is the second tab of this page, and selecting it brings up the lessons
        // that the next wait looks for.
        v9Page->tabPager()->selectPage(1, false);
        waitFor(QStringLiteral("course 11's lessons"), [v9Page] {
            V9TLDirectoryViewController* lessons = v9Page->directoryViewController();
            return lessons && !lessons->sections().isEmpty();
        });
        settle();
        V9TLDirectoryViewController* lessons = v9Page->directoryViewController();
        // Empty when the course does not list the lesson. The check below has to come before the
        // path is used to index the sections and rows.
        const std::optional<os::IndexPath> row = lessons->indexPathOfLesson(QStringLiteral("601"));
        if (!row)
            fail(QStringLiteral("lesson directories: course 11 has no lesson 601"));
        auto lesson = std::dynamic_pointer_cast<TLLessonData>(lessons->sections()[row->section].rows[row->row]);
        lessons->tableView()->layoutIfNeeded();
        // Null when the row is outside the visible part of the table. The popover is then anchored
        // to the whole view instead of the row's button, so it can open in either case.
        auto* cell = dynamic_cast<TLDirectoryTaskCell*>(lessons->tableView()->cellForRowAtIndexPath(*row));
        lessons->showActions(lesson, cell ? static_cast<os::View*>(cell->actionButton()) : lessons->view());
        waitFor(QStringLiteral("the lesson's action popover"),
                [lessons] { return lessons->actionView() && lessons->actionView()->popover(); });
        settle();
        shoot(QStringLiteral("v9-lesson-popover"), QStringLiteral("older generation: lessons with the action popover"));
        // The popover is closed on its own before the pop. It may have gone already, hence the
        // test.
        if (TLPopoverView* popover = lessons->actionView()->popover())
            popover->dismiss(false);
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // Works in two taps, the bar first and then the option. The settle() and the forced layout
    // between them are needed because the options are laid out after the menu has opened, and a
    // cell asked for earlier would be null. Rows count from zero: row 1 gives the replies, which
    // threadLists confirms through type().
    void chooseFilter(TLQuestionBaseController* page, int row) {
        TLDropFliterMenu* menu = page->filterMenu();
        if (!menu || !os::synth::tap(menu->tapView()))
            fail(QStringLiteral("my questions: the filter bar cannot be tapped"));
        settle();
        menu->collectionView()->layoutIfNeeded();
        os::View* option = menu->collectionView()->cellForItemAtIndexPath(os::IndexPath::forRow(row, 0));
        if (!option || !os::synth::tap(option))
            fail(QStringLiteral("my questions: filter option %1 cannot be tapped").arg(row));
        QCoreApplication::processEvents();
    }

    // ---- Buying and signing up ----

    // Course set 1's join asks for one of its plans; its priced plan's
    // order opens with the first coupon applied (the demo student owns the
    // plan already, so the order is opened as an unbought plan's join
    // opens it); then the login page's registration: the entry page and
    // the code page counting down.
    void buyingAndSigningUp() {
        os::NavigationController* explore = exploreStack(QStringLiteral("buying"));
        auto* courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
        explore->pushViewController(courseSet, false);
        waitFor(QStringLiteral("the course set's page for joining"),
                [courseSet] { return courseSet->courseSetData() != nullptr; });
        // Asked before the join, because the join reacts to it: a visitor first gets an alert
        // without a title to confirm, while a logged-in student goes straight to the chooser. In
        // the walk's usual order the student is logged in.
        const bool visitor = TLTools::shouldLoginFirstByPresentingView(false);
        courseSet->joinAction();
        if (visitor)
            tapAlertButton(QString(), QStringLiteral("确定"));
        // Looks the panel up on each call and gives null when another panel, or none, is shown, so
        // it can be polled before the chooser exists.
        auto chooser = [] { return qobject_cast<TLCJoinView*>(TLModelPresentViewManager::presenter().panel()); };
        waitFor(QStringLiteral("the plan chooser"), [chooser] {
            return chooser() && TLModelPresentViewManager::presenter().isPresented();
        }, true);
        const QList<std::shared_ptr<TLCProjectData>> plans = chooser()->projectsArray();
        // The flag is text with two spellings of "free", "1" and "true". Anything else counts as
        // priced, an empty text included.
        const auto priced = std::find_if(plans.begin(), plans.end(), [](const auto& plan) {
            return plan && plan->isFree != QLatin1String("1") && plan->isFree != QLatin1String("true");
        });
        if (priced == plans.end())
            fail(QStringLiteral("buying: course set 1 has no priced plan"));
        // Plan buttons are found by tag, the base plus the plan's place in the list: if the third
        // plan is the first priced one, the tag is the base plus 2.
        auto* button = qobject_cast<os::Button*>(chooser()->projectsList()->viewWithTag(
            TLCJoinView::kProjectButtonTagBase + int(priced - plans.begin())));
        if (!button || !os::synth::tap(button))
            fail(QStringLiteral("buying: the priced plan's button cannot be tapped"));
        settle();
        shoot(QStringLiteral("plan-chooser"), QStringLiteral("the plan chooser of a course set's join"));
        // Taken before the dismissal, because the chooser is reached through the presented panel
        // and cannot be asked once that is gone.
        const std::shared_ptr<TLCProjectData> plan = chooser()->selectedProject();
        TLModelPresentViewManager::presenter().dismiss(false);
        settle();

        // The order needs a course set for display. A plan that carries none gets the one of the
        // page it was chosen on.
        TLPageRouter::pushPlanOrder(explore, plan, plan->courseSet ? plan->courseSet : courseSet->courseSetData());
        waitFor(QStringLiteral("the order confirmation"),
                [this, explore] { return topOf<TLConfirmOrderViewController>(explore) != nullptr; });
        auto* order = topOf<TLConfirmOrderViewController>(explore);
        // Waits for the coupon itself, since the page appears first and applies it when the school
        // has answered.
        waitFor(QStringLiteral("the order's coupons"), [order] { return order->coupon() != nullptr; }, true);
        settle();
        shoot(QStringLiteral("confirm-order"), QStringLiteral("order confirmation with the first coupon applied"));
        explore->popToRootViewControllerAnimated(false);
        settle();

        // Presented by hand, because the student is logged in and the login gate would not bring
        // the page up.
        auto* login = new TLMLoginViewController;
        auto* loginStack = new os::NavigationController(login);
        root()->presentViewController(loginStack, false);
        settle();
        if (!os::synth::tap(login->registButton()))
            fail(QStringLiteral("sign-up: the register button cannot be tapped"));
        waitFor(QStringLiteral("the registration page"),
                [this, loginStack] { return topOf<TLEnterAccountController>(loginStack) != nullptr; });
        auto* entry = topOf<TLEnterAccountController>(loginStack);
        if (!entry->accountTextField()->becomeFirstResponder() || !entry->accountTextField()->insertText(kSignUpNumber))
            fail(QStringLiteral("sign-up: the account field refused a number"));
        settle();
        shoot(QStringLiteral("signup-entry"), QStringLiteral("registration: the account entry page"));
        if (!os::synth::tap(entry->nextButton()))
            fail(QStringLiteral("sign-up: the next button cannot be tapped"));
        // A number the school refuses is reported in the HUD, so a message ends this wait with the
        // reason.
        waitFor(QStringLiteral("the code page"), [this, loginStack] {
            return topOf<TLPhonePasswordController>(loginStack) != nullptr;
        }, true);
        settle();
        shoot(QStringLiteral("signup-code"), QStringLiteral("registration: the code page counting down"));
        // Dismissing from the root closes the whole login stack, with the registration and code
        // pages above the login page.
        root()->dismissViewControllerAnimated(false);
        settle();
    }

    // ---- The intro pages and the reviews ----

    // A visible cell of the table of type T, if any.
    template <class T>
    static T* visibleCell(os::TableView* table) {
        // A null table is treated as one without cells, so a page that has not loaded its view can
        // be polled. The first match in the table's order is taken.
        for (os::TableViewCell* cell : table ? table->visibleCells() : QList<os::TableViewCell*>())
            if (auto* found = dynamic_cast<T*>(cell))
                return found;
        return nullptr;
    }

    // The older generation's course intro as a visitor (price header,
    // collapsed description, reviews), a classroom intro as its member with
    // the study room, and all of the course's reviews; then the first
    // generation's reviews tab of a course set and its posting page.
    void introAndReviews() {
        os::NavigationController* explore = exploreStack(QStringLiteral("intro pages"));
        TLConfig* config = TLConfig::sharedConfig();
        // Token and user are kept together, because both are cleared for the visitor's page and
        // both have to be put back. The check below makes sure there is a login worth restoring.
        const QString token = config->userToken();
        const std::shared_ptr<TLUserData> user = config->userData();
        if (token.isEmpty() || !user)
            fail(QStringLiteral("intro pages: the demo student is not logged in"));

        // A visitor: the student's login is put aside for this page.
        config->setUserToken(QString());
        config->setUserData(nullptr);
        auto course = std::make_shared<V9TLCourseData>();
        course->courseId = QStringLiteral("11");
        auto* coursePage = new V9TLCourseViewController(course);
        explore->pushViewController(coursePage, false);
        waitFor(QStringLiteral("course 11's intro"), [coursePage] {
            V9TLCIntroViewController* intro = coursePage->introViewController();
            auto* title = intro ? visibleCell<V9TLCIntroTitleCell>(intro->tableView()) : nullptr;
            // The title cell is visible before its description is set, so the text is tested as
            // well as the cell.
            return coursePage->courseAllData() && title && title->aboutAttributedString();
        }, true);
        settle();
        shoot(QStringLiteral("v9-course-intro"), QStringLiteral("older generation: a course intro as a visitor"));
        explore->popToRootViewControllerAnimated(false);
        // Has to happen before the classroom page is opened: that step waits for a member's view,
        // which a visitor would never get.
        config->setUserToken(token);
        config->setUserData(user);

        auto classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = QStringLiteral("3");
        auto* classroomPage = new V9TLCourseViewController(classroom);
        explore->pushViewController(classroomPage, false);
        // The data has to name the student as a member and the study room button has to show.
        // Testing the membership first tells a visitor's classroom from one that is still loading
        // its buttons.
        waitFor(QStringLiteral("classroom 3's intro with the study room"), [classroomPage] {
            V9TLCIntroViewController* intro = classroomPage->introViewController();
            return classroomPage->classroomAllData() && classroomPage->classroomAllData()->member && intro &&
                   !intro->studyRoomButton()->isHidden() &&
                   visibleCell<V9TLCIntroTitleCell>(intro->tableView());
        }, true);
        settle();
        shoot(QStringLiteral("v9-classroom-intro"), QStringLiteral("older generation: a classroom intro as its member"));
        explore->popToRootViewControllerAnimated(false);

        auto* allReviews = V9TLReviewsViewController::initWithCourseId(QStringLiteral("11"));
        explore->pushViewController(allReviews, false);
        waitFor(QStringLiteral("course 11's reviews"), [allReviews] { return !allReviews->reviews().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("v9-all-reviews"), QStringLiteral("older generation: all of a course's reviews"));
        explore->popToRootViewControllerAnimated(false);

        auto* courseSet = TLCourseViewController::initWithCourseSetId(QStringLiteral("1"));
        explore->pushViewController(courseSet, false);
        waitFor(QStringLiteral("the course set's tabs"),
                [courseSet] { return courseSet->tabPager() && courseSet->tabPager()->numberOfPages() > 0; });
        os::TabPagerController* pager = courseSet->tabPager();
        // The tab is found by its title, as its position depends on which tabs the page has; -1
        // stands for not found and is caught below.
        int reviewsTab = -1;
        for (int index = 0; index < pager->numberOfPages(); ++index)
            if (pager->dataSource()->tabPagerTitleForPage(pager, index) == QStringLiteral("评价"))
                reviewsTab = index;
        if (reviewsTab < 0)
            fail(QStringLiteral("reviews: the course set's page has no reviews tab"));
        pager->selectPage(reviewsTab, false);
        // The tab's page is made when it is needed and may be null at first; the cast passes that
        // null on, and the wait continues.
        waitFor(QStringLiteral("the course set's reviews"), [courseSet, reviewsTab] {
            auto* reviews = qobject_cast<TLReviewsViewController*>(courseSet->tabPageIfLoaded(reviewsTab));
            return reviews && !reviews->reviews().isEmpty();
        }, true);
        settle();
        shoot(QStringLiteral("course-set-reviews"), QStringLiteral("first generation: a course set's reviews tab"));

        auto* reviews = qobject_cast<TLReviewsViewController*>(courseSet->tabPageIfLoaded(reviewsTab));
        reviews->evaluate();
        auto* posting = dynamic_cast<os::NavigationController*>(frontmost());
        auto* post = posting ? topOf<TLPostReviewViewController>(posting) : nullptr;
        if (!post)
            fail(QStringLiteral("reviews: posting opened %1").arg(className(frontmost())));
        // The star view exists once the page's view has loaded, and the rating is set on it next.
        waitFor(QStringLiteral("the posting page"), [post] { return post->isViewLoaded() && post->rateStarView(); });
        // Rating and text are filled in for the picture alone; the page is dismissed without being
        // sent.
        post->rateStarView()->setRating(4);
        post->reviewTextView()->setText(QStringLiteral("例子很多，跟着练就能拍出来。"));
        settle();
        shoot(QStringLiteral("post-review"), QStringLiteral("first generation: the posting page"));
        posting->dismissViewControllerAnimated(false);
        reviews->dismissViewControllerAnimated(false);
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- Paying ----

    // The pay screen as the confirm-order page opens it, for course 2 that
    // may be paid wholly in coin: on coin, then on cash; then the school's
    // web payment page of a cash payment.
    void paying() {
        os::NavigationController* explore = exploreStack(QStringLiteral("paying"));
        // Built by hand with the fields a caller would have at this point: identifier, title and
        // price. The confirmation page asks the school for the order itself, which the second wait
        // below looks for.
        auto plan = std::make_shared<TLCProjectData>();
        plan->courseId = QStringLiteral("2");
        plan->title = QStringLiteral("摄影构图精讲");
        plan->price = QStringLiteral("199.00");
        auto courseSet = std::make_shared<TLCourseInfoData>();
        courseSet->title = QStringLiteral("摄影构图精讲");
        TLPageRouter::pushPlanOrder(explore, plan, courseSet);
        waitFor(QStringLiteral("the order confirmation of course 2"),
                [this, explore] { return topOf<TLConfirmOrderViewController>(explore) != nullptr; });
        auto* order = topOf<TLConfirmOrderViewController>(explore);
        // The submit button is tapped next and needs the order information, which arrives after
        // the page is already on top.
        waitFor(QStringLiteral("course 2's order information"),
                [order] { return order->orderInfoData() != nullptr; }, true);
        settle();
        if (!os::synth::tap(order->submitButton()))
            fail(QStringLiteral("paying: the submit button cannot be tapped"));
        waitFor(QStringLiteral("the pay screen"),
                [this, explore] { return topOf<TLPayViewController>(explore) != nullptr; });
        auto* pay = topOf<TLPayViewController>(explore);
        settle();
        shoot(QStringLiteral("pay-coin"), QStringLiteral("the pay screen on coin"));
        if (!os::synth::tap(pay->aliPayButton()))
            fail(QStringLiteral("paying: the cash button cannot be tapped"));
        settle();
        shoot(QStringLiteral("pay-cash"), QStringLiteral("the pay screen on cash"));
        if (!os::synth::tap(pay->confirmButton()))
            fail(QStringLiteral("paying: the pay button cannot be tapped"));
        // The page object can exist while the payment request is still under way, so isPaying()
        // has to be false as well. An error of the school's comes as a message and ends the wait.
        waitFor(QStringLiteral("the web payment page"),
                [pay] { return pay->paymentPage() != nullptr && !pay->isPaying(); }, true);
        // A guarded pointer: it turns null if the page is closed while the probes are running, and
        // the condition then stops asking it.
        QPointer<os::web::HtmlViewController> web = pay->paymentPage();
        // Shown once its pay link is there: one probe at a time asks the page.
        struct Probe {
            bool shown = false;
            bool pending = false;
        };
        // Shared with the script callback, which runs at some later time and must find the flags
        // alive even if the wait has ended by then.
        auto probe = std::make_shared<Probe>();
        waitFor(QStringLiteral("the web payment page's load"), [web, probe] {
            // The condition is called again after each short round of events. The pending flag
            // keeps it from sending a new script before the last has answered, and once the link
            // has been seen, no more are sent.
            if (web && !probe->shown && !probe->pending) {
                probe->pending = true;
                web->page()->runJavaScript(QStringLiteral("document.getElementById('pay') !== null"),
                                           [probe](const QVariant& value) {
                                               probe->pending = false;
                                               // Once true it stays true, whatever a later answer
                                               // says.
                                               probe->shown = probe->shown || value.toBool();
                                           });
            }
            return probe->shown;
        });
        settle();
        shoot(QStringLiteral("pay-web"), QStringLiteral("the school's web payment page"));
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- The study lists and the share panel ----

    // The older generation's study list on "最近" and "班级", the first
    // generation's classrooms, and the share panel of a classroom.
    void studyLists() {
        os::NavigationController* explore = exploreStack(QStringLiteral("study lists"));
        auto* courses = new V9TLMyCoursesViewController;
        courses->setTitle(QStringLiteral("学习"));
        courses->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(courses, false);
        // The progress list only needs to have arrived and may be empty; the courses themselves
        // have to be there.
        waitFor(QStringLiteral("the recent learning"), [courses] {
            return courses->isAppeared() && !courses->dataArray().isEmpty() && courses->progressArray().has_value();
        }, true);
        // The live course's row asks whether its live lesson runs now once it shows.
        courses->tableView()->layoutIfNeeded();
        // Looks for a visible row whose tag reads "live now". The tag is set by a request of its
        // own, so the rows can be complete while it is still missing.
        waitFor(QStringLiteral("the live course's tag"), [courses] {
            for (os::TableViewCell* cell : courses->tableView()->visibleCells()) {
                auto* row = dynamic_cast<V9TLMyStudyCell*>(cell);
                if (row && row->tagLabel()->text() == QStringLiteral("直播中"))
                    return true;
            }
            return false;
        });
        settle();
        shoot(QStringLiteral("v9-my-courses-recent"), QStringLiteral("older generation: my courses, recent learning"));
        // Row 3 of the filter is the classrooms, and the page reports it as type 3, which the wait
        // below tests so that the recent courses do not pass for classrooms.
        courses->menuDidSelectRowAtIndexPath(courses->filterMenu(), os::IndexPath::forRow(3, 0));
        waitFor(QStringLiteral("my classrooms in the study list"),
                [courses] { return courses->type() == 3 && !courses->dataArray().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("v9-my-courses-classrooms"), QStringLiteral("older generation: my courses, classrooms"));
        explore->popToRootViewControllerAnimated(false);

        auto* classrooms = new TLMyClassroomViewController;
        classrooms->setTitle(QStringLiteral("班级"));
        classrooms->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(classrooms, false);
        waitFor(QStringLiteral("my classrooms"),
                [classrooms] { return classrooms->isAppeared() && !classrooms->dataArray().isEmpty(); }, true);
        settle();
        shoot(QStringLiteral("my-classrooms"), QStringLiteral("first generation: my classrooms"));
        classrooms->shareCourseOrClass(classrooms->dataArray().first());
        // The panel has a window of its own. It is ready when that window has become the key
        // window, not when the object exists.
        waitFor(QStringLiteral("the share panel"), [] {
            TLShareActivityViewController* panel = TLSocialSDK::sharedClient()->shareActivity();
            return panel && panel->backWindow() && panel->backWindow()->isKeyWindow();
        });
        settle();
        shoot(QStringLiteral("share-panel"), QStringLiteral("the share panel of a classroom"));
        // Closed through its own button, as popping pages in the main window would leave the
        // panel's window in front.
        if (!os::synth::tap(TLSocialSDK::sharedClient()->shareActivity()->cancelButton()))
            fail(QStringLiteral("share panel: the cancel button cannot be tapped"));
        settle();
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- Favourites ----

    // The first generation's favourites page of the Me tab.
    void favourites() {
        os::NavigationController* explore = exploreStack(QStringLiteral("favourites"));
        auto* favourites = new TLMyCollectionsViewController;
        favourites->setTitle(QStringLiteral("收藏"));
        favourites->setHidesBottomBarWhenPushed(true);
        explore->pushViewController(favourites, false);
        // Rows alone do not end this wait: the table also has to allow selection again before the
        // picture is taken.
        waitFor(QStringLiteral("my favourites"), [favourites] {
            return favourites->isAppeared() && !favourites->dataSource().isEmpty() &&
                   favourites->tableView()->allowsSelection();
        }, true);
        settle();
        shoot(QStringLiteral("my-favourites"), QStringLiteral("first generation: my favourites"));
        explore->popToRootViewControllerAnimated(false);
        settle();
    }

    // ---- Downloads ----

    // The chooser of demo course 21 as "showDownLesson" presents it, its
    // chosen lessons cached through the queue, then the downloads tab, the
    // course's cache page with both pages, and editing.
    TLLessonDownloadController* openChooser(os::NavigationController* explore) {
        auto* chooser = TLLessonDownloadController::initWithCourseID(QString::fromLatin1(kDownloadCourse));
        explore->presentViewController(new os::NavigationController(chooser), false);
        waitFor(QStringLiteral("the chooser's lessons"), [chooser] { return !chooser->lessonDownloadArray().isEmpty(); });
        return chooser;
    }

    void chooseAndCache(TLLessonDownloadController* chooser, const QStringList& ids) {
        // Sets the flag on all lessons of the chooser, to false where the identifier is not asked
        // for, so that an earlier choice does not stay in force.
        for (const auto& section : chooser->lessonDownloadArray())
            for (const auto& lesson : section)
                lesson->shouldDownload = ids.contains(lesson->Id);
        chooser->tableView()->reloadData();
        chooser->bottomView()->downloadButtonClick(chooser->bottomView()->typeButton());
        // The chooser may be deleted once it is dismissed, so it is watched through a guarded
        // pointer; the raw one must not be used after this.
        QPointer<TLLessonDownloadController> alive(chooser);
        // Calls settle() inside the condition, because waitFor alone does not move the manual
        // clock, and a dismissal that follows a timed message would never come. Each round moves
        // the clock by 6 s.
        waitFor(QStringLiteral("the chooser's dismissal after caching"), [this, alive] {
            settle();
            return !alive || !alive->presentingViewController();
        });
    }

    static QStringList finishedIds() {
        // The callback writes to this local through a reference. That holds because the loop below
        // does not leave the function before the value is there.
        std::optional<TLDownloadCacheLists::Lists> lists;
        TLDownloadCacheLists::current().readLists([&lists](TLDownloadCacheLists::Lists read) { lists = read; });
        while (!lists)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QStringList ids;
        const auto list = lists->downloaded.value(QString::fromLatin1(kDownloadCourse));
        // Entry 0 of a course's list is passed over, and the cast drops whatever is not a lesson.
        // A list of four entries therefore gives at most three identifiers.
        for (qsizetype i = 1; i < list.size(); ++i)
            if (const auto* lesson = dynamic_cast<const TLDownLessonsData*>(list.at(i).get()))
                ids.append(lesson->Id);
        return ids;
    }

    void downloads() {
        os::NavigationController* explore = exploreStack(QStringLiteral("downloads"));
        if (TLConfig::sharedConfig()->userToken().isEmpty())
            fail(QStringLiteral("downloads: the demo student is not logged in"));
        TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
        chooseAndCache(openChooser(explore), {QStringLiteral("2101"), QStringLiteral("2109")});
        // An exact count works because the walk starts from an empty data root, so nothing but the
        // two lessons just chosen can be in the list.
        waitFor(QStringLiteral("two demo lessons cached"), [] { return finishedIds().size() == 2; });

        // Three more wait in a queue stopped at once, so that each keeps the
        // state the walk gives it below.
        TLLessonDownloadController* chooser = openChooser(explore);
        // Collected in the chooser's own order, which later decides which lesson gets which state.
        // The shared pointers keep the lessons alive after the chooser is closed.
        QList<std::shared_ptr<TLDownLessonsData>> waiting;
        for (const auto& section : chooser->lessonDownloadArray())
            for (const auto& lesson : section)
                if (QStringList{QStringLiteral("2102"), QStringLiteral("2104"), QStringLiteral("2110")}.contains(lesson->Id))
                    waiting.append(lesson);
        chooser->cancelButton();
        bool written = false;
        // The lessons are written to the stored lists before they are queued, so the pages that
        // read those lists can show them.
        TLDownloadCacheLists::current().addChosenLessons(chooser->downLessonData()->course, waiting,
                                                         [&written](std::optional<os::Error> error) {
                                                             if (error)
                                                                 fail(QStringLiteral("downloads: the lists refused the lessons"));
                                                             written = true;
                                                         });
        waitFor(QStringLiteral("three waiting lessons written"), [&written] { return written; });
        // Queued and stopped without handling events in between, so the downloads get no chance to
        // run on and change the states set below.
        tasks->downloadVideoWithArray(waiting);
        tasks->stopAllDownload();
        settle();
        chooser = openChooser(explore);
        settle();
        shoot(QStringLiteral("download-chooser"), QStringLiteral("the chooser with waiting and cached lessons"));
        chooser->cancelButton();
        settle();

        auto* tabs = rootAs<TLRootTabViewController>();
        if (!tabs || !tabs->cacheController())
            fail(QStringLiteral("downloads: the root has no downloads tab"));
        // The bar holds navigation controllers, so the tab is looked up by the stack around the
        // downloads page and not by the page itself.
        const int index = int(tabs->viewControllers().indexOf(tabs->cacheController()->navigationController()));
        tapTab(tabs, index);
        auto* tab = qobject_cast<V9TLMyDownloadsViewController*>(tabs->cacheController());
        // The label has to name two cached lessons, the number finished above; a cell with an
        // older count does not pass.
        waitFor(QStringLiteral("the downloads tab's course"), [tab] {
            auto* cell = tab ? visibleCell<TLDownloadCourseCell>(tab->tavleView()) : nullptr;
            return cell && cell->cacheCountLabel()->text() == QStringLiteral("已缓存2课");
        });
        settle();
        shoot(QStringLiteral("downloads-course"), QStringLiteral("the downloads tab with the cached course"));

        os::synth::tap(visibleCell<TLDownloadCourseCell>(tab->tavleView()));
        settle();
        auto* page = qobject_cast<TLHandleDownloadListController*>(tab->navigationController()->topViewController());
        // Also covers the tap above, whose result is not looked at: if it missed, the top page is
        // still the downloads tab and the cast gives null.
        if (!page)
            fail(QStringLiteral("downloads: a tap on the course did not open its cache page"));
        // The size reads "0.0M" until the file has been measured, so the wait lasts until another
        // text stands there.
        waitFor(QStringLiteral("the cache page's finished lessons"), [page] {
            auto* cell = page->downloadedVC() ? visibleCell<TLDownloadLessonCell>(page->downloadedVC()->tableView())
                                              : nullptr;
            return cell && cell->downloadButton()->downloadedButton()->currentTitle() != QStringLiteral("0.0M");
        });
        settle();
        shoot(QStringLiteral("cache-finished"), QStringLiteral("the cache page's finished lessons"));

        page->contentView()->selectPage(1, false);
        waitFor(QStringLiteral("the cache page's waiting lessons"), [page] {
            return page->downloadingVC() && page->downloadingVC()->isLoaded() &&
                   page->downloadingVC()->tableView()->numberOfRowsInSection(0) == 3;
        });
        // The states of a held queue: one in progress, one paused, one that failed.
        const QList<quint64> states = {TLDownloadTasks::Downloading, TLDownloadTasks::Paused, TLDownloadTasks::Failed};
        // Bounded by both lists. The first waiting lesson becomes the one in progress, the second
        // the paused one and the third the failed one, all at 60 percent.
        for (qsizetype i = 0; i < waiting.size() && i < states.size(); ++i) {
            waiting.at(i)->progress = 0.6;
            tasks->creatDownloadTaskWith(waiting.at(i))->setStatus(states.at(i));
        }
        settle();
        shoot(QStringLiteral("cache-waiting"), QStringLiteral("the cache page's waiting lessons"));

        page->contentView()->selectPage(0, false);
        // The same call switches editing on here and off again further down, so the two have to
        // stay paired.
        page->editButtonClick(page->editButton());
        settle();
        os::TableView* finished = page->downloadedVC()->tableView();
        // With the page in editing mode, a tap picks the row instead of opening the lesson.
        if (auto* cell = finished->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)))
            os::synth::tap(cell);
        settle();
        shoot(QStringLiteral("cache-editing"), QStringLiteral("the cache page's finished lessons, one picked"));
        page->editButtonClick(page->editButton());
        tab->navigationController()->popToRootViewControllerAnimated(false);
        settle();
    }

    // Typed into the top search bar and sent with the search button.
    void type(TLEnterViewController* entry, const QString& text) {
        // Serves both uses of the search field: the keyword in schoolEntry and the typed address
        // in enterSecondGeneration.
        os::TextField* field = entry->topSearchBar()->textField();
        // Insertion adds to what is there. Without clearing the field first, the second school's
        // address would be appended to the keyword of the search before.
        if (!field->text().isEmpty())
            field->clearButtonTapped();
        if (!field->insertText(text))
            fail(QStringLiteral("school entry: the search field refused \"%1\"").arg(text));
        QCoreApplication::processEvents();
        if (!os::synth::tap(entry->topSearchButton()))
            fail(QStringLiteral("school entry: the search button cannot be tapped"));
    }

    // The school at the second-generation address, typed as an address.
    void enterSecondGeneration() {
        TLEnterViewController* entry = entryScreen();
        if (!entry)
            fail(QStringLiteral("the school entry screen went away before the second school was typed"));
        const QUrl second = m_school.resolved(QUrl(kSecondGenerationPath));
        // Removing the scheme leaves the two slashes in front of the host, as in "//host:port/v9".
        // The loop strips them, which gives "host:port/v9", the form a user would type.
        QString typed = second.toString(QUrl::RemoveScheme);
        while (typed.startsWith(QLatin1Char('/')))
            typed.remove(0, 1);
        // Returns without waiting for the school; the tabsOf call that comes next in run() waits
        // for the new tab bar.
        type(entry, typed);
    }

    // Borrowed from runDemoWalk and set at the start of run(). shoot() uses it, so no picture can
    // be taken before that.
    os::Application* m_application = nullptr;
    QDir m_shots;
    QUrl m_school;
    int m_number = 0;
};

// The shots folder, made when missing.
std::optional<QDir> shotsFolder(const QString& path) {
    // Missing parent folders are made too. A folder that exists is used as it is, and pictures of
    // the same name from an earlier walk are overwritten.
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return std::nullopt;
    return dir;
}

}  // namespace

// Returns 0 when the whole walk succeeded and 1 for a setup that failed or a walk that stopped.
// The setup order matters: platform, folders, options, defaults, service addresses and clock all
// have to be in place before the application is built.
int runDemoWalk(const TolvaneOptions& options, int argc, char** argv) {
    // Offscreen, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared first, so that it is destroyed after everything below that relies on Qt. When the
    // caller already has an application, that one is used, and the platform it was started with
    // stays.
    std::unique_ptr<QApplication> qtApp;
    if (!QCoreApplication::instance())
        qtApp = std::make_unique<QApplication>(argc, argv);

    const std::optional<QDir> shots = shotsFolder(options.screenshotsDir);
    if (!shots) {
        std::fprintf(stderr, "demo walk: cannot make the folder %s\n", qPrintable(options.screenshotsDir));
        return 1;
    }

    // A fresh data root gives a real first launch: a given one must be new or
    // empty, else a temporary one is used and removed afterwards.
    TolvaneOptions walkOptions = options;
    // Removes its folder when the function returns. By then the block that holds the application
    // has ended, so nothing of the app still uses the files.
    QTemporaryDir temporaryRoot;
    // A given folder passes when it does not exist or holds nothing, hidden files included.
    // Leftovers of an earlier run could carry a stored school or login, and the walk would then
    // not begin at the intro host.
    if (walkOptions.dataRoot.isEmpty()) {
        if (!temporaryRoot.isValid()) {
            std::fprintf(stderr, "demo walk: cannot make a temporary data folder\n");
            return 1;
        }
        // Names a folder inside the temporary one that does not exist yet, so the app meets a root
        // as new as on a first start.
        walkOptions.dataRoot = temporaryRoot.filePath(QStringLiteral("data"));
    } else if (QDir dir(walkOptions.dataRoot);
               dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
        std::fprintf(stderr, "demo walk: the data folder %s is not empty; the walk needs a first launch\n",
                     qPrintable(walkOptions.dataRoot));
        return 1;
    }
    QString error;
    if (!applyTolvaneOptions(walkOptions, &error)) {
        std::fprintf(stderr, "demo walk: %s\n", qPrintable(error));
        return 1;
    }
    // Comes after the options, which decide the data root, so that the standard defaults are made
    // anew under it instead of keeping what was read before.
    os::UserDefaults::resetStandard();
    const QUrl school = walkOptions.school.isValid() ? walkOptions.school : TLBuiltinSchoolURL();
    pointMakerServicesAt(school);

    // Time runs only when the walk moves it; animations end at once.
    os::clock::useManualClock();
    os::setAnimationsEnabled(false);

    print(QStringLiteral("Demo walk against %1, screenshots in %2")
              .arg(school.toString(), QDir::toNativeSeparators(shots->absolutePath())));
    int result = 0;
    int written = 0;
    {
        // The block ends the application's life before the result is printed and before the
        // temporary data folder and the Qt application go.
        os::Application application(std::make_unique<AppDelegate>());
        // Has to come before the walk: firstLaunch expects the intro host to be the root already.
        application.finishLaunching();
        // Declared outside the try, so that the number of pictures can still be read after a
        // failure.
        Walk walk(*shots, school);
        try {
            walk.run(application);
        } catch (const WalkFailure& failure) {
            std::fprintf(stderr, "demo walk: %s\n", failure.what());
            result = 1;
        }
        written = walk.written();
        // Reached after a failed walk too, so the app runs its own ending in both cases.
        application.terminate();
    }
    // The success line goes to standard output with the list of pictures, the failure line to
    // standard error, so a script can keep the two apart.
    if (result == 0)
        print(QStringLiteral("Demo walk: %1 screens written").arg(written));
    else
        std::fprintf(stderr, "demo walk: stopped after %d screens\n", written);
    return result;
}
