// Reading every tag of a 200 MiB FLV file with the core's FLV reader, against
// FFmpeg's FLV demuxer (libavformat) reading every packet of the same file in
// the same run (the file: see bench_media_support.h). Prints the ratio of the
// times (goal <= 1.0).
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

void BM_HalvicFlvReader(benchmark::State& state) {
    const std::string& path = BigFlv();
    if (path.empty()) {
        state.SkipWithError("no FLV file (ffmpeg failed)");
        return;
    }
    int64_t tags = 0;
    uint64_t bodyBytes = 0;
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
            ++tags;
            bodyBytes += tag->GetDataSize();
        }
    }
    benchmark::DoNotOptimize(bodyBytes);
    state.counters["tags"] = benchmark::Counter(static_cast<double>(tags) / static_cast<double>(state.iterations()));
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

BENCHMARK(BM_HalvicFlvReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_LibavformatFlvDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    hvbench::InitMediaBenchmarks(argc, argv, BigFlv, "FLV");
    hvbench::RunAndPrintReadRatio("BM_HalvicFlvReader", "BM_LibavformatFlvDemuxer", "FLV");
    benchmark::Shutdown();
    return 0;
}
