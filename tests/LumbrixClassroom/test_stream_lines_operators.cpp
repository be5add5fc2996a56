/*
 * Checks the page that offers network operators as buttons and reports the key of the chosen one.
 * The page object lives through the whole test while its view goes on and off the screen.
 * showInView() puts the view up and drops earlier buttons, setNetworkSelectionArray() builds
 * buttons and models, and a tap stores the position, calls the block and fades the view away. The
 * position survives closing, so a list that arrives after reopening is drawn with the earlier
 * choice marked.
 */
#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ScrollView.h"
#include "tests/LumbrixClassroom/stream_lines_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QColor kOperatorBorder = os::rgbF(0.756, 0.756, 0.756);

// The operators as the room's "network:select" sends them.
QVariant roomOperators(int count) {
    static const char* const keys[] = {"telecom", "unicom", "mobile", "edu", "other"};
    QVariantList list;
    // count may be 5 at most, because each entry takes its key from the array above and a sixth
    // would read past its end.
    for (int i = 0; i < count; ++i)
        list.append(QVariantMap{{"name", QStringLiteral("线路%1").arg(i + 1)},
                                {"key", QString::fromLatin1(keys[i])},
                                {"sourceName", QStringLiteral("source-%1").arg(keys[i])}});
    return list;
}

class LiveOperatorPage : public ::testing::Test {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    os::View screen{os::Rect(0, 0, 375, 667)};
    // Declared after the screen, so it is destroyed first, while the view it may still be shown in
    // exists.
    NetworkSelectionViewController page;
    QStringList chosenKeys;

    void SetUp() override {
        page.setMyBlock([this](const QString& key) { chosenKeys.append(key); });
        page.showInView(&screen);
    }
    void TearDown() override { tltest::drainEvents(); }

    ChoiceButton* choice(size_t index) {
        // Fetched anew on each call, since a new list or a reopening replaces the buttons.
        const auto buttons = page.choiceButtons();
        // A position past the end gives null, which tap() turns into a test failure.
        return index < buttons.size() ? buttons[index] : nullptr;
    }
    void tap(size_t index) {
        ChoiceButton* button = choice(index);
        ASSERT_NE(button, nullptr);
        button->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
};

TEST_F(LiveOperatorPage, StartsWithTheDefaultLook) {
    EXPECT_EQ(page.selectedNumber(), 0);
    EXPECT_EQ(page.scview()->cornerRadius(), 6);
    EXPECT_TRUE(page.scview()->masksToBounds());
    EXPECT_EQ(page.scview()->backgroundColor(), os::white());
    // Until a list arrives there is nothing to scroll.
    EXPECT_EQ(page.scview()->contentSize(), (os::Size{0, 0}));
    EXPECT_EQ(page.view_bgView()->backgroundColor(), os::black());
    EXPECT_EQ(page.view_bgView()->alpha(), 0.2);
    EXPECT_EQ(page.WholeView()->cornerRadius(), 10);
    EXPECT_TRUE(page.WholeView()->masksToBounds());
    EXPECT_EQ(page.view()->superview(), &screen);
}

TEST_F(LiveOperatorPage, LaysTheOperatorsTwoToARowWithTheirModels) {
    page.setNetworkSelectionArray(roomOperators(3));
    const double b = page.scview()->bounds().width();
    // 45 is three gaps of 15: left, middle and right. The second column then starts at 15 + w +
    // 15, and the second row at 15 + 35 + 15 = 65.
    const double w = (b - 45) / 2;
    const os::Rect expected[] = {os::Rect(15, 15, w, 35), os::Rect(w + 30, 15, w, 35), os::Rect(15, 65, w, 35)};
    ASSERT_EQ(page.choiceButtons().size(), 3u);
    ASSERT_EQ(page.choiceArray().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ChoiceButton* button = choice(i);
        EXPECT_EQ(button->frame(), expected[i]);
        EXPECT_EQ(button->tag(), int(i));
        EXPECT_EQ(button->cornerRadius(), 6);
        EXPECT_EQ(button->borderWidth(), 0.5);
        // No choice has been made, and the default position 0 is drawn as chosen.
        EXPECT_EQ(button->borderColor(), i == 0 ? streamlines::chosenBorder() : kOperatorBorder);
        EXPECT_EQ(button->backgroundColor(), i == 0 ? streamlines::chosenFill() : os::clearColor());
        // A button carries the same model object that choiceArray() lists at its position.
        EXPECT_EQ(button->Network(), page.choiceArray()[i]);
        EXPECT_EQ(button->currentTitle(), QStringLiteral("线路%1").arg(i + 1));
        // The icon is the image named by the key; a key without artwork shows none.
        EXPECT_EQ(button->currentImage().name(), i < 2 ? page.choiceArray()[i]->key : QString());
    }
    EXPECT_EQ(page.choiceArray()[1]->key, "unicom");
    // The second row starts at 65, is 35 high and has 15 below it, 115 in all. A content width of
    // 0 leaves nothing to scroll sideways.
    EXPECT_EQ(page.scview()->contentSize(), (os::Size{0, 65 + 35 + 15}));
    EXPECT_EQ(page.NetworkSelectionArray().size(), 3);
}

TEST_F(LiveOperatorPage, TheChosenPositionIsDrawnAsChosenWhenTheListArrives) {
    // The position is set before there are buttons and takes effect when the list is drawn.
    page.setSelectedNumber(2);
    page.setNetworkSelectionArray(roomOperators(4));
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(choice(i)->backgroundColor(), i == 2 ? streamlines::chosenFill() : os::clearColor());
        EXPECT_EQ(choice(i)->borderColor(), i == 2 ? streamlines::chosenBorder() : kOperatorBorder);
    }
    // Position 2 holds the key mobile; sourceName shows that the whole entry is given back, not
    // just name and key.
    EXPECT_EQ(page.selectedNetwork().value("sourceName").toString(), "source-mobile");
}

