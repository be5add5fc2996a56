#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <optional>

// Encodes a WAVE recording of 16-bit stereo PCM as MP3 with LAME: constant
// 16 kbit/s, the recording's sample rate in, LAME's defaults otherwise. The
// samples are read from the "data" chunk, wherever the RIFF chunks put it.
// On failure the MP3 file is removed (a part of a take never stands for the
// whole) and the error says why (kModuleErrorDomain: the encoder's module,
// QVCodecsModule.h, cannot be loaded). Blocks: run it on a background queue.
std::optional<os::Error> convertWaveToMp3(const QString& wavePath, const QString& mp3Path);
