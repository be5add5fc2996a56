// Moving 1 GiB through the core's data packages in 4 KiB blocks, against the
// same traffic through one byte vector. Both copy every byte in (append) and
// out (read); the data streams through a 1 MiB window so memory stays low.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../bench_stats.h"
#include "datapackage.h"

namespace {

constexpr size_t kBlock = 4096;
constexpr size_t kWindow = 1 << 20;            // bytes held at once
constexpr size_t kTotal = size_t(1) << 30;     // bytes per iteration
constexpr size_t kBlocksPerWindow = kWindow / kBlock;

std::vector<uint8_t> MakeSource() {
    std::vector<uint8_t> source(kBlock);
    for (size_t i = 0; i < kBlock; ++i)
        source[i] = static_cast<uint8_t>(i * 131 + 7);
    return source;
}

void BM_DataPackageAppendRead(benchmark::State& state) {
    std::vector<uint8_t> source = MakeSource();
    std::vector<uint8_t> out(kBlock);
    uint64_t checksum = 0;
    for (auto _ : state) {
        for (size_t done = 0; done < kTotal; done += kWindow) {
            CDataPackage* chain = nullptr;
            CDataPackage* last = nullptr;
            for (size_t b = 0; b < kBlocksPerWindow; ++b) {
                // The usual hand-over: wrap caller bytes, duplicate, chain the copy.
                CDataPackage wrapped(kBlock, source.data(), 0, kBlock);
                CDataPackage* copy = wrapped.DuplicatePackage();
                if (last)
                    last->Append(copy);  // append at the known tail
                else
                    chain = copy;
                last = copy;
            }
            for (size_t b = 0; b < kBlocksPerWindow; ++b) {
                uint32_t n = 0;
                chain->Read(out.data(), kBlock, &n);
                benchmark::DoNotOptimize(out.data());
                checksum += out[b % kBlock];
                chain = chain->ReclaimGarbage();
            }
            if (chain)
                chain->DestroyPackage();
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

// Baseline: the same blocks appended to one byte vector and copied out again.
void BM_VectorAppendRead(benchmark::State& state) {
    std::vector<uint8_t> source = MakeSource();
    std::vector<uint8_t> out(kBlock);
    std::vector<uint8_t> pending;
    pending.reserve(kWindow);
    uint64_t checksum = 0;
    for (auto _ : state) {
        for (size_t done = 0; done < kTotal; done += kWindow) {
            pending.clear();
            for (size_t b = 0; b < kBlocksPerWindow; ++b)
                pending.insert(pending.end(), source.begin(), source.end());
            for (size_t b = 0; b < kBlocksPerWindow; ++b) {
                memcpy(out.data(), pending.data() + b * kBlock, kBlock);
                benchmark::DoNotOptimize(out.data());
                checksum += out[b % kBlock];
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_DataPackageAppendRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);
BENCHMARK(BM_VectorAppendRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(15);

}  // namespace

int main(int argc, char** argv) {
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time: steadier than wall time on a busy machine.
    reporter.PrintRatio("data package append and read / one std::vector window", "BM_DataPackageAppendRead",
                        "BM_VectorAppendRead", true, 1.2);
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
