/*
 * Registers pictures of chat rows: the message kinds as sent and as received, role labels, cards
 * and the long-press menu. Message lists are built as Row values, which column() turns into cells
 * stacked on one canvas. Clock, locale and time zone are process-wide, so a FixedAfternoon has to
 * exist before the first message is dated and until the rows are laid out. rowsOf() and menu() see
 * to that, and the list builders are meant to run inside them.
 */
#include "tools/gallery/Gallery.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessage.h"
#include "ChatKit/QVMessageTableViewCell.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Window.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

// Rows dated against one fixed afternoon in Shanghai, in Chinese, so that
// the badges read the same in every run; the app's clock, locale and zone
// come back afterwards.
class FixedAfternoon {
public:
    // Whether the clock was manual is noted before it is switched, since afterwards the answer
    // would always be yes.
    FixedAfternoon() : m_wasManual(os::clock::isManual()) {
        os::clock::useManualClock();
        // The time carries its own +08:00 offset, so the instant is the same whatever zone the
        // machine is in: 15:30 in Shanghai, 07:30 UTC.
        os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(
            QDateTime::fromString(QStringLiteral("2024-04-03T15:30:00+08:00"), Qt::ISODate).toSecsSinceEpoch())));
        os::locale::setCurrent(QLocale(QLocale::Chinese, QLocale::China));
        os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    }
    ~FixedAfternoon() {
        // An empty optional removes the override; a locale or zone set by someone else before the
        // object was made is not brought back.
        os::locale::setCurrent(std::nullopt);
        os::locale::setTimeZone(std::nullopt);
        // A clock that was already manual stays manual, and keeps the time set here.
        if (!m_wasManual)
            os::clock::useSystemClock();
    }
    // A copy would undo the settings twice, the first time while the other object still needs
    // them.
    FixedAfternoon(const FixedAfternoon&) = delete;
    FixedAfternoon& operator=(const FixedAfternoon&) = delete;

private:
    bool m_wasManual;
};

// Counts back from the overridden wall clock, so it gives fixed dates only while a FixedAfternoon
// is alive.
QDateTime minutesAgo(int minutes) {
    return os::locale::wallDateTime().addSecs(-60 * minutes);
}

// A small landscape: sky, hills and a sun.
os::Image landscape(int width, int height) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    QPainter painter(&pixels);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(120, 180, 240));
    sky.setColorAt(1, QColor(220, 236, 250));
    painter.fillRect(pixels.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 200, 60));
    painter.drawEllipse(QPointF(width * 0.75, height * 0.3), height * 0.12, height * 0.12);
    painter.setBrush(QColor(70, 150, 90));
    // Each hill is the top of an ellipse that reaches past the edges and is clipped by the image.
    // At 400 by 200 this one spans x -80 to 280 and y 120 to 280, so just its upper half shows.
    painter.drawEllipse(QRectF(-width * 0.2, height * 0.6, width * 0.9, height * 0.8));
    painter.setBrush(QColor(50, 120, 70));
    painter.drawEllipse(QRectF(width * 0.4, height * 0.65, width * 0.9, height * 0.8));
    painter.end();
    return os::Image(pixels);
}

// A round smiling face, written as a file the emotion bubble reads.
QString writeEmotion(const QTemporaryDir& folder) {
    QImage pixels(120, 120, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing them first leaves the area round the face
    // transparent.
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 204, 77));
    painter.drawEllipse(QRectF(6, 6, 108, 108));
    painter.setBrush(QColor(102, 69, 0));
    painter.drawEllipse(QRectF(38, 40, 12, 18));
    painter.drawEllipse(QRectF(70, 40, 12, 18));
    painter.setPen(QPen(QColor(102, 69, 0), 7, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counterclockwise from three o'clock: 140 degrees from
    // 200 to 340 pass through the bottom of the circle, which gives the smile.
    painter.drawArc(QRectF(32, 42, 56, 48), 200 * 16, 140 * 16);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("smile.png"));
    pixels.save(path, "PNG");
    // The path is good only as long as the caller's temporary folder exists.
    return path;
}

// One line of a picture: the message, whether its time badge is drawn, and an optional step to run
// on it afterwards. The badge flag affects the height, so it has to be the same wherever the row
// is measured or configured.
struct Row {
    QVMessagePtr message;
    bool timestamp = false;
    // Runs once the cell shows the message (the sending indicator).
    std::function<void(QVMessage&)> shown;
};

