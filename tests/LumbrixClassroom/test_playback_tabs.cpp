// The recorded class's tab pages fed as the screen feeds them: chat and
// question deliveries with their pages on disk, the chapter list and the
// highlight that follows the play position.
#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/ChapterViewController.h"
#include "LumbrixClassroom/ChatViewController.h"
#include "LumbrixClassroom/LumbrixPageCache.h"
#include "LumbrixClassroom/PlaybackTabs.h"
#include "LumbrixClassroom/QuestionViewController.h"
#include "list_support.h"
#include "os/foundation/Clock.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace lumbrixlists;

namespace {

// The payload goes out under the user info key "mess" as a QVariant, so an object arrives as a map
// and an array as a list. The tests read a tab's state as soon as this returns, without running an
// event loop in between, so they rely on the observers having run by then.
void post(const char* name, const QJsonValue& mess) {
    os::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), {},
                                                 {{QStringLiteral("mess"), mess.toVariant()}});
}

// The rows keep the order of the given times and differ in nothing else, so a test that depends on
// which row was reached depends on the start times alone. The times are JSON numbers here; other
// tests also send them as text.
QJsonArray chatRows(const QList<double>& starts) {
    QJsonArray rows;
    for (double start : starts)
        rows.append(QJsonObject{{"starttime", start}, {"nickname", "n"}, {"message", "m"}, {"role", "user"}});
    return rows;
}

// The table rows lit (1) in a list's flags.
QList<int> litRows(BaseTableViewController& list) {
    // All lit rows are collected rather than the first one, so comparing with a one-element list
    // also fails when an earlier highlight was left on beside the new one.
    QList<int> lit;
    for (qsizetype i = 0; i < list.selectedArray().size(); ++i) {
        // In the chat, question and chapter lists the flags are indexed by table row and row 0 is
        // the spacer, so the first entry's flag is at index 1.
        if (list.selectedArray().at(i) == 1)
            lit.append(int(i));
    }
    return lit;
}

// One fixture serves the three tabs through the aliases below. TEST_F uses the alias as the suite
// name, so the tests are reported per tab although they share this class. Each test gets a fresh
// instance, and with it a new clock scope.
class PlaybackTabs_ : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The clock scope is entered before the wall time is set on the next line, so the time is
        // set while the scope is in force. The optional lets the scope begin here instead of at
        // construction.
        clock_.emplace();
        os::clock::setWallTime(std::chrono::system_clock::now());
    }
    // Declared ahead of the clock, so it is destroyed after it: animations stay off from before
    // SetUp until the clock scope has ended.
    os::AnimationsEnabledScope noAnimations_{false};
    std::optional<tltest::ManualClockScope> clock_;
};

using ChatTab = PlaybackTabs_;
using QuestionTab = PlaybackTabs_;
using ChapterTab = PlaybackTabs_;

// The predicate is true for a leading run of rows and false after it, which is the shape that
// rising start times give. With 50 rows and 49 reached, indexes 0 to 48 answer true and 49 answers
// false, so the count must be 49. The sizes include zero, both neighbours of 50, and lists several
// times that long.
TEST(PlaybackTabsSearch, ReachedCountMatchesALinearScanForRisingTimes) {
    for (qsizetype rows : {0, 1, 49, 50, 51, 120, 250}) {
        // The bound is inclusive so that "every row reached" is tried as well as "none reached";
        // for zero rows it still gives one check.
        for (qsizetype reached = 0; reached <= rows; ++reached) {
            EXPECT_EQ(PlaybackTabs::reachedCount(rows, [&](qsizetype i) { return i < reached; }), reached)
                << rows << " rows, " << reached << " reached";
        }
    }
}

TEST_F(ChatTab, ThePageFolderIsWipedAtLoadAndEachDeliveryKeptUnderItsFirstTime) {
    const QString folder = LumbrixPageCache::chatFolder();
    // A leftover page has to exist before the tab loads, otherwise the check that the folder is
    // gone would pass without any wipe.
    ASSERT_TRUE(LumbrixPageCache::save("[]", "999", folder));
    ChatViewController chat;
    chat.loadViewIfNeeded();
    EXPECT_FALSE(QDir(folder).exists());

    post("playbackChat", chatRows({10, 20, 30}));
    // The page is named after the first row's start in whole seconds, so 10 gives "10", and the
    // folder removed at load has been created again.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"10"});
    QFile page(folder + "/10");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The whole delivery is stored, not just the row that names the page.
    EXPECT_EQ(QJsonDocument::fromJson(page.readAll()).array(), chatRows({10, 20, 30}));
    // Three messages and the spacer row.
    EXPECT_EQ(chat.tableView()->numberOfRowsInSection(0), 4);

    // A first row whose time is no whole number of seconds names no page.
    post("playbackChat", QJsonArray{QJsonObject{{"starttime", "../x"}, {"message", "m"}}});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"10"});
    // The table shows the new delivery even though it was not stored: one message and the spacer.
    // Storing and showing are independent.
    EXPECT_EQ(chat.tableView()->numberOfRowsInSection(0), 2);

    // A delivery without "mess" leaves the tab empty.
    os::NotificationCenter::defaultCenter().post("playbackChat");
    EXPECT_EQ(chat.tableView()->numberOfRowsInSection(0), 1);
}

