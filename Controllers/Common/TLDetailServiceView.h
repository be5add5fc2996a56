#pragma once

#include "Models/TLPServiceData.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>


// The services panel: one line per service of a plan, rounded at the top,
// with a confirm button that closes it (through `clickConfirm`).
class TLDetailServiceView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
    Q_OBJECT
public:
    using Services = QList<std::shared_ptr<TLPServiceData>>;

    explicit TLDetailServiceView(const os::Rect& frame = {});

    const Services& services() const { return m_services; }
    // Keeps the list and shows it.
    void setServices(Services services);

    std::function<void()> clickConfirm;
    // The confirm button's action.
    void clickConfirmButton();

    os::View* view() const { return m_view; }
    os::TableView* tableView() const { return m_tableView; }
    os::Button* confirmButton() const { return m_confirmButton; }

    void layoutSubviews() override;

private:
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    Services m_services;
    QPointer<os::View> m_view;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_confirmButton;
};
