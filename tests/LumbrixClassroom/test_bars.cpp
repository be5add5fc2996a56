/*
 * Checks the input bar in its chat, question and long forms, then the static builders for the tab
 * bar, backdrop, underline and emoji panel. Each input bar test builds one form, reads its parts
 * back through the bar's getters and compares frames, colours and visibility exactly. Taps are
 * simulated by sending the touch-up event straight to a control, with a recording action noting
 * who reported. Parts without a getter are found by tag or by their place among the subviews, so
 * tags and the order in which subviews are added are part of what is held fixed.
 */
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds an input bar and the controls that reported to it, in order of arrival. The action
// captures this, so a Bar has to stay where it is once it has handed one out.
struct Bar {
    std::unique_ptr<LumbrixTextfieldView> bar = std::make_unique<LumbrixTextfieldView>(os::Rect(0, 617, 375, 50));
    std::vector<os::Control*> senders;
    os::Control::Action action() {
        return [this](os::Control& sender) { senders.push_back(&sender); };
    }
};

TEST(InputBar, TheChatFormStartsWithTheFlowerButtonAndAHiddenBubble) {
    Bar b;
    bool asked = false;
    os::TextFieldDelegate delegate;
    // The closure sets a local by reference and is called through the field's own delegate further
    // down, which shows that the form passed the delegate on to the field.
    delegate.shouldReturn = [&asked] { asked = true; return true; };
    b.bar->createChatTFView(delegate, b.action());
    os::TextField* field = b.bar->myTextField();
    EXPECT_EQ(field->placeholder(), "请输入文字...");
    EXPECT_EQ(field->borderWidth(), 0.5);
    EXPECT_EQ(field->rightView(), b.bar->flowerButton());
    EXPECT_EQ(field->leftView(), b.bar->expressionButton());
    EXPECT_EQ(field->leftViewMode(), os::TextFieldViewMode::Always);
    EXPECT_EQ(b.bar->underlineView()->superview(), field);
    EXPECT_EQ(b.bar->underlineView()->frame(), os::Rect(55, 42, 255, 1));
    EXPECT_EQ(b.bar->underlineView()->backgroundColor(), os::rgb(222, 222, 222));
    EXPECT_TRUE(b.bar->flowerBubbleImageView()->hidden());
    EXPECT_EQ(b.bar->flowerBubbleImageView()->superview(), b.bar->flowerButton());
    EXPECT_EQ(b.bar->flowerNumLabel()->text(), "3");
    field->delegate().shouldReturn();
    EXPECT_TRUE(asked);

    // The flag decides whether the bubble shows and the string is its number; the bubble starts
    // hidden even though its label already reads 3.
    b.bar->flowerBubble(true, "5");
    EXPECT_FALSE(b.bar->flowerBubbleImageView()->hidden());
    EXPECT_EQ(b.bar->flowerNumLabel()->text(), "5");
    b.bar->flowerBubble(false, "4");
    EXPECT_TRUE(b.bar->flowerBubbleImageView()->hidden());
    // No pointer on the chat form.
    b.bar->flowerBubbleCornerImageViewShow(true);
    // The call must neither fail nor add a pointer when the form was built without one.
    EXPECT_EQ(b.bar->flowerButton()->viewWithTag(LumbrixTextfieldView::kPointerTag), nullptr);
}

TEST(InputBar, SwitchingToSendShortensTheLineByTenAndBackAndBothButtonsReport) {
    Bar b;
    b.bar->createChatTFView({}, b.action());
    os::Button* flower = b.bar->flowerButton();
    os::Button* send = b.bar->sendButton();
    // Swapping the right view also refits the underline: it keeps its start at 55 and goes from
    // 255 to 245 wide, then back again.
    b.bar->showSendButton(true);
    EXPECT_EQ(b.bar->myTextField()->rightView(), send);
    EXPECT_EQ(b.bar->underlineView()->frame(), os::Rect(55, 42, 245, 1));
    EXPECT_EQ(flower->superview(), nullptr);  // kept by the bar, not deleted
    b.bar->showSendButton(false);
    EXPECT_EQ(b.bar->myTextField()->rightView(), flower);
    // The getter must hand back the very button that was taken off the field, so its target and
    // state survive the swap.
    EXPECT_EQ(b.bar->flowerButton(), flower);
    EXPECT_EQ(b.bar->underlineView()->frame(), os::Rect(55, 42, 255, 1));
    // By now send is off the field again, yet it still reports, because its action stays attached
    // while it is out of the view tree. The list also fixes the order, send before flower.
    send->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    flower->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(b.senders, (std::vector<os::Control*>{send, flower}));
}

