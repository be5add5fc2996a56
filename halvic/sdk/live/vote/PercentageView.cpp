/*
 * Shows a share between 0 and 1 as a whole percentage beside a bar.
 * PercentageView::setPercentage() is the entry point: it writes the label and passes the fraction
 * on to the bar, which repaints itself.
 */
#include "halvic/sdk/live/vote/PercentageView.h"

#include "os/ui/Font.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/VisualFormat.h"

#include <QPainter>

#include <cmath>

PercentageImageView::PercentageImageView(const os::Rect& frame) : os::View(frame)
{
    setBackgroundColor(QColor(224, 224, 224));
}

void PercentageImageView::setPercent(float percent)
{
    percent_ = percent;
    setNeedsDisplay();
}

double PercentageImageView::filledWidth() const
{
    // A bar 40 points wide at 0.375 is filled for 15 points. The fraction is not clamped here, so
    // callers keep it between 0 and 1.
    return bounds().width() * double(percent_);
}

void PercentageImageView::draw(QPainter& painter, const os::Rect& rect)
{
    os::View::draw(painter, rect);
    const QRectF filled(0, 0, filledWidth(), bounds().height());
    // Without this return an empty bar would still get the 2-point outline along its left edge.
    if (filled.width() <= 0)
        return;
    painter.fillRect(filled, foregroundColor_);
    painter.setPen(QPen(foregroundColor_, 2));
    painter.drawRect(filled);
}

PercentageView::PercentageView(const os::Rect& frame) : os::View(frame)
{
    textLabel_ = new os::Label();
    imageView_ = new PercentageImageView();
    addSubview(textLabel_);
    addSubview(imageView_);
    const QHash<QString, os::View*> views{{"_textLabel", textLabel_}, {"_imageView", imageView_}};
    // The outer margins have priority 750, so they give way before the fixed 40-point label and
    // bar do.
    os::activateVisualFormats({"H:|-20@750-[_textLabel(40)]-[_imageView(40)]-20@750-|", "V:[_textLabel(12)]",
                               "V:[_imageView(12)]"},
                              views);
    for (os::View* v : {static_cast<os::View*>(textLabel_), static_cast<os::View*>(imageView_)})
        os::LayoutConstraint::make(v, os::LayoutAttribute::CenterY, os::LayoutRelation::Equal, this,
                                   os::LayoutAttribute::CenterY)
            ->setActive(true);
}

void PercentageView::setPercentage(double fraction)
{
    percentage_ = fraction;
    // The text is cut, not rounded, while the bar keeps the exact fraction: 0.375 reads "37%".
    // Three equal thirds therefore read 33% each and add up to 99.
    textLabel_->setText(QStringLiteral("%1%").arg(int(std::trunc(fraction * 100))));
    textLabel_->setTextColor(QColor(182, 50, 44));
    textLabel_->setFont(os::systemFont(12));
    textLabel_->setTextAlignment(os::TextAlignment::Right);
    imageView_->setPercent(float(fraction));
}
