/*
 * Exercises the chat screen's table and input area without a network: adding, paging and removing
 * messages, pulling for older ones, and the bar's place above keyboard, emotion panel or share
 * menu. Tests fill the screen with generated messages, call its delegate methods or the bar's
 * buttons directly, and read back frames, insets and the screen's recorded calls. What the view
 * reads while loading has to be set before show(). Older pages are inserted asynchronously and end
 * in a completion handler, while delayed steps need the test clock moved and the events drained.
 */
#include "chat_table_test_support.h"

#include "ChatKit/QVkeyboardControl.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace chat_table_test {

using os::IndexPath;

// Controller

TEST_F(ChatTableTest, OlderMessagesGoAboveWithoutMovingTheRowsInView) {
    show();
    for (const auto& message : texts(30, "new"))
        screen->addMessage(message);
    table()->layoutIfNeeded();
    // The third visible row serves as the mark: its text and its place on screen are compared
    // before and after the page goes in.
    const int row = table()->indexPathsForVisibleRows().at(2).row;
    const QString text = screen->messages().at(row)->text();
    const double top = rowTopOnScreen(row);
    bool completed = false;
    screen->insertOldMessages(texts(20, "old"), [&] { completed = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return completed; }));
    ASSERT_EQ(screen->messages().size(), 50);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 50);
    EXPECT_EQ(screen->messages().first()->text(), "old 0");
    // Twenty rows went in above, so a mark at row 24, say, is now row 44 and must show the same
    // text at the same height on screen.
    EXPECT_EQ(screen->messages().at(row + 20)->text(), text);
    EXPECT_NEAR(rowTopOnScreen(row + 20), top, 0.5);
}

// Badges only above a row whose message has none before it, as the chat
// screens do; every height the table asks for is counted.
class FirstRowStampedScreen : public RecordingChatScreen {
public:
    int heightsAsked = 0;
    bool shouldDisplayTimestampForRowAtIndexPath(const IndexPath& path) override { return path.row == 0; }
    std::optional<double> heightForRowAtIndexPathTargetMessage(os::TableView*, const IndexPath&,
                                                              const QVMessageModelPtr&) override {
        ++heightsAsked;
        // No height is given, so the hook counts the questions without changing the layout.
        return std::nullopt;
    }
};

// Puts its own screen in place of the one from the base class before anything is shown. Both
// pointers name the same object: `screen` serves the inherited helpers, `stamped` gives access to
// the counter.
class ChatOlderPageTest : public ChatTableTest {
protected:
    void SetUp() override {
        ChatTableTest::SetUp();
        delete screen;  // not shown yet: nothing holds it
        stamped = new FirstRowStampedScreen;
        screen = stamped;
        screen->setMessageSender(QStringLiteral("Me"));
    }
    QVMessageTableViewCell* cellAt(int row) {
        // Null when the table has no cell for the row or the cell is of another class, so callers
        // check the result before using it.
        return qobject_cast<QVMessageTableViewCell*>(table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    }
    FirstRowStampedScreen* stamped = nullptr;
};

// An older page used to reload the whole table: every row was asked for its
// height twice and every cell in view was configured again.
TEST_F(ChatOlderPageTest, AnOlderPageMeasuresOnlyItsRowsAndTheRowThatWasFirst) {
    show();
    for (const auto& message : texts(5, "newer"))
        screen->addMessage(message);
    table()->layoutIfNeeded();
    QVMessageTableViewCell* first = cellAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->displayTimestamp());
    QVMessageTableViewCell* second = cellAt(1);
    ASSERT_NE(second, nullptr);
    // The second row is the mark here, because the first one changes its height when it loses its
    // badge.
    const double secondTop = rowTopOnScreen(1);

