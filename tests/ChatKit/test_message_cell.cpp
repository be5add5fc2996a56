/*
 * Shows messages of each kind in one table cell, 375 points wide, and checks its text, layout,
 * taps, menu, avatar and reuse. Small builders make the messages; the fixture creates the cell on
 * the first show and reconfigures that same cell afterwards, so a test that shows several messages
 * also exercises reuse. Synthesised touches go in, and a recording delegate, the shared menu
 * controller and the pasteboard show what came out. Locale, time zone, appearance and animations
 * are process-wide, so they are set before each test and put back after it. The avatar tests add a
 * local server that can hold a reply back until a test releases it.
 */
#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVCacheManager.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessage.h"
#include "ChatKit/QVMessageTableViewCell.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/ui/Animation.h"
#include "os/ui/BadgeView.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/MenuController.h"
#include "os/ui/Pasteboard.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/Window.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QPointer>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace message_cell_test {

using Op = QVMessageTableViewCellDelegate::Operation;

// Chinese text compares as UTF-8 bytes against plain literals, and gtest prints it readably when a
// check fails.
std::string str(const QString& text) {
    return text.toStdString();
}

// The offset in the string fixes the instant: 09:00 at +08:00 is 01:00 UTC on whatever machine
// runs the test. A string without an offset would be read as local time.
QDateTime at(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// What counts as today or yesterday depends on this clock, so it is set before a cell or a
// timestamp text is made. Parts of a second are dropped.
void setWallTime(const char* iso) {
    os::clock::setWallTime(
        std::chrono::system_clock::time_point(std::chrono::seconds(at(iso).toSecsSinceEpoch())));
}

// The width of one line of `text` in `font`, measured here.
double lineWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The line is given far more room than the text needs, so nothing wraps and the natural width
    // is that of the whole text. Measuring it apart from the labels gives the layout tests a
    // figure that does not come from the code they check.
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Records every delegate call; answers only the operations it is told to.
class RecordingDelegate : public QVMessageTableViewCellDelegate {
public:
    // One flag answers for every operation: true accepts them all, false refuses them all. With
    // false, a correct cell leaves the call list empty, because it has to ask before it calls.
    explicit RecordingDelegate(bool answersAll = true) : m_answersAll(answersAll) {}
    bool responds(Operation) const override { return m_answersAll; }
    void messageDidTappedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& path,
                                   QVMessageTableViewCell* cell) override {
        record("cell", message, path, cell);
    }
    void multiMediaMessageDidSelectedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& path,
                                               QVMessageTableViewCell* cell) override {
        record("media", message, path, cell);
    }
    void didDoubleSelectedOnTextMessage(const QVMessageModelPtr& message, const os::IndexPath& path) override {
        record("double", message, path, nullptr);
    }
    void didSelectedAvatarOnMessage(const QVMessageModelPtr& message, const os::IndexPath& path) override {
        record("avatar", message, path, nullptr);
    }
    void menuDidSelectedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& path,
                                  QVBubbleMessageMenuSelecteType type) override {
        // The menu type's number becomes part of the name, so the forward action is recorded as
        // menu1.
        record("menu" + std::to_string(type), message, path, nullptr);
    }

    // Calls are kept in order of arrival, while the fields after them hold just the latest values.
    // Clearing the list does not clear those.
    std::vector<std::string> calls;
    QVMessageModelPtr lastMessage;
    os::IndexPath lastPath;
    QVMessageTableViewCell* lastCell = nullptr;

private:
    void record(const std::string& name, const QVMessageModelPtr& message, const os::IndexPath& path,
                QVMessageTableViewCell* cell) {
        calls.push_back(name);
        lastMessage = message;
        lastPath = path;
        // Callbacks that carry no cell pass null, and the last known cell is kept. After cell,
        // cell, double the field still names the cell from the single taps.
        if (cell)
            lastCell = cell;
    }
    bool m_answersAll;
};

QVMessagePtr received(QVMessagePtr message) {
    // The side is changed on the message passed in, and the same pointer comes back, so a builder
    // can be wrapped in place. Tests that want a sent row use the builder's message as it is.
    message->setBubbleMessageType(QVBubbleMessageTypeReceiving);
    return message;
}

QVMessagePtr textMessage(const QString& text = QStringLiteral("你好 hello")) {
    return QVMessage::initWithText(text, QStringLiteral("小明"), at("2024-04-03T09:00:00+08:00"));
}

QVMessagePtr photoMessage() {
    return QVMessage::initWithPhoto(os::Image::withColor(Qt::red, {400, 200}), {}, {}, QStringLiteral("小明"),
                                    at("2024-04-03T09:00:00+08:00"));
}

// Each message carries enough to be laid out at once, with its pictures drawn in memory and its
// times fixed. A value outside the listed kinds falls through to null, which the callers do not
// expect, so a new kind needs its own case here.
QVMessagePtr messageOfKind(QVMessageMediaType kind) {
    const QString sender = QStringLiteral("小明");
    const QDateTime time = at("2024-04-03T09:00:00+08:00");
    switch (kind) {
    case QVMessageMediaTypeText:
        return textMessage();
    case QVMessageMediaTypePhoto:
        return photoMessage();
    case QVMessageMediaTypeVideo:
        return QVMessage::initWithVideoConverPhoto(os::Image::withColor(Qt::blue, {200, 200}), "/tmp/v.mp4", {},
                                                   sender, time);
    case QVMessageMediaTypeVoice:
        return QVMessage::initWithVoicePath("/tmp/v.mp3", {}, QStringLiteral("3"), sender, time);
    case QVMessageMediaTypeEmotion:
        return QVMessage::initWithEmotionPath("/tmp/e.gif", sender, time);
    case QVMessageMediaTypeLocalPosition:
        return QVMessage::initWithLocalPositionPhoto(os::Image::withColor(Qt::green, {140, 140}),
                                                     QStringLiteral("北京市海淀区"), QVGeoLocation{39.9, 116.3},
                                                     sender, time);
    case QVMessageMediaTypeMultiMedia:
        return QVMessage::initWithTitle(QStringLiteral("课程"), QStringLiteral("简介"), {},
                                        QStringLiteral("http://127.0.0.1:1/course"), sender, time);
    case QVMessageMediaTypeTag:
        return QVMessage::initWithTagMessage(QStringLiteral("小明加入了群聊"), time);
    case QVMessageMediaTypeNotice:
        return QVMessage::initWithNoticeTitle(QStringLiteral("通知"), QStringLiteral("明天上课"), {}, sender, time);
    case QVMessageMediaTypeQuestion:
        return QVMessage::initWithQuestionTitle(QStringLiteral("问题"), QStringLiteral("怎么做"), 0, sender, time);
    }
    return nullptr;
}

