#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tltest {

// A PulseAudio daemon of the test's own on a private socket with a null
// sink and a 440 Hz sine source at 8000 Hz as the default input, or
// (withSource false) with no device at all, so that no input is listed. Its home, runtime folders and socket live in a temporary
// folder; PULSE_SERVER points at it from start() on (set it before Qt
// Multimedia's first use: Qt reads its device list once per process).
// Stopped by its pid file on destruction.
class PulseAudioDaemon {
public:
    explicit PulseAudioDaemon(bool withSource = true);
    ~PulseAudioDaemon();
    PulseAudioDaemon(const PulseAudioDaemon&) = delete;
    PulseAudioDaemon& operator=(const PulseAudioDaemon&) = delete;

    // True once the daemon answers on its socket; error() says why not. A
    // started daemon is started once: asking again gives its state.
    bool start();
    QString socketPath() const { return m_dir.path() + QStringLiteral("/native"); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    bool m_withSource;
    QString m_error;
    bool m_started = false;
};

}  // namespace tltest
