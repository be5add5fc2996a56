#pragma once

#include "Controllers/Main/TLRootTabViewController.h"

#include <QJsonArray>

// The root tab controller of the first screen generation (school servers
// above "8.0.13"). It keeps the school's splash pages without showing them.
class TLTabViewController : public TLRootTabViewController {
    Q_OBJECT
public:
    TLTabViewController();
    explicit TLTabViewController(const QJsonArray& splashs);

    // The pages and rules of this generation.
    static TLTabGeneration generation();
};
