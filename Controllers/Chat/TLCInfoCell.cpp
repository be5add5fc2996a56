/*
 * Draws the member cells and the section bands of the group information grid. Both views build
 * their subviews once in the constructor, and setMemberData then switches them between two looks,
 * with a null record standing for the second look. The grid reuses these views, so each look sets
 * again what the other one changed. Frames are computed in layoutSubviews alone, from the size the
 * grid gave.
 */
#include "Controllers/Chat/TLCInfoCell.h"

#include "Models/TLClassMemberData.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

TLCInfoCell::TLCInfoCell(const os::Rect& frame) : os::CollectionViewCell(frame) {
    m_avatar = new os::ImageView();
    contentView()->addSubview(m_avatar);
    m_nickname = new os::Label();
    m_nickname->setFont(os::systemFont(12));
    m_nickname->setTextAlignment(os::TextAlignment::Center);
    m_nickname->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_nickname);
}

void TLCInfoCell::setMemberData(std::shared_ptr<TLClassMemberData> memberData) {
    m_memberData = std::move(memberData);
    // The controller passes null for the item after the last member, which makes this the "更多"
    // cell.
    if (!m_memberData) {
        // A reused cell may still have the radius of 6 from a member, so it is cleared for the
        // icon.
        m_avatar->setCornerRadius(0);
        m_avatar->setImage(os::Image::named(QStringLiteral("ContactMoreIcon")));
        m_nickname->setText(QStringLiteral("更多"));
        return;
    }
    m_avatar->setCornerRadius(6);
    m_avatar->setMasksToBounds(true);
    m_avatar->setImageWithURL(m_memberData->avatar, os::Image::named(QStringLiteral("AvatarIcon")));
    m_nickname->setText(m_memberData->nickname);
}

void TLCInfoCell::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    // The avatar is a square as wide as the cell, and the name gets what is left below a gap of 4.
    // In 60 x 80 that is a 60 x 60 avatar and a name 16 high at y 64. With the default empty frame
    // the height would be -4, which std::max turns into 0.
    m_avatar->setFrame({0, 0, b.width(), b.width()});
    m_nickname->setFrame({0, b.width() + 4, b.width(), std::max(0.0, b.height() - b.width() - 4)});
}

TLFooterReusableView::TLFooterReusableView(const os::Rect& frame) : os::CollectionReusableView(frame) {
    setBackgroundColor(os::rgb(246, 246, 246));
    m_line = new os::View();
    m_line->setBackgroundColor(os::rgb(246, 246, 246));
    addSubview(m_line);
    m_memberCount = new os::Label();
    m_memberCount->setFont(os::systemFont(14));
    m_memberCount->setTextColor(os::rgb(43, 51, 59));
    m_memberCount->setBackgroundColor(os::white());
    addSubview(m_memberCount);
    m_deleteButton = new os::Button();
    m_deleteButton->setBackgroundColor(os::rgb(253, 72, 82));
    m_deleteButton->setTitleColor(os::white());
    m_deleteButton->setHidden(true);
    // The click goes through deleteBtnClick, which reads the stored block at that moment, so the
    // block can be set or replaced after construction.
    m_deleteButton->addTarget([this](os::Control&) { deleteBtnClick(); }, os::ControlEventTouchUpInside);
    addSubview(m_deleteButton);
}

// Call setType first: the leave button's title is chosen here from m_type and is not updated when
// the type changes later.
void TLFooterReusableView::setMemberData(std::shared_ptr<TLClassMemberData> memberData) {
    m_memberData = std::move(memberData);
    if (m_memberData) {
        m_line->setHidden(false);
        m_memberCount->setHidden(false);
        // The count comes from the record's own total, not from a list, so any one member of the
        // group is enough.
        m_memberCount->setText(QStringLiteral("全体成员组（%1）").arg(m_memberData->total));
        m_deleteButton->setHidden(true);
        return;
    }
    m_deleteButton->setCornerRadius(5);
    m_deleteButton->setMasksToBounds(true);
    m_deleteButton->setHidden(false);
    m_deleteButton->setTitle(m_type == 1 ? QStringLiteral("删除并退出课程") : QStringLiteral("删除并退出班级"));
    m_line->setHidden(true);
    m_memberCount->setHidden(true);
}

void TLFooterReusableView::deleteBtnClick() {
    // Calling an empty std::function throws, and views that never show the button get no block.
    if (m_deleteClassBtnClick)
        m_deleteClassBtnClick();
}

void TLFooterReusableView::layoutSubviews() {
    os::CollectionReusableView::layoutSubviews();
    const os::Rect b = bounds();
    m_line->setFrame({0, 0, b.width(), 1});
    m_memberCount->setFrame({0, 1, b.width(), b.height() - 1});
    // The button ends at y 54, so the footer must be at least that high.
    m_deleteButton->setFrame({15, 10, b.width() - 30, 44});
}
