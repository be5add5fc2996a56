// The entry points of the audio codecs' module (os/audio/AudioCodecsModule.h):
// libavformat and the libraries under it load with this file, when a length
// is first asked for, not with the program.
#include <QFile>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

// The length in seconds of the audio file at `path`; false when it does not
// open as audio or has no length.
extern "C" __attribute__((visibility("default"))) bool tl_audio_file_duration(const QString& path, double* seconds) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    bool found = false;
    if (avformat_find_stream_info(format, nullptr) >= 0 &&
        av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0 && format->duration != AV_NOPTS_VALUE) {
        *seconds = double(format->duration) / AV_TIME_BASE;
        found = true;
    }
    avformat_close_input(&format);
    return found;
}
