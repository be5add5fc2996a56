/*
 * Checks how message text with bracketed codes such as [aha] becomes something to show. The text
 * is first cut into pieces; one path lays these out as a view of labels and pictures, the other
 * builds an attributed string with attachments and a measured rectangle. Both take pictures by
 * name from LumbrixEmoji, and a code without a picture ends differently: as an empty slot in the
 * view, as plain text in the string. The remaining tests cover text measuring, the recorded
 * header's time format and the alias table.
 */
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/LumbrixUtils.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace MT = LumbrixMessageText;

TEST(MessagePieces, CodesAreCutOutOfTheText) {
    struct Case {
        QString text;
        QStringList pieces;
    };
    // Joined together, the pieces give back the input, brackets included. A code runs from an
    // opening bracket to the next closing one, so "[[y]" is a single piece, while a bracket
    // without a partner stays in the surrounding text.
    const Case cases[] = {
        {"ab[fd]c", {"ab", "[fd]", "c"}},
        {"[fd][gz]", {"[fd]", "[gz]"}},
        {"[fd]", {"[fd]"}},
        {"a]b[c", {"a]b[c"}},
        {"a[b", {"a[b"}},
        {"a]b", {"a]b"}},
        {"x[[y]z", {"x", "[[y]", "z"}},
        {"", {""}},
        {"😀[aha]👨‍👩‍👧", {"😀", "[aha]", "👨‍👩‍👧"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MT::pieces(c.text), c.pieces);
        QStringList viaUtils;
        // The utility must cut exactly as pieces() does; the list is fresh for each case, so
        // nothing carries over.
        LumbrixUtils::getImageRange(c.text, viaUtils);
        EXPECT_EQ(viaUtils, c.pieces);
    }
    // A null string gives no pieces at all, unlike the empty string above, which gives one empty
    // piece.
    EXPECT_TRUE(MT::pieces(QString()).isEmpty());
}

struct Item {
    QString text;  // empty for a picture
    os::Rect frame;
};

// Flattens the subviews, in their order, into values that can be compared. Anything that is not a
// label gets a null text, which is how the tests recognize a picture.
std::vector<Item> items(os::View* view) {
    std::vector<Item> out;
    for (os::View* v : view->subviews()) {
        if (auto* l = qobject_cast<os::Label*>(v))
            out.push_back({l->text(), l->frame()});
        else
            out.push_back({QString(), v->frame()});
    }
    return out;
}

TEST(MessageView, OneLabelPerGraphemeClusterSoNoEmojiIsCutInHalves) {
    MT::ViewOptions options;
    // Three emoji held together by zero-width joiners. Cutting by code point would show three
    // separate people, and cutting by QChar would also split the surrogate pairs.
    const QString family = QStringLiteral("👨‍👩‍👧");
    std::unique_ptr<os::View> view(MT::messageView(QStringLiteral("a😀") + family + QStringLiteral("[aha]"), options));
    const auto parts = items(view.get());
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].text, "a");
    EXPECT_EQ(parts[1].text, QStringLiteral("😀"));
    EXPECT_EQ(parts[2].text, family);
    EXPECT_TRUE(parts[3].text.isNull());
    EXPECT_EQ(parts[3].frame.size, (os::Size{18, 18}));
    // Each label is as wide as its cluster measured in the 14-point font, and they follow each other.
    const double a = os::boundingRectOfText("a", {150, 40}, os::systemFont(14)).width();
    // The first label starts at x 0, so the second begins exactly one measured "a" further on,
    // with no gap.
    EXPECT_EQ(parts[1].frame.x(), a);
    EXPECT_EQ(parts[2].frame.x(), parts[1].frame.maxX());
    EXPECT_EQ(parts[3].frame.x(), parts[2].frame.maxX());
}

TEST(MessageView, LinesBreakAfterTheItemThatCrossedTheMarginAndTheFrameHoldsTheLastLine) {
    MT::ViewOptions options;
    options.origin = {20, 23};
    options.wrapWidth = 100;  // breaks once x reaches 60
    std::unique_ptr<os::View> view(MT::messageView("[aha][aha][aha][aha][aha]", options));
    const auto parts = items(view.get());
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[3].frame.origin, (os::Point{54, 0}));  // x 54 < 60: still on the first line
    // The fourth picture ends at 54 + 18 = 72, past the limit of 60, so the fifth starts a new
    // line, 18 points down.
    EXPECT_EQ(parts[4].frame.origin, (os::Point{0, 18}));
    // The frame reaches the bottom of the last line, so nothing of it is cut off.
    EXPECT_EQ(view->frame(), os::Rect(20, 23, 150, 36));

    std::unique_ptr<os::View> one(MT::messageView("[aha]", options));
    // A message that never wrapped is as wide as its content, here 18, while the wrapped one above
    // got 150 although its longest line is 72. The height is 18 per line in both.
    EXPECT_EQ(one->frame(), os::Rect(20, 23, 18, 18));
    EXPECT_FALSE(one->clipsToBounds());
}

