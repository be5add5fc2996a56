#pragma once

#include "os/camera/CameraCapture.h"
#include "os/camera/CameraPreviewView.h"
#include "os/foundation/Timer.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace os {
class Button;
}

// The full-screen camera scanner for QR codes. It reads one code inside
// its crop frame and hands the text to its opener: the success block for a
// non-empty code containing "http", the fail block otherwise, the cancel
// block when the user closes it. What the code means is the opener's
// business. Reading starts each time the view appears and stops when it
// disappears, when a code arrived and on cancel.
class TLQRCodeViewController : public os::ViewController {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void(TLQRCodeViewController* scanner, const QString& text)>;
    using ScannerBlock = std::function<void(TLQRCodeViewController* scanner)>;

    static constexpr double kLineStep = 5;
    static constexpr double kLineStepSeconds = 0.05;

    TLQRCodeViewController();
    ~TLQRCodeViewController() override;

    void setTLQRCodeSuncessBlock(SuccessBlock block) { m_success = std::move(block); }
    void setTLQRCodeFailBlock(ScannerBlock block) { m_fail = std::move(block); }
    void setTLQRCodeCancleBlock(ScannerBlock block) { m_cancel = std::move(block); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

    void startQRCodeReading();
    void stopQRCodeReading();
    // The cancel control's action.
    void cancleQRCodeReading();
    // One step of the scanning line.
    void animationLine();
    // What the code output reports: the texts of the codes it saw.
    void captureOutputDidOutputCodes(const QStringList& codes);

    os::CameraCapture* qrSession() const { return m_qrSession.get(); }
    os::CameraPreviewView* preview() const { return m_preview; }
    os::ImageView* scanCropView() const { return m_scanCropView; }
    os::ImageView* line() const { return m_line; }
    os::Button* cancelButton() const { return m_cancelButton; }
    bool isReading() const { return m_lineTimer != nullptr; }
    // The frame's part that is read: the crop frame as the preview shows it.
    QRectF rectOfInterest() const;

    // The line's restart flag, shared by every scanner of the process.
    static bool lineRestartFlag();
    static void setLineRestartFlag(bool flag);

private:
    void setUpCamera();
    void frameArrived(const QImage& frame);

    SuccessBlock m_success;
    ScannerBlock m_fail;
    ScannerBlock m_cancel;
    std::unique_ptr<os::CameraCapture> m_qrSession;
    QPointer<os::CameraPreviewView> m_preview;
    QPointer<os::ImageView> m_scanCropView;
    QPointer<os::ImageView> m_line;
    QPointer<os::Button> m_cancelButton;
    std::shared_ptr<os::Timer> m_lineTimer;
    bool m_limitToCrop = false;
};
