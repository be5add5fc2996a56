/*
 * Checks attributed strings as data, the sizes measured from them, and the pixels a Label paints.
 * The string tests need no view; they take the font from the attributes or from DrawingDefaults.
 * The label tests set text, font and paragraph values, then read sizeThatFits or
 * textRectForBounds, or take a snapshot at scale 2 and look for ink of one colour, so pixel
 * figures there are twice the point figures. Many expected heights are multiples of a height
 * measured in the same test, which keeps them independent of the font's metrics.
 */
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "tests/os/ui/InkBounds.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

// Leaves font and paragraph style unset; the line spacing test relies on that to see the label's
// own spacing come through.
TextAttributes colored(const QColor& c) {
    TextAttributes a;
    a.foregroundColor = c;
    return a;
}

AttributedString::DrawingDefaults defaultsWith(const QFont& font) {
    AttributedString::DrawingDefaults d;
    d.font = font;
    return d;
}

// Puts font and style on the whole string as a single run, so the callers can measure without
// passing drawing defaults.
AttributedString withStyle(const QString& text, const ParagraphStyle& style, const QFont& font) {
    TextAttributes a;
    a.font = font;
    a.paragraphStyle = style;
    return AttributedString(text, a);
}

}  // namespace

TEST(LabelAttributedString, RunsSplitMergeAndReportTheirRanges) {
    AttributedString s(QStringLiteral("abcdef"), colored(Qt::red));
    // A range is start and length, so {2, 2} covers "cd" and leaves three runs: "ab" red, "cd"
    // blue, "ef" red.
    s.addAttributes(colored(Qt::blue), {2, 2});
    ASSERT_EQ(s.runs().size(), 3u);
    TextRange range;
    // Index 3 is the second character of the blue run, yet the range reported is the whole run,
    // from 2.
    EXPECT_EQ(*s.attributesAt(3, &range).foregroundColor, QColor(Qt::blue));
    EXPECT_EQ(range, (TextRange{2, 2}));
    // Setting the first colour back joins the runs again.
    s.addAttributes(colored(Qt::red), {0, 6});
    EXPECT_EQ(s.runs().size(), 1u);
    // Ranges past the end are clamped; empty ones change nothing.
    s.addAttributes(colored(Qt::green), {4, 100});
    s.addAttributes(colored(Qt::black), {6, 0});
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[1].range, (TextRange{4, 2}));

    // Runs are rebased to the new string: the green run that began at 4 now begins at 4 - 3 = 1,
    // so index 0 is red and index 2 green.
    AttributedString tail = s.substring({3, 3});
    EXPECT_EQ(tail.string(), QStringLiteral("def"));
    EXPECT_EQ(*tail.attributesAt(0).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(*tail.attributesAt(2).foregroundColor, QColor(Qt::green));

    AttributedString joined(QStringLiteral("ab"), colored(Qt::red));
    // Equal attributes extend the last run instead of adding a second one.
    joined.append(QStringLiteral("cd"), colored(Qt::red));
    EXPECT_EQ(joined.runs().size(), 1u);
    EXPECT_EQ(joined.string(), QStringLiteral("abcd"));
}

TEST(LabelAttributedString, AttachmentsTakeOneCharacterAndKeepTextOrder) {
    auto first = std::make_shared<TextAttachment>();
    first->displaySize = {20, 10};
    auto second = std::make_shared<TextAttachment>();
    second->displaySize = {30, 40};
    AttributedString s(QStringLiteral("a"));
    s.append(AttributedString::withAttachment(first));
    s.append(QStringLiteral("b"));
    s.append(AttributedString::withAttachment(second));
    // Two letters and two attachments: an attachment counts as one character whatever its display
    // size.
    EXPECT_EQ(s.length(), 4);
    const auto found = s.attachments();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);

    const auto d = defaultsWith(systemFont(14));
    const auto frames = s.attachmentFrames({0, 0, 300, 0}, d);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size, (Size{20, 10}));
    EXPECT_EQ(frames[1].size, (Size{30, 40}));
    EXPECT_LT(frames[0].maxX(), frames[1].x() + 0.01);
    // Both stand on the same baseline; the taller one raises the line.
    EXPECT_NEAR(frames[0].maxY(), frames[1].maxY(), 0.01);
    // The text's own metrics can add to the 40 points of the taller attachment, so this is a lower
    // limit and not an exact height.
    EXPECT_GE(s.boundingRect({300, 0}, d).height(), 40);
}

