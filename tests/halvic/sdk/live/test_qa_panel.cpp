// The live question panel with the fake core behind the manager: question
// events of the core's sink, the tick on the manual clock, the question
// store, the questions the fake live player records.
#include "PanelTestSupport.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "halvic/sdk/live/chat/QaTableViewCell.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"

#include <QRegularExpression>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Fixture with a joined class and the question panel shown and registered with the manager. A
// question event travels from the fake core through the sink to the panel, where it waits; the
// panel's tick then moves the waiting records into the lists and the store together. Tests
// therefore call question() first and tick() after it, and compare the rows with the stored
// records.
class QaPanel : public hvlivetest::JoinedClassTest {
protected:
    void SetUp() override
    {
        JoinedClassTest::SetUp();
        joinClass();
        panel = new HVPQaView(os::Rect(0, 0, 375, 400));
        manager().setQaView(panel);
        show(panel);
    }

    // One question event of the core: the question of `owner` and, with an
    // answerer, its answer.
    void question(const std::string& id, int64_t owner, const std::string& answerer = {}, bool removed = false)
    {
        atNextBeat([=](IRtmpPlayerSink& sink) {
            sink.OnQa(id, "question " + id, "asker", answerer.empty() ? "" : "a-" + id, "answer " + id, answerer,
                      1700000000, 1700000060, owner, removed);
        });
    }
    void tick() { clock.advance(2s); }
    // Reads the list that the only-mine switch selects, one entry per record, so an answered
    // question gives two rows.
    QStringList shown() const
    {
        QStringList rows;
        for (const HVPQaData& r : panel->onlyMyQaFlag() ? panel->myQaArrays() : panel->qaArrays())
            rows << (r.isQuestion ? "Q " : "A ") + r.questionID;
        return rows;
    }
    // Questions and answers are stored as separate records and both count.
    int storedCount() const { return int(DBManager::shareDMManager().queryQaInfo(0, false, false, hvlivetest::kSelfID).size()); }
    // The cells are looked up by index path, so the table is laid out and scrolled to the top
    // first, then laid out again for the new offset.
    os::TableView* laidOutTable() const
    {
        panel->layoutIfNeeded();
        os::TableView* table = panel->qaTableView();
        table->layoutIfNeeded();
        table->setContentOffset({0, 0});  // the first rows in view
        table->layoutIfNeeded();
        return table;
    }

    HVPQaView* panel = nullptr;
};

}  // namespace

