// The video cover of the chat kit's codecs' module (ChatKit/QVCodecsModule.h):
// FFmpeg's demuxers, decoders and scaler load with this module, when the
// first video is picked, not with the program.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImage>
#include <QString>
#include <QTransform>

#include <cmath>
#include <memory>

namespace {

struct FormatCloser {
    // The FFmpeg calls that take a pointer's address set that pointer to null. Here it is the
    // parameter's copy, which is enough because the unique_ptr is letting go of it anyway.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The clockwise turn, in degrees, that shows the stream upright.
double displayRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit values, 36 bytes; a missing or shorter one counts as no
    // turn.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // FFmpeg reports the angle counterclockwise and QTransform::rotate turns an image clockwise,
    // so the sign flips: -90 becomes 90. A matrix that cannot be inverted gives NaN, taken as 0.
    const double rotation = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isnan(rotation) ? 0 : rotation;
}

// The first decoded picture of the stream, or null.
std::unique_ptr<AVFrame, FrameFreer> firstFrame(AVFormatContext* format, int streamIndex, AVCodecContext* codec) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return nullptr;
    bool flushed = false;
    // At the end of the file the body still runs through to the receive call, so a decoder that
    // holds pictures back can deliver its first one after the drain.
    while (!flushed) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            avcodec_send_packet(codec, nullptr);  // drain what the decoder holds
            flushed = true;
        } else if (packet->stream_index != streamIndex) {
            // Each packet read holds a reference that must be released before the packet is
            // reused, for other streams' packets too.
            av_packet_unref(packet.get());
            continue;
        } else {
            const int sent = avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return nullptr;
        }
        const int received = avcodec_receive_frame(codec, frame.get());
        if (received == 0)
            return frame;
        // EAGAIN means the decoder wants more input, so the loop reads on; any other result, end
        // of stream included, ends the search.
        if (received != AVERROR(EAGAIN))
            return nullptr;
    }
    return nullptr;
}

QImage toImage(const AVFrame* frame) {
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    // Source and target sizes are equal, so only the pixel format changes, to the byte order of
    // Format_RGBA8888.
    std::unique_ptr<SwsContext, ScaleFreer> scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(frame->width, frame->height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    // RGBA is packed into a single plane, so the other three stay empty. The stride comes from the
    // image because its rows may be padded.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    // The return value is the number of rows written; fewer than the full height is treated as no
    // picture.
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
        return {};
    return image;
}

}  // namespace

// The picture at time 0 of the movie at `videoPath`, turned as the movie's
// display matrix asks, into `result`; false when the file gives no picture.
extern "C" __attribute__((visibility("default"))) bool tl_chatkit_video_first_picture(const QString& videoPath,
                                                                                       QImage* result) {
    const QByteArray path = QFile::encodeName(videoPath);
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.constData(), nullptr, nullptr) < 0)
        return false;
    // Takes ownership only after a successful open; a failed one leaves nothing to close.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const AVCodec* decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return false;
    // Belongs to the format context and must not be freed here.
    AVStream* stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    // The stream's parameters have to be copied in before the decoder opens, as it may need them
    // to start.
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return false;
    // Time 0: from the start, whatever the last read left.
    av_seek_frame(format.get(), streamIndex, 0, AVSEEK_FLAG_BACKWARD);
    const auto frame = firstFrame(format.get(), streamIndex, codec.get());
    if (!frame)
        return false;
    QImage picture = toImage(frame.get());
    if (picture.isNull())
        return false;
    const double rotation = displayRotation(stream);
    // Whole turns count as none: 360 leaves 0 and the picture is kept as it is, as is one turned
    // by 0.3. At 90 a 1920 x 1080 picture comes out 1080 x 1920.
    if (std::fmod(std::abs(rotation), 360.0) > 0.5)
        picture = picture.transformed(QTransform().rotate(rotation));
    *result = picture;
    return true;
}