TEST(LabelAttributedString, FixedLineHeightSpacingAndIndentShapeTheText) {
    const QFont font = systemFont(14);
    ParagraphStyle fixed;
    // Equal minimum and maximum pin the line height whatever the font, so an exact comparison
    // holds: 3 * 30 = 90.
    fixed.minimumLineHeight = 30;
    fixed.maximumLineHeight = 30;
    const QString threeLines = QStringLiteral("one\ntwo\nthree");
    EXPECT_EQ(withStyle(threeLines, fixed, font).boundingRect({300, 0}).height(), 90);

    // Spacing goes between lines and not after the last: 3 * 30 + 2 * 4 = 98.
    fixed.lineSpacing = 4;
    EXPECT_EQ(withStyle(threeLines, fixed, font).boundingRect({300, 0}).height(), 98);

    // A maximum below the font's height caps lines.
    ParagraphStyle capped;
    capped.maximumLineHeight = 10;
    EXPECT_EQ(withStyle(threeLines, capped, font).boundingRect({300, 0}).height(), 30);

    ParagraphStyle indented;
    indented.firstLineHeadIndent = 25;
    const double plain = withStyle(QStringLiteral("word"), {}, font).boundingRect({300, 0}).width();
    const double withIndent = withStyle(QStringLiteral("word"), indented, font).boundingRect({300, 0}).width();
    EXPECT_NEAR(withIndent - plain, 25, 1.0);
}

TEST(LabelAttributedString, WrapsToTheWidthAndStopsAtTheLineCount) {
    const QFont font = systemFont(15);
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog again and again");
    // A size of zero sets no width limit, so the text stays on one line and gives the unit for the
    // heights below.
    const Rect oneLine = boundingRectOfText(text, {}, font);
    const Rect wrapped = boundingRectOfText(text, {120, 0}, font);
    EXPECT_LE(wrapped.width(), 120);
    // More than two lines' worth proves that the limit of two lines further down really cuts
    // something off.
    EXPECT_GT(wrapped.height(), 2 * oneLine.height());

    auto d = defaultsWith(font);
    d.numberOfLines = 2;
    const Rect two = AttributedString(text).boundingRect({120, 0}, d);
    EXPECT_NEAR(two.height(), 2 * oneLine.height(), 2.0);
    // A height bound keeps whole lines only.
    const Rect bounded = boundingRectOfText(text, {120, oneLine.height() * 3 + 1}, font);
    // The bound leaves one point beyond three lines; a fourth line would add far more than the
    // tolerance of 3.
    EXPECT_NEAR(bounded.height(), 3 * oneLine.height(), 3.0);
    EXPECT_EQ(boundingRectOfText(QString(), {100, 0}, font), Rect());
}

TEST(LabelView, PlainAndAttributedTextReplaceEachOther) {
    Label label(Rect(0, 0, 200, 40));
    // What a new label starts with. The one-line default is why later tests call
    // setNumberOfLines(0) before they expect wrapping.
    EXPECT_FALSE(label.userInteractionEnabled());
    EXPECT_EQ(label.numberOfLines(), 1);
    EXPECT_EQ(pointSize(label.font()), 17);
    label.setFont(systemFont(15));
    label.setTextColor(rgb(43, 51, 59));
    label.setText(QStringLiteral("hello"));
    EXPECT_FALSE(label.hasAttributedText());
    // For plain text the attributed string is built from the label's font and colour, so it has
    // attributes although hasAttributedText() is false.
    const AttributedString derived = label.attributedText();
    EXPECT_EQ(derived.string(), QStringLiteral("hello"));
    EXPECT_EQ(*derived.attributesAt(0).foregroundColor, rgb(43, 51, 59));
    EXPECT_EQ(pointSize(*derived.attributesAt(0).font), 15);

    label.setAttributedText(AttributedString(QStringLiteral("styled"), colored(Qt::red)));
    EXPECT_TRUE(label.hasAttributedText());
    EXPECT_EQ(label.text(), QStringLiteral("styled"));
    label.setText(QStringLiteral("plain"));
    EXPECT_FALSE(label.hasAttributedText());
    EXPECT_EQ(label.attributedText().string(), QStringLiteral("plain"));
}

