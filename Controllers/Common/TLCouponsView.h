#pragma once

#include "Models/TLCouponsData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

// The coupon chooser panel: one TLCouponsCell per coupon, the row at the
// ticked index with its tick. A tap on a row ticks it, a tap on the ticked
// row unticks it (index -1); the confirm button hands the ticked coupon
// (null when none) and its index to `clickSubmit`. The panel's top corners
// are rounded at 10 points; TLModelPresentViewManager presents it.
class TLCouponsView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
    Q_OBJECT
public:
    using Coupons = QList<std::shared_ptr<TLCouponsData>>;
    using SubmitBlock = std::function<void(std::shared_ptr<TLCouponsData> coupon, int index)>;

    explicit TLCouponsView(const os::Rect& frame = {});

    const Coupons& coupons() const { return m_coupons; }
    void setCoupons(Coupons coupons);
    // The ticked row; any index outside the list ticks none (-1). Reloads the list.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    SubmitBlock clickSubmit;
    // The submit button's action.
    void clickSubmitButton();

    os::TableView* tableView() const { return m_tableView; }
    os::Button* confirmButton() const { return m_confirmButton; }

    void layoutSubviews() override;

private:
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath&) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    Coupons m_coupons;
    int m_selectedIndex = -1;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_confirmButton;
};
