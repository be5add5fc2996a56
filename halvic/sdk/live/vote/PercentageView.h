#pragma once

#include "os/ui/Label.h"
#include "os/ui/View.h"

// The filled part of an option's share bar: `percent` of its width in red
// over a grey background.
class PercentageImageView : public os::View {
public:
    explicit PercentageImageView(const os::Rect& frame = {});
    float percent() const { return percent_; }
    void setPercent(float percent);
    // The filled width in points.
    double filledWidth() const;
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    float percent_ = 0;
    QColor foregroundColor_{201, 69, 63};
};

// An option's share: "37%" and a bar 37.5 % filled.
class PercentageView : public os::View {
public:
    explicit PercentageView(const os::Rect& frame = {});
    double percentage() const { return percentage_; }
    // A fraction between 0 and 1.
    void setPercentage(double fraction);
    os::Label* textLabel() const { return textLabel_; }
    PercentageImageView* imageView() const { return imageView_; }

private:
    os::Label* textLabel_ = nullptr;
    PercentageImageView* imageView_ = nullptr;
    double percentage_ = 0;
};