class MessageCell : public ::testing::Test {
protected:
    // The expected strings and coordinates below rest on these settings. German supplies weekday
    // names such as Samstag, the zone decides where a day begins, and the width of 375 gives
    // figures such as 327, which is 375 less a margin of 8 and an avatar of 40.
    void SetUp() override {
        os::setAnimationsEnabled(false);
        os::locale::setCurrent(QLocale(QLocale::German, QLocale::Germany));
        os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
        // The menu titles are saved because a test may replace them; the table style is simply
        // reset to its default before and after.
        savedTitles_ = QVConfigurationHelper::appearance()->popMenuTitles();
        QVConfigurationHelper::appearance()->setupMessageTableStyle(std::nullopt);
        window_ = new os::Window(os::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    // The menu goes first, while the view it points at still exists, and then the window. After
    // that the shared settings return to what other tests expect.
    void TearDown() override {
        os::MenuController::shared().setMenuVisible(false);
        delete window_;
        QVConfigurationHelper::appearance()->setupPopMenuTitles(savedTitles_);
        QVConfigurationHelper::appearance()->setupMessageTableStyle(std::nullopt);
        os::locale::setCurrent(std::nullopt);
        os::locale::setTimeZone(std::nullopt);
        os::setAnimationsEnabled(true);
    }

    // A cell showing `message` in the window, at its row height.
    QVMessageTableViewCell* show(const QVMessagePtr& message, bool timestamp = true) {
        // The cell is made once in a test and kept. The first message also goes through configure,
        // so new and reused cells take the same path.
        if (!cell_) {
            cell_ = new QVMessageTableViewCell(message, timestamp, QStringLiteral("QVMessageTableViewCell"));
            window_->addSubview(cell_);
        }
        configure(message, timestamp);
        return cell_;
    }
    // The row height comes from the same static calculation a table would use, and the forced
    // layout makes frames readable on return. Reuse is not announced here: a test that needs
    // prepareForReuse calls it first. The cell must exist, so show comes before this. Row 3 in
    // section 0 is what the delegate tests expect back.
    void configure(const QVMessagePtr& message, bool timestamp = true) {
        cell_->setIndexPath(os::IndexPath::forRow(3, 0));
        cell_->configureCellWithMessage(message, timestamp);
        const double height = QVMessageTableViewCell::calculateCellHeightWithMessage(*message, timestamp);
        cell_->setFrame(os::Rect(0, 20, 375, height));
        cell_->layoutIfNeeded();
    }

    tltest::ManualClockScope clock_;
    tltest::TempDataRoot root_;
    QStringList savedTitles_;
    os::Window* window_ = nullptr;
    QVMessageTableViewCell* cell_ = nullptr;
};

// Timestamps, at a fixed wall time, in German (short time "HH:mm") in Shanghai.

struct StampCase {
    // The name becomes part of the test's name, so it may hold just letters, digits and
    // underscores. The badge is the exact text, spaces included.
    const char* name;
    const char* now;
    const char* message;
    const char* badge;
};

// gtest finds this overload by argument type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.name;
}

// Today has an empty day part, which leaves the leading space. The zone decides the day: 17:00 UTC
// on 2 April is 01:00 on 3 April in Shanghai, so it counts as today. Four and five days back give
// the weekday, even across a month's end, while two and six days back give the full date. The year
// counts as well: 18 March a year earlier is written out in full.
const StampCase kStamps[] = {
    {"today", "2024-04-03T15:30:00+08:00", "2024-04-03T09:05:00+08:00", " 09:05"},
    {"today_in_this_zone", "2024-04-03T15:30:00+08:00", "2024-04-02T17:00:00Z", " 01:00"},
    {"yesterday", "2024-04-03T15:30:00+08:00", "2024-04-02T22:10:00+08:00", "昨天  22:10"},
    {"third_against_first", "2024-04-03T15:30:00+08:00", "2024-04-01T08:00:00+08:00", "24/04/01 08:00"},
    {"last_month_within_the_week", "2024-04-03T15:30:00+08:00", "2024-03-30T08:00:00+08:00", "Samstag 08:00"},
    {"six_days_back", "2024-03-20T15:30:00+08:00", "2024-03-14T12:00:00+08:00", "24/03/14 12:00"},
    {"five_days_back", "2024-03-20T15:30:00+08:00", "2024-03-15T12:00:00+08:00", "Freitag 12:00"},
    {"last_year", "2024-03-20T15:30:00+08:00", "2023-03-18T12:00:00+08:00", "23/03/18 12:00"},
};

class Timestamps : public MessageCell, public ::testing::WithParamInterface<StampCase> {};

TEST_P(Timestamps, DayPartThenShortTime) {
    const StampCase& c = GetParam();
    // The text is checked twice, first from the static function and then on the cell's badge, so a
    // failure in just the second points at the cell and not at the date rules.
    setWallTime(c.now);
    EXPECT_EQ(str(QVMessageTableViewCell::timestampText(at(c.message))), c.badge);

    auto message = textMessage();
    message->setTimestamp(at(c.message));
    show(message, true);
    EXPECT_FALSE(cell_->timestampLabel()->hidden());
    EXPECT_EQ(str(cell_->timestampLabel()->text()), c.badge);
}

// The generator puts the case's name in place of its index, so a run can be filtered by a name
// such as yesterday.
INSTANTIATE_TEST_SUITE_P(Days, Timestamps, ::testing::ValuesIn(kStamps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageCell, TheBadgeHidesWithoutItsFlagAndCarriesATagLinesText) {
    setWallTime("2024-04-03T15:30:00+08:00");
    show(textMessage(), false);
    EXPECT_TRUE(cell_->timestampLabel()->hidden());
    EXPECT_FALSE(cell_->displayTimestamp());

    // The same cell goes from a hidden badge to a tag line, so the badge has to come back, now
    // with the tag's own text in place of a time.
    show(messageOfKind(QVMessageMediaTypeTag), true);
    const os::BadgeView* badge = cell_->timestampLabel();
    EXPECT_FALSE(badge->hidden());
    EXPECT_EQ(str(badge->text()), "小明加入了群聊");
    EXPECT_EQ(badge->badgeColor(), QColor(209, 209, 209));
    EXPECT_EQ(badge->textColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(os::pointSize(badge->font()), 10);
    // It hugs its text, centred on the screen, 5 points from the top.
    EXPECT_NEAR(badge->frame().center().x, 375.0 / 2, 0.5);
    EXPECT_DOUBLE_EQ(badge->frame().origin.y, 5);
    EXPECT_DOUBLE_EQ(badge->frame().size.height, 20);
    // The badge is wider than its text, which leaves padding at the sides, yet narrower than the
    // screen, so it has not been stretched across the row.
    EXPECT_GT(badge->frame().size.width, lineWidth(badge->text(), badge->font()));
    EXPECT_LT(badge->frame().size.width, 375);

    // A tag line shows nothing but its badge.
    EXPECT_TRUE(cell_->messageBubbleView()->hidden());
    EXPECT_TRUE(cell_->avatarButton()->hidden());
    EXPECT_TRUE(cell_->userNameLabel()->hidden());
    EXPECT_TRUE(cell_->userInfoLabel()->hidden());
}

TEST_F(MessageCell, TheBadgeColoursComeFromTheAppearance) {
    // The style is set before the cell exists, so the colours hold whether the cell reads them
    // when it is made or when it is configured. TearDown resets them.
    QVConfigurationHelper::appearance()->setupMessageTableStyle(QVariantMap{
        {QVConfigurationHelper::kMessageTableTimestampBackgroundColorKey, QColor(10, 20, 30)},
        {QVConfigurationHelper::kMessageTableTimestampTextColorKey, QColor(200, 0, 0)},
    });
    show(textMessage());
    EXPECT_EQ(cell_->timestampLabel()->badgeColor(), QColor(10, 20, 30));
    EXPECT_EQ(cell_->timestampLabel()->textColor(), QColor(200, 0, 0));
}

// Heights.

TEST_F(MessageCell, RowHeights) {
    const auto tag = messageOfKind(QVMessageMediaTypeTag);
    // A tag line has a fixed height, and the timestamp flag makes no difference to it.
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*tag, true), 40);
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*tag, false), 40);

    // A short received text in a group chat: at least the avatar's room.
    auto group = received(textMessage(QStringLiteral("好")));
    group->setShouldShowUserName(true);
    const double bubble = QVMessageBubbleView::calculateCellHeightWithMessage(*group);
    // The parts are 30 points for the timestamp, or 8 without it, then 15 for the name and the
    // bubble's height. With a bubble of 40 that makes 85, raised to 100, or 63, raised to 78. The
    // two minimums differ by 22, just as 30 and 8 do, so the avatar gets the same room either way.
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*group, true),
                     std::max(30 + 15 + bubble, 100.0));
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*group, false),
                     std::max(8 + 15 + bubble, 78.0));

    // A long text grows past the minimum; a sent one has no name line.
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("很长的一段话 ");
    auto tall = received(textMessage(longText));
    tall->setShouldShowUserName(true);
    const double tallBubble = QVMessageBubbleView::calculateCellHeightWithMessage(*tall);
    // Past 100 the bubble alone beats both minimums, so the sums below are compared without the
    // floor getting in the way.
    ASSERT_GT(tallBubble, 100);
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*tall, true), 30 + 15 + tallBubble);
    // The name flag is still set, but the 15 points go, since a sent row has no name. The bubble's
    // height was measured on the received side and is used again, so it must not depend on the
    // side.
    tall->setBubbleMessageType(QVBubbleMessageTypeSending);
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*tall, true), 30 + tallBubble);
    EXPECT_DOUBLE_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*tall, false), 8 + tallBubble);
}

