#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/View.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace os {

class NavigationItem;
class NavigationController;
class TabBarItem;
class TabBarController;

enum class StatusBarStyle { Default, LightContent };

// Orientations as a bit set, as the platform's rotation questions answer them.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscapeLeft = 1 << 3,
    InterfaceOrientationMaskLandscapeRight = 1 << 4,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    InterfaceOrientationMaskAll = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskPortraitUpsideDown |
                                  InterfaceOrientationMaskLandscape,
    InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
};

enum class InterfaceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// Where a presented controller's view goes and whether the presenter stays
// on screen under it.
enum class ModalPresentationStyle {
    FullScreen,          // covers the window; the presenter disappears
    OverFullScreen,      // covers the window; the presenter stays visible under it
    OverCurrentContext,  // covers the presenting controller's view only; it stays visible
};

// How the presented view comes in (and goes out again).
enum class ModalTransitionStyle { CoverVertical, CrossDissolve };

// One screen's worth of interface: owns a root view that it creates lazily
// (loadView, then viewDidLoad), is told when that view appears and
// disappears, holds child controllers (containers such as the navigation
// and tab bar controllers) and presents other controllers modally.
//
// Unlike a desktop dialog or widget, a controller is not itself visible:
// its view is placed by whoever shows it (a window, a container, a
// presentation). A QObject: child and presented controllers are owned by
// their parent or presenter (Qt parent) and deleted with it; a controller
// that is removed from its parent or dismissed is released (deleted on the
// next turn of the event loop) unless another owner takes it first by
// adding it as a child or presenting it again.
class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* owner = nullptr);
    ~ViewController() override;

    // The root view, loaded on first use.
    View* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // The view when loaded, else null (does not load it).
    View* viewIfLoaded() const { return m_view; }
    // Replaces the root view (takes ownership of a view without superview).
    void setView(View* view);
    // The controller whose root view `view` is (the root view's next
    // responder), or null.
    static ViewController* controllerOfView(const View* view);
    void loadViewIfNeeded() { view(); }

    // Life cycle. loadView creates the root view (a plain view the size of
    // the screen unless a subclass builds its own); the others are hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // Appearance transitions, called by whoever puts the view on screen or
    // takes it off (windows, containers, presentations). Repeated calls in
    // the same direction are ignored; the calls are forwarded to the child
    // controllers returned by childrenForAppearance().
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Between viewDidAppear and viewWillDisappear (or the next appearing).
    bool isAppeared() const { return m_appearance == Appearance::Appeared; }
    bool isAppearing() const { return m_appearance == Appearance::Appearing; }
    bool isDisappearing() const { return m_appearance == Appearance::Disappearing; }
    // Did the last transition make the view visible (appeared or appearing)?
    bool isOnScreen() const { return m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing; }

    // Child controllers.
    QList<ViewController*> childViewControllers() const { return m_children; }
    ViewController* parentViewController() const { return m_parent; }
    // Adds a child (takes ownership; it leaves its former parent). The
    // child's view is not placed: the caller adds it to this view, then
    // calls child->didMoveToParentViewController(this).
    void addChildViewController(ViewController* child);
    // Leaves the parent (call willMoveToParentViewController(nullptr) and
    // remove the view first). The caller owns the controller afterwards.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

    // Modal presentation. Presentation goes from the outermost parent of
    // this controller, which must not be presenting already (the call is
    // then refused with a warning and `controller` is released). Ownership
    // passes to the presenter; the completion runs once the presented view
    // is in place (at once when not animated or animations are off).
    void presentViewController(ViewController* controller, bool animated, std::function<void()> completion = {});
    // Dismisses the controller this one presents (with everything it
    // presents in turn), or, when it presents nothing, this controller
    // itself from its presenter. The dismissed controllers are released.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented; }
    // The front-most screen of this controller's presentation chain (itself
    // when it presents nothing); a screen being dismissed does not count.
    // New presentations go there: a presenting screen refuses them.
    ViewController* frontmostPresentedViewController();
    // The controller that presented this one or one of its ancestors.
    ViewController* presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    // True while a presentation or dismissal of this controller is animating.
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Title (also the navigation item's title when that has none).
    QString title() const { return m_title; }
    virtual void setTitle(const QString& title);
    NavigationItem* navigationItem();
    TabBarItem* tabBarItem();
    // The nearest ancestor of these kinds (null when there is none).
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Status bar and rotation answers; containers ask their shown child.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // Asks the window to read the status bar answers again.
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }

    // Keyboard avoidance, off by default. When on, each keyboard-show
    // notification lifts this controller's view (moving its frame up, with
    // the keyboard's animation) just far enough for the first responder,
    // when it is inside the view, to end keyboardAvoidanceSpacing() points
    // above the keyboard frame the notification gives, and never further
    // than the keyboard's height; the hide notification puts the view back.
    // The keyboard stays up, posting nothing, when editing moves to another
    // input: the view then follows the input that begins editing. Turning
    // it off puts a lifted view back at once. Main thread.
    bool avoidsKeyboard() const { return m_avoidsKeyboard; }
    void setAvoidsKeyboard(bool avoids);
    double keyboardAvoidanceSpacing() const { return m_keyboardSpacing; }
    void setKeyboardAvoidanceSpacing(double points) { m_keyboardSpacing = points; }
    // How far the view is lifted now (0 when it is in place).
    double keyboardLift() const { return m_keyboardLift; }

    // Called by the status bar update; set by whoever keeps the status bar.
    static void setStatusBarAppearanceHandler(std::function<void(ViewController*)> handler);
    static std::function<void(ViewController*)> statusBarAppearanceHandler();

protected:
    // The children that follow this controller's appearance transitions:
    // by default those whose views are inside this controller's view.
    virtual QList<ViewController*> childrenForAppearance() const;
    // The frame a presented controller's view gets in `container`.
    virtual Rect frameForPresentedView(View* container) const;
    // Deletes a controller that has left its parent or presenter on the
    // next turn of the event loop, unless it has a new owner by then.
    static void release(ViewController* controller);

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController* outermostParent();
    // Lifts the view for the first responder over a keyboard at `keyboard` (screen points).
    void avoidKeyboard(const Rect& keyboard, double duration);
    // Moves the view so that it is `lift` points above its place.
    void setKeyboardLift(double lift, double duration);
    void finishDismissal(bool animated, std::function<void()> completion);

    QPointer<View> m_view;
    bool m_loading = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_transitionAnimated = false;
    QList<ViewController*> m_forwardedChildren;
    QList<ViewController*> m_children;
    ViewController* m_parent = nullptr;
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenter;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    QString m_title;
    NavigationItem* m_navigationItem = nullptr;
    TabBarItem* m_tabBarItem = nullptr;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_avoidsKeyboard = false;
    double m_keyboardSpacing = 10;
    double m_keyboardLift = 0;
    std::vector<std::uint64_t> m_keyboardObservers;
};

}  // namespace os
