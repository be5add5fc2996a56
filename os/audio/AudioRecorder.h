#pragma once

#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace os {

// What a recording is made of (linear PCM into a WAVE file).
struct AudioRecorderSettings {
    double sampleRate = 8000;
    int bitsPerSample = 16;
    int channels = 2;
};

// Records the microphone into a file. Not thread-safe: one thread uses a
// recorder from creation to destruction.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Makes the file ready; false when it cannot.
    virtual bool prepareToRecord() = 0;
    virtual void setMeteringEnabled(bool enabled) = 0;
    // Records until stopped or for at most `seconds`; false when it cannot start.
    virtual bool recordForDuration(double seconds) = 0;
    virtual bool record() = 0;
    virtual void pause() = 0;
    // Ends the take and completes the file.
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    // Seconds recorded so far.
    virtual double currentTime() const = 0;
    // Takes the level of what arrived since the last call.
    virtual void updateMeters() = 0;
    // The average level of the channel in dBFS at the last updateMeters(): -160 silence, 0 full scale.
    virtual float averagePowerForChannel(int channel) const = 0;
};

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>(
    const QString& path, const AudioRecorderSettings& settings, std::optional<Error>* error)>;

// A recorder for the path through the factory in use (Qt Multimedia's
// input unless a test installed another); null with *error set when none
// can be made.
std::unique_ptr<AudioRecorder> makeAudioRecorder(const QString& path, const AudioRecorderSettings& settings,
                                                 std::optional<Error>* error);
// Empty: the Qt recorder again.
void setAudioRecorderFactory(AudioRecorderFactory factory);

// Whether the machine lists an audio input (Qt reads the list once per process).
bool hasAudioInput();

// The length in seconds of an audio file, read by libavformat from the audio
// codecs' module (AudioCodecsModule.h); or why not: the file does not open as
// audio (kCocoaErrorDomain), the module cannot be loaded (kModuleErrorDomain).
// Blocks: any thread.
std::variant<double, Error> audioFileDuration(const QString& path);

}  // namespace os
