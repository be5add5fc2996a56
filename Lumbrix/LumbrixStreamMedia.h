#pragma once

#include <QString>
#include <QStringList>

// What the stream manager and the network lines change on the player they
// are given: its address and alternatives, its reconnection and its
// camera picture. The SDK's player wrapper is one; tests give a recording one.
class LumbrixStreamMedia {
public:
    virtual ~LumbrixStreamMedia() = default;

    virtual QString path() const = 0;
    virtual void setPath(const QString& path) = 0;
    // The connected address first, then its alternatives.
    virtual QStringList sourcePath() const = 0;
    virtual void setQualityCount(int count) = 0;
    virtual void setReconnecting(bool reconnecting) = 0;
    virtual void reconnect() = 0;

    virtual bool isPlayback() const = 0;
    virtual bool videoEnable() const = 0;
    // Whether the picture is shown; makes the player for the current
    // address when there is none.
    virtual bool isPictureVisible() = 0;
    // Report CameraHide / CameraShow to the driver.
    virtual void cameraHide() = 0;
    virtual void cameraShow() = 0;
};
