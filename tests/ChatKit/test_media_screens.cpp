/*
 * Shows the message detail screens in a live window and runs the camera capture helper against a
 * fake camera. The screen tests put a controller under a navigation controller, hand it a message
 * before or after it is shown, and then read its views back. The capture tests play frames one by
 * one and wait for the helper's block, which runs on the capture queue, so what the block shares
 * with the test is guarded by a mutex or is atomic. Both fixtures drop the object under test first
 * and flush Qt's deferred deletions while their overrides are still in force.
 */
#include "ChatKit/QVCaptureHelper.h"
#include "ChatKit/QVDisplayLocationViewController.h"
#include "ChatKit/QVDisplayMediaViewController.h"
#include "ChatKit/QVDisplayTextViewController.h"
#include "ChatKit/QVMessage.h"
#include "os/camera/CameraPreviewView.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UrlOpener.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

const QDateTime kScreenMessageTime = QDateTime::fromSecsSinceEpoch(1766102400);

class ScreenTest : public ::testing::Test {
protected:
    // Members are destroyed after this body, so the window and the views in it go while the manual
    // clock and the animation switch still hold. Sending the DeferredDelete events by hand runs
    // pending deleteLater calls now, as no event loop is left to do it, and keeps them out of the
    // next test.
    ~ScreenTest() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Draining the events before returning lets work queued by the first appearance finish, so a
    // test can read frames at once. The controller comes back with its own type for chaining. A
    // second call in one test replaces the root, so the earlier controller should not be used
    // after it.
    template <class Controller>
    Controller* show(Controller* controller) {
        auto* navigation = new os::NavigationController(controller);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        tltest::drainEvents();
        return controller;
    }

    // Declaration order matters here: the window is built last, inside both scopes, and is torn
    // down before them.
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
};

// The point of the view over the character at `position` of its text.
os::Point pointOfCharacter(QVDataDetectingTextView* textView, int position) {
    // cursorRect speaks in the editor's coordinates, and adding the container inset turns that
    // into the text view's own. The extra 3 points step off the caret line into the character; a
    // caret at x 40 with a left inset of 5 gives 48. The text must be laid out already, so this is
    // called after the message is set.
    QTextCursor cursor(textView->editor()->document());
    cursor.setPosition(position);
    const QRect at = textView->editor()->cursorRect(cursor);
    const os::EdgeInsets inset = textView->textContainerInset();
    return {at.x() + inset.left + 3, at.center().y() + inset.top};
}

TEST_F(ScreenTest, TheTextDetailMarksWhatItFindsAndOpensOnlyLinks) {
    const QString text = QStringLiteral("请看 https://example.com/page 或致电 13800138000");
    auto* controller = show(new QVDisplayTextViewController);
    controller->setMessage(QVMessage::initWithText(text, "Ann", kScreenMessageTime));
    EXPECT_EQ(controller->title(), QStringLiteral("文字详情"));
    EXPECT_EQ(controller->view()->backgroundColor(), os::white());

    QVDataDetectingTextView* textView = controller->displayTextView();
    ASSERT_TRUE(textView);
    EXPECT_EQ(textView->superview(), controller->view());
    EXPECT_EQ(textView->frame(), controller->view()->frame());
    EXPECT_EQ(textView->text(), text);
    EXPECT_FALSE(textView->editable());
    EXPECT_EQ(textView->font(), os::systemFont(16));
    EXPECT_EQ(textView->dataDetectorTypes(), os::DataDetector::All);
    const auto& matches = textView->detectedMatches();
    // The next lines index both matches, so the test has to stop here if the count is off. Matches
    // come in text order, the link at 3 and the number at 32.
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].type, os::DataDetector::Link);
    EXPECT_EQ(matches[1].type, os::DataDetector::PhoneNumber);
    // Marked in the text itself.
    QTextCursor inLink(textView->editor()->document());
    // charFormat describes the character before the cursor. At the match's own start it would
    // report the space ahead of the link; two further on it reads a character inside it. The plain
    // cursor at 1 reads the first character in the same way.
    inLink.setPosition(int(matches[0].location) + 2);
    EXPECT_TRUE(inLink.charFormat().fontUnderline());
    QTextCursor plain(textView->editor()->document());
    plain.setPosition(1);
    EXPECT_FALSE(plain.charFormat().fontUnderline());

    os::RecordingUrlOpener opener;
    // The recorder is shared by three taps, and the link comes last so that the list can be
    // checked as empty after the other two. This tap lands over character 35, inside the number.
    os::synth::tap(textView, pointOfCharacter(textView, int(matches[1].location) + 3));
    EXPECT_TRUE(opener.openedURLs().isEmpty());
    os::synth::tap(textView, pointOfCharacter(textView, 0));
    EXPECT_TRUE(opener.openedURLs().isEmpty());
    os::synth::tap(textView, pointOfCharacter(textView, int(matches[0].location) + 5));
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{QUrl("https://example.com/page")});
}

