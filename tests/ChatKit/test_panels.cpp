/*
 * Checks the two panels that open below a chat: the paged menu of share items and the emotion
 * picker with its bar of sets. The fixture puts a panel in a window with recording delegates and a
 * data source in place, and the tests then compare frames, page counts and the strings the
 * delegates noted. Panels fill themselves when they join a superview, so items, data source and
 * delegate are set before that. Scrolling is imitated by setting an offset and calling the
 * end-of-scroll method by hand.
 */
#include "ChatKit/QVEmotionManagerView.h"
#include "ChatKit/QVShareMenuView.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::Rect;

// The expected frames are cut from this height: the share menu gives 186 to its items and 30 to
// the page dots, the emotion panel 142 to its tiles, 38 to the dots and 36 to the bar.
constexpr double kPanelsHeight = 216;

// The item views of the menu, in order (the scroll indicators left out).
QList<QVShareMenuItemView*> shareItemViews(QVShareMenuView* menu) {
    QList<QVShareMenuItemView*> views;
    for (os::View* v : menu->shareMenuScrollView()->subviews())
        if (auto* item = qobject_cast<QVShareMenuItemView*>(v))
            views << item;
    return views;
}

// Notes each tap as the index followed by the title, so one string comparison checks both
// arguments as well as the number and order of calls.
class RecordingShareDelegate : public QVShareMenuViewDelegate {
public:
    QStringList taps;
    void didSelecteShareMenuItem(const QVShareMenuItem& item, int index) override {
        taps << QStringLiteral("%1 %2").arg(index).arg(item.title);
    }
};

// Sets of emotions; counts what it is asked.
class EmotionSets : public QVEmotionManagerViewDataSource {
public:
    QList<std::shared_ptr<QVEmotionManager>> sets;
    // A log of the questions in order. Comparing the whole list shows what was asked and also that
    // nothing else was.
    QStringList asked;

    int numberOfEmotionManagers() override {
        asked << "count";
        return int(sets.size());
    }
    std::shared_ptr<QVEmotionManager> emotionManagerForColumn(int column) override {
        asked << QStringLiteral("set %1").arg(column);
        // QList::value gives a null pointer for a column out of range instead of asserting, so the
        // panel under test would see a missing set rather than stop the test here.
        return sets.value(column);
    }
    QList<std::shared_ptr<QVEmotionManager>> emotionManagersAtManager() override {
        asked << "all";
        return sets;
    }
};

class RecordingEmotionDelegate : public QVEmotionManagerViewDelegate {
public:
    QStringList taps;
    void didSelecteEmotion(const QVEmotion& emotion, const os::IndexPath& indexPath) override {
        taps << QStringLiteral("%1 %2").arg(indexPath.row).arg(emotion.emotionPath);
    }
};

// The name goes into both the set and its paths, so a path such as "c/1.gif" tells which set and
// which position a reported emotion came from.
std::shared_ptr<QVEmotionManager> makeEmotionSet(const QString& name, int count) {
    auto set = std::make_shared<QVEmotionManager>();
    set->emotionName = name;
    for (int i = 0; i < count; ++i)
        set->emotions.append({os::Image::withColor(os::rgb(20 * i, 100, 200), {60, 60}),
                              QStringLiteral("%1/%2.gif").arg(name).arg(i)});
    return set;
}

class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<os::Window>();
        window->makeKeyAndVisible();
    }

    QVShareMenuView* shareMenu(int count, double width = 375) {
        // Placed at the bottom of a 667-point-high screen, so its top is at 667 - 216 = 451. The
        // frames checked in the tests are relative to the menu, so this offset does not appear in
        // them.
        auto* menu = new QVShareMenuView(Rect(0, 667 - kPanelsHeight, width, kPanelsHeight));
        QList<QVShareMenuItem> items;
        for (int i = 0; i < count; ++i)
            items.append(QVShareMenuItem(os::Image::withColor(os::rgb(0, 0, 10 * i), {60, 60}),
                                         QStringLiteral("项%1").arg(i)));
        menu->setShareMenuItems(items);
        menu->setDelegate(&shareDelegate);
        window->addSubview(menu);
        return menu;
    }

    QVEmotionManagerView* emotionPanel() {
        auto* panel = new QVEmotionManagerView(Rect(0, 667 - kPanelsHeight, 375, kPanelsHeight));
        // The data source has to be in place before addSubview for the panel to find its sets when
        // it loads.
        panel->setDataSource(&emotionSets);
        panel->setDelegate(&emotionDelegate);
        window->addSubview(panel);
        return panel;
    }

    // The clock and the animation switch are declared ahead of the window, so both are in force
    // before it is created and until after it is destroyed. With animations off, changes can be
    // checked right after the call that makes them.
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<os::Window> window;
    RecordingShareDelegate shareDelegate;
    EmotionSets emotionSets;
    RecordingEmotionDelegate emotionDelegate;
};