    // Reset after the first layout, so that only the questions caused by the older page are
    // counted.
    stamped->heightsAsked = 0;
    bool completed = false;
    screen->insertOldMessages(texts(20, "older"), [&] { completed = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return completed; }));
    table()->layoutIfNeeded();
    // The page's twenty rows, and the former first row, whose badge goes.
    EXPECT_EQ(stamped->heightsAsked, 21);
    ASSERT_EQ(table()->numberOfRowsInSection(0), 25);
    EXPECT_EQ(screen->messages().at(20)->text(), "newer 0");
    // The rows read stay in place; the former first row loses its badge
    // from its top, its bubble where it was.
    EXPECT_NEAR(rowTopOnScreen(21), secondTop, 0.5);
    QVMessageTableViewCell* formerFirst = cellAt(20);
    ASSERT_NE(formerFirst, nullptr);
    EXPECT_FALSE(formerFirst->displayTimestamp());
    // The rows below kept their cells, which report their new rows.
    EXPECT_EQ(cellAt(21), second);
    EXPECT_EQ(second->indexPath(), IndexPath::forRow(21, 0));
    EXPECT_EQ(formerFirst->indexPath(), IndexPath::forRow(20, 0));
}

// Each added message used to copy the whole list: a long chat's adds were
// quadratic. The list now grows in place, moving its storage only as it
// grows, a few times for hundreds of messages.
TEST_F(ChatTableTest, AddingMessagesGrowsTheListInPlace) {
    show();
    constexpr int kAdded = 300;
    int moves = 0;
    // constData() does not detach a shared list, so looking at the storage causes no move by
    // itself.
    const QVMessagePtr* storage = screen->messages().constData();
    for (const auto& message : texts(kAdded, "m")) {
        screen->addMessage(message);
        if (screen->messages().constData() != storage)
            ++moves;
        storage = screen->messages().constData();
    }
    // Storage that doubles from one element passes 300 after nine steps, at 512, so 16 leaves some
    // room. A copy for each message could bring the count near 300.
    EXPECT_LE(moves, 16);
    ASSERT_EQ(screen->messages().size(), kAdded);
    EXPECT_EQ(screen->messages().last()->text(), "m 299");
    EXPECT_EQ(table()->numberOfRowsInSection(0), kAdded);
}

TEST_F(ChatTableTest, AnEmptyPageOfOlderMessagesRunsNothing) {
    show();
    bool completed = false;
    // The completion handler is not called for an empty page, so a caller cannot rely on it to end
    // a loading state.
    screen->insertOldMessages({}, [&] { completed = true; });
    tltest::settle();
    EXPECT_FALSE(completed);
}

// The join of an older page used to happen on the data-source queue: a
// message added on main before the table update was then lost.
TEST_F(ChatTableTest, AMessageAddedWhileOlderOnesAreInsertedStays) {
    show();
    screen->addMessage(texts(1, "first").first());
    bool completed = false;
    screen->insertOldMessages(texts(3, "old"), [&] { completed = true; });
    // The queue's part is done and its main-queue part waits.
    ASSERT_TRUE(tltest::waitUntil([] { return os::backgroundBlocksInFlight() == 0; }));
    screen->addMessage(texts(1, "meanwhile").first());
    ASSERT_TRUE(tltest::waitUntil([&] { return completed; }));
    QStringList order;
    for (const auto& message : screen->messages())
        order << message->text();
    // The page goes in front of the list as it stands when the main-queue part runs: three old
    // messages, then the two already there. The number in each text comes from texts(), which
    // counts from 0 on every call.
    EXPECT_EQ(order, QStringList({"old 0", "old 1", "old 2", "first 0", "meanwhile 0"}));
    EXPECT_EQ(table()->numberOfRowsInSection(0), 5);
}

TEST_F(ChatTableTest, RemovingARowOutOfRangeChangesNothing) {
    show();
    for (const auto& message : texts(3, "m"))
        screen->addMessage(message);
    // Row 3 is the first one past the end of rows 0 to 2, the edge of the range check; row 7 is
    // well beyond it.
    screen->removeMessageAtIndexPath(IndexPath::forRow(3, 0));
    screen->removeMessageAtIndexPath(IndexPath::forRow(7, 0));
    EXPECT_EQ(screen->messages().size(), 3);
    screen->removeMessageAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_EQ(screen->messages().size(), 2);
    // With row 1 gone, the former row 2 has moved up into its place.
    EXPECT_EQ(screen->messages().at(1)->text(), "m 2");
    EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
}

