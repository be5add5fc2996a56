/*
 * Feeds JSON rows to a chat cell and checks the views it builds. A notice row gives one box
 * holding an icon, a label and, for votes, a button; a message row gives a header followed by a
 * body. The helpers at the top set up a cell and pick views out by position, so the order of
 * subviews matters throughout. Later tests put one cell through different kinds of row to show
 * that its views are reused, and compare the message label pixel by pixel with the separate rich
 * view.
 */
#include "LumbrixClassroom/ChatCell.h"
#include "LumbrixClassroom/LumbrixMessageLabel.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QDateTime>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Two thirds on each channel, which is 170 of 255. Headers, gift messages and the parts of a
// notice that are not highlighted use it.
const QColor kLightGrey = os::rgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);

// A cell with the last report of its button; tapped stays empty until the block has run, so a
// missing call can be told from a false result.
struct Shown {
    std::unique_ptr<ChatCell> cell;
    std::optional<std::pair<bool, QString>> tapped;
};

// A cell as the lists set it up: width first, then the flag, the block, the model.
std::unique_ptr<Shown> show(const char* row, bool isPrivate = false, double width = 320) {
    auto shown = std::make_unique<Shown>();
    shown->cell = std::make_unique<ChatCell>();
    shown->cell->setFrame(os::Rect(0, 0, width, 80));
    shown->cell->setIsPrivate(isPrivate);
    // The block keeps this raw pointer. It stays good after the return because only the unique_ptr
    // moves, while the Shown itself stays put on the heap.
    Shown* raw = shown.get();
    shown->cell->setBtnBlock([raw](bool result, const QString& id) { raw->tapped = std::make_pair(result, id); });
    // The model goes in last, when width, flag and block are already set. JSON that does not parse
    // yields an empty object and no error, so a typo in a row shows up only as failed
    // expectations.
    shown->cell->setModel(ChatModel::modelWithDictionary(QJsonDocument::fromJson(row).object()));
    return shown;
}

// A wrong count is recorded as a failure without ending the test: an empty view gives null and a
// crowded one its first subview, so a caller that goes on must be ready for null.
os::View* only(os::View* view) {
    EXPECT_EQ(view->subviews().size(), 1);
    return view->subviews().isEmpty() ? nullptr : view->subviews().first();
}

// Gives null both for an index past the end and for a view of another class, so one check by the
// caller covers both. Negative indexes are not caught.
template <class T>
T* subviewOf(os::View* view, int index) {
    return index < view->subviews().size() ? qobject_cast<T*>(view->subviews().at(index)) : nullptr;
}

// The cell's message with emoji codes: one label laying out its characters and pictures.
const LumbrixMessageLabel* richBody(const Shown& shown) {
    // The cell must hold exactly two views, the header at 0 and the body at 1. The same label
    // class also shows plain text, so showsMessage is what tells the two uses apart; anything else
    // is recorded as a failure and returned as null.
    const QList<os::View*> views = shown.cell->contentView()->subviews();
    auto* body = views.size() == 2 ? qobject_cast<LumbrixMessageLabel*>(views.at(1)) : nullptr;
    EXPECT_TRUE(body && body->showsMessage());
    return body && body->showsMessage() ? body : nullptr;
}

// Measures at size 14 although notices are drawn at 12 and messages at 13, because the cell sizes
// its boxes that way. The height of 9999 stands for no limit, so only the width makes the text
// wrap.
double measured14(const QString& text, double width) {
    return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
}

