// The recorded-class screen with the real session at the provider: the demo
// class "lbdemo-playback" shows, plays, seeks and switches to its album's
// second class, and the download button lists it offline.

#include "tests/LumbrixClassroom/classroom_web_support.h"
#include "tests/LumbrixClassroom/playback_screen_support.h"

#include "Lumbrix/LumbrixSaveData.h"
#include "LumbrixClassroom/AlbumViewController.h"
#include "LumbrixClassroom/ChapterViewController.h"
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "os/net/DownloadSession.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"
#include "os/ui/TableView.h"
#include "tests/Lumbrix/lumbrix_store_test_support.h"

#include <gtest/gtest.h>

namespace {

using playbacktest::str;

const QString kDemoClass = QStringLiteral("lbdemo-playback");

class WebPlayback : public classroomtest::ClassroomWebTest, public playbacktest::PlaybackWindow {
protected:
    void SetUp() override {
        ClassroomWebTest::SetUp();
        os::StatusBar::shared().reset();
        LumbrixDownloadManager::reset();
        provider().clearRequests();
        launch();
    }
    void TearDown() override {
        // The next test joins the class from the provider again, not from
        // a downloaded copy.
        LumbrixDownloadManager& downloads = LumbrixDownloadManager::shareManager();
        downloads.pauseAllDownload();
        EXPECT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
        downloads.deleteDownload(kDemoClass);
        EXPECT_TRUE(tltest::waitUntil([&] { return !downloads.containsPlaybackID(kDemoClass); }));
        quit();
        LumbrixDownloadManager::reset();
        ClassroomWebTest::TearDown();
    }
    // The screen on the demo class, its page verified.
    LumbrixPlaybackViewController* openDemoClass() {
        LumbrixPlaybackViewController* screen = PlaybackWindow::open(kDemoClass);
        EXPECT_NE(screen->lumbrixSDK(), nullptr);
        if (screen->lumbrixSDK()) {
            EXPECT_TRUE(pageReady(page(screen->lumbrixSDK())));
        }
        return screen;
    }
    static size_t playbackPageLoads(const std::string& token) {
        size_t loads = 0;
        for (const demo::RecordedRequest& r : provider().requests())
            if (r.path == "/playback.php" && r.rawQuery.find("access_token=" + token + "&") != std::string::npos)
                ++loads;
        return loads;
    }
    static int listedStatus(const QString& id) {
        return LumbrixDownloadManager::shareManager().getInfoWithPlaybackID(id).value("downloadStatus", -1).toInt();
    }

