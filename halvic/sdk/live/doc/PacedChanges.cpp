/*
 * Spreads live changes out in time before handing them to the draw callback. add() draws a change
 * at once, merges it into the last waiting one, or queues it; a one-shot timer drains the queue
 * through fire(), which arms it again while changes remain. Direct and queued draws both stamp
 * m_lastDrawn, so the gap counts from whichever came last.
 */
#include "halvic/sdk/live/doc/PacedChanges.h"

#include "os/foundation/Timer.h"

#include <QDebug>

#include <limits>

PacedChanges::PacedChanges(Draw draw) : m_draw(std::move(draw)) {}

PacedChanges::~PacedChanges()
{
    // The timer's handler captures this, so it must not fire once the object is gone.
    if (m_timer)
        m_timer->cancel();
}

void PacedChanges::add(std::shared_ptr<hvkit::AnnoBase> change)
{
    const os::TimePoint now = os::clock::now();
    const double sinceLast =
        m_lastDrawn ? std::chrono::duration<double>(now - *m_lastDrawn).count() : std::numeric_limits<double>::infinity();
    qDebug().noquote() << QStringLiteral("!!!???: %1").arg(sinceLast, 0, 'f', 6);
    // The empty-queue test keeps arrival order: a new change must not overtake waiting ones,
    // however long ago the last draw was. After a draw at 0 s, different annotations arriving at
    // 0.03 s and 0.05 s wait and come out at about 0.11 s and 0.19 s.
    if (m_waiting.empty() && sinceLast > kInterval) {
        m_lastDrawn = now;
        m_draw(change);
        return;
    }
    if (mergeIntoLast(change))
        return;
    if (int(m_waiting.size()) >= kCapacity)
        drawFirst();
    m_waiting.push_back(std::move(change));
    if (m_waiting.size() == 1)
        armIn(os::seconds(kInterval));
}

bool PacedChanges::mergeIntoLast(const std::shared_ptr<hvkit::AnnoBase>& change)
{
    if (m_waiting.empty() || !change || change->type != 10)
        return false;
    auto& last = m_waiting.back();
    if (!last || last->type != 10 || last->annoID != change->annoID)
        return false;
    // Waiting steps of one stroke become one step holding all their points;
    // the later step's width, colour and step type hold, as the overlay
    // would have drawn them.
    const auto& step = static_cast<const hvkit::AnnoFreePenEx&>(*change);
    // The merge works on a copy because the waiting object is shared, and its other holders must
    // not see points appear in it.
    auto merged = std::make_shared<hvkit::AnnoFreePenEx>(static_cast<const hvkit::AnnoFreePenEx&>(*last));
    merged->points += step.points;
    merged->stepType = step.stepType;
    merged->lineSize = step.lineSize;
    merged->lineColor = step.lineColor;
    last = std::move(merged);
    return true;
}

void PacedChanges::clear()
{
    m_waiting.clear();
    if (m_timer)
        m_timer->cancel();
}

void PacedChanges::drawFirst()
{
    // The change leaves the queue and the time is stamped before the callback runs, so a callback
    // that calls add() or clear() meets a consistent queue.
    auto change = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_lastDrawn = os::clock::now();
    m_draw(change);
}

void PacedChanges::armIn(os::Duration delay)
{
    if (!m_timer) {
        m_timer = os::Timer::create(nullptr, os::RunLoopMode::Default);
        m_timer->setHandler([this] { fire(); });
    }
    m_timer->arm(delay, delay, false);
}

void PacedChanges::fire()
{
    if (m_waiting.empty())
        return;
    drawFirst();
    if (!m_waiting.empty())
        armIn(os::seconds(kInterval));
}
