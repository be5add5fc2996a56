// The live class's panels as the core's callbacks fill them: the video view
// with a frame and with its placeholder, the chat (public, private and system
// rows with emoticons), questions and answers, and the vote panel with
// choices, an essay, a forced vote's lock and the published shares.
#include "tools/gallery/Gallery.h"

#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/QRWEmojiCollectionView.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include "os/foundation/Clock.h"
#include "os/ui/ViewController.h"

#include <QDateTime>

#include <chrono>
#include <vector>

namespace {

// A 320 x 240 RGB24 picture: colour bars over a grey ramp, as the core delivers it.
std::vector<uint8_t> hvpanelFrame()
{
    constexpr int w = 320, h = 240;
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // Rows are packed without padding, three bytes a pixel, so the frame is 320 * 240 * 3 = 230400
    // bytes.
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows 0 to 159 are bars and the rest is the ramp. x * 7 / w stays within 0 to 6: x =
            // 45 gives 0, x = 46 gives 1 and x = 319 gives 6. With saturation 0 the ramp is pure
            // grey, running from 0 on the left to 254 on the right.
            const QColor c = y < h * 2 / 3 ? bars[x * 7 / w] : QColor::fromHsv(0, 0, x * 255 / w);
            uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            // Red, green, blue in this order; swapping two of them would show at once in the bars.
            p[0] = uint8_t(c.red()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.blue());
        }
    return pixels;
}

// The view is 375 x 281.25, the same 4:3 shape as the frame. renderVideo gets a bare pointer into
// a local vector, which is valid only until this lambda returns.
const bool hvpanelVideoFrame = gallery::add(QStringLiteral("halvic/video-frame"), [] {
    auto* view = new HVPVideoView(os::Rect(0, 0, 375, 281.25));
    const std::vector<uint8_t> frame = hvpanelFrame();
    view->videoStart();
    view->renderVideo(frame.data(), 320, 240, uint32_t(frame.size()), false);
    return gallery::of(view);
});

// Neither videoStart nor renderVideo is called, so the view keeps its placeholder.
const bool hvpanelVideoPlaceholder = gallery::add(QStringLiteral("halvic/video-placeholder"), [] {
    return gallery::of(new HVPVideoView(os::Rect(0, 0, 375, 281.25)));
});

// Gives 19:minute:05 on a fixed day in local time, so the clock shown doesn't depend on when or in
// which time zone the gallery runs. Milliseconds times 1000 make microseconds. The minute has to
// be within 0 to 59, or the QTime is invalid.
int64_t hvpanelStamp(int minute)
{
    return QDateTime(QDate(2026, 12, 19), QTime(19, minute, 5)).toMSecsSinceEpoch() * 1000;
}

// The samples use kind 0 for public, 1 for private and 2 for system rows. The sender's id doubles
// as the chat id, cut to 32 bits. The target fields are left alone, so a private message needs
// them set by the caller.
HVPChatMessage hvpanelChat(int kind, const QString& sender, int64_t senderID, const QString& text, int minute)
{
    HVPChatMessage m;
    m.chatType = kind;
    m.senderName = sender;
    m.senderUserID = senderID;
    m.senderChatID = uint32_t(senderID);
    m.text = text;
    m.receiveTime = hvpanelStamp(minute);
    return m;
}

// Receives one row after another, with minutes rising from 1 to 6, and calls delayDisPlay once
// after the last, before the panel is handed over.
const bool hvpanelChatPanel = gallery::add(QStringLiteral("halvic/chat-panel"), [] {
    auto* panel = new HVPChatView(os::Rect(0, 0, 375, 386));
    panel->receiveMessage(hvpanelChat(0, QStringLiteral("王老师"), 11, QStringLiteral("同学们好，今天讲二次函数【微笑】"), 1));
    panel->receiveMessage(hvpanelChat(0, QStringLiteral("李雷"), 12, QStringLiteral("老师讲得太快了【太快了】"), 2));
    HVPChatMessage toMe = hvpanelChat(1, QStringLiteral("王老师"), 11, QStringLiteral("下课后把作业发给我"), 3);
    toMe.targetUserID = 0;  // the user of this panel (no manager: id 0)
    panel->receiveMessage(toMe);
    // The mirror image of toMe: the sender is now id 0, the panel's own user, and the target is
    // 11. The target's name is given as well, since the row is addressed to someone else.
    HVPChatMessage fromMe = hvpanelChat(1, QString(), 0, QStringLiteral("好的【赞同】【鼓掌】"), 4);
    fromMe.targetUserID = 11;
    fromMe.targetUserName = QStringLiteral("王老师");
    panel->receiveMessage(fromMe);
    panel->receiveMessage(hvpanelChat(2, QString(), 1, QStringLiteral("王老师已开启全体禁言"), 5));
    // Carries an @ mention and a #...# topic, to show how a row with such marks looks.
    panel->receiveMessage(hvpanelChat(0, QStringLiteral("韩梅梅"), 13, QStringLiteral("@李雷 看 #第三题# 的图"), 6));
    panel->delayDisPlay();
    return gallery::of(panel);
});

