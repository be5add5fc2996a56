/*
 * Checks the live question list, the cells that draw live and recorded questions, and the records
 * behind them. The list is driven by posted notifications: a full list, a question asked, a reply,
 * a deletion or a clearing. The tests then read back its rows, heights, id index and cells. These
 * tables go together: the same row number finds a record, its height and the heights of its
 * replies, and the index leads from a question's id to that row. Cells borrow the height tables by
 * pointer, so the tables must outlive them and are handed over before the model.
 */
#include "LumbrixClassroom/PlaybackChatModel.h"
#include "LumbrixClassroom/PlaybackQuestionModel.h"
#include "LumbrixClassroom/QuestionCell.h"
#include "LumbrixClassroom/QuestionModel.h"
#include "LumbrixClassroom/QuestionTableViewCell.h"
#include "LumbrixClassroom/QuestionTableViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TimeZoneScope.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object gives an empty object and no error, so a slip in a literal shows
// up later as missing fields.
QJsonObject questionJson(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The height limit of 9999 lets the text wrap freely, so only the width matters. The list tests
// measure at W - 20 = 355.
double height14(const QString& text, double width) {
    return os::boundingRectOfText(text, {width, 9999}, os::systemFont(14)).height();
}

// The texts of every label under a view, depth first.
QStringList labelTexts(os::View* view) {
    QStringList texts;
    for (os::View* child : view->subviews()) {
        // A label comes before the labels inside it, and an empty label still adds "", so expected
        // lists contain empty entries for labels without text.
        if (auto* label = qobject_cast<os::Label*>(child))
            texts << label->text();
        texts << labelTexts(child);
    }
    return texts;
}

class QuestionList : public ::testing::Test {
protected:
    // These scopes are declared ahead of the list, so they are in force before it is built and end
    // after it is destroyed.
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    // Times are shown as hours and minutes of the day, so the zone must be fixed for the expected
    // texts to hold on any machine.
    tltest::TimeZoneScope zone{"UTC"};
    QuestionTableViewController list;
    int news = 0;
    os::NotificationCenter::Token newsToken = 0;
    double W = 0;

    void SetUp() override {
        list.tableView()->setFrame(os::Rect(0, 0, 375, 400));
        W = 375;
        newsToken = os::NotificationCenter::defaultCenter().addObserver(
            "askMessageCome", [this](const os::Notification&) { ++news; });
    }
    void TearDown() override {
        // The observer captures this fixture and must be gone before the fixture is.
        os::NotificationCenter::defaultCenter().removeObserver(newsToken);
        tltest::drainEvents();
    }
    static void post(const QString& name, const QVariantMap& info) {
        os::NotificationCenter::defaultCenter().post(name, {}, info);
    }
    // A full list for user "u1" of the records given as a JSON map.
    void fullList(const QString& data) {
        // Sends both parts the list needs: the records under "data" and the current user, whose
        // xid decides which questions count as one's own.
        post("questionList", {{"mess", questionJson(QStringLiteral("{\"data\":%1}").arg(data))},
                              {"xid", questionJson(R"({"xid":"u1","nickname":"我"})")}});
    }
    QStringList order() const {
        QStringList ids;
        for (const QJsonObject& row : *list.dataSource())
            ids << QuestionTableViewController::idText(row.value("qid"));
        return ids;
    }
    QuestionCell* cell(int row) {
        // Asks the list for a cell directly instead of going through the table, and gives null if
        // the row's cell is of another type.
        return dynamic_cast<QuestionCell*>(list.cellForRowAtIndexPath(list.tableView(), os::IndexPath::forRow(row, 0)));
    }
    // The optional is read without a check, so the list must have a height for the row.
    double rowHeight(int row) { return *list.heightForRowAtIndexPath(list.tableView(), os::IndexPath::forRow(row, 0)); }
};

TEST_F(QuestionList, AFullListIsOrderedByIdValueAndHidesOthersUnansweredQuestions) {
    // QJsonObject keeps its keys in text order, "10", "100", "9", so the order 9, 10, 100 can only
    // come from comparing the ids as numbers.
    fullList(R"({"10":{"qid":10,"content":"十","xid":"u2","role":"user","nickname":"B","time":0},
                 "9":{"qid":9,"content":"九","xid":"u1","role":"user","nickname":"我","time":0},
                 "100":{"qid":100,"content":"百","xid":"u3","role":"spadmin","nickname":"王","time":37800}})");
    EXPECT_EQ(order(), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(list.xid, "u1");
    EXPECT_EQ(list.dataDict().value("100").toLongLong(), 2);
    ASSERT_EQ(list.heightArray().size(), 3);
    EXPECT_EQ(list.heightArray()[0], height14("九", W - 20) + 40);
    // Question 10 is from u2, an ordinary user, and has no reply, so u1 does not see it: it keeps
    // its place in the list with height 0. Question 100 is also someone else's but has the role
    // spadmin, and is shown.
    EXPECT_EQ(list.heightArray()[1], 0);
    EXPECT_EQ(list.heightArray()[2], height14("百", W - 20) + 40);
    EXPECT_EQ(news, 2);  // one per visible question
    EXPECT_EQ(list.tableView()->numberOfRowsInSection(0), 3);

    // The hidden row is drawn empty and not counted: the teacher's row reads 2).
    EXPECT_TRUE(cell(1)->contentView()->subviews().isEmpty());
    // The time 37800 s is 10 h 30 min after midnight UTC.
    EXPECT_EQ(labelTexts(cell(2)->contentView()), (QStringList{"2)", "老师", "王:(10:30)", "百"}));
    EXPECT_EQ(labelTexts(cell(0)->contentView()), (QStringList{"1)我:(00:00)", "九"}));
}

TEST_F(QuestionList, AReplyRevealsAHiddenQuestionAndPlacesItsRepliesByHeights) {
    fullList(R"({"1":{"qid":1,"content":"问题","xid":"u2","role":"user","nickname":"B","time":0}})");
    // The only question is hidden, so nothing is announced until the replies come; each of the
    // three replies then counts one.
    EXPECT_EQ(news, 0);
    post("reply", {{"mess", questionJson(R"({"qid":11,"replyId":1,"content":"第一条回复","role":"admin",
        "nickname":"助","time":60})")}});
    post("reply", {{"mess", questionJson(R"({"qid":12,"replyId":"1","content":"第二条\n两行","role":"user",
        "nickname":"C","time":120})")}});
    post("reply", {{"mess", questionJson(R"({"qid":13,"replyId":1,"content":"三","role":"spadmin",
        "nickname":"王","time":180})")}});
    EXPECT_EQ(news, 3);
    // The reply also gives the hidden question its height back, with 30 added to the text and not
    // the 40 used for a full list.
    const double question = height14("问题", W - 20) + 30;
    EXPECT_EQ(list.heightArray()[0], question);
    const QList<double> replies = list.answerHeightDict().value(0);
    ASSERT_EQ(replies.size(), 3);
    EXPECT_EQ(replies[1], height14("第二条\n两行", W - 20) + 30);
    // The row is as high as the question and all its replies together; the two are kept in
    // separate tables.
    EXPECT_EQ(rowHeight(0), question + replies[0] + replies[1] + replies[2]);

    // The second reply's header sits at the question height plus the first reply's.
    QList<os::View*> replyHeaders;
    for (os::View* child : cell(0)->contentView()->subviews()) {
        // Headers start at x = 5. The limit on y leaves out the question's own header and keeps
        // those of the replies.
        if (child->frame().x() == 5 && child->frame().y() >= question)
            replyHeaders << child;
    }
    ASSERT_EQ(replyHeaders.size(), 3);
    EXPECT_EQ(replyHeaders[1]->frame().y(), question + replies[0]);
    // 60 s is shown as 00:01. An admin gets the assistant's label, while the ordinary user below
    // leaves the first two labels empty.
    EXPECT_EQ(labelTexts(replyHeaders[0]), (QStringList{"", "助教", "助:(00:01)"}));
    EXPECT_EQ(labelTexts(replyHeaders[1]), (QStringList{"", "", "C:(00:02)"}));
}

TEST_F(QuestionList, AReplyNamingNoQuestionIsDroppedWithALogLine) {
    tltest::LogCapture log;
    // No question 5 exists, and the reply is not turned into a row of its own.
    post("reply", {{"mess", questionJson(R"({"qid":11,"replyId":5,"content":"早到的回复"})")}});
    EXPECT_TRUE(list.dataSource()->isEmpty());
    EXPECT_EQ(news, 0);
    EXPECT_TRUE(log.captured().filter("reply dropped").size() == 1);
}

TEST_F(QuestionList, AskedQuestionsMeasurePlus30AndDeletionsRemeasurePlus40) {
    // The list is empty but still tells the controller that the user is u1, which the questions
    // asked below depend on.
    fullList("{}");
    EXPECT_TRUE(list.dataSource()->isEmpty());
    post("ask", {{"mess", questionJson(R"({"qid":5,"content":"我的问题","xid":"u1","role":"user"})")}});
    post("ask", {{"mess", questionJson(R"({"qid":6,"content":"别人","xid":"u9","role":"user"})")}});
    post("ask", {{"mess", questionJson(R"({"qid":7,"content":"助教","xid":"u8","role":"admin"})")}});
    // The answer list is empty, yet its presence is enough to make another user's question
    // visible, unlike question 6.
    post("ask", {{"mess", questionJson(R"({"qid":8,"content":"带回复","xid":"u7","answer":[]})")}});
    EXPECT_EQ(news, 2);  // the own and the assistant's; a question with replies posts nothing
    EXPECT_EQ(list.heightArray(), (QList<double>{height14("我的问题", W - 20) + 30, 0,
                                                 height14("助教", W - 20) + 30, height14("带回复", W - 20) + 30}));
    EXPECT_EQ(list.dataDict().value("8").toLongLong(), 3);

    post("deleteQuestion", {{"qid", "404"}});  // no match: still remeasured
    EXPECT_EQ(order(), (QStringList{"5", "6", "7", "8"}));
    // Deleting measures the remaining rows again, even when nothing matched, so the added space
    // goes from 30 to 40. The hidden row stays at 0.
    EXPECT_EQ(list.heightArray()[0], height14("我的问题", W - 20) + 40);
    EXPECT_EQ(list.heightArray()[1], 0);
    post("deleteQuestion", {{"qid", "6"}});
    EXPECT_EQ(order(), (QStringList{"5", "7", "8"}));
    // Question 8 moves from row 3 to row 2, so the index has to be rebuilt after a deletion.
    EXPECT_EQ(list.dataDict().value("8").toLongLong(), 2);
    EXPECT_EQ(news, 2);
}

TEST_F(QuestionList, DeletionRemovesTheFirstMatchWalkingRowsInOrder) {
    fullList(R"({"1":{"qid":1,"content":"a","xid":"u1","answer":[{"qid":"30","content":"r30"},{"qid":31,"content":"r31"}]},
                 "30":{"qid":30,"content":"b","xid":"u1"}})");
    // One for each of the two questions; the replies that come inside a full list add nothing.
    EXPECT_EQ(news, 2);
    // "30" is a question and, by value, a reply of the earlier row: the reply goes.
    post("deleteQuestion", {{"qid", "30"}});
    // Row 0 is searched together with its replies before row 1 is reached, so its reply "30" is
    // found first and question 30 remains.
    EXPECT_EQ(order(), (QStringList{"1", "30"}));
    const QJsonArray left = list.dataSource()->at(0).value("answer").toArray();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].toObject().value("content").toString(), "r31");
    // The reply's height has to go with the reply, or the later replies would be placed too low.
    EXPECT_EQ(list.answerHeightDict().value(0).size(), 1);
    EXPECT_FALSE(labelTexts(cell(0)->contentView()).contains("r30"));
    // No reply has this id any more, so the same request now removes the question itself.
    post("deleteQuestion", {{"qid", "30"}});
    EXPECT_EQ(order(), (QStringList{"1"}));
    post("clear", {});
    EXPECT_TRUE(list.dataSource()->isEmpty());
    EXPECT_TRUE(list.heightArray().isEmpty());
    EXPECT_TRUE(list.dataDict().isEmpty());
}

TEST(QuestionCells, EmojiContentIsLaidOutAndAnUnclosedBracketIsPlain) {
    tltest::TimeZoneScope zone("UTC");
    // The cells below keep pointers to these tables, which are declared first and so outlive them.
    QList<double> heights{60};
    QHash<qint64, QList<double>> replies;
    QuestionCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 60));
    cell.heightArray = &heights;
    cell.answerHeightDict = &replies;
    cell.xid = "u1";
    cell.setModel(QuestionModel::modelWithDictionary(questionJson(R"({"content":"Hi [smile] there","xid":"u1","nickname":"Tom","time":37500})")));
    ASSERT_EQ(cell.contentView()->subviews().size(), 2);
    os::View* message = cell.contentView()->subviews()[1];
    // A message with pictures starts at y = 23, a plain label at y = 25; the origin therefore
    // tells which of the two layouts was used.
    EXPECT_EQ(message->frame().origin, os::Point(20, 23));
    QList<os::ImageView*> images;
    for (os::View* child : message->subviews()) {
        if (auto* image = qobject_cast<os::ImageView*>(child))
            images << image;
    }
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]->frame().size, os::Size(18, 18));
    // Text beside a picture is laid out one character to a label, so "Hi " becomes three labels.
    EXPECT_EQ(labelTexts(message).mid(0, 3), (QStringList{"H", "i", " "}));
    // 37500 s is 10 h 25 min.
    EXPECT_EQ(labelTexts(cell.contentView()->subviews()[0]), QStringList{"1)Tom:(10:25)"});

    QuestionCell plain;
    plain.setFrame(os::Rect(0, 0, 375, 60));
    plain.heightArray = &heights;
    plain.xid = "u1";
    plain.setModel(QuestionModel::modelWithDictionary(questionJson(R"({"content":"a [b c","xid":"u1"})")));
    // The whole content is one label here, bracket included. value(1) gives null when there is no
    // such view, which the next check reports.
    auto* label = qobject_cast<os::Label*>(plain.contentView()->subviews().value(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame().origin, os::Point(20, 25));
    // Zero lines means no limit, so a long question can wrap.
    EXPECT_EQ(label->numberOfLines(), 0);
}

// The recorded variant of the same design, in a table the way its tab uses it:
// a spacer in row 0, heights at row - 1, the recording's clock, alias codes
// as pictures and the play position's grey.
class RecordedQuestions : public os::TableViewDataSource, public os::TableViewDelegate {
public:
    QList<QJsonObject> records;
    QList<double> heights;
    QHash<qint64, QList<double>> replyHeights;
    // Indexed by the row itself, with the spacer counted, unlike the records and heights, which
    // start at row - 1.
    QList<int> selected;
    QHash<QString, QString> codes{{"[fd]", "[hard]"}};

    // One more than the records, for the spacer.
    int numberOfRowsInSection(os::TableView*, int) override { return int(records.size()) + 1; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        if (path.row == 0)
            return new os::TableViewCell(os::TableViewCellStyle::Default, "cell");
        auto* cell = new QuestionTableViewCell;
        cell->setFrame(os::Rect(0, 0, table->frame().width(), 100));
        cell->number = path.row;
        cell->expressionDict = codes;
        cell->answerHeightDict = &replyHeights;
        cell->heightArray = &heights;
        cell->selectedArray = selected;
        // The model is set last, after the frame, the number, the codes and the height tables that
        // the cell is to be drawn with.
        cell->setModel(PlaybackQuestionModel::modelWithDictionary(records.at(path.row - 1)));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& path) override {
        if (path.row == 0)
            return 10;
        // A row beyond the list gives 0, and a question without an entry in the reply table gives
        // an empty list, so missing data adds no height.
        double h = heights.value(path.row - 1);
        for (double r : replyHeights.value(path.row - 1))
            h += r;
        return h;
    }
};

TEST(QuestionCells, TheRecordedVariantInATable) {
    RecordedQuestions source;
    // The first reply spells its time "starttime" and the second "startTime"; only the second has
    // content, so the two differ in how many views they need.
    source.records = {questionJson(R"({"content":"plain","nickname":"A","startTime":3725,"role":"spadmin",
                                       "answer":[{"nickname":"T","starttime":5,"role":"admin"},
                                                 {"nickname":"U","startTime":6,"content":"ok"}]})"),
                      questionJson(R"({"content":"看[fd]","nickname":"B","startTime":"7","xid":"other"})")};
    source.heights = {50, 40};
    source.replyHeights = {{0, {30, 30}}};
    // Row 2 is the marked one: the second question, because row 0 is the spacer.
    source.selected = {0, 0, 1};
    os::TableView table(os::Rect(0, 0, 375, 600));
    table.setDataSource(&source);
    table.setDelegate(&source);
    // Data source and delegate are in place before the rows are loaded. The source is declared
    // ahead of the table and so outlives it.
    table.reloadData();

    auto* first = qobject_cast<QuestionTableViewCell*>(table.cellForRowAtIndexPath(os::IndexPath::forRow(1, 0)));
    ASSERT_NE(first, nullptr);
    QList<os::View*> parts = first->contentView()->subviews();
    EXPECT_EQ(parts[0]->frame().origin, os::Point(5, 2));
    // 3725 s is 1 h, 2 min and 5 s: recorded times count from the start and include hours.
    EXPECT_EQ(labelTexts(parts[0]), (QStringList{"1)", "老师", "A:(01:02:05)"}));
    EXPECT_EQ(parts[1]->frame().origin, os::Point(20, 22));
    // The reply without content has only its header; the second sits at 50 + 30.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[2]->frame().y(), 50);
    EXPECT_EQ(parts[3]->frame().y(), 80);
    EXPECT_EQ(labelTexts(parts[3]), (QStringList{"", "", "U:(00:00:06)"}));
    EXPECT_EQ(first->backgroundColor(), os::clearColor());

    // Another member's unanswered question is shown (no hiding), numbered by its row.
    auto* second = qobject_cast<QuestionTableViewCell*>(table.cellForRowAtIndexPath(os::IndexPath::forRow(2, 0)));
    ASSERT_NE(second, nullptr);
    parts = second->contentView()->subviews();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(labelTexts(parts[0]), QStringList{"2)B:(00:00:07)"});
    EXPECT_EQ(parts[1]->frame().origin, os::Point(20, 25));  // "[fd]" became a picture
    // The flag at index 2 is 1, so this row is grey, while the first question, with 0 at index 1,
    // stays clear.
    EXPECT_EQ(second->backgroundColor(), os::rgb(200, 200, 200));
}

TEST(QuestionRecords, FieldsMapByNameAndAnAbsentAnswerDiffersFromAnEmptyOne) {
    const auto live = QuestionModel::modelWithDictionary(questionJson(
        R"({"qid":12,"content":"c","nickname":"n","time":1700000000,"role":"admin","xid":99,"replyId":"3",
            "liveid":"L","replies":2,"sn":"s","startTime":5,"status":1,"uid":"u","answer":[{"content":"r"}]})"));
    ASSERT_TRUE(live);
    // Numbers in the JSON become text in the record, so 12 reads "12" and fields can be compared
    // without regard to how they were sent.
    EXPECT_EQ(live->qid, "12");
    EXPECT_EQ(live->xid, "99");
    EXPECT_EQ(live->time, "1700000000");
    EXPECT_EQ(live->replies, "2");
    EXPECT_EQ(live->status, "1");
    EXPECT_TRUE(live->hasAnswer());
    EXPECT_EQ(live->answerList().size(), 1);
    EXPECT_EQ(live->keyValues().value("nickname").toString(), "n");
    // The difference matters to the list, where a question with an answer list, even an empty one,
    // is shown to everybody.
    EXPECT_FALSE(QuestionModel::modelWithDictionary(questionJson(R"({"qid":1})"))->hasAnswer());
    EXPECT_TRUE(QuestionModel::modelWithDictionary(questionJson(R"({"answer":[]})"))->hasAnswer());

    const auto recorded = PlaybackQuestionModel::modelWithDictionary(
        questionJson(R"({"startTime":3725,"heightArray":12.5,"expressionDict":{"[fd]":"[hard]"},"role":"user"})"));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->startTime, "3725");
    // Unlike the start time, this field stays a number, and the codes stay a map.
    EXPECT_EQ(recorded->heightArray, 12.5);
    EXPECT_EQ(recorded->expressionDict.value("[fd]").toString(), "[hard]");
    EXPECT_EQ(recorded->keyValues().value("startTime").toString(), "3725");

    const auto chat = PlaybackChatModel::modelWithDictionary(
        questionJson(R"({"message":"m","nickname":"n","role":"user","starttime":61,"timestamp":1700000000,
                         "xid":7,"answer":[1]})"));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->starttime, "61");
    EXPECT_EQ(chat->timestamp, "1700000000");
    EXPECT_EQ(chat->xid, "7");
    // The list is kept as it came; here its single entry is a plain number and not a record.
    EXPECT_EQ(chat->answer.size(), 1);
}

}  // namespace
