// Voice recording under the talk button, and the share panel's default
// items: pictures and videos from the picker, the present location.
#include "ChatKit/QVMessageTableViewController.h"

#include "ChatKit/QVLocationHelper.h"
#include "ChatKit/QVPhotographyHelper.h"
#include "ChatKit/QVVoiceCommonHelper.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "ChatKit/QVVoiceRecordHelper.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/AlertController.h"
#include "os/ui/Permissions.h"

#include <QDateTime>

QVVoiceRecordHelper* QVMessageTableViewController::voiceRecordHelper() {
    if (!m_voiceRecordHelper) {
        m_isMaxTimeStop = false;
        m_voiceRecordHelper = QVVoiceRecordHelper::create();
        m_voiceRecordHelper->setMaxTimeStopRecorderCompletion([this] {
            if (os::Button* talk = m_messageInputView->holdDownButton()) {
                talk->setSelected(false);
                talk->setHighlighted(false);
            }
            // Raised so that the button's release, which may still follow, does not finish the
            // same take a second time in didFinishRecoingVoiceAction.
            m_isMaxTimeStop = true;
            finishRecorded();
        });
        // finishRecorded and cancelRecord clear the HUD pointer, so a level arriving after them is
        // dropped.
        m_voiceRecordHelper->setPeakPowerForChannel([this](float peakPower) {
            if (m_voiceRecordHUD)
                m_voiceRecordHUD->setPeakPower(peakPower);
        });
        m_voiceRecordHelper->setMaxRecordTime(kMaxRecordTime);
    }
    return m_voiceRecordHelper.get();
}

QVPhotographyHelper* QVMessageTableViewController::photographyHelper() {
    if (!m_photographyHelper)
        m_photographyHelper = std::make_unique<QVPhotographyHelper>();
    return m_photographyHelper.get();
}

QVLocationHelper* QVMessageTableViewController::locationHelper() {
    if (!m_locationHelper)
        m_locationHelper = std::make_unique<QVLocationHelper>();
    return m_locationHelper.get();
}

// The name is the local time down to the millisecond, so takes begun moments apart get different
// files; at 14:07:09.045 it ends in 140709045.wav.
QString QVMessageTableViewController::getRecorderPath() const {
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return QVVoiceCommonHelper::getCacheDirectory() + QLatin1Char('/') + name + QStringLiteral(".wav");
}

// Asks for the microphone first and prepares a take when access is granted. On another status the
// completion is not called and the alert is shown instead, so a caller must not count on hearing
// back.
void QVMessageTableViewController::prepareRecordWithCompletion(QVPrepareRecordingCompletion completion) {
    // The callback may come after the controller is gone. It holds a weak reference to a shared
    // cell with the controller's address, and an expired or null cell makes it return. The
    // recorder, picker and location callbacks below use the same guard.
    std::weak_ptr<QVMessageTableViewController*> alive = m_alive;
    os::Permissions::current().requestAccess(
        os::PermissionKind::Microphone, [alive, completion = std::move(completion)](os::AuthorizationStatus status) {
            auto self = alive.lock();
            if (!self || *self == nullptr)
                return;
            QVMessageTableViewController& controller = **self;
            if (status == os::AuthorizationStatus::Authorized) {
                controller.voiceRecordHelper()->prepareRecordingWithPath(controller.getRecorderPath(), completion);
                return;
            }
            // Checked again inside, since the controller can go away while the block waits in the
            // queue.
            os::mainQueue().async([alive] {
                auto again = alive.lock();
                if (again && *again)
                    (*again)->showMicrophoneAlert();
            });
        });
}

void QVMessageTableViewController::showMicrophoneAlert() {
    m_microphoneAlert = os::AlertHelper::showAlertWithTitle(
        this, QStringLiteral("麦克风权限未开启"), QStringLiteral("请在系统设置中开启"), QStringLiteral("确定"),
        {QStringLiteral("去设置")}, [this](int index) { alertViewClickedButtonAtIndex(index); });
}

