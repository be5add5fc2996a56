/*
 * Shows the camera picture with a crop frame and a moving line, and reports what it reads through
 * the opener's blocks. Appearance starts the line timer and the capture together; each frame then
 * goes through frameArrived, which reads codes inside rectOfInterest and passes them to
 * captureOutputDidOutputCodes. Reading stops there before a block runs. Without a capture the line
 * still moves and cancel still answers. The line's restart flag is shared by the whole process,
 * not kept per scanner.
 */
#include "Controllers/Login/TLQRCodeViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLTools.h"
#include "os/camera/QRCodeReader.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <chrono>

namespace {

// Set when the process starts: the first step of any scanner begins at the top.
bool g_lineRestart = true;

constexpr double kCropSize = 220;
constexpr double kLineHeight = 2;

}  // namespace

bool TLQRCodeViewController::lineRestartFlag() { return g_lineRestart; }
void TLQRCodeViewController::setLineRestartFlag(bool flag) { g_lineRestart = flag; }

TLQRCodeViewController::TLQRCodeViewController() { setTitle(QStringLiteral("扫一扫")); }

TLQRCodeViewController::~TLQRCodeViewController() { stopQRCodeReading(); }

unsigned TLQRCodeViewController::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

void TLQRCodeViewController::loadView() {
    // The screen's layout: the preview behind everything, the crop frame in
    // the middle with the scanning line inside, the cancel control below.
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::black());
    setView(root);
    const os::Rect bounds = root->bounds();
    // Centred across and 40 points above the middle: on a 375 by 667 screen the frame starts at x
    // 77.5, y 183.5.
    m_scanCropView = new os::ImageView(
        os::Rect((bounds.width() - kCropSize) / 2, (bounds.height() - kCropSize) / 2 - 40, kCropSize, kCropSize));
    root->addSubview(m_scanCropView);
    m_line = new os::ImageView(os::Rect(0, 0, kCropSize, kLineHeight));
    m_line->setBackgroundColor(os::rgb(255, 114, 0));
    m_scanCropView->addSubview(m_line);
    m_cancelButton = new os::Button(os::Rect((bounds.width() - 120) / 2, bounds.height() - 100, 120, 40));
    m_cancelButton->setTitle(QStringLiteral("取消"), os::ControlStateNormal);
    m_cancelButton->setTitleColor(os::white(), os::ControlStateNormal);
    m_cancelButton->titleLabel()->setFont(os::systemFont(16));
    QPointer<TLQRCodeViewController> self(this);
    m_cancelButton->addTarget(
        [self](os::Control&) {
            if (self)
                self->cancleQRCodeReading();
        },
        os::ControlEventTouchUpInside);
    root->addSubview(m_cancelButton);
}

void TLQRCodeViewController::viewDidLoad() {
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, false);
    setUpCamera();
}

void TLQRCodeViewController::setUpCamera() {
    m_scanCropView->setImage(os::Image::named(QStringLiteral("QRBack")));
    // Without permission m_qrSession and m_preview stay null, which the methods below test for.
    if (!TLTools::isCameraAuthorized())
        return;
    m_qrSession = os::CameraDevices::current().makeCapture();
    if (!m_qrSession) {
        TLHUDView::sharedInstance()->showText(QStringLiteral("请在“设置->隐私->相机”中打开本应用的访问权限"));
        return;
    }
    QPointer<TLQRCodeViewController> self(this);
    m_qrSession->setFrameHandler([self](const QImage& frame) {
        if (self)
            self->frameArrived(frame);
    });
    for (os::CapturePreset preset :
         {os::CapturePreset::Hd1920x1080, os::CapturePreset::Hd1280x720, os::CapturePreset::Photo}) {
        if (m_qrSession->setPreset(preset))
            break;
    }
    m_preview = new os::CameraPreviewView(view()->bounds());
    m_preview->setCapture(m_qrSession.get());
    // Index 0 puts the preview behind the crop frame and the cancel button, which loadView has
    // already added.
    view()->insertSubview(m_preview, 0);
}

void TLQRCodeViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    startQRCodeReading();
}

void TLQRCodeViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    stopQRCodeReading();
}

void TLQRCodeViewController::startQRCodeReading() {
    QPointer<TLQRCodeViewController> self(this);
    const auto step = std::chrono::duration_cast<os::Duration>(std::chrono::duration<double>(1.0 / 30));
    // The timer is also what isReading() reports, so it runs even when there is no capture.
    m_lineTimer = os::Timer::schedule(step, step, true, [self] {
        if (self)
            self->animationLine();
    });
    if (m_qrSession)
        m_qrSession->start();
    // Nothing sets this back, so a restarted reading is limited to the crop frame from its first
    // picture.
    m_limitToCrop = true;
}

// Can be called repeatedly: a code, the view's disappearance and the destructor may all end the
// same reading.
void TLQRCodeViewController::stopQRCodeReading() {
    if (m_lineTimer) {
        m_lineTimer->cancel();
        m_lineTimer.reset();
    }
    if (m_qrSession)
        m_qrSession->stop();
}

void TLQRCodeViewController::cancleQRCodeReading() {
    stopQRCodeReading();
    if (m_cancel)
        m_cancel(this);
}

QRectF TLQRCodeViewController::rectOfInterest() const {
    if (!m_limitToCrop || !m_preview || !m_scanCropView)
        return os::QRCodeReader::wholePicture();
    // The preview fills the view from its origin, so the crop frame's coordinates are valid in the
    // preview unconverted.
    return m_preview->frameRectForViewRect(m_scanCropView->frame());
}

void TLQRCodeViewController::frameArrived(const QImage& frame) {
    // Drops a frame delivered after the stop, which could otherwise report a second code for the
    // same reading.
    if (!m_qrSession || !m_qrSession->isRunning())
        return;
    // The code output reports only when it sees codes.
    const QStringList codes = os::QRCodeReader::read(frame, rectOfInterest());
    if (!codes.isEmpty())
        captureOutputDidOutputCodes(codes);
}

void TLQRCodeViewController::captureOutputDidOutputCodes(const QStringList& codes) {
    // frameArrived filters out empty lists, so this branch serves direct callers; it reports
    // failure and leaves reading on.
    if (codes.isEmpty()) {
        if (m_fail)
            m_fail(this);
        return;
    }
    stopQRCodeReading();
    const QString text = codes.first();
    if (!text.isEmpty() && text.contains(QLatin1String("http"))) {
        if (m_success)
            m_success(this, text);
        return;
    }
    if (m_fail)
        m_fail(this);
}

// Moves the line by 5 points a step. In the 220-point frame the 2-point line turns at 218: it
// passes 5, 10 and so on to 215 and 220, then jumps to 0 unanimated, and the flag makes the next
// step start from the top.
void TLQRCodeViewController::animationLine() {
    if (!m_line || !m_scanCropView)
        return;
    os::Rect frame = m_line->frame();
    QPointer<os::ImageView> line(m_line);
    const auto moveTo = [line](os::Rect to) {
        os::animate(kLineStepSeconds, [line, to] {
            if (line)
                line->setFrame(to);
        });
    };
    if (g_lineRestart) {
        g_lineRestart = false;
        frame.origin.y = 0;
        m_line->setFrame(frame);
        frame.origin.y = kLineStep;
        moveTo(frame);
    } else if (frame.y() >= m_scanCropView->frame().height() - frame.height()) {
        frame.origin.y = 0;
        os::performWithoutAnimation([line, frame] {
            if (line)
                line->setFrame(frame);
        });
        g_lineRestart = true;
    } else if (frame.y() >= 0) {
        frame.origin.y += kLineStep;
        moveTo(frame);
    } else {
        // Reached only with the flag false and the line above the frame; the flip makes the next
        // step bring it back to the top.
        g_lineRestart = !g_lineRestart;
    }
}
