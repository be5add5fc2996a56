/*
 * Shows up to three services side by side in a table row of fixed height. The buttons are made
 * once with the cell; setServicesData only changes their titles and icons, and layoutSubviews
 * places them.
 */
#include "Controllers/Explore/TLServiceCell.h"

#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"

#include <algorithm>

namespace {
constexpr double kServiceRowMargin = 15;
constexpr double kServiceRowHeight = 44;
}  // namespace

TLServiceCell::TLServiceCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new os::Button(os::ButtonType::Custom);
        button->setTitleColor(os::rgb(113, 119, 125));
        button->titleLabel()->setFont(os::systemFont(12));
        button->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Left);
        // Taps go to the row: the page shows the services panel.
        button->setUserInteractionEnabled(false);
        contentView()->addSubview(button);
        m_servers.append(button);
    }
}

// Services past the third are kept in the list but get no button, and a null entry gets a blank
// title. The flag is set for an empty list too, which tells "no services" from "not given yet".
void TLServiceCell::setServicesData(QList<std::shared_ptr<TLPServiceData>> services) {
    m_servicesData = std::move(services);
    m_hasServicesData = true;
    const int labelled = std::min(int(m_servers.size()), int(m_servicesData.size()));
    for (int i = 0; i < labelled; ++i) {
        const std::shared_ptr<TLPServiceData>& service = m_servicesData.at(i);
        m_servers.at(i)->setTitle(QStringLiteral(" %1").arg(service ? service->fullName : QString()),
                                  os::ControlStateNormal);
        m_servers.at(i)->setImage(os::Image::named(QStringLiteral("serviceIcon")), os::ControlStateNormal);
    }
}

void TLServiceCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    // Equal shares between the margins: a width of 375 gives (375 - 30) / 3 = 115, with buttons at
    // 15, 130 and 245.
    const double buttonWidth = (width - 2 * kServiceRowMargin) / kButtonCount;
    for (int i = 0; i < m_servers.size(); ++i)
        m_servers.at(i)->setFrame(os::Rect(kServiceRowMargin + i * buttonWidth, 0, buttonWidth, kServiceRowHeight));
}

// Uses the same height as the button frames, so the two stay in step.
os::Size TLServiceCell::sizeThatFits(os::Size size) const { return os::Size(size.width, kServiceRowHeight); }
