/*
 * Pins the sizes computed for each kind of message before a bubble is laid out. The static size
 * functions give the content's own size, and the area function adds the room around it, which
 * differs by kind; the cell height is checked against that area. Text expectations are measured
 * with the same system font at run time, while the other kinds use fixed numbers. Several numbers
 * assume the default phone screen, and tests for other devices replace the screen metrics inside a
 * scope.
 */
#include "ChatKit/QVMessageBubbleView.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "tests/ChatKit/bubble_test_support.h"

#include <gtest/gtest.h>

namespace {

using bubbletest::measured;

TEST(BubbleSizes, AShortTextIsItsOneLineMeasureWithTheBubbleRoomAround) {
    const QString text = QStringLiteral("Good morning, class");
    // 225 is the wrapping limit on the default phone: 0.6 of a width of 375.
    const os::Size own = measured(text, os::systemFont(16), 225);
    const os::Size size = QVMessageBubbleView::neededSizeForText(text);
    EXPECT_EQ(size.width, own.width);
    EXPECT_EQ(size.height, own.height);
    const auto message = QVMessage::initWithText(text, "Ann", bubbletest::kSentAt);
    const os::Size area = QVMessageBubbleView::getBubbleFrameWithMessage(*message);
    // The 42 added here is more than layout takes off again: a laid-out text bubble is 16 lower
    // than its area and its text view 24 lower than the bubble, which leaves the text 2 points
    // more than its measured height.
    EXPECT_DOUBLE_EQ(area.width, own.width + 31.2);
    EXPECT_DOUBLE_EQ(area.height, own.height + 42);
    EXPECT_DOUBLE_EQ(QVMessageBubbleView::calculateCellHeightWithMessage(*message), own.height + 42);
}

TEST(BubbleSizes, ALongTextWrapsAtSixTenthsOfThePhoneWidthWithLinesThreePointsApart) {
    const QString text = QStringLiteral("今天的课程讲到第三章，请大家在下课之前把练习做完并且提交到作业区，"
                                        "有问题的同学可以在群里提问，老师会在晚上统一回答。");
    const os::Size size = QVMessageBubbleView::neededSizeForText(text);
    // The last argument is the line spacing, the same 3 points that the converted text carries in
    // its paragraph style.
    const os::Size own = measured(text, os::systemFont(16), 225, 3);
    EXPECT_LE(size.width, 225);
    EXPECT_GT(size.width, 200);
    EXPECT_EQ(size.height, own.height);
    const double oneLine = measured(QStringLiteral("今"), os::systemFont(16), 225).height;
    // At least two lines with one gap of 3 between them, which proves that the text really
    // wrapped.
    EXPECT_GE(size.height, 2 * oneLine + 3);
    const os::Size area = QVMessageBubbleView::getBubbleFrameWithMessage(*QVMessage::initWithText(text, "", bubbletest::kSentAt));
    EXPECT_LE(area.width, 225 + 31.2);
}

TEST(BubbleSizes, OtherScreensWrapAtTheirOwnShare) {
    const QString text = QString(200, QChar(u'字'));
    struct Case {
        os::Screen::Metrics metrics;
        double share;
    };
    // In points the widths are 1242 / 3 = 414, 640 / 2 = 320 and 1536 / 2 = 768, so the limits
    // come to 256.68, 176 and 614.4.
    for (const Case& c : {Case{os::Screen::device({1242, 2208}, 3), 0.62},
                          Case{os::Screen::device({640, 1136}, 2), 0.55},
                          Case{os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad), 0.8}}) {
        os::ScreenMetricsScope screen(c.metrics);
        const double limit = c.metrics.points.width * c.share;
        const double width = QVMessageBubbleView::neededSizeForText(text).width;
        EXPECT_LE(width, limit);
        // A full line of 16-point characters stops less than one character short of the limit; 17
        // leaves a point for rounding. The 200 characters are enough to fill a line even on the
        // widest screen here.
        EXPECT_GT(width, limit - 17);
    }
}

TEST(BubbleSizes, PhotosKeepTheirShapeWithinOneHundredSixtyPoints) {
    struct Case {
        int width, height;
        os::Size expected;
    };
    // The longer side becomes 160 and the other follows, but not below 50: 400x200 scales by 0.4
    // to 160x80, while 100x400 would give 40x160 and is widened to 50. A square photo gets 140x140
    // instead of 160.
    for (const Case& c : {Case{400, 200, {160, 80}}, Case{100, 400, {50, 160}}, Case{200, 400, {80, 160}},
                          Case{400, 100, {160, 50}}, Case{300, 300, {140, 140}}}) {
        const os::Size size = QVMessageBubbleView::neededSizeForPhoto(bubbletest::solid(Qt::red, c.width, c.height));
        EXPECT_EQ(size.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.expected.height) << c.width << "x" << c.height;
    }
    // With no image to measure, the size falls back to the square one.
    EXPECT_EQ(QVMessageBubbleView::neededSizeForPhoto({}), (os::Size{140, 140}));
    const auto photo = QVMessage::initWithPhoto(bubbletest::solid(Qt::red, 400, 200), "", "", "", bubbletest::kSentAt);
    // A photo's area is 13 higher than the photo, 80 + 13 = 93, whereas a video cover gets no
    // extra height.
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*photo), (os::Size{160, 93}));
    const auto missing = QVMessage::initWithPhoto({}, "", "", "", bubbletest::kSentAt);
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*missing), (os::Size{140, 153}));
    const auto video = QVMessage::initWithVideoConverPhoto(bubbletest::solid(Qt::red, 100, 400), "", "", "", bubbletest::kSentAt);
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*video), (os::Size{50, 160}));
}

