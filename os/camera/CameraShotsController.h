#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"
#include "os/camera/CameraPreviewView.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace os {

class CameraCapture;
class ImageView;

// The camera screen that takes up to a number of shots, presented like any
// controller: a preview of the default camera (CameraDevices::current()),
// the shutter button "拍摄", the shots taken as small pictures with their
// count ("2/6"), and "完成" and "取消". The camera runs while the screen
// is shown. A shot is the newest frame; the shutter is off before the first
// frame and once the limit is reached. Without a camera the screen says so
// and only "取消" works.
//
// "完成" hands the shots, oldest first, to the finished block (none taken:
// as "取消"); "取消" runs the cancelled block. Either block decides what
// becomes of the screen; without one the screen dismisses itself. Each
// screen reports once.
class CameraShotsController : public ViewController {
    Q_OBJECT
public:
    static constexpr int kDefaultMaximumShots = 6;
    static inline const QString kShutterTitle = QStringLiteral("拍摄");
    static inline const QString kDoneTitle = QStringLiteral("完成");
    static inline const QString kCancelTitle = QStringLiteral("取消");
    static inline const QString kNoCameraText = QStringLiteral("没有可用的相机");

    using Finished = std::function<void(CameraShotsController* screen, const QList<QImage>& shots)>;
    using Cancelled = std::function<void(CameraShotsController* screen)>;

    // `maximumShots` is held to at least 1.
    explicit CameraShotsController(int maximumShots = kDefaultMaximumShots, QObject* owner = nullptr);
    ~CameraShotsController() override;

    int maximumShots() const { return m_maximumShots; }
    const QList<QImage>& shots() const { return m_shots; }
    bool hasFinished() const { return m_finished; }
    void setFinishedBlock(Finished block) { m_finishedBlock = std::move(block); }
    void setCancelledBlock(Cancelled block) { m_cancelledBlock = std::move(block); }

    // The session, null without a camera or before the view loaded.
    CameraCapture* capture() const { return m_capture.get(); }
    CameraPreviewView* preview() const { return m_preview; }
    Button* shutterButton() const { return m_shutter; }
    Button* doneButton() const { return m_done; }
    Button* cancelButton() const { return m_cancel; }
    // "<shots>/<maximum>", or the no-camera text.
    Label* countLabel() const { return m_count; }
    // One small picture per shot, oldest first.
    QList<ImageView*> shotViews() const;

    // What the buttons do.
    void takeShot();
    void done();
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void refresh();
    void stopCamera();

    int m_maximumShots;
    QList<QImage> m_shots;
    bool m_finished = false;
    Finished m_finishedBlock;
    Cancelled m_cancelledBlock;
    std::unique_ptr<CameraCapture> m_capture;
    QPointer<CameraPreviewView> m_preview;
    QPointer<Button> m_shutter;
    QPointer<Button> m_done;
    QPointer<Button> m_cancel;
    QPointer<Label> m_count;
    QPointer<View> m_strip;
};

}  // namespace os
