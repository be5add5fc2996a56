/*
 * Drives the live chat list the way the room does, by posting notifications, and checks the rows,
 * cells, heights and scrolling that follow. Each posted chat, flower or notice adds a row and a
 * stored height, and the list answers with chatMessageCome, which the fixture counts. A tap on a
 * vote button travels from the cell to the block set on the list. The last tests leave the list
 * out and set up the recorded chat cell directly, where the fields have to be filled before the
 * model.
 */
#include "LumbrixClassroom/ChatTableViewController.h"
#include "LumbrixClassroom/LBChatTableViewCell.h"
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "list_support.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Control.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace lumbrixlists;

namespace {

// Text height at size 14 for a given width, used to work out the expected row heights
// independently of the list.
double measured(const QString& text, double width) {
    return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
}

// SetUp loads the list's view and gives the table a size before a test posts anything. The
// animation scope is declared ahead of the list, so it is still in force while the list is
// destroyed.
class ChatList : public ::testing::Test {
protected:
    void SetUp() override {
        list_.loadViewIfNeeded();
        list_.tableView()->setFrame(os::Rect(0, 0, 375, 600));
        // The callback captures this and the notification centre outlives the fixture, so TearDown
        // has to remove the observer by its token.
        comeToken_ = os::NotificationCenter::defaultCenter().addObserver(
            "chatMessageCome", [this](const os::Notification&) { ++arrivals_; });
        list_.setBtnBlock([this](bool result, const QString& id) { tapped_ = std::make_pair(result, id); });
    }
    void TearDown() override { os::NotificationCenter::defaultCenter().removeObserver(comeToken_); }

    // Chat and flower rows travel under the key mess, while a notice is itself the whole user
    // info; mixing the two shapes up would leave the list without its row.
    void postChat(const char* row) { os::NotificationCenter::defaultCenter().post("chat", {}, {{"mess", map(row)}}); }
    void postFlower(const char* row) {
        os::NotificationCenter::defaultCenter().post("flower", {}, {{"mess", map(row)}});
    }
    void postNotice(const char* row) { os::NotificationCenter::defaultCenter().post("broadcastInfo", {}, map(row)); }
    // Null when the row's cell is not a ChatCell, which the first test checks before it uses the
    // result.
    ChatCell* cell(int row) { return qobject_cast<ChatCell*>(shownCell(list_.tableView(), row)); }

    os::AnimationsEnabledScope noAnimations_{false};
    ChatTableViewController list_;
    os::NotificationCenter::Token comeToken_ = 0;
    int arrivals_ = 0;
    std::optional<std::pair<bool, QString>> tapped_;
};

TEST_F(ChatList, EveryKindOfRowReachesAChatCell) {
    struct Case {
        // Picks which notification carries the row; the three kinds reach the list by separate
        // posts but end up in the same list of rows.
        enum Kind { Chat, Flower, Notice } kind;
        const char* row;
        QString shown;  // a text among the cell's labels (or its characters)
    };
    const Case cases[] = {
        {Case::Chat, R"({"msg":"hello there","nickname":"Ann","role":"user","time":"0"})", "hello there"},
        {Case::Flower, R"({"amount":2,"nickname":"Ann","time":"12:00"})", "送"},
        {Case::Notice, R"({"vote:new":"Kim 发起了投票","nickname":"Kim","vid":"7"})", "Kim 发起了投票"},
        {Case::Notice, R"({"vote:pub":"Kim 公布了结果","nickname":"Kim","vid":"8","isShow":"1"})", "Kim 公布了结果"},
        {Case::Notice, R"({"lottery:stop":"Kim 抽中了 Bo","launch_nickname":"Kim","nickname":"Bo"})",
         "Kim 抽中了 Bo"},
        {Case::Notice, R"({"broadcast":"广播: hi","mess":"hi"})", "广播: hi"},
        {Case::Notice, R"({"chat:disable":"Bo 被禁言","nickname":"Bo"})", "Bo 被禁言"},
        {Case::Notice, R"({"member:kick":"Bo 被请出","nickname":"Bo"})", "Bo 被请出"},
    };
    int row = 0;
    for (const Case& c : cases) {
        if (c.kind == Case::Chat)
            postChat(c.row);
        else if (c.kind == Case::Flower)
            postFlower(c.row);
        else
            postNotice(c.row);
        // Rows are appended in the order posted, so the running index finds the cell of the case
        // just sent.
        ChatCell* shown = cell(row);
        ASSERT_NE(shown, nullptr) << row;
        EXPECT_EQ(shown->frame().width(), 375);
        ASSERT_TRUE(shown->Model());
        // Compares the cell's model with one made afresh from the same JSON, so a key lost on the
        // way through the notification shows up.
        EXPECT_EQ(shown->Model()->keyValues(), ChatModel::modelWithDictionary(object(c.row))->keyValues());
        const QStringList texts = labelTexts(shown->contentView());
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.contains(c.shown); }))
            << row << " " << texts.join("|").toStdString();
        ++row;
    }
    // One announcement for each row, whatever its kind, and one stored height for each entry in
    // the data source.
    EXPECT_EQ(arrivals_, row);
    EXPECT_EQ(list_.heightArray().size(), list_.dataSource()->size());
    // A reused cell shows only its new row.
    list_.recalculateCellHeight();
    // Row 2 is the new vote and has its button; row 0 is a plain chat and must have none, even if
    // its cell showed a vote earlier.
    EXPECT_EQ(descendants<os::Button>(cell(2)->contentView()).size(), 1);
    EXPECT_EQ(descendants<os::Button>(cell(0)->contentView()).size(), 0);
}

