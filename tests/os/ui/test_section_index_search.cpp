// The table's section index strip, the search controller and badges on
// bar buttons and tab bar items.
#include "os/ui/Animation.h"
#include "os/ui/BadgeView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/SearchController.h"
#include "os/ui/Button.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewSectionIndex.h"
#include "os/ui/TextField.h"
#include "os/ui/ViewController.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

using os::IndexPath;
using os::TableView;

// Sections of ten rows; index titles as given.
class IndexedSource : public os::TableViewDataSource {
public:
    // Eight sections are numbered 0 to 7, so an index title must be a number in that range to name
    // a real section.
    int sections = 8;
    // The list starts empty. The table picks up a change at reloadData, so a test fills or clears
    // it first and reloads afterwards.
    QStringList indexTitles;
    int numberOfSectionsInTableView(TableView*) override { return sections; }
    int numberOfRowsInSection(TableView*, int) override { return 10; }
    // The identifier has to be the one registered in SetUp, because the table makes its cells from
    // that registration.
    os::TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override {
        return table->dequeueReusableCellWithIdentifier(QStringLiteral("c"), path);
    }
    QString titleForHeaderInSection(TableView*, int section) override { return QString::number(section); }
    QStringList sectionIndexTitlesForTableView(TableView*) override { return indexTitles; }
    // The section comes from the title's text, and the title's position is ignored. With the
    // titles {"3", "1"}, position 0 leads to section 3. Text that is not a number would give 0,
    // the first section.
    int sectionForSectionIndexTitle(TableView*, const QString& title, int) override { return title.toInt(); }
};

class SectionIndexTest : public ::testing::Test {
protected:
    // Animations are off so that a scroll offset can be read straight after the call or tap that
    // changes it.
    void SetUp() override {
        os::setAnimationsEnabled(false);
        table.registerClass<os::TableViewCell>(QStringLiteral("c"));
        table.setDataSource(&source);
    }
    tltest::ManualClockScope clock;
    // The source is declared before the table and is therefore destroyed after it, so the pointer
    // given to setDataSource stays valid for the table's whole life.
    IndexedSource source;
    // The expected values below come from this frame: 320 is the strip's right edge and 400 its
    // full height.
    TableView table{os::Rect(0, 0, 320, 400)};
};

TEST_F(SectionIndexTest, NoTitlesDrawNoStrip) {
    table.layoutIfNeeded();
    EXPECT_TRUE(table.sectionIndexTitles().isEmpty());
    EXPECT_EQ(table.sectionIndexView(), nullptr);
}

TEST_F(SectionIndexTest, TheStripSitsAtTheRightEdgeAndStaysThereWhileScrolling) {
    source.indexTitles = {"0", "1", "2", "3", "4"};
    table.reloadData();
    os::TableViewSectionIndex* strip = table.sectionIndexView();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->titles(), source.indexTitles);
    EXPECT_DOUBLE_EQ(strip->frame().maxX(), 320);
    EXPECT_DOUBLE_EQ(strip->frame().minY(), 0);
    table.setContentOffset({0, 300});
    table.layoutIfNeeded();
    // The strip's frame is in the table's content coordinates, so standing still on the screen
    // means that its minY follows the offset: 300 when scrolled to 300.
    EXPECT_DOUBLE_EQ(strip->frame().minY(), 300);
    EXPECT_DOUBLE_EQ(strip->frame().height(), 400);
    // It starts below a table header in view.
    table.setTableHeaderView(new os::View(os::Rect(0, 0, 320, 44)));
    table.setContentOffset({0, 0});
    table.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(strip->frame().minY(), 44);
    // The bottom edge stays where it was and only the top moves down, which leaves 400 - 44 = 356.
    EXPECT_DOUBLE_EQ(strip->frame().height(), 356);
    // Reloaded without titles, the strip goes.
    source.indexTitles.clear();
    table.reloadData();
    // The table is asked again here, since the pointer fetched before the reload says nothing
    // about the strip it has now.
    EXPECT_EQ(table.sectionIndexView(), nullptr);
}

