// The own live classroom: the test pattern with the controls, full screen,
// the room chat with its join line, roles and announcement bar, and the
// announcement list.
#include "app/walk/LiveRoomSteps.h"

#include "ChatKit/QVMessage.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/TLLiveChatViewController.h"
#include "Controllers/Live/TLLiveMediaControl.h"
#include "Controllers/Live/TLLiveNoticeTableViewController.h"
#include "Controllers/Live/TLLiveNoticeView.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "os/media/MediaPlayer.h"
#include "os/media/MediaPlayerView.h"
#include "Helpers/TLTools.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"

#include <QImage>
#include <QPointer>

namespace walk {
namespace {

// A null classroom, a missing player or view, and a view without frames all count as "not yet".
// The image is fetched only after a frame has been shown, and a blank one does not count.
bool showsPattern(TLLiveViewController* classroom) {
    os::MediaPlayer* player = classroom ? classroom->player() : nullptr;
    if (!player || !player->view() || player->view()->framesShown() == 0)
        return false;
    return !isBlank(player->view()->frameImage());
}

// The chat is ready when the announcement bar is visible and the messages hold both a join line
// and one with a role. A single look must find all three.
bool chatIsLively(TLLiveViewController* classroom) {
    TLLiveChatViewController* chat = classroom ? classroom->chatViewController() : nullptr;
    if (!chat || !chat->noticeView() || chat->noticeView()->hidden())
        return false;
    bool joined = false;
    bool teacher = false;
    // The flags add up over the whole list, so the order does not matter: a join line in first
    // place and a role in fifth will do. Role type 0 counts as no role.
    for (const QVMessagePtr& message : chat->messages()) {
        // Only the end of the line is compared, so whatever stands before it may vary.
        joined |= message->text().endsWith(QStringLiteral("加入直播教室"));
        teacher |= message->roleType() != 0;
    }
    return joined && teacher;
}

}  // namespace

QList<WalkStep> liveRoomSteps(Walk& walk, os::NavigationController* navigation) {
    (void)walk;
    // The classroom is looked up afresh at each use and not kept. While another page is on top the
    // result is null: the actions then do nothing and the checks stay false.
    const auto classroom = [navigation] { return Walk::topOf<TLLiveViewController>(navigation); };
    return {
        {.picture = QStringLiteral("live-classroom"),
         .caption = QStringLiteral("the running lesson's classroom playing the room's test pattern, controls shown"),
         .action = [classroom] {
             if (TLLiveViewController* c = classroom())
                 c->onClickMediaControl();
         },
         .screen = QStringLiteral("the classroom with a frame of the room stream"),
         .reached = [classroom] { return showsPattern(classroom()); },
         .settles = false},
        {.picture = QStringLiteral("live-fullscreen"),
         .caption = QStringLiteral("the class video in full screen"),
         .action = [classroom] {
             if (TLLiveViewController* c = classroom())
                 c->onClickFullScreen();
         },
         .screen = QStringLiteral("the classroom in full screen"),
         .reached = [classroom] { return classroom() && classroom()->isFullscreen(); },
         .then = [classroom] {
             // Back is pressed only while the video is in full screen, because the classroom
             // itself has to stay open for the chat and announcement steps.
             if (TLLiveViewController* c = classroom(); c && c->isFullscreen())
                 c->onClickBack();
         },
         .settles = false},
        {.picture = QStringLiteral("live-room-chat"),
         .caption = QStringLiteral("the room chat: a member's join line, the teacher's text with its role, the announcement bar"),
         .screen = QStringLiteral("the room chat with its join line, a role label and the announcement bar"),
         .reached = [classroom] { return chatIsLively(classroom()); },
         .settles = false},
        {.picture = QStringLiteral("live-announcements"),
         .caption = QStringLiteral("the room's announcements, the newest at the bottom"),
         .action = [classroom] {
             if (TLLiveViewController* c = classroom())
                 c->onClickNotice();
         },
         .screen = QStringLiteral("the announcement list with its rows"),
         .reached = [navigation] {
             auto* list = Walk::topOf<TLLiveNoticeTableViewController>(navigation);
             // The list may open before its rows arrive, so an empty one is not accepted.
             return list && !list->noticeArray().isEmpty();
         },
         .then = [navigation] {
             // The pop happens only with the list on top; otherwise it would take away the
             // classroom, which the caller removes itself.
             if (Walk::topOf<TLLiveNoticeTableViewController>(navigation))
                 navigation->popViewControllerAnimated(false);
         }},
    };
}

}  // namespace walk
