#pragma once

#include "Lumbrix/LumbrixStreamMedia.h"

// A player that only remembers what the stream manager and the network
// lines did to it.
class RecordingStreamMedia : public LumbrixStreamMedia {
public:
    QString currentPath;
    QStringList sources;
    int qualityCount = -1;
    bool reconnecting = true;
    bool playback = false;
    bool video = true;
    bool pictureVisible = true;
    QStringList paths;   // every path set, in order
    QStringList events;  // "reconnect", "cameraHide", "cameraShow"

    QString path() const override { return currentPath; }
    void setPath(const QString& path) override {
        currentPath = path;
        paths << path;
    }
    QStringList sourcePath() const override { return sources; }
    void setQualityCount(int count) override { qualityCount = count; }
    void setReconnecting(bool on) override { reconnecting = on; }
    void reconnect() override { events << (reconnecting ? QStringLiteral("reconnect refused") : QStringLiteral("reconnect")); }
    bool isPlayback() const override { return playback; }
    bool videoEnable() const override { return video; }
    bool isPictureVisible() override { return pictureVisible; }
    void cameraHide() override { events << QStringLiteral("cameraHide"); }
    void cameraShow() override { events << QStringLiteral("cameraShow"); }
};
