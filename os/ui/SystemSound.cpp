/*
 * Hands out one shared sound player: the installed one, or a desktop player created on first use.
 */
#include "os/ui/SystemSound.h"

#include <QApplication>

namespace os {

namespace {

SystemSound*& installedSound() {
    static SystemSound* sound = nullptr;
    return sound;
}

}  // namespace

SystemSound& SystemSound::shared() {
    if (SystemSound* sound = installedSound())
        return *sound;
    static DesktopSystemSound desktop;
    return desktop;
}

void SystemSound::setShared(SystemSound* sound) { installedSound() = sound; }

void DesktopSystemSound::play(int soundId) {
    // Beeping needs a QApplication; under a plain QCoreApplication the number is recorded instead.
    if (soundId == kNewMessage && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::beep();
        return;
    }
    unplayed_.append(soundId);
}

RecordingSystemSound::RecordingSystemSound() : previous_(installedSound()) { SystemSound::setShared(this); }

// Nested recorders must go in reverse order of creation, or a destroyed one is installed again.
RecordingSystemSound::~RecordingSystemSound() { SystemSound::setShared(previous_); }

}  // namespace os