TEST_F(SectionIndexTest, TouchingATitleScrollsItsSectionToTheTop) {
    // The titles are out of order on purpose: a strip that used the title's position as the
    // section would scroll to 0 and 1 instead of 3 and 1.
    source.indexTitles = {"3", "1"};
    table.reloadData();
    os::TableViewSectionIndex* strip = table.sectionIndexView();
    ASSERT_NE(strip, nullptr);
    // The rectangle is in the strip's own coordinates, which is why the tap is sent to the strip
    // and not to the table.
    os::synth::tap(strip, strip->rectForTitleAtIndex(0).center());
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForSection(3).minY());
    os::synth::tap(strip, strip->rectForTitleAtIndex(1).center());
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForSection(1).minY());
    // A section too near the end scrolls to the end of the content; an
    // index without a title changes nothing.
    table.setFrame({0, 0, 320, 600});
    source.indexTitles = {"7"};
    table.reloadData();
    // The argument is a position in the title list, not a section: position 0 holds "7", which the
    // source turns into section 7.
    table.scrollToSectionIndexTitleAtIndex(0);
    // This checks the precondition of the next line. In a table 600 high the last section starts
    // below the largest offset, so it cannot reach the top and the scroll has to stop at the
    // maximum.
    EXPECT_LT(table.maximumContentOffset().y, table.rectForSection(7).minY());
    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.maximumContentOffset().y);
    // An offset of 10 is neither the top nor the end, so a wrong scroll to either of them would
    // show. Position 3 lies past the single title.
    table.setContentOffset({0, 10});
    table.scrollToSectionIndexTitleAtIndex(3);
    EXPECT_DOUBLE_EQ(table.contentOffset().y, 10);
}

// Records the search controller's calls.
class SearchLog : public os::SearchControllerDelegate, public os::SearchResultsUpdating {
public:
    // Both interfaces write to one list, so the order between delegate calls and result updates
    // can be checked as well as their number.
    QStringList calls;
    void willPresentSearchController(os::SearchController*) override { calls << "willPresent"; }
    void willDismissSearchController(os::SearchController*) override { calls << "willDismiss"; }
    void updateSearchResultsForSearchController(os::SearchController* search) override {
        // The text is read at the moment of the call. An update with no text typed yet is recorded
        // as "update " with its trailing space.
        calls << "update " + search->searchBar()->text();
    }
};

TEST(SearchController, EditingPresentsTheResultsUnderTheBarAndCancelDismissesThem) {
    tltest::ManualClockScope clock;
    os::setAnimationsEnabled(false);
    os::ViewController screen;
    screen.view()->setFrame({0, 0, 375, 667});
    os::ViewController results;
    SearchLog log;
    // The search controller is declared after the screen, the results and the log that it points
    // to, so it is destroyed before them.
    os::SearchController search(&results);
    search.setDelegate(&log);
    search.setSearchResultsUpdater(&log);
    search.setPresentationContext(&screen);
    os::SearchBar* bar = search.searchBar();
    bar->setSearchBarStyle(os::SearchBarStyle::Minimal);
    bar->setPlaceholder(QStringLiteral("搜索"));
    EXPECT_EQ(bar->textField()->placeholder(), QStringLiteral("搜索"));
    bar->setFrame({0, 0, 375, bar->sizeThatFits({375, 0}).height});
    EXPECT_DOUBLE_EQ(bar->frame().height(), os::SearchBar::kHeight);
    screen.view()->addSubview(bar);

    // Focus alone starts the search; nothing here activates the controller by hand. The log shows
    // willPresent and then an update with empty text before any typing.
    ASSERT_TRUE(bar->textField()->becomeFirstResponder());
    EXPECT_TRUE(search.isActive());
    EXPECT_TRUE(bar->showsCancelButton());
    ASSERT_EQ(results.view()->superview(), screen.view());
    EXPECT_DOUBLE_EQ(results.view()->frame().minY(), os::SearchBar::kHeight);
    // The results take what the bar leaves of the 667-point screen, from the bar's lower edge to
    // the bottom.
    EXPECT_DOUBLE_EQ(results.view()->frame().height(), 667 - os::SearchBar::kHeight);
    bar->textField()->insertText(QStringLiteral("ab"));
    // Text set from code replaces the typed "ab" and reaches the updater just as typing does,
    // which gives "update abc".
    bar->setText(QStringLiteral("abc"));

    // The cancel button appeared with the focus, so the bar is laid out before the tap needs the
    // button's frame.
    bar->layoutIfNeeded();
    os::synth::tap(bar->cancelButton());
    EXPECT_FALSE(search.isActive());
    EXPECT_EQ(results.view()->superview(), nullptr);
    EXPECT_TRUE(bar->text().isEmpty());
    EXPECT_FALSE(bar->showsCancelButton());
    // Cancelling empties the bar, yet the list ends with willDismiss: clearing the text sends no
    // further update.
    EXPECT_EQ(log.calls, (QStringList{"willPresent", "update ", "update ab", "update abc", "willDismiss"}));
}