// With starts 10, 20 and 30, position 25 has reached two rows and lights row 2, while 20 lights
// the same row because an equal start counts as reached. Position 5 has reached none and falls
// back to row 1. The same tab is used throughout and the positions jump both ways, so each step
// must also clear the row lit before it.
TEST_F(ChatTab, TheHighlightFollowsThePlayPosition) {
    ChatViewController chat;
    chat.loadViewIfNeeded();
    post("playbackChat", chatRows({10, 20, 30}));
    struct Case {
        double position;
        int row;
    };
    for (const Case& c : {Case{25, 2}, Case{5, 1}, Case{40, 3}, Case{20, 2}}) {
        chat.refreshUIWithDuration(c.position);
        EXPECT_EQ(litRows(chat), QList<int>{c.row}) << c.position;
        EXPECT_EQ(chat.cellNum, c.row) << c.position;
    }

}

// The starts are 0 to 119, so at 49.5 the rows starting at 0 to 49 are reached. That is 50 rows,
// and because of the spacer the count is itself the table row to light.
TEST_F(ChatTab, ALongListIsSearchedInStrides) {
    ChatViewController chat;
    chat.loadViewIfNeeded();
    QList<double> starts;
    for (int i = 0; i < 120; ++i)
        starts.append(i);
    post("playbackChat", chatRows(starts));
    chat.refreshUIWithDuration(49.5);
    EXPECT_EQ(litRows(chat), QList<int>{50});
    EXPECT_EQ(chat.cellNum, 50);
}

// heightArray holds one height per message and none for the spacer, so table row r reads index r -
// 1. The extra 20 for the last row is added when the table asks for a height and is not part of
// the stored value.
TEST_F(ChatTab, RowHeightsAreTheMessagePlusThirtyAndTheLastTwentyMore) {
    ChatViewController chat;
    chat.loadViewIfNeeded();
    QJsonArray rows = chatRows({1, 2});
    rows.append(QJsonObject{{"starttime", 3}, {"message", ""}});
    post("playbackChat", rows);
    os::TableView* table = chat.tableView();
    // Messages are measured 20 narrower than the table, so the expected heights must start from
    // the table's real width.
    const double width = table->frame().width();
    ASSERT_EQ(chat.heightArray().size(), 3);
    EXPECT_DOUBLE_EQ(chat.heightArray().at(0), PlaybackTabs::measuredHeight("m", width - 20) + 30);
    EXPECT_EQ(chat.heightForRowAtIndexPath(table, os::IndexPath::forRow(0, 0)), 10.0);
    // The stored height is a double but the row height passes through float, so the expected value
    // is narrowed the same way; without the cast the exact comparison could fail on rounding.
    EXPECT_EQ(chat.heightForRowAtIndexPath(table, os::IndexPath::forRow(1, 0)), float(chat.heightArray().at(0)));
    // The empty message is 30 high, 50 as the last row.
    EXPECT_EQ(chat.heightForRowAtIndexPath(table, os::IndexPath::forRow(3, 0)), 50.0);
    // The same empty message now comes first of two, so it is no longer the last row and drops
    // from 50 to 30.
    post("playbackChat", QJsonArray{QJsonObject{{"starttime", 3}, {"message", ""}}, chatRows({4}).at(0)});
    EXPECT_EQ(chat.heightForRowAtIndexPath(table, os::IndexPath::forRow(1, 0)), 30.0);

    // Alias codes are measured as the pictures' codes they stand for.
    EXPECT_DOUBLE_EQ(ChatViewController::rowHeight(QJsonObject{{"message", "[fd]"}}, width),
                     PlaybackTabs::measuredHeight("[hard]", width - 20) + 30);
    // A row with no message at all gets the bare 30, the same as an empty message.
    EXPECT_EQ(ChatViewController::rowHeight(QJsonObject{{"nickname", "x"}}, width), 30);
}

