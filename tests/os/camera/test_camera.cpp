/*
 * Checks the reading of QR codes from pictures, the fake camera, and the preview's mapping from
 * view to frame coordinates. The fake delivers no frame by itself: a test starts the capture,
 * plays a frame, and drains the event loop, and only then do the frame handler and the preview see
 * it. The fake devices must outlive the override that installs them, and a capture must outlive
 * the preview that shows it.
 */
#include "os/camera/CameraPreviewView.h"
#include "os/camera/FakeCameraCapture.h"
#include "os/camera/QRCodeReader.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QRCodes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QRCodeReaderTest : public ::testing::Test {
protected:
    // EXPECT is used because a function that returns a value cannot use ASSERT. A failed tool is
    // therefore reported here with its text, and the test goes on with a null picture.
    QImage code(const QString& text) {
        QImage picture = tltest::makeQRCode(text, folder_.path());
        EXPECT_FALSE(picture.isNull()) << "qrencode or zbarimg failed for " << text.toStdString();
        return picture;
    }
    QTemporaryDir folder_;
};

TEST_F(QRCodeReaderTest, ReadsTheTextOfACodeAnywhereInTheWholePicture) {
    struct Case {
        const char* text;
    };
    const Case cases[] = {{"https://school.example/login?token=1"}, {"plain http text"}, {"二维码 no link"}};
    for (const Case& c : cases) {
        // One case has non-ASCII text, so the bytes are decoded as UTF-8 before the code is made
        // and compared. The result must be exactly one string, so a code reported twice fails too.
        const QString text = QString::fromUtf8(c.text);
        const QImage frame = tltest::frameWithCode(code(text), QSize(640, 480), QPoint(300, 150));
        EXPECT_EQ(os::QRCodeReader::read(frame), QStringList{text}) << c.text;
    }
}

TEST_F(QRCodeReaderTest, OnlyTheRectangleOfInterestIsRead) {
    const QImage qr = code(QStringLiteral("https://a.example/"));
    // The rectangle of interest is given in fractions of the frame from its top-left corner. For
    // 800 x 600, (0, 0, 0.5, 0.5) covers 400 x 300 pixels, which holds the code at (20, 20). The
    // cut below covers 40 x 40 pixels, and so only a 20 x 20 corner of the code.
    const QImage frame = tltest::frameWithCode(qr, QSize(800, 600), QPoint(20, 20));
    // The code lies in the top-left quarter.
    EXPECT_EQ(os::QRCodeReader::read(frame, QRectF(0, 0, 0.5, 0.5)).size(), 1);
    EXPECT_TRUE(os::QRCodeReader::read(frame, QRectF(0.5, 0.5, 0.5, 0.5)).isEmpty());
    // A cut through the code reads nothing.
    EXPECT_TRUE(os::QRCodeReader::read(frame, QRectF(0, 0, 40.0 / 800, 40.0 / 600)).isEmpty());
    // A null picture and a frame without a code both give an empty list.
    EXPECT_TRUE(os::QRCodeReader::read(QImage()).isEmpty());
    EXPECT_TRUE(os::QRCodeReader::read(tltest::frameWithCode(QImage(), QSize(100, 100), QPoint())).isEmpty());
}