TEST(SearchController, TheMinimalStyleDrawsNoBackground) {
    os::SearchBar bar;
    EXPECT_EQ(bar.searchBarStyle(), os::SearchBarStyle::Default);
    // The default style is checked first, so that the clear background below can be put down to
    // the change of style.
    EXPECT_GT(bar.backgroundColor().alpha(), 0);
    bar.setSearchBarStyle(os::SearchBarStyle::Minimal);
    EXPECT_EQ(bar.backgroundColor().alpha(), 0);
}

// Looks only at direct subviews and returns the first badge, or null if there is none. The cast
// gives null for children of other types, which skips them.
os::BadgeView* badgeIn(os::View* view) {
    for (os::View* child : view->subviews())
        if (auto* badge = qobject_cast<os::BadgeView*>(child))
            return badge;
    return nullptr;
}

TEST(BarBadges, ABarButtonShowsItsBadgeCentredAtItsTopRightMovedByTheOffset) {
    tltest::ManualClockScope clock;
    os::setAnimationsEnabled(false);
    auto* screen = new os::ViewController;
    os::NavigationController nav(screen);
    nav.view()->setFrame({0, 0, 375, 667});
    auto* bell = new os::BarButtonItem(QStringLiteral("铃"), os::BarButtonItem::Style::Plain, {}, screen);
    screen->navigationItem()->setRightBarButtonItem(bell);
    // The bar's views are asked for after a layout, here and after each change of the badge.
    nav.view()->layoutIfNeeded();
    os::View* button = nav.navigationBar()->viewForItem(bell);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(badgeIn(button), nullptr);

    bell->setBadgeCenterOffset({-14, 4});
    bell->setBadgeColor(QColor(253, 72, 82));
    bell->setBadgeValue(QString(""));
    nav.view()->layoutIfNeeded();
    // The button is fetched again, so the checks do not depend on the bar having kept the earlier
    // view.
    button = nav.navigationBar()->viewForItem(bell);
    os::BadgeView* badge = badgeIn(button);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->badgeColor(), QColor(253, 72, 82));
    // The offset is measured from the button's top right corner to the badge's centre: -14 moves
    // it left from the right edge and 4 moves it down from the top.
    EXPECT_DOUBLE_EQ(badge->frame().center().x, button->bounds().width() - 14);
    EXPECT_DOUBLE_EQ(badge->frame().center().y, 4);
    EXPECT_DOUBLE_EQ(badge->frame().width(), 8);

    // A null QString takes the badge away again at the next layout.
    bell->setBadgeValue(QString());
    nav.view()->layoutIfNeeded();
    EXPECT_EQ(badgeIn(nav.navigationBar()->viewForItem(bell)), nullptr);
}

TEST(BarBadges, ATabItemDrawsItsDotAtTheSlotsTopRightMovedByTheOffset) {
    os::BadgeView host(os::Rect(0, 0, 100, 49));
    os::BadgeView* dot = os::BadgeView::showBadgeOn(&host, QString(""), QColor(253, 72, 82), {-32, 7});
    // The centre is the host's right edge plus the offset: 100 - 32 = 68, and 0 + 7 = 7 down from
    // the top.
    EXPECT_DOUBLE_EQ(dot->frame().center().x, 68);
    EXPECT_DOUBLE_EQ(dot->frame().center().y, 7);
    // It follows the host's width.
    host.setFrame({0, 0, 200, 49});
    // 200 - 32 = 168, reached without showing the badge again or asking for a layout.
    EXPECT_DOUBLE_EQ(dot->frame().center().x, 168);

    os::TabBarItem item;
    // The offset is optional, so an item that was never given one can be told from one whose
    // offset is zero.
    EXPECT_FALSE(item.badgeCenterOffset().has_value());
    item.setBadgeCenterOffset({-32, 7});
    item.setBadgeColor(QColor(253, 72, 82));
    item.setBadgeValue(QString(""));
    os::TabBarController tabs;
    auto* screen = new os::ViewController;
    screen->tabBarItem()->setTitle(QStringLiteral("校友"));
    screen->tabBarItem()->setBadgeCenterOffset({-32, 7});
    screen->tabBarItem()->setBadgeColor(QColor(0, 200, 0));
    screen->tabBarItem()->setBadgeValue(QString(""));
    tabs.setViewControllers({screen});
    tabs.view()->setFrame({0, 0, 375, 667});
    tabs.view()->layoutIfNeeded();
    const QImage bar = tabs.tabBar()->snapshot(1.0);
    // The single tab's slot spans the whole 375-point bar, so the dot's centre is at x = 343. The
    // snapshot has scale 1, which makes points and pixels the same, and the green was set on this
    // item alone.
    EXPECT_EQ(bar.pixelColor(375 - 32, 7), QColor(0, 200, 0));
}

}  // namespace
