// The live class screen's input and pop-up pages on a scripted session: the
// wide landscape bar typing with its emoticon panel, a vote ballot and its
// confirmation, a lottery drawing and the winner's page, and the group tab
// with a news dot.
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/ui/Button.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

#include <functional>

namespace {

// Text that does not parse gives an invalid variant; "{}" gives an empty map.
QVariant liveJson(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

// The screen with the scripted sessions it was made on; both go together,
// and the status bar turns back to portrait.
class LiveInputShot : public QObject {
public:
    // Members are destroyed after the destructor's body, so the sessions are still alive while the
    // screen is deleted there.
    ScriptedLumbrixSessions sessions;
    // Clears itself if the screen is deleted elsewhere, and deleting a null pointer does nothing,
    // so the destructor cannot delete the screen twice.
    QPointer<LumbrixViewController> screen;
    ~LiveInputShot() override {
        delete screen.data();
        // The status bar is shared by the whole process; without this a landscape scene would
        // leave its orientation to the next picture.
        os::StatusBar::shared().setOrientation(os::DeviceOrientation::Portrait);
    }
    // Needs an existing session, since the pointer is dereferenced directly. liveInputShot loads
    // and shows the screen before it fires anything.
    ScriptedLumbrixSession& session() { return *sessions.session(); }
    void fire(const char* event, const char* payload = "{}") { session().fire(QString::fromLatin1(event), liveJson(payload)); }
};

// A running class with a few chat rows, then `scene` on it.
gallery::Built liveInputShot(const std::function<void(LiveInputShot&)>& scene) {
    auto shot = std::make_unique<LiveInputShot>();
    shot->screen = new LumbrixViewController;
    shot->screen->setToken(QStringLiteral("gallery-live"));
    // A plain pointer that stays good after the shot is moved into the result, because the move
    // changes the owner and not the screen.
    LumbrixViewController* screen = shot->screen;
    screen->loadViewIfNeeded();
    // There is no window to size the view, so it gets the main screen's bounds before it appears.
    screen->view()->setFrame(os::Screen::main().bounds());
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    // The viewer is given xid 7 here. The lottery scenes depend on it: a winner with xid 7 is the
    // viewer, any other is someone else.
    shot->fire("room:init", R"({"roomInfo":{"me":{"xid":7,"role":"user","nickname":"小明"},
        "zhubo":{"nickname":"王老师","p_150":""},"announce":{"roll":{"content":"","link":"","duration":0},
        "notice":{}},"initEvent":[]}})");
    shot->fire("live:start", R"({"title":"高一物理"})");
    shot->fire("member:total", R"({"total":36})");
    shot->fire("chat:send", R"({"msg":"老师好[good]","nickname":"小红","role":"user","time":0})");
    shot->fire("chat:send", R"({"msg":"今天讲受力分析","nickname":"王老师","role":"spadmin","time":0})");
    scene(*shot);
    // Lets work queued by the scene run before the final layout; otherwise the picture could miss
    // its effect.
    QCoreApplication::processEvents();
    screen->view()->layoutIfNeeded();
    gallery::Built built;
    built.view = screen->view();
    // The result now owns the shot, so screen and sessions live as long as the picture needs the
    // view.
    built.owner = std::move(shot);
    return built;
}

// The custom delimiter is needed because the title ends in a bracket followed by a quote, which
// would close a plain raw string early. The two allowed choices are stated both in "optional" and
// in the title.
const char* kBallot = R"vote({"vid":"31","optional":2,"opList":["牛顿第一定律","牛顿第二定律","牛顿第三定律"],
    "info":{"nickname":"王老师","startTime":"2026-12-19 10:25:00","title":"哪条定律讲的是惯性？(最多选两项)"}})vote";

// One lambda, called on the spot during static initialisation, registers all the scenes; the bool
// exists only to give it a place to run.
const bool registered = [] {
    gallery::add("lumbrix-live/landscape-wide-bar-typing", [] {
        return liveInputShot([](LiveInputShot& shot) {
            LumbrixViewController* screen = shot.screen;
            screen->orientationLandscape();
            // Drawn off any window: the picture takes the turned screen's shape.
            const os::Rect bounds = screen->view()->bounds();
            // Swaps the sides of a view that is still upright, so 375 by 667 becomes 667 by 375,
            // and lets the screen arrange itself again on the new frame. A view that is already
            // wide is left alone.
            if (bounds.height() > bounds.width()) {
                screen->view()->setFrame(os::Rect(0, 0, bounds.height(), bounds.width()));
                screen->orientationPortrait(false);
            }
            os::TextField* field = screen->longTFView()->myTextField();
            // Focus comes first, then the text, then the emoticon button, in the order a user
            // would go.
            field->becomeFirstResponder();
            field->insertText(QStringLiteral("老师，这里没听懂"));
            // Sends the touch event so that the button's own action runs, as with a real tap.
            screen->longTFView()->expressionButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        });
    });
    gallery::add("lumbrix-live/vote-ballot", [] {
        return liveInputShot([](LiveInputShot& shot) {
            shot.fire("vote:new", kBallot);
            // Fetched only after the event, which is what brings up the ballot.
            VoteViewController* vote = shot.screen->voteVC();
            vote->voteVCBtnClicked(*vote->optionButton(0));
        });
    });
    gallery::add("lumbrix-live/vote-confirmation", [] {
        return liveInputShot([](LiveInputShot& shot) {
            // The reply must be in place before the vote is sent at the end of this scene.
            shot.sessions.answers().setReply(QStringLiteral("vote:post:data"), liveJson(R"({"code":0})"));
            shot.fire("vote:new", kBallot);
            VoteViewController* vote = shot.screen->voteVC();
            vote->voteVCBtnClicked(*vote->optionButton(0));
            vote->voteBtnClicked();
        });
    });
    gallery::add("lumbrix-live/lottery-drawing", [] {
        return liveInputShot([](LiveInputShot& shot) { shot.fire("lottery:start"); });
    });
    gallery::add("lumbrix-live/lottery-winner", [] {
        return liveInputShot([](LiveInputShot& shot) {
            shot.fire("lottery:start");
            // The xid is the viewer's own, so this is the winning case.
            shot.fire("lottery:stop", R"({"result":[{"launch_nickname":"王老师","nickname":"小明","xid":7}]})");
        });
    });
    gallery::add("lumbrix-live/lottery-other-winner", [] {
        return liveInputShot([](LiveInputShot& shot) {
            shot.fire("lottery:start");
            // Same events as above, but xid 9 is not the viewer.
            shot.fire("lottery:stop", R"({"result":[{"launch_nickname":"王老师","nickname":"小红","xid":9}]})");
        });
    });
    gallery::add("lumbrix-live/group-tab-dot", [] {
        return liveInputShot([](LiveInputShot& shot) {
            // The group is created first, with the viewer as a member, because the message that
            // follows refers to it by "g1".
            shot.fire("chat:group:create", R"({"groupid":"g1","ownerid":3,"members":[{"xid":3,"nickname":"王老师"},
                {"xid":7,"nickname":"小明"}]})");
            shot.fire("chat:group:send", R"({"groupid":"g1","msg":"课后来找我","nickname":"王老师","role":"spadmin",
                "time":"0"})");
        });
    });
    return true;
}();

}  // namespace
