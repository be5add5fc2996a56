#pragma once

#include "ChatKit/QVEmotionManager.h"
#include "os/ui/Button.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

#include <memory>

class QVEmotionSectionBarDelegate {
public:
    virtual ~QVEmotionSectionBarDelegate() = default;
    virtual void didSelecteEmotionManager(const std::shared_ptr<QVEmotionManager>& emotionManager,
                                          int section) = 0;
};

// The bar of set buttons under the emotion panel: one 40-point button per
// set on a horizontal scroll view, and optionally a store button ("商店")
// at the right end, which chooses the first set.
class QVEmotionSectionBar : public os::View {
    Q_OBJECT
public:
    static constexpr double kButtonWidth = 40;

    QVEmotionSectionBar(const os::Rect& frame, bool showEmotionStoreButton);

    QVEmotionSectionBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVEmotionSectionBarDelegate* delegate) { m_delegate = delegate; }
    const QList<std::shared_ptr<QVEmotionManager>>& emotionManagers() const { return m_emotionManagers; }
    void setEmotionManagers(QList<std::shared_ptr<QVEmotionManager>> managers) {
        m_emotionManagers = std::move(managers);
    }
    bool isShowEmotionStoreButton() const { return m_isShowEmotionStoreButton; }
    os::ScrollView* sectionBarScrollView() const { return m_sectionBarScrollView; }
    os::Button* storeManagerItemButton() const { return m_storeManagerItemButton; }

    // One button per set (nothing without sets).
    void reloadData();
    // A set button's (or the store button's) tap.
    void sectionButtonClicked(os::Button* sender);

private:
    void setup();

    QVEmotionSectionBarDelegate* m_delegate = nullptr;
    QList<std::shared_ptr<QVEmotionManager>> m_emotionManagers;
    bool m_isShowEmotionStoreButton = false;
    QPointer<os::ScrollView> m_sectionBarScrollView;
    QPointer<os::Button> m_storeManagerItemButton;
};
