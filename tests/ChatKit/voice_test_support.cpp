/*
 * Makes and inspects audio files for the voice tests by running ffmpeg and ffprobe, so both
 * programs have to be installed.
 */
#include "voice_test_support.h"

#include "tests/support/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace chatkittest {

bool makeToneWave(const QString& path, double seconds, bool listChunk) {
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                     "-i", QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds),
                     "-ac", "2", "-ar", "8000", "-c:a", "pcm_s16le"};
    if (listChunk)
        args << "-metadata" << "title=voice message";
    else
        args << "-fflags" << "+bitexact";  // no LIST chunk of ffmpeg's own
    // The output path comes last because ffmpeg applies the options before it to that file.
    args << path;
    return tltest::runProgram("ffmpeg", args).exitCode == 0;
}

Probe probe(const QString& path) {
    const auto out = tltest::runProgram(
        "ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    const QJsonObject root = QJsonDocument::fromJson(out.out).object();
    // An empty stream list gives an undefined first value, which toObject() turns into an empty
    // object.
    return {root.value("format").toObject(), root.value("streams").toArray().first().toObject()};
}

}  // namespace chatkittest