TEST_F(Panels, NineShareItemsFillTwoPages) {
    QVShareMenuView* menu = shareMenu(9);
    const QList<QVShareMenuItemView*> views = shareItemViews(menu);
    ASSERT_EQ(views.size(), 9);
    // Four columns share the width: 375 / 4 = 93.75 each, and a 60-point view is centred in its
    // column by (93.75 - 60) / 2 = 16.875 on either side.
    const double column = 375.0 / 4;
    const double padding = (column - 60) / 2;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Items run left to right, then down. Item 5 is in column 1 of row 1, so x = 93.75 +
        // 16.875 = 110.625 and y = 10 + 90 = 100.
        EXPECT_EQ(views[i]->frame(), Rect((i % 4) * column + padding, 10 + (i / 4) * 90, 60, 80));
    }
    // The ninth at the top left of page two.
    EXPECT_EQ(views[8]->frame(), Rect(375 + padding, 10, 60, 80));
    EXPECT_EQ(menu->shareMenuScrollView()->frame(), Rect(0, 0, 375, kPanelsHeight - 30));
    // Two pages of 375 make the content 750 wide; its height equals the visible height, so the
    // menu scrolls only sideways.
    EXPECT_EQ(menu->shareMenuScrollView()->contentSize(), (os::Size{750, kPanelsHeight - 30}));
    EXPECT_TRUE(menu->shareMenuScrollView()->pagingEnabled());
    EXPECT_EQ(menu->shareMenuPageControl()->frame(), Rect(0, kPanelsHeight - 30, 375, 30));
    EXPECT_EQ(menu->shareMenuPageControl()->numberOfPages(), 2);
    EXPECT_FALSE(menu->shareMenuPageControl()->isIndicatorHidden());

    // Each view: its item's icon and title, the button tagged with the index.
    EXPECT_EQ(views[8]->shareMenuItemTitleLabel()->text(), QStringLiteral("项8"));
    // The tag is the link back from a button to its item: the click handler gets only the button,
    // so a wrong tag would report a wrong item.
    EXPECT_EQ(views[8]->shareMenuItemButton()->tag(), 8);
    EXPECT_EQ(views[8]->shareMenuItemButton()->imageForState(os::ControlStateNormal),
              menu->shareMenuItems()[8].normalIconImage);
    EXPECT_EQ(views[0]->shareMenuItemButton()->frame(), Rect(0, 0, 60, 60));
    EXPECT_EQ(views[0]->shareMenuItemButton()->cornerRadius(), 5);
    EXPECT_EQ(views[0]->shareMenuItemTitleLabel()->frame(), Rect(0, 60, 60, 20));
    EXPECT_EQ(views[0]->shareMenuItemTitleLabel()->textAlignment(), os::TextAlignment::Center);

    // A swipe to page two moves the indicator; a tap there reports the ninth.
    menu->shareMenuScrollView()->setContentOffset({375, 0});
    // Setting the offset in code is not a drag, so the callback that ends a swipe is called
    // directly. An offset of 375 on a page 375 wide gives page 1, counted from zero.
    menu->scrollViewDidEndDecelerating(menu->shareMenuScrollView());
    EXPECT_EQ(menu->shareMenuPageControl()->currentPage(), 1);
    os::synth::tap(views[8]->shareMenuItemButton());
    EXPECT_EQ(shareDelegate.taps, QStringList{"8 项8"});
}