TEST_F(ChatTab, RowsShowTheRecordedChatCell) {
    ChatViewController chat;
    chat.loadViewIfNeeded();
    // The start time is text here, which the cell must accept as well as a number: 3725 seconds is
    // 1 hour, 2 minutes and 5 seconds, shown as 01:02:05.
    post("playbackChat", QJsonArray{QJsonObject{{"starttime", "3725"}, {"nickname", "Ann"}, {"message", "hello"},
                                                {"role", "guest"}}});
    // Position 4000 is past the start at 3725, so row 1 is lit before its cell is fetched; the
    // grey background checked below depends on that.
    chat.refreshUIWithDuration(4000);
    os::TableViewCell* cell = shownCell(chat.tableView(), 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(labelTexts(cell->contentView()), (QStringList{"Ann:(01:02:05)", "hello"}));
    EXPECT_EQ(cell->backgroundColor(), os::rgb(200, 200, 200));
    EXPECT_EQ(cell->selectionStyle(), os::TableViewCellSelectionStyle::None);
}

// The "answer" key is left out when there are no answers, so such a question carries no empty
// array. The start key is spelled "startTime" here, unlike the chat's and chapters' "starttime".
QJsonObject question(const QString& qid, double start, const QString& content, QJsonArray answers = {}) {
    QJsonObject q{{"qid", qid}, {"startTime", start}, {"content", content}, {"nickname", "n"}, {"role", "user"}};
    if (!answers.isEmpty())
        q.insert("answer", answers);
    return q;
}

TEST_F(QuestionTab, QuestionsAreOrderedByTheirKeysNumbersAndKeptAsAPage) {
    const QString folder = LumbrixPageCache::questionFolder();
    ASSERT_TRUE(LumbrixPageCache::save("[]", "5", folder));
    QuestionViewController questions;
    questions.loadViewIfNeeded();
    EXPECT_FALSE(QDir(folder).exists());

    // QJsonObject iterates its keys in text order, which gives "10", "2", "33". The expected order
    // 2, 10, 33 therefore only comes about if the keys are compared as numbers.
    post("playbackAsk", QJsonObject{{"10", question("a", 7, "ten")},
                                    {"2", question("b", 3, "two")},
                                    {"33", question("c", 9, "thirty-three")}});
    QStringList contents;
    for (const QJsonObject& row : *questions.dataSource())
        contents.append(row.value("content").toString());
    EXPECT_EQ(contents, (QStringList{"two", "ten", "thirty-three"}));
    // The dictionary leads from a question's id to its zero-based place in the ordered list, so it
    // has no offset for the spacer: "b" is first at 0 and "c" third at 2. The delivery's own keys,
    // such as "33", are entries in it too.
    EXPECT_EQ(questions.dataDict().value("b").toLongLong(), 0);
    EXPECT_EQ(questions.dataDict().value("c").toLongLong(), 2);
    EXPECT_TRUE(questions.dataDict().contains("33"));
    // Stored under the first question's start time.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"3"});
    EXPECT_EQ(questions.tableView()->numberOfRowsInSection(0), 4);

    // A numeric id is looked up by its digits.
    QJsonObject numbered = question("", 1, "x");
    numbered.insert("qid", 1700000001);
    post("playbackAsk", QJsonObject{{"1", numbered}});
    EXPECT_EQ(questions.dataDict().value("1700000001").toLongLong(), 0);

    // A "mess" that is no map gives an empty list.
    post("playbackAsk", QJsonArray{question("a", 1, "x")});
    EXPECT_EQ(questions.tableView()->numberOfRowsInSection(0), 1);
}

// The two ways of measuring differ. On arrival an answer's message is preferred to its content,
// and an answer with neither gets no height, so three answers give two heights. Recalculation uses
// the content alone and keeps one height per answer, so the third is there with the bare 30.
TEST_F(QuestionTab, AnswerHeightsFromMessageOrContentAndAgainFromContent) {
    QuestionViewController questions;
    questions.loadViewIfNeeded();
    // Long enough to wrap, so the first answer's height must grow once its content is measured
    // instead of "short".
    const QString longText = QString("a long reply that wraps ").repeated(8);
    post("playbackAsk",
         QJsonObject{{"1", question("q", 0, "asked",
                                    QJsonArray{QJsonObject{{"message", "short"}, {"content", longText}},
                                               QJsonObject{{"content", "only content"}}, QJsonObject{{"x", 1}}})}});
    const double width = questions.tableView()->frame().width() - 20;
    const QList<double> received = questions.answerHeightDict().value(0);
    ASSERT_EQ(received.size(), 2);
    EXPECT_DOUBLE_EQ(received.at(0), PlaybackTabs::measuredHeight("short", width) + 30);
    EXPECT_DOUBLE_EQ(received.at(1), PlaybackTabs::measuredHeight("only content", width) + 30);

    questions.recalculateCellHeight();
    const QList<double> again = questions.answerHeightDict().value(0);
    ASSERT_EQ(again.size(), 3);
    EXPECT_DOUBLE_EQ(again.at(0), PlaybackTabs::measuredHeight(longText, width) + 30);
    EXPECT_GT(again.at(0), received.at(0));
    EXPECT_EQ(again.at(2), 30);

    os::TableView* table = questions.tableView();
    EXPECT_EQ(questions.heightForRowAtIndexPath(table, os::IndexPath::forRow(0, 0)), 10.0);
    // A question's row is as high as its answers together, plus the question's own height and 20.
    // The answer heights are narrowed to float one by one before adding, as a sum of doubles could
    // differ in the last digits. Table row 1 reads index 0 of both height lists.
    const double expected = float(again.at(0)) + float(again.at(1)) + float(again.at(2)) +
                            questions.heightArray().at(0) + 20;
    // The height comes back wrapped, and EXPECT_DOUBLE_EQ needs a plain number, hence the
    // dereference.
    EXPECT_DOUBLE_EQ(*questions.heightForRowAtIndexPath(table, os::IndexPath::forRow(1, 0)), expected);
}

TEST_F(QuestionTab, TheHighlightFollowsThePlayPosition) {
    QuestionViewController questions;
    questions.loadViewIfNeeded();
    post("playbackAsk", QJsonObject{{"1", question("a", 10, "x")}, {"2", question("b", 20, "y")},
                                    {"3", question("c", 30, "z")}});
    struct Case {
        double position;
        int row;
    };
    // Before the first question row 1 is lit; a start equal to the position
    // counts as asked; past the last, the last row.
    for (const Case& c : {Case{5, 1}, Case{5, 1}, Case{20, 2}, Case{20, 2}, Case{99, 3}}) {
        questions.refreshUIWithDuration(c.position);
        EXPECT_EQ(litRows(questions), QList<int>{c.row}) << c.position;
        EXPECT_EQ(questions.cellNum, c.row) << c.position;
    }
}

TEST_F(QuestionTab, ALongListIsSearchedInStrides) {
    QuestionViewController questions;
    questions.loadViewIfNeeded();
    QJsonObject many;
    // The keys "0" to "119" sort differently as text, with "10" ahead of "2", so the starts only
    // rise along the list once the questions are ordered by number. The search for the reached row
    // needs them rising.
    for (int i = 0; i < 120; ++i)
        many.insert(QString::number(i), question(QString::number(i), i * 10, "q"));
    post("playbackAsk", many);
    // Between the start times of questions 74 and 75: row 75 (question 74).
    questions.refreshUIWithDuration(745);
    EXPECT_EQ(litRows(questions), QList<int>{75});
}

TEST_F(QuestionTab, RowsShowTheRecordedQuestionCell) {
    QuestionViewController questions;
    questions.loadViewIfNeeded();
    // 61 seconds is one minute and one second, shown as 00:01:01.
    post("playbackAsk", QJsonObject{{"1", question("a", 61, "what")}});
    os::TableViewCell* cell = shownCell(questions.tableView(), 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(labelTexts(cell->contentView()).contains("1)n:(00:01:01)"));
    EXPECT_EQ(cell->reuseIdentifier(), "playbackCell");
    // The spacer uses its own reuse identifier, so a recycled spacer cell is not handed out for a
    // question or the other way round.
    os::TableViewCell* spacer = shownCell(questions.tableView(), 0);
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->reuseIdentifier(), "cell");
}

// Page and start time are sent as text. The page is an integer division, so a start of 60 gives
// page "6" and 125 gives "12", which keeps page numbers distinct from row numbers in the checks.
QJsonArray chapters(const QList<int>& starts) {
    QJsonArray list;
    for (int start : starts)
        list.append(QJsonObject{{"course", "Course"},
                                {"page", QString::number(start / 10)},
                                {"starttime", QString::number(start)},
                                {"thumb", ""},
                                {"title", "t"}});
    return list;
}

// A chapter is reached once the position plus one second is at its start. For the chapter at 60,
// position 58.9 is still too early and row 1 stays lit, while 59 lights row 2; likewise 119 lights
// the chapter at 120.
TEST_F(ChapterTab, AChapterCountsAsReachedASecondEarly) {
    ChapterViewController tab;
    tab.loadViewIfNeeded();
    post("chapterList", chapters({0, 60, 120}));
    struct Case {
        double position;
        int row;
    };
    for (const Case& c : {Case{58.9, 1}, Case{59, 2}, Case{119, 3}}) {
        tab.refreshUIWithDuration(c.position);
        EXPECT_EQ(litRows(tab), QList<int>{c.row}) << c.position;
    }
    EXPECT_EQ(tab.heightForRowAtIndexPath(tab.tableView(), os::IndexPath::forRow(0, 0)), 10.0);
    EXPECT_EQ(tab.heightForRowAtIndexPath(tab.tableView(), os::IndexPath::forRow(2, 0)), 75.0);
}

TEST_F(ChapterTab, TappingAChapterSeeksToItsStartAndLightsIt) {
    ChapterViewController tab;
    tab.loadViewIfNeeded();
    // An empty optional tells "the block was not called" apart from a seek to 0, which is a valid
    // chapter start.
    std::optional<float> seek;
    tab.setDurationBlock = [&](float seconds) { seek = seconds; };
    post("chapterList", chapters({0, 60, 125}));
    tab.didSelectRowAtIndexPath(tab.tableView(), os::IndexPath::forRow(3, 0));
    EXPECT_EQ(seek, 125.0f);
    EXPECT_EQ(litRows(tab), QList<int>{3});
    // Cleared so that the following tap on the spacer is seen to ask for no seek of its own.
    seek.reset();
    tab.didSelectRowAtIndexPath(tab.tableView(), os::IndexPath::forRow(0, 0));
    EXPECT_FALSE(seek);

    // The tap on the spacer has not moved the highlight: row 3 still shows the playing text and
    // the grey background.
    auto* cell = qobject_cast<ChapterTableViewCell*>(shownCell(tab.tableView(), 3));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->chapter->text(), "播放中");
    EXPECT_EQ(cell->backgroundColor(), os::rgb(200, 200, 200));
    auto* other = qobject_cast<ChapterTableViewCell*>(shownCell(tab.tableView(), 2));
    ASSERT_NE(other, nullptr);
    // This chapter starts at 60 and so has page "6"; the 2 in its label is its place in the list,
    // not its page.
    EXPECT_EQ(other->chapter->text(), "第2章");
}

