/*
 * Checks how the live screen's pages, tabs, news dots, underline, keyboard and input bars stay in
 * step. The tests move the screen by tab taps, scroll offsets and notifications, and then read the
 * views' state. Selection is the shared thread: it puts a tab's dot out, deselects the others and
 * decides which bar may take the keyboard. Orientation changes the rules, since the wide bar takes
 * part in landscape.
 */
#include "live_input_support.h"

using namespace liveinput;

namespace {

class LivePaging : public LiveScreen {
protected:
    os::TextField* chatField() { return screen->chatTFView()->myTextField(); }
    os::TextField* askField() { return screen->askTFView()->myTextField(); }
    os::TextField* wideField() { return screen->longTFView()->myTextField(); }
    static void post(const QString& name) { os::NotificationCenter::defaultCenter().post(name); }
    // Counts over the four tabs, the group tab included even while it is hidden, so a selection
    // left behind there would show up.
    int selectedTabs() {
        int count = 0;
        for (int i = 0; i < 4; ++i)
            count += tab(i)->selected() ? 1 : 0;
        return count;
    }
};

TEST_F(LivePaging, NewsLightsTheDotOfAnUnselectedTabAndSelectingItPutsItOut) {
    EXPECT_TRUE(tab(0)->selected());
    post(LumbrixViewController::kChatMessageCome);
    EXPECT_TRUE(dot(0)->hidden());  // the selected tab keeps its dot out

    // With tab 1 selected, the three posts light dots 0 and 2 only; the question news falls on the
    // selected tab.
    screen->btnViewButtonsClicked(*tab(1));
    post(LumbrixViewController::kChatMessageCome);
    post(LumbrixViewController::kAskMessageCome);
    post(LumbrixViewController::kNoticeMessageCome);
    EXPECT_FALSE(dot(0)->hidden());
    EXPECT_TRUE(dot(1)->hidden());
    EXPECT_FALSE(dot(2)->hidden());

    // Reaching a page by scrolling selects its tab and puts out its dot just as a tap does, and
    // leaves the other dots alone.
    scrollTo(0);
    EXPECT_TRUE(tab(0)->selected());
    EXPECT_FALSE(tab(1)->selected());
    EXPECT_TRUE(dot(0)->hidden());
    EXPECT_FALSE(dot(2)->hidden());
    EXPECT_EQ(selectedTabs(), 1);
}

TEST_F(LivePaging, TheUnderlineFollowsThePositionAndSwipingPastTheLastPageSpringsBack) {
    const double b = tab(0)->frame().width();
    const double barHeight = screen->btnView()->frame().height();
    // The underline moves by the same fraction of a tab as the content does of a page: with tabs
    // 60 wide, half a page puts it at 30.
    scrollTo(0.5);
    EXPECT_EQ(screen->selectView()->frame(), os::Rect(0.5 * b, barHeight - 4, b, 4));
    // There are three pages, so the last valid position is 2 and an offset of 2.6 is pulled back
    // to it.
    scrollTo(2.6);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 2 * pageWidth());
    EXPECT_TRUE(tab(2)->selected());
    EXPECT_EQ(selectedTabs(), 1);
    EXPECT_EQ(screen->selectView()->frame(), os::Rect(2 * b, barHeight - 4, b, 4));
}

TEST_F(LivePaging, TheKeyboardMovesBetweenTheBarsOfThePages) {
    // The keyboard is handed on from the bar that has it, so one bar must be focused before the
    // first scroll.
    chatField()->becomeFirstResponder();
    scrollTo(1);
    EXPECT_TRUE(askField()->isFirstResponder());
    EXPECT_FALSE(chatField()->isFirstResponder());
    scrollTo(0);
    EXPECT_TRUE(chatField()->isFirstResponder());
    scrollTo(1);
    // The third page has no bar to take the keyboard, so it closes.
    scrollTo(2);
    EXPECT_EQ(os::Keyboard::firstResponder(), nullptr);
}

TEST_F(LivePaging, InLandscapeTheQuestionFieldHandsTheKeyboardToTheWideBar) {
    screen->orientationLandscape();
    scrollTo(1);
    askField()->becomeFirstResponder();
    EXPECT_TRUE(screen->longTFView()->hidden());  // the wide bar belongs to the chat page
    scrollTo(0);
    EXPECT_TRUE(wideField()->isFirstResponder());
    EXPECT_FALSE(screen->longTFView()->hidden());
}