// Only the string 1 marks a row as private; a 0 and a missing key both count as public.
TEST_F(ChatList, OnlyPrivateOneRowsArePrivate) {
    postChat(R"({"msg":"a","nickname":"Ann","private":"1","time":"0"})");
    postChat(R"({"msg":"b","nickname":"Ann","private":"0","time":"0"})");
    postChat(R"({"msg":"c","nickname":"Ann","time":"0"})");
    EXPECT_TRUE(cell(0)->isPrivate());
    EXPECT_FALSE(cell(1)->isPrivate());
    EXPECT_FALSE(cell(2)->isPrivate());
    EXPECT_TRUE(labelTexts(cell(0)->contentView()).join("|").contains(" 私聊你"));
}

TEST_F(ChatList, VoteButtonsReachTheListsBlock) {
    postNotice(R"({"vote:new":"Kim 发起了投票","nickname":"Kim","vid":"7"})");
    postNotice(R"({"vote:pub":"Kim 公布了结果","nickname":"Kim","vid":"8"})");
    // Looks the cell up again on each call, so no button pointer is kept while the list may reuse
    // its cells.
    auto buttonOf = [&](int row) {
        const auto buttons = descendants<os::Button>(cell(row)->contentView());
        return buttons.isEmpty() ? nullptr : buttons.first();
    };
    ASSERT_TRUE(buttonOf(0));
    buttonOf(0)->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    ASSERT_TRUE(tapped_);
    // A new vote reports false and a published one true, each with its own vid, so whoever
    // receives the block can tell voting from viewing the result.
    EXPECT_EQ(*tapped_, std::make_pair(false, QString("7")));
    ASSERT_TRUE(buttonOf(1));
    buttonOf(1)->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(*tapped_, std::make_pair(true, QString("8")));
}

