#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Label.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// The intro pages' price: "¥ %@" in the sale red with the sign at 15
// points; a discounted list price "¥%@" struck through in grey beside it
// (hidden otherwise); "免费" in the accent colour (in `freeFont` when
// given) for a free course.
void TLIntroShowPrice(os::Label* priceLabel, os::Label* originLabel, const QString& price, const QString& originPrice,
                      bool isFree, bool isDiscount, const std::optional<QFont>& freeFont = std::nullopt);

// The intro page's title row: title, star rating, student count and the
// price (free, or with its list price struck through when discounted).
class TLCIntroTitleCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroTitleCell");

    explicit TLCIntroTitleCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                               const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseInfoData>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<TLCourseInfoData> courseData);
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const std::shared_ptr<TLCProjectData>& projectInfo() const { return m_projectInfo; }
    void setProjectInfo(std::shared_ptr<TLCProjectData> projectInfo);

    void configuerViewWithTile(const QString& title, const QString& rateNum, const QString& studentNum);
    void configPrice(const QString& price, const QString& originPrice, bool isFree, bool isDiscount);

    // Kept for the owning page; the cell never calls it.
    std::function<void()> expandView;

    os::Label* cellTitleLabel() const { return m_cellTitleLabel; }
    os::StarRatingView* rateStarView() const { return m_rateStarView; }
    os::Label* cellSubTitleLabel() const { return m_cellSubTitleLabel; }
    os::Label* priceLabel() const { return m_priceLabel; }
    os::Label* originalPrice() const { return m_originalPrice; }
    os::Label* discountTag() const { return m_discountTag; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLCourseInfoData> m_courseData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCProjectData> m_projectInfo;
    QPointer<os::Label> m_cellTitleLabel;
    QPointer<os::StarRatingView> m_rateStarView;
    QPointer<os::Label> m_cellSubTitleLabel;
    QPointer<os::Label> m_priceLabel;
    QPointer<os::Label> m_originalPrice;
    QPointer<os::Label> m_discountTag;
};