TEST(MessageView, EmojiNamesResolveOnlyInTheirSet) {
    EXPECT_FALSE(LumbrixEmoji::image("aha", LumbrixEmoji::ImageSet::Emoji).isNull());
    EXPECT_FALSE(LumbrixEmoji::image("rose", LumbrixEmoji::ImageSet::Emoji).isNull());
    for (const QString& name : LumbrixEmoji::panelNames())
        EXPECT_FALSE(LumbrixEmoji::image(name, LumbrixEmoji::ImageSet::Emoji).isNull()) << name.toStdString();
    EXPECT_TRUE(LumbrixEmoji::image("vote", LumbrixEmoji::ImageSet::Emoji).isNull());
    EXPECT_FALSE(LumbrixEmoji::image("vote", LumbrixEmoji::ImageSet::Classroom).isNull());
    // The app's other pictures and paths are never reached from message text.
    ASSERT_FALSE(os::Image::named("close").isNull());
    // The assertion above shows that "close" exists as an app picture, so a null image here comes
    // from the lookup turning the name down and not from an absent file.
    for (const char* name : {"close", "../images/close", "LumbrixEmoji/../close", "/etc/passwd", "..", ""}) {
        EXPECT_TRUE(LumbrixEmoji::image(name, LumbrixEmoji::ImageSet::Classroom).isNull()) << name;
        EXPECT_TRUE(LumbrixEmoji::image(name, LumbrixEmoji::ImageSet::Emoji).isNull()) << name;
    }
    // A code without a picture leaves an empty 18-point slot.
    MT::ViewOptions options;
    std::unique_ptr<os::View> view(MT::messageView("[../close]", options));
    ASSERT_EQ(view->subviews().size(), 1);
    auto* slot = qobject_cast<os::ImageView*>(view->subviews().first());
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->image().isNull());
    EXPECT_EQ(slot->frame().size, (os::Size{18, 18}));
}

TEST(MessageView, TheToolboxFormIsBlackAtTwoTwoWithTheClassroomPictures) {
    std::unique_ptr<os::View> view(LumbrixUtils::assembleMessageAtIndex("x[vote]"));
    EXPECT_EQ(view->frame().origin, (os::Point{2, 2}));
    const auto subviews = view->subviews();
    ASSERT_EQ(subviews.size(), 2);
    EXPECT_EQ(qobject_cast<os::Label*>(subviews[0])->textColor(), os::black());
    // "vote" exists in the Classroom set and not in the Emoji set, so a picture here proves which
    // set this form uses.
    EXPECT_FALSE(qobject_cast<os::ImageView*>(subviews[1])->image().isNull());
}