// The upper edge of a single page: eight items, four across and two down, still need no second
// page, while the nine in the test above do.
TEST_F(Panels, EightShareItemsFitOnePageWithoutIndicator) {
    QVShareMenuView* menu = shareMenu(8);
    EXPECT_EQ(shareItemViews(menu).size(), 8);
    EXPECT_EQ(menu->shareMenuPageControl()->numberOfPages(), 1);
    EXPECT_TRUE(menu->shareMenuPageControl()->isIndicatorHidden());
    EXPECT_EQ(menu->shareMenuScrollView()->contentSize().width, 375);
    // Joining a superview again reloads: the views are made anew, not added twice.
    menu->removeFromSuperview();
    // Changed while the menu has no superview. The count below is 3 rather than 11, so the eight
    // old views have to be gone after the reload.
    menu->setShareMenuItems(menu->shareMenuItems().mid(0, 3));
    window->addSubview(menu);
    EXPECT_EQ(shareItemViews(menu).size(), 3);
    // A tag past the items reports nothing.
    os::Button stray;
    // Three items have the indices 0 to 2, so 3 is the first tag out of range.
    stray.setTag(3);
    menu->shareMenuItemButtonClicked(&stray);
    EXPECT_TRUE(shareDelegate.taps.isEmpty());
}

TEST_F(Panels, ShareItemsTakeTheirTitleLookWhenSet) {
    // The items here have empty images, so only the title's look is under test. The first item
    // gives no colour or font and must get black and the 12-point system font; the second brings
    // its own.
    auto* menu = new QVShareMenuView(Rect(0, 0, 320, kPanelsHeight));
    menu->setShareMenuItems({QVShareMenuItem(os::Image(), QStringLiteral("照片")),
                             QVShareMenuItem(os::Image(), QStringLiteral("提问"), os::rgb(255, 0, 0),
                                             os::systemFont(15))});
    window->addSubview(menu);
    const auto views = shareItemViews(menu);
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->shareMenuItemTitleLabel()->textColor(), os::black());
    EXPECT_EQ(views[0]->shareMenuItemTitleLabel()->font().pointSizeF(), os::systemFont(12).pointSizeF());
    EXPECT_EQ(views[1]->shareMenuItemTitleLabel()->textColor(), os::rgb(255, 0, 0));
    EXPECT_EQ(views[1]->shareMenuItemTitleLabel()->font().pointSizeF(), os::systemFont(15).pointSizeF());
    // On 320 points the columns are 80 wide.
    EXPECT_EQ(views[1]->frame(), Rect(80 + 10, 10, 60, 80));
}

TEST_F(Panels, EmotionColumnsFollowTheScreenWidth) {
    // The pixel sizes are at scale 2, so the widths are 320 and 375 points. Both fill exactly with
    // 60-point tiles: 4 * 60 + 4 * 20 = 320 and 5 * 60 + 5 * 15 = 375. Half a gap goes to each
    // side edge, 10 and 7.5, which makes the step from one page to the next the same as between
    // tiles.
    const struct {
        os::Size pixels;
        int columns;
        double spacing;
    } cases[] = {{{640, 1136}, 4, 20}, {{750, 1334}, 5, 15}};
    for (const auto& c : cases) {
        // The replaced screen lasts as long as this object, so the layout must be created after it
        // and within the same pass of the loop.
        os::ScreenMetricsScope screen(os::Screen::device(c.pixels, 2));
        SCOPED_TRACE(c.columns);
        QVEmotionCollectionViewFlowLayout layout;
        EXPECT_EQ(QVEmotionCollectionViewFlowLayout::columns(), c.columns);
        EXPECT_DOUBLE_EQ(layout.minimumLineSpacing(), c.spacing);
        EXPECT_EQ(layout.sectionInset(), (os::EdgeInsets{10, c.spacing / 2, 0, c.spacing / 2}));
        EXPECT_EQ(layout.itemSize(), (os::Size{60, 60}));
        EXPECT_EQ(layout.scrollDirection(), os::CollectionViewScrollDirection::Horizontal);
    }
}