void QVMessageTableViewController::alertViewClickedButtonAtIndex(int buttonIndex) {
    // The desktop has no settings page for the app: the opener says no.
    if (buttonIndex == 1)
        os::UrlOpener::shared().openURL(kAppSettingsURL);
}

void QVMessageTableViewController::startRecord() {
    // A too-short notice still showing gives way to the new take.
    if (m_voiceRecordHUD)
        m_voiceRecordHUD->deleteLater();
    // The member moves on to a fresh HUD at once, while the old one is freed later by the event
    // loop. The notice timer in finishRecorded compares against this member and so leaves the new
    // HUD alone.
    m_voiceRecordHUD = new QVVoiceRecordHUD();
    m_voiceRecordHUD->startRecordingHUDAtView(view());
    voiceRecordHelper()->startRecordingWithStartRecorderCompletion();
}

// Ends a take and either sends it or, if it is too short, discards it and shows a notice. Both the
// button's release and the time limit lead here.
void QVMessageTableViewController::finishRecorded() {
    if (m_voiceRecordHUD) {
        // The HUD is handed over to its closing callback, which deletes it, and the member is
        // cleared so a new take can bring its own.
        QPointer<QVVoiceRecordHUD> hud = m_voiceRecordHUD;
        m_voiceRecordHUD->stopRecordCompled([hud](bool) {
            if (hud)
                hud->deleteLater();
        });
        m_voiceRecordHUD = nullptr;
    }
    std::weak_ptr<QVMessageTableViewController*> alive = m_alive;
    voiceRecordHelper()->stopRecordingWithStopRecorderCompletion([alive] {
        auto self = alive.lock();
        if (!self || *self == nullptr)
            return;
        QVMessageTableViewController& controller = **self;
        QVVoiceRecordHelper* recorder = controller.voiceRecordHelper();
        const QString duration = recorder->recordDuration();
        // The cast drops the fraction, so the duration has to reach 1: 0.9 becomes 0 and is
        // discarded, 1.2 becomes 1 and is sent. Text that is not a number converts to 0 and counts
        // as too short.
        if (int(duration.toDouble()) > 0) {
            controller.didSendMessageWithVoice(recorder->recordPath(), duration);
            return;
        }
        recorder->cancelledDeleteWithCompletion([alive](std::optional<os::Error>) {
            auto again = alive.lock();
            if (!again || *again == nullptr)
                return;
            QVMessageTableViewController& shown = **again;
            if (!shown.m_voiceRecordHUD)
                shown.m_voiceRecordHUD = new QVVoiceRecordHUD();
            shown.m_voiceRecordHUD->startRecordingHUDAtView(shown.view());
            shown.m_voiceRecordHUD->infoRecord();
            // The notice stays a moment, unless a new take took the HUD over.
            QPointer<QVVoiceRecordHUD> hud = shown.m_voiceRecordHUD;
            os::dispatchAfter(os::seconds(kTooShortNoticeDuration), [alive, hud] {
                auto last = alive.lock();
                if (!hud || !last || *last == nullptr || (*last)->m_voiceRecordHUD != hud)
                    return;
                (*last)->m_voiceRecordHUD = nullptr;
                // The member is let go before the dismissal, so a take started meanwhile leaves
                // this HUD to its own callback.
                hud->dismissCompled([hud](bool) {
                    if (hud)
                        hud->deleteLater();
                });
            });
        });
    });
}

// Drops the take without sending it. With no HUD there is nothing to cancel and the helper is left
// alone. An error from the deletion is ignored.
void QVMessageTableViewController::cancelRecord() {
    if (!m_voiceRecordHUD)
        return;
    QPointer<QVVoiceRecordHUD> hud = m_voiceRecordHUD;
    m_voiceRecordHUD->cancelRecordCompled([hud](bool) {
        if (hud)
            hud->deleteLater();
    });
    m_voiceRecordHUD = nullptr;
    voiceRecordHelper()->cancelledDeleteWithCompletion([](std::optional<os::Error>) {});
}

