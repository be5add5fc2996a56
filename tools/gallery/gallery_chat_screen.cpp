#include "tools/gallery/Gallery.h"

#include "ChatKit/QVMessageTableViewController.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "os/ui/Animation.h"
#include "os/ui/Keyboard.h"

#include <QDateTime>

namespace {

// A kit chat screen with a short conversation, as a chat screen subclass
// shows it once it has appeared.
QVMessageTableViewController* chatScreen() {
    auto* screen = new QVMessageTableViewController;
    screen->loadViewIfNeeded();
    screen->view()->setFrame(os::Rect(0, 0, 375, 667));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1767258000);
    auto hello = QVMessage::initWithText(QStringLiteral("老师好，今天的作业在哪里看？"), QStringLiteral("Ann"), at);
    hello->setBubbleMessageType(QVBubbleMessageTypeReceiving);
    screen->addMessage(hello);
    auto answer = QVMessage::initWithText(QStringLiteral("在课程页的“作业”里，第三节。"), QStringLiteral("Me"),
                                          at.addSecs(60));
    answer->setBubbleMessageType(QVBubbleMessageTypeSending);
    screen->addMessage(answer);
    return screen;
}

// Two lines typed: the bar has grown by a line.
const bool typedEntry = gallery::add(QStringLiteral("chatkit/chat-screen-two-typed-lines"), [] {
    const os::AnimationsEnabledScope noAnimations(false);
    QVMessageTableViewController* screen = chatScreen();
    gallery::Built built = gallery::ofController(screen);
    QVMessageTextView* text = screen->messageInputView()->inputTextView();
    text->becomeFirstResponder();
    text->insertText(QStringLiteral("好的，谢谢老师！\n我晚上就交。"));
    text->resignFirstResponder();
    return built;
});

// Voice mode: the talk button in the text view's place.
const bool voiceEntry = gallery::add(QStringLiteral("chatkit/chat-screen-voice-mode"), [] {
    const os::AnimationsEnabledScope noAnimations(false);
    QVMessageTableViewController* screen = chatScreen();
    gallery::Built built = gallery::ofController(screen);
    QVMessageInputView* bar = screen->messageInputView();
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    return built;
});

// Recording: the talk button held, the indicator over the screen.
const bool recordingEntry = gallery::add(QStringLiteral("chatkit/chat-screen-recording"), [] {
    const os::AnimationsEnabledScope noAnimations(false);
    QVMessageTableViewController* screen = chatScreen();
    gallery::Built built = gallery::ofController(screen);
    QVMessageInputView* bar = screen->messageInputView();
    bar->messageStyleButtonClicked(bar->voiceChangeButton());
    bar->holdDownButton()->setHighlighted(true);
    auto* hud = new QVVoiceRecordHUD();
    hud->startRecordingHUDAtView(screen->view());
    hud->setPeakPower(0.6);
    return built;
});

}  // namespace
