#include "os/audio/AudioRecorder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace os {

std::optional<double> audioFileDuration(const QString& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    if (avformat_find_stream_info(format, nullptr) >= 0 &&
        av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0 && format->duration != AV_NOPTS_VALUE)
        seconds = double(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}

}  // namespace os