    os::AnimationsEnabledScope noAnimations_{false};
};

TEST_F(WebPlayback, TheDemoClassShowsItsInformationPlaysSeeksAndSwitchesToItsAlbum) {
    LumbrixPlaybackViewController* screen = openDemoClass();
    ASSERT_NE(screen->lumbrixSDK(), nullptr);
    LumbrixSDK* session = screen->lumbrixSDK();
    // "live:info": title, views and the slider's maximum.
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->messageView()->lessonTitleLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(str(screen->messageView()->lessonTitleLabel()->text()), "演示回放课：二次函数");
    EXPECT_EQ(str(screen->messageView()->viewsNum()->text()), "128次");
    EXPECT_EQ(screen->videoControlView()->slider()->maximumValue(), 60);
    EXPECT_FALSE(screen->btnView()->viewWithTag(103)->hidden());

    // The sections have come with the chapters: the camera window shows
    // frames of the recorded media.
    auto* chapters = qobject_cast<ChapterViewController*>(screen->tabPage(LumbrixPlaybackViewController::ChapterTab));
    ASSERT_NE(chapters, nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return chapters->chapters().size() == 3; }, 20000));
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)) && picture(session); }, 30000));
    os::MediaPlayerView* camera = picture(session);
    EXPECT_EQ(camera->superview(), screen->cameraView());
    ASSERT_TRUE(tltest::waitUntil([&] { return camera->framesShown() > 0; }, 30000));
    EXPECT_FALSE(camera->frameImage().isNull());
    // The camera window shows (its section turns it on), and the room page
    // fills the slide area from the start.
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->cameraView()->hidden(); }, 20000)) << "camera:show";
    LumbrixWebView* room = page(session);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->superview(), screen->pptView());
    EXPECT_EQ(room->frame().size.width, screen->pptView()->bounds().width());
    EXPECT_EQ(room->frame().size.height, screen->pptView()->bounds().height());
    // A desktop section's picture goes to a container inside the slide area,
    // over the page and under the bars, which passes touches on.
    os::View* desktop = screen->desktopShareView();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->superview(), screen->pptView());
    EXPECT_EQ(desktop->frame(), screen->pptView()->bounds());
    EXPECT_FALSE(desktop->userInteractionEnabled());
    const QList<os::View*> inSlides = screen->pptView()->subviews();
    EXPECT_LT(inSlides.indexOf(room), inSlides.indexOf(desktop));
    EXPECT_LT(inSlides.indexOf(desktop), inSlides.indexOf(screen->messageView()));

    // A chapter tap seeks the page.
    chapters->didSelectRowAtIndexPath(chapters->tableView(), os::IndexPath::forRow(2, 0));
    // The driver tells the page on its next tick.
    auto seekedToChapter = [&] {
        for (const QString& seek : pageScripts(kDemoClass.toStdString(), "MT.seek"))
            if (seek.toDouble() >= 20 && seek.toDouble() < 21)
                return true;
        return false;
    };
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil(seekedToChapter, 20000))
        << str(pageScripts(kDemoClass.toStdString(), "MT.seek").join(", "));
    EXPECT_FALSE(screen->videoControlView()->playBtn()->selected());

    // The album's second entry: the same session, the other class's token.
    auto* album = qobject_cast<AlbumViewController*>(screen->tabPage(LumbrixPlaybackViewController::AlbumTab));
    ASSERT_NE(album, nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return album->dataSource()->size() == 2; }, 20000));
    EXPECT_EQ(playbackPageLoads("demo-playback"), 0u);
    album->didSelectRowAtIndexPath(album->tableView(), os::IndexPath::forRow(1, 0));
    EXPECT_EQ(session->access_token(), "demo-playback");
    EXPECT_EQ(LumbrixSDK::shareInstance(), session);
    ASSERT_TRUE(tltest::waitUntil([&] { return playbackPageLoads("demo-playback") >= 1; }, 20000));
    EXPECT_EQ(screen->videoControlView()->slider()->value(), 0);
}

TEST_F(WebPlayback, OnWiFiTheDownloadButtonListsTheClassAndGoes) {
    LumbrixPlaybackViewController* screen = openDemoClass();
    os::Button* download = screen->downloadBtn();
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->superview(), screen->btnView());
    download->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(str(toastText(screen)), "已添加到下载列表");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(LumbrixDownloadManager::shareManager().containsPlaybackID(kDemoClass));
    EXPECT_EQ(screen->downloadBtn(), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return listedStatus(kDemoClass) == 4; }, 60000)) << listedStatus(kDemoClass);
    // The list store, as the sqlite3 program reads it, holds the class.
    EXPECT_EQ(str(lumbrixstore::sqlite3(QStringLiteral("downloadData"),
                                        QStringLiteral("select playbackID, access_token, downloadStatus from "
                                                       "LumbrixDownloadList"))),
              "lbdemo-playback|lbdemo-playback|4");
}

TEST_F(WebPlayback, OnCellularTheDownloadAsksFirstAndTheButtonStays) {
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWWAN);
    LumbrixPlaybackViewController* screen = openDemoClass();
    os::Button* download = screen->downloadBtn();
    ASSERT_NE(download, nullptr);
    download->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(str(alert()->alertTitle()), "提示");
    EXPECT_EQ(str(alert()->message()), "确定使用蜂窝流量下载?");
    EXPECT_FALSE(LumbrixDownloadManager::shareManager().containsPlaybackID(kDemoClass));
    // The alert leaves the screen and its session alone.
    EXPECT_TRUE(screen->isAppeared());
    EXPECT_EQ(LumbrixSDK::shareInstance(), screen->lumbrixSDK());
    answer(QStringLiteral("确定"));
    EXPECT_EQ(str(toastText(screen)), "已添加到下载列表");
    EXPECT_TRUE(LumbrixDownloadManager::shareManager().containsPlaybackID(kDemoClass));
    EXPECT_EQ(download->superview(), screen->btnView());
    ASSERT_TRUE(tltest::waitUntil([&] { return listedStatus(kDemoClass) >= 1; }, 20000));
    // A second tap finds it listed.
    UIViewLumbrixActivityIndicator::hideToast(screen->view());
    download->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(str(toastText(screen)), "已在下载列表中");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(str(lumbrixstore::sqlite3(QStringLiteral("downloadData"),
                                        QStringLiteral("select playbackID from LumbrixDownloadList"))),
              "lbdemo-playback");
}

}  // namespace