// Takes one row of each notice kind through the same checks; only the text, icon, highlighted
// words and measuring width differ between them.
TEST(ChatCellNotices, EachKindGetsItsBoxIconAndHighlightedRuns) {
    struct Case {
        const char* row;
        QString text;
        QString icon;
        QStringList bold;
        double measureInset;  // W - measureInset
    };
    const Case cases[] = {
        {R"({"vote:new":"Ann started a vote","nickname":"Ann","vid":"7"})", "Ann started a vote", "vote", {"Ann"}, 80},
        {R"({"lottery:stop":"Tom drew: Bo won","launch_nickname":"Tom","nickname":"Bo"})", "Tom drew: Bo won",
         "notification", {"Tom", "Bo"}, 40},
        {R"({"broadcast":"Class starts soon","mess":"starts"})", "Class starts soon", "broadcast", {"starts"}, 40},
        {R"({"chat:disable":"Cy may not chat","nickname":"Cy"})", "Cy may not chat", "broadcast", {"Cy"}, 40},
        {R"({"member:kick":"Di was removed","nickname":"Di"})", "Di was removed", "broadcast", {"Di"}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto shown = show(c.row);
        os::View* box = only(shown->cell->contentView());
        ASSERT_TRUE(box);
        // The text height is raised to at least 40 and then cut by 5. A one-line notice therefore
        // gets a box 35 high, with its icon at 17.5 - 7.5 = 10 from the top, which centres it.
        const double H = std::max(measured14(c.text, 320 - c.measureInset), 40.0) - 5;
        EXPECT_EQ(box->frame(), os::Rect(5, 2, 310, H));
        EXPECT_EQ(box->borderColor(), os::rgb(255, 208, 133));
        EXPECT_EQ(box->backgroundColor(), os::rgb(255, 243, 223));
        EXPECT_EQ(box->cornerRadius(), 5);
        auto* icon = subviewOf<os::ImageView>(box, 0);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->image().name(), c.icon);
        EXPECT_EQ(icon->frame(), os::Rect(5, H * 0.5 - 7.5, 15, 15));
        auto* label = subviewOf<os::Label>(box, 1);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->frame().x(), 25);
        EXPECT_EQ(label->numberOfLines(), 0);
        const os::AttributedString text = label->attributedText();
        EXPECT_EQ(text.string(), c.text);
        QStringList bold;
        // Black runs are collected as highlighted and the others must be light grey, so a run in
        // any third colour fails. The words are gathered in text order, which is why Tom comes
        // before Bo.
        for (const auto& run : text.runs()) {
            if (run.attributes.foregroundColor == os::black()) {
                bold.append(text.string().mid(run.range.location, run.range.length));
                EXPECT_EQ(run.attributes.font, os::boldSystemFont(12));
            } else {
                EXPECT_EQ(run.attributes.foregroundColor, kLightGrey);
                EXPECT_EQ(run.attributes.font, os::systemFont(12));
            }
        }
        EXPECT_EQ(bold, c.bold);
    }
}