TEST(FakeCamera, PlaysItsFramesOnTheMainThreadOnlyWhileRunning) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    os::FakeCameraDevices devices;
    devices.setFrames({red, blue});
    devices.setPresets({os::CapturePreset::Hd1280x720, os::CapturePreset::Photo});
    os::CameraDevicesOverride scope(devices);
    ASSERT_TRUE(os::CameraDevices::current().hasCamera());
    std::unique_ptr<os::CameraCapture> capture = os::CameraDevices::current().makeCapture();
    ASSERT_TRUE(capture);
    // A preset missing from the devices' list is refused.
    EXPECT_FALSE(capture->setPreset(os::CapturePreset::Hd1920x1080));
    EXPECT_TRUE(capture->setPreset(os::CapturePreset::Hd1280x720));
    EXPECT_EQ(capture->preset(), os::CapturePreset::Hd1280x720);

    QList<QRgb> seen;
    capture->setFrameHandler([&](const QImage& frame) { seen.append(frame.pixel(0, 0)); });
    // This is the fake behind the capture just made, seen through its own type. The test plays
    // frames through it, and the pointer is good only while capture lives.
    auto* fake = devices.lastCapture();
    EXPECT_FALSE(fake->playNextFrame());  // not started
    ASSERT_TRUE(capture->start());
    EXPECT_TRUE(fake->playNextFrame());
    EXPECT_TRUE(seen.isEmpty());  // delivered on the next turn, not inside the call
    tltest::drainEvents();
    // Three plays over two frames: the first gave red, this one gives blue, and the third finds no
    // further frame and repeats blue.
    EXPECT_TRUE(fake->playNextFrame());
    EXPECT_TRUE(fake->playNextFrame());
    tltest::drainEvents();
    EXPECT_EQ(seen, (QList<QRgb>{QColor(Qt::red).rgb(), QColor(Qt::blue).rgb(), QColor(Qt::blue).rgb()}));
    EXPECT_EQ(capture->lastFrame().pixel(0, 0), QColor(Qt::blue).rgb());
    // A frame queued before a stop is not delivered.
    fake->playNextFrame();
    // The stop falls between playing and draining, so the queued frame must be dropped at delivery
    // and seen stays at three.
    capture->stop();
    tltest::drainEvents();
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(fake->stopCount(), 1);

    devices.setHasCamera(false);
    EXPECT_FALSE(os::CameraDevices::current().hasCamera());
    // Without a camera the result is null, so callers must check it before use.
    EXPECT_EQ(os::CameraDevices::current().makeCapture(), nullptr);
}

TEST(CameraPreview, MapsAViewRectangleIntoTheAspectFilledFrame) {
    os::FakeCameraDevices devices;
    // A 400 x 400 frame in a 200 x 100 view: scaled to 200 x 200, the
    // middle 100 points of its height are shown.
    devices.setFrames({QImage(400, 400, QImage::Format_RGB32)});
    std::unique_ptr<os::CameraCapture> capture = devices.makeCapture();
    // The preview is handed a plain pointer to the capture. Declared later, it is destroyed first.
    os::CameraPreviewView preview(os::Rect(0, 0, 200, 100));
    preview.setCapture(capture.get());
    // Before the first frame there is no size to map with, so the answer is the whole frame.
    EXPECT_EQ(preview.frameRectForViewRect(os::Rect(50, 25, 100, 50)), QRectF(0, 0, 1, 1));
    capture->start();
    devices.lastCapture()->playNextFrame();
    tltest::drainEvents();
    EXPECT_FALSE(preview.image().isNull());
    // The scale is the larger of 200/400 and 100/400, so 0.5, which hides 50 points above and
    // below the view. x is 50/200 = 0.25, y is (25 + 50)/200 = 0.375, the width 100/200 = 0.5 and
    // the height 50/200 = 0.25.
    const QRectF unit = preview.frameRectForViewRect(os::Rect(50, 25, 100, 50));
    EXPECT_DOUBLE_EQ(unit.x(), 0.25);
    EXPECT_DOUBLE_EQ(unit.y(), 0.375);
    EXPECT_DOUBLE_EQ(unit.width(), 0.5);
    EXPECT_DOUBLE_EQ(unit.height(), 0.25);
}

}  // namespace

// A capture with a preset list starts at its listed preset, and a refused preset leaves the
// current one unchanged. Medium is accepted although the list lacks it. The default capture has no
// list and takes a preset the first one refused.
TEST(FakeCamera, AcceptsItsPresetsAndAlwaysTheMediumOne) {
    os::FakeCameraCapture capture({}, {os::CapturePreset::Photo});
    EXPECT_FALSE(capture.setPreset(os::CapturePreset::IFrame960x540));
    EXPECT_EQ(capture.preset(), os::CapturePreset::Photo);
    EXPECT_TRUE(capture.setPreset(os::CapturePreset::Medium));
    EXPECT_EQ(capture.preset(), os::CapturePreset::Medium);
    os::FakeCameraCapture any;
    EXPECT_TRUE(any.setPreset(os::CapturePreset::IFrame960x540));
}