TEST(InputBar, TheQuestionFormHasASpacerAndTheAskButton) {
    Bar b;
    b.bar->createAskTFView({}, b.action());
    os::TextField* field = b.bar->myTextField();
    EXPECT_EQ(field->rightView(), b.bar->askButton());
    EXPECT_EQ(b.bar->askButton()->tag(), 11);
    EXPECT_EQ(field->leftView()->frame(), os::Rect(0, 0, 20, 30));
    EXPECT_EQ(b.bar->underlineView2()->frame(), os::Rect(20, 42, 275, 1));
    // A new frame is followed by askTFFrameChanged, which refits the underline to the bar's width
    // less 100: 375 gives 275, and 667 gives 567.
    b.bar->setFrame(os::Rect(0, 617, 667, 50));
    b.bar->askTFFrameChanged();
    EXPECT_EQ(b.bar->underlineView2()->frame(), os::Rect(20, 42, 567, 1));
    b.bar->askButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_EQ(b.senders.size(), 1u);
}

TEST(InputBar, OnlyTheLongFormShowsThePointer) {
    Bar b;
    b.bar->createLongTFView({}, b.action());
    EXPECT_TRUE(b.bar->isLongTF());
    // The pointer has no getter and is looked up by its tag inside the flower button. It exists
    // from the start but stays hidden until asked for.
    os::View* pointer = b.bar->flowerButton()->viewWithTag(LumbrixTextfieldView::kPointerTag);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->frame(), os::Rect(25, -5, 10, 5));
    EXPECT_EQ(qobject_cast<os::ImageView*>(pointer)->image().name(), "corner_emo");
    EXPECT_TRUE(pointer->hidden());
    b.bar->flowerBubbleCornerImageViewShow(true);
    EXPECT_FALSE(pointer->hidden());
    b.bar->flowerBubbleCornerImageViewShow(false);
    EXPECT_TRUE(pointer->hidden());
}

// No form is created here: the getters alone must yield finished buttons with their default
// frames.
TEST(InputBar, ButtonsOfTheFactories) {
    Bar b;
    os::Button* send = b.bar->sendButton();
    EXPECT_EQ(send->frame(), os::Rect(0, 0, 70, 30));
    // The button is 70 wide but its blue part only 60, leaving 10 clear on the right. The caption
    // is the first subview of the blue part, not of the button.
    os::View* blue = send->subviews().last();
    EXPECT_EQ(blue->frame(), os::Rect(0, 0, 60, 30));
    EXPECT_EQ(blue->backgroundColor(), os::rgb(0, 178, 255));
    auto* caption = qobject_cast<os::Label*>(blue->subviews().first());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "发送");
    EXPECT_EQ(caption->frame().width(), 60);
    os::Button* ask = b.bar->askButton();
    EXPECT_EQ(ask->frame(), os::Rect(0, 0, 70, 40));
    EXPECT_EQ(ask->subviews().last()->frame(), os::Rect(5, 5, 60, 30));
    EXPECT_EQ(b.bar->expressionButton()->frame(), os::Rect(100, 50, 60, 40));
    EXPECT_EQ(b.bar->flowerButton()->frame(), os::Rect(0, 0, 60, 40));
    EXPECT_EQ(b.bar->flowerBubbleImageView()->frame(), os::Rect(37, 3, 12, 12));
}

