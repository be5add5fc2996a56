// The rows of a choice question: each draws its option letter and its text
// itself (a choice with pictures shows them in a text view of the row's
// own), takes the height its text needs at its width, answers taps anywhere
// on it, and flashes its own background when chosen. A question's plain
// texts come out as their own conversion would give them.
#include "Controllers/Exam/TLTPChoiceCell.h"
#include "Controllers/Exam/TLTPQuestionTexts.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "tests/Controllers/Exam/exam_screen_support.h"

#include <QImage>
#include <QPixmap>

#include <cmath>

namespace {

using namespace examtest;

// The page's background. It serves as the zero point for counting ink and as the colour a flashed
// row has to fade back to.
const QColor kPageGrey(246, 246, 246);

// Pixels of `rect` in `image` (points: the cell is grabbed at 1x) that are
// not the page's grey.
int inkIn(const QImage& image, const QRect& rect) {
    int ink = 0;
    // Both ends are included, because QRect's bottom() and right() name the last pixel inside: a
    // rect at y 10 with height 28 covers rows 10 to 37.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, so faint edge pixels do not count. A
            // grey of 236 differs by 30 and is ignored, while one of 216 differs by 90 and counts
            // as ink.
            if (std::abs(c.red() - kPageGrey.red()) + std::abs(c.green() - kPageGrey.green()) +
                    std::abs(c.blue() - kPageGrey.blue()) > 60)
                ++ink;
        }
    }
    return ink;
}

// A grab on a dense screen has more pixels than the view has points. Scaling it back to the view's
// size lets the rects below be given in points, and the fixed format makes copies of two pictures
// comparable.
QImage picture(os::View& view) {
    return view.grab().toImage().scaled(view.width(), view.height()).convertToFormat(QImage::Format_RGB32);
}

class ChoiceRowTest : public ExamScreenTest {};

TEST_F(ChoiceRowTest, ARowDrawsItsLetterAndItsTextItselfAndTheChosenLetterWhenChosen) {
    TLTPChoiceCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 60));
    cell.text(QStringLiteral("<p>选项甲乙丙</p>"), 0, false, nullptr);
    cell.layoutIfNeeded();
    // No widget of its own for the letter or the text.
    EXPECT_TRUE(cell.contentView()->hidden());
    EXPECT_TRUE(cell.contentView()->subviews().isEmpty());
    EXPECT_EQ(cell.pictureTextView(), nullptr);
    EXPECT_EQ(cell.attributedText().string(), QStringLiteral("选项甲乙丙"));

    // The letter's box is 28 by 28 at (15, 10). The text starts at x 55 and y 12 and keeps 10 free
    // at the right and the foot, which leaves 375 - 55 - 10 = 310 across.
    const QRect letter(15, 10, 28, 28);
    const QRect text(55, 12, 375 - 55 - 10, 60 - 12 - 10);
    const QImage normal = picture(cell);
    EXPECT_GT(inkIn(normal, letter), 20) << "the letter";
    EXPECT_GT(inkIn(normal, text), 20) << "the text";
    EXPECT_EQ(inkIn(normal, QRect(250, 40, 100, 15)), 0) << "nothing but grey after the text";

    cell.setSelected(true);
    EXPECT_TRUE(cell.indexImage().highlighted);
    const QImage chosen = picture(cell);
    // The two areas are compared apart: choosing the row must change the letter's box and leave
    // every pixel of the text box as it was.
    EXPECT_NE(normal.copy(letter), chosen.copy(letter)) << "the chosen letter";
    EXPECT_EQ(normal.copy(text), chosen.copy(text)) << "a chosen row keeps the page's grey";
    EXPECT_EQ(chosen.pixelColor(360, 5), kPageGrey);
}

TEST_F(ChoiceRowTest, ARowsHeightFollowsItsTextAtItsWidth) {
    TLTPChoiceCell cell;
    std::vector<int> heights;
    cell.setFrame(os::Rect(0, 0, 375, 44));
    // Each reported height is collected, and the tests read the last one, since a layout may
    // report more than once.
    cell.text(QStringLiteral("很长的选项 ").repeated(12), 2, false, [&](int height) { heights.push_back(height); });
    cell.layoutIfNeeded();
    ASSERT_FALSE(heights.empty());
    const int wide = heights.back();
    EXPECT_EQ(wide, int(std::floor(cell.heightForWidth(375) + 10)));

    // Only the width changes while the old height is kept, so a new report can come only from the
    // text wrapping differently.
    cell.setFrame(os::Rect(0, 0, 200, wide));
    cell.layoutIfNeeded();
    const int narrow = heights.back();
    EXPECT_EQ(narrow, int(std::floor(cell.heightForWidth(200) + 10)));
    EXPECT_GT(narrow, wide) << "more lines at a narrower width";

    // Drawn at that width: the last line sits at the row's foot, nothing
    // reaches past the right inset.
    cell.setFrame(os::Rect(0, 0, 200, narrow));
    cell.layoutIfNeeded();
    const QImage drawn = picture(cell);
    // Looks at the strip of 30 that ends 10 above the foot, where the last line must be. Ink there
    // shows that the reported height is not too large for the text.
    EXPECT_GT(inkIn(drawn, QRect(55, narrow - 10 - 30, 200 - 65, 30)), 10);
    // Checks the outer 8 of the 10 points of right inset, which leaves a little room for glyph
    // edges at the border.
    EXPECT_EQ(inkIn(drawn, QRect(200 - 8, 0, 8, narrow)), 0);
}

