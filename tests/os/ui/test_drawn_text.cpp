// A one-line text drawn by the view that holds it looks exactly as a label
// in its place would.

#include "os/ui/Color.h"
#include "os/ui/DrawnText.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "tests/os/ui/ViewPictures.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Holds its own copy of the text, taken at construction. Changes made to the caller's DrawnText
// afterwards do not show here, which is why the tests build a new view for a new state.
class DrawnTextView : public os::View {
public:
    DrawnTextView(const os::Rect& frame, os::DrawnText text) : os::View(frame), m_text(std::move(text)) {
        setBackgroundColor(os::white());
    }

protected:
    // The dirty rectangle is ignored; the text is placed by the frame set on it, in this view's
    // coordinates.
    void draw(QPainter& painter, const os::Rect&) override { m_text.draw(painter); }

private:
    os::DrawnText m_text;
};

TEST(DrawnText, LooksAsALabelInItsPlace) {
    // The frames include fractional origins and sizes, where a difference in rounding between the
    // two ways of drawing would shift pixels. Others are too narrow or too low for their text, to
    // compare truncation and overflow.
    const struct {
        const char* name;
        os::Rect frame;
        const char* text;
        double size;
        os::TextAlignment alignment;
        os::LineBreakMode lineBreak;
    } cases[] = {
        {"a card's title",
         {8, 98, 149, 18},
         "CFA 一级全程班",
         13,
         os::TextAlignment::Natural,
         os::LineBreakMode::TruncateTail},
        {"a half-point place, right",
         {82.5, 122, 74.5, 18},
         "56 人在学",
         11,
         os::TextAlignment::Right,
         os::LineBreakMode::TruncateTail},
        {"cut at its tail",
         {3.25, 4.5, 60.5, 17.5},
         "一个很长很长很长的课程标题",
         13,
         os::TextAlignment::Natural,
         os::LineBreakMode::TruncateTail},
        {"centred, cut in the middle",
         {10.75, 0.5, 44, 30},
         "更多更多更多更多更多",
         15,
         os::TextAlignment::Center,
         os::LineBreakMode::TruncateMiddle},
        {"taller than its frame",
         {5, 5, 100, 9},
         "银行从业",
         16,
         os::TextAlignment::Center,
         os::LineBreakMode::TruncateTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor color = os::rgb(255, 114, 0);
        // Same size and same white background as the drawn view, so that the text is the one thing
        // that can differ between the pictures.
        os::View labelled(os::Rect(0, 0, 170, 150));
        labelled.setBackgroundColor(os::white());
        auto* label = new os::Label(c.frame);
        label->setFont(os::systemFont(c.size));
        label->setTextColor(color);
        label->setTextAlignment(c.alignment);
        label->setLineBreakMode(c.lineBreak);
        label->setText(QString::fromUtf8(c.text));
        labelled.addSubview(label);

        os::DrawnText text(os::systemFont(c.size), color, c.alignment, c.lineBreak);
        text.setText(QString::fromUtf8(c.text));
        text.setFrame(c.frame);
        DrawnTextView drawn(os::Rect(0, 0, 170, 150), text);

        const QImage expected = uitest::pictureOf(labelled);
        // Guards the comparison: two blank pictures would be equal as well.
        ASSERT_GT(uitest::inkOf(expected), 20);
        // Compares the images pixel for pixel, with no tolerance.
        EXPECT_EQ(uitest::pictureOf(drawn), expected);
    }
}

TEST(DrawnText, AHiddenOrEmptyTextDrawsNothingAndSaysWhenItChanges) {
    os::DrawnText text(os::systemFont(13), os::black());
    text.setFrame(os::Rect(0, 0, 100, 20));
    // The setters return whether the view needs to repaint: true for a new text, false when the
    // same text is set again.
    EXPECT_TRUE(text.setText(QStringLiteral("课程")));
    EXPECT_FALSE(text.setText(QStringLiteral("课程")));
    EXPECT_TRUE(text.setHidden(true));
    EXPECT_FALSE(text.setText(QStringLiteral("课")));  // not shown: nothing to repaint
    DrawnTextView hidden(os::Rect(0, 0, 100, 20), text);
    EXPECT_EQ(uitest::inkOf(uitest::pictureOf(hidden)), 0);
    // Showing the text again reports a change, so the caller repaints and a text set while hidden
    // needs no report of its own.
    EXPECT_TRUE(text.setHidden(false));
    DrawnTextView shown(os::Rect(0, 0, 100, 20), text);
    EXPECT_GT(uitest::inkOf(uitest::pictureOf(shown)), 0);
    text.setText({});
    // The text is visible again by now, so the blank picture comes from its being empty.
    DrawnTextView empty(os::Rect(0, 0, 100, 20), text);
    EXPECT_EQ(uitest::inkOf(uitest::pictureOf(empty)), 0);
}

}  // namespace