TEST_F(ChatTableTest, NoProgrammaticScrollWhileTheUserDrags) {
    show();
    for (const auto& message : texts(30, "m"))
        screen->addMessage(message);
    table()->setContentOffset({0, 0});
    // The delegate method is called by hand, which marks the drag as begun without any pointer
    // events.
    screen->scrollViewWillBeginDragging(table());
    EXPECT_TRUE(screen->isUserScrolling());
    // Both ways to the bottom are tried during the drag, a direct request and an added message.
    // Neither may move the offset from 0.
    screen->scrollToBottomAnimated(false);
    screen->addMessage(texts(1, "late").first());
    EXPECT_EQ(table()->contentOffset().y, 0);
    // No deceleration follows, so scrolling counts as over at once and the next request reaches
    // the bottom.
    screen->scrollViewDidEndDragging(table(), false);
    screen->scrollToBottomAnimated(false);
    EXPECT_GT(table()->contentOffset().y, 0);
}

TEST_F(ChatTableTest, PullsOfNineAndTenPointsAndOneLoadUntilTheLoadEnds) {
    screen->loadsMore = true;
    show();
    ASSERT_NE(screen->loadMoreHeaderView(), nullptr);
    // One point short of the threshold: -9 asks for nothing, -10 starts the load.
    table()->setContentOffset({0, -9});
    EXPECT_EQ(screen->loadMoreCalls, 0);
    table()->setContentOffset({0, -10});
    EXPECT_EQ(screen->loadMoreCalls, 1);
    EXPECT_TRUE(screen->loadingMoreMessage());
    EXPECT_TRUE(screen->loadMoreActivityIndicatorView()->isAnimating());
    // A deeper pull during a load is ignored. Otherwise each change of the offset past the
    // threshold would ask for another page.
    table()->setContentOffset({0, -14});
    EXPECT_EQ(screen->loadMoreCalls, 1);
    // The load ends only when the flag is cleared, and whoever loads the page has to do that. It
    // stops the indicator as well and lets the next pull ask again.
    screen->setLoadingMoreMessage(false);
    EXPECT_FALSE(screen->loadMoreActivityIndicatorView()->isAnimating());
    table()->setContentOffset({0, -12});
    EXPECT_EQ(screen->loadMoreCalls, 2);
}

TEST_F(ChatTableTest, TheLoadMoreHeaderByTheHooksAnswer) {
    struct Case {
        std::optional<bool> answer;
        bool header;
        int loads;
    };
    // An unanswered hook still gives the header but no load, a no gives neither, and a yes gives
    // both.
    for (const Case& c : {Case{std::nullopt, true, 0}, Case{false, false, 0}, Case{true, true, 1}}) {
        SCOPED_TRACE(c.answer ? (*c.answer ? "yes" : "no") : "unanswered");
        // Each case needs a new screen, since the answer has to be there before the view loads.
        // Tearing down first keeps the calls paired with the SetUp() before the loop and the
        // TearDown() after the test.
        TearDown();
        SetUp();
        screen->loadsMore = c.answer;
        show();
        EXPECT_EQ(screen->loadMoreHeaderView() != nullptr, c.header);
        if (c.header) {
            EXPECT_EQ(screen->loadMoreHeaderView()->frame().height(), 20);
            EXPECT_EQ(screen->loadMoreHeaderView()->frame().width(), screen->view()->bounds().width());
        }
        // Twice the threshold, so a count of 0 comes from the hook's answer and not from too short
        // a pull.
        table()->setContentOffset({0, -20});
        EXPECT_EQ(screen->loadMoreCalls, c.loads);
    }
}

TEST_F(ChatTableTest, TagLinesAndNoticesAreAlwaysTimestamped) {
    // The screen's own answer is no for each row. The plain text in row 0 follows it, while the
    // tag line and the notice get their timestamp all the same.
    screen->timestamps = false;
    show();
    const QDateTime now = QDateTime::currentDateTime();
    screen->addMessage(QVMessage::initWithText("hello", "Ann", now));
    screen->addMessage(QVMessage::initWithTagMessage("Ann joined", now));
    screen->addMessage(QVMessage::initWithNoticeTitle("Notice", "Body", {}, "School", now));
    // Back to the top, so that the first rows are in view and have cells to look at.
    table()->setContentOffset({0, 0});
    table()->layoutIfNeeded();
    const QList<bool> expected{false, true, true};
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<QVMessageTableViewCell*>(table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->displayTimestamp(), expected[row]) << row;
        // The height must come from the same timestamp decision as the cell. If the two differed,
        // the row would be too short for its badge or leave a gap.
        EXPECT_EQ(*table()->delegate()->heightForRowAtIndexPath(table(), IndexPath::forRow(row, 0)),
                  QVMessageTableViewCell::calculateCellHeightWithMessage(*screen->messages().at(row), expected[row]));
    }
}

