/*
 * Records a voice message to a wave file, reports progress and level while it runs, and ends by
 * converting the file to MP3 or deleting it. A take goes through prepare, start, optional pauses
 * and resumes, then stop or cancel. These calls queue their recorder work on one serial queue,
 * which keeps them in order, and hand completions to the main thread. Queued blocks and the timer
 * hold the helper weakly, so pending work does not keep it alive. The path and the duration are
 * read from other threads and sit behind a mutex.
 */
#include "ChatKit/QVVoiceRecordHelper.h"

#include "ChatKit/QVMp3Conversion.h"
#include "ChatKit/QVVoiceCommonHelper.h"
#include "os/audio/AudioSession.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/ui/Application.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

// The helper must be owned by a shared_ptr: the methods take weak_from_this(), which would be
// empty otherwise and turn their queued blocks into no-ops.
std::shared_ptr<QVVoiceRecordHelper> QVVoiceRecordHelper::create() {
    return std::shared_ptr<QVVoiceRecordHelper>(new QVVoiceRecordHelper());
}

QVVoiceRecordHelper::QVVoiceRecordHelper() : m_queue(os::makeSerialQueue(QStringLiteral("voice recorder"))) {}

QVVoiceRecordHelper::~QVVoiceRecordHelper() {
    // The timer goes first so that no further meter ticks are scheduled while the recorder is
    // taken down.
    resetTimer();
    // Blocks of the queue hold the helper weakly: none runs on it any more.
    if (m_recorder)
        m_recorder->stop();
    m_recorder.reset();
    os::AudioSession::current().setActive(false, true);
    stopBackgroundTask();
}

QString QVVoiceRecordHelper::recordPath() const {
    std::lock_guard lock(m_mutex);
    return m_recordPath;
}

QString QVVoiceRecordHelper::recordDuration() const {
    std::lock_guard lock(m_mutex);
    return m_recordDuration;
}

void QVVoiceRecordHelper::setRecordPath(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_recordPath = path;
}

// The completion must not be empty, as it is called unchecked. It runs on the main thread and
// decides whether the take goes on: false deletes it. It is not called when the session or the
// recorder cannot be set up.
void QVVoiceRecordHelper::prepareRecordingWithPath(const QString& path, std::function<bool()> completion) {
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_queue->async([weak, path, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_isPause = false;
        os::AudioSession& session = os::AudioSession::current();
        // Both calls return a value that is true on failure, so the session is activated only once
        // the category has been accepted.
        if (session.setCategory(os::AudioSessionCategory::PlayAndRecord) || session.setActive(true))
            return;  // no recording without the session
        self->setRecordPath(path);
        if (self->m_recorder) {
            // A take still held: this call only ends it.
            self->cancelRecording();
        } else {
            std::optional<os::Error> error;
            auto recorder = os::makeAudioRecorder(path, QVVoiceCommonHelper::getAudioRecorderSettingDict(), &error);
            if (!recorder || error)
                return;
            recorder->prepareToRecord();
            recorder->setMeteringEnabled(true);
            recorder->recordForDuration(kRecorderLimit);
            self->m_recorder = std::move(recorder);
            // Posted ahead of the completion below, so a completion that refuses the take finds
            // the background task already begun and ends it.
            os::dispatchMain([weak] {
                if (auto helper = weak.lock())
                    helper->startBackgroundTask();
            });
        }
        os::dispatchMain([weak, completion] {
            const bool keep = completion();
            auto helper = weak.lock();
            if (!keep && helper)
                helper->cancelledDeleteWithCompletion([](std::optional<os::Error>) {});
        });
    });
}

// When there is no recorder or record() fails, nothing is called and no timer starts.
void QVVoiceRecordHelper::startRecordingWithStartRecorderCompletion(Completion completion) {
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_queue->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self || !self->m_recorder || !self->m_recorder->record())
            return;
        os::dispatchMain([weak, completion] {
            auto helper = weak.lock();
            if (!helper)
                return;
            // Ends the timer of an earlier start; otherwise two would tick for the same take.
            helper->resetTimer();
            helper->m_timer = os::Timer::schedule(os::seconds(kMeterInterval), os::seconds(kMeterInterval), true,
                                                  [weak] {
                                                      if (auto h = weak.lock())
                                                          h->updateMeters();
                                                  },
                                                  helper->m_queue.get());
            if (completion)
                completion();
        });
    });
}

void QVVoiceRecordHelper::pauseRecordingWithPauseRecorderCompletion(Completion completion) {
    // Set at once, ahead of the queued pause, so that meter ticks already waiting on the queue
    // report no more progress.
    m_isPause = true;
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_queue->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self || !self->m_recorder)
            return;
        self->m_recorder->pause();
        // The caller hears of the pause only when the recorder has really stopped recording.
        if (!self->m_recorder->isRecording() && completion)
            os::dispatchMain(completion);
    });
}

void QVVoiceRecordHelper::resumeRecordingWithResumeRecorderCompletion(Completion completion) {
    m_isPause = false;
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_queue->async([weak, completion = std::move(completion)] {
        auto self = weak.lock();
        // The completion tells of success only: a take that has ended, or a failed record(), stays
        // silent.
        if (self && self->m_recorder && self->m_recorder->record() && completion)
            os::dispatchMain(completion);
    });
}

