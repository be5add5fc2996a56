// The Lumbrix live-class screen on the scripted session: before the class
// starts, running with chat, a bullet comment and the open network badge,
// the kicked-out alert and the line page.
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include <QPointer>

#include <memory>

namespace {

// The screen with the scripted sessions it joins through; the screen goes
// first, then the sessions.
class LiveScreenOwner : public QObject {
public:
    // The sessions are made before the screen that joins through them.
    LiveScreenOwner() : sessions(std::make_unique<ScriptedLumbrixSessions>()) {
        screen = new LumbrixViewController;
        screen->setToken(QStringLiteral("gallery-live"));
    }
    ~LiveScreenOwner() override {
        // The QPointer does not own the screen, so it is deleted here by hand, and the sessions
        // are released only after it is gone.
        delete screen.data();
        sessions.reset();
    }
    // Returns false when there is no session yet, and otherwise what the session's own fire
    // returns. The builders ignore the result, so an event fired too early is dropped silently.
    bool fire(const QString& name, const QVariantMap& value = {}) {
        return sessions->session() && sessions->session()->fire(name, value);
    }

    std::unique_ptr<ScriptedLumbrixSessions> sessions;
    QPointer<LumbrixViewController> screen;
};

// The screen shown (loaded and appeared), the owner holding it.
gallery::Built shown(std::unique_ptr<LiveScreenOwner> owner) {
    // Taken before the owner is moved into the result; the screen itself does not move, so the
    // pointer stays good.
    LumbrixViewController* screen = owner->screen;
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    screen->view()->layoutIfNeeded();
    gallery::Built built;
    built.view = screen->view();
    // From here the result keeps the screen and its sessions alive, and the caller's owner is
    // null.
    built.owner = std::move(owner);
    return built;
}

// The viewer is xid "1001" with the nickname 学生. The kicked-out entry repeats both values, so they
// have to change together.
QVariantMap roomInit() {
    return {{"roomInfo", QVariantMap{{"me", QVariantMap{{"xid", "1001"}, {"role", "user"}, {"nickname", "学生"}}},
                                     {"zhubo", QVariantMap{{"nickname", "王老师"}, {"p_150", ""}}},
                                     {"announce", QVariantMap{{"roll", QVariantMap{{"content", "欢迎来到演示课堂"},
                                                                                    {"link", ""},
                                                                                    {"duration", 20}}},
                                                              {"notice", "本节课讲解二次函数"}}},
                                     {"initEvent", QVariantList{}}}}};
}

// The sender's id and the time are fixed, and 9001 differs from the viewer's 1001, so every row
// comes from somebody else.
QVariantMap chat(const char* nickname, const char* role, const char* text) {
    return {{"msg", QString::fromUtf8(text)}, {"nickname", QString::fromUtf8(nickname)}, {"role", role},
            {"xid", "9001"}, {"time", 1766102400}};
}

// A room that has started, with a few chat rows.
std::unique_ptr<LiveScreenOwner> running() {
    auto owner = std::make_unique<LiveScreenOwner>();
    // Loading comes before the first event, and room:init before the events that build on the
    // room. The screen has not appeared yet on return; shown does that.
    owner->screen->loadViewIfNeeded();
    owner->fire("room:init", roomInit());
    owner->fire("live:start", {{"title", "演示直播课：二次函数"}});
    owner->fire("member:total", {{"total", 12}});
    owner->fire("camera:show");
    owner->fire("chat:send", chat("王老师", "spadmin", "同学们好，我们开始上课"));
    owner->fire("chat:send", chat("小明", "user", "老师好！"));
    owner->fire("chat:send", chat("助教", "admin", "请打开课件第 3 页"));
    return owner;
}

const bool beforeStart = gallery::add(QStringLiteral("lumbrix-live/before-start"), [] {
    auto owner = std::make_unique<LiveScreenOwner>();
    owner->screen->loadViewIfNeeded();
    owner->fire("room:init", roomInit());
    // An empty question list, and no live:start, which keeps the room in its waiting state.
    owner->fire("question:list", {{"list", QVariantList{}}});
    return shown(std::move(owner));
});

const bool runningWithChat = gallery::add(QStringLiteral("lumbrix-live/running-chat-badge"), [] {
    std::unique_ptr<LiveScreenOwner> owner = running();
    // Fired before shown, so the layout pass there already includes the open badge.
    owner->fire("network:speed", {{"speed", "12KB/s"}, {"networkStatus", 2}});
    return shown(std::move(owner));
});

const bool kickedOut = gallery::add(QStringLiteral("lumbrix-live/kicked-out"), [] {
    std::unique_ptr<LiveScreenOwner> owner = running();
    LumbrixViewController* screen = owner->screen;
    // The screen appears before the kick, so the alert comes up over a screen that is already
    // showing.
    gallery::Built built = shown(std::move(owner));
    // The owner was moved into the result and is held there as a more general type. The cast is
    // valid because shown stored this very LiveScreenOwner.
    auto* holder = static_cast<LiveScreenOwner*>(built.owner.get());
    {
        // The alert shows in place, not on its way in.
        os::AnimationsEnabledScope noAnimations(false);
        // The same xid and nickname as in roomInit, which makes the viewer the one removed.
        holder->fire("member:kick", {{"nickname", "学生"}, {"xid", "1001"}});
    }
    // Nothing is laid out if no alert came up. The alert has a view of its own, which the earlier
    // layout in shown did not cover.
    if (os::ViewController* alert = screen->presentedViewController())
        alert->view()->layoutIfNeeded();
    return built;
});

const bool linePage = gallery::add(QStringLiteral("lumbrix-live/line-page"), [] {
    std::unique_ptr<LiveScreenOwner> owner = running();
    // The list has to be in place before the line page is opened below, and it is set here while
    // owner still holds the sessions.
    owner->sessions->answers().setNetworkList(QVariantMap{
        {"code", 0},
        {"data", QVariantList{QVariantMap{{"name", "电信"}, {"key", "telecom"}, {"sourceName", "lbdemo-telecom"}},
                              QVariantMap{{"name", "联通"}, {"key", "unicom"}, {"sourceName", "lbdemo-unicom"}},
                              QVariantMap{{"name", "移动"}, {"key", "mobile"}, {"sourceName", "lbdemo-mobile"}}}}});
    LumbrixViewController* screen = owner->screen;
    gallery::Built built = shown(std::move(owner));
    // Opened after the screen has appeared; the page's view is then laid out by itself, because
    // the pass in shown ran before it existed.
    screen->showNetworkSelection();
    screen->networkSelectionVC()->view()->layoutIfNeeded();
    return built;
});

}  // namespace
