#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace os {

// Writes linear PCM into a WAVE file: a 44-byte header whose sizes are
// filled in by finish().
class WaveWriter {
public:
    bool open(const QString& path, int sampleRate, int channels, int bitsPerSample);
    bool append(const QByteArray& pcm);
    // Writes the sizes and closes; false when the file could not be completed.
    bool finish();
    qint64 dataBytes() const { return m_dataBytes; }
    bool isOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
    qint64 m_dataBytes = 0;
    bool m_failed = false;
};

}  // namespace os
