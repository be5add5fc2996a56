/*
 * Plays voice messages one at a time through a single media player, which is replaced whenever a
 * file starts from its beginning. The message list and the file name list run in parallel, and the
 * current track number indexes both. The player's signals drive the queue: an end or a failure
 * first stops the current message, then starts the next one. Starting a message also switches
 * proximity monitoring on, and stopAudio switches it off again.
 */
#include "ChatKit/QVAudioPlayerHelper.h"

#include "ChatKit/QVVoiceCommonHelper.h"
#include "os/audio/AudioSession.h"
#include "os/audio/ProximitySensor.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"

#include <QFileInfo>

#include <memory>

QVAudioPlayerHelper* QVAudioPlayerHelper::shareInstance() {
    static QVAudioPlayerHelper* instance = new QVAudioPlayerHelper();  // lives as long as the process
    return instance;
}

QVAudioPlayerHelper::QVAudioPlayerHelper() {
    changeProximityMonitorEnableState(true);
    // The setup call above leaves monitoring on when there is a sensor. It goes off again here,
    // while the observer stays registered for the time something plays.
    os::ProximitySensor::current().setMonitoringEnabled(false);
}

QVAudioPlayerHelper::~QVAudioPlayerHelper() { changeProximityMonitorEnableState(false); }

void QVAudioPlayerHelper::playAudiosWithAudioMessages(const QList<QVMessagePtr>& messages) {
    m_messages = messages;
    m_fileNames.clear();
    // A null message still adds an empty name, so that an index means the same message in both
    // lists.
    for (const QVMessagePtr& message : messages)
        m_fileNames.append(message ? message->voicePath() : QString());
    m_currentTrackNumber = 0;
    if (!m_fileNames.isEmpty())
        managerAudioWithFileName(m_fileNames.first(), true);
}

void QVAudioPlayerHelper::managerAudioWithFileName(const QString& fileName, bool toPlay) {
    if (toPlay)
        playAudioWithFileName(fileName);
    else
        pausePlayingAudio();
}

QVMessagePtr QVAudioPlayerHelper::currentMessage() const {
    // With an empty queue the track number is 0 and the list has no entry 0, so the result is
    // null.
    return m_currentTrackNumber >= 0 && m_currentTrackNumber < m_messages.size() ? m_messages.at(m_currentTrackNumber)
                                                                                  : nullptr;
}

void QVAudioPlayerHelper::tellBegin() {
    if (m_delegate)
        m_delegate->didAudioPlayerBeginPlay(m_player.get(), currentMessage());
}

void QVAudioPlayerHelper::playAudioWithFileName(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    os::AudioSession::current().setCategory(os::AudioSessionCategory::Playback);
    // m_playingFileName holds a base name without folder or suffix. After "a.mp3" was played, "a"
    // resumes the same player, while "a.mp3" does not match and starts from the beginning.
    if (!m_playingFileName.isEmpty() && m_playingFileName == fileName) {
        if (m_player) {
            m_player->play();
            os::ProximitySensor::current().setMonitoringEnabled(true);
            tellBegin();
        }
        m_playingFileName = fileName;
        return;
    }
    if (m_player)
        m_player->stop();
    m_player = os::makeMediaPlayer();
    os::MediaPlayer* player = m_player.get();
    // The message begins once its file opened and playing started, in
    // whichever order the player reports the two; it begins once.
    auto beginOnce = [this, player, told = std::make_shared<bool>(false)] {
        // A signal from a player that has since been replaced fails the pointer test and is
        // ignored.
        if (*told || player != m_player.get() || player->loadState() != os::MediaLoadState::Playable ||
            player->playbackState() != os::MediaPlaybackState::Playing)
            return;
        *told = true;
        tellBegin();
    };
    // The signals are connected before load, so that a report made during loading is not missed.
    // Each connection holds its own copy of the lambda, which is why the told flag is shared.
    connect(player, &os::MediaPlayer::loadStateChanged, this, beginOnce);
    connect(player, &os::MediaPlayer::playbackStateChanged, this, beginOnce);
    connect(player, &os::MediaPlayer::playbackEnded, this, [this, player] {
        if (player == m_player.get())
            audioPlayerDidFinishPlaying();
    });
    connect(player, &os::MediaPlayer::failed, this, [this, player](const os::Error&) {
        if (player == m_player.get())
            audioPlayerDidFail();
    });
    // Only the last suffix is cut: "/tmp/a.b.mp3" gives "a.b", which is then looked up in the
    // voice folder as an mp3.
    const QString baseName = QFileInfo(fileName).completeBaseName();
    const QString path = QVVoiceCommonHelper::getPathByFileName(baseName, QStringLiteral("mp3"));
    os::AudioSession::current().setActive(true);
    // A name that makes no plain file name loads nothing, and so fails like a missing file.
    m_player->load(path.isEmpty() ? QStringLiteral("/nonexistent/voice.mp3") : path);
    m_player->play();
    os::ProximitySensor::current().setMonitoringEnabled(true);
    m_playingFileName = baseName;
}

