// The vote panel: votes scripted through the fake core's live player reach
// the panel through the sink; answers go back through the manager to the
// fake, whose record holds the submitted XML.
#include "PanelTestSupport.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "halvic/sdk/live/vote/VoteCells.h"
#include "halvic/sdk/live/vote/VoteThemeView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The panel, counting the vote messages it received.
class CountingVotePanel : public HVPInvestigationView {
public:
    using HVPInvestigationView::HVPInvestigationView;
    // Counts after the base class has handled the message, so a test that sees the higher count
    // also sees the state the panel reached with it.
    void receiveVote(const HVPInvestigationList& votes) override
    {
        HVPInvestigationView::receiveVote(votes);
        ++messages;
    }
    int messages = 0;
};

// One vote's command: `attributes` such as skip="false" (forced) or
// type="publish" (its result).
std::string command(const std::string& id, const std::string& theme, const std::string& attributes,
                    const std::string& questions)
{
    // The parts are pasted in unescaped, so id, theme and attributes must already be valid XML
    // text. The questions go in as elements after the subject.
    return "<command id=\"" + id + "\" " + attributes + "><subject>" + theme + "</subject>" + questions + "</command>";
}

// The answers checked below refer to an item by its zero-based position and its id: Blue is the
// second item here, so choosing it must give idx="1" and id="o2".
const std::string kSingle = "<question id=\"q1\" type=\"single\"><subject>Colour?</subject>"
                            "<item id=\"o1\">Red</item><item id=\"o2\">Blue</item><item id=\"o3\">Green</item>"
                            "</question>";
const std::string kMulti = "<question id=\"q2\" type=\"multi\"><subject>Pets?</subject>"
                           "<item id=\"m1\">Cat</item><item id=\"m2\">Dog</item></question>";
// This question has neither a type attribute nor items; the tests expect it to be shown as a text
// field and answered with typed text.
const std::string kEssay = "<question id=\"q3\"><subject>Why?</subject></question>";