TEST(TabBar, ButtonsTagsAndDots) {
    std::vector<os::Control*> tapped;
    // The builder returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<os::View> bar(UIViewLumbrixView::initBtnViewWithFrame(
        os::Rect(0, 300, 375, 35), [&tapped](os::Control& c) { tapped.push_back(&c); },
        {"聊天", "问答", "公告", "更多"}));
    EXPECT_EQ(bar->shadowOpacity(), 0.5);
    EXPECT_EQ(bar->shadowRadius(), 5);
    EXPECT_EQ(bar->shadowOffset(), (os::Size{0, 0}));
    for (int i = 0; i < 4; ++i) {
        // Tab i carries tag 100 + i and its dot 200 + i, so the third tab is 102 at x = 120 and
        // its dot is 202.
        auto* button = qobject_cast<os::Button*>(bar->viewWithTag(100 + i));
        ASSERT_TRUE(button) << i;
        EXPECT_EQ(button->frame(), os::Rect(i * 60, 0, 60, 35));
        EXPECT_EQ(button->titleColorForState(os::ControlStateNormal), os::rgb(150, 150, 150));
        EXPECT_EQ(button->titleColorForState(os::ControlStateSelected), os::rgb(0, 178, 255));
        os::View* dot = button->viewWithTag(200 + i);
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->frame(), os::Rect(50, 7, 6, 6));
        EXPECT_TRUE(dot->hidden());
        button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
    EXPECT_EQ(tapped.size(), 4u);

    auto* chat = qobject_cast<os::Button*>(bar->viewWithTag(100));
    // The chat tab is selected before the message comes in, since selection is what keeps its dot
    // hidden. The question and notice tabs are not selected, so theirs appear, and the last tab's
    // dot is touched by none of the three calls.
    chat->setSelected(true);
    UIViewLumbrixView::chatMessageCome(bar.get());
    EXPECT_TRUE(chat->viewWithTag(200)->hidden());  // the selected tab gets no dot
    UIViewLumbrixView::askMessageCome(bar.get());
    UIViewLumbrixView::noticeMessageCome(bar.get());
    EXPECT_FALSE(bar->viewWithTag(101)->viewWithTag(201)->hidden());
    EXPECT_FALSE(bar->viewWithTag(102)->viewWithTag(202)->hidden());
    EXPECT_TRUE(bar->viewWithTag(103)->viewWithTag(203)->hidden());
}

TEST(TabBar, BackdropUnderlineAndEmojiPanel) {
    std::unique_ptr<os::View> backdrop(UIViewLumbrixView::initShadowViewWithFrame(os::Rect(0, 0, 100, 100)));
    EXPECT_EQ(backdrop->backgroundColor(), os::white());
    EXPECT_EQ(backdrop->shadowColor(), os::black());
    EXPECT_EQ(backdrop->shadowOpacity(), 0.5);
    std::unique_ptr<os::View> underline(UIViewLumbrixView::initSelectViewWithFrame(os::Rect(0, 33, 60, 2)));
    EXPECT_EQ(underline->backgroundColor(), os::rgb(0, 178, 255));

    std::vector<int> tags;
    std::unique_ptr<os::View> panel(UIViewLumbrixView::initExpressionViewWithFrame(
        os::Rect(0, 600, 375, 50), [&tags](os::Control& c) { tags.push_back(c.tag()); }));
    // The panel is placed from the frame passed in, not at it: two rows of 36 make it 72 high, and
    // 533 + 72 = 605 puts its bottom edge 5 below the given top of 600.
    EXPECT_EQ(panel->frame(), os::Rect(5, 533, 185, 72));
    EXPECT_TRUE(panel->hidden());
    // Clipping has to stay off because the pointer checked below starts at y = 72, exactly the
    // panel's height, and would be cut away.
    EXPECT_FALSE(panel->clipsToBounds());
    EXPECT_EQ(panel->borderColor(), os::rgb(200, 200, 200, 0.5));
    // The order is binding: position k gives the tag 22 + k, the place in the grid and the
    // picture, so moving a name changes what a tap on it means.
    const QStringList names{"aha", "hard", "good", "love", "flower", "cool", "why", "pitiful", "amaz", "bye"};
    for (int k = 0; k < 10; ++k) {
        auto* button = qobject_cast<os::Button*>(panel->viewWithTag(22 + k));
        ASSERT_TRUE(button) << k;
        // Five to a row: k = 7 lands in column 2 of row 1, at (72, 36).
        EXPECT_EQ(button->frame(), os::Rect((k % 5) * 36, (k / 5) * 36, 36, 36));
        EXPECT_EQ(button->imageForState(os::ControlStateNormal).name(), "LumbrixEmoji/" + names[k]);
        button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
    EXPECT_EQ(tags.front(), 22);
    EXPECT_EQ(tags.back(), 31);
    auto* pointer = qobject_cast<os::ImageView*>(panel->subviews().last());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->frame(), os::Rect(24, 72, 10, 5));
    EXPECT_EQ(pointer->image().name(), "corner_emo");
}

}  // namespace
