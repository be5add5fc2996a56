#pragma once

#include "Models/TLPServiceData.h"
#include "os/ui/TableViewCell.h"

#include <QList>

#include <memory>

namespace os {
class Button;
}

// The row of service buttons on the intro pages: one button per service,
// as many as the row holds. Its page handles the row's selection.
class TLServiceCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLServiceCell");
    // Buttons in the row.
    static constexpr int kButtonCount = 3;

    explicit TLServiceCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = kReuseIdentifier);

    const QList<os::Button*>& servers() const { return m_servers; }
    const QList<std::shared_ptr<TLPServiceData>>& servicesData() const { return m_servicesData; }
    bool hasServicesData() const { return m_hasServicesData; }
    // Keeps the list and titles the buttons: " <fullName>" with "serviceIcon".
    void setServicesData(QList<std::shared_ptr<TLPServiceData>> services);

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    QList<os::Button*> m_servers;
    QList<std::shared_ptr<TLPServiceData>> m_servicesData;
    bool m_hasServicesData = false;
};