// Joins a class with the panel as its investigation view. A test sends votes with deliver, acts
// through tap and submit, then reads the cells, the labels and the XML the fake recorded.
class VotePanel : public hvlivetest::JoinedClassTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because manager, show and joinClass come from it. The panel
        // is registered and shown before the class is joined, so it is in place for the first
        // vote.
        JoinedClassTest::SetUp();
        manager().setInvestigationView(panel);
        show(panel);
        joinClass();
    }

    // One vote message of the core, delivered on the next heartbeat; waits
    // until the panel has it.
    void deliver(const std::string& command) { deliver(std::vector<std::string>{command}); }
    void deliver(const std::vector<std::string>& commands)
    {
        // Each command gets a module of its own, but they all travel in one message. That lets a
        // test bring several votes at once, as the forced-vote test does with v2 and v3.
        std::string xml = "<votes>";
        for (const std::string& c : commands)
            xml += "<module name=\"vote\" siteid=\"9001\" confid=\"demo-live-1\" live=\"1\" ver=\"2\">" + c +
                   "</module>";
        xml += "</votes>";
        // Read before the step is scheduled: a message that arrives quickly still counts as new,
        // because the wait compares against the older number.
        const int before = panel->messages;
        // The step holds its own copy of the XML. It runs on a later heartbeat and could outlast
        // this call if the wait below gives up first.
        atNextBeat([xml](IRtmpPlayerSink& sink) { sink.OnVote(xml); });
        ASSERT_TRUE(tltest::waitUntil([&] { return panel->messages > before; }, 10000));
    }
    // Calls the delegate directly, as a tap on the row would, so the row need not be scrolled into
    // view first.
    void tap(int section, int row) { tableDelegate()->didSelectRowAtIndexPath(panel->voteTableView(), {section, row}); }
    os::TableViewDelegate* tableDelegate() const
    {
        // Gives null if the table's delegate is not a TableViewDelegate; the callers use the
        // result without a check.
        return dynamic_cast<os::TableViewDelegate*>(panel->voteTableView()->delegate());
    }
    // The row's cell, scrolled into view.
    os::TableViewCell* rowInView(const os::IndexPath& path) const
    {
        // The panel's layout places the table and the table's own layout follows, so the scroll
        // works with final sizes. The scroll is not animated, and the second table layout lets the
        // cells at the new position exist before one is asked for.
        panel->layoutIfNeeded();
        panel->voteTableView()->layoutIfNeeded();
        panel->voteTableView()->scrollToRowAtIndexPath(path, os::TableViewScrollPosition::Top, false);
        panel->voteTableView()->layoutIfNeeded();
        return panel->voteTableView()->cellForRowAtIndexPath(path);
    }
    VoteChoiceTypeCell* choiceCell(int section, int row) const
    {
        // Null for a row of another kind, such as the essay row, so call this only for sections
        // that hold a single or multi question.
        return dynamic_cast<VoteChoiceTypeCell*>(rowInView({section, row}));
    }
    QString checkImageName(int section, int row) const
    {
        return choiceCell(section, row)->checkImageView()->image().isNull() ? QString("<none>") : imageNameOf(section, row);
    }
    // Which check image a row shows, by comparing pixels with the kit's.
    QString imageNameOf(int section, int row) const
    {
        // The image carries no name to ask for, so its pixels are compared with each candidate.
        // The first match wins, which means the kit's check images must differ from each other for
        // the answer to mean anything.
        const QImage shown = choiceCell(section, row)->checkImageView()->image().pixels();
        for (const char* name : {"single_checked@2x", "single_unchecked@2x", "multi_checked@2x", "multi_unchecked@2x",
                                 "single_checked_disabled@2x", "single_unchecked_disabled@2x",
                                 "multi_checked_disabled@2x", "multi_unchecked_disabled@2x"})
            if (shown == hvkit::bundle::image(name))
                return name;
        return "<other>";
    }
    QString submitted() const
    {
        // Takes the newest submission. Its first argument is the XML, the only thing the fake
        // records for VoteSubmit; the result is empty as long as nothing was submitted.
        const auto calls = core.CallsTo("live", "VoteSubmit");
        return calls.empty() ? QString() : QString::fromStdString(calls.back().args.at(0));
    }
    QString countText() const { return panel->voteThemeView()->countLabel()->text(); }

    // The size matters to the expectations: the row heights are compared at width 375, and the
    // frames in the layout test are worked out from 375 by 500.
    CountingVotePanel* panel = new CountingVotePanel(os::Rect(0, 0, 375, 500));
};

}  // namespace

TEST_F(VotePanel, TheFirstVoteIsShownALaterOneOnlyJoinsTheList)
{
    deliver(command("v1", "First", "type=\"vote\"", kSingle));
    // Fatal, because the next line reads through the pointer.
    ASSERT_TRUE(panel->currentInvestigation());
    EXPECT_EQ(panel->currentInvestigation()->ID, "v1");
    EXPECT_EQ(panel->voteThemeView()->chooseButton()->currentTitle(), "First");
    EXPECT_EQ(countText(), "1份");
    EXPECT_FALSE(panel->sendButton()->isHidden());
    EXPECT_EQ(panel->sendButton()->currentTitle(), "提交");

    // An ordinary vote must not push aside the one on screen: v1 stays current while the list
    // grows and the count goes from 1 to 2.
    deliver(command("v2", "Second", "type=\"vote\"", kMulti));
    EXPECT_EQ(panel->currentInvestigation()->ID, "v1");
    EXPECT_EQ(panel->investigationsThemesArray(), (QStringList{"First", "Second"}));
    EXPECT_EQ(panel->voteThemeListView()->dataArray(), (QStringList{"First", "Second"}));
    EXPECT_EQ(countText(), "2份");

    // The list opens with the chooser and switches votes.
    panel->voteThemeView()->btnClicked();
    EXPECT_FALSE(panel->voteThemeListView()->isHidden());
    EXPECT_TRUE(panel->hasTableTapRecognizer());
    EXPECT_TRUE(panel->voteThemeView()->flag());
    auto* listDelegate = dynamic_cast<os::TableViewDelegate*>(panel->voteThemeListView()->tableView()->delegate());
    // Row 1 is the second entry of the list's dataArray, so this picks "Second" and must make v2
    // current, close the list and remove the tap recognizer again.
    listDelegate->didSelectRowAtIndexPath(panel->voteThemeListView()->tableView(), {0, 1});
    EXPECT_EQ(panel->currentInvestigation()->ID, "v2");
    EXPECT_TRUE(panel->voteThemeListView()->isHidden());
    EXPECT_FALSE(panel->hasTableTapRecognizer());
    EXPECT_EQ(panel->voteThemeView()->chooseButton()->currentTitle(), "Second");
}

