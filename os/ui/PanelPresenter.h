#pragma once

#include "os/ui/Color.h"
#include "os/ui/Window.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace os {

// How a panel comes in: sliding up from the bottom edge, fading in at the
// centre, or fading in where its own frame places it (a menu below a banner).
enum class PanelStyle { SlideUp, Centre, Fade };
// What lies between the panel and the screen under it: nothing to see, or
// a dimming layer. Either takes the taps around the panel.
enum class PanelBackdrop { Clear, Dimmed };

struct PanelOptions {
    PanelStyle style = PanelStyle::SlideUp;
    PanelBackdrop backdrop = PanelBackdrop::Dimmed;
    // A tap on the backdrop dismisses the panel (animated).
    bool dismissOnBackdropTap = true;
    // Runs on a backdrop tap, before the dismissal it may start (a panel
    // that animates its own way out).
    std::function<void()> backdropTapped = {};
    // Of the way in and the way out.
    double duration = 0.25;
    QColor dimmingColor = black(0.4);
    // Null: the panel shows in a window-level layer of its own, above the
    // app's windows. Otherwise it covers this view only (a player's area).
    View* host = nullptr;
};

// Shows a view of the screen's (a share sheet, a choice of class times, a
// coupon) above everything else, and takes it away again. A slide-up
// panel keeps its height and sits on the bottom edge; a centred one keeps
// its size. A panel of zero width spans the layer's width.
//
// The dismiss block runs exactly once per presentation, however it ends:
// a backdrop tap, dismiss() (animated or not, and any number of times,
// also while a dismissal is animating), a new present() that replaces the
// panel, or the presenter's destruction. It runs when the panel has gone
// (after the way out), and may present the next panel. The presenter owns
// a presented panel and deletes it after its dismiss block has run.
//
// A screen keeps one presenter and presents its panels through it, one
// after another:
//   m_panels.present(sheet, {os::PanelStyle::SlideUp}, [this] { m_sheet = nullptr; });
//   ... m_panels.dismiss();
//
// Threading: main thread only.
class PanelPresenter : public QObject {
    Q_OBJECT
public:
    // Panels sit above the app's normal windows and below alerts.
    static constexpr WindowLevel kWindowLevel = kWindowLevelNormal + 100;

    using DismissBlock = std::function<void()>;

    explicit PanelPresenter(QObject* parent = nullptr);
    // Dismisses a panel still shown, without animation.
    ~PanelPresenter() override;

    // Presents `panel` (taking it over); a panel already shown is
    // dismissed first, without animation. A null panel presents nothing.
    void present(View* panel, const PanelOptions& options = {}, DismissBlock dismissed = {});
    // Takes the panel away; does nothing when none is shown. A dismissal
    // without animation ends one under way at once.
    void dismiss(bool animated = true);

    // Shown, including while it comes in; false once its dismissal began.
    bool isPresented() const { return m_state == State::Shown; }
    bool isDismissing() const { return m_state == State::Dismissing; }
    // The panel shown or going (null when none), its options, its backdrop,
    // and the window-level layer it is in (null with a host).
    View* panel() const { return m_panel; }
    PanelOptions options() const { return m_options; }
    View* backdropView() const { return m_backdrop; }
    Window* window() const { return m_window; }
    // Where the panel rests once in, in the layer's coordinates.
    Rect restingFrame() const;

private:
    enum class State { None, Shown, Dismissing };
    void finish();
    Rect outsideFrame() const;

    State m_state = State::None;
    PanelOptions m_options;
    Rect m_panelFrame;
    DismissBlock m_dismissed;
    QPointer<View> m_panel;
    QPointer<View> m_layer;
    QPointer<View> m_backdrop;
    QPointer<Window> m_window;
    QPointer<Window> m_previousKeyWindow;
    // Tells the animations of an earlier presentation apart.
    quint64 m_presentation = 0;
};

}  // namespace os
