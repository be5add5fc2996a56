/*
 * Runs the screen that collects camera shots. loadView() builds the views and the session, and the
 * appear and disappear hooks start and stop it. Every change of state ends in refresh(), which
 * derives the count text and the enabled buttons from the session, the shots and m_finished. The
 * shots collect in m_shots until done() or cancel() sets m_finished, which makes the outcome
 * final.
 */
#include "os/camera/CameraShotsController.h"

#include "os/camera/CameraCapture.h"
#include "os/camera/CameraPreviewView.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <algorithm>

namespace os {

namespace {

constexpr double kBarHeight = 120;
// Leaves a margin of 2 above and below a small picture of kShotSize.
constexpr double kStripHeight = 44;
constexpr double kShotSize = 40;

Button* barButton(const QString& title, const Rect& frame) {
    auto* button = new Button(ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(white());
    button->setTitleColor(white(0.4), ControlStateDisabled);
    button->titleLabel()->setFont(systemFont(17));
    return button;
}

}  // namespace

CameraShotsController::CameraShotsController(int maximumShots, QObject* owner)
    : ViewController(owner), m_maximumShots(std::max(1, maximumShots)) {}

CameraShotsController::~CameraShotsController() { stopCamera(); }

QList<ImageView*> CameraShotsController::shotViews() const {
    QList<ImageView*> views;
    // The strip exists only once the view has loaded; before that the list is empty.
    if (!m_strip)
        return views;
    for (View* view : m_strip->subviews()) {
        if (auto* image = qobject_cast<ImageView*>(view))
            views << image;
    }
    return views;
}

void CameraShotsController::loadView() {
    const Rect screen = Screen::main().bounds();
    auto* root = new View(screen);
    root->setBackgroundColor(black());
    setView(root);

    const double width = screen.width();
    // The screen is stacked from the bottom: on a height of 568 the bar starts at 448 and the
    // strip at 404, which leaves 404 for the preview.
    const double barTop = screen.height() - kBarHeight;
    m_preview = new CameraPreviewView(Rect(0, 0, width, barTop - kStripHeight));
    root->addSubview(m_preview);
    m_strip = new View(Rect(0, barTop - kStripHeight, width, kStripHeight));
    m_strip->setBackgroundColor(black(0.6));
    root->addSubview(m_strip);

    auto* bar = new View(Rect(0, barTop, width, kBarHeight));
    bar->setBackgroundColor(black());
    root->addSubview(bar);
    m_cancel = barButton(kCancelTitle, Rect(10, 40, 70, 40));
    m_shutter = barButton(kShutterTitle, Rect(width / 2 - 40, 30, 80, 60));
    m_shutter->setBackgroundColor(white(0.2));
    m_shutter->setCornerRadius(30);
    m_done = barButton(kDoneTitle, Rect(width - 80, 40, 70, 40));
    m_count = new Label(Rect(0, 4, width, 22));
    m_count->setTextColor(white());
    m_count->setFont(systemFont(13));
    m_count->setTextAlignment(TextAlignment::Center);
    for (View* child : std::initializer_list<View*>{m_cancel, m_shutter, m_done, m_count})
        bar->addSubview(child);

    // The button actions hold a guarded pointer, so one that runs after the controller is gone
    // does nothing.
    QPointer<CameraShotsController> self(this);
    m_shutter->addTarget([self](Control&) { if (self) self->takeShot(); }, ControlEventTouchUpInside);
    m_done->addTarget([self](Control&) { if (self) self->done(); }, ControlEventTouchUpInside);
    m_cancel->addTarget([self](Control&) { if (self) self->cancel(); }, ControlEventTouchUpInside);

    // m_capture stays null without a camera, and the other methods test for that.
    if (CameraDevices::current().hasCamera())
        m_capture = CameraDevices::current().makeCapture();
    if (m_capture) {
        m_capture->setPreset(CapturePreset::Photo);
        m_preview->setCapture(m_capture.get());
        // The shutter comes on with the first frame.
        connect(m_capture.get(), &CameraCapture::frameArrived, this, [self] {
            if (self)
                self->refresh();
        });
    }
    refresh();
}

void CameraShotsController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A finished screen that is shown again does not restart its camera. One that was merely
    // covered does, and keeps its shots.
    if (m_capture && !m_finished)
        m_capture->start();
    refresh();
}

void CameraShotsController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    stopCamera();
}

void CameraShotsController::stopCamera() {
    // Called from the destructor, on disappearing and on finishing, so it must tolerate a missing
    // or already stopped session.
    if (m_capture && m_capture->isRunning())
        m_capture->stop();
}

void CameraShotsController::refresh() {
    // The controls are created together in loadView(), so a missing label means there is nothing
    // to update yet.
    if (!m_count)
        return;
    const bool camera = static_cast<bool>(m_capture);
    m_count->setText(camera ? QStringLiteral("%1/%2").arg(m_shots.size()).arg(m_maximumShots) : kNoCameraText);
    // Checked in this order because m_capture may be null: the camera test must precede the calls
    // on it.
    m_shutter->setEnabled(camera && !m_finished && m_capture->isRunning() && !m_capture->lastFrame().isNull() &&
                          m_shots.size() < m_maximumShots);
    m_done->setEnabled(!m_finished && !m_shots.isEmpty());
    m_cancel->setEnabled(!m_finished);
}

void CameraShotsController::takeShot() {
    // The button's enabled state, kept by refresh(), is the single gate for direct calls too; it
    // implies a running session, a frame and room for another shot.
    if (!m_shutter || !m_shutter->enabled())
        return;
    // A deep copy keeps the shot independent of the session's frame buffer.
    const QImage shot = m_capture->lastFrame().copy();
    m_shots << shot;
    // The count already includes this shot, hence the minus one: the third lands at x 4 + 2 * 44 =
    // 92.
    auto* small = new ImageView(Rect(4 + (m_shots.size() - 1) * (kShotSize + 4), 2, kShotSize, kShotSize));
    small->setContentMode(ContentMode::ScaleAspectFill);
    small->setClipsToBounds(true);
    small->setImage(Image(shot));
    m_strip->addSubview(small);
    refresh();
}

void CameraShotsController::done() {
    if (m_finished)
        return;
    if (m_shots.isEmpty()) {
        cancel();
        return;
    }
    // Set before the block runs, so a block that calls done() or cancel() again cannot report
    // twice.
    m_finished = true;
    stopCamera();
    refresh();
    // The last step on purpose: no member is used after the block, which decides what becomes of
    // the screen.
    if (m_finishedBlock)
        m_finishedBlock(this, m_shots);
    else
        dismissViewControllerAnimated(true);
}

void CameraShotsController::cancel() {
    if (m_finished)
        return;
    // As in done(), the flag goes up first, and the shots taken stay in shots() although the block
    // does not receive them.
    m_finished = true;
    stopCamera();
    refresh();
    if (m_cancelledBlock)
        m_cancelledBlock(this);
    else
        dismissViewControllerAnimated(true);
}

}  // namespace os
