#pragma once

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/View.h"

#include <QPointer>

#include <memory>

class TLDropFliterMenu;

// Supplies the menu's options.
class TLDropFliterMenuDataSource {
public:
    virtual ~TLDropFliterMenuDataSource() = default;
    virtual int numberOfRowsInMenu() = 0;
    virtual QString menuTitleForRowAtIndexPath(TLDropFliterMenu* menu, const os::IndexPath& indexPath) = 0;
};

// Told of choices and of opening and closing; every call is optional.
// Choices are handled only by a delegate that says it handles them
// (respondsToDidSelectRow): for any other a choice does nothing.
class TLDropFliterMenuDelegate {
public:
    virtual ~TLDropFliterMenuDelegate() = default;
    virtual bool respondsToDidSelectRow() const { return false; }
    virtual void menuDidSelectRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath&) {}
    // The drop-down opened.
    virtual void didClickedMenuTitleAtMenu(TLDropFliterMenu*) {}
    // The drop-down closed.
    virtual void dismissMenu() {}
};

// A bar under a screen's navigation bar with a title and an arrow; a tap
// drops a row of filter options down below it over a dimming layer (both
// added to the bar's superview), or, always shown, keeps the options
// inside the bar. Choosing an option makes it the bar's title.
class TLDropFliterMenu : public os::View,
                         public os::CollectionViewDataSource,
                         public os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    TLDropFliterMenu(const os::Rect& frame, const QString& firstItemTitle);
    ~TLDropFliterMenu() override;

    // Not owned: they must outlive the menu or be cleared.
    TLDropFliterMenuDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TLDropFliterMenuDataSource* dataSource) { m_dataSource = dataSource; }
    TLDropFliterMenuDelegate* delegate() const { return m_delegate; }
    void setDelegate(TLDropFliterMenuDelegate* delegate) { m_delegate = delegate; }

    bool alwaysShowMenu() const { return m_alwaysShowMenu; }
    void setAlwaysShowMenu(bool alwaysShowMenu);
    bool isShow() const { return m_isShow; }
    void setIsShow(bool isShow) { m_isShow = isShow; }

    os::CollectionView* collectionView() const { return m_collectionView; }
    os::View* backgroundView() const { return m_backgroundView; }

    // Outlets of the interface file.
    os::View* mainView() const { return m_mainView; }
    os::Label* menuTitleLabel() const { return m_menuTitleLabel; }
    os::ImageView* arrowImageView() const { return m_arrowImageView; }
    os::View* tapView() const { return m_tapView; }
    std::shared_ptr<os::LayoutConstraint> lineHeightConstraint() const { return m_lineHeightConstraint.lock(); }

    // Opens a closed drop-down, closes an open one.
    void dropDownMenu();
    void dismissMenu();
    void needDismissMenu();
    void dropDownAnimation();
    void dismissAnimation();

private:
    void loadInterface();
    void setUpOptionsRow();
    void setTitle(const QString& title);
    double optionsRowHeight() const;

    // The options row.
    int numberOfItemsInSection(os::CollectionView*, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;
    std::optional<os::Size> sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                   const os::IndexPath& indexPath) override;
    std::optional<os::EdgeInsets> insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*, int) override;
    bool shouldSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath&) override;
    void didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;

    TLDropFliterMenuDataSource* m_dataSource = nullptr;
    TLDropFliterMenuDelegate* m_delegate = nullptr;
    bool m_alwaysShowMenu = false;
    bool m_isShow = false;
    // Drop-downs so far: a closing animation that ends after a new one
    // began leaves the row in place.
    int m_showCount = 0;

    QPointer<os::View> m_mainView;
    QPointer<os::Label> m_menuTitleLabel;
    QPointer<os::ImageView> m_arrowImageView;
    QPointer<os::View> m_tapView;
    QPointer<os::View> m_lineView;
    std::weak_ptr<os::LayoutConstraint> m_lineHeightConstraint;

    // Held strongly: they move between the menu and its superview.
    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::View> m_backgroundView;
};

namespace os {
class ScrollView;
}

// A list screen whose section header is a filter menu: each header asked for
// is a new menu (the screen's width, 50 points high) that replaces the one
// made before, and the list does not scroll while the options are down.
class TLDropFliterMenuHost : public TLDropFliterMenuDataSource, public TLDropFliterMenuDelegate {
public:
    ~TLDropFliterMenuHost() override;

    // The latest menu made (null before the first or once it has gone).
    TLDropFliterMenu* filterMenu() const { return m_menu; }

    bool respondsToDidSelectRow() const override { return true; }
    void didClickedMenuTitleAtMenu(TLDropFliterMenu* menu) override;
    void dismissMenu() override;

protected:
    // A new menu titled `title`, served by this host; the one made before
    // is cut off from it.
    TLDropFliterMenu* makeFilterMenu(const QString& title);
    // The list kept still while the options are down.
    virtual os::ScrollView* filterMenuList() const = 0;

private:
    QPointer<TLDropFliterMenu> m_menu;
};
