// The Lumbrix SDK's room page at the provider the settings name: the live
// class's page and the recorded class's, each in its slide container at the
// top of a page presented over the tabs, loaded, verified and drawn.
#include "app/walk/Walk.h"

#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ViewController.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace walk {
namespace {

// A page with the slide container at its top, under the bar, the room page in it.
class RoomPageHost : public os::ViewController {
public:
    RoomPageHost(QString token, bool playback) : m_token(std::move(token)), m_playback(playback) {}

    void viewDidLoad() override {
        os::ViewController::viewDidLoad();
        setTitle(m_playback ? QStringLiteral("回放课堂") : QStringLiteral("直播课堂"));
        auto* slides = new os::View({0, 0, 375, 375 * 0.75});
        view()->addSubview(slides);
        m_room = new LumbrixWebView(slides, {{QStringLiteral("LumbrixIsPlayback"), m_playback}});
        m_room->setPlayer(nullptr);
        QObject::connect(m_room, &LumbrixWebView::verified, m_room, [this](bool matches) { m_verified = matches; });
        m_room->start(m_playback ? LumbrixUrlManager::getPlaybackApi(m_token) : LumbrixUrlManager::getLiveApi(m_token));
    }
    // Verified, and its page drawn (not one flat colour).
    bool shown() const {
        return m_verified && m_room && m_room->webView() && !isBlank(m_room->webView()->grab().toImage());
    }

private:
    QString m_token;
    bool m_playback;
    QPointer<LumbrixWebView> m_room;
    bool m_verified = false;
};

WalkStep roomPageStep(Walk& walk, const QString& token, bool playback) {
    auto host = std::make_shared<QPointer<RoomPageHost>>();
    return {
        .picture = playback ? QStringLiteral("lumbrix-playback-room") : QStringLiteral("lumbrix-live-room"),
        .caption = playback ? QStringLiteral("the Lumbrix room page of a recorded class")
                            : QStringLiteral("the Lumbrix room page of a live class"),
        .action =
            [&walk, host, token, playback] {
                auto* page = new RoomPageHost(token, playback);
                *host = page;
                walk.frontmost()->presentViewController(new os::NavigationController(page), false);
            },
        .screen = QStringLiteral("the provider's room page, loaded, verified and drawn"),
        .reached = [host] { return *host && (*host)->shown(); },
        .then =
            [&walk, host] {
                if (*host)
                    (*host)->navigationController()->dismissViewControllerAnimated(false);
                walk.settle();
            },
        .messageFails = true,
    };
}

QList<WalkStep> lumbrixSteps(Walk& walk) {
    return {roomPageStep(walk, QStringLiteral("demo-live"), false), roomPageStep(walk, QStringLiteral("demo-playback"), true)};
}

const bool kLumbrixRoomAdded = addStage(2100, QStringLiteral("Lumbrix room pages"), lumbrixSteps);

}  // namespace
}  // namespace walk