TEST(AttributedMessage, AliasesBecomeAttachmentsAndOtherCodesStayText) {
    struct Case {
        QString text;
        QString plain;  // U+FFFC for each attachment
        int attachments;
        QStringList pictures;
    };
    const QString obj(QChar(0xFFFC));
    // The result starts with ": ". Aliases lead to pictures of another name, such as [fd] to hard
    // and [S_FLOWER] to rose, while [aha] is already a picture name. Unknown codes and stray
    // brackets remain as typed.
    const Case cases[] = {
        {"hi", ": hi", 0, {}},
        {"[fd]", ": " + obj, 1, {"LumbrixEmoji/hard"}},
        {"a[S_FLOWER]b", ": a" + obj + "b", 1, {"LumbrixEmoji/rose"}},
        {"x[nope]y", ": x[nope]y", 0, {}},
        {"x[../close]y", ": x[../close]y", 0, {}},
        {"a[aha]b]c", ": a" + obj + "b]c", 1, {"LumbrixEmoji/aha"}},
        {"a[b", ": a[b", 0, {}},
        {"😀[aha]", ": 😀" + obj, 1, {"LumbrixEmoji/aha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto built = LumbrixUtils::assembleAttributeString(c.text, {200, 9999}, 14, false);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->attributeStr.string(), c.plain);
        const auto attachments = built->attributeStr.attachments();
        ASSERT_EQ(int(attachments.size()), c.attachments);
        for (int i = 0; i < c.attachments; ++i) {
            EXPECT_EQ(attachments[i]->image.name(), c.pictures[i]);
            EXPECT_EQ(attachments[i]->displaySize, (os::Size{24, 24}));
        }
        // The rectangle is measured on the plain text with three "a" added at the end per
        // attachment, so it grows with the number of pictures. "[fd]" is measured as ": ", the
        // U+FFFC character and "aaa". Changing that padding changes the expected size.
        const QString measuring = c.plain + QString(3 * c.attachments, 'a');
        EXPECT_EQ(built->textRect, LumbrixUtils::getRectWithString(measuring, {200, 9999}, 14));
    }
    // A number is refused and not turned into the text "12"; an invalid variant gives no result
    // either.
    EXPECT_FALSE(LumbrixUtils::assembleAttributeString(QVariant(12), {200, 9999}, 14, false));
    EXPECT_FALSE(LumbrixUtils::assembleAttributeString(QVariant(), {200, 9999}, 14, false));
}

TEST(AttributedMessage, TheShadowFlagGivesTheTextASoftOffsetShadow) {
    const auto with = LumbrixUtils::assembleAttributeString("hi[aha]yo", {200, 9999}, 14, true);
    ASSERT_TRUE(with);
    const auto shadow = with->attributeStr.attributesAt(0).shadow;
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->offset, (os::Size{0.5, 0.5}));
    EXPECT_EQ(shadow->color, os::black(0.3));
    const auto plain = LumbrixUtils::assembleAttributeString("hi", {200, 9999}, 14, false);
    // Without the flag the shadow attribute is still present but holds a default TextShadow, so
    // its presence alone does not tell the two forms apart.
    ASSERT_TRUE(plain->attributeStr.attributesAt(0).shadow);
    EXPECT_EQ(*plain->attributeStr.attributesAt(0).shadow, os::TextShadow{});
    EXPECT_EQ(with->textRectString(), QStringLiteral("{{0, 0}, {%1, %2}}")
                                          .arg(with->textRect.width())
                                          .arg(with->textRect.height()));
}

TEST(Measuring, RectanglesOfTextsOnlyRoundedUp) {
    const os::Rect r = LumbrixUtils::getRectWithString("hello world", {1000, 9999}, 14);
    EXPECT_EQ(r.x(), 0);
    EXPECT_GT(r.width(), 0);
    // Equal to its own ceiling, so the width is a whole number of points.
    EXPECT_EQ(r.width(), std::ceil(r.width()));
    EXPECT_LT(r.width(), LumbrixUtils::getRectWithString("hello world", {1000, 9999}, 20).width());
    // A narrow box wraps at words: taller.
    EXPECT_GT(LumbrixUtils::getRectWithString("hello world", {40, 9999}, 14).height(), r.height());
    // A value that is not a string measures as an empty rectangle, not as the text "5".
    EXPECT_EQ(LumbrixUtils::getRectWithString(QVariant(5), {100, 100}, 14), os::Rect());
    os::TextAttributes big;
    big.font = os::systemFont(30);
    // A font in the attributes wins over the size argument: size 1 with a 30-point font must still
    // be taller than plain 14.
    EXPECT_GT(LumbrixUtils::getRectWithString("hello", {1000, 9999}, 1, big).height(),
              LumbrixUtils::getRectWithString("hello", {1000, 9999}, 14).height());
}

TEST(RecordedHeader, HoursMinutesSecondsOfTheStartTime) {
    // 3725 = 1 * 3600 + 2 * 60 + 5, with each part padded to two digits. The start time may also
    // be a numeric string, as in the next check.
    EXPECT_EQ(LumbrixUtils::getUserNameAndTimeWith({{"nickname", "Ann"}, {"starttime", 3725}}), "Ann:(01:02:05)");
    EXPECT_EQ(LumbrixUtils::getUserNameAndTimeWith({{"nickname", "Ann"}, {"starttime", "0"}}), "Ann:(00:00:00)");
    // Hours do not roll over into days: 90061 = 25 * 3600 + 60 + 1.
    EXPECT_EQ(LumbrixUtils::getUserNameAndTimeWith({{"nickname", "B"}, {"starttime", 90061}}), "B:(25:01:01)");
}

TEST(EmojiVocabulary, TheAliasTableOnce) {
    // The exact count makes this test fail when an alias is added or dropped, so it has to change
    // along with the table.
    EXPECT_EQ(LumbrixEmoji::aliasTable().size(), 11);
    EXPECT_EQ(LumbrixEmoji::expressionDict().value("[tx]"), "[love]");
    // Several aliases may share one target: [fl] and [S_FLOWER] both become [rose].
    EXPECT_EQ(LumbrixEmoji::replacingAliases("[fl][S_FLOWER][ag]"), "[rose][rose][bye]");
}

}  // namespace
