#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <variant>

// The module that carries the chat kit's codecs (ChatKit/codecs/): the MP3
// encoder on LAME and the video cover on FFmpeg, loaded when the first voice
// message is encoded or the first video picked, not when the program starts.
// Its entry points take and give Qt values only:
//   bool tl_chatkit_wave_to_mp3(const QString& wave, const QString& mp3, QString* why)
//   bool tl_chatkit_video_first_picture(const QString& video, QImage* picture)
inline const QString kChatKitCodecsModuleName = QStringLiteral("libtl_chatkit_codecs.so");
inline constexpr const char* kChatKitWaveToMp3Entry = "tl_chatkit_wave_to_mp3";
inline constexpr const char* kChatKitVideoFirstPictureEntry = "tl_chatkit_video_first_picture";

// The address of one of the module's entry points, loading the module on the
// first call; or why it cannot be had (os::kModuleErrorDomain). Any thread.
std::variant<void*, os::Error> chatKitCodecsEntry(const char* entry);
