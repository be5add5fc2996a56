// Full-width emoji that people type into the class chat are drawn as
// pictures, not as the empty boxes of a font that lacks them.

#include "LumbrixClassroom/ChatCell.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Pixels whose colour is far from any grey: a colour emoji has many, a box
// or a letter in the label's grey or black has none.
int colouredPixels(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 128)
                continue;
            const int spread = std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            if (spread > 80)
                ++count;
        }
    }
    return count;
}

std::unique_ptr<ChatCell> messageCell(const QString& msg) {
    auto cell = std::make_unique<ChatCell>();
    cell->setFrame(os::Rect(0, 0, 320, 80));
    QJsonObject row{{"msg", msg}, {"nickname", "Ann"}, {"time", "0"}};
    cell->setModel(ChatModel::modelWithDictionary(row));
    return cell;
}

TEST(ClassroomEmojiGlyphs, AFullWidthEmojiInAChatMessageIsDrawnInColour) {
    // A face and a heart, between CJK text: the body is a plain label.
    auto cell = messageCell(QStringLiteral("好\U0001F600棒\u2764\uFE0F"));
    const QList<os::View*> shown = cell->contentView()->subviews();
    ASSERT_EQ(shown.size(), 2);
    auto* body = qobject_cast<os::Label*>(shown.at(1));
    ASSERT_TRUE(body);
    EXPECT_GT(colouredPixels(body->snapshot(2)), 40) << "the emoji came out as boxes";

    // The same emoji among emoji codes: drawn a character at a time.
    auto rich = messageCell(QStringLiteral("好\U0001F600[aha]"));
    ASSERT_EQ(rich->contentView()->subviews().size(), 2);
    os::View* text = rich->contentView()->subviews().at(1);
    EXPECT_GT(colouredPixels(text->snapshot(2)), 40) << "the emoji came out as boxes";
}

TEST(ClassroomEmojiGlyphs, TheClassroomFontFallsBackToAnEmojiFont) {
    // A label of its own: the classroom's 13-point text with nothing but an emoji.
    os::Label label(os::Rect(0, 0, 40, 24));
    label.setFont(os::systemFont(13));
    label.setText(QStringLiteral("\U0001F600"));
    EXPECT_GT(colouredPixels(label.snapshot(2)), 40);
    // Plain letters stay in the label's colour.
    label.setText(QStringLiteral("ab"));
    EXPECT_EQ(colouredPixels(label.snapshot(2)), 0);
}

}  // namespace