TEST_F(ChoiceRowTest, AChoiceWithAPictureShowsItNoWiderThanTheRowAndAReusedRowDrawsAgain) {
    const std::string path = "/files/exam/choice.png";
    server_.setReply("GET", path, 200, tltest::pngOf(600, 300).toStdString(), "image/png");
    TLTPChoiceCell cell;
    std::vector<int> heights;
    cell.setFrame(os::Rect(0, 0, 375, 44));
    // The leading slash is cut off for urlString(), while the reply above is registered under the
    // path with it.
    cell.text(QStringLiteral("<p>看<img src=\"%1\"></p>").arg(server_.urlString(QString::fromStdString(path.substr(1)))),
              1, false, [&](int height) { heights.push_back(height); });
    cell.layoutIfNeeded();
    os::RichTextView* text = cell.pictureTextView();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(cell.contentView()->hidden());
    EXPECT_EQ(text->edgeInsets(), TLTPChoiceCell::kTextInsets);
    ASSERT_EQ(text->attributedString().attachments().size(), 1u);
    const auto attachment = text->attributedString().attachments()[0];
    // 65 narrower than the row at most, with its aspect.
    ASSERT_TRUE(tltest::waitUntil([&] { return attachment->displaySize == os::Size(310, 155); }));
    ASSERT_EQ(text->attachmentViews().size(), 1u);
    EXPECT_NE(qobject_cast<os::LazyImageView*>(text->attachmentViews()[0]), nullptr);
    // The row first reports a height without the picture. Once the picture's size is known it has
    // to report again, now with room for all 155 of it.
    ASSERT_TRUE(tltest::waitUntil([&] { return !heights.empty() && heights.back() >= 155; }));

    // Reuse with a plain choice turns the row back to drawing by itself. The earlier text view is
    // read once more below, and it must have given up its content so that the picture is not kept
    // alive by it.
    cell.prepareForReuse();
    cell.text(QStringLiteral("<p>丁</p>"), 3, false, nullptr);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.pictureTextView(), nullptr);
    EXPECT_TRUE(cell.contentView()->hidden());
    EXPECT_TRUE(text->attributedString().isEmpty()) << "the picture is let go";
    EXPECT_GT(inkIn(picture(cell), QRect(55, 12, 100, 20)), 10);
}

// Shows a whole question on the root page, so taps run through the table's own selection and the
// answers it sends.
class ChoiceRowTapTest : public ExamScreenTest {
protected:
    TLTPSubjectView* show() {
        auto* page = window()->rootViewController();
        view_ = new TLTPSubjectView(page->view()->bounds());
        page->view()->addSubview(view_);
        view_->subjectData(subjectOf(QStringLiteral("single_choice"), QStringLiteral("12"), QStringLiteral("问"),
                                     {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, {}),
                           1, {}, false, {});
        // Attached after the question is set, so the log holds what the taps cause and not what
        // the setup sends.
        log_.attach(view_);
        // Rows report their heights while they are laid out, so layout and events take turns a few
        // times until the table has taken them up.
        for (int i = 0; i < 3; ++i) {
            view_->tableView()->layoutIfNeeded();
            tltest::drainEvents();
        }
        return view_;
    }
    // The question view goes before the base fixture is torn down. If it has already been
    // destroyed the pointer is null, and deleting null does nothing.
    void TearDown() override {
        delete view_;
        ExamScreenTest::TearDown();
    }
    QPointer<TLTPSubjectView> view_;
    MessageLog log_;
};

TEST_F(ChoiceRowTapTest, ATapOnARowsLetterChoosesThatChoice) {
    show();
    // Row 2 of section 1 is the third choice. The tap at (29, 24) is the centre of the letter's
    // box: 15 + 14 across and 10 + 14 down.
    auto* cell = qobject_cast<TLTPChoiceCell*>(view_->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 2}));
    ASSERT_NE(cell, nullptr);
    // The row itself takes the touch: it has nothing on top of its letter.
    EXPECT_EQ(os::synth::tap(cell, os::Point{29, 24}), cell);
    tltest::drainEvents();
    EXPECT_EQ(view_->tableView()->indexPathsForSelectedRows(), (QList<os::IndexPath>{os::IndexPath{1, 2}}));
    // The answer sent is the row's index counted from zero, so the third choice goes out as "2",
    // once.
    EXPECT_EQ(log_.changes, (QList<Form>{entry(QStringLiteral("data[12][]"), QStringLiteral("2"))}));
    EXPECT_TRUE(cell->indexImage().highlighted);
}

