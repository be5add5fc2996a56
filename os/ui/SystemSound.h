#pragma once

#include <QList>

namespace os {

// The platform's system sounds, played by number: kNewMessage (1315) for an
// arriving message and kVibrate (4095) for the vibration. Screens and
// services call SystemSound::shared(); tests install a RecordingSystemSound.
class SystemSound {
public:
    static constexpr int kNewMessage = 1315;
    static constexpr int kVibrate = 4095;

    virtual ~SystemSound() = default;
    virtual void play(int soundId) = 0;

    // The player in use: the installed one, else the desktop's.
    static SystemSound& shared();
    // Installs `sound` (not owned; null restores the desktop's).
    static void setShared(SystemSound* sound);
};

// The desktop's player: the new-message sound beeps through Qt. A desktop
// has no vibration motor, so kVibrate (and any other number) is only
// recorded.
class DesktopSystemSound : public SystemSound {
public:
    void play(int soundId) override;
    // The numbers this desktop could not play, in order.
    const QList<int>& unplayed() const { return unplayed_; }

private:
    QList<int> unplayed_;
};

// Records the numbers instead of playing them; installed for its lifetime.
class RecordingSystemSound : public SystemSound {
public:
    RecordingSystemSound();
    ~RecordingSystemSound() override;
    RecordingSystemSound(const RecordingSystemSound&) = delete;
    RecordingSystemSound& operator=(const RecordingSystemSound&) = delete;

    void play(int soundId) override { played_.append(soundId); }
    const QList<int>& played() const { return played_; }
    void clear() { played_.clear(); }

private:
    QList<int> played_;
    SystemSound* previous_ = nullptr;
};

}  // namespace os
