#pragma once

#include "Models/TLSchoolAppData.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/View.h"

#include <QPointer>

#include <memory>

namespace os {
class ImageView;
class Label;
}  // namespace os

// The head of a service account's settings page: the account's picture,
// name and title on the page's grey.
class TLNMSettingsHeaderView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 100;
    static constexpr double kImageSide = 60;

    explicit TLNMSettingsHeaderView(const os::Rect& frame = {});

    const std::shared_ptr<TLSchoolAppData>& schoolAppData() const { return m_schoolAppData; }
    // Fills the head; the star rating goes, accounts are not rated.
    void setSchoolAppData(std::shared_ptr<TLSchoolAppData> schoolAppData);

    os::ImageView* courseImage() const { return m_courseImage; }
    os::Label* courseName() const { return m_courseName; }
    os::Label* subTitle() const { return m_subTitle; }
    // Null once the account was set.
    os::StarRatingView* starRatingView() const { return m_starRatingView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLSchoolAppData> m_schoolAppData;
    QPointer<os::ImageView> m_courseImage;
    QPointer<os::Label> m_courseName;
    QPointer<os::Label> m_subTitle;
    QPointer<os::StarRatingView> m_starRatingView;
};