TEST_F(Panels, NoEmotionSetsLeaveThePanelUntouched) {
    QVEmotionManagerView* panel = emotionPanel();
    // A count of zero ends the loading: the panel must not go on to ask for a set or for the whole
    // list.
    EXPECT_EQ(emotionSets.asked, QStringList{"count"});
    EXPECT_EQ(panel->emotionCollectionView()->frame(), Rect(0, 0, 375, kPanelsHeight - 74));
    EXPECT_EQ(panel->emotionPageControl()->frame(), Rect(0, kPanelsHeight - 74, 375, 38));
    EXPECT_EQ(panel->emotionSectionBar()->frame(), Rect(0, kPanelsHeight - 36, 375, 36));
    EXPECT_EQ(panel->emotionCollectionView()->numberOfItemsInSection(0), 0);
    EXPECT_EQ(panel->emotionPageControl()->numberOfPages(), 0);
    // Only the store button shows.
    QVEmotionSectionBar* bar = panel->emotionSectionBar();
    ASSERT_NE(bar->storeManagerItemButton(), nullptr);
    EXPECT_EQ(bar->storeManagerItemButton()->frame(), Rect(375 - 40, 0, 40, 36));
    EXPECT_EQ(bar->storeManagerItemButton()->titleForState(os::ControlStateNormal), QStringLiteral("商店"));
    EXPECT_EQ(bar->sectionBarScrollView()->frame().width(), 375 - 40);
    // Only buttons in the scrolling part are counted; the store button sits beside it, in the last
    // 40 points of the bar.
    int setButtons = 0;
    for (os::View* v : bar->sectionBarScrollView()->subviews())
        setButtons += qobject_cast<os::Button*>(v) ? 1 : 0;
    EXPECT_EQ(setButtons, 0);
    os::synth::tap(bar->storeManagerItemButton());
    // The store button is not a set, so tapping it must leave the selection as it was.
    EXPECT_EQ(panel->selectedIndex(), 0);
}

TEST_F(Panels, TheThirdSetsTileReportsItsEmotion) {
    emotionSets.sets = {makeEmotionSet("a", 9), makeEmotionSet("b", 3), makeEmotionSet("c", 17)};
    QVEmotionManagerView* panel = emotionPanel();
    // The first set is shown at the start. Its nine emotions take two pages and the seventeen of
    // the third take three, which is what eight to a page gives: 9 / 8 and 17 / 8, rounded up.
    EXPECT_EQ(panel->emotionPageControl()->numberOfPages(), 2);
    QList<os::Button*> setButtons;
    for (os::View* v : panel->emotionSectionBar()->sectionBarScrollView()->subviews())
        if (auto* b = qobject_cast<os::Button*>(v))
            setButtons << b;
    ASSERT_EQ(setButtons.size(), 3);
    // Set buttons are 40 wide and stand side by side, so the third starts at 2 * 40 = 80 and the
    // content ends at 120.
    EXPECT_EQ(setButtons[2]->frame(), Rect(80, 0, 40, 36));
    EXPECT_EQ(setButtons[2]->titleForState(os::ControlStateNormal), QStringLiteral("c"));
    EXPECT_EQ(panel->emotionSectionBar()->sectionBarScrollView()->contentSize(), (os::Size{120, 36}));

    // Moves to the second page first, so that the return to page 0 after choosing another set is a
    // visible change and not just the starting value.
    panel->emotionCollectionView()->setContentOffset({375, 0});
    panel->scrollViewDidEndDecelerating(panel->emotionCollectionView());
    EXPECT_EQ(panel->emotionPageControl()->currentPage(), 1);
    os::synth::tap(setButtons[2]);
    EXPECT_EQ(panel->selectedIndex(), 2);
    EXPECT_EQ(panel->emotionPageControl()->currentPage(), 0);
    EXPECT_EQ(panel->emotionPageControl()->numberOfPages(), 3);
    EXPECT_EQ(panel->emotionCollectionView()->numberOfItemsInSection(0), 17);

    panel->emotionCollectionView()->setContentOffset({0, 0});
    // Cells are made during layout, so this has to run before the lookup, which would otherwise
    // have no tile of the new set to return.
    panel->emotionCollectionView()->layoutIfNeeded();
    auto* tile = qobject_cast<QVEmotionCollectionViewCell*>(
        panel->emotionCollectionView()->cellForItemAtIndexPath(os::IndexPath::forRow(1, 0)));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->emotion().emotionPath, QStringLiteral("c/1.gif"));
    EXPECT_EQ(tile->emotionImageView()->image(), emotionSets.sets[2]->emotions[1].emotionConverPhoto);
    EXPECT_EQ(tile->emotionImageView()->frame(), Rect(0, 0, 60, 60));
    // The tap has to go through the currently chosen set: row 1 of the third set is "c/1.gif",
    // while the same row of the first set would report "a/1.gif".
    os::synth::tap(tile);
    EXPECT_EQ(emotionDelegate.taps, QStringList{"1 c/1.gif"});
}

}  // namespace