// The second row holds both vote:new and vote:pub, and the published text and button win. In the
// last row the vid is not a number: the tag becomes 0 and so does the reported id, so the original
// string is not passed through.
TEST(ChatCellNotices, VoteButtonsTitleWidthTagVisibilityAndBlock) {
    struct Case {
        const char* row;
        QString title;
        double width;
        int tag;
        bool hidden;
        bool result;
        QString id;
    };
    const Case cases[] = {
        {R"({"vote:new":"Ann votes","nickname":"Ann","vid":"42"})", "投票", 30, 42, false, false, "42"},
        {R"({"vote:new":"a","vote:pub":"Ann published","nickname":"Ann","vid":"9","isShow":"1"})", "查看结果", 50, 9,
         false, true, "9"},
        {R"({"vote:pub":"Ann published","nickname":"Ann","vid":"9","isShow":"0"})", "查看结果", 50, 9, true, true, "9"},
        {R"({"vote:new":"Ann votes","nickname":"Ann","vid":"abc"})", "投票", 30, 0, false, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto shown = show(c.row);
        os::View* box = only(shown->cell->contentView());
        auto* label = subviewOf<os::Label>(box, 1);
        auto* button = subviewOf<os::Button>(box, 2);
        ASSERT_TRUE(label && button);
        EXPECT_EQ(label->attributedText().string(), c.title == "投票" ? "Ann votes" : "Ann published");
        // The button begins where the label ends and fills the height of the box, so a change in
        // how the label is measured moves the button too.
        EXPECT_EQ(button->frame(), os::Rect(label->frame().maxX(), 0, c.width, box->frame().height()));
        EXPECT_EQ(button->tag(), c.tag);
        EXPECT_EQ(button->hidden(), c.hidden);
        const auto title = button->attributedTitleForState(os::ControlStateNormal);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->string(), c.title);
        EXPECT_EQ(title->attributesAt(0).underlineStyle, os::UnderlineStyle::Single);
        EXPECT_EQ(title->attributesAt(0).foregroundColor, os::rgb(0, 178, 255));
        // The event is sent directly to the control, so even the hidden button of the row with
        // isShow 0 reports.
        button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        ASSERT_TRUE(shown->tapped);
        EXPECT_EQ(shown->tapped->first, c.result);
        EXPECT_EQ(shown->tapped->second, c.id);
    }
    // A vote notice's text box is measured beside the button: W - 80.
    auto wide = show(R"({"vote:new":"x","nickname":"x","vid":"1"})", false, 320);
    // The cell is held in a named variable because label points into it; 320 - 80 gives the 240
    // used in the measurement.
    auto* label = subviewOf<os::Label>(only(wide->cell->contentView()), 1);
    EXPECT_EQ(label->frame().width(), os::boundingRectOfText("x", {240, 9999}, os::systemFont(14)).width());
}

// Covers the choice between a plain label and the rich layout. It turns on whether both brackets
// occur in the text, not on whether they form a code.
TEST(ChatCellMessages, PlainTextFlowerGiftsAndRichText) {
    // No complete code: one plain label at (20, 25).
    for (const char* row : {R"({"msg":"hello there","nickname":"A","time":"0"})",
                            R"({"msg":"a[b","nickname":"A","time":"0"})", R"({"msg":"a]b","nickname":"A","time":"0"})"}) {
        SCOPED_TRACE(row);
        auto shown = show(row);
        auto* body = subviewOf<os::Label>(shown->cell->contentView(), 1);
        ASSERT_TRUE(body);
        const QString msg = QJsonDocument::fromJson(row).object().value("msg").toString();
        // The wrapping width is the cell's 320 less 20, and the size is again taken at 14 while
        // the label's font is 13.
        const os::Rect size = os::boundingRectOfText(msg, {300, 9999}, os::systemFont(14));
        EXPECT_EQ(body->frame(), os::Rect(20, 25, size.width(), size.height()));
        EXPECT_EQ(body->font(), os::systemFont(13));
        EXPECT_EQ(body->text(), msg);
    }
    // A "]" before the only "[": no code, yet both brackets are there: one piece in the rich view.
    {
        auto shown = show(R"({"msg":"a]b[c","nickname":"A","time":"0"})");
        const LumbrixMessageLabel* rich = richBody(*shown);
        ASSERT_TRUE(rich);
        EXPECT_EQ(rich->frame().origin, (os::Point{20, 23}));
        // Each character is an item of its own, so the five characters of a]b[c give five. The
        // rich body also sits at y = 23, where the plain one sits at 25.
        EXPECT_EQ(rich->messageLayout().items.size(), 5);
    }
    // A flower gift of 3: five characters and three roses, all light grey.
    auto gift = show(R"({"amount":3,"nickname":"A","time":"raw time"})");
    const LumbrixMessageLabel* rich = richBody(*gift);
    ASSERT_TRUE(rich);
    // The greeting has five characters, counting its full-width colon, and each of the three roses
    // is one more item, so the layout holds eight.
    int roses = 0, characters = 0;
    for (const auto& item : rich->messageLayout().items) {
        if (item.emoji) {
            ++roses;
            EXPECT_EQ(item.text, "rose");
        } else {
            ++characters;
        }
    }
    EXPECT_EQ(characters, 5);
    EXPECT_EQ(roses, 3);
    EXPECT_EQ(rich->messageColor(), kLightGrey);
    EXPECT_EQ(rich->font(), os::systemFont(13));
    // Emoji text in black.
    auto emoji = show(R"({"msg":"hi[aha]","nickname":"A","time":"0"})");
    ASSERT_TRUE(richBody(*emoji));
    EXPECT_EQ(richBody(*emoji)->messageColor(), os::black());
}