TEST(BubbleSizes, VoicesGrowWithTheirLengthFromOneHundredPoints) {
    struct Case {
        const char* duration;
        double width;
    };
    // Each second after the first adds 120 / 59 points, so "60" reaches 100 + 59 * 120 / 59 = 220.
    // An empty or zero duration stays at 100 rather than going below it, and "90" shows that
    // growth does not stop at 60.
    for (const Case& c : {Case{"1", 100}, Case{"2", 100 + 120.0 / 59}, Case{"60", 220}, Case{"", 100},
                          Case{"0", 100}, Case{"90", 100 + 89 * 120.0 / 59}}) {
        const os::Size size = QVMessageBubbleView::neededSizeForVoicePath("/any/path.mp3", c.duration);
        EXPECT_NEAR(size.width, c.width, 1e-9) << c.duration;
        EXPECT_EQ(size.height, 42);
    }
    // An empty path gives the same width as a filled one, so the file is not needed for the size.
    EXPECT_NEAR(QVMessageBubbleView::neededSizeForVoicePath({}, "2").width, 102.03, 0.005);
    const auto voice = QVMessage::initWithVoicePath("/a.mp3", "", "60", "", bubbletest::kSentAt);
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*voice), (os::Size{220, 69}));
}

TEST(BubbleSizes, FixedKindsHaveTheirOwnAreas) {
    EXPECT_EQ(QVMessageBubbleView::neededSizeForEmotion(), (os::Size{100, 100}));
    EXPECT_EQ(QVMessageBubbleView::neededSizeForLocalPostion(), (os::Size{140, 140}));
    EXPECT_EQ(QVMessageBubbleView::neededSizeForMultiMedia(), (os::Size{255, 116}));
    // The extra height depends on the kind: 16 for an emotion, 13 for a location and for a link
    // card.
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*QVMessage::initWithEmotionPath("/e.gif", "", bubbletest::kSentAt)),
              (os::Size{100, 116}));
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(
                  *QVMessage::initWithLocalPositionPhoto({}, "Somewhere", std::nullopt, "", bubbletest::kSentAt)),
              (os::Size{140, 153}));
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*QVMessage::initWithTitle("t", "s", "", "", "", bubbletest::kSentAt)),
              (os::Size{255, 129}));
    // A tag line has an empty area here, so its height has to come from elsewhere.
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*QVMessage::initWithTagMessage("joined", bubbletest::kSentAt)),
              (os::Size{0, 0}));
}

TEST(BubbleSizes, WidthForMultiIsTheScreenUpTo414LessOneHundredTwenty) {
    struct Case {
        os::Screen::Metrics metrics;
        double width;
    };
    // 320 - 120 = 200 on the small phone; 414 - 120 = 294 on the large one, and the pad's 768 is
    // first cut to 414, giving 294 as well.
    for (const Case& c : {Case{os::Screen::device({640, 1136}, 2), 200}, Case{os::Screen::device({1242, 2208}, 3), 294},
                          Case{os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad), 294}}) {
        os::ScreenMetricsScope screen(c.metrics);
        EXPECT_EQ(QVMessageBubbleView::widthForMulti(), c.width) << c.metrics.points.width;
    }
}

TEST(BubbleSizes, QuestionsOfOneLineFollowTheirTitleAndLongerOnesAreFixed) {
    // On the default phone this is 375 - 120 - 90 = 165 points for the title.
    const double titleWidth = QVMessageBubbleView::widthForMulti() - 90;
    const QString shortTitle = QStringLiteral("Question 1");
    const double oneLine = measured(shortTitle, os::systemFont(15), titleWidth).height;
    // Guards the premise that the short title fits on one line in this font; otherwise the
    // expected height below would mean something else.
    ASSERT_EQ(oneLine, measured("A", os::systemFont(15), titleWidth).height);
    const auto one = QVMessage::initWithQuestionTitle(shortTitle, "summary", 0, "", bubbletest::kSentAt);
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*one), (os::Size{255, oneLine + 75}));

    const QString longTitle = QStringLiteral("请说明牛顿第二定律在斜面上的物体受力分析中如何应用并举例");
    // The long title must measure more than one line and more than 20 points, so the fixed height
    // of 113 is tested on a title that is clearly too tall.
    ASSERT_GT(measured(longTitle, os::systemFont(15), titleWidth).height, std::max(20.0, oneLine));
    const auto two = QVMessage::initWithQuestionTitle(longTitle, "summary", 1, "", bubbletest::kSentAt);
    EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(*two), (os::Size{255, 113}));
}

TEST(BubbleSizes, KindsOutsideTheKnownTenHaveNoArea) {
    // -1 and 10 lie right beside a range of ten kinds counted from 0, so an off-by-one in the
    // range shows up here.
    for (qint64 kind : {-1, 10, 42}) {
        const bubbletest::UnknownKindMessage message(kind);
        EXPECT_EQ(QVMessageBubbleView::getBubbleFrameWithMessage(message), (os::Size{0, 0})) << kind;
        EXPECT_EQ(QVMessageBubbleView::calculateCellHeightWithMessage(message), 0) << kind;
    }
}

TEST(BubbleSizes, AOneLineWidthIsRoundedUp) {
    const QString text = QStringLiteral("A line that would wrap in a bubble but not here, measured whole");
    QFontMetricsF metrics(os::systemFont(16));
    // The text is wider than a bubble allows, so this also shows that the wrapping limit does not
    // apply to this function.
    EXPECT_EQ(QVMessageBubbleView::neededWidthForText(text), std::ceil(metrics.horizontalAdvance(text)));
}

}  // namespace