TEST_F(ChatList, HeightsOnArrivalAndAfterRecalculation) {
    const double W = 375;
    const QString longText = QString("这是一条很长的消息").repeated(8);
    // The bytes from qPrintable are a temporary that lasts to the end of the statement, by which
    // time the post has returned.
    postChat(qPrintable(QString(R"({"msg":"%1","nickname":"A","time":"0"})").arg(longText)));
    postFlower(R"({"amount":3})");
    postFlower(R"({"amount":0})");
    EXPECT_EQ(ChatTableViewController::flowerText(object(R"({"amount":3})")), "送给老师：[rose][rose][rose]");
    EXPECT_EQ(ChatTableViewController::flowerText(object(R"({"amount":0})")), "送给老师：");
    EXPECT_EQ(ChatTableViewController::flowerText(object(R"({})")), "送给老师：");

    // A vote notice that wraps at W - 80 but not at W - 40.
    QString vote = "投";
    // The text grows until the narrower width gives a different height. The loop ends because 295
    // runs out of room before 335 does, so the first extra line appears there.
    while (measured(vote, W - 80) == measured(vote, W - 40))
        vote += "票";
    postNotice(qPrintable(QString(R"({"vote:new":"%1","nickname":"K","vid":"1"})").arg(vote)));
    postNotice(qPrintable(QString(R"({"broadcast":"%1","mess":"x"})").arg(vote)));
    postNotice(R"({"chat:disable":""})");

    // Messages and gifts are measured at W - 20 with 30 added for the header. Notices get no such
    // addition but are never lower than 40, so the empty one comes out at exactly 40.
    const QList<double> arrival{measured(longText, W - 20) + 30,
                                measured("送给老师：[rose][rose][rose]", W - 20) + 30,
                                measured("送给老师：", W - 20) + 30,
                                std::max(measured(vote, W - 80), 40.0),
                                std::max(measured(vote, W - 40), 40.0),
                                40};
    EXPECT_EQ(list_.heightArray(), arrival);
    EXPECT_GT(arrival[3], measured(vote, W - 40));

    list_.recalculateCellHeight();
    // Recalculating adds 10 to the chat and flower rows and leaves notices alone: a message stored
    // at 47 on arrival becomes 57. The two paths give different heights, so neither can stand in
    // for the other.
    QList<double> recalculated = arrival;
    for (int i : {0, 1, 2})
        recalculated[i] += 10;
    EXPECT_EQ(list_.heightArray(), recalculated);
    EXPECT_EQ(*list_.heightForRowAtIndexPath(list_.tableView(), os::IndexPath::forRow(3, 0)), arrival[3]);
}

TEST_F(ChatList, ANewRowScrollsToTheBottomAndClearEmpties) {
    // A row is at least 30 high, so forty of them fill 1200 or more, well past the table's 600,
    // and there is something to scroll.
    for (int i = 0; i < 40; ++i)
        postChat(R"({"msg":"line","nickname":"A","time":"0"})");
    os::TableView* table = list_.tableView();
    const double bottom = table->contentSize().height - table->frame().height();
    // The bottom offset is the content height less the visible height; one point of tolerance
    // allows for rounding.
    EXPECT_NEAR(table->contentOffset().y, bottom, 1);
    EXPECT_EQ(arrivals_, 40);
    os::NotificationCenter::defaultCenter().post("clear");
    // Rows and stored heights have to be emptied together, or a later row would be given the
    // height of an old one.
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(list_.heightArray().isEmpty());
}

// The recorded chat row.
struct RecordedRow {
    std::unique_ptr<LBChatTableViewCell> cell = std::make_unique<LBChatTableViewCell>();
    // By default the cell is number 1 and the entry at index 1 is 0, so a row is not highlighted
    // unless a test asks for it.
    explicit RecordedRow(const char* record, qint64 number = 1, QList<int> selected = {0, 0}) {
        cell->setFrame(os::Rect(0, 0, 375, 60));
        cell->expressionDict = LumbrixEmoji::expressionDict();
        cell->number = number;
        cell->selectedArray = selected;
        // Setting the model comes last, after the dictionary, the number and the selection have
        // been filled in.
        cell->setModel(object(record));
    }
};

