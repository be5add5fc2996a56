#pragma once

#include <QJsonObject>
#include <QString>

namespace chatkittest {

// A WAVE file made by ffmpeg: a 440 Hz tone of `seconds` at 8000 Hz, 16-bit
// stereo; with `listChunk` a LIST chunk stands before "data". False when ffmpeg failed.
bool makeToneWave(const QString& path, double seconds, bool listChunk = false);
// ffprobe's "format" and first stream of a file (empty objects when it does not read).
struct Probe {
    QJsonObject format;
    QJsonObject stream;
};
Probe probe(const QString& path);

}  // namespace chatkittest
