#pragma once

#include "os/audio/AudioRecorder.h"
#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace os {
class Queue;
class Timer;
}  // namespace os

// Records a voice message: the microphone into a WAVE file, the level and
// elapsed fraction every 0.05 s while recording, a stop by itself past
// maxRecordTime, and on finishing an MP3 of the take (the recording is then
// gone) with its duration.
//
// The recorder, its meter timer and the stop all run on one serial queue of
// the helper's, so a stop never races a tick; the conversion and the
// duration run there too. Every block handed in runs on the main thread.
// Made with create(); the owner calls the operations on the main thread.
class QVVoiceRecordHelper : public std::enable_shared_from_this<QVVoiceRecordHelper> {
public:
    using Completion = std::function<void()>;
    static constexpr double kMeterInterval = 0.05;
    static constexpr double kRecorderLimit = 160;  // the recorder's own bound, in seconds

    static std::shared_ptr<QVVoiceRecordHelper> create();
    ~QVVoiceRecordHelper();

    float maxRecordTime() const { return m_maxRecordTime; }
    void setMaxRecordTime(float seconds) { m_maxRecordTime = seconds; }
    void setMaxTimeStopRecorderCompletion(Completion block) { m_maxTimeStop = std::move(block); }
    void setRecordProgress(std::function<void(float)> block) { m_recordProgress = std::move(block); }
    void setPeakPowerForChannel(std::function<void(float)> block) { m_peakPower = std::move(block); }

    // The file being recorded; after a finish the MP3 file.
    QString recordPath() const;
    // The finished file's length in seconds ("%f"), "" when it cannot be read; "0" at first.
    QString recordDuration() const;

    // Sets the session up and starts recording into `path`; then asks
    // `completion` (main thread) whether to keep the take: false deletes it.
    // A session or recorder failure ends it silently (no completion).
    void prepareRecordingWithPath(const QString& path, std::function<bool()> completion);
    void startRecordingWithStartRecorderCompletion(Completion completion = {});
    void pauseRecordingWithPauseRecorderCompletion(Completion completion = {});
    void resumeRecordingWithResumeRecorderCompletion(Completion completion = {});
    // Stops, converts to MP3 and measures it, then calls the completion.
    void stopRecordingWithStopRecorderCompletion(Completion completion = {});
    // Stops and deletes the take; the completion gets the deletion's error.
    void cancelledDeleteWithCompletion(std::function<void(std::optional<os::Error>)> completion);

    bool isPause() const { return m_isPause; }
    bool hasOpenBackgroundTask() const { return m_backgroundIdentifier != 0; }
    // The helper's serial queue (tests wait on it).
    os::Queue& recorderQueue() const { return *m_queue; }

private:
    QVVoiceRecordHelper();

    // Ends the background task and the meter, then on the queue stops the
    // recorder and the session before `onQueue`.
    void endTake(std::function<void(QVVoiceRecordHelper&)> onQueue);

    // On the recorder's queue.
    void updateMeters();
    void cancelRecording();
    void stopRecordOnQueue();
    void convertTomp3();
    void setVoiceDuration(std::optional<double> seconds);

    void startBackgroundTask();
    void stopBackgroundTask();
    void resetTimer();
    void setRecordPath(const QString& path);

    std::shared_ptr<os::Queue> m_queue;
    std::shared_ptr<os::Timer> m_timer;
    std::unique_ptr<os::AudioRecorder> m_recorder;  // on the queue only
    std::atomic<bool> m_isPause{false};
    quint64 m_backgroundIdentifier = 0;
    float m_maxRecordTime = 60;
    Completion m_maxTimeStop;
    std::function<void(float)> m_recordProgress;
    std::function<void(float)> m_peakPower;
    double m_currentTimeInterval = 0;
    mutable std::mutex m_mutex;
    QString m_recordPath;
    QString m_recordDuration = QStringLiteral("0");
};