// Layout.

TEST_F(MessageCell, SidesPlaceTheAvatarAndTheBubble) {
    struct Case {
        QVBubbleMessageType side;
        bool timestamp;
        double avatarX, avatarY, bubbleX, bubbleY;
    };
    // A received bubble starts at 56, which is the avatar's 8 plus 40 plus another 8. A sent one
    // runs from 0 to 319, which leaves the same 8 before the avatar at 327. With the timestamp the
    // avatar moves down 20 points and the bubble 17.
    const Case cases[] = {
        {QVBubbleMessageTypeReceiving, true, 8, 35, 56, 25},
        {QVBubbleMessageTypeReceiving, false, 8, 15, 56, 8},
        {QVBubbleMessageTypeSending, true, 327, 35, 0, 25},
        {QVBubbleMessageTypeSending, false, 327, 15, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " timestamp " << c.timestamp);
        auto message = textMessage();
        message->setBubbleMessageType(c.side);
        show(message, c.timestamp);
        EXPECT_EQ(cell_->bubbleMessageType(), c.side);
        const os::Rect avatar = cell_->avatarButton()->frame();
        EXPECT_FALSE(cell_->avatarButton()->hidden());
        EXPECT_DOUBLE_EQ(avatar.origin.x, c.avatarX);
        EXPECT_DOUBLE_EQ(avatar.origin.y, c.avatarY);
        EXPECT_DOUBLE_EQ(avatar.size.width, 40);
        EXPECT_DOUBLE_EQ(avatar.size.height, 40);
        const os::Rect bubble = cell_->messageBubbleView()->frame();
        // The text's height depends on the font, so the bubble is checked against the content view
        // and not against a number: it has to reach from its top to the bottom of the row.
        const double height = cell_->contentView()->bounds().size.height;
        EXPECT_FALSE(cell_->messageBubbleView()->hidden());
        EXPECT_DOUBLE_EQ(bubble.origin.x, c.bubbleX);
        EXPECT_DOUBLE_EQ(bubble.origin.y, c.bubbleY);
        EXPECT_DOUBLE_EQ(bubble.size.width, 375 - 56);
        EXPECT_DOUBLE_EQ(bubble.size.height, height - c.bubbleY);
        EXPECT_TRUE(cell_->userNameLabel()->hidden());
        EXPECT_TRUE(cell_->userInfoLabel()->hidden());
    }
}