TEST_F(VotePanel, AForcedVoteTakesOverLocksAndIsReleasedBySubmitting)
{
    deliver(command("v1", "Open", "type=\"vote\"", kSingle));
    // Two forced votes in one message: the first, v2, takes the panel from the ordinary v1.
    // Neither v3 nor the later v4 may replace it while it waits for its answer.
    deliver({command("v2", "Forced", "skip=\"false\"", kSingle), command("v3", "Forced too", "skip=\"false\"", kSingle)});
    EXPECT_EQ(panel->currentInvestigation()->ID, "v2");
    EXPECT_TRUE(panel->voteThemeView()->locked());
    // While locked, the label that otherwise shows the number of votes carries the notice that a
    // forced vote must be submitted before switching.
    EXPECT_EQ(countText(), "当前为强制投票，需要提交才能切换！");
    EXPECT_TRUE(panel->hasForceInvestigation());
    deliver(command("v4", "Forced later", "skip=\"false\"", kSingle));
    EXPECT_EQ(panel->currentInvestigation()->ID, "v2");

    // The list's choice is ignored while the forced vote waits.
    panel->voteThemeView()->btnClicked();  // locked: the arrow stays down
    EXPECT_FALSE(panel->voteThemeView()->flag());
    auto* listDelegate = dynamic_cast<os::TableViewDelegate*>(panel->voteThemeListView()->tableView()->delegate());
    // Row 0 is v1. The delegate is called directly because the locked chooser does not open the
    // list, and even this call must leave v2 in place.
    listDelegate->didSelectRowAtIndexPath(panel->voteThemeListView()->tableView(), {0, 0});
    EXPECT_EQ(panel->currentInvestigation()->ID, "v2");
    EXPECT_TRUE(panel->voteThemeListView()->isHidden());

    // Row 1 of the single question is Blue, which gives the item with idx 1 and id o2 expected in
    // the XML below.
    tap(0, 1);
    panel->submit();
    EXPECT_EQ(alertShown(), "");
    EXPECT_TRUE(submitted().contains("<command id=\"v2\" type=\"submit\""));
    EXPECT_TRUE(submitted().contains("<question id=\"q1\"><item idx=\"1\" id=\"o2\"/></question>"));
    // Answering v2 is enough to open the lock, although v3 and v4 were forced too and have no
    // answer. The label returns to the count: v1 to v4 make 4.
    EXPECT_FALSE(panel->voteThemeView()->locked());
    EXPECT_EQ(countText(), "4份");
    EXPECT_EQ(panel->sendButton()->currentTitle(), "已提交");
    EXPECT_TRUE(panel->isCurrentInvestigationDisabled());
    // The choice stays visible after submitting, but in the disabled images: row 1 checked, row 0
    // unchecked.
    EXPECT_EQ(checkImageName(0, 1), "single_checked_disabled@2x");
    EXPECT_EQ(checkImageName(0, 0), "single_unchecked_disabled@2x");

    // Now the list switches votes, and a submitted vote takes no choice.
    tap(0, 0);
    EXPECT_EQ(checkImageName(0, 1), "single_checked_disabled@2x");
    panel->voteThemeView()->btnClicked();
    listDelegate->didSelectRowAtIndexPath(panel->voteThemeListView()->tableView(), {0, 0});
    EXPECT_EQ(panel->currentInvestigation()->ID, "v1");
    EXPECT_FALSE(panel->voteThemeView()->locked());
}

