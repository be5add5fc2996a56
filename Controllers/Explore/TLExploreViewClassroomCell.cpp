/*
 * Builds the classroom card from the card helpers shared with the course cell, adding a fixed tag
 * over the cover's corner. Here the texts are real labels, so filling the card only sets their
 * contents and layout places them from the content view's width.
 */
#include "Controllers/Explore/TLExploreViewClassroomCell.h"

#include "Controllers/Explore/TLExploreViewCell.h"
#include "os/ui/Color.h"

namespace {
constexpr double kClassroomTextInset = 8;
}

TLExploreClassroomCellBase::TLExploreClassroomCellBase(const os::Rect& frame) : os::CollectionViewCell(frame) {
    setBackgroundColor(os::white());
    const TLExploreCardViews card = TLExploreAddCardViews(contentView());
    m_imageView = card.cover;
    m_title = card.title;
    m_price = card.price;
    m_studentNum = card.studentNum;
    m_studentNum->setTextAlignment(os::TextAlignment::Right);
    // Added after the cover so that it lies on top of it. Its text is set once here, and show
    // leaves it alone.
    m_classroomTag = TLExploreAddCardLabel(contentView(), 10, os::white());
    m_classroomTag->setTextAlignment(os::TextAlignment::Center);
    m_classroomTag->setBackgroundColor(os::rgb(255, 114, 0));
    m_classroomTag->setText(tr("班级"));
}

// Every value is overwritten on each call, so nothing of a reused cell's previous classroom
// remains.
void TLExploreClassroomCellBase::show(const QUrl& cover, const QString& title, const QString& price,
                                      const QString& studentNum) {
    m_imageView->setImageWithURL(cover, os::Image::named(QStringLiteral("classroomDefault")));
    m_title->setText(title);
    m_price->setText(TLExplorePriceText(price));
    m_studentNum->setText(QStringLiteral("%1 人参与").arg(studentNum));
}

void TLExploreClassroomCellBase::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double w = b.width();
    // A 3:2 cover rounded down: a width of 170 gives 113, with the title at 117 and the price row
    // at 139. Text widths are clamped at zero, since a cell narrower than its two 8-point insets
    // would otherwise give negative ones.
    const double coverHeight = std::floor(w / 3 * 2);
    m_imageView->setFrame(os::Rect(0, 0, w, coverHeight));
    m_classroomTag->setFrame(os::Rect(0, 0, 36, 18));
    m_title->setFrame(os::Rect(kClassroomTextInset, coverHeight + 4, std::max(0.0, w - 2 * kClassroomTextInset), 18));
    m_price->setFrame(os::Rect(kClassroomTextInset, coverHeight + 26, std::max(0.0, w / 2 - kClassroomTextInset), 18));
    m_studentNum->setFrame(os::Rect(w / 2, coverHeight + 26, std::max(0.0, w / 2 - kClassroomTextInset), 18));
}
