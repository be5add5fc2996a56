// Reading every media unit of a 200 MiB MPEG-TS file (188-byte packets) with
// the core's transport stream reader, against FFmpeg's mpegts demuxer
// (libavformat) reading every packet of the same file in the same run (the
// file: see bench_media_support.h). Prints the ratio of the times
// (goal <= 1.0).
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

void BM_HalvicTsReader(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    int64_t units = 0;
    uint64_t unitBytes = 0;
    for (auto _ : state) {
        CTsReader reader;
        if (reader.Open(path, false, true) != RV_OK) {
            state.SkipWithError("open failed");
            return;
        }
        CTsTagList tags;
        while (reader.ReadTags(tags) >= 0) {
            for (const CSmartPointer<CTsTag>& tag : tags) {
                ++units;
                unitBytes += tag->GetLength();
            }
            tags.clear();
        }
    }
    benchmark::DoNotOptimize(unitBytes);
    state.counters["units"] = benchmark::Counter(static_cast<double>(units) / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * hvbench::FileSize(path));
}

void BM_LibavformatTsDemuxer(benchmark::State& state)
{
    const std::string& path = BigTs();
    if (path.empty()) {
        state.SkipWithError("no TS file (ffmpeg failed)");
        return;
    }
    hvbench::ReadAllWithLibavformat(state, path, "mpegts");
}

BENCHMARK(BM_HalvicTsReader)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(BM_LibavformatTsDemuxer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    hvbench::InitMediaBenchmarks(argc, argv, BigTs, "TS");
    hvbench::RunAndPrintReadRatio("BM_HalvicTsReader", "BM_LibavformatTsDemuxer", "TS");
    benchmark::Shutdown();
    return 0;
}
