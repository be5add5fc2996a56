#pragma once

#include "ChatKit/QVShareMenuItem.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/PageControl.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

class QVShareMenuViewDelegate {
public:
    virtual ~QVShareMenuViewDelegate() = default;
    virtual void didSelecteShareMenuItem(const QVShareMenuItem& /*shareMenuItem*/, int /*index*/) {}
};

// One item of the share menu, 60 x 80: a bordered 60 x 60 button and its
// title under it.
class QVShareMenuItemView : public os::View {
    Q_OBJECT
public:
    static constexpr double kWidth = 60;
    static constexpr double kHeight = 80;

    explicit QVShareMenuItemView(const os::Rect& frame = {});

    os::Button* shareMenuItemButton() const { return m_shareMenuItemButton; }
    os::Label* shareMenuItemTitleLabel() const { return m_shareMenuItemTitleLabel; }

private:
    QPointer<os::Button> m_shareMenuItemButton;
    QPointer<os::Label> m_shareMenuItemTitleLabel;
};

// The share panel: its items in two rows of 4 (10 on a tablet) a page, on
// a paging scroll view with a page indicator under it. It reloads whenever
// it enters a superview.
class QVShareMenuView : public os::View, public os::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kPageControlHeight = 30;
    static constexpr int kRows = 2;

    explicit QVShareMenuView(const os::Rect& frame = {});
    ~QVShareMenuView() override;

    // Items in a row: 4 on a phone, 10 on a tablet.
    static int columns();

    const QList<QVShareMenuItem>& shareMenuItems() const { return m_shareMenuItems; }
    void setShareMenuItems(QList<QVShareMenuItem> items) { m_shareMenuItems = std::move(items); }
    QVShareMenuViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVShareMenuViewDelegate* delegate) { m_delegate = delegate; }
    os::ScrollView* shareMenuScrollView() const { return m_shareMenuScrollView; }
    os::PageControl* shareMenuPageControl() const { return m_shareMenuPageControl; }

    // One item view per item (nothing without items).
    void reloadData();
    // The frame of item `index` on page `page`: centred in its column of
    // the menu's width / perRowItemCount, rows of itemHeight + paddingY.
    os::Rect getFrameWithPerRowItemCount(int perRowItemCount, int perColumItemCount, double itemWidth,
                                         int itemHeight, double paddingX, double paddingY, int index,
                                         int page) const;
    // An item button's tap.
    void shareMenuItemButtonClicked(os::Button* sender);

    void didMoveToSuperview() override;
    void scrollViewDidEndDecelerating(os::ScrollView* scrollView) override;

private:
    void setup();

    QList<QVShareMenuItem> m_shareMenuItems;
    QVShareMenuViewDelegate* m_delegate = nullptr;
    QPointer<os::ScrollView> m_shareMenuScrollView;
    QPointer<os::PageControl> m_shareMenuPageControl;
};
