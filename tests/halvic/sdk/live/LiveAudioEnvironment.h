// OpenAL for the live tests: its configuration (ALSOFT_CONF) sends playback
// to the wave writer's file and capture to a PulseAudio daemon of the
// program's own with a sine source. Both are set up before OpenAL's first
// use: it reads its configuration and probes its backends once.
#pragma once

#include <QString>

namespace hvlivetest {

// The file OpenAL's wave writer writes the class's audio into.
QString waveFile();
// Empty when the daemon runs; else why not.
QString pulseError();

}  // namespace hvlivetest