// The amount comes from the row, and each rose becomes an item to lay out, so the count is held
// between zero and kMaximumRoses whatever is sent.
TEST(ChatCellMessages, AFlowerCountFromTheRoomIsCapped) {
    EXPECT_EQ(ChatCell::flowerText(3), "送给老师：[rose][rose][rose]");
    EXPECT_EQ(ChatCell::flowerText(0), "送给老师：");
    EXPECT_EQ(ChatCell::flowerText(-4), "送给老师：");
    // 1e12 does not fit a 32-bit integer, so the limit has to apply before any narrowing to one.
    EXPECT_EQ(ChatCell::flowerText(1e12).count("[rose]"), ChatCell::kMaximumRoses);
    // Here the amount is a string, not a number as in the gift above, and it must be read as a
    // count all the same. The five greeting characters come on top of the capped roses.
    auto shown = show(R"({"amount":"100000000","nickname":"A","time":"t"})");
    ASSERT_TRUE(richBody(*shown));
    EXPECT_EQ(richBody(*shown)->messageLayout().items.size(), 5 + ChatCell::kMaximumRoses);
    // No message and no count: the header and the bare greeting.
    auto bare = show(R"({"nickname":"A","time":"0"})");
    // Without a rose there is no code in the text, so the greeting is shown as plain text.
    auto* body = subviewOf<os::Label>(bare->cell->contentView(), 1);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), "送给老师：");
}

TEST(ChatCellHeader, NamesTimesRoleBadgesAndThePrivateNote) {
    const qint64 at = 1700000000;
    // The expected time is formatted in the local zone of the machine, so the test does not depend
    // on where it runs.
    const QString clock = QDateTime::fromSecsSinceEpoch(at).toLocalTime().toString("HH:mm");
    const QString row = QStringLiteral(R"({"msg":"hi","nickname":"Ann","time":"%1","role":"%2"})");
    auto make = [&](const char* role, bool isPrivate) {
        // The first arg fills %1 and the second %2. The UTF-8 bytes are a temporary that lives to
        // the end of this statement, long enough for show to parse them.
        return show(row.arg(at).arg(role).toUtf8().constData(), isPrivate);
    };
    {
        auto member = make("user", false);
        os::View* header = member->cell->contentView()->subviews().at(0);
        EXPECT_EQ(header->frame().origin, (os::Point{5, 5}));
        auto* label = subviewOf<os::Label>(header, 0);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), "Ann:(" + clock + ")");
        EXPECT_EQ(label->textColor(), kLightGrey);
        const double w = os::boundingRectOfText(label->text(), {320, 9999}, os::systemFont(13)).width();
        // The header is 30 wider than its text, measured at size 13.
        EXPECT_EQ(header->frame().width(), w + 30);
    }
    struct Badge {
        const char* role;
        QString word;
        QColor colour;
    };
    for (const Badge& b : {Badge{"spadmin", "老师", os::rgb(255, 0, 0)}, Badge{"admin", "助教", os::rgb(255, 127, 0)}}) {
        SCOPED_TRACE(b.role);
        auto shown = make(b.role, true);
        os::View* header = shown->cell->contentView()->subviews().at(0);
        // A role badge turns the single name label into three: an empty prefix, the badge and then
        // the name.
        ASSERT_EQ(header->subviews().size(), 3);
        auto* prefix = subviewOf<os::Label>(header, 0);
        auto* badge = subviewOf<os::Label>(header, 1);
        auto* name = subviewOf<os::Label>(header, 2);
        EXPECT_EQ(prefix->text(), "");
        EXPECT_EQ(badge->text(), b.word);
        EXPECT_EQ(badge->backgroundColor(), b.colour);
        EXPECT_EQ(badge->textColor(), os::white());
        EXPECT_TRUE(badge->masksToBounds());
        // The badge width comes from the same two characters for both roles, so the assistant's
        // badge is as wide as the teacher's. The badge starts at 5 and the name at wb + 10, which
        // leaves a gap of 5.
        const double wb = os::boundingRectOfText("老师", {320, 20}, os::systemFont(13)).width();
        EXPECT_EQ(badge->frame(), os::Rect(5, 0, wb, 20));
        // The private header: name, the note, then the time; the name label follows the badge.
        EXPECT_EQ(name->text(), "Ann 私聊你:(" + clock + ")");
        EXPECT_EQ(name->frame().x(), wb + 10);
        // The name label has to be wider than the public form of the text, which shows that the
        // private note was counted in its width.
        EXPECT_GT(name->frame().width(), os::boundingRectOfText("Ann:(" + clock + ")", {320, 20}, os::systemFont(13)).width());
        EXPECT_GT(name->frame().width(), badge->frame().width());
    }
}