TEST_F(ChoiceRowTapTest, AChosenRowFlashesItsOwnBackgroundAndFadesBack) {
    show();
    // Animations have to run for the length of this test, or the colour would have no values in
    // between to observe.
    os::AnimationsEnabledScope animationsOn(true);
    auto* cell = qobject_cast<TLTPChoiceCell*>(view_->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 1}));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(os::synth::tap(cell, os::Point{cell->bounds().width() - 20, cell->bounds().height() / 2}), nullptr);
    // Reads the colour being shown at this moment, not the one the animation will end with.
    const auto shown = [&] {
        return cell->presentationValue(os::View::AnimatableProperty::BackgroundColor).value<QColor>();
    };
    EXPECT_EQ(shown(), QColor(216, 216, 216));
    // The point lies above the text's top inset and right of the letter, so it shows pure
    // background.
    EXPECT_EQ(picture(*cell).pixelColor(360, 3), QColor(216, 216, 216)) << "seen, not covered";
    // Time is moved by hand: after 0.1 seconds the red value lies strictly between 216 and 246,
    // and after 0.3 in all the fade is over.
    clock_.advanceSeconds(0.1);
    tltest::drainEvents();
    EXPECT_GT(shown().red(), 216);
    EXPECT_LT(shown().red(), 246);
    clock_.advanceSeconds(0.2);
    tltest::drainEvents();
    EXPECT_EQ(shown(), kPageGrey);
    EXPECT_EQ(picture(*cell).pixelColor(360, 3), kPageGrey);
}

class QuestionTextsTest : public ExamScreenTest {};

void expectSameText(const os::AttributedString& got, const os::AttributedString& want) {
    EXPECT_EQ(got.string(), want.string());
    // Has to stop here when the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(got.runs().size(), want.runs().size());
    for (size_t i = 0; i < got.runs().size(); ++i) {
        const os::TextAttributes& a = got.runs()[i].attributes;
        const os::TextAttributes& b = want.runs()[i].attributes;
        EXPECT_EQ(got.runs()[i].range, want.runs()[i].range);
        EXPECT_EQ(a.font, b.font);
        EXPECT_EQ(a.foregroundColor, b.foregroundColor);
        EXPECT_EQ(a.paragraphStyle, b.paragraphStyle);
        EXPECT_EQ(a.underlineStyle, b.underlineStyle);
        // Compares only whether there is an attachment, because two conversions need not share one
        // object.
        EXPECT_EQ(bool(a.attachment), bool(b.attachment));
    }
}

TEST_F(QuestionTextsTest, AQuestionsTextsComeOutAsEachOwnConversionWouldGiveThem) {
    // The flag says whether plainWords() accepts the text. A single paragraph with single spaces
    // passes; doubled, leading or wide spaces, tabs, entities, other tags, a second paragraph and
    // an empty one do not. The converted result must match in both cases.
    const struct {
        QString html;
        bool plain;
    } texts[] = {
        {QStringLiteral("<p>12</p>"), true},
        {QStringLiteral("甲 乙"), true},
        {QStringLiteral("1. 第1题：下面哪一个数是 1 的两倍？"), true},
        {QStringLiteral("<p>A B</p>"), true},
        {QStringLiteral("<p>\"x\" 'y' %20</p>"), true},
        {QStringLiteral("<p>a  b</p>"), false},
        {QStringLiteral(" a"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("甲\u3000乙"), false},
        {QStringLiteral("a&amp;b"), false},
        {QStringLiteral("<b>粗</b>"), false},
        {QStringLiteral("<p>x</p><p>y</p>"), false},
        {QStringLiteral("<p>x</p>\n"), false},
        {QStringLiteral("<p>看<img src=\"http://127.0.0.1:9/a.png\"></p>"), false},
        {QStringLiteral("<p></p>"), false},
    };
    // The faces the question view uses: a choice's, the numbered text's, a material's.
    os::RichTextOptions numbered = TLTPChoiceCell::choiceOptions();
    numbered.defaultTextColor = QColor(43, 51, 59);
    numbered.lineHeightMultiple = 1.2;
    os::RichTextOptions material;
    material.defaultFontSize = 18;
    material.defaultTextColor = QColor(43, 51, 59);
    const os::RichTextOptions faces[] = {TLTPChoiceCell::choiceOptions(), numbered, material};
    // One set of question texts for them all, as a question's texts share one.
    TLTPQuestionTexts questionTexts;
    for (const os::RichTextOptions& options : faces) {
        for (const auto& text : texts) {
            SCOPED_TRACE(str(text.html) + " at " + std::to_string(options.defaultFontSize));
            EXPECT_EQ(TLTPQuestionTexts::plainWords(text.html, nullptr).has_value(), text.plain);
            expectSameText(questionTexts.convert(text.html, options),
                           os::attributedStringFromHTML(text.html.toUtf8(), options));
        }
    }
}

}  // namespace