TEST(RecordedChatCell, HeaderBadgeAndPlainMessage) {
    // The start time is in seconds: 3725 is 1 hour, 2 minutes and 5 seconds. It arrives as a
    // string here and as a number in the rows below, and both must be read.
    RecordedRow guest(R"({"message":"plain words","nickname":"Ann","role":"guest","starttime":"3725"})");
    const QStringList texts = labelTexts(guest.cell->contentView());
    EXPECT_EQ(texts, (QStringList{"Ann:(01:02:05)", "plain words"}));
    const auto labels = descendants<os::Label>(guest.cell->contentView());
    EXPECT_EQ(labels.last()->frame().origin.x, 20);
    EXPECT_EQ(labels.last()->frame().origin.y, 22);
    EXPECT_EQ(labels.last()->numberOfLines(), 0);

    RecordedRow teacher(R"({"message":"hi","nickname":"Tom","role":"spadmin","starttime":61})");
    const auto teacherLabels = descendants<os::Label>(teacher.cell->contentView());
    ASSERT_GE(teacherLabels.size(), 3);
    // With a badge, the badge is the first label and the name the second, placed 10 past the
    // badge's width; guests and ordinary users have no badge, so their name comes first.
    EXPECT_EQ(teacherLabels[0]->text(), "老师");
    EXPECT_EQ(teacherLabels[0]->backgroundColor(), os::rgb(255, 0, 0));
    EXPECT_EQ(teacherLabels[0]->frame().origin.x, 5);
    EXPECT_EQ(teacherLabels[1]->text(), "Tom:(00:01:01)");
    EXPECT_EQ(teacherLabels[1]->frame().origin.x, teacherLabels[0]->frame().width() + 10);

    RecordedRow assistant(R"({"message":"hi","nickname":"Ida","role":"admin","starttime":0})");
    EXPECT_EQ(descendants<os::Label>(assistant.cell->contentView()).first()->text(), "助教");
    RecordedRow user(R"({"message":"hi","nickname":"Uma","role":"user","starttime":0})");
    EXPECT_EQ(descendants<os::Label>(user.cell->contentView()).first()->text(), "Uma:(00:00:00)");
    EXPECT_EQ(user.cell->LumbrixMemberRoleGuest, "guest");
    EXPECT_EQ(user.cell->LumbrixStreamAudio, "LumbrixStreamAudio");
}

TEST(RecordedChatCell, AliasCodesShowTheirPictures) {
    RecordedRow row(R"({"message":"ok[fd]","nickname":"Ann","role":"user","starttime":1})");
    const auto images = descendants<os::ImageView>(row.cell->contentView());
    ASSERT_EQ(images.size(), 1);
    // Only the end of the image name is compared, so the folder it is loaded from may change.
    EXPECT_TRUE(images.first()->image().name().endsWith("hard")) << images.first()->image().name().toStdString();
    // The body with pictures starts at y = 25, where the plain message label starts at 22.
    EXPECT_EQ(images.first()->superview()->frame().origin.y, 25);
    for (const char* flower : {R"({"message":"[S_FLOWER]","starttime":1})", R"({"message":"[fl]","starttime":1})"}) {
        RecordedRow rose(flower);
        const auto roses = descendants<os::ImageView>(rose.cell->contentView());
        ASSERT_EQ(roses.size(), 1);
        EXPECT_TRUE(roses.first()->image().name().endsWith("rose"));
    }
    // A bracketed text that is no alias code stays one label.
    RecordedRow other(R"({"message":"[aha]","starttime":1})");
    // The live chat cell lays [aha] out as a picture, but the recorded cell only replaces the
    // alias codes of its dictionary, so here the same text stays text.
    EXPECT_TRUE(descendants<os::ImageView>(other.cell->contentView()).isEmpty());
}

// The cell's number is an index into selectedArray. With number 1, the list 0, 1 makes the row
// grey, while 0, 0, 1 does not, because the entry that is set belongs to another row.
TEST(RecordedChatCell, ThePlayPositionsRowIsGrey) {
    RecordedRow highlighted(R"({"message":"a","starttime":1})", 1, {0, 1});
    EXPECT_EQ(highlighted.cell->backgroundColor(), os::rgb(200, 200, 200));
    RecordedRow plain(R"({"message":"a","starttime":1})", 1, {0, 0, 1});
    EXPECT_EQ(plain.cell->backgroundColor(), os::clearColor());
}

}  // namespace
