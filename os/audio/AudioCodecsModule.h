#pragma once

#include <QString>

namespace os {

// The module that carries the audio codecs (os/audio/codecs/): FFmpeg's
// libavformat, loaded when a screen first reads an audio file's length, not
// when the program starts. Its entry point:
//   bool tl_audio_file_duration(const QString& path, double* seconds)
inline const QString kAudioCodecsModuleName = QStringLiteral("libtl_audio_codecs.so");
inline constexpr const char* kAudioFileDurationEntry = "tl_audio_file_duration";

}  // namespace os