// Builds a question or an answer. An answer carries the id of its question, which joins the two,
// and gets an id of its own: the answer to "1" is "1-a". A question's answerID stays empty.
HVPQaData hvpanelQa(const QString& id, bool question, const QString& content, const QString& owner, int minute)
{
    HVPQaData r;
    r.questionID = id;
    r.isQuestion = question;
    r.answerID = question ? QString() : id + QStringLiteral("-a");
    r.content = content;
    r.ownerName = owner;
    r.time = hvpanelStamp(minute);
    r.receiveFlag = r.time;
    return r;
}

// Question 1 arrives together with its answer, and question 2 follows in a second call without
// one, so the panel shows both an answered and an open question.
const bool hvpanelQaPanel = gallery::add(QStringLiteral("halvic/qa-panel"), [] {
    auto* panel = new HVPQaView(os::Rect(0, 0, 375, 386));
    panel->receiveQuestion({hvpanelQa("1", true, QStringLiteral("顶点坐标公式怎么记？"), QStringLiteral("李雷"), 1),
                            hvpanelQa("1", false, QStringLiteral("配方以后看括号里的数，取相反数就是横坐标。"),
                                      QStringLiteral("王老师"), 2)});
    panel->receiveQuestion({hvpanelQa("2", true, QStringLiteral("第三题的图能再放一下吗？"), QStringLiteral("韩梅梅"), 3)});
    panel->delayDisPlay();
    return gallery::of(panel);
});

// The text doubles as the ID, so two options of one question must not have the same text. The
// count and the correct mark default to none, as they matter only once results are published.
std::shared_ptr<HVPInvestigationOption> hvpanelOption(const QString& text, bool selected, quint64 users = 0,
                                                      bool correct = false)
{
    auto o = std::make_shared<HVPInvestigationOption>();
    o->ID = text;
    o->content = text;
    o->isSelected = selected;
    o->totalSumOfUsers = users;
    o->isCorrectItem = correct;
    return o;
}

// The samples use type 0 for one choice, 1 for several and 2 for an essay, which has no options.
// Here too the text serves as the ID.
std::shared_ptr<HVPInvestigationQuestion> hvpanelQuestion(quint64 type, const QString& text,
                                                          QList<std::shared_ptr<HVPInvestigationOption>> options,
                                                          quint64 users = 0, quint64 score = 0)
{
    auto q = std::make_shared<HVPInvestigationQuestion>();
    q->ID = text;
    q->content = text;
    q->questionType = type;
    q->options = std::move(options);
    q->totalSumOfUsers = users;
    q->score = score;
    return q;
}

// Wraps questions into a vote. The two flags are independent: forced asks for the lock, and
// published asks for the shares to be shown.
std::shared_ptr<HVPInvestigation> hvpanelVote(const QString& id, const QString& theme, bool forced, bool published,
                                              QList<std::shared_ptr<HVPInvestigationQuestion>> questions)
{
    auto v = std::make_shared<HVPInvestigation>();
    v->ID = id;
    v->theme = theme;
    v->isForce = forced;
    v->isResultPublished = published;
    v->questions = std::move(questions);
    return v;
}

// The background is set to white here because the panel is returned without a canvas behind it.
gallery::Built hvpanelVotePanel(const HVPInvestigationList& votes)
{
    auto* panel = new HVPInvestigationView(os::Rect(0, 0, 375, 420));
    panel->setBackgroundColor(Qt::white);
    panel->receiveVote(votes);
    return gallery::of(panel);
}

// The single-choice question has one option selected and the multiple-choice one has two. A second
// vote without questions makes the list longer than one entry.
const bool hvpanelVoteChoices = gallery::add(QStringLiteral("halvic/vote-choices"), [] {
    return hvpanelVotePanel(
        {hvpanelVote("v1", QStringLiteral("课堂小测"), false, false,
                     {hvpanelQuestion(0, QStringLiteral("抛物线 y=x² 的开口方向"),
                                      {hvpanelOption(QStringLiteral("向上"), true),
                                       hvpanelOption(QStringLiteral("向下"), false)}),
                      hvpanelQuestion(1, QStringLiteral("哪些是二次函数"),
                                      {hvpanelOption(QStringLiteral("y=x²+1"), true),
                                       hvpanelOption(QStringLiteral("y=2x"), false),
                                       hvpanelOption(QStringLiteral("y=(x-1)²"), true)})}),
         hvpanelVote("v2", QStringLiteral("课后反馈"), false, false, {})});
});

