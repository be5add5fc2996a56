#pragma once

#include "os/audio/AudioRecorder.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace os {

// Test double: time and level are set by the test; on stop it writes a
// WAVE file of the settings' format holding currentTime() seconds of a
// 440 Hz tone, as a real take of that length would.
class FakeAudioRecorder : public AudioRecorder {
public:
    // What a test steers and reads, shared with the recorders a factory makes.
    struct Control {
        std::mutex mutex;
        double currentTime = 0;
        float power = -160;
        bool refuseRecord = false;
        int made = 0;
        int stops = 0;
        QString lastPath;
    };

    FakeAudioRecorder(QString path, AudioRecorderSettings settings, std::shared_ptr<Control> control);
    // A factory of fakes on `control`; with `creationError` every creation fails with it.
    static AudioRecorderFactory factory(std::shared_ptr<Control> control,
                                        std::optional<Error> creationError = std::nullopt);

    bool prepareToRecord() override;
    void setMeteringEnabled(bool enabled) override { m_metering = enabled; }
    bool recordForDuration(double seconds) override;
    bool record() override;
    void pause() override { m_recording = false; }
    void stop() override;
    bool isRecording() const override { return m_recording; }
    double currentTime() const override;
    void updateMeters() override;
    float averagePowerForChannel(int channel) const override;
    bool meteringEnabled() const { return m_metering; }

private:
    QString m_path;
    AudioRecorderSettings m_settings;
    std::shared_ptr<Control> m_control;
    bool m_metering = false;
    bool m_recording = false;
    bool m_stopped = false;
    float m_power = -160;
};

// Writes `seconds` of a tone (or silence) as a WAVE file of the settings.
bool writeToneWave(const QString& path, const AudioRecorderSettings& settings, double seconds, double frequency = 440);

}  // namespace os
