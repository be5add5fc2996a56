// The WAVE-to-MP3 encoder of the chat kit's codecs' module
// (ChatKit/QVCodecsModule.h): LAME loads with this module, when the first
// voice message is encoded, not with the program.
#include <QFile>
#include <QString>
#include <QtEndian>

#include <lame/lame.h>

#include <memory>
#include <optional>

namespace {

constexpr int kFramesPerPass = 640;     // 2560 bytes of 16-bit stereo
constexpr int kMp3BufferBytes = 8192;   // LAME asks 1.25 x samples + 7200 at most
constexpr int kBitRate = 16;

struct WaveFormat {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataBytes = 0;
};

// Walks the RIFF chunks up to "data", leaving the file at its first sample.
std::optional<WaveFormat> readWaveHeader(QFile& file) {
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    WaveFormat format;
    bool haveFormat = false;
    while (true) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        const QByteArray id = head.left(4);
        if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            format.dataBytes = size;
            return format;
        }
        if (id == "fmt ") {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 16 || qFromLittleEndian<quint16>(fmt.constData()) != 1)
                return std::nullopt;  // linear PCM only
            format.channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            format.sampleRate = int(qFromLittleEndian<quint32>(fmt.constData() + 4));
            format.bitsPerSample = qFromLittleEndian<quint16>(fmt.constData() + 14);
            haveFormat = true;
        } else if (!file.seek(file.pos() + size)) {
            return std::nullopt;
        }
        if (size % 2 && !file.seek(file.pos() + 1))  // chunks are padded to even sizes
            return std::nullopt;
    }
}

std::optional<QString> encode(QFile& wave, QFile& mp3) {
    const auto format = readWaveHeader(wave);
    if (!format || format->channels != 2 || format->bitsPerSample != 16 || format->sampleRate <= 0)
        return QStringLiteral("The recording is not 16-bit stereo WAVE");
    std::unique_ptr<lame_global_flags, decltype(&lame_close)> lame(lame_init(), &lame_close);
    if (!lame)
        return QStringLiteral("The MP3 encoder cannot start");
    lame_set_in_samplerate(lame.get(), format->sampleRate);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), kBitRate);
    if (lame_init_params(lame.get()) < 0)
        return QStringLiteral("The MP3 encoder refuses the settings");

    qint64 left = format->dataBytes;
    short pcm[kFramesPerPass * 2];
    unsigned char out[kMp3BufferBytes];
    while (true) {
        const qint64 want = std::min<qint64>(left, qint64(sizeof pcm));
        const qint64 got = want > 0 ? wave.read(reinterpret_cast<char*>(pcm), want) : 0;
        if (got < 0)
            return QStringLiteral("The recording cannot be read");
        const int frames = int(got / 4);
        left -= got;
        const int bytes = frames > 0 ? lame_encode_buffer_interleaved(lame.get(), pcm, frames, out, sizeof out)
                                     : lame_encode_flush(lame.get(), out, sizeof out);
        if (bytes < 0)
            return QStringLiteral("The MP3 encoder failed (%1)").arg(bytes);
        if (mp3.write(reinterpret_cast<const char*>(out), bytes) != bytes)
            return QStringLiteral("The MP3 file cannot be written");
        if (frames == 0)
            return std::nullopt;
    }
}

}  // namespace

// Encodes the WAVE file at `wavePath` into `mp3Path`; false with why (in
// `why`) when it cannot. The caller removes a part-written MP3.
extern "C" __attribute__((visibility("default"))) bool tl_chatkit_wave_to_mp3(const QString& wavePath,
                                                                               const QString& mp3Path, QString* why) {
    QFile wave(wavePath);
    QFile mp3(mp3Path);
    std::optional<QString> error;
    if (!wave.open(QIODevice::ReadOnly))
        error = QStringLiteral("The recording cannot be opened");
    else if (!mp3.open(QIODevice::WriteOnly | QIODevice::Truncate))
        error = QStringLiteral("The MP3 file cannot be made");
    else
        error = encode(wave, mp3);
    if (error && why)
        *why = *error;
    return !error;
}
