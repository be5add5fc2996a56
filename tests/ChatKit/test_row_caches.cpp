#include "chat_table_test_support.h"

#include "ChatKit/QVMessageBubbleHelper.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/ui/BadgeView.h"
#include "os/ui/Screen.h"

#include <gtest/gtest.h>

namespace chat_table_test {

namespace {

void setWall(const QDateTime& at) {
    os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch())));
}

double rowHeight(QVMessageTableView* table, int row) {
    return *table->delegate()->heightForRowAtIndexPath(table, IndexPath::forRow(row, 0));
}

}  // namespace

// A row's height is measured once, and again only when the text its bubble
// is sized by or the screen's width changes, for each kind sized by a text.
TEST_F(ChatTableTest, ARowHeightIsMeasuredOnceUntilItsTextOrTheWidthChanges) {
    os::ScreenMetricsScope phone(os::Screen::device({750, 1334}, 2));
    show();
    const QDateTime now = QDateTime::currentDateTime();
    const QString shortText = QStringLiteral("a short line");
    const QString longText = QStringLiteral("a much longer text that wraps onto several lines of the bubble ").repeated(4);
    struct Kind {
        const char* name;
        QVMessagePtr message;
        std::function<void(const QString&)> setText;
    };
    const auto text = QVMessage::initWithText(shortText, "Ann", now);
    const auto notice = QVMessage::initWithNoticeTitle("Notice", shortText, {}, "School", now);
    const auto question = QVMessage::initWithQuestionTitle(shortText, "summary", 1, "Ann", now);
    const std::vector<Kind> kinds{{"text", text, [&](const QString& t) { text->setText(t); }},
                                  {"notice", notice, [&](const QString& t) { notice->setNoticeContent(t); }},
                                  {"question", question, [&](const QString& t) { question->setMultimediaTitle(t); }}};
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    for (size_t row = 0; row < kinds.size(); ++row) {
        const Kind& kind = kinds[row];
        SCOPED_TRACE(kind.name);
        helper.purgeCache();
        screen->addMessage(kind.message);
        const double first = rowHeight(table(), int(row));
        const quint64 measured = helper.measureCount();
        EXPECT_EQ(rowHeight(table(), int(row)), first);
        EXPECT_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*kind.message, true), first);
        EXPECT_EQ(helper.measureCount(), measured) << "asked again, measured again";

        kind.setText(longText);
        const double edited = rowHeight(table(), int(row));
        EXPECT_GT(edited, first);
        EXPECT_GT(helper.measureCount(), measured);
        helper.purgeCache();
        EXPECT_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*kind.message, true), edited);

        // A wider screen wraps the long text onto fewer lines.
        const quint64 beforeWide = helper.measureCount();
        const double multiWidth = QVMessageBubbleView::widthForMulti();
        {
            os::ScreenMetricsScope wide(os::Screen::device({1242, 2208}, 3));
            // (A question of more than one line keeps its card's height.)
            if (kind.message != question) {
                EXPECT_LT(rowHeight(table(), int(row)), edited);
            } else {
                rowHeight(table(), int(row));
            }
            // (A question is measured at the card's width, capped at 414 points.)
            if (kind.message != question || QVMessageBubbleView::widthForMulti() != multiWidth) {
                EXPECT_GT(helper.measureCount(), beforeWide);
            }
        }
        EXPECT_EQ(rowHeight(table(), int(row)), edited);
        kind.setText(shortText);
        EXPECT_EQ(rowHeight(table(), int(row)), first);
    }
}

// A row sized by a picture follows the picture: only text-sized areas are
// kept, and they with their text, so a photo that came in with another
// shape (its thumbnail, then the picture) gets its own height.
TEST_F(ChatTableTest, APhotoRowFollowsItsPicture) {
    show();
    const auto photo = QVMessage::initWithPhoto(os::Image::withColor(Qt::red, {400, 200}), {}, {}, "Ann",
                                                QDateTime::currentDateTime());
    screen->addMessage(photo);
    const double wide = rowHeight(table(), 0);
    photo->setPhoto(os::Image::withColor(Qt::red, {100, 400}));
    const double tall = rowHeight(table(), 0);
    EXPECT_EQ(tall - wide, 160 - 80);
    EXPECT_EQ(QVMessageTableViewCell::calculateCellHeightWithMessage(*photo, true), tall);
}

// Purging the measures (as the system may) measures every text-sized row
// again: what a record keeps of its sizes goes with them.
TEST_F(ChatTableTest, PurgedMeasuresAreMeasuredAgain) {
    show();
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    const auto text = QVMessage::initWithText("measured, purged, measured again", "Ann", QDateTime::currentDateTime());
    screen->addMessage(text);
    const double height = rowHeight(table(), 0);
    const quint64 measured = helper.measureCount();
    EXPECT_EQ(rowHeight(table(), 0), height);
    EXPECT_EQ(helper.measureCount(), measured);
    helper.purgeCache();
    EXPECT_EQ(rowHeight(table(), 0), height);
    EXPECT_EQ(helper.measureCount(), measured + 1);
}

// The badge's text is made once per message, and again when the wall clock
// passes midnight or the message's time changes.
TEST_F(ChatTableTest, ABadgeTextIsKeptUntilTheDayOrTheTimeChanges) {
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    os::locale::setCurrent(QLocale(QLocale::German, QLocale::Germany));
    const QTimeZone zone("Asia/Shanghai");
    setWall(QDateTime(QDate(2026, 3, 10), QTime(23, 0), zone));
    show();
    const auto message = QVMessage::initWithText("hello", "Ann", QDateTime(QDate(2026, 3, 10), QTime(9, 5), zone));
    screen->addMessage(message);
    const auto badgeText = [&] {
        table()->reloadData();
        table()->layoutIfNeeded();
        auto* cell = qobject_cast<QVMessageTableViewCell*>(table()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
        return cell ? cell->timestampLabel()->text() : QStringLiteral("no cell");
    };
    const QString today = badgeText();
    EXPECT_EQ(today, QVMessageTableViewCell::timestampText(message->timestamp()));
    EXPECT_EQ(badgeText(), today);

    setWall(QDateTime(QDate(2026, 3, 11), QTime(0, 30), zone));
    const QString yesterday = badgeText();
    EXPECT_NE(yesterday, today);
    EXPECT_EQ(yesterday, QVMessageTableViewCell::timestampText(message->timestamp()));

    message->setTimestamp(QDateTime(QDate(2026, 3, 11), QTime(0, 10), zone));
    EXPECT_EQ(badgeText(), QVMessageTableViewCell::timestampText(message->timestamp()));
    const QString german = badgeText();
    EXPECT_NE(german, yesterday);

    // Another locale writes the time its own way.
    os::locale::setCurrent(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = badgeText();
    EXPECT_NE(english, german);
    EXPECT_EQ(english,
              QStringLiteral(" ") +
                  QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(0, 10), QLocale::ShortFormat));
    os::locale::setCurrent(std::nullopt);
    os::locale::setTimeZone(std::nullopt);
}

}  // namespace chat_table_test
