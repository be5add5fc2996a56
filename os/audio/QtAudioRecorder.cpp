/*
 * Records the default audio input into a WAVE file and measures its level. The factory function
 * hands out either an installed replacement or a recorder whose QAudioSource lives on a worker
 * thread. Control calls run their source work there through blocking queued calls, so the caller
 * sees the finished result. Arriving chunks go through onData(), which trims them to the limit,
 * adds to the level sums and appends to the writer. m_recording gates that path, and stop()
 * completes the file.
 */
#include "os/audio/QtAudioRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMetaObject>
#include <QtEndian>

#include <cmath>

namespace os {

namespace {

QAudioFormat formatOf(const AudioRecorderSettings& settings) {
    QAudioFormat format;
    format.setSampleRate(int(settings.sampleRate));
    format.setChannelCount(settings.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

Error recorderError(const QString& what) {
    return Error(QStringLiteral("NSOSStatusErrorDomain"), 1718449215 /* 'fmt?' */, {{kLocalizedDescriptionKey, what}});
}

// The function-local static is built on first use, so a factory can be installed at any point of
// start-up.
AudioRecorderFactory& factorySlot() {
    static AudioRecorderFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<AudioRecorder> makeAudioRecorder(const QString& path, const AudioRecorderSettings& settings,
                                                 std::optional<Error>* error) {
    const AudioRecorderFactory& factory = factorySlot();
    return factory ? factory(path, settings, error) : QtAudioRecorder::create(path, settings, error);
}

void setAudioRecorderFactory(AudioRecorderFactory factory) { factorySlot() = std::move(factory); }

bool hasAudioInput() { return !QMediaDevices::audioInputs().isEmpty(); }

// Both checks run before anything is built, so a refused request starts no thread and touches no
// file. The error is written on failure only, and the caller may pass null for it.
std::unique_ptr<AudioRecorder> QtAudioRecorder::create(const QString& path, const AudioRecorderSettings& settings,
                                                       std::optional<Error>* error) {
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    std::optional<Error> failure;
    if (input.isNull())
        failure = recorderError(QStringLiteral("No audio input"));
    else if (settings.bitsPerSample != 16 || !input.isFormatSupported(formatOf(settings)))
        failure = recorderError(QStringLiteral("The audio input does not take this format"));
    if (failure) {
        if (error)
            *error = failure;
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<AudioRecorder>(new QtAudioRecorder(path, settings));
}

QtAudioRecorder::QtAudioRecorder(QString path, AudioRecorderSettings settings)
    : m_path(std::move(path)), m_settings(settings), m_context(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("audio recorder"));
    // The context moves before the thread starts; functors invoked on it then run in that thread's
    // event loop.
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

// stop() comes first because its blocking call needs the event loop that quit() ends.
QtAudioRecorder::~QtAudioRecorder() {
    stop();
    m_thread.quit();
    m_thread.wait();
    // Its thread has ended: the context (and nothing left on it) goes here.
    m_context.reset();
}

bool QtAudioRecorder::prepareToRecord() {
    // A writer that is still open is kept, so recording after a pause continues the same file
    // instead of truncating it.
    if (m_writer.isOpen())
        return true;
    return m_writer.open(m_path, int(m_settings.sampleRate), m_settings.channels, 16);
}

bool QtAudioRecorder::recordForDuration(double seconds) {
    if (m_recording)
        return true;
    if (!prepareToRecord())
        return false;
    const qint64 bytesPerSecond = qint64(m_settings.sampleRate) * m_settings.channels * 2;
    // Zero or negative seconds mean no limit. At 44100 Hz mono, 2 seconds give 44100 * 1 * 2 * 2 =
    // 176400 bytes.
    m_limitBytes = seconds > 0 ? qint64(seconds * double(bytesPerSecond)) : 0;
    bool started = false;
    // Capturing locals by reference works because the call blocks until the functor has run.
    // Calling this from the recorder's own thread would deadlock.
    QMetaObject::invokeMethod(m_context.get(), [&] {
        if (!m_source) {
            m_source = new QAudioSource(QMediaDevices::defaultAudioInput(), formatOf(m_settings), m_context.get());
            m_input = m_source->start();  // pull mode: we read what arrives
            if (m_input)
                QObject::connect(m_input, &QIODevice::readyRead, m_context.get(), [this] { onData(); });
        } else {
            // A source that already exists was suspended by pause() and is resumed rather than
            // built again.
            m_source->resume();
        }
        started = m_input && m_source->error() == QAudio::NoError;
    }, Qt::BlockingQueuedConnection);
    m_recording = started;
    return started;
}

void QtAudioRecorder::onData() {
    // The input is drained even when not recording, so chunks that arrive then are dropped and not
    // kept for later.
    QByteArray pcm = m_input->readAll();
    if (!m_recording || pcm.isEmpty())
        return;
    // With a limit of 176400 and 176000 bytes written, a chunk of 1000 is cut to 400.
    if (m_limitBytes > 0 && m_bytes + pcm.size() > m_limitBytes)
        pcm.truncate(qsizetype(std::max<qint64>(0, m_limitBytes - m_bytes)));
    const int frameBytes = m_settings.channels * 2;
    {
        std::lock_guard lock(m_levelMutex);
        // Stepping by whole frames reads channel 0 only: offsets 0, 4, 8 in stereo. The bound
        // keeps both bytes of a sample inside the chunk.
        for (qsizetype at = 0; at + 1 < pcm.size(); at += frameBytes) {
            const double sample = qFromLittleEndian<qint16>(pcm.constData() + at);
            m_sumSquares += sample * sample;
            ++m_samples;
        }
    }
    m_writer.append(pcm);
    m_bytes += pcm.size();
    // Reaching the limit only clears the flag; the source and the file stay open until stop().
    if (m_limitBytes > 0 && m_bytes >= m_limitBytes)
        m_recording = false;
}

void QtAudioRecorder::pause() {
    QMetaObject::invokeMethod(m_context.get(), [this] {
        if (m_source)
            m_source->suspend();
    }, Qt::BlockingQueuedConnection);
    m_recording = false;
}

void QtAudioRecorder::stop() {
    QMetaObject::invokeMethod(m_context.get(), [this] {
        if (m_source) {
            // Must come before the source is stopped and deleted, since m_input belongs to it.
            if (m_input && m_recording)
                onData();  // what is still buffered
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_input = nullptr;
        }
        m_recording = false;
        if (m_writer.isOpen())
            m_writer.finish();
    }, Qt::BlockingQueuedConnection);
}

// Derived from the bytes written, so time spent paused does not count: 88200 bytes at 44100 Hz
// mono are 1 second.
double QtAudioRecorder::currentTime() const {
    const double bytesPerSecond = m_settings.sampleRate * m_settings.channels * 2;
    return double(m_bytes.load()) / bytesPerSecond;
}

// Covers the samples since the previous call, then starts a new window. An RMS of half of full
// scale gives 20 * log10(0.5), about -6 dB; silence, which has no logarithm, and an empty window
// give the floor of -160.
void QtAudioRecorder::updateMeters() {
    std::lock_guard lock(m_levelMutex);
    if (!m_metering || m_samples == 0) {
        m_power = -160;
    } else {
        const double rms = std::sqrt(m_sumSquares / double(m_samples)) / 32768.0;
        m_power = rms > 0 ? float(std::max(-160.0, 20 * std::log10(rms))) : -160.f;
    }
    m_sumSquares = 0;
    m_samples = 0;
}

float QtAudioRecorder::averagePowerForChannel(int channel) const {
    std::lock_guard lock(m_levelMutex);
    return channel == 0 ? m_power : -160.f;
}

}  // namespace os
