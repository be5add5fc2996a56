#pragma once

#include "os/audio/AudioRecorder.h"

#include <QString>

#include <functional>

// The voice folder ("<caches>/Audio") and the files in it. Names handed in
// must be one plain file name (no folder, not "." or ".."): any other name
// gives an empty path and removes nothing.
class QVVoiceCommonHelper {
public:
    // Made with its parents when missing.
    static QString getCacheDirectory();
    static QString getPathByFileName(const QString& fileName);
    static QString getPathByFileName(const QString& fileName, const QString& type);
    // 8000 Hz, linear PCM, 16 bits, 2 channels.
    static os::AudioRecorderSettings getAudioRecorderSettingDict();
    static bool fileExistsAtPath(const QString& path);
    static bool deleteFileAtPath(const QString& path);
    // The local time as "yyyyMMddHHmmss" followed by "localfile".
    static QString getCurrentTimeString();
    static void removeRecordedFile(const QString& fileName, const QString& type);
    // Removes name.amr, the name without "wavToAmr" as .wav and the name
    // followed by "amrToWav" as .amr; then calls the block.
    static void removeRecordedFileWithOnlyName(const QString& fileName, const std::function<void()>& block = {});
    // With a name: removes every entry whose name lacks "localfile"; without
    // one: empties the folder. Then calls the block.
    static void removeAudioFile(const QString& fileName, const std::function<void()>& block = {});

    static bool isPlainFileName(const QString& fileName);
};
