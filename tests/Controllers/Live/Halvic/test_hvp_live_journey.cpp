// The Halvic live class from the demo school's ticket to a picture on the
// screen, with the real core against the demo's Halvic provider.
#include "Controllers/Live/TLHVPLiveController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "demo/halvic/HalvicProvider.h"
#include "halvic/include/platform/util.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/ImageView.h"
#include "tests/Controllers/Live/live_page_test_support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using livetest::LivePageTest;

// Takes one live class through from ticket to leaving. A provider started once for the suite
// serves the site and the media, a run folder under a temporary HOME gives the core its ports, and
// the test opens the lesson page, presses it, waits for the class screen's first picture and pops
// the screen. The provider, the folder and the saved HOME are static and shared by the suite.
// Order matters in the set-up: the provider has to be running before its ports are written, and
// HOME has to be set before the home folder is looked up again.
class HalvicLiveJourney : public LivePageTest {
protected:
    static void SetUpTestSuite()
    {
        provider_ = std::make_unique<demo::HalvicProvider>();
        demo::HalvicProvider::Options options;
        options.site = true;
        options.liveClass = true;
        ASSERT_TRUE(provider_->Start(options)) << provider_->Error();
        // The core reads its settings from $HOME/conf/setup.cfg. It keeps the
        // home folder it found first, so it is told to look again: a repeated
        // run has a new folder with the new provider's ports.
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(provider_->Site().WriteRunFolder(home_->path().toStdString(), provider_->RtmpPort(),
                                                     provider_->MediaPort()));
        // qgetenv() gives an empty array for an unset HOME as well as for an empty one, so this
        // flag is what lets the tear-down choose between restoring and unsetting it.
        hadHome_ = qEnvironmentVariableIsSet("HOME");
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_->path().toUtf8());
        ResetHomeDir();
    }
    static void TearDownTestSuite()
    {
        HVPPlayerManager::resetForTesting();
        provider_.reset();
        if (hadHome_)
            qputenv("HOME", previousHome_);
        else
            qunsetenv("HOME");
        // Looked up again once HOME is back and before the folder is deleted, so the core does not
        // keep a path that is about to vanish.
        ResetHomeDir();
        home_.reset();
    }
    void SetUp() override
    {
        LivePageTest::SetUp();
        // The manager is a shared instance, so a class left in it by an earlier test would
        // otherwise carry over into this one.
        HVPPlayerManager::resetForTesting();
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(provider_->Site().CaFile())});
        server_.setHalvicDomain(provider_->Site().Domain());
        server_.installLive([] { return livetest::kNow; });
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QString::fromUtf8(demo::Accounts::kStudentNickname);
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }
    void TearDown() override
    {
        HVPPlayerManager::resetForTesting();
        LivePageTest::TearDown();
    }
    static bool siteReceived(const char* path)
    {
        // One copy of the list is taken, so begin() and end() belong to the same container.
        const auto requests = provider_->Site().Requests();
        return std::any_of(requests.begin(), requests.end(), [&](const demo::SiteRequest& r) { return r.path == path; });
    }

    static inline std::unique_ptr<demo::HalvicProvider> provider_;
    static inline std::unique_ptr<QTemporaryDir> home_;
    static inline QByteArray previousHome_;
    static inline bool hadHome_ = false;
};

TEST_F(HalvicLiveJourney, TheDemoTicketOpensTheScreenJoinsAndShowsAPictureThenLeaving)
{
    // Cleared so that the two path checks further down can only be met by requests made from here
    // on.
    provider_->Site().ClearRequests();
    TLLessonLiveViewController* page = open(new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("55")));
    press(page);
    auto* screen = waitForTop<TLHVPLiveController>();
    ASSERT_NE(screen, nullptr);
    HVPPlayerManager& manager = HVPPlayerManager::sharedManager();

    // The heartbeat runs on the manual clock: each look moves it on 20 ms.
    const bool playing = tltest::waitUntil([&] {
        clock_.advance(20ms);
        // The view comes before its picture, so a null view is passed over before the image is
        // asked for.
        return screen->videoView() && !screen->videoView()->imageView()->image().isNull();
    }, 90000);
    ASSERT_TRUE(playing);
    EXPECT_TRUE(siteReceived("/webcast/site/accessInfo"));
    EXPECT_TRUE(siteReceived("/webcast/site/loginInfoEnhanced"));
    EXPECT_NE(screen->slideSwitch(), nullptr);  // built on result 6
    EXPECT_EQ(manager.videoView(), screen->videoView());
    EXPECT_NE(manager.rtmpPlayer(), nullptr);
    EXPECT_NE(manager.timer(), nullptr);

    // Popping is all the test does to leave; the delegate, the player and the timer must be gone
    // after one drain of the event loop.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    EXPECT_EQ(manager.delegate(), nullptr);
    EXPECT_EQ(manager.rtmpPlayer(), nullptr);
    EXPECT_EQ(manager.timer(), nullptr);
}

}  // namespace
