/*
 * Shows a list of coupons of which at most one is ticked, and reports the choice on confirm.
 * m_selectedIndex is the single record of the choice: the setters keep it at -1 or inside
 * m_coupons and reload the table, and cellForRowAtIndexPath derives each cell's tick from it. Row
 * taps go through setSelectedIndex too, so a tap and a call from outside behave alike.
 */
#include "Controllers/Common/TLCouponsView.h"

#include "Controllers/Common/TLCouponsCell.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

namespace {
constexpr double kChooserBarHeight = 50;
}  // namespace

TLCouponsView::TLCouponsView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::rgb(246, 246, 246));
    setCornerRadius(10);
    setMaskedCorners(os::RectCornerTopLeft | os::RectCornerTopRight);
    setMasksToBounds(true);

    m_titleLabel = new os::Label;
    m_titleLabel->setText(QStringLiteral("选择优惠券"));
    m_titleLabel->setFont(os::systemFont(16, os::FontWeight::Medium));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    m_titleLabel->setBackgroundColor(os::white());
    addSubview(m_titleLabel);

    m_tableView = new os::TableView;
    m_tableView->setBackgroundColor(os::clearColor());
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_tableView->registerClass(os::cellFactory<TLCouponsCell>(), TLCouponsCell::kReuseIdentifier);
    m_tableView->setEstimatedRowHeight(120);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    addSubview(m_tableView);

    m_confirmButton = new os::Button(os::ButtonType::Custom);
    m_confirmButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_confirmButton->setTitle(QStringLiteral("确定"));
    m_confirmButton->setTitleColor(os::white());
    m_confirmButton->titleLabel()->setFont(os::systemFont(17, os::FontWeight::Medium));
    m_confirmButton->addTarget([this](os::Control&) { clickSubmitButton(); }, os::ControlEventTouchUpInside);
    addSubview(m_confirmButton);
    setNeedsLayout();
}

void TLCouponsView::setCoupons(Coupons coupons) {
    m_coupons = std::move(coupons);
    // The tick is kept by position, not by coupon: with index 2, a new list of three keeps it on
    // the third row, and a list of two drops it.
    if (m_selectedIndex >= m_coupons.size())
        m_selectedIndex = -1;
    m_tableView->reloadData();
}

void TLCouponsView::setSelectedIndex(int index) {
    m_selectedIndex = index >= 0 && index < m_coupons.size() ? index : -1;
    m_tableView->reloadData();
}

void TLCouponsView::clickSubmitButton() {
    if (!clickSubmit)
        return;
    // Without a tick the block still runs, with a null coupon and -1, so the receiver can tell "no
    // coupon" from a panel that was never confirmed.
    clickSubmit(m_selectedIndex >= 0 ? m_coupons.value(m_selectedIndex) : nullptr, m_selectedIndex);
}

void TLCouponsView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect area = bounds();
    m_titleLabel->setFrame(os::Rect(0, 0, area.width(), kChooserBarHeight));
    // The table takes what the title and confirm bars leave: 300 of a height of 400, and never
    // less than 0.
    m_tableView->setFrame(os::Rect(0, kChooserBarHeight, area.width(), std::max(0.0, area.height() - 2 * kChooserBarHeight)));
    m_confirmButton->setFrame(os::Rect(0, area.height() - kChooserBarHeight, area.width(), kChooserBarHeight));
}

int TLCouponsView::numberOfRowsInSection(os::TableView*, int) { return int(m_coupons.size()); }

os::TableViewCell* TLCouponsView::cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLCouponsCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLCouponsCell::kReuseIdentifier, indexPath));
    cell->setCouponData(m_coupons.value(indexPath.row));
    // Set on every fill, since a reused cell may still carry another row's tick.
    cell->setIsSelected(indexPath.row == m_selectedIndex);
    return cell;
}

std::optional<double> TLCouponsView::heightForRowAtIndexPath(os::TableView*, const os::IndexPath&) {
    return TLCouponsCell::kRowHeight;
}

void TLCouponsView::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    // Drops the table's own selection, because the tick is tracked in m_selectedIndex alone.
    tableView->deselectRowAtIndexPath(indexPath, false);
    setSelectedIndex(indexPath.row == m_selectedIndex ? -1 : indexPath.row);
}
