#pragma once

#include "Controllers/Main/TLRootTabBarPlaceholder.h"

#include <QJsonArray>

// The root tab controller of the first screen generation (placeholder: one
// empty tab until its pages are built).
class TLTabViewController : public TLRootTabBarPlaceholder {
    Q_OBJECT
public:
    TLTabViewController();
    // With the school's splash pages to show first.
    explicit TLTabViewController(const QJsonArray& splashs);
};
