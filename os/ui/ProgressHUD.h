#pragma once

#include "os/ui/View.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace os {

class Label;
class Timer;
class ProgressHUD;

// Told when a HUD has gone (after its hide, animated or not).
class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    virtual void hudWasHidden(ProgressHUD* hud) = 0;
};

// The platform's heads-up display: a rounded bezel in the middle of a
// view (moved by `offset`) holding a spinner, a view of the caller's or
// nothing, above a label. The HUD itself covers its superview and takes
// its touches while shown. It fades in and out (at once when animations
// are off) and can hide itself after a delay on os::clock. When it has
// gone it tells its delegate and runs its completion block once, and
// leaves its superview if removeFromSuperViewOnHide (it is then deleted
// on the next turn of the event loop).
class ProgressHUD : public View {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Text, CustomView };
    enum class BezelStyle { Solid, Blur };

    // Fade duration of show and hide.
    static constexpr double kAnimationDuration = 0.3;

    explicit ProgressHUD(View* view);
    ~ProgressHUD() override;

    // Creates a HUD over `view`, adds it on top and shows it.
    static ProgressHUD* showHUDAddedTo(View* view, bool animated);
    // The top-most HUD in `view` that has not gone yet (shown, or still
    // fading out), null when there is none.
    static ProgressHUD* HUDForView(View* view);
    // Hides HUDForView(view) (and marks it to leave its superview);
    // false when there was none.
    static bool hideHUDForView(View* view, bool animated);

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    // Hides after `delay` seconds on os::clock (replacing an earlier delayed hide).
    void hideAnimated(bool animated, double delay);
    // Shown and not yet told to hide.
    bool isShowing() const { return m_state == State::Shown; }
    // Hidden for good (the delegate has been told).
    bool hasFinished() const { return m_state == State::Finished; }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // Owned by the HUD; shown in CustomView mode.
    View* customView() const { return m_customView; }
    void setCustomView(View* view);

    Label* label() const { return m_label; }
    QString labelText() const;
    void setLabelText(const QString& text);
    QFont labelFont() const;
    void setLabelFont(const QFont& font);
    // 0: as many lines as the text needs.
    int labelNumberOfLines() const;
    void setLabelNumberOfLines(int lines);

    // Space around the bezel's content (top and bottom, and between items).
    double margin() const { return m_margin; }
    void setMargin(double margin);
    // Space left and right of the content inside the bezel.
    double horizontalMargin() const { return m_horizontalMargin; }
    void setHorizontalMargin(double margin);
    // The bezel centre's offset from the HUD's centre.
    Point offset() const { return m_offset; }
    void setOffset(Point offset);
    Size minSize() const { return m_minSize; }
    void setMinSize(Size size);
    // Colour of the label, spinner and template custom views.
    QColor contentColor() const { return m_contentColor; }
    void setContentColor(const QColor& color);
    QColor bezelColor() const { return m_bezelColor; }
    void setBezelColor(const QColor& color);
    BezelStyle bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(BezelStyle style);
    double bezelCornerRadius() const { return m_bezelCornerRadius; }
    void setBezelCornerRadius(double radius);
    bool removeFromSuperViewOnHide() const { return m_removeFromSuperViewOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeFromSuperViewOnHide = remove; }

    // Not owned: the delegate must outlive the HUD or unset itself.
    ProgressHUDDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgressHUDDelegate* delegate) { m_delegate = delegate; }
    void setCompletionBlock(std::function<void()> block) { m_completion = std::move(block); }

    // The bezel and the spinner (for tests and the gallery).
    View* bezelView() const { return m_bezel; }
    View* indicatorView() const { return m_indicator; }

    void layoutSubviews() override;

private:
    enum class State { Created, Shown, Hiding, Finished };

    void updateIndicators();
    void done();
    Size contentSize(double maxWidth) const;

    State m_state = State::Created;
    Mode m_mode = Mode::Indeterminate;
    View* m_bezel = nullptr;
    View* m_indicator = nullptr;
    Label* m_label = nullptr;
    QPointer<View> m_customView;
    double m_margin = 20;
    double m_horizontalMargin = 20;
    Point m_offset;
    Size m_minSize;
    QColor m_contentColor;
    QColor m_bezelColor;
    BezelStyle m_bezelStyle = BezelStyle::Blur;
    double m_bezelCornerRadius = 5;
    bool m_removeFromSuperViewOnHide = false;
    ProgressHUDDelegate* m_delegate = nullptr;
    std::function<void()> m_completion;
    std::shared_ptr<Timer> m_hideTimer;
    int m_fadeGeneration = 0;
};

}  // namespace os