TEST_F(VotePanel, AResultReleasesTheLockAndShowsShares)
{
    deliver(command("v1", "Forced", "skip=\"false\"", kSingle));
    ASSERT_TRUE(panel->voteThemeView()->locked());
    // The footer's language follows the first entry of this list. Chinese leads here; the order is
    // turned round further down to get the English text.
    os::UserDefaults::standard().setValue("AppleLanguages", QStringList{"zh-Hans", "en"});
    // Same id as the vote on screen, so this is its result. It still says skip="false", yet
    // type="publish" must end the lock. Its numbers are 8 people, 3 for Red, 8 for Blue, and no
    // total for Green.
    deliver(command("v1", "Forced", "skip=\"false\" type=\"publish\"",
                    "<question id=\"q1\" type=\"single\" total=\"8\" score=\"5\"><subject>Colour?</subject>"
                    "<item id=\"o1\" total=\"3\">Red</item><item id=\"o2\" total=\"8\" correct=\"true\">Blue</item>"
                    "<item id=\"o3\">Green</item></question>"));
    EXPECT_FALSE(panel->voteThemeView()->locked());
    EXPECT_FALSE(panel->hasForceInvestigation());
    EXPECT_TRUE(panel->sendButton()->isHidden());
    VoteChoiceTypeCell* red = choiceCell(0, 0);
    // A result takes no choice, so the row has no check image; the share is shown instead.
    EXPECT_TRUE(red->checkImageView()->image().isNull());
    EXPECT_TRUE(red->correctImageView()->isHidden());
    EXPECT_FALSE(red->percentageView()->isHidden());
    // 3 of 8 is 37.5 percent and the text drops the fraction. The bar checked below keeps it: 40 *
    // 0.375 is a filled width of 15.
    EXPECT_EQ(red->percentageView()->textLabel()->text(), "37%");
    red->percentageView()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(red->percentageView()->imageView()->filledWidth(), 40 * 0.375);
    // Blue carries correct="true" and shows the mark that Red hides. Its share is 8 of 8, so 100%;
    // Green without a total counts as 0%.
    EXPECT_FALSE(choiceCell(0, 1)->correctImageView()->isHidden());
    EXPECT_EQ(choiceCell(0, 1)->percentageView()->textLabel()->text(), "100%");
    EXPECT_EQ(choiceCell(0, 2)->percentageView()->textLabel()->text(), "0%");

    auto footerText = [&] {
        // Asks for a new footer on each call and deletes it after reading, so a changed language
        // shows up in the next text. If the footer held several labels, the last one would be
        // read.
        os::View* footer = tableDelegate()->viewForFooterInSection(panel->voteTableView(), 0);
        QString text;
        for (os::View* v : footer->subviews())
            if (auto* label = dynamic_cast<os::Label*>(v))
                text = label->text();
        delete footer;
        return text;
    };
    // A result's footer needs room for its line of text; a vote without a result gets a footer
    // height of 1, as the row height test checks.
    EXPECT_EQ(tableDelegate()->heightForFooterInSection(panel->voteTableView(), 0), 20);
    EXPECT_EQ(footerText(), "共（8人）参与，分数：5    ");
    os::UserDefaults::standard().setValue("AppleLanguages", QStringList{"en", "zh-Hans"});
    EXPECT_EQ(footerText(), "number of people:8, score:5    ");

    // A result for a vote that is not shown only replaces it.
    deliver(command("v2", "Other", "type=\"vote\"", kSingle));
    deliver(command("v2", "Other", "type=\"publish\"", kSingle));
    EXPECT_EQ(panel->currentInvestigation()->ID, "v1");
}

