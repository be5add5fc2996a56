/*
 * Writes a PCM WAVE file in three steps that must come in order: open() lays down a header with
 * provisional sizes, append() adds samples and counts them, and finish() seeks back to patch the
 * sizes. Until finish() runs, the header describes a file without samples. Numbers are stored
 * little-endian, as RIFF requires.
 */
#include "os/audio/WaveFile.h"

#include <QtEndian>

namespace os {

namespace {
void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
}  // namespace

bool WaveWriter::open(const QString& path, int sampleRate, int channels, int bitsPerSample) {
    m_file.setFileName(path);
    m_dataBytes = 0;
    m_failed = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz a
    // byte rate of 176400.
    const int blockAlign = channels * bitsPerSample / 8;
    QByteArray header;
    header.append("RIFF");
    put32(header, 36);  // filled in by finish()
    header.append("WAVEfmt ");
    put32(header, 16);
    put16(header, 1);  // linear PCM
    put16(header, quint16(channels));
    put32(header, quint32(sampleRate));
    put32(header, quint32(sampleRate * blockAlign));
    put16(header, quint16(blockAlign));
    put16(header, quint16(bitsPerSample));
    header.append("data");
    put32(header, 0);
    return m_file.write(header) == header.size();
}

bool WaveWriter::append(const QByteArray& pcm) {
    if (!m_file.isOpen())
        return false;
    if (m_file.write(pcm) != pcm.size()) {
        // A short write is remembered, so finish() leaves the sizes unpatched and reports failure,
        // though it still closes the file.
        m_failed = true;
        return false;
    }
    m_dataBytes += pcm.size();
    return true;
}

bool WaveWriter::finish() {
    if (!m_file.isOpen())
        return false;
    QByteArray size;
    // The RIFF size leaves out its own 8 leading bytes: the 44-byte header counts as 36. It sits
    // at offset 4, the data size at offset 40.
    put32(size, quint32(36 + m_dataBytes));
    bool ok = !m_failed && m_file.seek(4) && m_file.write(size) == 4;
    size.clear();
    put32(size, quint32(m_dataBytes));
    ok = ok && m_file.seek(40) && m_file.write(size) == 4;
    m_file.close();
    return ok;
}

}  // namespace os
