/*
 * Tests a filter bar that drops down a row of options, through its data source, its delegate and
 * synthesized taps. The fixture places the bar in a root view, and the open row and its dimming
 * layer become siblings of the bar there, not children of it. Most checks run with animations off,
 * so opening and closing finish within the call. The tests about closing over time turn them on
 * again and step a manual clock. The delegate's log records the order of events, and the cell is
 * also tested alone at the end.
 */
#include "Controllers/Common/TLDropFliterMenu.h"
#include "Controllers/Common/TLDropMenuCell.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using os::IndexPath;
using os::Rect;

const QColor kDark = os::rgb(43, 51, 59);
const QColor kOrange = os::rgb(255, 114, 0);

// Supplies option titles from a list that a test may change between openings.
class Options : public TLDropFliterMenuDataSource {
public:
    QStringList titles{"全部", "直播", "录播", "免费"};
    int numberOfRowsInMenu() override { return int(titles.size()); }
    QString menuTitleForRowAtIndexPath(TLDropFliterMenu*, const IndexPath& indexPath) override {
        // QStringList::value gives an empty string for an index out of range, where operator[]
        // would not be allowed.
        return titles.value(indexPath.item());
    }
};

// Logs every call; handles choices only when asked to.
class Listener : public TLDropFliterMenuDelegate {
public:
    explicit Listener(bool handlesChoices) : handles(handlesChoices) {}
    // The menu asks this before it acts on a choice, so one flag makes the same class stand for a
    // delegate with or without the optional method.
    bool respondsToDidSelectRow() const override { return handles; }
    void menuDidSelectRowAtIndexPath(TLDropFliterMenu* menu, const IndexPath& indexPath) override {
        // The bar's title is logged as it reads during the call, so an entry such as "select 2
        // (录播)" also proves that the title was changed before the delegate was told.
        log << QStringLiteral("select %1 (%2)").arg(indexPath.item()).arg(menu->menuTitleLabel()->text());
    }
    void didClickedMenuTitleAtMenu(TLDropFliterMenu*) override { log << QStringLiteral("open"); }
    void dismissMenu() override { log << QStringLiteral("close"); }
    bool handles;
    QStringList log;
};

// The bar's title: line height 15, baseline 2 points down.
void expectTitle(TLDropFliterMenu* menu, const QString& text) {
    // The ASSERTs in this helper end only the helper, as it returns void; the calling test goes on
    // after a failure here.
    os::Label* label = menu->menuTitleLabel();
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->textColor(), kDark);
    ASSERT_TRUE(label->hasAttributedText());
    const os::AttributedString title = label->attributedText();
    ASSERT_EQ(title.runs().size(), 1u);
    const os::TextAttributes attributes = title.runs()[0].attributes;
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->minimumLineHeight, 15);
    EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight, 15);
    EXPECT_EQ(attributes.baselineOffset, -2);
}

// Compares the four rotation terms within a small tolerance, since the sine of pi in floating
// point is not exactly 0. Translation is not compared.
bool isTurnedBy(const QTransform& transform, double radians) {
    const QTransform expected = os::View::rotation(radians);
    return std::abs(transform.m11() - expected.m11()) < 1e-9 && std::abs(transform.m12() - expected.m12()) < 1e-9 &&
           std::abs(transform.m21() - expected.m21()) < 1e-9 && std::abs(transform.m22() - expected.m22()) < 1e-9;
}

// Members are destroyed in reverse order, so the root view goes first while the delegate, the data
// source, the animation switch and the clock still exist. Keep the root declared after them.
class DropFilterMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_unique<os::View>(Rect(0, 0, 375, 667));
        menu = new TLDropFliterMenu(Rect(0, 64, 375, 44), QStringLiteral("全部"));
        root->addSubview(menu);
        menu->setDataSource(&options);
        menu->setDelegate(&listener);
    }
    // Gives the cell of one option. The cast is unchecked and relies on the menu using
    // TLDropMenuCell, and the cell has to be on show, so call this while the row is open.
    TLDropMenuCell* option(int item) {
        return static_cast<TLDropMenuCell*>(menu->collectionView()->cellForItemAtIndexPath(IndexPath::forItem(item, 0)));
    }
    // The row's height goes through the same scaling helper as in the app, so no fixed 50 is
    // expected.
    double rowHeight() const { return TLDisplayUtils::getHeight(50); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    Options options;
    Listener listener{true};
    std::unique_ptr<os::View> root;
    TLDropFliterMenu* menu = nullptr;
};

