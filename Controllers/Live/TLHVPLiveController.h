#pragma once

#include "os/ui/ViewController.h"

#include <QVariantMap>

// The Halvic live-class screen, opened with the ticket's whole "extra".
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until the Halvic classroom screens are built.
class TLHVPLiveController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLHVPLiveController(const QVariantMap& liveParams);

    const QVariantMap& liveParams() const { return m_liveParams; }

private:
    QVariantMap m_liveParams;
};
