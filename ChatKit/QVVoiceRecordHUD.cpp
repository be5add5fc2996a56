/*
 * Shows the state of a voice recording as one of two picture sets over a line of text. The state
 * methods switch the pictures through configRecoding(), and the text and its background through
 * remind(). Incoming levels pick one of eight signal pictures, independently of the state shown.
 * Both ways of ending share a single fade-out that removes the overlay before telling the caller.
 */
#include "ChatKit/QVVoiceRecordHUD.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPointer>

namespace {

QString kitText(const char* key) {
    return os::locale::localizedString(QString::fromLatin1(key), QVConfigurationHelper::kStringsTable);
}

// The flexible right and bottom margins keep the picture's size and its distance from the top left
// corner when the overlay is resized.
os::ImageView* pictureView(const char* name, const os::Rect& frame) {
    auto* view = new os::ImageView(frame);
    view->setImage(os::Image::named(QString::fromLatin1(name)));
    view->setContentMode(os::ContentMode::ScaleToFill);
    view->setAutoresizingMask(os::AutoresizingFlexibleRightMargin | os::AutoresizingFlexibleBottomMargin);
    return view;
}

}  // namespace

QVVoiceRecordHUD::QVVoiceRecordHUD(const os::Rect& frame) : os::View(frame) { setup(); }

// The frames are fixed numbers laid out for the default 150 x 150 size. Each subview is made only
// while its pointer is null, and the other methods use these pointers unchecked, so all four must
// exist once this returns.
void QVVoiceRecordHUD::setup() {
    setBackgroundColor(os::rgbF(0.1, 0.1, 0.1, 0.6));
    setCornerRadius(5);
    setMasksToBounds(true);
    if (!m_remindLabel) {
        auto* label = new os::Label(os::Rect(15, 114, 120, 23));
        label->setTextColor(os::white());
        label->setFont(os::systemFont(14));
        label->setTextAlignment(os::TextAlignment::Center);
        label->setBackgroundColor(Qt::transparent);
        label->setCornerRadius(3);
        label->setMasksToBounds(true);
        label->setAutoresizingMask(os::AutoresizingFlexibleRightMargin | os::AutoresizingFlexibleBottomMargin);
        label->setText(kitText("SlideToCancel"));
        addSubview(label);
        m_remindLabel = label;
    }
    if (!m_microPhoneImageView) {
        m_microPhoneImageView = pictureView("RecordingBkg", os::Rect(28, 16, 62, 100));
        addSubview(m_microPhoneImageView);
    }
    if (!m_recordingHUDImageView) {
        m_recordingHUDImageView = pictureView("RecordingSignal001", os::Rect(100, 16, 38, 100));
        addSubview(m_recordingHUDImageView);
    }
    if (!m_cancelRecordImageView) {
        m_cancelRecordImageView = pictureView("RecordCancel", os::Rect(25, 16, 100, 100));
        // Shares its area with the microphone and signal pictures, so it starts hidden;
        // configRecoding() keeps the two sets exclusive from then on.
        m_cancelRecordImageView->setHidden(true);
        addSubview(m_cancelRecordImageView);
    }
}

void QVVoiceRecordHUD::startRecordingHUDAtView(os::View* view) {
    // Taken from the size alone, since the centre is in the coordinates of `view` itself: a 320 x
    // 480 view gives (160, 240) wherever it lies. `view` must not be null.
    setCenter(os::Point{view->frame().size.width / 2, view->frame().size.height / 2});
    view->addSubview(this);
    configRecoding(true);
}

void QVVoiceRecordHUD::remind(const char* key, const QColor& background) {
    m_remindLabel->setBackgroundColor(background);
    m_remindLabel->setText(kitText(key));
}

void QVVoiceRecordHUD::pauseRecord() {
    configRecoding(true);
    remind("SlideToCancel", Qt::transparent);
}

void QVVoiceRecordHUD::resaueRecord() {
    configRecoding(false);
    remind("ReleaseToCancel", os::rgbF(0.9, 0, 0, 0.5));
}

void QVVoiceRecordHUD::infoRecord() {
    // The same pictures as for a pending cancel; only the text tells the two apart.
    configRecoding(false);
    remind("VoiceTooShort", os::rgbF(0.9, 0, 0, 0.5));
}

void QVVoiceRecordHUD::stopRecordCompled(std::function<void(bool)> completion) { dismissCompled(std::move(completion)); }

void QVVoiceRecordHUD::cancelRecordCompled(std::function<void(bool)> completion) {
    dismissCompled(std::move(completion));
}

void QVVoiceRecordHUD::dismissCompled(std::function<void(bool)> completion) {
    // The overlay may be destroyed during the fade, so both blocks check it. The completion is
    // called even then, and otherwise after the removal, so it may put up the overlay again.
    QPointer<QVVoiceRecordHUD> self(this);
    os::animate(0.3, [self] {
        if (self)
            self->setAlpha(0);
    }, [self, completion = std::move(completion)](bool finished) {
        if (self)
            self->removeFromSuperview();
        if (completion)
            completion(finished);
    });
}

void QVVoiceRecordHUD::configRecoding(bool recording) {
    m_microPhoneImageView->setHidden(!recording);
    m_recordingHUDImageView->setHidden(!recording);
    m_cancelRecordImageView->setHidden(recording);
}

void QVVoiceRecordHUD::setPeakPower(double peakPower) {
    // The picture changes even while the signal view is hidden, so it shows the latest level when
    // the recording state returns.
    m_peakPower = peakPower;
    configRecordingHUDImageWithPeakPower(peakPower);
}

// Eight pictures for ten tenths: 0.2-0.3 shares the second picture and
// 0.6-0.7 the fifth; levels outside 0-1 take the nearest end.
int QVVoiceRecordHUD::levelDigit(double v) {
    // Each bound belongs to the lower picture: 0.3 gives 2, and anything just above it gives 3. A
    // NaN fails every comparison and ends at 8.
    if (v <= 0.1)
        return 1;
    if (v <= 0.3)
        return 2;
    if (v <= 0.4)
        return 3;
    if (v <= 0.5)
        return 4;
    if (v <= 0.7)
        return 5;
    if (v <= 0.8)
        return 6;
    if (v <= 0.9)
        return 7;
    return 8;
}

void QVVoiceRecordHUD::configRecordingHUDImageWithPeakPower(double peakPower) {
    // The digit is a single one, so the two fixed zeros make a three-digit number: a level of 0.35
    // gives 3 and "RecordingSignal003".
    m_recordingHUDImageView->setImage(os::Image::named(QStringLiteral("RecordingSignal00%1").arg(levelDigit(peakPower))));
}