// Runs on the queue and passes copies of the values to the main thread, where the callbacks are
// called.
void QVVoiceRecordHelper::updateMeters() {
    if (!m_recorder)
        return;
    m_recorder->updateMeters();
    m_currentTimeInterval = m_recorder->currentTime();
    // With a limit of 60 s, 15 s gives 0.25. The last tick may give slightly more than 1, as the
    // take is stopped only once the limit is passed.
    const float progress = float(m_currentTimeInterval / m_maxRecordTime);
    // Turns the power, 0 at full level and negative below it, into a scale of 0 to 1: 0 gives 1,
    // -20 gives 10^-0.3, about 0.5, and -40 about 0.25.
    const float level = float(std::pow(10.0, 0.015 * m_recorder->averagePowerForChannel(0)));
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    const bool paused = m_isPause;
    os::dispatchMain([weak, progress, level, paused] {
        auto self = weak.lock();
        if (!self)
            return;
        if (!paused && self->m_recordProgress)
            self->m_recordProgress(progress);
        // Unlike the progress, the level is sent during a pause too.
        if (self->m_peakPower)
            self->m_peakPower(level);
    });
    if (m_currentTimeInterval > m_maxRecordTime) {
        // Drops the recorder at once, so ticks that arrive before the main thread cancels the
        // timer return at the first check. The wave file stays as it is until a stop or cancel
        // call deals with it.
        stopRecordOnQueue();
        os::dispatchMain([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->resetTimer();
            if (self->m_maxTimeStop)
                self->m_maxTimeStop();
        });
    }
}

// Closes the take and lets go of the recorder but deletes no file, so stopping uses it as well.
void QVVoiceRecordHelper::cancelRecording() {
    if (!m_recorder)
        return;
    m_recorder->stop();  // completes the file whether it records or pauses
    m_recorder.reset();
}

void QVVoiceRecordHelper::stopRecordOnQueue() {
    cancelRecording();
    os::AudioSession::current().setActive(false, true);
}

void QVVoiceRecordHelper::resetTimer() {
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

// The common end of stop and cancel. Timer and background task end right away on the calling
// thread; the recorder is stopped on the queue before onQueue runs there, so the file is complete
// when it is measured, converted or removed. onQueue must not be empty.
void QVVoiceRecordHelper::endTake(std::function<void(QVVoiceRecordHelper&)> onQueue) {
    m_isPause = false;
    stopBackgroundTask();
    resetTimer();
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_queue->async([weak, onQueue = std::move(onQueue)] {
        if (auto self = weak.lock()) {
            self->stopRecordOnQueue();
            onQueue(*self);
        }
    });
}

void QVVoiceRecordHelper::stopRecordingWithStopRecorderCompletion(Completion completion) {
    endTake([completion = std::move(completion)](QVVoiceRecordHelper& self) {
        // The take's own length, from its samples: the MP3's adds the
        // encoder's padding, which would make a take of 0.8 s read as 1 s.
        const std::variant<double, os::Error> length = os::audioFileDuration(self.recordPath());
        // A file whose length cannot be read gives no duration, but the conversion still goes
        // ahead.
        const std::optional<double> seconds =
            std::holds_alternative<double>(length) ? std::optional(std::get<double>(length)) : std::nullopt;
        self.convertTomp3();
        // recordPath() names the MP3 by now, so the length measured from the wave file counts only
        // if the MP3 exists.
        self.setVoiceDuration(QFileInfo::exists(self.recordPath()) ? seconds : std::nullopt);
        if (completion)
            os::dispatchMain(completion);
    });
}

void QVVoiceRecordHelper::cancelledDeleteWithCompletion(std::function<void(std::optional<os::Error>)> completion) {
    endTake([completion = std::move(completion)](QVVoiceRecordHelper& self) {
        const QString path = self.recordPath();
        std::optional<os::Error> error;
        // Having nothing to delete counts as success: an error is reported only when an existing
        // file could not be removed.
        if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
            error = os::Error(os::kCocoaErrorDomain, 513, {{os::kFilePathKey, path}});
        if (completion)
            os::dispatchMain([completion, error] { completion(error); });
    });
}

void QVVoiceRecordHelper::convertTomp3() {
    const QString wavePath = recordPath();
    const QFileInfo info(wavePath);
    // Only the last suffix is replaced, in the same folder: "a.b.wav" becomes "a.b.mp3".
    const QString mp3Path = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mp3");
    // A failed conversion leaves no MP3: its duration then reads as none.
    convertWaveToMp3(wavePath, mp3Path);
    QFile::remove(wavePath);
    setRecordPath(mp3Path);
}

void QVVoiceRecordHelper::setVoiceDuration(std::optional<double> seconds) {
    std::lock_guard lock(m_mutex);
    // Six decimals, so 2.5 reads "2.500000"; no duration is the empty string.
    m_recordDuration = seconds ? QString::asprintf("%f", *seconds) : QString();
}

void QVVoiceRecordHelper::startBackgroundTask() {
    // Only one identifier is kept, so a task still running must end before a new one overwrites
    // it.
    stopBackgroundTask();
    os::Application* application = os::Application::shared();
    if (!application)
        return;
    std::weak_ptr<QVVoiceRecordHelper> weak = weak_from_this();
    m_backgroundIdentifier = application->beginBackgroundTask([weak] {
        if (auto self = weak.lock())
            self->stopBackgroundTask();
    });
}

void QVVoiceRecordHelper::stopBackgroundTask() {
    if (m_backgroundIdentifier == os::Application::kInvalidBackgroundTask)
        return;
    if (auto* application = os::Application::shared())
        application->endBackgroundTask(m_backgroundIdentifier);
    // Marks the task as ended: the expiry handler, the end of a take and the destructor may each
    // come here, and only the first ends it.
    m_backgroundIdentifier = os::Application::kInvalidBackgroundTask;
}