TEST_F(MessageCell, GroupRowsNameTheSenderWithTheirRole) {
    struct Case {
        qint64 role;
        const char* text;
        QColor color;
    };
    // Roles 1 and 4 share a colour and differ in text. The values 0 and 5 lie on either side of
    // the known range and must give no role label at all.
    const Case cases[] = {
        {1, "讲师", QColor(255, 170, 0)},
        {2, "管理员", QColor(3, 199, 119)},
        {3, "技术支持", QColor(253, 72, 82)},
        {4, "老师", QColor(255, 170, 0)},
        {0, "", {}},
        {5, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        auto message = received(textMessage());
        message->setShouldShowUserName(true);
        message->setRoleType(c.role);
        show(message, true);
        // Reuse clears the labels, so configuring again has to fill in the name and the role anew.
        // Without this step, text left from the first pass could hide a gap.
        cell_->prepareForReuse();
        configure(message, true);

        const os::Label* name = cell_->userNameLabel();
        EXPECT_FALSE(name->hidden());
        EXPECT_EQ(str(name->text()), "小明");
        // The name starts 8 points inside the bubble's left edge: 56 plus 8 is 64.
        EXPECT_DOUBLE_EQ(name->frame().origin.x, 64);
        EXPECT_DOUBLE_EQ(name->frame().origin.y, 35);
        EXPECT_DOUBLE_EQ(name->frame().size.height, 15);
        EXPECT_NEAR(name->frame().size.width, lineWidth(name->text(), os::systemFont(12)), 1.0);
        // The bubble moves down under the name, its height unchanged.
        const os::Rect bubble = cell_->messageBubbleView()->frame();
        // The top goes from the usual 25 to 45, while the height below still takes off 25 and not
        // 45.
        EXPECT_DOUBLE_EQ(bubble.origin.y, 45);
        EXPECT_DOUBLE_EQ(bubble.size.height, cell_->contentView()->bounds().size.height - 25);

        const os::Label* role = cell_->userInfoLabel();
        // The name still shows for a sender without a known role, and just the role label is
        // absent, so the remaining checks are skipped.
        if (!*c.text) {
            EXPECT_TRUE(role->hidden());
            continue;
        }
        EXPECT_FALSE(role->hidden());
        EXPECT_EQ(str(role->text()), c.text);
        EXPECT_EQ(role->backgroundColor(), c.color);
        EXPECT_EQ(role->textColor(), QColor(Qt::white));
        EXPECT_DOUBLE_EQ(role->cornerRadius(), 3);
        EXPECT_DOUBLE_EQ(role->frame().origin.x, name->frame().origin.x + name->frame().size.width + 5);
        // The role label is 12 points high and centred on the name's 15: 35 plus half of the 3
        // left over is 36.5.
        EXPECT_DOUBLE_EQ(role->frame().origin.y, 36.5);
        EXPECT_DOUBLE_EQ(role->frame().size.height, 12);
        // Four points of padding are added to the text's width; the tolerance allows for rounding
        // to whole points.
        EXPECT_NEAR(role->frame().size.width, lineWidth(role->text(), os::systemFont(8)) + 4, 1.0);
    }
}

TEST_F(MessageCell, ALongNameStopsShortOfTheScreensEdge) {
    auto message = received(textMessage());
    message->setShouldShowUserName(true);
    // Eighty wide characters at 12 points come to roughly 960 points, far more than the row holds.
    // The upper bound shows that the label was cut to 325, the lower one that it did not collapse.
    message->setSender(QString(80, QChar(0x540D)));
    show(message);
    EXPECT_LE(cell_->userNameLabel()->frame().size.width, 375 - 50);
    EXPECT_GT(cell_->userNameLabel()->frame().size.width, 200);
}

TEST_F(MessageCell, SentRowsAreNeverNamed) {
    auto message = textMessage();
    // Both the name flag and a role are set, so it is the sending side alone that hides the labels
    // and leaves the bubble at 25.
    message->setShouldShowUserName(true);
    message->setRoleType(2);
    show(message);
    EXPECT_TRUE(cell_->userNameLabel()->hidden());
    EXPECT_TRUE(cell_->userInfoLabel()->hidden());
    EXPECT_DOUBLE_EQ(cell_->messageBubbleView()->frame().origin.y, 25);
}

TEST_F(MessageCell, ANoticeSpansTheRowWithoutItsSender) {
    auto notice = received(messageOfKind(QVMessageMediaTypeNotice));
    notice->setShouldShowUserName(true);
    show(notice, true);
    const os::Size content = cell_->contentView()->bounds().size;
    const os::Rect bubble = cell_->messageBubbleView()->frame();
    EXPECT_FALSE(cell_->messageBubbleView()->hidden());
    // With 14 points left free on each side, the notice is 347 wide in a row of 375. Neither the
    // receiving side nor the name flag changes that, and the bubble keeps the top it has in a row
    // without a name.
    EXPECT_DOUBLE_EQ(bubble.origin.x, 14);
    EXPECT_DOUBLE_EQ(bubble.origin.y, 25);
    EXPECT_DOUBLE_EQ(bubble.size.width, content.width - 28);
    EXPECT_DOUBLE_EQ(bubble.size.height, content.height - 25);
    EXPECT_TRUE(cell_->avatarButton()->hidden());
    EXPECT_TRUE(cell_->userNameLabel()->hidden());
    EXPECT_TRUE(cell_->userInfoLabel()->hidden());
}

// Taps.

struct TapCase {
    // Each case ties a kind to the view that should hold the bubble's tap and to the calls that
    // tap should cause.
    QVMessageMediaType kind;
    // Where the bubble's tap sits: 0 bubble image, 1 photo view, 2 the bubble
    // itself, 3 the emotion picture, -1 none.
    int where;
    // Used both as the count the recogniser must require and as the number of taps sent to it.
    int taps;
    std::vector<std::string> calls;
};

// Gives null for -1, so callers have to rule that value out before they use the result.
os::View* tapTarget(QVMessageBubbleView* bubble, int where) {
    switch (where) {
    case 0:
        return bubble->bubbleImageView();
    case 1:
        return bubble->bubblePhotoImageView();
    case 2:
        return bubble;
    case 3:
        return bubble->emotionImageView();
    default:
        return nullptr;
    }
}

TEST_F(MessageCell, BubbleTapsArePlacedByKindAndReachTheDelegate) {
    // A single tap is seen twice, by the bubble's recogniser as media and by the cell's own as
    // cell. Text needs a double tap, and the cell's recogniser counts each of its two touches,
    // which gives cell, cell, double. A tag line has no bubble tap, so the cell alone reports.
    const TapCase cases[] = {
        {QVMessageMediaTypeText, 0, 2, {"cell", "cell", "double"}},
        {QVMessageMediaTypePhoto, 1, 1, {"media", "cell"}},
        {QVMessageMediaTypeVideo, 1, 1, {"media", "cell"}},
        {QVMessageMediaTypeVoice, 0, 1, {"media", "cell"}},
        {QVMessageMediaTypeEmotion, 3, 1, {"media", "cell"}},
        {QVMessageMediaTypeLocalPosition, 1, 1, {"media", "cell"}},
        {QVMessageMediaTypeMultiMedia, 0, 1, {"media", "cell"}},
        {QVMessageMediaTypeNotice, 2, 1, {"media", "cell"}},
        {QVMessageMediaTypeQuestion, 2, 1, {"media", "cell"}},
        {QVMessageMediaTypeTag, -1, 1, {"cell"}},
    };
    RecordingDelegate delegate;
    // Every kind in turn on one cell, as reuse does.
    for (const TapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        auto message = received(messageOfKind(c.kind));
        show(message, true);
        // Set after show, because on the first round the cell does not exist before it.
        cell_->setDelegate(&delegate);
        QVMessageBubbleView* bubble = cell_->messageBubbleView();

        // Exactly one recogniser, on the kind's view, with the kind's taps.
        for (int where = 0; where < 4; ++where) {
            // The other three views must be empty, which shows that the previous kind's recogniser
            // did not stay behind on its view.
            const auto recognizers = tapTarget(bubble, where)->gestureRecognizers();
            if (where != c.where) {
                EXPECT_TRUE(recognizers.isEmpty()) << where;
                continue;
            }
            ASSERT_EQ(recognizers.size(), 1);
            auto* tap = qobject_cast<os::TapGestureRecognizer*>(recognizers.first());
            ASSERT_TRUE(tap);
            EXPECT_EQ(tap->numberOfTapsRequired(), c.taps);
        }

        delegate.calls.clear();
        // A tag line has no bubble view to aim at, so the touch goes to the cell itself. The point
        // is taken from the target's bounds and so is in its own coordinates.
        os::View* target = c.where >= 0 ? tapTarget(bubble, c.where) : cell_;
        const os::Rect frame = target->bounds();
        const os::Point point{frame.size.width / 2, c.where == 2 ? frame.size.height - 20 : frame.size.height / 2};
        ASSERT_TRUE(os::synth::tap(target, point, c.taps)) << "nothing took the tap";
        // Recognisers may hold a touch back until they know whether another follows; the wait lets
        // them decide before the calls are read.
        os::synth::wait(0.5);
        // Which of two recognisers reports first is not part of what is promised, so both lists
        // are sorted and just their contents compared, repeats included.
        std::vector<std::string> sorted = delegate.calls;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = c.calls;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        EXPECT_EQ(delegate.lastMessage, QVMessageModelPtr(message));
        EXPECT_EQ(delegate.lastPath, os::IndexPath::forRow(3, 0));
        EXPECT_EQ(delegate.lastCell, cell_);
    }
}

// A reused cell moves its one bubble tap to the view the next kind taps on
// instead of making another (a removed recogniser goes through the posted
// events); the moved one outlives the deferred deletions and still reports.
// Someone else's recogniser on those views still goes.
TEST_F(MessageCell, AReusedCellMovesItsBubbleTapAndKeepsIt) {
    RecordingDelegate delegate;
    show(received(textMessage()));
    cell_->setDelegate(&delegate);
    QVMessageBubbleView* bubble = cell_->messageBubbleView();
    ASSERT_EQ(bubble->bubbleImageView()->gestureRecognizers().size(), 1);
    // QPointer turns null when its object is deleted, so it can tell a recogniser that was moved
    // from one that was thrown away and replaced.
    const QPointer<os::GestureRecognizer> tap = bubble->bubbleImageView()->gestureRecognizers().first();

    // The order sends the tap away from the bubble image and back more than once. Question follows
    // notice on the same view, where nothing should move, and text comes last to bring the
    // required count back from 1 to 2.
    const std::vector<TapCase> kinds = {{QVMessageMediaTypePhoto, 1, 1, {}},    {QVMessageMediaTypeVoice, 0, 1, {}},
                                        {QVMessageMediaTypeEmotion, 3, 1, {}},  {QVMessageMediaTypeNotice, 2, 1, {}},
                                        {QVMessageMediaTypeQuestion, 2, 1, {}}, {QVMessageMediaTypeText, 0, 2, {}}};
    for (const TapCase& c : kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        configure(received(messageOfKind(c.kind)));
        // A recogniser that had been marked for later deletion dies here, so the pointer check
        // after this would catch it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(tap);
        EXPECT_EQ(tap->view(), tapTarget(bubble, c.where));
        EXPECT_EQ(qobject_cast<os::TapGestureRecognizer*>(tap.data())->numberOfTapsRequired(), c.taps);
        for (int where = 0; where < 4; ++where)
            EXPECT_EQ(tapTarget(bubble, where)->gestureRecognizers().size(), where == c.where ? 1 : 0) << where;
    }
    // Being alive is not enough: after all the moves, a double tap must still reach the delegate.
    const os::Rect frame = bubble->bubbleImageView()->bounds();
    ASSERT_TRUE(os::synth::tap(bubble->bubbleImageView(), os::Point{frame.size.width / 2, frame.size.height / 2}, 2));
    os::synth::wait(0.5);
    EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), "double"), delegate.calls.end());

    // An outside recogniser is put on the photo view before a photo is configured. One must remain
    // there, and not this one. Its pointer is just compared by address afterwards, as the object
    // may be gone by then.
    auto* hosts = new os::TapGestureRecognizer([](os::GestureRecognizer&) {});
    bubble->bubblePhotoImageView()->addGestureRecognizer(hosts);
    configure(received(photoMessage()));
    const auto onPhoto = bubble->bubblePhotoImageView()->gestureRecognizers();
    ASSERT_EQ(onPhoto.size(), 1);
    EXPECT_NE(onPhoto.first(), hosts);
    EXPECT_TRUE(bubble->bubbleImageView()->gestureRecognizers().isEmpty());
}

