// Reading every tag of a 200 MiB FLV file with the core's FLV reader, against
// FFmpeg's FLV demuxer (libavformat) reading every packet of the same file in
// the same run (the file: see bench_media_support.h). Prints the ratio of the
// times (goal <= 1.0) and checks what both sides read against each other.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_media_support.h"
#include "flvreader.h"

namespace {

// The 200 MiB file, made on first use; empty when ffmpeg failed.
const std::string& BigFlv() {
    static const std::string path = hvbench::MakeBigMediaFile("flv", "flv");
    return path;
}

// Counts a tag as libavformat counts its packets: AAC and H.264 frames
// without their FLV prefix (2 and 5 bytes); sequence headers (which it
// keeps as codec set-up) and script tags as other units.
void CountTag(const CUCFlvTag& tag, hvbench::ReadTotals& totals) {
    const uint32_t size = tag.GetDataSize();
    const CDataPackage* data = tag.GetData();
    const bool hasKind = data && data->GetTopLevelLength() >= 2;
    const bool frame = hasKind && data->GetReadPtr()[1] == 1;
    if (tag.GetTagType() == 8 && frame && size >= 2) {
        ++totals.audioUnits;
        totals.audioBytes += size - 2;
    } else if (tag.GetTagType() == 9 && frame && size >= 5) {
        ++totals.videoUnits;
        totals.videoBytes += size - 5;
    } else {
        ++totals.otherUnits;
        totals.otherBytes += size;
    }
}

void BM_HalvicFlvReader(benchmark::State& state) {
    const std::string& path = BigFlv();
    if (path.empty()) {
        state.SkipWithError("no FLV file (ffmpeg failed)");
        return;
    }
    hvbench::ReadTotals totals;
    for (auto _ : state) {
        CFlvReader reader;
        if (reader.Open(path, true, false, true) != RV_OK) {
            state.SkipWithError("open failed");
            return;
        }
        CFlvFileHeader header;
        reader.ReadHeader(header);
        for (;;) {
            CSmartPointer<CUCFlvTag> tag;
            if (reader.GetNextTag(tag) != RV_OK || !tag)
                break;
            CountTag(*tag, totals);
        }
    }
    benchmark::DoNotOptimize(totals);
    hvbench::SetTotalsCounters(state, totals);
    state.SetBytesProcessed(state.iterations() * hvbench::FileSize(path));
}

void BM_LibavformatFlvDemuxer(benchmark::State& state) {
    const std::string& path = BigFlv();
    if (path.empty()) {
        state.SkipWithError("no FLV file (ffmpeg failed)");
        return;
    }
    hvbench::ReadAllWithLibavformat(state, path, "flv");
}

bool CheckCounts(const benchstats::RepetitionReporter& reporter) {
    bool held = true;
    for (const char* counter : {"audio_units", "audio_bytes", "video_units", "video_bytes"}) {
        const double ours = hvbench::FirstCounter(reporter, "BM_HalvicFlvReader", counter);
        const double theirs = hvbench::FirstCounter(reporter, "BM_LibavformatFlvDemuxer", counter);
        held &= hvbench::PrintCountCheck(counter, ours, theirs, ours == theirs);
    }
    return held;
}

BENCHMARK(BM_HalvicFlvReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
BENCHMARK(BM_LibavformatFlvDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitMediaBenchmarks(argc, argv, BigFlv, "FLV");
    const int status = hvbench::RunAndPrintReadRatio("BM_HalvicFlvReader", "BM_LibavformatFlvDemuxer", "FLV", CheckCounts);
    benchmark::Shutdown();
    return status;
}