TEST_F(ScreenTest, TheTextDetailTakesANewMessage) {
    auto* controller = show(new QVDisplayTextViewController);
    controller->setMessage(QVMessage::initWithText("https://example.com", "Ann", kScreenMessageTime));
    // The second text has nothing to detect, so matches left from the first message would show up.
    // One subview means that no second text view was stacked on the first.
    controller->setMessage(QVMessage::initWithText("no links here", "Ann", kScreenMessageTime));
    EXPECT_EQ(controller->displayTextView()->text(), QStringLiteral("no links here"));
    EXPECT_TRUE(controller->displayTextView()->detectedMatches().isEmpty());
    EXPECT_EQ(controller->view()->subviews().size(), 1u);
}

// A short movie made once for the program.
QString shortMovie() {
    // Function statics are initialised once, in this order, so ffmpeg runs at most once for the
    // program, even when it fails. The directory and the movie in it go at program exit.
    static QTemporaryDir dir;
    static const QString path = dir.filePath("short.mp4");
    // The picture is generated by the testsrc filter, so no input file is needed. At 25 frames a
    // second, 0.2 seconds is 5 frames, which keeps each round of the loop short.
    static const bool made = tltest::runProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                           "testsrc=size=64x48:rate=25:duration=0.2", "-pix_fmt",
                                                           "yuv420p", "-c:v", "mpeg4", path})
                                 .exitCode == 0;
    // An empty path means that ffmpeg failed, and later calls return the same answer without
    // trying again.
    return made ? path : QString();
}

TEST_F(ScreenTest, TheMediaScreenPlaysAVideoOverAndOverUnderLibmpv) {
    // The null outputs let libmpv decode without a display or a sound device. The override refers
    // to this factory, so the factory is declared first and outlives it.
    os::MpvMediaPlayerFactory headless(os::MpvOutputs{QStringLiteral("null"), QStringLiteral("null")});
    os::MediaPlayerFactoryOverride useMpv(headless);
    const QString movie = shortMovie();
    ASSERT_FALSE(movie.isEmpty());
    auto* controller = show(new QVDisplayMediaViewController);
    controller->setMessage(QVMessage::initWithVideoConverPhoto(os::Image(), movie, "", "Ann", kScreenMessageTime));
    EXPECT_EQ(controller->title(), QStringLiteral("视频"));
    os::MediaPlayer* player = controller->moviePlayerController();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->view()->superview(), controller->view());
    EXPECT_EQ(player->view()->frame(), controller->view()->frame());
    int ends = 0;
    QObject::connect(player, &os::MediaPlayer::playbackEnded, [&] { ++ends; });
    // One end would also come from a video played once; the second proves that it started over.
    ASSERT_TRUE(tltest::waitUntil([&] { return ends >= 2; }, 20000)) << "ends: " << ends;
    // Playback restarts asynchronously after an end, so the state is polled and not read once.
    EXPECT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Playing; }));
    EXPECT_EQ(player->address(), QUrl::fromLocalFile(movie).toString());
    EXPECT_FALSE(player->error());

    // Leaving the screen stops the video.
    controller->viewWillDisappear(false);
    EXPECT_TRUE(tltest::waitUntil([&] { return player->playbackState() == os::MediaPlaybackState::Stopped; }));
}