TEST_F(MessageCell, TheAvatarTapReachesTheDelegate) {
    RecordingDelegate delegate;
    auto message = received(textMessage());
    show(message);
    cell_->setDelegate(&delegate);
    // The synthesised tap returns the view that took it, so this also shows that nothing lies over
    // the avatar.
    ASSERT_EQ(os::synth::tap(cell_->avatarButton()), cell_->avatarButton());
    os::synth::wait(0.5);
    // The call is searched for and not compared with a full list, since the test does not say what
    // else the same touch may report.
    EXPECT_NE(std::find(delegate.calls.begin(), delegate.calls.end(), "avatar"), delegate.calls.end());
    EXPECT_EQ(delegate.lastMessage, QVMessageModelPtr(message));
}

TEST_F(MessageCell, UnansweredOperationsAreSkipped) {
    // This delegate refuses every operation, so taps on the photo and on the avatar must both pass
    // without a call.
    RecordingDelegate silent(false);
    show(received(photoMessage()));
    cell_->setDelegate(&silent);
    os::synth::tap(cell_->messageBubbleView()->bubblePhotoImageView());
    os::synth::tap(cell_->avatarButton());
    os::synth::wait(0.5);
    EXPECT_TRUE(silent.calls.empty());
    // No delegate at all is fine too.
    cell_->setDelegate(nullptr);
    os::synth::tap(cell_->avatarButton());
}

