#pragma once

#include "os/ui/View.h"

#include <functional>

namespace os {
class ImageView;
class Label;
}  // namespace os

// The square overlay shown while a voice message records: the microphone
// with a level picture, or the cancel picture, and a reminder line.
class QVVoiceRecordHUD : public os::View {
    Q_OBJECT
public:
    explicit QVVoiceRecordHUD(const os::Rect& frame = os::Rect(0, 0, 150, 150));

    // Centres itself in `view` and shows the recording state there.
    void startRecordingHUDAtView(os::View* view);
    // Recording: "SlideToCancel" on a clear background.
    void pauseRecord();
    // About to cancel: "ReleaseToCancel" on red.
    void resaueRecord();
    // The take was too short: "VoiceTooShort" on red.
    void infoRecord();
    void stopRecordCompled(std::function<void(bool)> completion);
    void cancelRecordCompled(std::function<void(bool)> completion);
    // Fades out in 0.3 s, leaves its superview, then calls the block with whether the fade finished.
    void dismissCompled(std::function<void(bool)> completion);

    double peakPower() const { return m_peakPower; }
    void setPeakPower(double peakPower);
    // The level picture's digit for a level (1 to 8).
    static int levelDigit(double peakPower);

    os::Label* remindLabel() const { return m_remindLabel; }
    os::ImageView* microPhoneImageView() const { return m_microPhoneImageView; }
    os::ImageView* recordingHUDImageView() const { return m_recordingHUDImageView; }
    os::ImageView* cancelRecordImageView() const { return m_cancelRecordImageView; }

private:
    void setup();
    void configRecoding(bool recording);
    void configRecordingHUDImageWithPeakPower(double peakPower);
    void remind(const char* key, const QColor& background);

    double m_peakPower = 0;
    // Subviews: they live as long as the HUD.
    os::Label* m_remindLabel = nullptr;
    os::ImageView* m_microPhoneImageView = nullptr;
    os::ImageView* m_recordingHUDImageView = nullptr;
    os::ImageView* m_cancelRecordImageView = nullptr;
};