TEST_F(VotePanel, ChoicesFollowTheQuestionTypeAndUnansweredVotesAreRefused)
{
    // The questions become sections in their order: 0 is the single choice, 1 the multiple choice,
    // 2 the essay.
    deliver(command("v1", "Quiz", "type=\"vote\"", kSingle + kMulti + kEssay));
    tap(0, 0);
    // In a single choice the second tap moves the check from Red to Blue.
    tap(0, 1);
    EXPECT_EQ(checkImageName(0, 0), "single_unchecked@2x");
    EXPECT_EQ(checkImageName(0, 1), "single_checked@2x");
    tap(1, 0);
    tap(1, 1);
    // In a multiple choice each tap toggles its own row: Cat on, Dog on, Cat off, which leaves Dog
    // alone.
    tap(1, 0);
    EXPECT_EQ(checkImageName(1, 0), "multi_unchecked@2x");
    EXPECT_EQ(checkImageName(1, 1), "multi_checked@2x");

    // The essay was never typed into, then only spaces.
    panel->submit();
    EXPECT_EQ(alertShown(), "还有问题没有作答，无法提交！");
    auto* essay = dynamic_cast<VoteEssayTypeCell*>(rowInView({2, 0}));
    ASSERT_NE(essay, nullptr);
    EXPECT_EQ(essay->textView()->tag(), 2000);
    essay->textView()->setText("   \n ");
    // Setting the text from code is followed by an explicit didChange, so the panel hears of the
    // edit as it would while someone types.
    essay->textView()->delegate().didChange();
    panel->submit();
    EXPECT_EQ(alertShown(), "还有问题没有作答，无法提交！");
    // Both refusals must happen inside the panel: the fake has recorded no VoteSubmit at all.
    EXPECT_TRUE(submitted().isEmpty());

    essay->textView()->setText("  Because \n");
    essay->textView()->delegate().didChange();
    panel->submit();
    EXPECT_EQ(alertShown(), "");
    // One joined string also fixes the order of the questions. Cat, switched off again, is
    // missing, and the essay goes out with idx 0 and without the blanks and line break around it.
    EXPECT_TRUE(submitted().contains("<question id=\"q1\"><item idx=\"1\" id=\"o2\"/></question>"
                                     "<question id=\"q2\"><item idx=\"1\" id=\"m2\"/></question>"
                                     "<question id=\"q3\"><item idx=\"0\">Because</item></question>"))
        << submitted().toStdString();
    // The cell is fetched again because submitting may have rebuilt the rows.
    auto* after = dynamic_cast<VoteEssayTypeCell*>(rowInView({2, 0}));
    EXPECT_TRUE(after->textView()->isHidden());
}

TEST_F(VotePanel, OneOfTwoChoiceQuestionsAnsweredIsRefusedAndARefusedSendKeepsTheAnswers)
{
    deliver(command("v1", "Two", "type=\"vote\"", kSingle + kMulti));
    // Answers only the first question; one answered section must not be enough while the second
    // has no choice.
    tap(0, 0);
    panel->submit();
    EXPECT_EQ(alertShown(), "还有问题没有作答，无法提交！");
    tap(1, 1);
    // The live player has gone: the manager refuses the answer.
    manager().invalidate();
    // Starts capturing just before the submit, so that the failure line it logs is caught.
    tltest::LogCapture logs;
    panel->submit();
    EXPECT_EQ(alertShown(), "提交失败，请重试！");
    EXPECT_TRUE(logs.captured().join("\n").contains("投票提交失败"));
    // A failed send must leave the vote open: the button keeps its first title and the choice its
    // enabled image, so the user can submit again without answering anew.
    EXPECT_FALSE(panel->isCurrentInvestigationDisabled());
    EXPECT_EQ(panel->sendButton()->currentTitle(), "提交");
    EXPECT_EQ(checkImageName(1, 1), "multi_checked@2x");
}