TEST_F(DropFilterMenuTest, CreationBuildsTheBarAndAClosedOptionsRow) {
    EXPECT_FALSE(menu->isShow());
    EXPECT_FALSE(menu->alwaysShowMenu());
    ASSERT_NE(menu->mainView(), nullptr);
    EXPECT_EQ(menu->mainView()->superview(), menu);
    EXPECT_EQ(menu->mainView()->frame(), Rect(0, 0, 375, 44));
    expectTitle(menu, QStringLiteral("全部"));
    ASSERT_NE(menu->arrowImageView(), nullptr);
    EXPECT_FALSE(menu->arrowImageView()->image().isNull());
    ASSERT_NE(menu->tapView(), nullptr);

    // The bottom line is one device pixel high, at the bottom of the bar.
    auto line = menu->lineHeightConstraint();
    ASSERT_NE(line, nullptr);
    // With a screen scale of 2 the line is 0.5 points high, which the frame check below counts on.
    EXPECT_DOUBLE_EQ(line->constant(), 1 / os::Screen::main().scale());
    menu->layoutIfNeeded();
    EXPECT_EQ(line->firstItem()->frame(), Rect(0, 44 - 0.5, 375, 0.5));
    EXPECT_EQ(menu->tapView()->frame(), Rect(0, 0, 375, 44));
    // The arrow sits right of the title.
    EXPECT_GE(menu->arrowImageView()->frame().x(), menu->menuTitleLabel()->frame().maxX());

    os::CollectionView* row = menu->collectionView();
    ASSERT_NE(row, nullptr);
    // The closed row waits right under the bar, at 64 + 44 = 108, with no height and outside the
    // view tree.
    EXPECT_EQ(row->frame(), Rect(0, 108, 375, 0));
    EXPECT_EQ(row->superview(), nullptr);
    EXPECT_EQ(row->backgroundColor(), os::white());
    EXPECT_FALSE(row->bounces());
    EXPECT_FALSE(row->scrollEnabled());
    ASSERT_NE(menu->backgroundView(), nullptr);
    EXPECT_EQ(menu->backgroundView()->superview(), nullptr);
}

TEST_F(DropFilterMenuTest, OptionsAreEqualColumnsAcrossTheScreen) {
    for (int count : {1, 3, 4, 5}) {
        SCOPED_TRACE(count);
        options.titles.clear();
        for (int i = 0; i < count; ++i)
            options.titles << QStringLiteral("选项%1").arg(i);
        // The titles were replaced just before, so each opening has to ask the data source again
        // and must not reuse the columns of the last round.
        menu->dropDownMenu();
        os::CollectionView* row = menu->collectionView();
        EXPECT_EQ(row->frame(), Rect(0, 108, 375, rowHeight()));
        ASSERT_EQ(row->visibleCells().size(), count);
        for (int i = 0; i < count; ++i) {
            // With 4 options the columns are 93.75 wide and start at 0, 93.75, 187.5 and 281.25.
            EXPECT_DOUBLE_EQ(option(i)->frame().x(), 375.0 / count * i);
            EXPECT_DOUBLE_EQ(option(i)->frame().width(), 375.0 / count);
            EXPECT_EQ(option(i)->frame().height(), rowHeight());
            EXPECT_EQ(option(i)->textLabel()->text(), options.titles[i]);
        }
        // dropDownMenu toggles, so without this the next round would close the row and not open
        // it.
        menu->dismissMenu();
    }
}

TEST_F(DropFilterMenuTest, DroppingDownAddsTheDimmingLayerAndTheRowAndTellsTheDelegate) {
    menu->dropDownMenu();
    EXPECT_TRUE(menu->isShow());
    EXPECT_EQ(listener.log, (QStringList{"open"}));
    // Order matters: later subviews are drawn on top, so the dimming layer covers what lies below
    // the bar and the options stay above that layer.
    const QList<os::View*> siblings = root->subviews();
    ASSERT_EQ(siblings.size(), 3);
    EXPECT_EQ(siblings[1], menu->backgroundView());
    EXPECT_EQ(siblings[2], menu->collectionView());
    // The layer starts below the bar but has the root's full height of 667, so it runs past the
    // bottom edge and leaves no gap there.
    EXPECT_EQ(menu->backgroundView()->frame(), Rect(0, 108, 375, 667));
    EXPECT_EQ(menu->backgroundView()->backgroundColor(), os::rgb(0, 0, 0, 0.2));
    EXPECT_TRUE(isTurnedBy(menu->arrowImageView()->transform(), std::numbers::pi));

    // Opening an open drop-down does nothing.
    menu->dropDownAnimation();
    EXPECT_EQ(listener.log, (QStringList{"open"}));
    EXPECT_TRUE(isTurnedBy(menu->arrowImageView()->transform(), std::numbers::pi));
    EXPECT_EQ(root->subviews().size(), 3);

    // Toggling closes it.
    menu->dropDownMenu();
    EXPECT_FALSE(menu->isShow());
    EXPECT_EQ(listener.log, (QStringList{"open", "close"}));
    // Closing takes both added views out of the root again and leaves the bar alone.
    EXPECT_EQ(root->subviews(), (QList<os::View*>{menu}));
    EXPECT_EQ(menu->collectionView()->frame(), Rect(0, 108, 375, 0));
    EXPECT_TRUE(os::isClear(menu->backgroundView()->backgroundColor()));
    EXPECT_TRUE(isTurnedBy(menu->arrowImageView()->transform(), 0));

    // Closing a closed one does nothing.
    menu->dismissAnimation();
    // Three ways to close are tried on a closed menu. The unchanged log shows that the delegate
    // hears of a real change only.
    menu->dismissMenu();
    menu->needDismissMenu();
    EXPECT_EQ(listener.log, (QStringList{"open", "close"}));
}

