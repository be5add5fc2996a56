/*
 * Checks how message text becomes an attributed string with web addresses, phone numbers and dates
 * marked, and how that string reaches the text view of a bubble. Conversion goes through one
 * shared helper that remembers converted texts, so its state carries over from test to test within
 * a run. Attributes are read at a single character in the middle of a part of the text. The last
 * test goes through a message and a bubble instead of calling the helper directly.
 */
#include "ChatKit/QVMessageBubbleHelper.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "tests/ChatKit/bubble_test_support.h"

#include <gtest/gtest.h>

namespace {

os::TextAttributes detectedAt(const os::AttributedString& string, const QString& part) {
    // Reads the first occurrence at its middle character, away from the borders of the run:
    // "13800138000" in "call 13800138000 now" starts at 5 and is read at 5 + 5 = 10.
    const int index = int(string.string().indexOf(part));
    EXPECT_GE(index, 0) << part.toStdString();
    return string.attributesAt(index + int(part.size()) / 2);
}

TEST(BubbleDetector, LinksNumbersAndDatesAreColouredAndAllButDatesLinked) {
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    const QString text =
        QStringLiteral("课件在 www.example.com/notes 上，有问题打 13800138000 或 010-62345678，2026年3月5日 交作业");
    const os::AttributedString string = helper.bubbleAttributtedStringWithText(text);
    ASSERT_EQ(string.string(), text);
    const QColor detected = QColor::fromRgbF(0.185f, 0.583f, 1.0f);

    const os::TextAttributes link = detectedAt(string, "www.example.com/notes");
    EXPECT_EQ(link.foregroundColor, detected);
    EXPECT_EQ(link.link, QUrl("http://www.example.com/notes"));

    const os::TextAttributes mobile = detectedAt(string, "13800138000");
    EXPECT_EQ(mobile.foregroundColor, detected);
    ASSERT_TRUE(mobile.link);
    EXPECT_EQ(mobile.link->scheme(), "tel");
    EXPECT_TRUE(mobile.link->toString().endsWith("13800138000"));

    const os::TextAttributes landline = detectedAt(string, "010-62345678");
    EXPECT_EQ(landline.foregroundColor, detected);
    ASSERT_TRUE(landline.link);
    EXPECT_EQ(landline.link->scheme(), "tel");

    const os::TextAttributes date = detectedAt(string, "2026年3月5日");
    EXPECT_EQ(date.foregroundColor, detected);
    EXPECT_FALSE(date.link);

    // Plain parts must have no colour attribute of their own, because the text view's colour
    // depends on the side: white when sent, black when received.
    for (const char* plain : {"课件在", "有问题打", "交作业"}) {
        const os::TextAttributes other = detectedAt(string, QString::fromUtf8(plain));
        EXPECT_FALSE(other.foregroundColor) << plain;
        EXPECT_FALSE(other.link) << plain;
    }
}

TEST(BubbleDetector, AConvertedTextComesFromTheCache) {
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    const QString text = QStringLiteral("see https://school.example/cached and call 13900139000");
    // Holds only while no earlier test has converted this same text, since the helper is shared.
    EXPECT_FALSE(helper.isCached(text));
    const os::AttributedString first = helper.bubbleAttributtedStringWithText(text);
    EXPECT_TRUE(helper.isCached(text));
    const qsizetype count = helper.cachedCount();
    const os::AttributedString again = helper.bubbleAttributtedStringWithText(text);
    // An unchanged count shows that the second call added no entry.
    EXPECT_EQ(helper.cachedCount(), count);
    EXPECT_EQ(again.string(), first.string());
    ASSERT_EQ(again.runs().size(), first.runs().size());
    for (size_t i = 0; i < first.runs().size(); ++i) {
        EXPECT_EQ(again.runs()[i].range, first.runs()[i].range);
        EXPECT_EQ(again.runs()[i].attributes.link, first.runs()[i].attributes.link);
    }
    helper.purgeCache();
    EXPECT_FALSE(helper.isCached(text));
    // Empty text gives an empty string and leaves no cache entry behind.
    EXPECT_TRUE(helper.bubbleAttributtedStringWithText({}).isEmpty());
    EXPECT_FALSE(helper.isCached({}));
}

TEST(BubbleDetector, ATextBubbleShowsTheMarkedText) {
    const auto message = QVMessage::initWithText("call 13800138000 now", "", bubbletest::kSentAt);
    QVMessageBubbleView bubble(os::Rect(0, 0, 300, 100), message);
    bubble.configureCellWithMessage(message);
    const os::AttributedString shown = bubble.displayTextView()->attributedText();
    EXPECT_EQ(shown.string(), "call 13800138000 now");
    EXPECT_TRUE(detectedAt(shown, "13800138000").link);
    ASSERT_TRUE(detectedAt(shown, "call").paragraphStyle);
    EXPECT_EQ(detectedAt(shown, "call").paragraphStyle->lineSpacing, 3);
}

}  // namespace
