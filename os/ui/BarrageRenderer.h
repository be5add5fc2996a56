#pragma once

#include "os/foundation/Error.h"
#include "os/ui/Geometry.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace os {

class BarrageRenderer;
class Timer;
class View;

// The kinds of sprite a bullet-comment renderer draws.
enum class BarrageSpriteKind {
    WalkText,  // a line of text walking across the view
};

// Which way a walking sprite crosses the view.
enum class BarrageDirection {
    RightToLeft = 1,
    LeftToRight = 2,
};

// Which edge a walking sprite's lanes are tried from.
enum class BarrageSide {
    Default = 0,  // lanes from the top down
    Bottom = 1,   // lanes from the bottom up
};

// One bullet comment as handed to the renderer.
struct BarrageDescriptor {
    BarrageSpriteKind kind = BarrageSpriteKind::WalkText;
    QString text;  // drawn as plain text on one line
    QColor textColor = Qt::white;
    // Points per second, before the renderer's speed factor.
    double speed = 100;
    BarrageDirection direction = BarrageDirection::RightToLeft;
    // Seconds on the renderer's clock between taking the sprite in and its
    // entry at the edge it walks from.
    double delay = 0;
    BarrageSide side = BarrageSide::Default;
};

// A sprite as the last frame placed it, in the view's coordinates.
struct BarrageSpriteFrame {
    BarrageSpriteKind kind = BarrageSpriteKind::WalkText;
    QString text;
    QColor textColor;
    Rect frame;
    int lane = 0;
};

// Provides the renderer's clock.
class BarrageRendererDelegate {
public:
    virtual ~BarrageRendererDelegate() = default;
    // Seconds on any base; it must not go back while the renderer runs.
    virtual double timeForBarrageRenderer(BarrageRenderer& renderer) = 0;
};

// Draws bullet comments: sprites taken in as descriptors walk across the
// renderer's view (laid over other content: clear, taking no touches) and
// leave it. Each sprite waits its delay, then enters at its edge in the
// first lane where it follows the lane's last sprite without catching it up
// (else in the lane with the most room), and moves at its speed times the
// global speed factor. Frames are placed on os::clock, 60 a second, while
// the renderer runs and holds sprites; the time comes from the delegate's
// clock, or without a delegate from os::clock.
//
// start() runs the renderer; stop() drops every sprite and shows nothing
// until the next start. Sprites are taken in only while it runs.
class BarrageRenderer {
public:
    BarrageRenderer();
    // Stops; the view is deleted with the renderer unless a superview owns it.
    ~BarrageRenderer();
    BarrageRenderer(const BarrageRenderer&) = delete;
    BarrageRenderer& operator=(const BarrageRenderer&) = delete;

    // Null once its superview deleted it.
    View* view() const;

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // Multiplies every sprite's speed (1 by default); a factor that is not a
    // positive finite number is refused.
    std::optional<Error> setSpeed(double factor);
    double speed() const { return m_speedFactor; }

    // Not owned; it must outlive the renderer or be cleared first.
    void setDelegate(BarrageRendererDelegate* delegate) { m_delegate = delegate; }
    BarrageRendererDelegate* delegate() const { return m_delegate; }

    // Takes the sprites in, in order. Refused (the first refusal is returned
    // and nothing of the list is taken): while stopped, an empty text, a
    // speed that is not a positive finite number, a delay that is negative
    // or not finite.
    std::optional<Error> receive(const std::vector<BarrageDescriptor>& descriptors);

    // The sprites of one kind on the renderer: waiting out their delay or
    // walking.
    int spritesNumberWithName(BarrageSpriteKind kind) const;

    // The walking sprites as the last frame placed them, back to front.
    std::vector<BarrageSpriteFrame> visibleSprites() const;
    // The renderer's time now: the delegate's clock, else os::clock's seconds.
    double time() const;

    // The font of walking text and the height of one lane.
    static QFont textFont();
    double laneHeight() const { return m_laneHeight; }

    inline static const QString kErrorDomain = QStringLiteral("os.ui.BarrageRenderer");
    enum ErrorCode { StoppedError = 1, EmptyTextError, BadSpeedError, BadDelayError };

private:
    struct Sprite;
    class Canvas;
    friend class Canvas;

    void placeFrame();
    void enter(Sprite& sprite, double now);
    void scheduleFrames();
    void paint(QPainter& painter) const;

    QPointer<View> m_view;
    QFont m_font;
    BarrageRendererDelegate* m_delegate = nullptr;
    std::shared_ptr<Timer> m_frameTimer;
    std::vector<std::unique_ptr<Sprite>> m_sprites;
    double m_speedFactor = 1;
    double m_lastFrameTime = 0;
    double m_laneHeight = 0;
    bool m_running = false;
};

}  // namespace os