TEST(LabelView, SizesToItsTextAndCentresItVertically) {
    Label label(Rect(0, 0, 100, 100));
    label.setFont(systemFont(15));
    EXPECT_EQ(label.sizeThatFits({100, 0}), (Size{0, 0}));
    label.setText(QStringLiteral("a long line of label text that will not fit in one hundred points"));
    // One line: the whole width whatever the size asked.
    const Size single = label.sizeThatFits({100, 0});
    EXPECT_GT(single.width, 100);
    label.setNumberOfLines(0);
    const Size multi = label.sizeThatFits({100, 0});
    EXPECT_LE(multi.width, 100);
    EXPECT_GT(multi.height, 2 * single.height);
    label.setNumberOfLines(2);
    EXPECT_NEAR(label.sizeThatFits({100, 0}).height, 2 * single.height, 2.0);

    const Rect text = label.textRectForBounds(label.bounds(), 2);
    EXPECT_NEAR(text.midY(), 50, 0.6);
    // Two lines of height show that sizeToFit wrapped at the current width of 100; without a width
    // limit the text would fit on one line.
    label.sizeToFit();
    EXPECT_NEAR(label.frame().height(), 2 * single.height, 2.0);
}

TEST(LabelView, DrawsItsTextInItsColourTruncatedToItsLines) {
    Label label(Rect(0, 0, 120, 60));
    label.setText(QStringLiteral("Label"));
    label.setTextColor(QColor(255, 0, 0));
    label.setTextAlignment(TextAlignment::Center);
    // Scale 2 turns 120 by 60 points into 240 by 120 pixels, so the centre to look for is (120,
    // 60).
    const QImage image = label.snapshot(2);
    const QRect ink = uitest::inkBounds(image, QColor(255, 0, 0));
    ASSERT_FALSE(ink.isNull());
    // Centred both ways (within a few pixels at 2x).
    EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 120, 6);
    // The vertical tolerance is wider because "Label" has no descenders, which puts the middle of
    // its ink above the middle of its line.
    EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, 60, 10);

    // A truncated line ends inside the bounds.
    label.setTextAlignment(TextAlignment::Left);
    label.setText(QStringLiteral("a much longer text than the label can show at all"));
    const QRect cut = uitest::inkBounds(label.snapshot(2), QColor(255, 0, 0));
    EXPECT_LE(cut.right(), 240);
    // More than 200 of the 240 pixels shows that the cut text still fills most of the width.
    EXPECT_GT(cut.right(), 200);
}

TEST(LabelView, StrikeThroughAndBaselineOffsetAreDrawn) {
    const QFont font = systemFont(20);
    Label label(Rect(0, 0, 120, 60));
    TextAttributes struck;
    struck.font = font;
    struck.foregroundColor = QColor(0, 0, 255);
    struck.strikethroughStyle = UnderlineStyle::Single;
    // Differs from the text colour, so that a search for red finds the line and not glyphs.
    struck.strikethroughColor = QColor(255, 0, 0);
    // Spaces draw no glyphs: only the strike line shows, in its own colour.
    label.setAttributedText(AttributedString(QStringLiteral("        "), struck));
    const QRect line = uitest::inkBounds(label.snapshot(2), QColor(255, 0, 0));
    ASSERT_FALSE(line.isNull());
    EXPECT_LE(line.height(), 4);
    EXPECT_GT(line.width(), 40);

    TextAttributes plain;
    plain.font = font;
    plain.foregroundColor = QColor(0, 0, 255);
    label.setAttributedText(AttributedString(QStringLiteral("Hx"), plain));
    const QRect before = uitest::inkBounds(label.snapshot(2), QColor(0, 0, 255));
    // A positive offset raises the text. 6 points are 12 pixels at scale 2, and y grows downwards,
    // so the raised top is the smaller number.
    plain.baselineOffset = 6;
    label.setAttributedText(AttributedString(QStringLiteral("Hx"), plain));
    const QRect raised = uitest::inkBounds(label.snapshot(2), QColor(0, 0, 255));
    EXPECT_NEAR(before.top() - raised.top(), 12, 2);
}