// The limit is the screen's 200 less 40, so 160, and not the cell's width of 320. A picture is 18
// wide: the ninth starts at 144 and ends at 162, still on the first line, since a line breaks only
// once the position has already passed the limit.
TEST(ChatCellMessages, RichTextWrapsAtTheScreenWidthLessForty) {
    os::ScreenMetricsScope narrow(os::Screen::Metrics{{200, 667}, 2});
    auto shown = show(R"({"msg":"[aha][aha][aha][aha][aha][aha][aha][aha][aha][aha]","nickname":"A","time":"0"})");
    ASSERT_TRUE(richBody(*shown));
    const auto pictures = richBody(*shown)->messageLayout().items;
    ASSERT_EQ(pictures.size(), 10);
    // x reaches 162 after nine pictures: the tenth starts the next line.
    EXPECT_EQ(pictures[8].frame.origin, (os::Point{144, 0}));
    EXPECT_EQ(pictures[9].frame.origin, (os::Point{0, 18}));
}

// Everything a view tree under `root` holds, `root` included.
int viewCount(os::View* root) {
    int n = 1;
    for (os::View* child : root->subviews())
        n += viewCount(child);
    return n;
}

// Guards reuse from both sides: no view of an earlier row may linger, and no new views may pile up
// when a kind of row comes round again.
TEST(ChatCellReuse, AReusedCellShowsOnlyItsNewRowWithTheViewsItAlreadyHas) {
    // One cell, as a list reuses it, through every kind of row and back.
    ChatCell cell;
    cell.setFrame(os::Rect(0, 0, 320, 80));
    auto set = [&](const char* row) {
        cell.setModel(ChatModel::modelWithDictionary(QJsonDocument::fromJson(row).object()));
    };
    // The loop below tells the rows apart by comparing these pointers, not their text, so it has
    // to use these same variables and not repeat the literals.
    const char* plain = R"({"msg":"hello","nickname":"Ann","time":"0"})";
    const char* teacher = R"({"msg":"好[aha]","nickname":"Tom","role":"spadmin","time":"0"})";
    const char* vote = R"({"vote:new":"Kim votes","nickname":"Kim","vid":"7"})";
    const char* broadcast = R"({"broadcast":"soon","mess":"soon"})";
    set(plain);
    const int plainViews = viewCount(cell.contentView());
    // This pointer is held across later setModel calls and compared with what is shown then, which
    // relies on the cell keeping its views and not deleting them.
    os::View* plainBody = cell.contentView()->subviews().at(1);
    set(teacher);
    const int teacherViews = viewCount(cell.contentView());
    set(vote);
    const int voteViews = viewCount(cell.contentView());
    os::View* box = cell.contentView()->subviews().at(0);
    // The first counts were taken on a fresh cell. Repeating the rows puts each kind after a
    // different one, and a view added on every pass would make the totals grow.
    for (int round = 0; round < 3; ++round) {
        for (const char* row : {plain, teacher, vote, broadcast}) {
            SCOPED_TRACE(row);
            set(row);
            const QList<os::View*> shown = cell.contentView()->subviews();
            if (row == vote || row == broadcast) {
                ASSERT_EQ(shown.size(), 1);
                EXPECT_EQ(shown.at(0), box);
                // Vote and broadcast share the one box, so the third subview, the button, has to
                // go again when a broadcast follows a vote.
                EXPECT_EQ(shown.at(0)->subviews().size(), row == vote ? 3 : 2);
                if (row == vote) {
                    EXPECT_EQ(viewCount(cell.contentView()), voteViews);
                }
                continue;
            }
            ASSERT_EQ(shown.size(), 2);
            // The same body label shows a plain text and a message with codes.
            EXPECT_EQ(shown.at(1), plainBody);
            auto* body = qobject_cast<LumbrixMessageLabel*>(shown.at(1));
            ASSERT_TRUE(body);
            // The flag must fall back to false when plain text follows a message with codes, or
            // the label would go on drawing the old layout.
            EXPECT_EQ(body->showsMessage(), row == teacher);
            EXPECT_EQ(body->text(), row == teacher ? "好[aha]" : "hello");
            EXPECT_EQ(shown.at(0)->subviews().size(), row == teacher ? 3 : 1);
            EXPECT_EQ(viewCount(cell.contentView()), row == teacher ? teacherViews : plainViews);
        }
    }
    // No model: nothing shows.
    cell.setModel(nullptr);
    EXPECT_TRUE(cell.contentView()->subviews().isEmpty());
}