// The long-press menu.

void hideMenu() {
    os::MenuController::shared().setMenuVisible(false);
}

QStringList menuTitles() {
    QStringList titles;
    for (const os::MenuItem& item : os::MenuController::shared().menuItems())
        titles << item.title;
    return titles;
}

TEST_F(MessageCell, TheMenuOffersWhatTheKindAllows) {
    QVConfigurationHelper::appearance()->setupPopMenuTitles(QStringList{"复制", "转发"});
    struct Case {
        QVMessageMediaType kind;
        QStringList titles;
    };
    // Titles go by position, the first for copy and the second for forward. Text allows both, a
    // photo just the second, and a voice message neither.
    const Case cases[] = {
        {QVMessageMediaTypeText, {"复制", "转发"}},
        {QVMessageMediaTypePhoto, {"转发"}},
        {QVMessageMediaTypeVoice, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // The menu controller is shared and keeps its items, so they are emptied first. Otherwise
        // the voice case would still find the titles of the photo before it.
        os::MenuController::shared().setMenuItems({});
        show(received(messageOfKind(c.kind)));
        const os::Rect bubble = cell_->messageBubbleView()->bubbleFrame();
        os::synth::longPress(cell_->messageBubbleView(), bubble.center());
        EXPECT_EQ(menuTitles(), c.titles);
        // With nothing to offer, the press must not open an empty menu or take first responder
        // from another view.
        EXPECT_EQ(os::MenuController::shared().isMenuVisible(), !c.titles.isEmpty());
        EXPECT_EQ(cell_->isFirstResponder(), !c.titles.isEmpty());
        if (c.titles.isEmpty())
            continue;
        // The menu points at the bubble, 4 points in at top and bottom.
        const os::Rect expected = cell_->messageBubbleView()->convertRectToView(bubble, cell_);
        // The bubble's frame is converted to the cell, which is the menu's target view. Moving the
        // top down by 4 and taking 8 off the height leaves 4 points at each end, so a bubble from
        // 30 to 90 gives a target from 34 to 86.
        const os::Rect target = os::MenuController::shared().targetRect();
        EXPECT_EQ(os::MenuController::shared().targetView(), cell_);
        EXPECT_DOUBLE_EQ(target.origin.x, expected.origin.x);
        EXPECT_DOUBLE_EQ(target.origin.y, expected.origin.y + 4);
        EXPECT_DOUBLE_EQ(target.size.width, expected.size.width);
        EXPECT_DOUBLE_EQ(target.size.height, expected.size.height - 8);
        // Hidden before the next round, so that its visibility check sees what its own press did.
        hideMenu();
    }
}

TEST_F(MessageCell, FurtherTitlesAddFavouritesAndMoreOnly) {
    // Positions three and four are favourites and more, and a fifth title has no action and is
    // left out. A voice message also loses the first two, so f and m remain.
    QVConfigurationHelper::appearance()->setupPopMenuTitles(QStringList{"c", "t", "f", "m", "x"});
    show(received(messageOfKind(QVMessageMediaTypeVoice)));
    os::synth::longPress(cell_->messageBubbleView(), cell_->messageBubbleView()->bubbleFrame().center());
    EXPECT_EQ(menuTitles(), (QStringList{"f", "m"}));
    RecordingDelegate delegate;
    cell_->setDelegate(&delegate);
    // Items are numbered within the menu as shown, so 0 is favourites here and not copy. Neither
    // of the two reaches the delegate.
    os::MenuController::shared().performItem(0);
    os::MenuController::shared().performItem(1);
    EXPECT_TRUE(delegate.calls.empty());
    // The cell accepts all four actions even though this menu shows two of them; the kind limits
    // what is offered, not what can be performed.
    for (auto action : {QVMessageTableViewCell::MenuAction::Copy, QVMessageTableViewCell::MenuAction::Transpond,
                        QVMessageTableViewCell::MenuAction::Favorites, QVMessageTableViewCell::MenuAction::More})
        EXPECT_TRUE(cell_->canPerformAction(action));
}

TEST_F(MessageCell, CopyReachesThePasteboardAndForwardTheDelegate) {
    QVConfigurationHelper::appearance()->setupPopMenuTitles(QStringList{"复制", "转发"});
    RecordingDelegate delegate;
    auto message = received(textMessage(QStringLiteral("看 www.example.com 吧")));
    show(message);
    cell_->setDelegate(&delegate);
    // The pasteboard is given a known text first, so the check after the copy can be met just by
    // what the cell wrote.
    os::Pasteboard::general().setString(QStringLiteral("before"));

    os::synth::longPress(cell_->messageBubbleView(), cell_->messageBubbleView()->bubbleFrame().center());
    ASSERT_EQ(menuTitles(), (QStringList{"复制", "转发"}));
    // Performing an item also closes the menu and gives up first responder, which is why the long
    // press is repeated for the second item.
    os::MenuController::shared().performItem(0);
    EXPECT_EQ(str(os::Pasteboard::general().string()), "看 www.example.com 吧");
    EXPECT_FALSE(cell_->isFirstResponder());
    EXPECT_FALSE(os::MenuController::shared().isMenuVisible());

    os::synth::longPress(cell_->messageBubbleView(), cell_->messageBubbleView()->bubbleFrame().center());
    os::MenuController::shared().performItem(1);
    // The list holds the forward action and nothing else: copying is handled within the cell and
    // not reported, and neither long press counted as a tap.
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"menu1"});
    EXPECT_EQ(delegate.lastMessage, QVMessageModelPtr(message));
    EXPECT_EQ(delegate.lastPath, os::IndexPath::forRow(3, 0));
}

