#pragma once

#include "os/ui/ViewController.h"

#include <QString>

// The Lumbrix recorded-class screen: created plainly, given the provider's
// access token as its playback id before it is pushed.
//
// Placeholder: a titled, empty screen that keeps its playback id until the
// Lumbrix classroom screens are built.
class LumbrixPlaybackViewController : public os::ViewController {
    Q_OBJECT
public:
    LumbrixPlaybackViewController();

    void setPlaybackID(const QString& playbackID) { m_playbackID = playbackID; }
    const QString& playbackID() const { return m_playbackID; }

private:
    QString m_playbackID;
};