// Makes the view and the label from one set of options, so that only the way they draw can differ.
// The cases cover mixed scripts, a bracketed name chosen to match no picture, both colours and
// both alignments.
TEST(ChatCellMessages, TheMessageLabelDrawsWhatTheRichViewShows) {
    // The body label and the rich message view of the same text and options
    // make the same picture.
    struct Case {
        QString text;
        QColor colour;
        os::TextAlignment alignment;
    };
    const Case cases[] = {
        {QStringLiteral("第1条 消息 message [aha][good] ok [rose] 末尾的字很多很多很多很多"), os::black(),
         os::TextAlignment::Center},
        {QStringLiteral("送给老师：[rose][rose][rose]"), kLightGrey, os::TextAlignment::Center},
        {QStringLiteral("left [hard] aligned [nosuchpicture] text"), os::black(), os::TextAlignment::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        LumbrixMessageText::ViewOptions options;
        options.origin = {20, 23};
        options.wrapWidth = 375;
        options.color = c.colour;
        options.alignment = c.alignment;
        std::unique_ptr<os::View> view(LumbrixMessageText::messageView(c.text, options));
        LumbrixMessageLabel label;
        label.showMessage(c.text, options);
        EXPECT_EQ(label.frame(), view->frame());
        // Both snapshots use the same scale and are converted to the same pixel format, so equal
        // pixels compare as equal numbers.
        const QImage expected = view->snapshot(2).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = label.snapshot(2).convertToFormat(QImage::Format_ARGB32);
        // The loops take their bounds from expected, so the sizes must match before drawn is read
        // at the same positions.
        ASSERT_EQ(drawn.size(), expected.size());
        int inked = 0, differing = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                // Counts the pixels that are not fully transparent. Two blank pictures would also
                // agree everywhere, so the check for more than 500 keeps the comparison from
                // passing on nothing.
                inked += qAlpha(expected.pixel(x, y)) > 0;
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
            }
        }
        EXPECT_GT(inked, 500);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
