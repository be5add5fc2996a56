/*
 * Stands in for a microphone: the length and level come from a shared Control, and the take is a
 * generated tone. The recorder's own flags have no lock, while everything in Control is read and
 * written under its mutex.
 */
#include "os/audio/FakeAudioRecorder.h"

#include "os/audio/WaveFile.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

namespace os {

bool writeToneWave(const QString& path, const AudioRecorderSettings& settings, double seconds, double frequency) {
    WaveWriter writer;
    if (!writer.open(path, int(settings.sampleRate), settings.channels, 16))
        return false;
    // Zero seconds gives no frames, so the file is opened and finished without samples;
    // prepareToRecord() relies on this.
    const qint64 frames = qint64(std::llround(seconds * settings.sampleRate));
    QByteArray block;
    for (qint64 frame = 0; frame < frames; ++frame) {
        const double phase = 2 * std::numbers::pi * frequency * double(frame) / settings.sampleRate;
        // The peak of 8000 stays well inside 16 bits. A frequency of zero or less writes silence.
        const qint16 sample = frequency > 0 ? qint16(std::lround(8000 * std::sin(phase))) : 0;
        char bytes[2];
        qToLittleEndian(sample, bytes);
        for (int channel = 0; channel < settings.channels; ++channel)
            block.append(bytes, 2);
        // Writes in blocks to bound the memory: in stereo a frame is 4 bytes, so a block goes out
        // every 16384 frames. The rest follows after the loop.
        if (block.size() >= 65536) {
            writer.append(block);
            block.clear();
        }
    }
    writer.append(block);
    return writer.finish();
}

FakeAudioRecorder::FakeAudioRecorder(QString path, AudioRecorderSettings settings, std::shared_ptr<Control> control)
    : m_path(std::move(path)), m_settings(settings), m_control(std::move(control)) {}

AudioRecorderFactory FakeAudioRecorder::factory(std::shared_ptr<Control> control, std::optional<Error> creationError) {
    // The lambda holds its own reference to control, so the factory may outlive the caller's. A
    // creation error returns before made is counted.
    return [control, creationError](const QString& path, const AudioRecorderSettings& settings,
                                    std::optional<Error>* error) -> std::unique_ptr<AudioRecorder> {
        if (creationError) {
            if (error)
                *error = creationError;
            return nullptr;
        }
        std::lock_guard lock(control->mutex);
        ++control->made;
        control->lastPath = path;
        return std::make_unique<FakeAudioRecorder>(path, settings, control);
    };
}

bool FakeAudioRecorder::prepareToRecord() { return writeToneWave(m_path, m_settings, 0); }

// The time limit is ignored; the take lasts until the test stops it.
bool FakeAudioRecorder::recordForDuration(double /*seconds*/) { return record(); }

bool FakeAudioRecorder::record() {
    std::lock_guard lock(m_control->mutex);
    if (m_control->refuseRecord)
        return false;
    m_recording = true;
    return true;
}

// Only the first call counts and writes. The length is copied under the lock and the file,
// replacing the one from prepareToRecord(), is written after its release.
void FakeAudioRecorder::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_recording = false;
    double seconds = 0;
    {
        std::lock_guard lock(m_control->mutex);
        ++m_control->stops;
        seconds = m_control->currentTime;
    }
    writeToneWave(m_path, m_settings, seconds);
}

double FakeAudioRecorder::currentTime() const {
    std::lock_guard lock(m_control->mutex);
    return m_control->currentTime;
}

void FakeAudioRecorder::updateMeters() {
    std::lock_guard lock(m_control->mutex);
    // The level is held until the next call, even if the test changes power in between.
    m_power = m_metering ? m_control->power : -160;
}

float FakeAudioRecorder::averagePowerForChannel(int channel) const { return channel == 0 ? m_power : -160; }

}  // namespace os
