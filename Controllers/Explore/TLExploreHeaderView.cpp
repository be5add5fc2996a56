#include "Controllers/Explore/TLExploreHeaderView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

TLExploreHeaderView::TLExploreHeaderView(const os::Rect& frame) : os::CollectionReusableView(frame) {
    setBackgroundColor(os::white());
    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::systemFont(16));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    addSubview(m_titleLabel);
    m_moreButton = new os::Button();
    m_moreButton->setTitle(tr("更多"));
    m_moreButton->setTitleColor(os::rgb(113, 119, 125));
    m_moreButton->addTarget(
        [this](os::Control&) {
            if (m_moreAction)
                m_moreAction();
        },
        os::ControlEventTouchUpInside);
    addSubview(m_moreButton);
}

void TLExploreHeaderView::setHeaderTitleString(const QString& title) {
    m_headerTitleString = title;
    if (!title.isNull())
        m_titleLabel->setText(title);
}

void TLExploreHeaderView::prepareForReuse() {
    os::CollectionReusableView::prepareForReuse();
    // A reused header must not run the column it showed before.
    m_moreAction = nullptr;
}

void TLExploreHeaderView::layoutSubviews() {
    os::CollectionReusableView::layoutSubviews();
    const os::Rect b = bounds();
    m_titleLabel->setFrame(os::Rect(15, 0, std::max(0.0, b.width() - 90), b.height()));
    m_moreButton->setFrame(os::Rect(b.width() - 65, 0, 50, b.height()));
}

TLExploreFooterView::TLExploreFooterView(const os::Rect& frame) : os::CollectionReusableView(frame) {
    setBackgroundColor(os::rgb(246, 246, 246));
}
