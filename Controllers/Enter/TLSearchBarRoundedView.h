#pragma once

#include "os/ui/View.h"

// The white rounded plate behind a TLSearchBar.
class TLSearchBarRoundedView : public os::View {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 2;

    explicit TLSearchBarRoundedView(const os::Rect& frame = {});

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;
};
