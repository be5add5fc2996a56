#pragma once

#include "os/ui/ViewController.h"

#include <QVariantMap>

// The Halvic recorded-class screen, opened with the ticket's whole "extra".
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until the Halvic classroom screens are built.
class TLHVPVodController : public os::ViewController {
    Q_OBJECT
public:
    explicit TLHVPVodController(const QVariantMap& vodParams);

    const QVariantMap& vodParams() const { return m_vodParams; }

private:
    QVariantMap m_vodParams;
};