// Both tap targets lead to the same toggle: the bar opens and closes, and the dimming layer closes
// as well.
TEST_F(DropFilterMenuTest, TapsOnTheBarAndOnTheDimmingLayerOpenAndClose) {
    os::synth::tap(menu->tapView());
    EXPECT_TRUE(menu->isShow());
    os::synth::tap(menu->backgroundView(), os::Point{100, 300});
    EXPECT_FALSE(menu->isShow());
    os::synth::tap(menu->tapView());
    os::synth::tap(menu->tapView());
    EXPECT_FALSE(menu->isShow());
    EXPECT_EQ(listener.log, (QStringList{"open", "close", "open", "close"}));
}

TEST_F(DropFilterMenuTest, TheCurrentTitleIsTheSelectedOption) {
    menu->dropDownMenu();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(option(i)->backgroundColor(), os::rgb(246, 246, 246));
        // Selection is found by comparing titles: the bar was created with "全部", which is option
        // 0, though nobody has chosen a row yet.
        EXPECT_EQ(option(i)->isSelected(), i == 0);
        EXPECT_EQ(option(i)->textLabel()->textColor(), i == 0 ? kOrange : kDark);
    }
}

TEST_F(DropFilterMenuTest, ChoosingAnOptionRetitlesTellsAndCloses) {
    menu->dropDownMenu();
    // Drops the "open" entry, so that the check below sees just what the choice causes.
    listener.log.clear();
    os::synth::tap(option(2));
    expectTitle(menu, QStringLiteral("录播"));
    // The order is part of the contract: the bar gets its new title, then the delegate hears of
    // the choice, then of the closing.
    EXPECT_EQ(listener.log, (QStringList{"select 2 (录播)", "close"}));
    EXPECT_FALSE(menu->isShow());
    EXPECT_EQ(menu->collectionView()->superview(), nullptr);

    // Opened again, the new title is the selected option.
    menu->dropDownMenu();
    EXPECT_TRUE(option(2)->isSelected());
    EXPECT_FALSE(option(0)->isSelected());
    EXPECT_EQ(option(0)->textLabel()->textColor(), kDark);
}

TEST_F(DropFilterMenuTest, WithoutAChoiceHandlerAChoiceDoesNothing) {
    // This listener lives shorter than the fixture's menu, so the menu must be given another
    // delegate, or none, before the test ends.
    Listener silent(false);
    menu->setDelegate(&silent);
    menu->dropDownMenu();
    silent.log.clear();
    os::synth::tap(option(3));
    EXPECT_TRUE(silent.log.isEmpty());
    // The menu stays open and the title stays put: without a handler the tap is ignored as a
    // whole, closing included.
    EXPECT_TRUE(menu->isShow());
    EXPECT_EQ(menu->menuTitleLabel()->text(), QStringLiteral("全部"));
    EXPECT_FALSE(option(3)->isSelected());

    // Nor does a menu without a delegate.
    menu->setDelegate(nullptr);
    os::synth::tap(option(1));
    EXPECT_TRUE(menu->isShow());
    menu->dropDownMenu();
    // The toggle itself needs no delegate, so the menu can still be closed.
    EXPECT_FALSE(menu->isShow());
}

