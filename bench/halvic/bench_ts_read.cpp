// Reading every media unit of a 200 MiB MPEG-TS file (188-byte packets) with
// the core's transport stream reader, against FFmpeg's plain mpegts demuxer
// (libavformat without its parsers: one packet per PES packet, as ours)
// reading the same file in the same run (the file: see
// bench_media_support.h). Prints the ratio of the times (goal <= 1.0) and
// checks what both sides read against each other.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_media_support.h"
#include "tsreader.h"

namespace {

// The 200 MiB file, made on first use; empty when ffmpeg failed.
const std::string& BigTs()
{
    static const std::string path = hvbench::MakeBigMediaFile("mpegts", "ts");
    return path;
}

// Ours yields one unit per audio PES packet and, per video PES packet, one
// unit per run of NAL units (start codes and the access unit delimiter
// dropped): video PES packets are counted by their time stamps.
void BM_HalvicTsReader(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    hvbench::ReadTotals totals;
    for (auto _ : state) {
        CTsReader reader;
        if (reader.Open(path, false, true) != RV_OK) {
            state.SkipWithError("open failed");
            return;
        }
        CTsTagList tags;
        int64_t lastVideoPts = -1;
        while (reader.ReadTags(tags) >= 0) {
            for (const CSmartPointer<CTsTag>& tag : tags) {
                const uint32_t length = tag->GetLength();
                if (tag->GetType() == TS_TAG_TYPE_AAC || tag->GetType() == TS_TAG_TYPE_MP3) {
                    ++totals.audioUnits;
                    totals.audioBytes += length;
                } else {
                    if (tag->GetTimeStamp() != lastVideoPts)
                        ++totals.videoUnits;
                    lastVideoPts = tag->GetTimeStamp();
                    totals.videoBytes += length;
                }
            }
            tags.clear();
        }
    }
    benchmark::DoNotOptimize(totals);
    hvbench::SetTotalsCounters(state, totals);
    state.SetBytesProcessed(state.iterations() * hvbench::FileSize(path));
}

void BM_LibavformatTsDemuxer(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    hvbench::ReadAllWithLibavformat(state, path, "mpegts", true);
}

// The bytes of a video PES payload that ours yields: all but the start codes
// (00 00 01, or 00 00 00 01) and the access unit delimiter NAL unit.
uint64_t NalBytesOf(const uint8_t* data, int size)
{
    uint64_t kept = 0;
    int i = 0;
    bool delimiter = false;
    while (i < size) {
        int codeSize = 0;
        if (i + 3 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            codeSize = 3;
        else if (i + 4 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1)
            codeSize = 4;
        if (codeSize > 0) {
            i += codeSize;
            delimiter = i < size && (data[i] & 0x1F) == 9;
            continue;
        }
        if (!delimiter)
            ++kept;
        ++i;
    }
    return kept;
}

// libavformat's plain packets read once more, outside the timed runs, for
// the video bytes ours should yield.
uint64_t ExpectedVideoNalBytes(const std::string& path)
{
    AVFormatContext* context = avformat_alloc_context();
    context->flags |= AVFMT_FLAG_NOPARSE;
    if (avformat_open_input(&context, path.c_str(), av_find_input_format("mpegts"), nullptr) != 0)
        return 0;
    uint64_t bytes = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        if (context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            bytes += NalBytesOf(packet->data, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return bytes;
}

bool CheckCounts(const benchstats::RepetitionReporter& reporter)
{
    auto ours = [&](const char* counter) { return hvbench::FirstCounter(reporter, "BM_HalvicTsReader", counter); };
    auto theirs = [&](const char* counter) {
        return hvbench::FirstCounter(reporter, "BM_LibavformatTsDemuxer", counter);
    };
    bool held = hvbench::PrintCountCheck("audio PES packets", ours("audio_units"), theirs("audio_units"),
                                         ours("audio_units") == theirs("audio_units"));
    held &= hvbench::PrintCountCheck("audio bytes", ours("audio_bytes"), theirs("audio_bytes"),
                                     ours("audio_bytes") == theirs("audio_bytes"));
    held &= hvbench::PrintCountCheck("video PES packets", ours("video_units"), theirs("video_units"),
                                     ours("video_units") == theirs("video_units"));
    const double expected = static_cast<double>(ExpectedVideoNalBytes(BigTs()));
    held &= hvbench::PrintCountCheck("video bytes (theirs: of the NAL units)", ours("video_bytes"), expected,
                                     ours("video_bytes") == expected);
    return held;
}

BENCHMARK(BM_HalvicTsReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
BENCHMARK(BM_LibavformatTsDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, BigTs, "TS");
    const int status = hvbench::RunAndPrintReadRatio("BM_HalvicTsReader", "BM_LibavformatTsDemuxer", "TS", CheckCounts);
    benchmark::Shutdown();
    return status;
}
