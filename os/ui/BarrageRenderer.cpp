/*
 * Walks lines of text across a transparent view in horizontal lanes. receive() checks, lays out
 * and measures the texts, stores them as sprites and arms the frame timer. Each tick runs
 * placeFrame(), which moves the walking sprites, lets enter() choose a lane for those whose delay
 * is over, drops those that have left and asks for a redraw; the canvas then calls back into
 * paint(). The timer is cancelled once no sprite is left, and start() has to come before
 * receive().
 */
#include "os/ui/BarrageRenderer.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/ui/Font.h"
#include "os/ui/View.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace os {

namespace {

constexpr double kFontSize = 16;
constexpr double kLaneSpacing = 4;
// Room left between a lane's last sprite and the next one entering.
constexpr double kGap = 12;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);

// One line: control characters and line breaks become spaces.
QString oneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        // Replaced one for one, so the length stays: a carriage return and line feed become two
        // spaces.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return line;
}

Error refusal(int code, const QString& message) {
    return Error(BarrageRenderer::kErrorDomain, code, {{QStringLiteral("message"), message}});
}

}  // namespace

// Lives from receive() until placeFrame() erases it or stop() clears the list. The lane, walked
// distance and frame mean something only once entered is set; before that, painting and the lane
// search skip the sprite.
struct BarrageRenderer::Sprite {
    BarrageDescriptor descriptor;
    QStaticText text;
    double width = 0;
    // On the scale of time(): the moment of receive() plus the delay.
    double startsAt = 0;
    bool entered = false;
    int lane = 0;
    double walked = 0;  // points from the entry edge to the sprite's head
    Rect frame;
};