// In this mode the same collection view moves into the bar and takes its bounds, 375 x 44, in
// place of dropping below it.
TEST_F(DropFilterMenuTest, AlwaysShownOptionsStayInsideTheBarAndFollowTheChoice) {
    menu->setAlwaysShowMenu(true);
    os::CollectionView* row = menu->collectionView();
    EXPECT_EQ(row->superview(), menu);
    EXPECT_EQ(row->frame(), Rect(0, 0, 375, 44));
    EXPECT_EQ(row->visibleCells().size(), 4);
    EXPECT_TRUE(option(0)->isSelected());

    os::synth::tap(option(1));
    // There is no "open" or "close" here, because a row that is always shown neither drops down
    // nor goes away after a choice.
    EXPECT_EQ(listener.log, (QStringList{"select 1 (直播)"}));
    EXPECT_EQ(row->superview(), menu);
    EXPECT_TRUE(option(1)->isSelected());
    // The old choice has to lose its mark without a reopening, so the visible cells are updated in
    // place.
    EXPECT_FALSE(option(0)->isSelected());
    EXPECT_EQ(option(0)->textLabel()->textColor(), kDark);

    menu->setAlwaysShowMenu(false);
    EXPECT_EQ(row->superview(), nullptr);
}

TEST_F(DropFilterMenuTest, ClosingAnimatesAndThenRemovesTheRow) {
    // Overrides the fixture's switch for this test; the views now change as the clock advances.
    os::AnimationsEnabledScope animations(true);
    menu->dropDownMenu();
    clock.advanceSeconds(0.3);
    menu->dismissMenu();
    // The delegate hears at once; the row goes when the animation ends.
    EXPECT_EQ(listener.log, (QStringList{"open", "close"}));
    EXPECT_EQ(menu->collectionView()->superview(), root.get());
    // The row is still there 0.1 seconds into the closing and gone at 0.3, so the removal hangs on
    // the end of the animation and not on the call.
    clock.advanceSeconds(0.1);
    EXPECT_EQ(menu->collectionView()->superview(), root.get());
    clock.advanceSeconds(0.2);
    EXPECT_EQ(menu->collectionView()->superview(), nullptr);
    EXPECT_EQ(menu->backgroundView()->superview(), nullptr);
}

// Three toggles: open, start to close, and open again 0.05 seconds later. The end of the
// interrupted closing must not remove a row that is wanted again, so 0.5 seconds pass before the
// check.
TEST_F(DropFilterMenuTest, ReopeningWhileClosingKeepsTheRow) {
    os::AnimationsEnabledScope animations(true);
    menu->dropDownMenu();
    clock.advanceSeconds(0.3);
    menu->dropDownMenu();
    clock.advanceSeconds(0.05);
    menu->dropDownMenu();
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(menu->isShow());
    EXPECT_EQ(menu->collectionView()->superview(), root.get());
    EXPECT_EQ(menu->backgroundView()->superview(), root.get());
    EXPECT_EQ(menu->collectionView()->frame().height(), rowHeight());
}

TEST_F(DropFilterMenuTest, AMenuDestroyedWhileOpenTakesItsRowAlong) {
    menu->dropDownMenu();
    ASSERT_EQ(root->subviews().size(), 3);
    // The row and the dimming layer hang on the root, so destroying the bar would leave them there
    // unless the menu takes them out itself.
    delete menu;
    EXPECT_TRUE(root->subviews().isEmpty());
}

TEST_F(DropFilterMenuTest, AMenuDestroyedWhileClosingLeavesNothingBehind) {
    os::AnimationsEnabledScope animations(true);
    menu->dropDownMenu();
    clock.advanceSeconds(0.3);
    menu->dismissMenu();
    clock.advanceSeconds(0.05);
    // The closing animation is still under way, and its end may no longer reach the deleted menu.
    // Advancing past that point gives a late completion the chance to show up.
    delete menu;
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(root->subviews().isEmpty());
    // The count is global, so it also proves that no animation goes on for views that are gone.
    EXPECT_EQ(os::runningAnimationCount(), 0);
}

TEST(DropMenuCell, CentredLabelThatTurnsOrangeWhenSelected) {
    // 93.75 is a quarter of 375, the width a cell gets in a menu of four options.
    TLDropMenuCell cell(Rect(0, 0, 93.75, 50));
    cell.layoutIfNeeded();
    os::Label* label = cell.textLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame(), Rect(0, 0, 93.75, 50));
    EXPECT_EQ(label->font().pointSizeF(), os::systemFont(15).pointSizeF());
    EXPECT_EQ(label->textAlignment(), os::TextAlignment::Center);
    EXPECT_EQ(label->textColor(), kDark);
    cell.setSelected(true);
    EXPECT_EQ(label->textColor(), kOrange);
    cell.setSelected(false);
    EXPECT_EQ(label->textColor(), kDark);
    cell.setSelected(true);
    // A reused cell must not carry the orange of its last option over to another one.
    cell.prepareForReuse();
    EXPECT_EQ(label->textColor(), kDark);
}

}  // namespace