TEST_F(ScreenTest, TheMediaScreenShowsAPhotoAndStoresOtherKinds) {
    QImage pixels(30, 20, QImage::Format_RGB32);
    pixels.fill(Qt::darkGreen);
    auto* controller = show(new QVDisplayMediaViewController);
    controller->setMessage(QVMessage::initWithPhoto(os::Image(pixels), "", "", "Ann", kScreenMessageTime));
    EXPECT_EQ(controller->title(), QStringLiteral("照片"));
    os::ImageView* photo = controller->photoImageView();
    EXPECT_EQ(photo->image().pixels().size(), QSize(30, 20));
    EXPECT_EQ(photo->contentMode(), os::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(photo->masksToBounds());

    // A text message is neither photo nor video: the screen keeps it but adds no view for it.
    auto* other = show(new QVDisplayMediaViewController);
    other->setMessage(QVMessage::initWithText("hi", "Ann", kScreenMessageTime));
    EXPECT_TRUE(other->message());
    EXPECT_TRUE(other->view()->subviews().empty());
}

TEST_F(ScreenTest, TheLocationScreenPinsTheMessagesPositionOnce) {
    auto* controller = new QVDisplayLocationViewController;
    // The message is set before the screen is shown, so it has to be kept until there is a map to
    // put the pin on.
    controller->setMessage(QVMessage::initWithLocalPositionPhoto(
        os::Image(), "上海市黄浦区", QVGeoLocation{31.2304, 121.4737}, "Ann", kScreenMessageTime));
    show(controller);
    EXPECT_EQ(controller->title(), QStringLiteral("位置"));
    os::MapView* map = controller->mapView();
    EXPECT_EQ(map->superview(), controller->view());
    ASSERT_EQ(map->annotations().size(), 1);
    // The map hands out annotations by their base type; the cast gives null for any other kind,
    // which the assertion below catches before the pin is used.
    const auto* pin = dynamic_cast<const QVAnnotation*>(map->annotations()[0].get());
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->title(), QStringLiteral("消息位置"));
    EXPECT_EQ(pin->subtitle(), QStringLiteral("上海市黄浦区"));
    EXPECT_EQ(pin->coordinate(), (os::Coordinate{31.2304, 121.4737}));
    EXPECT_EQ(pin->radius(), 10);
    // The identifier is the coordinate written with six decimals, latitude first, so 31.2304
    // becomes 31.230400.
    EXPECT_EQ(pin->region().identifier, QStringLiteral("31.230400, 121.473700"));
    EXPECT_EQ(map->region().center, (os::Coordinate{31.2304, 121.4737}));
    EXPECT_EQ(map->region().latitudinalMeters, 150);
    // The pin sits at the region's centre, so it must fall on the map's middle; the tolerance
    // covers rounding in the projection.
    const std::optional<os::Point> at = map->pointForCoordinate(pin->coordinate());
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->x, map->bounds().midX(), 0.01);

    // Appearing again, as after coming back from another screen, must not add a second pin.
    controller->viewWillAppear(false);
    EXPECT_EQ(map->annotations().size(), 1);
}

TEST_F(ScreenTest, TheEmotionScreenHasItsTitle) {
    auto* controller = show(new QVDisplayEmotionViewController);
    EXPECT_EQ(controller->title(), QStringLiteral("表情"));
}