// The rows stacked as the chat table shows them, on its grey.
os::View* column(const std::vector<Row>& rows) {
    // The starting 10 is the margin of 5 above the rows, where y begins, and another 5 below them.
    double height = 10;
    // A first pass adds up the heights because the canvas needs its size before a cell can be put
    // on it; the second pass must measure the rows in the same way or they would run past its end.
    for (const Row& row : rows)
        height += QVMessageTableViewCell::calculateCellHeightWithMessage(*row.message, row.timestamp);
    os::View* canvas = gallery::canvas(375, height);
    canvas->setBackgroundColor(os::rgb(246, 246, 246));  // the chat grey the photo bubbles are cut from
    double y = 5;
    for (const Row& row : rows) {
        auto* cell = new QVMessageTableViewCell(row.message, row.timestamp, QStringLiteral("QVMessageTableViewCell"));
        cell->configureCellWithMessage(row.message, row.timestamp);
        const double rowHeight = QVMessageTableViewCell::calculateCellHeightWithMessage(*row.message, row.timestamp);
        cell->setFrame(os::Rect(0, y, 375, rowHeight));
        canvas->addSubview(cell);
        cell->layoutIfNeeded();
        // Comes after configuring and layout, so the message already has a cell on show to act on;
        // an empty function is skipped.
        if (row.shown)
            row.shown(*row.message);
        y += rowHeight;
    }
    return canvas;
}

// Changes the message it is given and returns the same pointer, so calls can be nested. A name
// asked for on the sending side is dropped: named only counts for received messages.
QVMessagePtr onSide(QVMessagePtr message, QVBubbleMessageType side, bool named = false) {
    message->setBubbleMessageType(side);
    message->setShouldShowUserName(named && side == QVBubbleMessageTypeReceiving);
    return message;
}

// Every kind a person sends or receives, with the states each side has:
// a failed text and a photo still sending on the right, an unread voice
// and named senders on the left.
std::vector<Row> everyKind(QVBubbleMessageType side, const QString& emotionPath) {
    const bool sent = side == QVBubbleMessageTypeSending;
    const QString sender = sent ? QStringLiteral("我") : QStringLiteral("王老师");
    std::vector<Row> rows;
    // Asks for the name each time and leaves it to onSide to drop it on the sending side.
    const auto add = [&](QVMessagePtr message, bool timestamp = false, std::function<void(QVMessage&)> shown = {}) {
        rows.push_back({onSide(std::move(message), side, true), timestamp, std::move(shown)});
    };
    add(QVMessage::initWithText(QStringLiteral("课件在 www.example.com/course 上，有问题打 13812345678"), sender,
                                minutesAgo(25)),
        true);
    auto failed = QVMessage::initWithText(QStringLiteral("这条没有发出去"), sender, minutesAgo(24));
    // Only the sent copy is marked failed; as a received message the same text is an ordinary one.
    if (sent)
        failed->setIsFail(true);
    add(failed);
    // The callback runs later, from column(), when this function has returned, so it captures sent
    // by value; a reference would dangle.
    add(QVMessage::initWithPhoto(landscape(400, 200), {}, {}, sender, minutesAgo(20)), true,
        [sent](QVMessage& message) {
            if (sent)
                message.showLoading();
        });
    // The still is supplied here, so the row has a picture although no video exists at the path.
    add(QVMessage::initWithVideoConverPhoto(landscape(200, 300), QStringLiteral("/nonexistent/lesson.mp4"), {},
                                            sender, minutesAgo(19)));
    // The last argument is true for a sent voice and false for a received one, which gives the
    // left side its unread state.
    add(QVMessage::initWithVoicePath(QStringLiteral("/nonexistent/voice.mp3"), {}, QStringLiteral("12"), sender,
                                     minutesAgo(18), sent));
    add(QVMessage::initWithEmotionPath(emotionPath, sender, minutesAgo(17)));
    add(QVMessage::initWithLocalPositionPhoto(landscape(280, 280), QStringLiteral("北京市海淀区中关村大街 1 号"),
                                              QVGeoLocation{39.98, 116.31}, sender, minutesAgo(16)));
    add(QVMessage::initWithTitle(QStringLiteral("零基础学素描"), QStringLiteral("二十节课，从线条到光影"), {},
                                 QStringLiteral("http://127.0.0.1:18080/course/1"), sender, minutesAgo(15)));
    return rows;
}

// The role labels of a group, each sender's in turn, and a member without one.
std::vector<Row> roles() {
    const char* names[] = {"李讲师", "张管理", "技术小刘", "赵老师", "同学小明"};
    // Matched to the names by position; the last member's 0 is the one without a role.
    const qint64 types[] = {1, 2, 3, 4, 0};
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i) {
        // Each message is a day older than the one before, so the badges cover different dates: 5
        // minutes back is 15:25 on 3 April, 1445 minutes is 15:25 on 2 April, and the fifth, 5765
        // minutes back, falls on 30 March.
        auto message = QVMessage::initWithText(QStringLiteral("大家好"), QString::fromUtf8(names[i]),
                                               minutesAgo(60 * 24 * i + 5));
        message->setRoleType(types[i]);
        rows.push_back({onSide(message, QVBubbleMessageTypeReceiving, true), true, {}});
    }
    return rows;
}

