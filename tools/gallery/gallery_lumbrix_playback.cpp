/*
 * Registers gallery pictures of the recorded-class screen, driven by a scripted session. Each
 * builder allocates a scene, replays a fixed run of session events through play(), brings the
 * screen into the wanted state and returns built(), which hands over the view together with the
 * scene that owns it. The reachability override and the animation switch are process-wide, so a
 * scene sets them before its screen exists and gives them up as it is destroyed.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "os/net/Reachability.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/StatusBar.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include <QJsonDocument>

#include <memory>

namespace {

// The recorded-class screen over a scripted session; going, it takes the
// session with it and turns the screen back to portrait on Wi-Fi.
class PlaybackScene : public QObject {
public:
    PlaybackScene() {
        // Set before the screen is made, so that from its construction on the screen meets the
        // override and not the machine's real connection.
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        screen_ = new LumbrixPlaybackViewController;
        screen_->setParent(this);
        screen_->setPlaybackID(QStringLiteral("rec-1002"));
    }
    ~PlaybackScene() override {
        // Not left to the parent link: QObject frees its children after the members are gone, and
        // the screen would then outlive sessions_. If the screen has already gone, the QPointer
        // holds null and the delete does nothing.
        delete screen_.data();
        os::StatusBar::shared().reset();
        os::net::Reachability::shared().setOverride(std::nullopt);
    }
    LumbrixPlaybackViewController* screen() const { return screen_; }
    ScriptedLumbrixSession* session() const { return sessions_.session(); }

    // Shown, then a class in its second chapter, an hour in.
    void play() {
        screen_->beginAppearanceTransition(true, false);
        screen_->endAppearanceTransition();
        ScriptedLumbrixSession* s = session();
        s->fire(QStringLiteral("camera:show"));
        s->fire(QStringLiteral("live:info"), packet(R"({"duration": 5400, "title": "Recorded algebra", "views": 128,
            "liveid": "rec-1002", "album": [
              {"id": "rec-1001", "access_token": "t1", "title": "Lines", "duration": 3600},
              {"id": "rec-1002", "access_token": "t2", "title": "Planes", "duration": 5400}]})"));
        s->fire(QStringLiteral("live:chapter:list"), packet(R"([
            {"course": "Points and lines", "page": "1", "starttime": 0},
            {"course": "Planes through a line", "page": "2", "starttime": 1800},
            {"course": "Solids", "page": "3", "starttime": 4200}])"));
        s->fire(QStringLiteral("live:message:append"), packet(R"([
            {"nickname": "Ana", "message": "hello", "starttime": 12, "role": "user"}])"));
        s->fire(QStringLiteral("vod:start"));
        s->fire(QStringLiteral("play"));
        // 3725.4 seconds is 1 h 2 min 5 s: past the second chapter's start at 1800, short of the
        // third's at 4200 and inside the class's 5400.
        s->fire(QStringLiteral("live:duration"), 3725.4);
        screen_->view()->layoutIfNeeded();
    }
    gallery::Built built() {
        gallery::Built result;
        result.view = screen_->view();
        // The result owns the scene from here on, so a scene must come from new and must not be
        // deleted by its builder.
        result.owner.reset(this);
        return result;
    }

private:
    // An object becomes a variant map and an array a variant list; text that fails to parse gives
    // an invalid variant without an error.
    static QVariant packet(const char* json) { return QJsonDocument::fromJson(json).toVariant(); }

    ScriptedLumbrixSessions sessions_;
    QPointer<LumbrixPlaybackViewController> screen_;
    // Being the last member, it is constructed just before the constructor's body and destroyed
    // just after the destructor's, so animations stay off while the screen is made, driven and
    // deleted.
    os::AnimationsEnabledScope noAnimations_{false};
};

const bool playbackPortrait = gallery::add(QStringLiteral("lumbrix-playback/portrait-playing-chapter"), [] {
    auto* scene = new PlaybackScene;
    scene->play();
    return scene->built();
});

const bool playbackLandscape = gallery::add(QStringLiteral("lumbrix-playback/landscape"), [] {
    auto* scene = new PlaybackScene;
    scene->play();
    scene->screen()->orientationLandscape();
    return scene->built();
});

const bool playbackFullScreenSlides = gallery::add(QStringLiteral("lumbrix-playback/full-screen-slides"), [] {
    auto* scene = new PlaybackScene;
    scene->play();
    // value(0) gives null for a view without recognizers; the handler is then skipped and the
    // picture stays as play() left it.
    os::GestureRecognizer* tap = scene->screen()->pptView()->gestureRecognizers().value(0);
    if (tap)
        scene->screen()->pptDoubleTapGR(*tap);
    return scene->built();
});

const bool playbackFullScreenCamera = gallery::add(QStringLiteral("lumbrix-playback/full-screen-camera"), [] {
    auto* scene = new PlaybackScene;
    scene->play();
    os::GestureRecognizer* tap = scene->screen()->cameraView()->gestureRecognizers().value(0);
    if (tap)
        scene->screen()->tap(*tap);
    return scene->built();
});

const bool playbackCellularAlert = gallery::add(QStringLiteral("lumbrix-playback/cellular-alert"), [] {
    auto* scene = new PlaybackScene;
    // Has to follow the constructor, which sets Wi-Fi, and precede play(), so that the events
    // arrive on a cellular connection.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWWAN);
    scene->play();
    if (os::Button* download = scene->screen()->downloadBtn())
        download->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    // The alert is a controller of its own, presented over the screen, so it is laid out
    // separately; without one there is nothing to do.
    if (os::ViewController* alert = scene->screen()->presentedViewController())
        alert->view()->layoutIfNeeded();
    return scene->built();
});

}  // namespace