TEST_F(MessageCell, AMenuThatOutlivesItsCellDoesNothing) {
    QVConfigurationHelper::appearance()->setupPopMenuTitles(QStringList{"复制", "转发"});
    RecordingDelegate delegate;
    show(received(textMessage()));
    cell_->setDelegate(&delegate);
    os::synth::longPress(cell_->messageBubbleView(), cell_->messageBubbleView()->bubbleFrame().center());
    ASSERT_EQ(os::MenuController::shared().menuItems().size(), 2);
    // Hiding the menu leaves its items in the shared controller, so they can still be performed
    // after the cell is gone.
    hideMenu();
    delete cell_;
    // Clearing the pointer lets a later show build a new cell in place of using the deleted one.
    cell_ = nullptr;
    os::Pasteboard::general().setString(QStringLiteral("kept"));
    // Both actions belong to a deleted cell, so each has to notice that and do nothing. The
    // pasteboard text shows that copy did not run, the empty call list that forward did not.
    os::MenuController::shared().performItem(0);
    os::MenuController::shared().performItem(1);
    EXPECT_EQ(str(os::Pasteboard::general().string()), "kept");
    EXPECT_TRUE(delegate.calls.empty());
}

// The avatar, loaded from the demo school.

class MessageCellAvatar : public MessageCell {
protected:
    // One server serves the whole suite; start gives a positive number when it is up, and the
    // tests cannot go on without it.
    static void SetUpTestSuite() {
        server = new tltest::DemoServer;
        ASSERT_GT(server->start(), 0);
    }
    static void TearDownTestSuite() {
        server->releaseHeld();
        delete server;
        server = nullptr;
    }
    // The base class comes first, because it prepares the window and the shared settings. Then the
    // cache is emptied, so an avatar loaded by an earlier test cannot stand in for a request, and
    // the request log starts from nothing.
    void SetUp() override {
        MessageCell::SetUp();
        QVCacheManager::resetManager();
        server->clearRequests();
    }
    // Held replies are let go and given time to arrive while the cell is still there. The cache is
    // reset next, and the base class deletes the window last.
    void TearDown() override {
        server->releaseHeld();
        tltest::settle();
        QVCacheManager::resetManager();
        MessageCell::TearDown();
    }
    // A held reply keeps its request open until releaseHeld, which lets a test look at the cell
    // between asking and receiving. The path starts with a slash here, while urlString is given
    // the same path without one.
    static void serve(const std::string& path, const QColor& color, bool held) {
        demo::Reply reply;
        reply.body = tltest::pngOf(12, 12, color).toStdString();
        reply.contentType = "image/png";
        server->setReply("GET", path, held ? demo::Reply::held(reply) : reply);
    }
    // The middle pixel keeps its colour when the avatar is cut to a circle, so the same check
    // works for either shape.
    static QColor centre(const os::Image& image) {
        const QImage pixels = image.pixels();
        return pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
    }
    os::Image shown() const { return cell_->avatarButton()->imageForState(os::ControlStateNormal); }

    static inline tltest::DemoServer* server = nullptr;
};

TEST_F(MessageCellAvatar, AnImageShowsAtOnceAndTheAddressReplacesIt) {
    serve("/a/1.png", Qt::red, true);
    auto message = received(textMessage());
    const os::Image carried = os::Image::withColor(Qt::green, {12, 12});
    message->setAvatar(carried);
    message->setAvatarUrl(server->urlString("a/1.png"));
    show(message);
    EXPECT_EQ(shown(), carried);
    // The request must have reached the server before the release, otherwise there would be
    // nothing to let go and the reply could stay held.
    ASSERT_TRUE(tltest::waitUntil([] { return server->heldCount() == 1; }));
    server->releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return centre(shown()) == QColor(Qt::red); }));
}

TEST_F(MessageCellAvatar, NeitherGivesThePlaceholderAndAnAddressAloneLoads) {
    auto bare = received(textMessage());
    show(bare);
    EXPECT_EQ(shown().pixels(), os::Image::named("avatar").pixels());
    // Two null pictures would compare as equal above, so this makes sure that the placeholder was
    // really found.
    EXPECT_FALSE(shown().isNull());

    serve("/a/2.png", Qt::blue, false);
    auto addressed = received(textMessage());
    addressed->setAvatarUrl(server->urlString("a/2.png"));
    configure(addressed);
    // No picture comes with this message, so blue can have come just from its address, on a cell
    // that showed the placeholder before.
    ASSERT_TRUE(tltest::waitUntil([&] { return centre(shown()) == QColor(Qt::blue); }));
}

