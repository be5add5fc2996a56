#pragma once

#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace os {

class Label;
class TabPagerController;

// What a tab pager shows: how many pages, each one's title and its
// controller. A page's controller is asked for once, when the page first
// comes into layout; the pager owns it from then on (as a child controller).
class TabPagerDataSource {
public:
    virtual ~TabPagerDataSource() = default;
    virtual int numberOfPagesInTabPager(TabPagerController* pager) = 0;
    virtual QString tabPagerTitleForPage(TabPagerController* pager, int index) = 0;
    virtual ViewController* tabPagerControllerForPage(TabPagerController* pager, int index) = 0;
};

// A title bar over a paged, sideways scroll area: the container of the
// screens whose tabs sit at the top (course categories, my downloads, my
// exams). A screen makes one, gives it a data source (which must outlive
// it) and shows it like any controller (as a child, pushed or as a tab).
//
// Titles are laid out from the bar's insets, with fixed item widths or
// widths by their text plus padding, and the spacing between them; they
// scroll sideways when they do not fit. Titles take the normal or
// selected colour and font; an underline under the titles follows the
// pages while they scroll. A tap on a title or a drag of the pages moves to
// a page; selectPage() moves there from code, with or without animation.
// Each change of the current page is reported once through the page
// change handler.
//
// Pages are created lazily: a page's controller is asked for when the page
// first intersects the visible area. Only the current page's controller
// is on screen: it gets viewWillAppear/viewDidAppear when it becomes
// current while the pager is on screen (and with the pager's own
// appearance), and viewWillDisappear/viewDidDisappear when another page
// becomes current or the pager goes away, always in balanced pairs.
//
// Threading: main thread only.
class TabPagerController : public ViewController, private ScrollViewDelegate {
    Q_OBJECT
public:
    explicit TabPagerController(QObject* owner = nullptr);
    ~TabPagerController() override;

    TabPagerDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TabPagerDataSource* dataSource);
    // Reads the count and titles again; pages already made are dropped.
    void reloadData();
    int numberOfPages() const { return m_count; }

    // Title bar geometry.
    double titleBarHeight() const { return m_titleBarHeight; }
    void setTitleBarHeight(double height);
    EdgeInsets titleInsets() const { return m_titleInsets; }
    void setTitleInsets(const EdgeInsets& insets);
    // Fixed item width; 0 (the default) sizes each item by its text plus
    // twice the item padding.
    double itemWidth() const { return m_itemWidth; }
    void setItemWidth(double width);
    double itemPadding() const { return m_itemPadding; }
    void setItemPadding(double padding);
    double itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(double spacing);

    // Title colours and fonts per state.
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    QColor selectedTitleColor() const { return m_selectedTitleColor; }
    void setSelectedTitleColor(const QColor& color);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    QFont selectedTitleFont() const { return m_selectedTitleFont; }
    void setSelectedTitleFont(const QFont& font);
    QColor titleBarBackgroundColor() const { return m_titleBarColor; }
    void setTitleBarBackgroundColor(const QColor& color);

    // The underline: its colour, height and width (0: the item's width).
    QColor underlineColor() const { return m_underlineColor; }
    void setUnderlineColor(const QColor& color);
    double underlineHeight() const { return m_underlineHeight; }
    void setUnderlineHeight(double height);
    double underlineWidth() const { return m_underlineWidth; }
    void setUnderlineWidth(double width);

    int currentPage() const { return m_current; }
    // Moves to a page (clamped into range); reports the change once.
    void selectPage(int index, bool animated);
    // Called with the new current page after each change.
    void setPageChangeHandler(std::function<void(int index)> handler) { m_onPageChange = std::move(handler); }

    // A page's controller when made already, else null.
    ViewController* controllerForPageIfLoaded(int index) const;
    // Title item frames in the title bar's content coordinates.
    Rect titleFrameForPage(int index) const;

    // The parts, for screens that style them and for tests.
    ScrollView* titleBar() const { return m_titleBar; }
    ScrollView* contentScrollView() const { return m_content; }
    View* underlineView() const { return m_underline; }
    Label* titleLabelForPage(int index) const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    QList<ViewController*> childrenForAppearance() const override;

private:
    class RootView;

    void layoutPager();
    void rebuildTitles();
    void layoutTitles();
    void loadVisiblePages();
    void loadPage(int index);
    void updateUnderline();
    void updateTitleStates();
    void changeCurrentPage(int index);
    void handleTitleTap(GestureRecognizer& recognizer);

    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;

    TabPagerDataSource* m_dataSource = nullptr;
    int m_count = 0;
    int m_current = 0;
    QStringList m_titles;
    std::vector<ViewController*> m_pages;
    std::vector<Rect> m_titleFrames;
    QList<Label*> m_titleLabels;
    ScrollView* m_titleBar = nullptr;
    ScrollView* m_content = nullptr;
    View* m_underline = nullptr;
    View* m_separator = nullptr;
    bool m_layingOut = false;

    double m_titleBarHeight = 44;
    EdgeInsets m_titleInsets{0, 10, 0, 10};
    double m_itemWidth = 0;
    double m_itemPadding = 10;
    double m_itemSpacing = 10;
    QColor m_titleColor;
    QColor m_selectedTitleColor;
    QFont m_titleFont;
    QFont m_selectedTitleFont;
    QColor m_titleBarColor;
    QColor m_underlineColor;
    double m_underlineHeight = 2;
    double m_underlineWidth = 0;
    std::function<void(int)> m_onPageChange;
};

}  // namespace os
