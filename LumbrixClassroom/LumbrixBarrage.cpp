/*
 * Turns room chat into comments that walk across the slide area. roomChat() checks the limit,
 * add() checks the switch, walkingComment() picks the look, and the renderer takes the finished
 * descriptor. Each access goes through renderer(), which builds the renderer when needed and moves
 * its view to the current slide area. The renderer asks m_clock for the time, which counts from
 * the last restart().
 */
#include "LumbrixClassroom/LumbrixBarrage.h"

#include "LumbrixClassroom/LumbrixClassroomLog.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/ui/Color.h"
#include "os/ui/View.h"

#include <chrono>

namespace {

// The comments' colours, equally likely.
const QColor kColors[] = {
    os::white(), os::rgbF(1, 0, 0), os::rgbF(0, 1, 0), os::rgbF(0, 0, 1),
    os::rgbF(0, 1, 1), os::rgbF(1, 0, 1), os::rgbF(0.5, 0, 0.5),
};

constexpr double kSpeedFactor = 0.5;
constexpr double kSlowest = 50;
constexpr double kSpeedRange = 100;
constexpr double kDelay = 1;

}  // namespace

LumbrixBarrage::LumbrixBarrage(std::function<os::View*()> slideArea, std::function<bool()> switchedOff)
    : m_slideArea(std::move(slideArea)), m_switchedOff(std::move(switchedOff)) {}

os::BarrageRenderer* LumbrixBarrage::renderer() {
    if (!m_renderer) {
        m_renderer = std::make_unique<os::BarrageRenderer>();
        // The renderer calls back into m_clock, which is declared before m_renderer and so
        // outlives it when the members are destroyed.
        m_renderer->setDelegate(&m_clock);
    }
    // A rebuilt screen has a new slide area: the comments follow it there.
    os::View* comments = m_renderer->view();
    os::View* slides = m_slideArea ? m_slideArea() : nullptr;
    // Moved only when the parent differs, so repeated calls leave the frame and stacking alone.
    // With no slide area the view stays where it is.
    if (comments && slides && comments->superview() != slides) {
        slides->addSubview(comments);
        comments->setFrame(slides->bounds());
        comments->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        slides->bringSubviewToFront(comments);
    }
    return m_renderer.get();
}

double LumbrixBarrage::time() const { return std::chrono::duration<double>(os::clock::now() - m_startTime).count(); }

void LumbrixBarrage::restart() {
    // The clock is reset before the renderer starts, so that the new run counts from 0. Without a
    // switchedOff function the comments count as on.
    m_startTime = os::clock::now();
    renderer()->stop();
    if (!m_switchedOff || !m_switchedOff())
        renderer()->start();
    (void)renderer()->setSpeed(kSpeedFactor);
}

void LumbrixBarrage::switched(bool off) {
    if (off)
        renderer()->stop();
    else
        renderer()->start();
}

os::BarrageDescriptor LumbrixBarrage::walkingComment(double delay, const QString& text) {
    os::BarrageDescriptor descriptor;
    descriptor.kind = os::BarrageSpriteKind::WalkText;
    descriptor.text = text;
    // The colour is drawn before the speed; swapping the two draws would change what a seeded
    // source produces.
    descriptor.textColor = kColors[m_random.below(int(std::size(kColors)))];
    // A draw of 0 gives speed 50, half of kMax gives 100 and kMax gives 150.
    descriptor.speed = kSlowest + kSpeedRange * m_random.next() / double(os::RandomSource::kMax);
    descriptor.direction = os::BarrageDirection::RightToLeft;
    descriptor.delay = delay;
    descriptor.side = os::BarrageSide::Default;
    return descriptor;
}

void LumbrixBarrage::add(const QString& text) {
    if (m_switchedOff && m_switchedOff())
        return;
    // A refused comment is logged and dropped, with no second try. The limit is not checked here,
    // only in roomChat().
    if (const auto refused = renderer()->receive({walkingComment(kDelay, text)}))
        qCWarning(lcClassroom).noquote() << "no bullet comment:" << refused->localizedDescription();
}

qint64 LumbrixBarrage::walkingCount() {
    const qint64 count = renderer()->spritesNumberWithName(os::BarrageSpriteKind::WalkText);
    qCDebug(lcClassroom, "numnumnum::++++======:%lld", static_cast<long long>(count));
    return count;
}

void LumbrixBarrage::roomChat(const QVariant& payload) {
    // With 49 walking the message is added; with 50 it is dropped, not queued for later.
    if (walkingCount() < kLimit)
        add(LumbrixDictionary::text(payload.toMap().value(QStringLiteral("msg"))));
}
