// A 60-second take (the recorder's limit) encoded as the chat kit sends it,
// against the lame program with the same settings on the same WAVE file.
#include "ChatKit/QVMp3Conversion.h"
#include "bench/bench_stats.h"
#include "os/audio/FakeAudioRecorder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// main fills in both paths before the benchmarks run, because a registered benchmark function
// receives only its state and has no other way to learn them.
QString g_wave;
QString g_folder;

void BM_ChatKitMp3(benchmark::State& state) {
    const QString mp3 = g_folder + QStringLiteral("/ours.mp3");
    for (auto _ : state) {
        // A true result means failure here, the reverse of what the name suggests.
        if (convertWaveToMp3(g_wave, mp3)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
}

void BM_LameProgram(benchmark::State& state) {
    const QString mp3 = g_folder + QStringLiteral("/lame.mp3");
    for (auto _ : state) {
        QProcess lame;
        lame.start(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("16"),
                                            QStringLiteral("--cbr"), g_wave, mp3});
        // The explicit limit of 120000 ms replaces Qt's default of 30 s. A program that cannot be
        // started also makes waitForFinished return false, so a missing lame ends up in this
        // branch too.
        if (!lame.waitForFinished(120000) || lame.exitCode() != 0) {
            state.SkipWithError("lame failed");
            return;
        }
    }
}

BENCHMARK(BM_ChatKitMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_LameProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The folder is removed when this object is destroyed, so it has to live in main until the
    // benchmarks have finished; the take and both MP3 files go with it.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    g_folder = folder.path();
    g_wave = g_folder + QStringLiteral("/take.wav");
    if (!os::writeToneWave(g_wave, {8000, 16, 2}, 60)) {
        std::fprintf(stderr, "cannot write the take\n");
        return 2;
    }
    if (!benchstats::Initialize(argc, argv))
        return 2;
    benchstats::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("60-s take to MP3, chat kit / lame program", "BM_ChatKitMp3", "BM_LameProgram", false, 1.0);
    return benchstats::verdict().exitStatus();
}