TEST_F(VotePanel, RowHeightsAndHeaders)
{
    deliver(command("v1", "", "type=\"vote\"", kSingle + kEssay));
    // An empty theme still takes its place in the list, which keeps the themes in step with the
    // votes.
    EXPECT_EQ(panel->investigationsThemesArray(), QStringList{""});
    auto* d = tableDelegate();
    EXPECT_EQ(d->heightForRowAtIndexPath(panel->voteTableView(), {1, 0}), 80);
    const double oneLine = d->heightForRowAtIndexPath(panel->voteTableView(), {0, 0}).value();
    EXPECT_GE(oneLine, 44);
    // The row is as high as the cell's own measure for the same text at the panel's width, so
    // table and cell must use the same calculation.
    EXPECT_EQ(oneLine, VoteChoiceTypeCell::cellHeightFor("Red", 375));
    // Four hundred characters need several lines at this width, so the height must grow with the
    // text; 44 is the least, even for an empty one.
    EXPECT_GT(VoteChoiceTypeCell::cellHeightFor(QString("long text ").repeated(40), 375), oneLine + 20);
    EXPECT_EQ(VoteChoiceTypeCell::cellHeightFor("", 375), 44);
    EXPECT_EQ(d->heightForHeaderInSection(panel->voteTableView(), 0), 50);
    EXPECT_EQ(d->heightForFooterInSection(panel->voteTableView(), 0), 1);
    // The caller owns the header it asked for and deletes it after reading. The label must be its
    // first subview.
    os::View* header = d->viewForHeaderInSection(panel->voteTableView(), 0);
    auto* label = dynamic_cast<os::Label*>(header->subviews().value(0));
    ASSERT_NE(label, nullptr);
    // The number is the section plus one. The single choice adds its kind after the subject; the
    // essay in section 1 adds nothing.
    EXPECT_EQ(label->text(), "  1、Colour?【单选】");
    delete header;
    header = d->viewForHeaderInSection(panel->voteTableView(), 1);
    EXPECT_EQ(dynamic_cast<os::Label*>(header->subviews().value(0))->text(), "  2、Why?");
    delete header;
    // The letter comes from the row: 0 is A, so row 2 is C.
    EXPECT_EQ(choiceCell(0, 2)->contentLabel()->text(), "C、Green");
}

TEST_F(VotePanel, TheBarTheListTheTableAndTheButtonAreLaidOut)
{
    deliver(command("v1", "First", "type=\"vote\"", kSingle));
    panel->layoutIfNeeded();
    panel->voteThemeView()->layoutIfNeeded();
    // Puts the whole frame into one text, so a failure shows position and size together.
    auto text = [](const os::Rect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    EXPECT_EQ(text(panel->voteThemeView()->frame()), "0,5 375x40");
    // The bar ends at 5 + 40 = 45 and the table starts 5 below. It ends at 50 + 404 = 454, again 5
    // above the button, whose lower edge at 459 + 31 = 490 leaves 10 to the panel's end.
    EXPECT_EQ(text(panel->voteTableView()->frame()), "0,50 375x404");
    // Centred: (375 - 90) / 2 = 142.5.
    EXPECT_EQ(text(panel->sendButton()->frame()), "142.5,459 90x31");
    EXPECT_EQ(text(panel->voteThemeListView()->frame()), "20,53 130x200");
    EXPECT_EQ(text(panel->voteThemeView()->chooseButton()->frame()), "20,7 130x26");
    // Starts 8 after the chooser, 20 + 130 + 8 = 158, and ends at 158 + 197 = 355, the same margin
    // of 20 as on the left.
    EXPECT_EQ(text(panel->voteThemeView()->countLabel()->frame()), "158,7 197x26");
}