TEST_F(ChatTableTest, TheAllowFlagsCountOnlyBeforeTheViewLoads) {
    screen->setAllowsSendFace(false);
    show();
    EXPECT_FALSE(bar()->allowsSendFace());
    EXPECT_TRUE(bar()->allowsSendVoice());
    // The bar has been built by now, so this later change does not reach it.
    screen->setAllowsSendVoice(false);
    EXPECT_TRUE(bar()->allowsSendVoice());
    EXPECT_EQ(bar()->frame().height(), 45);
    EXPECT_EQ(bar()->frame().maxY(), screen->view()->bounds().height());
}

TEST_F(ChatTableTest, OneContentSizeObservationAcrossReappearance) {
    show();
    EXPECT_TRUE(screen->observesTextViewContentSize());
    screen->viewWillAppear(false);  // again, without a disappearance between
    bar()->inputTextView()->becomeFirstResponder();
    // 120 characters without a break wrap onto further lines, so the content grows. A second
    // observation left by the repeated viewWillAppear() would make growthRuns 2 instead of 1.
    bar()->inputTextView()->insertText(QString(120, QLatin1Char('x')));
    EXPECT_EQ(screen->growthRuns, 1);
    screen->viewWillDisappear(false);
    EXPECT_FALSE(screen->observesTextViewContentSize());
    // Disappearing ends the observation and also locks the field; the next appearance undoes both.
    EXPECT_FALSE(bar()->inputTextView()->editable());
    screen->viewWillAppear(false);
    EXPECT_TRUE(screen->observesTextViewContentSize());
    EXPECT_TRUE(bar()->inputTextView()->editable());
}

TEST_F(ChatTableTest, TheSendHooksGetTheSenderAndTheBarEmptiesAfterASend) {
    show();
    bar()->inputTextView()->becomeFirstResponder();
    bar()->inputTextView()->insertText("  hi");
    screen->didSendTextAction(bar()->inputTextView()->text());
    // The hook's record is "text ", the text, and " from Me". The three spaces are the record's
    // own and the two typed ones, so leading blanks are not trimmed.
    EXPECT_EQ(screen->sent, QStringList{"text   hi from Me"});
    // Finishing a received message must leave a half-written text alone; only the sending type
    // empties the field.
    screen->finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeReceiving);
    EXPECT_EQ(bar()->inputTextView()->text(), "  hi");
    screen->finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
    EXPECT_EQ(bar()->inputTextView()->text(), "");
    // Switched off while the field is emptied and back on a moment later, hence the step of the
    // clock before the second check.
    EXPECT_FALSE(bar()->inputTextView()->enablesReturnKeyAutomatically());
    clock.advanceSeconds(0.1);
    tltest::drainEvents();
    EXPECT_TRUE(bar()->inputTextView()->enablesReturnKeyAutomatically());
}

TEST_F(ChatTableTest, TheBaseEmotionPanelIsEmptyAndAChosenEmotionIsSent) {
    show();
    screen->didSendFaceAction(true);
    EXPECT_EQ(screen->emotionManagerView()->emotionCollectionView()->numberOfItemsInSection(0), 0);
    // The panel has no item 0, yet the emotion is sent: what goes out is the path in the emotion
    // passed, not something looked up by the index path.
    screen->didSelecteEmotion(QVEmotion{{}, "/e/smile.gif"}, IndexPath::forItem(0, 0));
    EXPECT_EQ(screen->sent, QStringList{"emotion /e/smile.gif"});
}

// Input area

