#pragma once

#include "Controllers/Main/TLRootTabBarPlaceholder.h"

#include <QJsonArray>

// The root tab controller of the second screen generation (placeholder: one
// empty tab until its pages are built).
class V9TLTabViewController : public TLRootTabBarPlaceholder {
    Q_OBJECT
public:
    V9TLTabViewController();
    // With the school's splash pages to show first.
    explicit V9TLTabViewController(const QJsonArray& splashs);
};