// Keeps the player and m_playingFileName, so that playing the same base name goes on from here.
// Monitoring stays on until sensorStateChange or stopAudio ends it.
void QVAudioPlayerHelper::pausePlayingAudio() {
    if (!m_player)
        return;
    m_player->pause();
    if (m_delegate)
        m_delegate->didAudioPlayerPausePlay(m_player.get());
}

void QVAudioPlayerHelper::stopAudio() {
    // With the name cleared, a later request for the same file gets a new player instead of
    // resuming the stopped one.
    m_playingFileName.clear();
    if (isPlaying()) {
        m_player->stop();
        os::AudioSession::current().setActive(false, true);
    }
    os::ProximitySensor::current().setMonitoringEnabled(false);
    // The stop notice goes out even when nothing was playing, and the player is null if none was
    // ever made.
    if (m_delegate) {
        m_delegate->didAudioPlayerStopPlay(m_player.get(), currentMessage());
        os::AudioSession::current().setActive(false, true);
    }
}

bool QVAudioPlayerHelper::isPlaying() const {
    return m_player && m_player->playbackState() == os::MediaPlaybackState::Playing;
}

void QVAudioPlayerHelper::setDelegate(QVAudioPlayerHelperDelegate* delegate) {
    if (delegate == m_delegate)
        return;
    // The pointer changes before stopAudio runs, so a delegate that is being cleared gets no stop
    // notice.
    m_delegate = delegate;
    if (!delegate)
        stopAudio();
}

void QVAudioPlayerHelper::audioPlayerDidFinishPlaying() {
    // The track number moves only in playNext, so the stop notices sent before it still name the
    // message that ended.
    stopAudio();
    if (m_delegate)
        m_delegate->didAudioPlayerStopPlay(m_player.get(), currentMessage());
    playNext();
}

void QVAudioPlayerHelper::audioPlayerDidFail() {
    stopAudio();
    playNext();
}

void QVAudioPlayerHelper::playNext() {
    // With three names the track number goes 0, 1, 2 and stays at 2, because 2 < 2 fails. An empty
    // list compares with -1 and does nothing.
    if (m_currentTrackNumber < m_fileNames.size() - 1) {
        ++m_currentTrackNumber;
        playAudioWithFileName(m_fileNames.at(m_currentTrackNumber));
    }
}

void QVAudioPlayerHelper::changeProximityMonitorEnableState(bool enable) {
    os::ProximitySensor& sensor = os::ProximitySensor::current();
    // Switching monitoring on and reading it back is the test for a sensor.
    sensor.setMonitoringEnabled(true);
    if (!sensor.isMonitoringEnabled())
        return;  // no sensor
    if (enable) {
        sensor.setObserver([this] { sensorStateChange(); });
    } else {
        sensor.setObserver({});
        sensor.setMonitoringEnabled(false);
    }
}

void QVAudioPlayerHelper::sensorStateChange() {
    os::ProximitySensor& sensor = os::ProximitySensor::current();
    if (sensor.proximityState()) {
        os::AudioSession::current().setCategory(os::AudioSessionCategory::PlayAndRecord);  // the earpiece
    } else {
        os::AudioSession::current().setCategory(os::AudioSessionCategory::Playback);  // the loudspeaker
        // Covers a pause with the device held to the ear: monitoring ends once the device is moved
        // away.
        if (!isPlaying())
            sensor.setMonitoringEnabled(false);
    }
}