// Pausing and resuming reach the HUD alone; the recorder is not told, so the take keeps running
// while the display changes.
void QVMessageTableViewController::pauseRecord() {
    if (m_voiceRecordHUD)
        m_voiceRecordHUD->pauseRecord();
}

void QVMessageTableViewController::resumeRecord() {
    if (m_voiceRecordHUD)
        m_voiceRecordHUD->resaueRecord();
}

void QVMessageTableViewController::prepareRecordingVoiceActionWithCompletion(QVPrepareRecordingCompletion completion) {
    prepareRecordWithCompletion(std::move(completion));
}

void QVMessageTableViewController::didStartRecordingVoiceAction() {
    startRecord();
}

void QVMessageTableViewController::didCancelRecordingVoiceAction() {
    cancelRecord();
}

// After a stop at the time limit the take has already been finished, so the release clears the
// flag and does no more.
void QVMessageTableViewController::didFinishRecoingVoiceAction() {
    if (m_isMaxTimeStop)
        m_isMaxTimeStop = false;
    else
        finishRecorded();
}

void QVMessageTableViewController::didDragOutsideAction() {
    resumeRecord();
}

void QVMessageTableViewController::didDragInsideAction() {
    pauseRecord();
}

// Share panel and emotions

void QVMessageTableViewController::didSelecteShareMenuItem(const QVShareMenuItem&, int index) {
    std::weak_ptr<QVMessageTableViewController*> alive = m_alive;
    // The choice goes by position alone, so the order of the share items must match: 0 is the
    // library, 1 the camera, 2 the location. Other positions do nothing here.
    switch (index) {
    case 0:
    case 1:
        photographyHelper()->showOnPickerViewControllerSourceType(
            index == 0 ? QVPhotographyHelper::kSourceTypePhotoLibrary : QVPhotographyHelper::kSourceTypeCamera, this,
            [alive](const os::Image& image, const std::optional<os::PickedMedia>& info) {
                auto self = alive.lock();
                if (self && *self)
                    (*self)->sendPicked(image, info);
            });
        break;
    case 2:
        locationHelper()->getCurrentGeolocationsCompled([alive](const QList<os::Placemark>& placemarks) {
            auto self = alive.lock();
            if (self && *self)
                (*self)->sendPlaces(placemarks);
        });
        break;
    default:
        break;
    }
}

void QVMessageTableViewController::sendPicked(const os::Image& image, const std::optional<os::PickedMedia>& info) {
    // Nothing taken (no camera here, say): nothing to send.
    const auto content = QVPhotographyHelper::messageContentOf(image, info);
    if (!content)
        return;
    if (content->kind == QVPhotographyHelper::MessageContent::Kind::Video)
        didSendMessageWithVideoConverPhoto(content->photo, content->videoPath);
    else
        didSendMessageWithPhoto(content->photo);
}

void QVMessageTableViewController::sendPlaces(const QList<os::Placemark>& placemarks) {
    // The call to last() below must not be made on an empty list.
    if (placemarks.isEmpty())
        return;
    const os::Placemark& place = placemarks.last();
    // Takes the final line of the name: a name of two lines gives the second, and one without a
    // line break is used whole. A trailing break leaves an empty line, and then nothing is sent.
    const QString line = place.name.split(QLatin1Char('\n')).last();
    if (line.isEmpty())
        return;
    didSendGeolocationsMessageWithGeolocaltions(line,
                                                QVGeoLocation{place.coordinate.latitude, place.coordinate.longitude});
}

// The emotion's path is what gets sent; its position in the panel plays no part.
void QVMessageTableViewController::didSelecteEmotion(const QVEmotion& emotion, const os::IndexPath&) {
    didSendEmotionMessageWithEmotionPath(emotion.emotionPath);
}
