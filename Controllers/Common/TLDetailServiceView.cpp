/*
 * Stacks a title, a table and a button in a panel and feeds the table from a list it keeps.
 * setServices() stores the list and reloads; the table then asks back through
 * numberOfRowsInSection() and cellForRowAtIndexPath(), which read that list. A tap on the button
 * ends in the clickConfirm callback, and the panel does not hide or remove itself.
 * layoutSubviews() gives the title and the button fixed heights and the table what is left.
 */
#include "Controllers/Common/TLDetailServiceView.h"

#include "Controllers/Common/TLDetailServiceCell.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {
constexpr double kPanelTitleHeight = 50;
constexpr double kPanelConfirmHeight = 50;
constexpr double kPanelCornerRadius = 10;
}  // namespace

TLDetailServiceView::TLDetailServiceView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::clearColor());
    // The outer view is clear and this white one fills it, so what lies behind shows through at
    // the cut corners.
    m_view = new os::View(bounds());
    m_view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_view->setBackgroundColor(os::white());
    addSubview(m_view);
    // Rounded at the top only: the panel rests on the bottom edge.
    m_view->setCornerRadius(kPanelCornerRadius);
    m_view->setMaskedCorners(os::RectCornerTopLeft | os::RectCornerTopRight);
    m_view->setMasksToBounds(true);

    m_titleLabel = new os::Label;
    m_titleLabel->setText(QStringLiteral("服务说明"));
    m_titleLabel->setFont(os::systemFont(16, os::FontWeight::Medium));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    m_view->addSubview(m_titleLabel);

    m_tableView = new os::TableView;
    // The real height depends on the length of the summary, so it cannot be fixed here; 60 is also
    // the least that TLDetailServiceCell::sizeThatFits() returns.
    m_tableView->setEstimatedRowHeight(60);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_tableView->registerClass(os::cellFactory<TLDetailServiceCell>(), TLDetailServiceCell::kReuseIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_view->addSubview(m_tableView);

    m_confirmButton = new os::Button(os::ButtonType::Custom);
    m_confirmButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_confirmButton->setTitle(QStringLiteral("确定"));
    m_confirmButton->setTitleColor(os::white());
    m_confirmButton->addTarget([this](os::Control&) { clickConfirmButton(); }, os::ControlEventTouchUpInside);
    m_view->addSubview(m_confirmButton);
    setNeedsLayout();
}

void TLDetailServiceView::setServices(Services services) {
    // The list has to be replaced before the reload, as the table reads its rows from it.
    m_services = std::move(services);
    m_tableView->reloadData();
}

void TLDetailServiceView::clickConfirmButton() {
    // Calling an empty std::function throws, so a panel without a callback ignores the tap.
    if (clickConfirm)
        clickConfirm();
}

void TLDetailServiceView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect area = m_view->bounds();
    m_titleLabel->setFrame(os::Rect(0, 0, area.width(), kPanelTitleHeight));
    // At a height of 400 the table gets 400 - 50 - 50 = 300 and the button starts at 350; below
    // 100 the clamp gives the table no height instead of a negative one.
    m_tableView->setFrame(
        os::Rect(0, kPanelTitleHeight, area.width(), std::max(0.0, area.height() - kPanelTitleHeight - kPanelConfirmHeight)));
    m_confirmButton->setFrame(os::Rect(0, area.height() - kPanelConfirmHeight, area.width(), kPanelConfirmHeight));
}

int TLDetailServiceView::numberOfRowsInSection(os::TableView*, int) { return int(m_services.size()); }

os::TableViewCell* TLDetailServiceView::cellForRowAtIndexPath(os::TableView* tableView,
                                                             const os::IndexPath& indexPath) {
    // The cast holds because the constructor registered this identifier with a TLDetailServiceCell
    // factory; the two must change together.
    auto* cell = static_cast<TLDetailServiceCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDetailServiceCell::kReuseIdentifier, indexPath));
    // value() yields a null pointer for a row outside the list, which setService() shows as a
    // blank cell.
    cell->setService(m_services.value(indexPath.row));
    return cell;
}