// The rows without a bubble of their own: a tag line, a notice and the two
// cards of the question screens.
std::vector<Row> cards() {
    std::vector<Row> rows;
    // A tag line belongs to neither side, so it doesn't go through onSide.
    rows.push_back({QVMessage::initWithTagMessage(QStringLiteral("王老师邀请小明加入了群聊"), minutesAgo(40)), true, {}});
    rows.push_back({onSide(QVMessage::initWithNoticeTitle(QStringLiteral("开课提醒"),
                                                          QStringLiteral("《零基础学素描》第三课明晚 8 点开始，记得准时进入直播间。"),
                                                          {}, QStringLiteral("王老师"), minutesAgo(35)),
                           QVBubbleMessageTypeReceiving),
                    true,
                    {}});
    rows.push_back({onSide(QVMessage::initWithQuestionTitle(QStringLiteral("透视里的消失点怎么找？"),
                                                            QStringLiteral("画街道时两条线总是对不上"), 0,
                                                            QStringLiteral("小明"), minutesAgo(30)),
                           QVBubbleMessageTypeReceiving, true),
                    false,
                    {}});
    // Differs from the card above in its number, 1 instead of 0, and in being sent, so between
    // them the two cards show both numbers and both sides.
    rows.push_back({onSide(QVMessage::initWithQuestionTitle(QStringLiteral("本周作业：画一个苹果"),
                                                            QStringLiteral("交作业的同学在这里讨论"), 1,
                                                            QStringLiteral("我"), minutesAgo(29)),
                           QVBubbleMessageTypeSending),
                    false,
                    {}});
    return rows;
}

// Takes a function and not a finished list, because the messages must be made after the clock is
// fixed. The locals are destroyed once the result is complete, the folder first and then the
// clock, so the cells are configured while the emotion file still exists.
gallery::Built rowsOf(const std::function<std::vector<Row>(const QString& emotionPath)>& make) {
    FixedAfternoon afternoon;
    // The emotion bubble reads its file when configured.
    QTemporaryDir folder;
    return gallery::of(column(make(writeEmotion(folder))));
}

// A long press on a text row: the shared menu over its bubble.
gallery::Built menu() {
    FixedAfternoon afternoon;
    // Remembers the setting found, so the picture doesn't switch animations on for a caller that
    // had them off.
    const bool animations = os::areAnimationsEnabled();
    os::setAnimationsEnabled(false);
    // The row sits in a window of its own and the window itself is returned, so whatever the press
    // brings up inside it is in the picture.
    auto* window = new os::Window(os::Rect(0, 0, 375, 260));
    window->setBackgroundColor(os::rgb(246, 246, 246));
    auto message = onSide(QVMessage::initWithText(QStringLiteral("长按这条消息可以复制或转发"), QStringLiteral("王老师"),
                                                  minutesAgo(3)),
                          QVBubbleMessageTypeReceiving, true);
    auto* cell = new QVMessageTableViewCell(message, true, QStringLiteral("QVMessageTableViewCell"));
    cell->configureCellWithMessage(message, true);
    // Starting at 100 leaves space above the bubble for the menu.
    cell->setFrame(os::Rect(0, 100, 375, QVMessageTableViewCell::calculateCellHeightWithMessage(*message, true)));
    window->addSubview(cell);
    window->makeKeyAndVisible();
    cell->layoutIfNeeded();
    // Works only after the layout pass, which gives the bubble its real frame; the centre is taken
    // in the coordinates of the view that gets the press.
    os::synth::longPress(cell->messageBubbleView(), cell->messageBubbleView()->bubbleFrame().center());
    os::setAnimationsEnabled(animations);
    return gallery::of(window);
}

// The calls are chained with &&, so they register in this order, and one that returned false would
// keep the later ones from being registered.
const bool registered =
    gallery::add("chatkit/rows-sent",
                 [] { return rowsOf([](const QString& e) { return everyKind(QVBubbleMessageTypeSending, e); }); }) &&
    gallery::add("chatkit/rows-received",
                 [] { return rowsOf([](const QString& e) { return everyKind(QVBubbleMessageTypeReceiving, e); }); }) &&
    gallery::add("chatkit/rows-roles", [] { return rowsOf([](const QString&) { return roles(); }); }) &&
    gallery::add("chatkit/rows-cards", [] { return rowsOf([](const QString&) { return cards(); }); }) &&
    gallery::add("chatkit/rows-menu", [] { return menu(); });

}  // namespace
