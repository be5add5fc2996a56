#pragma once

#include "Controllers/Common/TLOverlayWindow.h"
#include "os/ui/Geometry.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace os {
struct Touch;
}  // namespace os

// The red dot a popover row shows to mark something new.
class TLPopoverRedDot : public os::View {
    Q_OBJECT
public:
    static constexpr double kDiameter = 8;
    explicit TLPopoverRedDot(os::Point center = {});
};

// A popover row: the standard plain cell plus the red dot, which sits on
// the text label (centred at a point given in the label's coordinates)
// but is held by the content view so the label does not clip it.
class TLPopoverCell : public os::TableViewCell {
    Q_OBJECT
public:
    TLPopoverCell(os::TableViewCellStyle style, const QString& reuseIdentifier);

    // Shows the dot centred at `centerInLabel`, or takes it away.
    void showRedDot(os::Point centerInLabel);
    void clearRedDot();
    // The dot, null when none shows.
    TLPopoverRedDot* redDot() const { return m_redDot; }

    void layoutSubviews() override;

private:
    QPointer<TLPopoverRedDot> m_redDot;
    os::Point m_dotCenter;
};

// A small list of choices that pops up next to a control or a point, in a
// window of its own at the alert level, and calls selectRowAtIndex with the
// chosen row before it goes away. Create one per use and show() it: from
// then on its window owns it, and both are released when it is dismissed
// (by a choice, a touch outside the list or a rotation).
class TLPopoverView : public os::ViewController, public os::TableViewDataSource, public os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kMargin = 2;
    static constexpr double kTitleFontSize = 14;
    static constexpr double kDismissDuration = 0.3;

    // Anchored on a view: the menu opens towards the larger space above or
    // below it, 2 points away from it. `images` (names) are used only when
    // there are as many as titles.
    TLPopoverView(os::View* view, const QStringList& titles, const QStringList& images);
    // Anchored on the view of a touch of the event (the first touch that
    // has one; without any the menu anchors at the screen's top left).
    TLPopoverView(const std::vector<os::Touch>& event, const QStringList& titles, const QStringList& images);
    // Anchored at a point in screen coordinates; opens downwards.
    TLPopoverView(os::Point point, const QStringList& titles, const QStringList& images);
    ~TLPopoverView() override;

    os::Point showPoint() const { return m_showPoint; }
    void setShowPoint(os::Point point) { m_showPoint = point; }
    bool isUpward() const { return m_isUpward; }
    void setIsUpward(bool upward) { m_isUpward = upward; }
    QStringList titleArray() const { return m_titleArray; }
    void setTitleArray(const QStringList& titles) { m_titleArray = titles; }
    QStringList imageArray() const { return m_imageArray; }
    void setImageArray(const QStringList& images) { m_imageArray = images; }
    QList<QColor> colorArray() const { return m_colorArray; }
    void setColorArray(const QList<QColor>& colors) { m_colorArray = colors; }
    QList<bool> maskRedArray() const { return m_maskRedArray; }
    void setMaskRedArray(const QList<bool>& flags) { m_maskRedArray = flags; }
    QColor backColor() const { return m_backColor; }
    // Also colours the list when it exists.
    void setBackColor(const QColor& color);
    QColor titleColor() const { return m_titleColor; }
    // Every row takes the colour (colorArray is rebuilt) and the list reloads.
    void setTitleColor(const QColor& color);
    // Kept for the users of the popover; not read by it.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    std::function<void(int)> selectRowAtIndex() const { return m_selectRowAtIndex; }
    void setSelectRowAtIndex(std::function<void(int)> block) { m_selectRowAtIndex = std::move(block); }
    // 0: the menu goes at once; any other value: with the animation.
    unsigned popoverAnimationType() const { return m_popoverAnimationType; }
    void setPopoverAnimationType(unsigned type) { m_popoverAnimationType = type; }
    // The window the menu shows in while visible (null otherwise).
    os::Window* backWindow() const { return m_overlay.window(); }
    // The list, created on first use with the frame getViewFrame() gives.
    os::TableView* tableView();

    // Shows the menu in a new window at the alert level and makes it key;
    // `type` becomes popoverAnimationType. There is no opening animation.
    void show();
    void showWithAnimationType(unsigned type);
    // 0: at once; otherwise a 0.3 s spring that slides the list up to the
    // anchor and fades it. The window is torn down at the end and the
    // window that was key before gets the key back.
    void dismissWithAninamtionType(unsigned type);
    void dismiss(bool animated);

    // These act only for 0 <= index < number of titles; they change the
    // row and reload the list.
    void reloadIndex(int index, const QString& title, const QColor& titleColor);
    void showMaskRedBadgeIndex(int index);
    void clearMskRedBadgeIndex(int index);

    // The list's frame in the popover's view: wide enough for the widest
    // title (plus the icon when there are images), centred on the anchor
    // and kept 2 points inside the view.
    os::Rect getViewFrame();

    // The device turned: the menu goes (the desktop never rotates, but a
    // host that simulates rotation calls it).
    void didRotateFromInterfaceOrientation(os::InterfaceOrientation from);

    void loadView() override;

    // List.
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath&) override { return kRowHeight; }
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    class BackView;
    void setUpFromTitles(const QStringList& titles, const QStringList& images);
    void anchorOnView(os::View* view);
    // Icons show only when there is one per title.
    bool hasImages() const { return m_imageArray.size() == m_titleArray.size(); }
    void reloadList();
    void setRedBadgeShown(int index, bool shown);
    void tearDownWindow();
    void touchEndedOnBackground(os::Point point);

    os::Point m_showPoint;
    bool m_isUpward = false;
    QStringList m_titleArray;
    QStringList m_imageArray;
    QList<QColor> m_colorArray;
    QList<bool> m_maskRedArray;
    QColor m_backColor;
    QColor m_titleColor;
    int m_selectedIndex = -1;
    int m_index = -1;
    std::function<void(int)> m_selectRowAtIndex;
    unsigned m_popoverAnimationType = 0;
    TLOverlayWindow m_overlay;
    QPointer<os::TableView> m_tableView;
    bool m_dismissing = false;
};
