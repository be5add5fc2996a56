/*
 * Builds a scrolling row of set buttons and reports which set was tapped. Each button carries its
 * set's index as its tag, and one click method turns the tag back into a set for the delegate.
 * Storing a new list does not touch the buttons, so a reload has to follow it.
 */
#include "ChatKit/QVEmotionSectionBar.h"

#include "ChatKit/QVPanelPaging.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

QVEmotionSectionBar::QVEmotionSectionBar(const os::Rect& frame, bool showEmotionStoreButton)
    : os::View(frame), m_isShowEmotionStoreButton(showEmotionStoreButton) {
    setup();
}

void QVEmotionSectionBar::setup() {
    const double width = bounds().width();
    const double height = bounds().height();
    // The handlers hold a guarded pointer, which turns null when the bar is destroyed, so a late
    // tap does nothing.
    QPointer<QVEmotionSectionBar> self(this);
    if (!m_sectionBarScrollView) {
        // The row gives up one button width to the store button: in a bar 320 wide it takes 280,
        // and the store button starts at x 280.
        m_sectionBarScrollView = new os::ScrollView(
            os::Rect(0, 0, m_isShowEmotionStoreButton ? width - kButtonWidth : width, height));
        m_sectionBarScrollView->setPagingEnabled(false);
        m_sectionBarScrollView->setShowsHorizontalScrollIndicator(false);
        m_sectionBarScrollView->setShowsVerticalScrollIndicator(false);
        addSubview(m_sectionBarScrollView);
    }
    if (m_isShowEmotionStoreButton && !m_storeManagerItemButton) {
        m_storeManagerItemButton = new os::Button(os::Rect(width - kButtonWidth, 0, kButtonWidth, height));
        m_storeManagerItemButton->setTitle(QStringLiteral("商店"));
        m_storeManagerItemButton->setTitleColor(os::rgbF(1, 0, 0));
        // The same tag as the first set's button, which is how a store tap ends up choosing set 0.
        m_storeManagerItemButton->setTag(0);
        m_storeManagerItemButton->addTarget(
            [self](os::Control& sender) {
                if (self)
                    self->sectionButtonClicked(static_cast<os::Button*>(&sender));
            },
            os::ControlEventTouchUpInside);
        addSubview(m_storeManagerItemButton);
    }
}

void QVEmotionSectionBar::reloadData() {
    if (m_emotionManagers.isEmpty() || !m_sectionBarScrollView)
        return;
    // The old buttons go first, or each reload would lay another row over the last.
    QVRemoveContentViews(m_sectionBarScrollView);
    const double height = bounds().height();
    QPointer<QVEmotionSectionBar> self(this);
    for (int i = 0; i < m_emotionManagers.size(); ++i) {
        auto* button = new os::Button(os::Rect(kButtonWidth * i, 0, kButtonWidth, height));
        button->setTag(i);
        button->setTitle(m_emotionManagers[i]->emotionName);
        button->titleLabel()->setFont(os::systemFont(14));
        button->addTarget(
            [self](os::Control& sender) {
                if (self)
                    self->sectionButtonClicked(static_cast<os::Button*>(&sender));
            },
            os::ControlEventTouchUpInside);
        m_sectionBarScrollView->addSubview(button);
    }
    // Ten sets make the content 400 wide, which scrolls once the row is narrower than that.
    m_sectionBarScrollView->setContentSize({m_emotionManagers.size() * kButtonWidth, height});
}

void QVEmotionSectionBar::sectionButtonClicked(os::Button* sender) {
    if (!sender || !m_delegate)
        return;
    const int index = sender->tag();
    // The list may have been replaced since the buttons were built, so a tag can be out of range.
    // With no sets, the store button's 0 also fails here and the tap is dropped.
    if (index >= 0 && index < m_emotionManagers.size())
        m_delegate->didSelecteEmotionManager(m_emotionManagers[index], index);
}
