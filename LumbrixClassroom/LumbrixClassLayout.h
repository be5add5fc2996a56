#pragma once

#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "os/ui/Control.h"
#include "os/ui/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>

#include <functional>

class LumbrixFunctionView;
class LumbrixHornView;
class LumbrixMessageView;
class LumbrixTextfieldView;
namespace os {
class Button;
class Label;
class ScrollView;
class ScrollViewDelegate;
class View;
class ViewController;
}  // namespace os

// The views of a live class and their layout. The slide area and the camera
// window are made together (they go to the session); every other view is
// built on first use and then kept, and the host puts them in its tree.
//
// In portrait the slides fill the width at the top with the room bar, the
// slide toolbar and the rolling announcement over them; below come the tab
// bar and a horizontally paged area of lists with their input bars; the
// camera floats at the right. In landscape the slides take the left 70 % at
// full height and the tab bar and lists share the rest. A layout pass places
// everything for the host's root view, the pop-up pages through a hook; the
// orientation switches turn the status bar and the root view first.
// Buttons hold this weakly. Main thread.
class LumbrixClassLayout : public QObject {
public:
    // Tags of the tab buttons, their news dots and the list pages.
    static constexpr int kTabButtonTag = 100;
    static constexpr int kTabDotTag = 200;
    static constexpr int kPageTag = 300;
    static constexpr int kGroupTabTag = 103;
    // The height of the input strip under the chat and question pages.
    static constexpr double kInputBarHeight = 50;
    static constexpr double kTabBarHeight = 35;
    static constexpr double kBadgeFolded = LumbrixNetworkStatusView::kFoldedWidth;

    struct Hooks {
        // The room bar's return button and the slide toolbar's buttons.
        std::function<void(os::Button&)> slideButton;
        // The bullet comments' switch.
        std::function<void(os::Button&)> barrageSwitch;
        // The input's set-ups of the three bars and its emoji buttons' action.
        std::function<void(LumbrixTextfieldView*)> setUpChatBar;
        std::function<void(LumbrixTextfieldView*)> setUpAskBar;
        std::function<void(LumbrixTextfieldView*)> setUpWideBar;
        std::function<os::Control::Action()> emojiAction;
        // The pop-up pages take the root view's bounds, turned for landscape.
        std::function<void(const os::Rect& bounds, bool portrait)> layOutPopups;
        std::function<void(bool hidden)> setStatusBarHidden;
    };

    // `host`'s root view holds the views; `pagesDelegate` follows the paged area.
    LumbrixClassLayout(os::ViewController* host, os::ScrollViewDelegate* pagesDelegate, Hooks hooks);
    // Deletes the views it built that no view took (the containers aside:
    // the session has them too).
    ~LumbrixClassLayout() override;

    // The slide area (on the root view) and the hidden camera window, each
    // made unless there is one.
    void createContainers();
    // Forgets both (a rebuild in place makes new ones).
    void forgetContainers();
    os::View* slides() const { return m_slides; }
    os::View* camera() const { return m_camera; }

    // Views built on first use and then kept.
    LumbrixMessageView* messageView();
    LumbrixFunctionView* functionView();
    LumbrixHornView* hornView();
    LumbrixNetworkStatusView* networkStatusView();
    os::View* tabBar();
    os::View* underline();
    os::Button* barrageButton();
    os::Button* groupTab();
    LumbrixTextfieldView* chatBar();
    LumbrixTextfieldView* askBar();
    LumbrixTextfieldView* wideBar();
    os::ScrollView* pages();
    os::View* shadowView();
    os::View* chatPanel();
    os::View* widePanel();
    os::Label* flowerHint();
    os::Label* tipsLabel();
    os::View* coverView();
    // The shadow behind the pages if built (nothing is built).
    os::View* shadowIfBuilt() const { return m_shadow; }
    // Whether the user switched the bullet comments off (nothing is built).
    bool barrageSwitchedOff() const;
    // The status label goes (the session plays).
    void removeTips();

    // The number of list pages (3, or 4 with the group page).
    qint64 pageCount() const { return m_pageCount; }
    void setPageCount(qint64 count) { m_pageCount = count; }

    // The layout pass for the root view's bounds now.
    void layOut(bool portrait);
    // The camera window's place in the layout of `portrait` (its size kept
    // once it is on screen).
    os::Rect cameraFrame(bool portrait) const;
    // The camera window back in that place, untransformed.
    void cameraLayout(bool portrait);
    // The list pages across the paged area, the notice page at full height.
    void pageLayout();
    // The orientation switches: the status bar, the root view and the
    // device turn, then the layout pass.
    void turnPortrait() { turn(true); }
    void turnLandscape() { turn(false); }
    bool isLandscape() const { return m_landscape; }
    // The state alone (a new build starts portrait); layOut() sets it.
    void setLandscape(bool landscape) { m_landscape = landscape; }
    // The status bar's orientation before the last switch.
    qint64 orientation() const { return m_orientation; }
    // The badge's distance from the tab bar's right end, less its margin.
    double extraValue() const { return m_extraValue; }
    // The slide frame of the last layout pass (the double tap restores it).
    os::Rect savedSlidesFrame() const { return m_savedSlidesFrame; }
    void saveSlidesFrame();
    // Held through an orientation switch.
    QRecursiveMutex& lock() { return m_lock; }

    // A tab: it alone selected, its dot hidden, the pages scrolled to it.
    void tabTapped(os::Button& tab);
    // The network badge opens or folds.
    void badgeTapped();

private:
    os::View* root() const;
    os::Rect slidesFrame() const;
    void turn(bool portrait);
    // A button action that runs `work` while this lives.
    os::Control::Action whileAlive(std::function<void(LumbrixClassLayout&, os::Control&)> work);
    void layoutTabs();
    void badgeLayout(bool portrait);
    void layOutFlowerHint(const os::Rect& area);

    QPointer<os::ViewController> m_host;
    os::ScrollViewDelegate* m_pagesDelegate;
    Hooks m_hooks;
    QPointer<os::View> m_slides;
    QPointer<os::View> m_camera;
    QPointer<LumbrixMessageView> m_messageView;
    QPointer<LumbrixFunctionView> m_functionView;
    QPointer<LumbrixHornView> m_hornView;
    QPointer<LumbrixNetworkStatusView> m_badge;
    QPointer<os::View> m_tabBar;
    QPointer<os::View> m_underline;
    QPointer<os::Button> m_barrageButton;
    QPointer<os::Button> m_groupTab;
    QPointer<LumbrixTextfieldView> m_chatBar;
    QPointer<LumbrixTextfieldView> m_askBar;
    QPointer<LumbrixTextfieldView> m_wideBar;
    QPointer<os::ScrollView> m_pages;
    QPointer<os::View> m_shadow;
    QPointer<os::View> m_chatPanel;
    QPointer<os::View> m_widePanel;
    QPointer<os::Label> m_flowerHint;
    QPointer<os::Label> m_tips;
    QPointer<os::View> m_cover;
    qint64 m_pageCount = 0;
    bool m_landscape = false;
    qint64 m_orientation = 0;
    double m_extraValue = 0;
    os::Rect m_savedSlidesFrame;
    QRecursiveMutex m_lock;
};