TEST_F(ChatTableTest, TheStatesOfTheInputArea) {
    show();
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeNormal);
    bar()->inputTextView()->becomeFirstResponder();
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeText);
    // Opening a panel takes the focus from the field, so the keyboard and a panel do not compete
    // for the space below the bar.
    bar()->messageStyleButtonClicked(bar()->multiMediaSendButton());
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeShareMenu);
    EXPECT_FALSE(bar()->inputTextView()->isFirstResponder());
    bar()->messageStyleButtonClicked(bar()->faceSendButton());
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeEmotion);
    // The same button works as a switch: a second press closes the emotions and gives the field
    // its focus again.
    bar()->messageStyleButtonClicked(bar()->faceSendButton());  // back to the keyboard
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeText);
    EXPECT_TRUE(bar()->inputTextView()->isFirstResponder());
    // Voice while typing: the keyboard goes, the state stays until a close.
    bar()->messageStyleButtonClicked(bar()->voiceChangeButton());
    // The text state therefore does not prove that the keyboard is up; code that depends on the
    // keyboard has to ask for it separately.
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeText);
    screen->tapToHideOtherMenuView();
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeNormal);
}

TEST_F(ChatTableTest, EmotionToShareIsOneAnimationWithTheBarAboveTheShareMenu) {
    show();
    const double viewHeight = screen->view()->bounds().height();
    screen->didSendFaceAction(true);
    // Either panel takes the lowest 216 points of the view, and the bar sits directly on top of
    // it.
    EXPECT_EQ(screen->emotionManagerView()->frame().y(), viewHeight - 216);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight - 216);

    os::AnimationsEnabledScope animations(true);
    screen->didSelectedMultipleMediaAction();
    EXPECT_GT(os::runningAnimationCount(), 0);
    // Frames already give their final values while the animation runs; only the presentation
    // values lag behind. So the positions can be checked before the clock moves.
    EXPECT_EQ(screen->shareMenuView()->frame().y(), viewHeight - 216);
    EXPECT_EQ(screen->emotionManagerView()->frame().y(), viewHeight);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight - 216);
    // The panel and the bar together cover 216 + 45 = 261 points of the table, and the inset keeps
    // the last row clear of them.
    EXPECT_EQ(table()->contentInset().bottom, 216 + 45);
    // Still running at 0.19 seconds and over at 0.19 + 0.06 = 0.25. Hiding one panel and then
    // showing the other in a second animation would take longer than that.
    clock.advanceSeconds(0.19);
    EXPECT_GT(os::runningAnimationCount(), 0);
    clock.advanceSeconds(0.06);
    tltest::drainEvents();
    EXPECT_EQ(os::runningAnimationCount(), 0);
    EXPECT_EQ(screen->shareMenuView()->presentationAlpha(), 1);
    EXPECT_EQ(screen->emotionManagerView()->presentationAlpha(), 0);
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeShareMenu);
}

TEST_F(ChatTableTest, TableTapsInStatesZeroAndOne) {
    show();
    const double viewHeight = screen->view()->bounds().height();
    // With nothing open, a tap on the table changes neither the state nor the bar.
    os::synth::tap(table());
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeNormal);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);

    bar()->inputTextView()->becomeFirstResponder();
    // Lets the keyboard come up before its visibility and frame are read.
    tltest::drainEvents();
    ASSERT_TRUE(os::Keyboard::isVisible());
    EXPECT_EQ(bar()->frame().maxY(), os::Keyboard::frame().y());
    os::synth::tap(table(), os::Point{100, 100});
    tltest::drainEvents();
    EXPECT_FALSE(bar()->inputTextView()->isFirstResponder());
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);
    EXPECT_EQ(screen->textViewInputViewType(), QVInputViewTypeNormal);
}

// A desktop window has no keyboard on its screen: clicking the field and
// sending leave the bar at the bottom, with no blank below it.
TEST_F(ChatTableTest, WithoutAnOnScreenKeyboardTheBarStaysAtTheBottomWhileTypingAndSending) {
    // The keyboard setting is global, so the destructor restores it even when an ASSERT leaves the
    // test early; later tests count on an on-screen keyboard.
    struct DesktopKeyboard {
        DesktopKeyboard() { os::Keyboard::setOnScreenKeyboard(false); }
        ~DesktopKeyboard() { os::Keyboard::setOnScreenKeyboard(true); }
    } desktop;
    show();
    const double viewHeight = screen->view()->bounds().height();
    const double barHeight = bar()->frame().height();
    bar()->inputTextView()->becomeFirstResponder();
    tltest::drainEvents();
    ASSERT_TRUE(bar()->inputTextView()->isFirstResponder());
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);
    // Only the bar covers the table, so the inset is the bar's height with no share for a
    // keyboard.
    EXPECT_EQ(table()->contentInset().bottom, barHeight);
    bar()->inputTextView()->insertText("hi");
    screen->didSendTextAction(bar()->inputTextView()->text());
    screen->finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
    tltest::drainEvents();
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);
    EXPECT_EQ(table()->contentInset().bottom, barHeight);
}

