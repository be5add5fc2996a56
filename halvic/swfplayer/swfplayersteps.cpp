/*
 * Moves the page through its steps: step 0 comes before the first effect, step i after effect i.
 * GotoAnimation picks the step and the starting tick and starts the timer; OnTimer turns the tick
 * into a position and asks for a draw; SetAnimationPosition derives visibility, progress and clip
 * states from that position. Whole positions are resting steps, fractions are an effect under way,
 * and those between -1 and 0 are the slide transition. Ticks are ignored until Render has built a
 * movie.
 */
#include "swfplayerimpl.h"

#include <algorithm>
#include <iterator>

#include "swfeffects.h"

namespace {

constexpr int kTransitionTicks = 16;
// A tick past the transition's length: the move jumps to its step.
constexpr int kJumpTick = kTransitionTicks + 1;

// The mask kind of an effect family; none for the families that fly or fade.
int MaskKind(const SwfClipItem& item)
{
    const std::string& type = item.type;
    if (type == "Blinds")
        return item.dir == "Vertical" ? kSwfClipMaskBlindsVertical : kSwfClipMaskBlinds;
    if (type == "Box")
        return item.dir == "In" ? kSwfClipMaskBoxIn : kSwfClipMaskBox;
    if (type == "Checkerboard")
        return kSwfClipMaskCheckerboard;
    if (type == "Strips")
        return kSwfClipMaskStrips;
    if (type == "Split")
        return item.dir == "Out" ? kSwfClipMaskSplitOut : kSwfClipMaskSplit;
    if (type == "Dissolve")
        return kSwfClipMaskDissolve;
    if (type == "Wedge")
        return kSwfClipMaskWedge;
    if (type == "Plus")
        return kSwfClipMaskPlus;
    if (type == "RandomBars")
        return kSwfClipMaskRandomBars;
    return kSwfClipMaskNone;
}

// The signs of a flying clip's offsets in x and y (the offsets are the
// movie's width and height times 8 twips, shrinking as the clip arrives).
void FlyDirection(const std::string& dir, int& dx, int& dy)
{
    // A positive dy starts the clip below its place, since y grows downward. Up, Down, Left and
    // Right thus name the way the clip moves, but a diagonal names the corner it starts from:
    // DownLeft begins at the lower left. An unknown direction gives no offset.
    dx = dy = 0;
    if (dir == "Up")
        dy = 1;
    else if (dir == "Down")
        dy = -1;
    else if (dir == "Right")
        dx = -1;
    else if (dir == "Left")
        dx = 1;
    else if (dir == "DownLeft")
        dx = -1, dy = 1;
    else if (dir == "UpLeft")
        dx = -1, dy = -1;
    else if (dir == "DownRight")
        dx = 1, dy = 1;
    else if (dir == "UpRight")
        dx = 1, dy = -1;
}

} // namespace

void SwfPlayerImpl::GotoAnimation(int step, bool animate)
{
    Trace("GotoAnimation: step %d, animate %d", step, animate ? 1 : 0);
    const int n = static_cast<int>(m_clips.size());
    if (step < 0 || step > n) {
        Trace("GotoAnimation: step %d out of range 0 to %d", step, n);
        return;
    }
    // Passes over a run of automatic effects: when only effect 2 of 3 is automatic, going to step
    // 1 lands on step 2.
    m_step = m_next[step];
    // CallSetTimer does nothing while the timer runs, so it is stopped first and the sink hears a
    // new start.
    CallKillTimer();
    m_totalTicks = kTransitionTicks;
    if (step == 0) {
        m_tick = m_slideType == 0 || !animate ? kJumpTick : 0;
    } else {
        const SwfClipItem& effect = m_clips[step - 1];
        const bool jump = !animate || effect.IsAutomatic() || effect.isExit;
        if (step < n && m_clips[step].IsAutomatic())
            m_tick = kJumpTick;
        else
            m_tick = jump ? kJumpTick : 0;
    }
    CallSetTimer();
}

int SwfPlayerImpl::NextAnimation()
{
    const int target = m_next[m_step + 1];
    Trace("NextAnimation: from %d to %d", m_step, target);
    if (target >= 0)
        GotoAnimation(target, true);
    return target;
}

int SwfPlayerImpl::PrevAnimation()
{
    const int target = m_prev[m_step - 1];
    Trace("PrevAnimation: from %d to %d", m_step, target);
    if (target >= 0)
        GotoAnimation(target, false);
    return target;
}

void SwfPlayerImpl::AutoTrigger(bool animate)
{
    // GetAnimationCount is one more than the number of effects, so the first test keeps
    // m_clips[m_step] in range at the last step.
    if (m_step + 1 < GetAnimationCount() && m_clips[m_step].IsAutomatic()) {
        Trace("AutoTrigger: effect %d plays by itself", m_step);
        GotoAnimation(m_step + 1, animate);
    }
}

