// Bullet comments: the renderer on its own over a slide, and the live class
// screen running with room chat walking over its slides. Both walk on a
// manual clock so the comments stand where a moment of the class puts them.
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/foundation/Clock.h"
#include "os/foundation/RandomSource.h"
#include "os/ui/Animation.h"
#include "os/ui/BarrageRenderer.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include <QDateTime>

#include <memory>

namespace {

// Shared by both samples, which take their loop counts from its size. The texts vary in length,
// and one holds tags round words saying it is not bold, to show whether markup stays plain text.
const QString kChat[] = {
    QStringLiteral("老师好！"),         QStringLiteral("这一题选 B 吗？"), QStringLiteral("听得很清楚"),
    QStringLiteral("666"),              QStringLiteral("刚才那一步能再讲一遍吗"), QStringLiteral("明白了，谢谢老师"),
    QStringLiteral("Good evening!"),    QStringLiteral("<b>不是粗体</b>"), QStringLiteral("板书好看"),
    QStringLiteral("第三步没跟上"),
};

// Runs os::clock by hand while it lives, as the entries need.
class ManualClock {
public:
    // The earlier state is read before the switch to manual. Read afterwards it would say manual,
    // and the destructor would never bring the system clock back.
    ManualClock() : m_wasManual(os::clock::isManual()) { os::clock::useManualClock(); }
    ~ManualClock() {
        // If the clock was manual already, it belongs to someone else and is left so.
        if (!m_wasManual)
            os::clock::useSystemClock();
    }
    // Moves in steps of a sixtieth of a second, like frames, instead of one jump; 5 seconds take
    // about 300 steps.
    void advance(double seconds) {
        for (double s = 0; s < seconds; s += 1.0 / 60)
            os::clock::advance(os::seconds(1.0 / 60));
    }

private:
    bool m_wasManual;
};

// A slide with ten comments walking over it.
class RendererSample : public QObject {
public:
    RendererSample() {
        slide->setBackgroundColor(os::rgb(40, 62, 92));
        auto* title = new os::Label(os::Rect(20, 150, 335, 40));
        title->setText(QStringLiteral("第 3 讲  二次函数的图像"));
        title->setTextColor(os::white(0.7));
        slide->addSubview(title);
        slide->addSubview(renderer.view());
        renderer.view()->setFrame(slide->bounds());
        renderer.start();
        (void)renderer.setSpeed(0.5);
        // A fixed seed gives the same colours and speeds on each run.
        os::RandomSource random(11);
        const QColor colours[] = {os::white(), os::rgbF(1, 0, 0), os::rgbF(0, 1, 0), os::rgbF(0, 0, 1),
                                  os::rgbF(0, 1, 1), os::rgbF(1, 0, 1), os::rgbF(0.5, 0, 0.5)};
        for (int i = 0; i < int(std::size(kChat)); ++i) {
            os::BarrageDescriptor d;
            d.text = kChat[i];
            // The 7 must match the number of colours above.
            d.textColor = colours[random.below(7)];
            // Speeds run from 50 to 150.
            d.speed = 50 + 100.0 * random.next() / os::RandomSource::kMax;
            // Delays go from 0 to 3.6 seconds, so all ten comments are due within the 5 seconds
            // the clock advances below.
            d.delay = 0.4 * i;
            (void)renderer.receive({d});
        }
        clock.advance(5);
    }
    ~RendererSample() override { delete slide; }

    // Declared first, so the clock is manual before the renderer is built and stays so until the
    // renderer has gone.
    ManualClock clock;
    os::View* slide = new os::View(os::Rect(0, 0, 375, 211));
    os::BarrageRenderer renderer;
};

// The live class with its chat list filled and comments on the slides.
class RunningClass : public QObject {
public:
    RunningClass() {
        screen->setToken(QStringLiteral("gallery-live"));
        // The appearance calls are made by hand, as no window shows the screen here, and come
        // before the session is asked for.
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        ScriptedLumbrixSession* session = sessions.session();
        // Without a session the screen is still shown, only without the class title and chat.
        if (!session)
            return;
        session->fire(QStringLiteral("live:start"), QVariantMap{{QStringLiteral("title"), QStringLiteral("二次函数")}});
        const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
        const char* names[] = {"林晓", "王同学", "Chen", "小雨"};
        for (int i = 0; i < int(std::size(kChat)); ++i) {
            session->fire(QStringLiteral("chat:send"),
                          QVariantMap{{QStringLiteral("msg"), kChat[i]},
                                      {QStringLiteral("nickname"), QString::fromUtf8(names[i % 4])},
                                      {QStringLiteral("role"), QStringLiteral("user")},
                                      {QStringLiteral("uid"), QString::number(100 + i)},
                                      {QStringLiteral("time"), now}});
            // Half a second passes after each message, and 1.5 more at the end, so the first
            // comment has had 6.5 seconds to walk and the last 2.
            clock.advance(0.5);
        }
        clock.advance(1.5);
        screen->view()->layoutIfNeeded();
    }
    // The screen goes first, while the sessions, the animation scope and the manual clock are
    // still there.
    ~RunningClass() override { screen.reset(); }

    ManualClock clock;
    os::AnimationsEnabledScope noAnimations{false};
    ScriptedLumbrixSessions sessions;
    std::unique_ptr<LumbrixViewController> screen{new LumbrixViewController};
};

const bool registeredRenderer = gallery::add(QStringLiteral("os/barrage-renderer"), [] {
    auto* sample = new RendererSample;
    gallery::Built built;
    // The owner holds the sample, whose destructor deletes the slide; the view pointer set next is
    // only borrowed.
    built.owner.reset(sample);
    built.view = sample->slide;
    return built;
});

const bool registeredScreen = gallery::add(QStringLiteral("lumbrix/live-bullet-comments"), [] {
    auto* running = new RunningClass;
    gallery::Built built;
    // The screen's view belongs to the running class, so it lasts only as long as this owner.
    built.owner.reset(running);
    built.view = running->screen->view();
    return built;
});

}  // namespace