TEST_F(ChatTableTest, TheBarGrowsUpToItsLimitThenTheTextScrollsAndASendShrinksIt) {
    show();
    QVMessageTextView* text = bar()->inputTextView();
    text->becomeFirstResponder();
    const double bottom = bar()->frame().maxY();
    // The content height of an empty field. The bar grows by the difference between the current
    // content height and this one.
    const double firstHeight = screen->previousTextViewContentHeight();
    ASSERT_GT(firstHeight, 0);
    const double inset = table()->contentInset().bottom;
    double lastHeight = bar()->frame().height();
    int lines = 1;
    for (; lines < 12; ++lines) {
        text->insertText(QStringLiteral("\nline"));
        // The lower edge stays where it is, so all growth goes upwards into the table.
        EXPECT_EQ(bar()->frame().maxY(), bottom);
        EXPECT_GE(bar()->frame().height(), lastHeight);
        lastHeight = bar()->frame().height();
    }
    EXPECT_EQ(screen->previousTextViewContentHeight(), QVMessageInputView::maxHeight());
    // The bar's 45 points plus the growth: with a limit of 80 and a first height of 36, for
    // example, it would be 45 + 80 - 36 = 89. The table's inset grows by the same 44.
    EXPECT_EQ(lastHeight, 45 + QVMessageInputView::maxHeight() - firstHeight);
    EXPECT_EQ(table()->contentInset().bottom, inset + QVMessageInputView::maxHeight() - firstHeight);
    // Past the limit the text view scrolls to its end.
    clock.advanceSeconds(0.01);
    tltest::drainEvents();
    QScrollBar* scroll = text->editor()->verticalScrollBar();
    // Without this check, a field with nothing to scroll would pass the next one with 0 equal to
    // 0.
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    screen->finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
    // Emptying the field takes back the whole growth in one step, in the bar as well as in the
    // inset.
    EXPECT_EQ(bar()->frame().height(), 45);
    EXPECT_EQ(bar()->frame().maxY(), bottom);
    EXPECT_EQ(table()->contentInset().bottom, inset);
}

TEST_F(ChatTableTest, TheKeyboardMovesTheBarOnlyWhileTyping) {
    show();
    const double viewHeight = screen->view()->bounds().height();
    // The handler is fetched from the table's keyboard control and called by hand, so the test
    // picks the frame and the moment, whatever the field's focus.
    const auto willChange = QVkeyboardControl::of(table())->keyboardWillChange();
    ASSERT_TRUE(willChange);
    // 258 points, unlike the panel's 216, so the bar's position tells which of the two it follows.
    const os::Rect keyboard(0, viewHeight - 258, 375, 258);
    screen->didSelectedMultipleMediaAction();
    willChange(keyboard, 0, 0.25, true);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight - 216);  // above the share menu still
    screen->tapToHideOtherMenuView();
    willChange(keyboard, 0, 0.25, true);
    // With nothing open the keyboard's frame is ignored too, and the bar stays at the bottom edge.
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);
    // Puts the input area into its typing state; from here on the same call does move the bar.
    screen->inputTextViewWillBeginEditing(bar()->inputTextView());
    willChange(keyboard, 0, 0.25, true);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight - 258);
    EXPECT_EQ(table()->contentInset().bottom, 258 + 45);
    // A frame that starts at the view's lower edge is off the screen, so the bar comes down again.
    willChange(os::Rect(0, viewHeight, 375, 258), 0, 0.25, false);
    EXPECT_EQ(bar()->frame().maxY(), viewHeight);
}

// A picker that completes with neither picture nor movie (no camera here)
// used to make the screen send an empty photo message.
TEST_F(ChatTableTest, NoCameraSendsNothing) {
    show();
    screen->didSelecteShareMenuItem(QVShareMenuItem({}, "camera"), 1);
    // Leaves time for a late answer from the picker; without it the list could be empty merely
    // because nothing had arrived yet.
    tltest::settle();
    EXPECT_TRUE(screen->sent.isEmpty());
}

}  // namespace chat_table_test
