#include "ChatKit/QVMessageBubbleHelper.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "os/text/DataDetector.h"
#include "tests/ChatKit/bubble_test_support.h"

#include <gtest/gtest.h>

namespace {

os::TextAttributes detectedAt(const os::AttributedString& string, const QString& part) {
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

    for (const char* plain : {"课件在", "有问题打", "交作业"}) {
        const os::TextAttributes other = detectedAt(string, QString::fromUtf8(plain));
        EXPECT_FALSE(other.foregroundColor) << plain;
        EXPECT_FALSE(other.link) << plain;
    }
}

TEST(BubbleDetector, AConvertedTextComesFromTheCache) {
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    const QString text = QStringLiteral("see https://school.example/cached and call 13900139000");
    EXPECT_FALSE(helper.isCached(text));
    const os::AttributedString first = helper.bubbleAttributtedStringWithText(text);
    EXPECT_TRUE(helper.isCached(text));
    const qsizetype count = helper.cachedCount();
    const os::AttributedString again = helper.bubbleAttributtedStringWithText(text);
    EXPECT_EQ(helper.cachedCount(), count);
    EXPECT_EQ(again.string(), first.string());
    ASSERT_EQ(again.runs().size(), first.runs().size());
    for (size_t i = 0; i < first.runs().size(); ++i) {
        EXPECT_EQ(again.runs()[i].range, first.runs()[i].range);
        EXPECT_EQ(again.runs()[i].attributes.link, first.runs()[i].attributes.link);
    }
    helper.purgeCache();
    EXPECT_FALSE(helper.isCached(text));
    EXPECT_TRUE(helper.bubbleAttributtedStringWithText({}).isEmpty());
    EXPECT_FALSE(helper.isCached({}));
}

// Each text comes out with exactly the detector's findings marked.
TEST(BubbleDetector, EveryFindingIsMarkedAndNothingElse) {
    QVMessageBubbleHelper& helper = QVMessageBubbleHelper::sharedMessageBubbleHelper();
    const os::DataDetector all(os::DataDetector::All);
    int findings = 0;
    for (const char* text : {"no findings here at all", "纯中文的一句话，没有号码", "mailto:ann@school.example",
                             "tel:10086", "ftp://files.school.example/a", "WWW.School.Example", "+86 138 0013 8000",
                             "(010) 6234-5678", "０１０－６２３４５６７８", "１３８００１３８０００", "call 139-0013-9000 now",
                             "room 12, 2026-3-5", "3月5日见", "2026年3月5日 13800138000", "a1b2c3d4e5f6g7h8",
                             "order 12345 and 678", "2026/3/5", "2026.3.5 9:30", "3月5号 下午3点", "12 月 5 日"}) {
        const QString string = QString::fromUtf8(text);
        helper.purgeCache();
        const os::AttributedString marked = helper.bubbleAttributtedStringWithText(string);
        const QList<os::DataDetector::Match> found = all.matches(string);
        int coloured = 0;
        for (const os::AttributedString::Run& run : marked.runs())
            coloured += run.attributes.foregroundColor ? run.range.length : 0;
        qsizetype expected = 0;
        for (const os::DataDetector::Match& match : found) {
            expected += match.length;
            const os::TextAttributes at = marked.attributesAt(int(match.location));
            EXPECT_EQ(at.foregroundColor, QVMessageBubbleHelper::detectedColor()) << text;
            EXPECT_EQ(bool(at.link), match.type != os::DataDetector::Date) << text;
        }
        EXPECT_EQ(coloured, expected) << text;
        findings += int(found.size());
    }
    EXPECT_GE(findings, 10);
}

TEST(BubbleDetector, ATextBubbleShowsTheMarkedText) {
    const auto message = QVMessage::initWithText("call 13800138000 now", "", bubbletest::kSentAt);
    QVMessageBubbleView bubble(os::Rect(0, 0, 300, 100), message);
    bubble.configureCellWithMessage(message);
    const os::AttributedString shown = bubble.displayTextView()->attributedText();
    EXPECT_EQ(shown.string(), "call 13800138000 now");
    EXPECT_TRUE(detectedAt(shown, "13800138000").link);
    EXPECT_EQ(bubble.displayTextView()->lineSpacing(), 3);
    EXPECT_EQ(bubble.displayTextView()->numberOfLines(), 0);
}

}  // namespace
