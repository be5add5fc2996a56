// The live-class screen once joined, on each of its tabs: the video with a
// frame over the chat (public, private and system rows with emoticons), the
// questions and answers, and the document tab without input bars.
#include "tools/gallery/Gallery.h"

#include "Controllers/Live/TLHVPLiveController.h"
#include "halvic/sdk/live/HVPPlayerManager.h"

#include <QDateTime>

#include <vector>

namespace {

// A 320 x 240 RGB24 picture: a sky over a green field with a sun.
std::vector<uint8_t> hvscreenFrame()
{
    constexpr int w = 320, h = 240;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool sun = (x - 250) * (x - 250) + (y - 50) * (y - 50) < 900;
            const QColor c = sun ? QColor(255, 214, 64) : y < 150 ? QColor(110, 170, 235 - y / 3) : QColor(70, 150 - y / 8, 60);
            uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(c.red()), p[1] = uint8_t(c.green()), p[2] = uint8_t(c.blue());
        }
    return pixels;
}

int64_t hvscreenStamp(int minute)
{
    return QDateTime(QDate(2026, 12, 19), QTime(19, minute, 5)).toMSecsSinceEpoch() * 1000;
}

HVPChatMessage hvscreenChat(int kind, const QString& sender, int64_t senderID, const QString& text, int minute)
{
    HVPChatMessage m;
    m.chatType = kind;
    m.senderName = sender;
    m.senderUserID = senderID;
    m.senderChatID = uint32_t(senderID);
    m.text = text;
    m.receiveTime = hvscreenStamp(minute);
    return m;
}

HVPQaData hvscreenQa(const QString& id, bool question, const QString& content, const QString& owner, int minute)
{
    HVPQaData r;
    r.questionID = id;
    r.isQuestion = question;
    r.answerID = question ? QString() : id + QStringLiteral("-a");
    r.content = content;
    r.ownerName = owner;
    r.time = hvscreenStamp(minute);
    r.receiveFlag = r.time;
    return r;
}

// The screen as the manager leaves it after a successful join (result 6),
// its panels fed as the core's callbacks feed them, on tab `tab`.
gallery::Built hvscreenJoined(int tab)
{
    // No ticket: the join is refused at once and no pre-flight runs.
    auto* screen = new TLHVPLiveController(QVariantMap{});
    screen->view();
    screen->managerDelegate()->didReceiveSelfJoinResult(HVPPlayerManager::sharedManager(), 6);

    const std::vector<uint8_t> frame = hvscreenFrame();
    screen->videoView()->videoStart();
    screen->videoView()->renderVideo(frame.data(), 320, 240, uint32_t(frame.size()), false);

    HVPChatView* chat = screen->chatView();
    chat->receiveMessage(hvscreenChat(0, QStringLiteral("王老师"), 11, QStringLiteral("同学们好，今天讲二次函数【微笑】"), 1));
    chat->receiveMessage(hvscreenChat(0, QStringLiteral("李雷"), 12, QStringLiteral("老师讲得太快了【太快了】"), 2));
    HVPChatMessage toMe = hvscreenChat(1, QStringLiteral("王老师"), 11, QStringLiteral("下课后把作业发给我"), 3);
    toMe.targetUserID = 0;
    chat->receiveMessage(toMe);
    chat->receiveMessage(hvscreenChat(2, QString(), 1, QStringLiteral("王老师已开启全体禁言"), 4));
    chat->delayDisPlay();

    HVPQaView* qa = screen->qaView();
    qa->receiveQuestion({hvscreenQa("1", true, QStringLiteral("顶点坐标公式怎么记？"), QStringLiteral("李雷"), 1),
                         hvscreenQa("1", false, QStringLiteral("配方以后看括号里的数，取相反数就是横坐标。"),
                                    QStringLiteral("王老师"), 2)});
    qa->delayDisPlay();

    gallery::Built built = gallery::ofController(screen);
    screen->slideSwitch()->selectPage(tab, false);
    screen->view()->layoutIfNeeded();
    return built;
}

const bool hvscreenChatTab = gallery::add(QStringLiteral("halvic/live-screen-chat"), [] { return hvscreenJoined(0); });
const bool hvscreenQaTab = gallery::add(QStringLiteral("halvic/live-screen-qa"), [] { return hvscreenJoined(1); });
const bool hvscreenDocTab = gallery::add(QStringLiteral("halvic/live-screen-doc"), [] { return hvscreenJoined(2); });

}  // namespace