TEST_F(LivePaging, ComingToRestSelectsThePageAndDeselectsEvenTheHiddenGroupTab) {
    EXPECT_EQ(screen->tableViewNum(), 3);
    // Selected by hand while only three tabs show, to prove that deselecting does not stop at the
    // visible ones.
    screen->groupBtn()->setSelected(true);
    screen->scrollView()->setContentOffset(os::Point{pageWidth(), 0});
    // Focused after the offset was set, so the move to the question field below comes from the
    // call that follows.
    chatField()->becomeFirstResponder();
    screen->scrollViewDidEndDecelerating(screen->scrollView());
    EXPECT_TRUE(tab(1)->selected());
    EXPECT_FALSE(screen->groupBtn()->selected());
    EXPECT_TRUE(askField()->isFirstResponder());
    // Another scroll view's callbacks change nothing.
    os::ScrollView other;
    screen->scrollViewDidEndDecelerating(&other);
    EXPECT_TRUE(tab(1)->selected());
}

TEST_F(LivePaging, TypingInTheWideBarStretchesItAndEmptyingItPutsItBack) {
    screen->orientationLandscape();
    LumbrixTextfieldView* wide = screen->longTFView();
    const os::Rect area = screen->scrollView()->frame();
    const double slidesEdge = screen->pptView()->frame().maxX();
    // A copy of the frame from before typing, the place beside the slides the bar starts from.
    const os::Rect besideSlides = wide->frame();
    EXPECT_EQ(besideSlides, os::Rect(slidesEdge, area.maxY() - 50, area.width(), 50));
    // Opened by hand, so that typing has something to hide.
    screen->expressionsView2()->setHidden(false);

    type(wide, QStringLiteral("你"));
    EXPECT_EQ(wide->frame(), os::Rect(0, area.maxY() - 50, screen->view()->bounds().width(), 50));
    EXPECT_EQ(screen->expressionsView2()->frame().x(), 5);
    EXPECT_EQ(wideField()->rightView(), wide->sendButton());
    EXPECT_TRUE(screen->expressionsView2()->hidden());

    // Deletes the only character, which empties the bar.
    wideField()->deleteBackward();
    EXPECT_EQ(wide->frame(), os::Rect(slidesEdge, area.maxY() - 50, screen->chatTFView()->frame().width(), 50));
    EXPECT_EQ(screen->expressionsView2()->frame().x(), slidesEdge);
    EXPECT_EQ(wideField()->rightView(), wide->flowerButton());
}

TEST_F(LivePaging, ThePortraitChatBarSwitchesToSendWhileItHoldsText) {
    LumbrixTextfieldView* chat = screen->chatTFView();
    type(chat, QStringLiteral("好"));
    EXPECT_EQ(chatField()->rightView(), chat->sendButton());
    chatField()->deleteBackward();
    EXPECT_EQ(chatField()->rightView(), chat->flowerButton());

    // Emptied while another tab is selected, the bar keeps its send button.
    type(chat, QStringLiteral("好"));
    screen->btnViewButtonsClicked(*tab(2));
    // The text is emptied in code and the change is posted by hand with the field as its object,
    // which is how the screen hears of it.
    chatField()->setText({});
    os::NotificationCenter::defaultCenter().post(os::TextField::textDidChangeNotification,
                                                 QVariant::fromValue<os::View*>(chatField()));
    EXPECT_EQ(chatField()->rightView(), chat->sendButton());
}

TEST_F(LivePaging, InLandscapeTypingInTheChatBarHidesThePanels) {
    screen->orientationLandscape();
    screen->expressionsView()->setHidden(false);
    screen->expressionsView2()->setHidden(false);
    type(screen->chatTFView(), QStringLiteral("a"));
    EXPECT_TRUE(screen->expressionsView()->hidden());
    EXPECT_TRUE(screen->expressionsView2()->hidden());
    // Unlike in portrait, the chat bar keeps its flower button here although it holds text.
    EXPECT_EQ(chatField()->rightView(), screen->chatTFView()->flowerButton());
}

}  // namespace
