/*
 * Lays out an account's picture, name and title in a fixed row. The constructor creates the
 * subviews, setSchoolAppData fills them and drops the rating stars, and layoutSubviews places
 * whatever is left, so it has to cope with the stars being gone.
 */
#include "Controllers/Chat/TLNMSettingsHeaderView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/StarRatingView.h"

TLNMSettingsHeaderView::TLNMSettingsHeaderView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::rgb(246, 246, 246));
    m_courseImage = new os::ImageView();
    m_courseImage->setCornerRadius(6);
    m_courseImage->setMasksToBounds(true);
    addSubview(m_courseImage);
    m_courseName = new os::Label();
    m_courseName->setFont(os::systemFont(16));
    m_courseName->setTextColor(os::rgb(43, 51, 59));
    addSubview(m_courseName);
    m_subTitle = new os::Label();
    m_subTitle->setFont(os::systemFont(13));
    m_subTitle->setTextColor(os::rgb(113, 119, 125));
    addSubview(m_subTitle);
    m_starRatingView = new os::StarRatingView();
    addSubview(m_starRatingView);
}

void TLNMSettingsHeaderView::setSchoolAppData(std::shared_ptr<TLSchoolAppData> schoolAppData) {
    m_schoolAppData = std::move(schoolAppData);
    const os::Image avatar = os::Image::named(QStringLiteral("AvatarIcon"));
    if (m_schoolAppData)
        m_courseImage->setImageWithURL(m_schoolAppData->avatar, avatar);
    else
        m_courseImage->setImage(avatar);
    m_courseName->setText(m_schoolAppData ? m_schoolAppData->name : QString());
    m_subTitle->setText(m_schoolAppData ? m_schoolAppData->title : QString());
    // Deleting the view resets the QPointer member to null, so a second call skips this block and
    // layoutSubviews stops placing the stars.
    if (os::StarRatingView* stars = m_starRatingView) {
        stars->removeFromSuperview();
        delete stars;
    }
}

void TLNMSettingsHeaderView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect b = bounds();
    const double top = (b.height() - kImageSide) / 2;
    m_courseImage->setFrame({15, top, kImageSide, kImageSide});
    const double left = 15 + kImageSide + 12;
    // At the standard height of 100 the picture starts at 20 from the top and the texts at x = 87.
    // A view 90 wide would leave 90 - 87 - 15 = -12, which the lower bound turns into 0.
    const double width = std::max(0.0, b.width() - left - 15);
    m_courseName->setFrame({left, top + 6, width, 22});
    m_subTitle->setFrame({left, top + 34, width, 20});
    if (m_starRatingView)
        m_starRatingView->setFrame({left, top + 58, 120, 16});
}
