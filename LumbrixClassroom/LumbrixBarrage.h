#pragma once

#include "os/foundation/Clock.h"
#include "os/foundation/RandomSource.h"
#include "os/ui/BarrageRenderer.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace os {
class View;
}

// The bullet comments of a live class: room chat walking over the slide
// area, at most kLimit at once, each in one of seven colours at a random
// speed, entering a second after it arrives. The renderer runs on its own
// clock, which starts again with restart(); a switched-off class takes no
// comments and stops its renderer. Main thread.
class LumbrixBarrage {
public:
    // At most this many comments walk over the slides at once.
    static constexpr qint64 kLimit = 50;

    // `slideArea` answers the slide area now (a rebuilt screen has a new
    // one); `switchedOff` whether the user switched the comments off.
    LumbrixBarrage(std::function<os::View*()> slideArea, std::function<bool()> switchedOff);
    LumbrixBarrage(const LumbrixBarrage&) = delete;
    LumbrixBarrage& operator=(const LumbrixBarrage&) = delete;

    // Built on first use; its view is (re)attached to the current slide area.
    os::BarrageRenderer* renderer();
    // The clock starts again at 0 and the renderer at the speed factor 0.5
    // (running unless switched off); comments of former views go with them.
    void restart();
    // The switch flipped to `off`: the renderer stops or starts.
    void switched(bool off);
    // `text` as a comment, unless switched off.
    void add(const QString& text);
    // A room chat message ("chat:send"): a comment while fewer than kLimit walk.
    void roomChat(const QVariant& payload);
    // A walking comment of `text` in a random colour of the seven and at a
    // random speed from 50 to 150, entering `delay` seconds after it is given.
    os::BarrageDescriptor walkingComment(double delay, const QString& text);
    // How many walking comments are on the renderer now (written to the
    // classroom's debug log too).
    qint64 walkingCount();
    // Seconds since restart(): the renderer's clock.
    double time() const;
    os::TimePoint startTime() const { return m_startTime; }
    // The source of the comments' colours and speeds (tests seed it).
    os::RandomSource& random() { return m_random; }

private:
    struct Clock : os::BarrageRendererDelegate {
        explicit Clock(const LumbrixBarrage& barrage) : barrage(barrage) {}
        double timeForBarrageRenderer(os::BarrageRenderer&) override { return barrage.time(); }
        const LumbrixBarrage& barrage;
    };

    std::function<os::View*()> m_slideArea;
    std::function<bool()> m_switchedOff;
    Clock m_clock{*this};
    std::unique_ptr<os::BarrageRenderer> m_renderer;
    os::RandomSource m_random;
    os::TimePoint m_startTime{};
};