TEST_F(QaPanel, AQuestionWithItsAnswerShowsQThenA)
{
    question("q1", 7, "teacher");
    EXPECT_TRUE(shown().isEmpty());  // waiting for the tick
    tick();
    EXPECT_EQ(shown(), (QStringList{"Q q1", "A q1"}));
    EXPECT_EQ(storedCount(), 2);
    auto* q = dynamic_cast<QaTableViewCell*>(laidOutTable()->cellForRowAtIndexPath({0, 0}));
    auto* a = dynamic_cast<QaTableViewCell*>(laidOutTable()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(q && a);
    EXPECT_EQ(q->flagLabel()->text(), "Q:");
    EXPECT_EQ(q->flagLabel()->textColor(), QColor(182, 50, 44));
    EXPECT_EQ(q->contentLabel()->text(), "question q1");
    EXPECT_EQ(a->flagLabel()->text(), "A:");
    // Formatted in the local time zone like the label, so the test holds in any zone. The time is
    // that of the answer, not of the question a minute earlier.
    const QString at = QDateTime::fromSecsSinceEpoch(1700000060).toString("HH:mm:ss");
    EXPECT_EQ(a->authorLabel()->text(), "- teacher (" + at + ")");
    EXPECT_EQ(a->authorLabel()->textColor(), QColor(186, 93, 2));
    // Eight digits carry the opacity first: ff, then ba, 5d and 02, which are 186, 93 and 2.
    EXPECT_EQ(QaTableViewCell::colorFromHexString("#ffba5d02"), QColor(186, 93, 2));
    EXPECT_GE(QaTableViewCell::cellHeightFor("one line", 375), 44);
}

TEST_F(QaPanel, WithdrawalsRemoveEachQuestionWithItsAnswersEverywhere)
{
    question("q1", hvlivetest::kSelfID, "teacher");
    question("q2", hvlivetest::kSelfID, "teacher");
    question("q3", 7);
    tick();
    ASSERT_EQ(shown(), (QStringList{"Q q1", "A q1", "Q q2", "A q2", "Q q3"}));
    // q1 and q2 with their answers make four; q3 belongs to user 7.
    ASSERT_EQ(panel->myQaArrays().size(), 4);
    // Two withdrawn within one tick.
    question("q1", hvlivetest::kSelfID, "teacher", true);
    question("q3", 7, "", true);
    tick();
    EXPECT_EQ(shown(), (QStringList{"Q q2", "A q2"}));
    EXPECT_EQ(panel->myQaArrays().size(), 2);
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(laidOutTable()->numberOfRowsInSection(0), 2);
}

// An answer follows the owner of its question: the teacher's answer to "mine" is shown, the one to
// "other" is not.
TEST_F(QaPanel, OnlyMineShowsTheAnswersToMine)
{
    panel->switchMyQa();
    EXPECT_TRUE(panel->onlyMyQaFlag());
    question("mine", hvlivetest::kSelfID, "teacher");
    question("other", 7, "teacher");
    tick();
    EXPECT_EQ(shown(), (QStringList{"Q mine", "A mine"}));
    // The switch only chooses what is shown; the full list goes on collecting.
    EXPECT_EQ(panel->qaArrays().size(), 4);
    panel->switchMyQa();
    EXPECT_EQ(shown(), (QStringList{"Q mine", "A mine", "Q other", "A other"}));
}

// The reconnection clears what was already taken in, not what still waits: q1 disappears for good,
// while q2 comes with the next tick.
TEST_F(QaPanel, AReconnectionEmptiesTheTableAndTheStoreAndWaitingRecordsFollow)
{
    question("q1", 7);
    tick();
    ASSERT_EQ(storedCount(), 1);
    question("q2", 7);  // waits for the next tick
    atNextBeat([](IRtmpPlayerSink& sink) { sink.OnReconnecting(); });
    EXPECT_TRUE(panel->qaArrays().isEmpty());
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(laidOutTable()->numberOfRowsInSection(0), 0);
    tick();
    EXPECT_EQ(shown(), QStringList{"Q q2"});
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(QaPanel, QuestionsGoToTheCoreWithAFreshIdAndShowAtOnce)
{
    EXPECT_TRUE(panel->sendQuestion("why?"));
    const auto asked = core.CallsTo("live", "Question");
    ASSERT_EQ(asked.size(), 1u);
    const QString id = QString::fromStdString(asked[0].args.at(0));
    // The id is a UUID in capital letters without braces.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(asked[0].args.at(1), "why?");
    // No tick in between: the user's own question goes straight into both lists and the store.
    EXPECT_EQ(shown(), QStringList{"Q " + id});
    EXPECT_EQ(panel->myQaArrays().size(), 1);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_DOUBLE_EQ(panel->timerInterval(), 1.0);
    EXPECT_TRUE(panel->sendQuestion("again"));
    EXPECT_NE(QString::fromStdString(core.CallsTo("live", "Question").at(1).args.at(0)), id);

    // Muted, then refused.
    panel->setIsQaEnabled(false);
    EXPECT_FALSE(panel->sendQuestion("x"));
    EXPECT_EQ(alertShown(), "您已经被禁止提问");
    panel->setIsQaEnabled(true);
    // Without a player the core cannot take the question, so the panel shows the failure alert
    // instead of the muted one.
    manager().invalidate();
    EXPECT_FALSE(panel->sendQuestion("x"));
    EXPECT_EQ(alertShown(), "问题发送失败，请重试！");
    // Only the two questions that the core accepted were stored.
    EXPECT_EQ(storedCount(), 2);
}

// With 27 questions and pages of 20, the tick shows the newest page, q8 to q27.
TEST_F(QaPanel, PagesEndTheirRefreshingHalfASecondLater)
{
    for (int i = 1; i <= 27; ++i)
        question("q" + std::to_string(i), 7);
    tick();
    ASSERT_EQ(shown().size(), 20);
    EXPECT_EQ(shown().first(), "Q q8");
    // The seven older ones come in on top and as many leave at the bottom, so the window still
    // holds 20 rows, q1 to q20.
    panel->refreshHeader()->beginRefreshing();
    EXPECT_EQ(shown().first(), "Q q1");  // seven older on top
    EXPECT_EQ(shown().last(), "Q q20");
    EXPECT_TRUE(panel->refreshHeader()->isRefreshing());
    // The rows change at once but the spinner stays for 500 ms: still on at 400, off 100 later.
    clock.advance(400ms);
    EXPECT_TRUE(panel->refreshHeader()->isRefreshing());
    clock.advance(100ms);
    EXPECT_FALSE(panel->refreshHeader()->isRefreshing());

    // Moves the window down again to the newest question, with the same delay for the footer.
    panel->refreshFooter()->beginLoading();
    EXPECT_EQ(shown().last(), "Q q27");
    EXPECT_TRUE(panel->refreshFooter()->isLoading());
    clock.advance(500ms);
    EXPECT_FALSE(panel->refreshFooter()->isLoading());
}
