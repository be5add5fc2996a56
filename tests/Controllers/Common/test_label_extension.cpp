/*
 * Checks the helpers that set a label's text with a fixed line height. With text and a usable
 * height the label gets one attributed run, whose paragraph style also takes over the label's
 * font, alignment and line breaking; otherwise it gets plain text. The last test measures the
 * wrapped height that results.
 */
#include "Controllers/Common/UILabel+Extension.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    double lineHeight, lineSpace, indent;
    // Empty means that the attribute is not set at all, which is different from an offset of 0.
    std::optional<double> baseline;
};

void expectStyled(const os::Label& label, const QString& text, const Expected& e) {
    ASSERT_TRUE(label.hasAttributedText());
    const os::AttributedString s = label.attributedText();
    EXPECT_EQ(s.string(), text);
    ASSERT_EQ(s.runs().size(), 1u);
    const os::TextAttributes a = s.runs()[0].attributes;
    ASSERT_TRUE(a.paragraphStyle);
    EXPECT_EQ(a.paragraphStyle->minimumLineHeight, e.lineHeight);
    EXPECT_EQ(a.paragraphStyle->maximumLineHeight, e.lineHeight);
    EXPECT_EQ(a.paragraphStyle->lineSpacing, e.lineSpace);
    EXPECT_EQ(a.paragraphStyle->firstLineHeadIndent, e.indent);
    EXPECT_EQ(a.paragraphStyle->alignment, label.textAlignment());
    EXPECT_EQ(a.paragraphStyle->lineBreakMode, label.lineBreakMode());
    EXPECT_EQ(a.font, label.font());
    EXPECT_EQ(a.baselineOffset, e.baseline);
}

}  // namespace

TEST(LabelExtension, EveryFormFillsTheMissingValuesWithZero) {
    os::Label label(os::Rect(0, 0, 200, 100));
    label.setFont(os::systemFont(14));
    label.setTextAlignment(os::TextAlignment::Center);
    label.setLineBreakMode(os::LineBreakMode::WordWrap);
    const QString t = QStringLiteral("text");

    UILabelExtension::setText(&label, t, 20.0);
    expectStyled(label, t, {20, 0, 0, std::nullopt});
    // The literal's type picks the form: the int 3 is a baseline offset, while the double 4.5
    // below is line spacing.
    UILabelExtension::setText(&label, t, 20.0, 3);
    expectStyled(label, t, {20, 0, 0, 3.0});
    UILabelExtension::setText(&label, t, 20.0, 4.5);
    expectStyled(label, t, {20, 4.5, 0, std::nullopt});
    UILabelExtension::setText(&label, t, 20.0, 4.5, 28.0);
    expectStyled(label, t, {20, 4.5, 28, std::nullopt});
    UILabelExtension::setText(&label, t, 20.0, 4.5, 28.0, -2);
    expectStyled(label, t, {20, 4.5, 28, -2.0});
}

TEST(LabelExtension, NoTextOrNoLineHeightSetsPlainText) {
    os::Label label;
    UILabelExtension::setText(&label, QStringLiteral("plain"), 0.0);
    EXPECT_FALSE(label.hasAttributedText());
    EXPECT_EQ(label.text(), QStringLiteral("plain"));
    // A height this close to zero counts as none, and the other values are then ignored.
    UILabelExtension::setText(&label, QStringLiteral("tiny"), 0.009, 5.0, 5.0, 5);
    EXPECT_FALSE(label.hasAttributedText());
    UILabelExtension::setText(&label, QString(), 20.0);
    EXPECT_FALSE(label.hasAttributedText());
    EXPECT_EQ(label.text(), QString());
}

TEST(LabelExtension, FixedLineHeightSetsTheLabelsHeight) {
    os::Label label(os::Rect(0, 0, 60, 0));
    // Zero lifts the limit on lines, so the text can wrap at 60 points.
    label.setNumberOfLines(0);
    label.setFont(os::systemFont(14));
    UILabelExtension::setText(&label, QStringLiteral("one two three four five six seven eight nine"), 30.0, 5.0);
    const double height = label.sizeThatFits({60, 0}).height;
    // n lines of 30 points with 5 between them.
    const int lines = int(std::lround((height + 5) / 35));
    EXPECT_GE(lines, 2);
    // Three lines give 100, and (100 + 5) / 35 = 3. A height of 102 would also round to 3 lines
    // but fail here.
    EXPECT_EQ(height, lines * 30 + (lines - 1) * 5);
}
