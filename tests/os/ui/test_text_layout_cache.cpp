// The layouts a text keeps: made again when the text, the size, the
// defaults or an attachment's size change, and always the same as a layout
// of the same text made afresh.

#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/RichText.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using os::AttributedString;
using os::Rect;
using os::Size;
using os::TextAttributes;

AttributedString::DrawingDefaults defaultsOf(double size) {
    AttributedString::DrawingDefaults defaults;
    defaults.font = os::systemFont(size);
    return defaults;
}

// What a layout gives: the size measured, where the attachments go, and the
// picture drawn.
struct Shown {
    Rect bounds;
    std::vector<Rect> attachments;
    QImage picture;
    bool operator==(const Shown& other) const {
        return bounds == other.bounds && attachments == other.attachments && picture == other.picture;
    }
};

Shown show(const AttributedString& text, double width, const AttributedString::DrawingDefaults& defaults) {
    Shown shown;
    shown.bounds = text.boundingRect({width, 0}, defaults);
    shown.attachments = text.attachmentFrames({0, 0, width, 0}, defaults);
    shown.picture = QImage(int(width), 200, QImage::Format_ARGB32_Premultiplied);
    shown.picture.fill(Qt::white);
    QPainter painter(&shown.picture);
    text.draw(painter, {0, 0, width, 0}, defaults);
    return shown;
}

// The same characters and attributes in a string that never shared a cache.
AttributedString freshCopyOf(const AttributedString& text) {
    AttributedString fresh;
    for (const auto& run : text.runs())
        fresh.append(text.string().mid(run.range.location, run.range.length), run.attributes);
    return fresh;
}

TEST(TextLayoutCache, AskedAgainTheTextIsNotLaidOutAgainAndCopiesShareTheLayout) {
    const AttributedString text(QStringLiteral("第一题：下面哪一个数是 4 的两倍？请选出唯一正确的一项。"));
    const auto defaults = defaultsOf(16);
    const Shown first = show(text, 200, defaults);
    const quint64 made = AttributedString::layoutsMade();
    EXPECT_EQ(show(text, 200, defaults), first);
    const AttributedString copy = text;
    EXPECT_EQ(show(copy, 200, defaults), first);
    EXPECT_EQ(AttributedString::layoutsMade(), made);
}

// Each change, made to a text laid out (and to a copy of it, so the change
// cannot reach the layout the copy keeps), lays it out again, as a fresh
// string of the changed text would be.
TEST(TextLayoutCache, EachChangeLaysOutAgainAsAFreshTextWould) {
    auto attachment = std::make_shared<os::TextAttachment>();
    attachment->displaySize = {40, 20};
    AttributedString base(QStringLiteral("选项一 二 三 四 五 六 七 八 九 十 "));
    base.append(AttributedString::withAttachment(attachment));
    base.append(QStringLiteral(" 后面的字"));
    TextAttributes red;
    red.foregroundColor = QColor(255, 0, 0);
    TextAttributes big;
    big.font = os::systemFont(24);

    struct Change {
        const char* name;
        std::function<void(AttributedString&)> apply;
        double width = 180;
        double fontSize = 16;
    };
    const Change changes[] = {
        {"appended text", [](AttributedString& t) { t.append(QStringLiteral(" 再加几个字")); }},
        {"attributes added", [&](AttributedString& t) { t.addAttributes(big, {0, 3}); }},
        {"attributes replaced", [&](AttributedString& t) { t.setAttributes(red, {2, 6}); }},
        {"attachment resized", [&](AttributedString&) { attachment->displaySize = {120, 60}; }},
        {"narrower", [](AttributedString&) {}, 90},
        {"other font", [](AttributedString&) {}, 180, 20},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        attachment->displaySize = {40, 20};
        AttributedString text = base;
        const AttributedString before = text;
        const Shown old = show(text, 180, defaultsOf(16));
        change.apply(text);
        const quint64 made = AttributedString::layoutsMade();
        const Shown now = show(text, change.width, defaultsOf(change.fontSize));
        EXPECT_GT(AttributedString::layoutsMade(), made);
        EXPECT_FALSE(now == old);
        EXPECT_EQ(now, show(freshCopyOf(text), change.width, defaultsOf(change.fontSize)));
        // The copy taken before keeps showing the text as it was (its
        // attachment is the same object, resized too).
        EXPECT_EQ(show(before, 180, defaultsOf(16)), show(freshCopyOf(before), 180, defaultsOf(16)));
    }
}

}  // namespace
