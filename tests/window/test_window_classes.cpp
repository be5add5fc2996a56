// The live lessons of the demo school's live plan in the app's window, reached
// as a person reaches them: logged in from the Me tab, the explore tab's
// 近期直播 column, its course set (whose plan the student belongs to), the
// plan's directory and a task. Each class shows its picture; the recorded
// Lumbrix class plays its camera and desktop sections, turns to full screen
// and back, and plays on into its album's next class at its end.
#include "tests/window/window_journey_support.h"

#include "demo/LumbrixProvider.h"

#include <QJsonDocument>

namespace {

using namespace windowtest;

// The recorded class's control bar, grey, along the slide area's bottom.
bool isBarGrey(QRgb pixel) {
    const QColor c(pixel);
    return std::abs(c.red() - 98) < 6 && c.red() == c.green() && c.green() == c.blue();
}

// The recorded class in portrait: its control bar under the slide area, and
// the camera window (under the tab bar, on the right) showing the camera.
bool showsPortraitClass(const QImage& image) {
    return image.width() == 375 && count(image, QRect(50, 248, 250, 30), isBarGrey) > 1500;
}
bool showsCamera(const QImage& image) {
    return showsPortraitClass(image) && count(image, QRect(225, 316, 150, 112), liveplan::isVivid) > 6000;
}
// The desktop section's picture in the slide area.
bool showsDesktop(const QImage& image) {
    return showsPortraitClass(image) && count(image, QRect(0, 50, 300, 190), liveplan::isVivid) > 20000;
}
// Full screen: the landscape window, the slide area and its bar on the left.
bool showsLandscapeClass(const QImage& image) {
    return image.width() == 667 && image.height() == 375 && count(image, QRect(50, 342, 380, 30), isBarGrey) > 5000;
}

size_t playbackPageLoads(const demo::LumbrixProvider& provider, const std::string& token) {
    size_t loads = 0;
    for (const demo::RecordedRequest& r : provider.requests())
        if (r.path == "/playback.php" && r.rawQuery.find("access_token=" + token + "&") != std::string::npos)
            ++loads;
    return loads;
}

TEST_F(WindowJourneys, TheRecordedLumbrixClassFromTheExploreTabPlaysItsPicturesFullScreenToItsEnd) {
    tltest::DemoServer school;
    school.installLive();
    demo::LumbrixProvider provider;
    ASSERT_GE(provider.start(0), 0) << provider.lastError();
    provider.setMediaFolder(TL_DEMO_LUMBRIX_DIR);
    const QJsonObject lumbrixSettings =
        QJsonDocument::fromJson(QByteArray::fromStdString(provider.appSettings())).object();
    ASSERT_FALSE(lumbrixSettings.isEmpty());
    launch(school, lumbrixSettings);
    ASSERT_NO_FATAL_FAILURE(openTheLivePlanDirectory(school, QStringLiteral("classes")));
    ASSERT_TRUE(window_.wheel({187, 550}, 5, 30));
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_GT(liveplan::lowestTaskRow(window_.last(QRect(0, 0, 375, 667))), 500) << "the directory's last task, the Lumbrix replay";
    window_.save(QStringLiteral("classes-04-plan-directory"));

    // The task's lesson page offers the replay; the class opens on it.
    ASSERT_TRUE(window_.click({150, liveplan::lowestTaskRow(window_.last(QRect(0, 0, 375, 667)))}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/60"));
    ASSERT_TRUE(window_.waitForPicture(liveplan::showsBottomBar)) << "点击回看";
    window_.save(QStringLiteral("classes-05-lumbrix-replay-lesson"));
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(waitFor([&] { return playbackPageLoads(provider, "lbdemo-playback") > 0; }))
        << "the class's room page";
    ASSERT_TRUE(window_.waitForPicture(showsCamera)) << "the camera section's picture";
    window_.save(QStringLiteral("classes-06-lumbrix-replay-camera"));

    // Full screen turns the window to landscape and fills it; back to portrait.
    ASSERT_TRUE(window_.click({330, 70}));
    ASSERT_TRUE(waitFor([&] { return window_.readGeometry() && window_.size() == QSize(667, 375); }))
        << "the window turned";
    ASSERT_TRUE(window_.waitForPicture(showsLandscapeClass));
    window_.save(QStringLiteral("classes-07-lumbrix-replay-full-screen"));
    ASSERT_TRUE(window_.click({26, 70}));
    ASSERT_TRUE(waitFor([&] { return window_.readGeometry() && window_.size() == QSize(375, 667); }));
    ASSERT_TRUE(window_.waitForPicture(showsCamera)) << "portrait again, the camera on";
    // Taps on the tab bar leave the class as it is.
    ASSERT_TRUE(window_.click({30, 298}));
    ASSERT_TRUE(window_.click({90, 298}));
    ASSERT_TRUE(window_.waitForPicture(showsPortraitClass));
    EXPECT_EQ(playbackPageLoads(provider, "demo-playback"), 0u) << "no tap swaps the class";

    // A tap near the slider's end takes it into the desktop section.
    ASSERT_TRUE(window_.click({250, 263}));
    ASSERT_TRUE(window_.waitForPicture(showsDesktop)) << "the desktop section's picture";
    window_.save(QStringLiteral("classes-08-lumbrix-replay-desktop"));
    // At its end the album plays on with its next class, its picture again.
    ASSERT_TRUE(waitFor([&] { return playbackPageLoads(provider, "demo-playback") > 0; }, 60000))
        << "the album's next class";
    ASSERT_TRUE(window_.waitForPicture(showsCamera)) << "the next class's camera";
    window_.save(QStringLiteral("classes-09-lumbrix-replay-next"));
}

}  // namespace

namespace {

// A replay's picture: the media's colours over a good part of the window.
bool showsMedia(const QImage& image) { return count(image, QRect(0, 0, image.width(), image.height()), liveplan::isVivid) > 8000; }

TEST_F(WindowJourneys, TheRecordedHalvicAndOwnLiveClassesFromTheExploreTabShowTheirPictures) {
    // The Halvic provider's recorded lecture beside the own live service's.
    HalvicRun halvic;
    std::string error;
    ASSERT_TRUE(halvic.start(false, folder_.filePath(QStringLiteral("halvic")), error)) << error;
    tltest::DemoServer school;
    school.setHlsFolder(TL_DEMO_HLS_DIR);
    ASSERT_NO_FATAL_FAILURE(launchWithHalvic(school, halvic));
    ASSERT_NO_FATAL_FAILURE(openTheLivePlanDirectory(school, QStringLiteral("replays")));

    // The first task, the own live service's ended class, replays its lesson
    // (the directory's rows where they stay once its push has ended).
    ASSERT_TRUE(waitUntilSettled());
    const QList<int> rows = liveplan::taskRows(window_.last(QRect(0, 0, 375, 667)));
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_TRUE(window_.click({150, rows.front()}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/51"));
    ASSERT_TRUE(window_.waitForPicture(liveplan::showsBottomBar)) << "点击回看";
    window_.save(QStringLiteral("replays-04-own-lesson"));
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/51/replay"));
    ASSERT_TRUE(requested(school, "GET", "/hls/lesson-1/playlist.m3u8"));
    ASSERT_TRUE(window_.waitForPicture(showsMedia)) << "the own class's replay picture";
    window_.save(QStringLiteral("replays-05-own-replay"));

    // Back to the directory; its last task but one replays the Halvic lecture.
    ASSERT_TRUE(window_.clickUntil({30, 22}, liveplan::showsBottomBar)) << "返回 leaves the replay";
    ASSERT_TRUE(window_.clickUntil({20, 42}, [](const QImage& i) {
        return count(i, QRect(125, 312, 125, 8), isOrange) > 100 && !liveplan::taskRows(i).isEmpty();
    })) << "back on the plan's directory";
    ASSERT_TRUE(window_.wheel({187, 550}, 5, 30));
    ASSERT_TRUE(waitUntilSettled());
    const QList<int> lastRows = liveplan::taskRows(window_.last(QRect(0, 0, 375, 667)));
    ASSERT_GE(lastRows.size(), 2);
    ASSERT_TRUE(window_.click({150, lastRows.at(lastRows.size() - 2)}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/59"));
    ASSERT_TRUE(window_.waitForPicture(liveplan::showsBottomBar)) << "点击回看";
    window_.save(QStringLiteral("replays-06-halvic-lesson"));
    ASSERT_TRUE(window_.click({187, 642}));
    ASSERT_TRUE(requested(school, "GET", "/api/lessons/59/replay"));
    ASSERT_TRUE(window_.waitForPicture(showsMedia)) << "the Halvic lecture's picture";
    window_.save(QStringLiteral("replays-07-halvic-replay"));
}

}  // namespace
