#pragma once

#include "os/audio/AudioRecorder.h"
#include "os/audio/WaveFile.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

class QAudioSource;
class QIODevice;

namespace os {

// The recorder on Qt Multimedia's default input: a QAudioSource in pull
// mode on a thread of its own writes 16-bit PCM into a WAVE file; the level
// is the RMS of channel 0 in dBFS. The calls block until that thread did them.
class QtAudioRecorder : public AudioRecorder {
public:
    // Null with *error when the machine lists no input or the input takes
    // no such format.
    static std::unique_ptr<AudioRecorder> create(const QString& path, const AudioRecorderSettings& settings,
                                                 std::optional<Error>* error);
    ~QtAudioRecorder() override;

    bool prepareToRecord() override;
    void setMeteringEnabled(bool enabled) override { m_metering = enabled; }
    bool recordForDuration(double seconds) override;
    bool record() override { return recordForDuration(0); }
    void pause() override;
    void stop() override;
    bool isRecording() const override { return m_recording; }
    double currentTime() const override;
    void updateMeters() override;
    float averagePowerForChannel(int channel) const override;

private:
    QtAudioRecorder(QString path, AudioRecorderSettings settings);
    void onData();

    QString m_path;
    AudioRecorderSettings m_settings;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;  // lives on m_thread
    QAudioSource* m_source = nullptr;
    QIODevice* m_input = nullptr;
    WaveWriter m_writer;
    std::atomic<qint64> m_bytes{0};
    qint64 m_limitBytes = 0;
    std::atomic<bool> m_recording{false};
    bool m_metering = false;
    mutable std::mutex m_levelMutex;
    double m_sumSquares = 0;
    qint64 m_samples = 0;
    float m_power = -160;
};

}  // namespace os
