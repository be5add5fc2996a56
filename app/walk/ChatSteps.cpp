// The chat screens (logged in), from the teacher's conversation that the
// messages tab opened on its history: a text, a picture and a voice go out and the
// teacher answers each, and the talk button shows its recording HUD where
// the machine has a sound input; then a course group with its names, jump button
// and share menu, a service account's list, the older generation's group,
// and a chat while the school has IM switched off.
#include "app/walk/Walk.h"

#include "ChatKit/QVMessageInputView.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/Button.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Permissions.h"
#include "os/ui/TabBarController.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace walk {
namespace {

// The number by which the IM-off step finds its chat in the local store. Only a conversation
// already stored there can be opened.
const QString kTeacherConversation = QStringLiteral("conv-3-7");

// The stored conversation of that number, or of that type.
std::shared_ptr<TLConversation> storedConversation(const QString& convNo, const QString& type = {}) {
    // The list itself may be null, and that ends in the same failure as a list without a match. No
    // return follows the call to fail, so this function relies on fail not returning.
    const auto all = TLIMDBManager::sharedManager()->selectConversations();
    // An empty argument is left out of the comparison, otherwise it would match a conversation
    // whose own field is empty. With convNo empty and type "course", the first course conversation
    // in the list is returned, whatever its number.
    if (all)
        for (const auto& conversation : *all)
            if ((!convNo.isEmpty() && conversation->convNo == convNo) || (!type.isEmpty() && conversation->type == type))
                return conversation;
    fail(QStringLiteral("chat: no stored conversation %1").arg(convNo.isEmpty() ? type : convNo));
}

// Both halves count: a page whose view is not loaded yet is not settled, even if it reports no
// loading.
bool settledOn(TLChatViewController* page) { return page->isViewLoaded() && !page->isLoading(); }

// Compares the whole text, so the sent "老师，作业改好了" does not pass for the answer "收到：老师，作业改好了".
bool hasRow(TLChatViewController* page, const QString& text) {
    for (const auto& row : page->messages())
        if (row->text() == text)
            return true;
    return false;
}

// The steps depend on their order through the shared Pages: the first one finds the teacher's
// chat, the next two work on that same page, and the later ones each open their own through
// openOn. The lambdas keep a reference to walk, which therefore has to outlive the returned list.
QList<WalkStep> chatSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLChatViewController* chat = nullptr;
    };
    // The steps run after this function has returned, so each lambda holds its own copy of this
    // pointer and the struct lives as long as the last of them.
    auto pages = std::make_shared<Pages>();
    // Replaces pages->chat as well as pushing the page, because the conditions and closing actions
    // of a step read the current chat from there.
    auto openOn = [&walk, pages](TLChatViewController* page) {
        pages->explore = walk.exploreStack(QStringLiteral("chat"));
        pages->chat = page;
        pages->explore->pushViewController(page, false);
    };
    // Needs pages->explore, set by the first step or by openOn. It leaves pages->chat as it was,
    // so a later step has to open its own page before reading it.
    auto back = [&walk, pages] { walk.popToRoot(pages->explore); };
    return {
        {
            // The teacher's chat, opened from its row by the messages tab's steps.
            .action =
                [&walk, pages] {
                    // Takes the stack of the selected tab as it stands, since the chat is already
                    // open on it and has to stay there.
                    auto* bar = walk.tabs(QStringLiteral("chat"));
                    pages->explore = dynamic_cast<os::NavigationController*>(bar->selectedViewController());
                    // Without a navigation stack the chat becomes null too, so the one check below
                    // covers a wrong tab and a wrong page on top.
                    pages->chat = pages->explore ? Walk::topOf<TLChatViewController>(pages->explore) : nullptr;
                    if (!pages->chat)
                        fail(QStringLiteral("chat: the teacher's chat is not open"));
                },
        },
        {
            .picture = QStringLiteral("chat-answered"),
            .caption = QStringLiteral("a text, a picture and a voice sent, each answered by the teacher"),
            .action =
                [pages] {
                    TLChatViewController* chat = pages->chat;
                    const QDateTime now = QDateTime::currentDateTime();
                    // The condition below waits for this text with "收到：" before it, so the two
                    // strings have to be changed together.
                    chat->didSendText(QStringLiteral("老师，作业改好了"), chat->messageSender(), now);
                    // The picture is drawn in memory, 800 by 600 in one colour, so the step needs
                    // no image file.
                    QImage picture(800, 600, QImage::Format_RGB32);
                    picture.fill(QColor(60, 120, 180));
                    chat->didSendPhoto(os::Image(picture), chat->messageSender(), now);
                    // The history's voice, as if it had been recorded here.
                    for (const auto& row : chat->messages()) {
                        // Only a voice whose file is on disk can be copied. If the history has
                        // none, this step sends no voice and brings no "收到语音" answer for the
                        // condition below to find.
                        if (row->messageMediaType() != QVMessageMediaTypeVoice || !QFileInfo::exists(row->voicePath()))
                            continue;
                        const QString take = QFileInfo(row->voicePath()).dir().filePath(QStringLiteral("walk-take.mp3"));
                        // QFile::copy does not overwrite: a take left by an earlier walk would
                        // make it fail, so that file goes first. Sending a copy leaves the
                        // history's own file in place.
                        QFile::remove(take);
                        QFile::copy(row->voicePath(), take);
                        chat->didSendVoice(take, QStringLiteral("3.000000"), chat->messageSender(), now);
                        // One voice is enough; without this, each further voice in the history
                        // would be sent as well.
                        break;
                    }
                },
            .screen = QStringLiteral("the teacher's three answers"),
            .reached =
                [pages] {
                    // The answers may come in any order, but all three have to be there before the
                    // picture is taken.
                    return hasRow(pages->chat, QStringLiteral("收到：老师，作业改好了")) &&
                           hasRow(pages->chat, QStringLiteral("收到图片")) && hasRow(pages->chat, QStringLiteral("收到语音"));
                },
            .messageFails = true,
        },
        {
            .picture = QStringLiteral("chat-recording"),
            .caption = QStringLiteral("holding the talk button: the recording HUD"),
            .action = [pages] { pages->chat->messageInputView()->holdDownButtonTouchDown(); },
            .screen = QStringLiteral("the recording HUD"),
            .reached =
                [pages] {
                    // The HUD can still be null or hidden when the recording begins, so both the
                    // input view's state and a visible HUD are required.
                    const QVVoiceRecordHUD* hud = pages->chat->voiceRecordHUD();
                    return pages->chat->messageInputView()->isRecording() && hud && !hud->hidden();
                },
            .then =
                [pages, back] {
                    // Dragged off the button: the take is dropped.
                    pages->chat->messageInputView()->holdDownButtonTouchUpOutside();
                    // The take is ended before its page is popped. The next step pops once more,
                    // because this one, with its closing action, does not run where there is no
                    // sound input.
                    back();
                },
            .settles = false,
            // Only where the machine has a sound input (the walk test's daemon).
            .applies =
                [] {
                    return os::Permissions::current().authorizationStatus(os::PermissionKind::Microphone) ==
                           os::AuthorizationStatus::Authorized;
                },
        },
        {
            .action = back,
        },
        {
            .picture = QStringLiteral("chat-course-group"),
            .caption = QStringLiteral("a course group: sender names, the jump button and the share menu"),
            .action =
                [openOn] {
                    // No number is given, so the first stored conversation of the type "course" is
                    // opened.
                    openOn(new TLChatViewController(storedConversation({}, QStringLiteral("course"))));
                },
            .screen = QStringLiteral("the course group with its share menu"),
            .reached =
                [pages] {
                    if (!settledOn(pages->chat) || !pages->chat->hasConversationNo())
                        return false;
                    // The menu can only be asked for once the page has settled, which is why this
                    // condition opens it. The check keeps a repeated call from triggering the
                    // action again when the menu already exists.
                    if (!pages->chat->shareMenuViewIfMade())
                        pages->chat->didSelectedMultipleMediaAction();
                    return true;
                },
            .then = back,
        },
        {
            .picture = QStringLiteral("chat-service"),
            .caption = QStringLiteral("a service account's read-only list"),
            .action =
                [openOn] {
                    // The account is filled in by hand instead of being looked up, and the page is
                    // opened on it without a stored conversation. The condition below therefore
                    // does not ask for a conversation number, unlike the group steps.
                    auto app = std::make_shared<TLSchoolAppData>();
                    app->appIdentifierid = QStringLiteral("1");
                    app->code = QStringLiteral("global");
                    app->name = QStringLiteral("网校公告");
                    openOn(new TLChatViewController(app));
                },
            .screen = QStringLiteral("the announcements"),
            .reached = [pages] { return settledOn(pages->chat); },
            .then = back,
        },
        {
            .picture = QStringLiteral("chat-older-group"),
            .caption = QStringLiteral("older generation: a classroom group"),
            .action =
                [openOn] {
                    openOn(new V9TLChatViewController(storedConversation({}, QStringLiteral("classroom"))));
                },
            .screen = QStringLiteral("the classroom group"),
            .reached = [pages] { return settledOn(pages->chat) && pages->chat->hasConversationNo(); },
            .then = back,
        },
        {
            .picture = QStringLiteral("chat-im-off"),
            .caption = QStringLiteral("IM switched off: a tap on the input bar explains"),
            .action =
                [openOn, pages] {
                    // Switched off before the page is made, so the page meets this state from its
                    // start. The setting is shared by the whole app and stays off until the
                    // closing action.
                    TLConfig::sharedConfig()->setIMEnabled(false);
                    openOn(new TLChatViewController(storedConversation(kTeacherConversation)));
                },
            .screen = QStringLiteral("the notice over the input bar"),
            .reached =
                [pages] {
                    if (!settledOn(pages->chat) || !pages->chat->imOffCover())
                        return false;
                    // The tap has to wait for the cover to exist, so it is sent from the
                    // condition, which then reports success in the same call.
                    pages->chat->imOffCover()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
                    return true;
                },
            .then =
                [back] {
                    // Has to be undone here, or every chat opened later, such as the one in the
                    // contacts steps, would still find IM switched off.
                    TLConfig::sharedConfig()->setIMEnabled(true);
                    back();
                },
            .settles = false,
        },
    };
}

}  // namespace

// The initialiser registers the stage before main starts; the constant only gives the call a place
// to stand. The stage has to come after the messages tab's steps, as its first step fails unless
// they left the teacher's chat open.
const bool kChatAdded = addStage(1250, QStringLiteral("chat"), chatSteps);

}  // namespace walk
