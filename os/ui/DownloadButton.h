#pragma once

#include "os/ui/Control.h"

#include <QColor>
#include <QFont>

#include <functional>

namespace os {

class ActivityIndicator;
class Button;

// The ring of a download in progress: a circle track, an arc that grows
// clockwise from the top with the progress (0 to 1) and a stop square in
// the middle. A control: a tap on it is a touch-up-inside.
class DownloadProgressRing : public Control {
    Q_OBJECT
public:
    explicit DownloadProgressRing(const Rect& frame = {});

    double progress() const { return m_progress; }
    // Clamped into 0...1.
    void setProgress(double progress);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double stopSize() const { return m_stopSize; }
    void setStopSize(double side);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);

    void draw(QPainter& painter, const Rect& rect) override;

private:
    double m_progress = 0;
    double m_radius = 10;
    double m_lineWidth = 2;
    double m_stopSize = 7;
    QColor m_tint;
};

// One control with the four looks of a download: start (a button),
// pending (a spinner), downloading (a progress ring with a stop square)
// and downloaded (a titled button). Exactly the current look shows; a tap
// on it is reported with the look that was tapped (also for looks whose
// owner ignores them). Each look is an element of its own, styled by its
// owner through the accessors.
//
//   auto* button = new DownloadButton(Rect(0, 0, 60, 40));
//   button->setTapHandler([](DownloadButton::Look look) { ... });
//   button->setLook(DownloadButton::Look::Downloading);
//   button->progressRing()->setProgress(0.4);
//
// Main thread only.
class DownloadButton : public View {
    Q_OBJECT
public:
    enum class Look { Start, Pending, Downloading, Downloaded };

    explicit DownloadButton(const Rect& frame = {});

    Look look() const { return m_look; }
    void setLook(Look look);

    // The taps, with the look tapped.
    void setTapHandler(std::function<void(Look look)> handler) { m_onTap = std::move(handler); }

    Button* startButton() const { return m_start; }
    ActivityIndicator* spinner() const { return m_spinner; }
    // The pending look: the spinner on a control that takes its taps.
    Control* pendingView() const { return m_pending; }
    DownloadProgressRing* progressRing() const { return m_ring; }
    Button* downloadedButton() const { return m_downloaded; }
    // The element that shows the look.
    View* viewForLook(Look look) const;

    // The spinner's radius (its side is twice that) and colour.
    void setSpinnerRadius(double radius);
    void setSpinnerColor(const QColor& color);

    void layoutSubviews() override;

private:
    void tapped(Look look);

    Look m_look = Look::Start;
    Button* m_start = nullptr;
    Control* m_pending = nullptr;
    ActivityIndicator* m_spinner = nullptr;
    DownloadProgressRing* m_ring = nullptr;
    Button* m_downloaded = nullptr;
    std::function<void(Look)> m_onTap;
};

}  // namespace os