// Three bytes a pixel, unlike the four-byte format the block is expected to get, so a frame passed
// on unconverted would be noticed.
QImage solid(QColor colour) {
    QImage image(8, 6, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

class CaptureTest : public ::testing::Test {
protected:
    // The helper goes while the fake devices and their override still exist; both are declared
    // ahead of it for the same reason.
    ~CaptureTest() override {
        helper.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    os::FakeCameraDevices cameras;
    os::CameraDevicesOverride useCameras{cameras};
    std::unique_ptr<QVCaptureHelper> helper = std::make_unique<QVCaptureHelper>();
};

TEST_F(CaptureTest, FramesReachTheBlockOnTheCaptureQueueAsBgra) {
    cameras.setFrames({solid(Qt::red), solid(Qt::blue)});
    std::mutex mutex;
    std::vector<std::pair<QImage, bool>> frames;  // the frame, whether it came off the main thread
    helper->setDidOutputSampleBufferHandle([&](const QImage& frame) {
        std::lock_guard lock(mutex);
        frames.emplace_back(frame, !os::isMainThread());
    });
    os::View host(os::Rect(0, 0, 200, 300));
    helper->showCaptureOnView(&host);
    os::FakeCameraCapture* session = cameras.lastCapture();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(helper->captureVideoPreviewLayer()->superview(), &host);
    EXPECT_EQ(helper->captureVideoPreviewLayer()->frame(), host.bounds());
    EXPECT_EQ(helper->captureVideoPreviewLayer()->contentMode(), os::ContentMode::ScaleAspectFill);
    EXPECT_EQ(helper->captureSessionQueue().label(), QStringLiteral("com.NOVRIK.captureSessionQueue"));

    // One frame at a time: a frame that arrives while the block runs is dropped, so sending both
    // at once could leave just one in the vector.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(session->playNextFrame());
        ASSERT_TRUE(tltest::waitUntil([&] {
            std::lock_guard lock(mutex);
            return int(frames.size()) == i + 1;
        }));
    }
    std::lock_guard lock(mutex);
    for (const auto& [frame, offMain] : frames) {
        EXPECT_TRUE(offMain);
        EXPECT_EQ(frame.format(), QImage::Format_ARGB32);
        EXPECT_EQ(frame.size(), QSize(8, 6));
    }
    // BGRA in memory.
    const uchar* first = frames[0].first.constBits();
    // Format_ARGB32 is a 32-bit word, which a little-endian machine stores as blue, green, red,
    // alpha. Pure red is therefore 0, 0, 255, 255 in memory, with red at byte 2.
    EXPECT_EQ(first[2], 255);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(qBlue(frames[1].first.pixel(0, 0)), 255);
}

TEST_F(CaptureTest, AFrameWhileTheBlockRunsIsDropped) {
    cameras.setFrames({solid(Qt::red)});
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int entered = 0;
    std::atomic<int> done{0};
    // Waiting on the condition lets go of the mutex, so the test can read the entry count while
    // the block is held inside. The release flag stays true once set, so a later frame passes
    // straight through.
    helper->setDidOutputSampleBufferHandle([&](const QImage&) {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        ++done;
    });
    // On success this runs twice, here and from the guard below, and the second call changes
    // nothing. The guard is a shared_ptr to null, whose deleter still runs at the end of the
    // scope.
    const auto openGate = [&] {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    };
    // Never leaves the block waiting, whatever fails below.
    const std::shared_ptr<void> gateOnExit(nullptr, [&](void*) { openGate(); });
    os::View host(os::Rect(0, 0, 100, 100));
    helper->showCaptureOnView(&host);
    os::FakeCameraCapture* session = cameras.lastCapture();
    ASSERT_TRUE(session->playNextFrame());
    // The second frame counts as a clash only once the first is known to be inside the block.
    ASSERT_TRUE(tltest::waitUntil([&] {
        std::lock_guard lock(mutex);
        return entered == 1;
    }));
    ASSERT_TRUE(session->playNextFrame());
    tltest::drainEvents();  // the second frame arrives while the first is in the block
    openGate();
    ASSERT_TRUE(tltest::waitUntil([&] { return done == 1; }));
    // A second frame that had merely been queued would enter the block now; without this pause the
    // count could still read 1 just because it was early.
    tltest::settle();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(entered, 1);
    }
    // Dropping ends with the block. A total of 2 entries for three frames shows that the dropped
    // one was not kept for later.
    ASSERT_TRUE(session->playNextFrame());
    ASSERT_TRUE(tltest::waitUntil([&] { return done == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(entered, 2);
}

TEST_F(CaptureTest, ThePresetIs960By540OnAHighResolutionScreenElseMedium) {
    struct Case {
        const char* name;
        double scale;
        QSet<os::CapturePreset> presets;
        os::CapturePreset chosen;
    };
    const Case cases[] = {
        {"retina, camera has it", 2, {os::CapturePreset::IFrame960x540}, os::CapturePreset::IFrame960x540},
        {"retina, camera lacks it", 2, {os::CapturePreset::Photo}, os::CapturePreset::Medium},
        {"plain screen", 1, {os::CapturePreset::IFrame960x540}, os::CapturePreset::Medium},
    };
    for (const Case& c : cases) {
        os::Screen::Metrics metrics = os::Screen::main().metrics();
        metrics.scale = c.scale;
        // The scale and the camera's presets are in place before this case's own helper is built,
        // so the choice sees both. The scope ends with each round and takes the changed metrics
        // with it.
        os::ScreenMetricsScope screen(metrics);
        cameras.setPresets(c.presets);
        QVCaptureHelper capture;
        ASSERT_TRUE(capture.captureSession()) << c.name;
        EXPECT_EQ(capture.captureSession()->preset(), c.chosen) << c.name;
    }
}

TEST_F(CaptureTest, WithoutACameraThereIsNoSessionAndNothingBreaks) {
    // The fixture's helper exists already, so the camera has to be looked up later than its
    // construction for this to take effect. The preview is still placed on the host, just with no
    // session behind it.
    cameras.setHasCamera(false);
    os::View host(os::Rect(0, 0, 100, 100));
    helper->showCaptureOnView(&host);
    EXPECT_EQ(helper->captureSession(), nullptr);
    EXPECT_EQ(helper->captureVideoPreviewLayer()->superview(), &host);
}

TEST(SampleBufferPicture, HoldsItsOwnCopyOfTheFrame) {
    QImage frame(4, 4, QImage::Format_ARGB32);
    frame.fill(Qt::yellow);
    const os::Image image = QVVideoOutputSampleBufferFactory::imageFromSampleBuffer(frame);
    // The source is painted over after the conversion, and the picture must still read yellow. A
    // null frame gives a null picture.
    frame.fill(Qt::black);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixels().format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixels().pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_TRUE(QVVideoOutputSampleBufferFactory::imageFromSampleBuffer(QImage()).isNull());
}

}  // namespace