TEST(LabelView, LineSpacingPartsTheLinesOfTextWithoutAStyleOfItsOwn) {
    const QFont font = systemFont(16);
    Label label;
    label.setFont(font);
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("one\ntwo\nthree"));
    const double plain = label.sizeThatFits({200, 0}).height;
    label.setLineSpacing(3);
    EXPECT_EQ(label.lineSpacing(), 3);
    // Three lines have two gaps, so a spacing of 3 adds 6 points.
    EXPECT_NEAR(label.sizeThatFits({200, 0}).height, plain + 2 * 3, 1);

    // Attributed text without a paragraph style takes the label's spacing...
    label.setAttributedText(AttributedString(QStringLiteral("one\ntwo\nthree"), colored(Qt::red)));
    // The string has a colour but no font, and the height still matches, so the label's font is
    // used for measuring it as well.
    EXPECT_NEAR(label.sizeThatFits({200, 0}).height, plain + 2 * 3, 1);
    // ...and text with its own style keeps its own.
    ParagraphStyle own;
    own.lineSpacing = 10;
    label.setAttributedText(withStyle(QStringLiteral("one\ntwo\nthree"), own, font));
    // 2 * 10 and not 2 * 13: the label's spacing of 3 is not added to the string's own.
    EXPECT_NEAR(label.sizeThatFits({200, 0}).height, plain + 2 * 10, 1);
}

namespace {

TEST(LabelTextChanged, EverySettingOfTheTextIsReported) {
    Label label;
    QStringList reported;
    QObject::connect(&label, &Label::textChanged, [&](const QString& text) { reported << text; });
    label.setText("一");
    // Reported again although nothing differs: the signal follows the call, not a change of the
    // text.
    label.setText("一");
    label.setAttributedText(AttributedString("二", colored(Qt::red)));
    label.setFont(systemFont(20));  // not a text change
    EXPECT_EQ(reported, (QStringList{"一", "一", "二"}));
}

}  // namespace

TEST(LabelView, ContentInsetsPadTheSizeThatFitsAndMoveTheText) {
    Label label(Rect(0, 0, 120, 60));
    label.setFont(systemFont(15));
    label.setText(QStringLiteral("班级"));
    label.setTextColor(QColor(255, 0, 0));
    const Size plain = label.sizeThatFits({});
    const QRect plainInk = uitest::inkBounds(label.snapshot(2), QColor(255, 0, 0));
    ASSERT_FALSE(plainInk.isNull());

    // The order is top, left, bottom, right, so the width grows by 30 + 5 = 35 and the height by 2
    // + 4 = 6.
    label.setContentInsets({2, 30, 4, 5});
    EXPECT_EQ(label.contentInsets(), (EdgeInsets{2, 30, 4, 5}));
    const Size padded = label.sizeThatFits({});
    EXPECT_DOUBLE_EQ(padded.width, plain.width + 35);
    EXPECT_DOUBLE_EQ(padded.height, plain.height + 6);
    // The text starts after the left inset, centred in what the insets leave.
    const Rect text = label.textRectForBounds(label.bounds(), 1);
    EXPECT_DOUBLE_EQ(text.x(), 30);
    EXPECT_NEAR(text.midY(), 2 + (60 - 6) / 2.0, 0.6);
    const QRect ink = uitest::inkBounds(label.snapshot(2), QColor(255, 0, 0));
    EXPECT_NEAR(ink.left() - plainInk.left(), 60, 2);

    // Wrapped text wraps within the width the insets leave.
    label.setText(QStringLiteral("a long line of label text that wraps"));
    label.setNumberOfLines(0);
    // The result includes the insets, so the text itself has 100 - 35 = 65 points to wrap in.
    EXPECT_LE(label.sizeThatFits({100, 0}).width, 100);
    // An empty label takes no room.
    label.setText(QString());
    // The insets are still set here, yet they add nothing to an empty text.
    EXPECT_EQ(label.sizeThatFits({100, 0}), (Size{0, 0}));
}
