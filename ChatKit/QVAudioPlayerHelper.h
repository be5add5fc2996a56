#pragma once

#include "ChatKit/QVMessage.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

namespace os {
class MediaPlayer;
}

class QVAudioPlayerHelper;

// What the voice player tells the screen; each operation is optional.
class QVAudioPlayerHelperDelegate {
public:
    virtual ~QVAudioPlayerHelperDelegate() = default;
    virtual void didAudioPlayerBeginPlay(os::MediaPlayer* /*player*/, const QVMessagePtr& /*message*/) {}
    // May come twice for one message: a delegate takes a repeated notice in its stride.
    virtual void didAudioPlayerStopPlay(os::MediaPlayer* /*player*/, const QVMessagePtr& /*message*/) {}
    virtual void didAudioPlayerPausePlay(os::MediaPlayer* /*player*/) {}
};

// The one voice-message player: plays the MP3 files of queued voice
// messages from the voice folder one after another, tells its delegate when
// each begins and when playing stops, and switches between loudspeaker and
// earpiece by the proximity sensor. A message begins once its file opened:
// a file that does not open gets no begin notice, only a stop, and the
// queue goes on. Main thread.
class QVAudioPlayerHelper : public QObject {
    Q_OBJECT
public:
    static QVAudioPlayerHelper* shareInstance();

    QVAudioPlayerHelper();
    ~QVAudioPlayerHelper() override;

    // Queues the messages (by their voice paths) and plays the first.
    void playAudiosWithAudioMessages(const QList<QVMessagePtr>& messages);
    void managerAudioWithFileName(const QString& fileName, bool toPlay);
    // The bare base name last played resumes; any other name plays the
    // voice folder's "<base name>.mp3" from its start.
    void playAudioWithFileName(const QString& fileName);
    void pausePlayingAudio();
    void stopAudio();
    bool isPlaying() const;

    QVAudioPlayerHelperDelegate* delegate() const { return m_delegate; }
    // Clearing the delegate stops playing.
    void setDelegate(QVAudioPlayerHelperDelegate* delegate);

    QString playingFileName() const { return m_playingFileName; }
    qint64 currentTrackNumber() const { return m_currentTrackNumber; }
    const QStringList& fileNames() const { return m_fileNames; }
    os::MediaPlayer* player() const { return m_player.get(); }

    void changeProximityMonitorEnableState(bool enable);

private:
    void sensorStateChange();
    void audioPlayerDidFinishPlaying();
    void audioPlayerDidFail();
    void playNext();
    QVMessagePtr currentMessage() const;
    void tellBegin();

    std::unique_ptr<os::MediaPlayer> m_player;
    QString m_playingFileName;
    QVAudioPlayerHelperDelegate* m_delegate = nullptr;
    QStringList m_fileNames;
    qint64 m_currentTrackNumber = 0;
    QList<QVMessagePtr> m_messages;
};
