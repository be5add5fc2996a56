#pragma once

#include "Controllers/Main/TLRootTabViewController.h"

#include <QJsonArray>

// The root tab controller of the second screen generation (school servers
// up to "8.0.13"): shows the school's splash pages when it first comes on
// screen and selects the Me tab on logout.
class V9TLTabViewController : public TLRootTabViewController {
    Q_OBJECT
public:
    V9TLTabViewController();
    explicit V9TLTabViewController(const QJsonArray& splashs);

    // The pages and rules of this generation.
    static TLTabGeneration generation();
};
