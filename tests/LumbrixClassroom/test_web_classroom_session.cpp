// The recorded demo class joined through the real session, as the
// recorded-class screen joins it: containers first, then subscriptions.

#include "tests/LumbrixClassroom/classroom_web_support.h"

#include <gtest/gtest.h>

namespace {

using classroomtest::ClassroomWebTest;

TEST_F(ClassroomWebTest, TheRecordedDemoClassShowsItsInformationAndItsCameraPlaysTheRecordedMedia) {
    LumbrixSDK* session = LumbrixSDK::initWithAccessToken("lbdemo-playback", {{LumbrixIsPlayback, true}});
    session->setPauseInBackground(false);
    session->configurePPTContainerView(container_.get());
    session->configureCameraContainerView(camera_.get());
    session->configureDesktopContainerView(desktop_.get());
    EXPECT_TRUE(session->hadConfig());
    QVariantMap info;
    QVariant chapters;
    session->on("live:info", [&info](const QVariant& value) { info = value.toMap(); });
    session->on("live:chapter:list", [&chapters](const QVariant& value) { chapters = value; });
    ASSERT_TRUE(pageReady(page(session)));

    ASSERT_TRUE(tltest::waitUntil([&] { return !info.isEmpty() && chapters.isValid(); }, 20000));
    EXPECT_EQ(info.value("title").toString(), "演示回放课：二次函数");
    EXPECT_EQ(info.value("views").toInt(), 128);
    EXPECT_EQ(info.value("duration").toInt(), 60);
    EXPECT_EQ(info.value("album").toList().size(), 2);
    EXPECT_EQ(chapters.toMap().value("list").toList().size(), 3);

    // The first section is the teacher's camera: its picture lands in the
    // camera container and shows frames of the recorded media.
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)) && picture(session); }, 30000));
    os::MediaPlayerView* camera = picture(session);
    EXPECT_EQ(camera->superview(), camera_.get());
    ASSERT_TRUE(tltest::waitUntil([&] { return camera->framesShown() > 0; }, 30000));
    EXPECT_FALSE(camera->frameImage().isNull());
    EXPECT_TRUE(player(session)->path().endsWith("/media/demo-playback/video/1/index.m3u8"))
        << player(session)->path().toStdString();
}

}  // namespace