TEST_F(MessageCellAvatar, TheAppearanceShapesOrLeavesTheLoading) {
    serve("/a/3.png", Qt::blue, false);
    // Avatar type 2 is the circle. The corner pixel must be fully transparent, while the middle
    // keeps the loaded blue.
    QVConfigurationHelper::appearance()->setupMessageTableStyle(
        QVariantMap{{QVConfigurationHelper::kMessageTableAvatarTypeKey, 2}});
    auto message = received(textMessage());
    message->setAvatarUrl(server->urlString("a/3.png"));
    show(message);
    ASSERT_TRUE(tltest::waitUntil([&] { return centre(shown()) == QColor(Qt::blue); }));
    EXPECT_EQ(QVRemoteImage::of(cell_->avatarButton())->messageAvatarType(), 2);
    EXPECT_EQ(shown().pixels().pixelColor(0, 0).alpha(), 0) << "a circle leaves the corners clear";

    // The host loads avatars itself: no request, the placeholder stays.
    QVConfigurationHelper::appearance()->setupMessageTableStyle(
        QVariantMap{{QVConfigurationHelper::kMessageTableCustomLoadAvatarNetworImageKey, true}});
    // The address would work if it were asked for, so an empty request log means that the cell
    // made no attempt, not that the load failed.
    serve("/a/4.png", Qt::red, false);
    auto custom = received(textMessage());
    custom->setAvatarUrl(server->urlString("a/4.png"));
    // Reuse takes the blue avatar off first; the picture checked at the end was then put there by
    // the new configuration.
    cell_->prepareForReuse();
    configure(custom);
    // A request would need a moment to arrive, so the log is read after the events have settled.
    tltest::settle();
    EXPECT_TRUE(server->requestsTo("GET", "/a/4.png").empty());
    EXPECT_EQ(shown().pixels(), os::Image::named("avatar").pixels());
}

TEST_F(MessageCellAvatar, ALateAvatarOfThePreviousMessageStaysOff) {
    // Held back so that the reply is sure to arrive after the cell has moved on to another
    // message.
    serve("/a/5.png", Qt::red, true);
    auto first = received(textMessage());
    first->setAvatarUrl(server->urlString("a/5.png"));
    show(first);
    ASSERT_TRUE(tltest::waitUntil([] { return server->heldCount() == 1; }));

    // From here on the first load no longer belongs to the cell. The second message has no address
    // of its own, so red could come just from the old reply.
    cell_->prepareForReuse();
    configure(received(textMessage()));
    server->releaseHeld();
    ASSERT_TRUE(server->waitForRequestCount(1));
    tltest::settle();
    EXPECT_EQ(shown().pixels(), os::Image::named("avatar").pixels());
}

// Reuse.

TEST_F(MessageCell, ReuseClearsWhatTheLastMessageShowed) {
    auto message = received(textMessage());
    message->setShouldShowUserName(true);
    message->setRoleType(1);
    message->setAvatar(os::Image::withColor(Qt::green, {12, 12}));
    // A voice first, so that its views exist too.
    show(received(messageOfKind(QVMessageMediaTypeVoice)));
    // These assertions, and the two after the next configuration, make sure there is something to
    // clear; a check for emptiness would pass on views that had never been filled.
    ASSERT_TRUE(cell_->messageBubbleView()->animationVoiceImageView());
    ASSERT_FALSE(cell_->messageBubbleView()->voiceDurationLabel()->text().isEmpty());
    configure(message);
    QVMessageBubbleView* bubble = cell_->messageBubbleView();
    ASSERT_FALSE(bubble->displayTextView()->text().isEmpty());
    ASSERT_FALSE(cell_->timestampLabel()->text().isEmpty());

    cell_->prepareForReuse();
    EXPECT_TRUE(bubble->displayTextView()->text().isEmpty());
    EXPECT_FALSE(bubble->displayTextView()->hasAttributedText());
    // Pictures of kinds not on show are checked too, since the cell keeps those views from one
    // message to the next and could bring an old picture back with them.
    EXPECT_TRUE(bubble->bubbleImageView()->image().isNull());
    EXPECT_TRUE(bubble->emotionImageView()->image().isNull());
    EXPECT_TRUE(bubble->emotionImageView()->animationImages().isEmpty());
    EXPECT_TRUE(bubble->animationVoiceImageView()->image().isNull());
    EXPECT_TRUE(bubble->voiceDurationLabel()->text().isEmpty());
    EXPECT_TRUE(bubble->bubblePhotoImageView()->messagePhoto().isNull());
    EXPECT_TRUE(bubble->geolocationsLabel()->text().isEmpty());
    EXPECT_TRUE(cell_->userNameLabel()->text().isEmpty());
    EXPECT_TRUE(cell_->userInfoLabel()->text().isEmpty());
    EXPECT_TRUE(cell_->avatarButton()->imageForState(os::ControlStateNormal).isNull());
    EXPECT_TRUE(cell_->timestampLabel()->text().isEmpty());

    // The next configuration fills everything in again.
    auto photo = received(photoMessage());
    // Clearing must not leave the cell unusable: the photo, the avatar and the bubble's message
    // all have to return from a single configure.
    configure(photo);
    EXPECT_FALSE(bubble->bubblePhotoImageView()->messagePhoto().isNull());
    EXPECT_FALSE(cell_->avatarButton()->imageForState(os::ControlStateNormal).isNull());
    EXPECT_EQ(bubble->message(), QVMessageModelPtr(photo));
}

TEST_F(MessageCell, TheCellIsPlainAndKeepsItsRecognisers) {
    show(textMessage());
    EXPECT_EQ(cell_->selectionStyle(), os::TableViewCellSelectionStyle::None);
    EXPECT_EQ(cell_->accessoryType(), os::TableViewCellAccessoryType::None);
    EXPECT_EQ(cell_->reuseIdentifier(), QStringLiteral("QVMessageTableViewCell"));
    auto* longPress = qobject_cast<os::LongPressGestureRecognizer*>(cell_->longPressRecognizer());
    ASSERT_TRUE(longPress);
    // The press has to last 0.4 seconds, which keeps a short tap from opening the menu.
    EXPECT_DOUBLE_EQ(longPress->minimumPressDuration(), 0.4);
    for (int i = 0; i < 3; ++i)
        configure(received(messageOfKind(QVMessageMediaType(i))));
    // The two are the cell's tap and its long press. Three more configurations must not add to
    // them, as the bubble's tap lives on the bubble's views and not on the cell.
    EXPECT_EQ(cell_->gestureRecognizers().size(), 2);
    EXPECT_TRUE(cell_->gestureRecognizers().contains(cell_->tapRecognizer()));
}

}  // namespace message_cell_test