// One tab takes all the deliveries in turn, longer and shorter ones and one with the same starts
// again. Flags carried over from the list before would show up as a wrong count or as a row lit
// too early.
TEST_F(ChapterTab, EachDeliveryHasOneFlagPerRowAndThePositionLightsItsChapterAgain) {
    ChapterViewController tab;
    tab.loadViewIfNeeded();
    // Deliveries as an album's classes bring them, chapters tapped and
    // played between them: the flags stay one per row and the spacer's.
    struct Delivery {
        QList<int> starts;
        int tapped;
        double position;
        int lit;
    };
    // In the first delivery row 3 is tapped, then position 70 has passed 60 but not 120 and moves
    // the light back to row 2. In the fourth, position 15 has reached 0 and 10 and lights row 2 of
    // four.
    const Delivery deliveries[] = {{{0, 60, 120}, 3, 70, 2}, {{0, 30}, 1, 40, 2}, {{0, 30}, 2, 10, 1},
                                   {{0, 10, 20, 30}, 4, 15, 2}, {{0}, 1, 5, 1}};
    for (const Delivery& d : deliveries) {
        SCOPED_TRACE(d.starts.size());
        post("chapterList", chapters(d.starts));
        EXPECT_EQ(tab.chapters().size(), d.starts.size());
        EXPECT_EQ(tab.selectedArray().size(), 1 + d.starts.size());
        // A new delivery starts with nothing lit, even right after one whose row was lit; only a
        // tap or a position lights a row.
        EXPECT_EQ(litRows(tab), QList<int>{});
        tab.didSelectRowAtIndexPath(tab.tableView(), os::IndexPath::forRow(d.tapped, 0));
        EXPECT_EQ(litRows(tab), QList<int>{d.tapped});
        tab.refreshUIWithDuration(d.position);
        EXPECT_EQ(litRows(tab), QList<int>{d.lit});
        EXPECT_EQ(tab.selectedArray().size(), 1 + d.starts.size());
    }

    // An empty chapter list leaves just the spacer row, and the separators are turned off.
    post("chapterList", QJsonArray{});
    EXPECT_EQ(tab.tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(tab.tableView()->separatorStyle(), os::TableViewCellSeparatorStyle::None);
}

}  // namespace
