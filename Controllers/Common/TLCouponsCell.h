/*
 * Declares a table cell that holds a shared coupon and a tick state, each with its own setter that
 * updates the subviews at once. The owning table decides which row is ticked; the cell only shows
 * it.
 */
#pragma once

#include "Models/TLCouponsData.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

// One coupon in the coupon chooser: its value and unit, its last day, where
// it applies and a tick when chosen.
class TLCouponsCell : public os::TableViewCell {
    Q_OBJECT
public:
    // The table must register the cell class under this same identifier, as TLCouponsView does.
    static inline const QString kReuseIdentifier = QStringLiteral("TLCouponsCell");
    // Includes the 8 points the layout leaves free above and below the card.
    static constexpr double kRowHeight = 96;

    explicit TLCouponsCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCouponsData>& couponData() const { return m_couponData; }
    void setCouponData(std::shared_ptr<TLCouponsData> couponData);
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool isSelected);

    os::View* couponsView() const { return m_couponsView; }
    os::ImageView* selectImageView() const { return m_selectImageView; }
    os::Label* priceLabel() const { return m_priceLabel; }
    os::Label* unitLabel() const { return m_unitLabel; }
    os::Label* effectiveDate() const { return m_effectiveDate; }
    os::Label* usingRange() const { return m_usingRange; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLCouponsData> m_couponData;
    bool m_isSelected = false;
    // The view tree owns these subviews; a QPointer turns null if its view is destroyed.
    QPointer<os::View> m_couponsView;
    QPointer<os::ImageView> m_selectImageView;
    QPointer<os::Label> m_priceLabel;
    QPointer<os::Label> m_unitLabel;
    QPointer<os::Label> m_effectiveDate;
    QPointer<os::Label> m_usingRange;
};