void SwfPlayerImpl::OnTimer()
{
    if (!m_timerActive || !m_movie)
        return;
    if (m_tick > m_totalTicks) {
        CallKillTimer();
        SetAnimationPosition(static_cast<float>(m_step));
        CallNeedDraw();
        AutoTrigger(false);
        return;
    }
    // Runs the position from one step below m_step up to it: for step 3 at tick 4, left is 0.75
    // and the position 2.25. m_totalTicks is not 0 here, because GotoAnimation sets it before the
    // timer starts.
    const double left = static_cast<double>(m_totalTicks - m_tick) / m_totalTicks;
    SetAnimationPosition(static_cast<float>(m_step - left));
    if (m_tick == m_totalTicks) {
        CallKillTimer();
        AutoTrigger(true);
        CallNeedDraw();
    } else {
        CallNeedDraw();
        ++m_tick;
    }
}

void SwfPlayerImpl::SetAnimationPosition(float position)
{
    if (!m_handler) {
        Trace("SetAnimationPosition: the renderer is not ready");
        return;
    }
    if (!m_movie)
        return;
    const double x = position;
    // For 2.25 this gives i1 3, fraction 25000, done 2 and visibleBelow 4: effects 1 and 2 are
    // over, effect 3 runs, and all three show their clips. For exactly 2, visibleBelow is 3 and
    // only effects 1 and 2 show theirs.
    const int i1 = static_cast<int>(x + 1);
    const int fraction = static_cast<int>((x + 1 - i1) * 100000);
    const int done = i1 - 1;
    const int visibleBelow = fraction > 0 ? i1 + 1 : i1;

    // From the last effect to the first, so a clip's first effect decides.
    for (size_t i = m_clips.size(); i-- > 0;) {
        const SwfClipItem& clip = m_clips[i];
        m_movie->SetClipVisible(clip.name, clip.visibleWhenLoad || visibleBelow > static_cast<int>(i) + 1);
    }
    // Comes after the loop above so that a finished exit effect hides its clip whatever made it
    // visible.
    if (!m_clips.empty() && i1 > 1)
        for (int i = 0; i < done && i < static_cast<int>(m_clips.size()); ++i)
            if (m_clips[i].isExit)
                m_movie->SetClipVisible(m_clips[i].name, false);

    m_progress = static_cast<float>(x - done);
    if (fraction < 1) {
        for (const SwfClipItem& clip : m_clips)
            if (clip.found)
                m_movie->SetClipState(clip.name, clip.saved);
        m_slideRunning = false;
        // The mask is cleared by name, so this must come before ClearClipEffect empties the name.
        m_movie->ClearClipMask(m_clipEffectClip);
        ClearClipEffect();
        m_progress = 0;
        return;
    }
    if (x < 0) {
        m_slideRunning = true;
        return;
    }
    if (done >= static_cast<int>(m_clips.size()))
        return;
    ApplyEffect(m_clips[done]);
}

void SwfPlayerImpl::ApplyEffect(const SwfClipItem& item)
{
    // Starting from the saved state on each tick keeps the offsets from adding up.
    SwfClipState state = item.saved;
    if (item.type == "Fly") {
        int dx = 0, dy = 0;
        FlyDirection(item.dir, dx, dy);
        // At progress 0.25 and a width of 800 the clip is 0.75 * 8 * 800 = 4800 twips from its
        // place.
        const float away = 1 - m_progress;
        state.matrix[2] += dx * away * 8 * m_movie->Width();
        state.matrix[5] += dy * away * 8 * m_movie->Height();
    } else {
        m_clipEffectClip = item.name;
        m_clipEffectActive = true;
        m_clipEffectKind = MaskKind(item);
        if (m_clipEffectKind == kSwfClipMaskNone) {
            // Every other family fades in.
            m_clipEffectKind = kSwfClipMaskFade;
            // Pairs of multiplier and addend for red, green, blue and alpha; only alpha is scaled.
            const float fade[8] = {1, 0, 1, 0, 1, 0, m_progress, 0};
            std::copy(std::begin(fade), std::end(fade), state.cxform);
        }
    }
    m_movie->SetClipState(item.name, state);
}

void SwfPlayerImpl::ClearClipEffect()
{
    m_clipEffectActive = false;
    m_clipEffectKind = 0;
    m_clipEffectClip.clear();
}

void SwfPlayerImpl::CallSetTimer()
{
    if (m_timerActive)
        return;
    m_timerActive = true;
    Trace("SetTimer");
    if (m_sink)
        m_sink->OnSetTimer(this);
}

void SwfPlayerImpl::CallKillTimer()
{
    if (!m_timerActive)
        return;
    m_timerActive = false;
    Trace("KillTimer");
    if (m_sink)
        m_sink->OnKillTimer(this);
}

void SwfPlayerImpl::CallNeedDraw()
{
    Trace("NeedDraw: tick %d", m_tick);
    if (m_sink)
        m_sink->NeedDraw(this);
}