TEST_F(LiveOperatorPage, AChoiceReportsItsKeyAndFadesThePageAway) {
    page.setNetworkSelectionArray(roomOperators(3));
    tap(1);
    EXPECT_EQ(chosenKeys, QStringList{"unicom"});
    EXPECT_EQ(page.selectedNumber(), 1);
    EXPECT_EQ(page.selectedNetwork().value("sourceName").toString(), "source-unicom");
    // The fill moves to the tapped button, while position 0 keeps the border it got when the list
    // was drawn.
    EXPECT_EQ(choice(1)->backgroundColor(), streamlines::chosenFill());
    EXPECT_EQ(choice(0)->backgroundColor(), os::clearColor());
    EXPECT_EQ(choice(0)->borderColor(), streamlines::chosenBorder());  // borders stay
    EXPECT_EQ(page.view()->alpha(), 0);
    EXPECT_EQ(page.view()->superview(), nullptr);
    EXPECT_FALSE(page.isOnScreen());
}

TEST_F(LiveOperatorPage, ReopenedItShowsOpaqueWithoutTheOldButtonsAndKeepsTheChoice) {
    page.setNetworkSelectionArray(roomOperators(3));
    tap(2);
    page.showInView(&screen);
    // The fade left the view at alpha 0, so showInView() has to set it back or the page would
    // return invisible.
    EXPECT_EQ(page.view()->alpha(), 1);
    EXPECT_EQ(page.view()->superview(), &screen);
    // The old buttons are gone but the position is kept, so the page needs a new list before the
    // choice can be seen again.
    EXPECT_TRUE(page.choiceButtons().empty());
    EXPECT_EQ(page.selectedNumber(), 2);
    page.setNetworkSelectionArray(roomOperators(3));
    EXPECT_EQ(choice(2)->backgroundColor(), streamlines::chosenFill());
}

TEST_F(LiveOperatorPage, ASecondListWhileOpenTakesThePlaceOfTheFirst) {
    page.setNetworkSelectionArray(roomOperators(5));
    page.setNetworkSelectionArray(roomOperators(2));
    ASSERT_EQ(page.choiceButtons().size(), 2u);
    // Two operators fill one row, 65 in all. The first list had three rows and needed 165, so the
    // height follows the new list.
    EXPECT_EQ(page.scview()->contentSize().height, 15 + 35 + 15);
    tap(1);
    EXPECT_EQ(chosenKeys, QStringList{"unicom"});
}

TEST_F(LiveOperatorPage, AnythingButAListLeavesThePageAsItWas) {
    page.setNetworkSelectionArray(roomOperators(2));
    // An invalid value, a single map and a plain text: none of them is a list, so the two buttons
    // and their models stay.
    for (const QVariant& notAList : {QVariant(), QVariant(QVariantMap{{"name", "x"}}), QVariant("telecom")}) {
        page.setNetworkSelectionArray(notAList);
        EXPECT_EQ(page.choiceButtons().size(), 2u);
        EXPECT_EQ(page.choiceArray().size(), 2u);
    }
}

TEST_F(LiveOperatorPage, JsonListsAndOddEntriesKeepTheirPositions) {
    const QJsonArray list = QJsonDocument::fromJson(
        R"([{"name":"电信","key":"telecom"}, 7, {"name":"联通","key":"unicom"}])").array();
    // The list comes as a QJsonArray inside the variant, where roomOperators() gives a
    // QVariantList; both forms are accepted.
    page.setNetworkSelectionArray(QVariant(list));
    ASSERT_EQ(page.choiceButtons().size(), 3u);
    // The 7 is no operator, yet it keeps its place as a button without a title. Dropping it would
    // move unicom to position 1 and leave the tap on position 2 without a button.
    EXPECT_EQ(choice(1)->currentTitle(), "");
    tap(2);
    EXPECT_EQ(chosenKeys, QStringList{"unicom"});
}

TEST_F(LiveOperatorPage, TheCloseButtonReportsNothing) {
    page.setNetworkSelectionArray(roomOperators(2));
    page.exit()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    EXPECT_TRUE(chosenKeys.isEmpty());
    EXPECT_EQ(page.view()->superview(), nullptr);
    // Closing this way takes the view off without a fade, so alpha stays at 1, whereas a choice
    // leaves it at 0.
    EXPECT_EQ(page.view()->alpha(), 1);
}

TEST_F(LiveOperatorPage, WithoutABlockTheChoiceStillShowsAndCloses) {
    // Takes away the block set in SetUp(); the tap must still store the position, mark the button
    // and close.
    page.setMyBlock({});
    page.setNetworkSelectionArray(roomOperators(2));
    tap(1);
    EXPECT_EQ(page.selectedNumber(), 1);
    EXPECT_EQ(choice(1)->backgroundColor(), streamlines::chosenFill());
    EXPECT_EQ(page.view()->superview(), nullptr);
}

TEST_F(LiveOperatorPage, TheFadeTakesHalfASecond) {
    // Switches animations on over the fixture's setting, so that the fade takes time on the manual
    // clock.
    os::AnimationsEnabledScope animations{true};
    page.setNetworkSelectionArray(roomOperators(2));
    tap(0);
    clock.advanceSeconds(0.4);
    tltest::drainEvents();
    // After 0.4 seconds the fade is still running; the next 0.2 take it past the half second. The
    // view is watched, because the page itself is not deleted.
    EXPECT_EQ(page.view()->superview(), &screen);
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(tltest::waitUntil([&] { return page.view()->superview() == nullptr; }));
}

}  // namespace