// Type 2 with an empty option list, as the answer is free text.
const bool hvpanelVoteEssay = gallery::add(QStringLiteral("halvic/vote-essay"), [] {
    return hvpanelVotePanel({hvpanelVote("v1", QStringLiteral("学习心得"), false, false,
                                         {hvpanelQuestion(2, QStringLiteral("今天最大的收获是什么？"), {})})});
});

// The forced vote comes second, behind an ordinary one, so the entry shows that it takes over
// although it isn't first in the list.
const bool hvpanelVoteForced = gallery::add(QStringLiteral("halvic/vote-forced"), [] {
    return hvpanelVotePanel(
        {hvpanelVote("v1", QStringLiteral("课堂小测"), false, false, {}),
         hvpanelVote("v2", QStringLiteral("随堂签到"), true, false,
                     {hvpanelQuestion(0, QStringLiteral("你在听课吗"),
                                      {hvpanelOption(QStringLiteral("在"), false),
                                       hvpanelOption(QStringLiteral("不在"), false)})})});
});

// 5 and 3 votes add up to the question's 8 users, so the shares are 62.5 and 37.5 percent. The
// last argument, 5, is the question's score and has nothing to do with the 5 votes.
const bool hvpanelVoteShares = gallery::add(QStringLiteral("halvic/vote-shares"), [] {
    return hvpanelVotePanel({hvpanelVote(
        "v1", QStringLiteral("课堂小测"), false, true,
        {hvpanelQuestion(0, QStringLiteral("抛物线 y=x² 的开口方向"),
                         {hvpanelOption(QStringLiteral("向上"), false, 5, true),
                          hvpanelOption(QStringLiteral("向下"), false, 3)},
                         8, 5)})});
});

}  // namespace

namespace {

// The chat bar under its panel with the recipient list open and the
// emoticon keyboard where the system keyboard would be.
class HvpanelBarScreen : public os::ViewController {
public:
    // Only stores the mode; the views are built in viewDidLoad, once the controller's view exists.
    explicit HvpanelBarScreen(bool chatMode) : chatMode_(chatMode) {}
    void viewDidLoad() override
    {
        os::View* root = view();
        root->setFrame(os::Rect(0, 0, 375, 667));
        root->setBackgroundColor(Qt::white);
        // Stacked from the bottom of a 667 high screen: the keyboard is 216 high and starts at
        // 451, the bar is 52 high and starts at 399, and the chat fills the 399 above it. A change
        // to one height has to be carried into the others.
        if (chatMode_) {
            auto* chat = new HVPChatView(os::Rect(0, 0, 375, 399));
            root->addSubview(chat);
            // The bar gets the panel it serves and null for the other one, and the last argument
            // has to match: true with a chat, false with questions and answers.
            auto* bar = new HVPChatInputToolView(this, chat, nullptr, true);
            root->addSubview(bar);
            HVPUserInfo li{12, QStringLiteral("李雷"), 12, 0};
            HVPUserInfo han{13, QStringLiteral("韩梅梅"), 13, 0};
            bar->setUserList({li, han});
            bar->inputTextView()->setText(QStringLiteral("老师好【微笑】"));
            auto* keyboard = new QRWEmojiCollectionView(os::Rect(0, 451, 375, 216), QStringLiteral("text2file"));
            root->addSubview(keyboard);
            bar->setFrame(os::Rect(0, 451 - 52, 375, 52));
            // The list is opened first and placed afterwards. Being 150 high, it starts at 451 -
            // 52 - 150 = 249 and ends exactly at the top of the bar.
            bar->showUserList();
            bar->userlistView()->setFrame(os::Rect(0, 451 - 52 - 150, 80, 150));
        } else {
            // 615 high, which leaves 667 - 615 = 52 at the bottom for the bar. No keyboard is open
            // here, so the bar isn't moved up.
            auto* qa = new HVPQaView(os::Rect(0, 0, 375, 615));
            root->addSubview(qa);
            auto* bar = new HVPChatInputToolView(this, nullptr, qa, false);
            root->addSubview(bar);
            bar->inputTextView()->setText(QStringLiteral("第三题的图能再放一下吗？"));
        }
    }

private:
    // Set once in the constructor and read in viewDidLoad, so changing it after the view has
    // loaded would have no effect.
    bool chatMode_;
};

const bool hvpanelChatBar = gallery::add(QStringLiteral("halvic/chat-bar-recipients-emoticons"),
                                         [] { return gallery::ofController(new HvpanelBarScreen(true)); });
const bool hvpanelQuestionBar = gallery::add(QStringLiteral("halvic/question-bar"),
                                             [] { return gallery::ofController(new HvpanelBarScreen(false)); });

}  // namespace