// The view may outlive the renderer when a superview owns it, so the pointer back can be cleared
// with detach(); from then on it draws nothing.
class BarrageRenderer::Canvas : public View {
public:
    explicit Canvas(BarrageRenderer* owner) : m_owner(owner) {
        setUserInteractionEnabled(false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void detach() { m_owner = nullptr; }
    void draw(QPainter& painter, const Rect&) override {
        if (m_owner)
            m_owner->paint(painter);
    }

private:
    BarrageRenderer* m_owner;
};

BarrageRenderer::BarrageRenderer() : m_view(new Canvas(this)), m_font(textFont()) {
    m_laneHeight = QFontMetricsF(m_font).height() + kLaneSpacing;
}

// The timer's handler and the canvas both hold a plain pointer to this object, so the timer is
// cancelled and the canvas detached before the members go.
BarrageRenderer::~BarrageRenderer() {
    stop();
    if (!m_view)
        return;
    static_cast<Canvas*>(m_view.data())->detach();
    if (!m_view->superview())
        delete m_view.data();
}

View* BarrageRenderer::view() const { return m_view.data(); }

QFont BarrageRenderer::textFont() { return systemFont(kFontSize); }

double BarrageRenderer::time() const {
    if (m_delegate)
        return m_delegate->timeForBarrageRenderer(*const_cast<BarrageRenderer*>(this));
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

void BarrageRenderer::start() {
    if (m_running)
        return;
    m_running = true;
    // Without this the first frame would count the time since the clock's zero, or since an
    // earlier run, as elapsed.
    m_lastFrameTime = time();
}

void BarrageRenderer::stop() {
    m_running = false;
    m_sprites.clear();
    if (m_frameTimer)
        m_frameTimer->cancel();
    if (m_view)
        m_view->setNeedsDisplay();
}

std::optional<Error> BarrageRenderer::setSpeed(double factor) {
    if (!std::isfinite(factor) || factor <= 0)
        return refusal(BadSpeedError, QStringLiteral("The speed factor must be a positive number"));
    // Read at each frame: sprites already walking keep the distance covered and change pace from
    // the next frame.
    m_speedFactor = factor;
    return std::nullopt;
}

std::optional<Error> BarrageRenderer::receive(const std::vector<BarrageDescriptor>& descriptors) {
    if (!m_running)
        return refusal(StoppedError, QStringLiteral("The renderer is stopped"));
    // A pass of its own before any sprite is stored; checking inside the loop below would leave
    // the earlier sprites in when a later one is refused.
    for (const BarrageDescriptor& d : descriptors) {
        if (d.text.isEmpty())
            return refusal(EmptyTextError, QStringLiteral("A walking sprite needs a text"));
        // The finite test is needed beside the comparison, because NaN <= 0 is false.
        if (!std::isfinite(d.speed) || d.speed <= 0)
            return refusal(BadSpeedError, QStringLiteral("A sprite's speed must be a positive number"));
        if (!std::isfinite(d.delay) || d.delay < 0)
            return refusal(BadDelayError, QStringLiteral("A sprite's delay must be zero or more seconds"));
    }
    // Read once for the whole list, so equal delays give equal start times.
    const double now = time();
    const QFontMetricsF metrics(m_font);
    for (const BarrageDescriptor& d : descriptors) {
        auto sprite = std::make_unique<Sprite>();
        sprite->descriptor = d;
        sprite->descriptor.text = oneLine(d.text);
        // Plain text always: a room's text never becomes markup.
        sprite->text.setTextFormat(Qt::PlainText);
        sprite->text.setText(sprite->descriptor.text);
        // Lays the text out now rather than at the first paint. The font must be the one paint()
        // sets, or Qt lays it out again.
        sprite->text.prepare(QTransform(), m_font);
        sprite->width = metrics.horizontalAdvance(sprite->descriptor.text);
        sprite->startsAt = now + d.delay;
        m_sprites.push_back(std::move(sprite));
    }
    scheduleFrames();
    return std::nullopt;
}

int BarrageRenderer::spritesNumberWithName(BarrageSpriteKind kind) const {
    return int(std::count_if(m_sprites.begin(), m_sprites.end(),
                             [kind](const auto& s) { return s->descriptor.kind == kind; }));
}

std::vector<BarrageSpriteFrame> BarrageRenderer::visibleSprites() const {
    std::vector<BarrageSpriteFrame> frames;
    for (const auto& s : m_sprites) {
        if (s->entered)
            frames.push_back({s->descriptor.kind, s->descriptor.text, s->descriptor.textColor, s->frame, s->lane});
    }
    return frames;
}

void BarrageRenderer::scheduleFrames() {
    if (!m_running || m_sprites.empty())
        return;
    if (!m_frameTimer) {
        m_frameTimer = Timer::create();
        m_frameTimer->setHandler([this] { placeFrame(); });
    }
    // An armed timer is left alone, so taking in more sprites does not disturb the running frames.
    if (!m_frameTimer->isArmed())
        m_frameTimer->arm(kFrameInterval, kFrameInterval, true);
}

// Takes the first free lane in the order tried, else the one with the most room. Sprites due in
// the same frame enter one after another and see each other: the second finds the first's tail
// still outside lane 0 and goes to lane 1, if there is one.
void BarrageRenderer::enter(Sprite& sprite, double now) {
    const Size area = m_view ? m_view->bounds().size : Size{};
    // At least one lane, even when the view is gone or lower than a lane.
    const int lanes = std::max(1, int(area.height / m_laneHeight));
    const double speed = sprite.descriptor.speed;
    int roomiest = 0;
    double mostRoom = -std::numeric_limits<double>::infinity();
    int chosen = -1;
    for (int i = 0; i < lanes && chosen < 0; ++i) {
        // With four lanes, Bottom tries 3, 2, 1, 0.
        const int lane = sprite.descriptor.side == BarrageSide::Bottom ? lanes - 1 - i : i;
        double room = std::numeric_limits<double>::infinity();
        bool free = true;
        for (const auto& other : m_sprites) {
            if (!other->entered || other->lane != lane)
                continue;
            if (other->descriptor.direction != sprite.descriptor.direction) {
                free = false;
                // Minus infinity never beats mostRoom, so a lane with opposite traffic is not the
                // fallback unless all lanes have it; then roomiest stays 0.
                room = -std::numeric_limits<double>::infinity();
                break;
            }
            // How far the other's tail has come in, and whether the new
            // sprite's head would reach it before it leaves the far edge.
            const double tail = other->walked - other->width;
            room = std::min(room, tail);
            // The tail is negative while part of the other sprite is still outside. The loop goes
            // on after this, since room must be the smallest tail in the lane.
            if (tail < kGap) {
                free = false;
                continue;
            }
            const double otherSpeed = other->descriptor.speed;
            // Time to catch up against time for the other's tail to leave. In a 320-point view
            // with a tail at 50 and speed 100, a newcomer at 150 catches up in 1 s, before the 2.7
            // s needed, so the lane is refused; at 110 it needs 5 s and may follow. The global
            // factor scales both sides alike and drops out.
            if (speed > otherSpeed && tail / (speed - otherSpeed) < (area.width - tail) / otherSpeed)
                free = false;
        }
        if (free)
            chosen = lane;
        else if (room > mostRoom) {
            mostRoom = room;
            roomiest = lane;
        }
    }
    sprite.lane = chosen >= 0 ? chosen : roomiest;
    // Set after the search, which would otherwise count the sprite as its own neighbour.
    sprite.entered = true;
    // Makes up for a frame that comes after the start time: 0.01 s late at speed 100 and factor 1
    // starts 1 point in.
    sprite.walked = speed * m_speedFactor * std::max(0.0, now - sprite.startsAt);
}

void BarrageRenderer::placeFrame() {
    const double now = time();
    // After an idle stretch this can be long, but it moves nothing wrongly: no sprite was walking
    // then, and enter() works from the start time instead.
    const double elapsed = std::max(0.0, now - m_lastFrameTime);
    m_lastFrameTime = now;
    const Size area = m_view ? m_view->bounds().size : Size{};
    for (auto& s : m_sprites) {
        if (s->entered)
            s->walked += s->descriptor.speed * m_speedFactor * elapsed;
        else if (now >= s->startsAt)
            enter(*s, now);
        if (!s->entered)
            continue;
        // The head is the left end when walking left and the right end when walking right. For a
        // 100-point sprite in a 320-point view, x goes from 320 to -100 or from -100 to 320 as
        // walked goes from 0 to 420, the distance past which it is erased below.
        const double x = s->descriptor.direction == BarrageDirection::RightToLeft ? area.width - s->walked
                                                                                   : s->walked - s->width;
        s->frame = Rect(x, s->lane * m_laneHeight, s->width, m_laneHeight);
    }
    std::erase_if(m_sprites, [&area](const auto& s) { return s->entered && s->walked > area.width + s->width; });
    if (m_sprites.empty())
        m_frameTimer->cancel();
    if (m_view)
        m_view->setNeedsDisplay();
}

void BarrageRenderer::paint(QPainter& painter) const {
    painter.setFont(m_font);
    const double top = kLaneSpacing / 2;
    for (const auto& s : m_sprites) {
        if (!s->entered)
            continue;
        painter.setPen(s->descriptor.textColor);
        // Static text is positioned by its top-left corner, not its baseline; half the lane
        // spacing goes above it.
        painter.drawStaticText(QPointF(s->frame.x(), s->frame.y() + top), s->text);
    }
}

}  // namespace os
