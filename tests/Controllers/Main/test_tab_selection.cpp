// Selecting tabs: the login gate of each generation, the explore-tap count
// that resets the HTML bundle, and the navigation bar on web pages.
#include "Helpers/TLHtmlBundle.h"
#include "tests/Controllers/Main/tab_test_support.h"

#include <QDir>
#include <QFile>

namespace {

using tabtest::Generation;

// Taps the tabs of the root tab controllers and checks the selected index, the explore tap count
// and the page presented over the root. The explore tests log in first and use a marker file in
// the bundle folder as evidence, since the file's disappearance is what shows a reset. The gate
// tests run one table of starting tab, tapped tab and pushed page twice, logged out and logged in.
// In both groups setSelectedIndex sets up the starting tab and tapTab makes the selection under
// test.
class TabSelectionTest : public tabtest::TabTest {
protected:
    // A file that only a reset of the bundle folder takes away.
    QString placeMarker() {
        // mkpath also succeeds when the folder is already there, so a marker can be placed before
        // a first reset and again after one.
        QDir().mkpath(TLHtmlBundle::folderPath());
        const QString path = QDir(TLHtmlBundle::folderPath()).filePath(QStringLiteral("marker.txt"));
        QFile file(path);
        // An ASSERT macro needs a function returning void, so a failed open is recorded here and
        // the test runs on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept until a reset");
        // The QFile closes as it goes out of scope here, which flushes the text to disk before the
        // caller looks for the file.
        return path;
    }
};

TEST_F(TabSelectionTest, TenExploreSelectionsResetTheBundleOnceAndCountAgain) {
    logIn();
    TLRootTabViewController* tabs = installNew(Generation::First);
    tabs->setSelectedIndex(0);
    const QString marker = placeMarker();
    for (int i = 1; i <= 9; ++i)
        tapTab(tabs, 0);
    // Nine taps leave the count one short of a reset. The settle that follows gives a reset
    // started too early the time to remove the marker before it is looked for.
    EXPECT_EQ(tabs->tappedTimes(), 9);
    toolstest::settle();
    EXPECT_TRUE(QFile::exists(marker));

    // The tenth tap takes the count from 9 to 0, not to 10. The count is checked at once, while
    // the removal of the folder's content is waited for.
    tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 0);
    EXPECT_TRUE(tltest::waitUntil([&] { return !QFile::exists(marker); }, 10000));
    // Checked with no further wait, so index.html has to be in place by the time the marker is
    // seen to be gone.
    EXPECT_TRUE(QFile::exists(QDir(TLHtmlBundle::folderPath()).filePath(QStringLiteral("index.html"))));

    // The count starts again: nine more taps reset nothing.
    const QString second = placeMarker();
    for (int i = 1; i <= 9; ++i)
        tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 9);
    toolstest::settle();
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(TabSelectionTest, AnotherTabInBetweenStartsTheCountFromZero) {
    logIn();
    TLRootTabViewController* tabs = installNew(Generation::First);
    tabs->setSelectedIndex(0);
    for (int i = 0; i < 6; ++i)
        tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 6);
    tapTab(tabs, 2);
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_EQ(tabs->tappedTimes(), 0);
    const QString marker = placeMarker();
    // Had the six earlier taps been kept, the fourth of these would be the tenth (6 + 4) and would
    // remove the marker.
    for (int i = 0; i < 9; ++i)
        tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 9);
    toolstest::settle();
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(TabSelectionTest, AnExplorePageWithAPageAboveItIsNotCounted) {
    logIn();
    TLRootTabViewController* tabs = installNew(Generation::First);
    tabs->setSelectedIndex(0);
    tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 1);
    tabs->navigationControllerAt(0)->pushViewController(new os::ViewController, false);
    tapTab(tabs, 0);
    // The tap does more than go uncounted: it clears the 1 that the tap before had left.
    EXPECT_EQ(tabs->tappedTimes(), 0);
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

// The second generation counts an explore tap only while the Me tab is
// selected; selecting explore makes it the selected tab, so the count
// never passes 1 there.
TEST_F(TabSelectionTest, SecondGenerationCountsExploreOnlyFromTheMeTab) {
    logIn();
    TLRootTabViewController* tabs = installNew(Generation::Second);
    tabs->setSelectedIndex(1);
    tapTab(tabs, 0);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(tabs->tappedTimes(), 1);
    // This tap starts from tab 0 instead of tab 1, so it clears the count where a second counted
    // tap would give 2.
    tapTab(tabs, 0);
    EXPECT_EQ(tabs->tappedTimes(), 0);
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

// One case of the login gate. The pushed page goes on the stack of tab 0 whichever tab is
// selected, so a row can start on tab 2 and still have a page above explore.
struct GateRow {
    Generation generation;
    int from;         // the selected tab before the tap
    int tapped;       // the tab tapped
    bool pushedPage;  // a page above the explore page
    bool allowed;     // selectable while logged out
};

class LoginGateTest : public tabtest::TabTest, public ::testing::WithParamInterface<GateRow> {};

TEST_P(LoginGateTest, LoggedOutSelectionsAskForALogin) {
    const GateRow row = GetParam();
    TLRootTabViewController* tabs = installNew(row.generation);
    // Setting the index directly is not gated: a row can start on tab 2 while logged out, and a
    // refused tap is expected to leave it there.
    tabs->setSelectedIndex(row.from);
    if (row.pushedPage)
        tabs->navigationControllerAt(0)->pushViewController(new os::ViewController, false);
    tapTab(tabs, row.tapped);
    if (row.allowed) {
        EXPECT_EQ(tabs->selectedIndex(), row.tapped);
        // In the row that taps tab 0 from tab 0 the index cannot change, so there only the missing
        // login page shows that the tap was let through.
        EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
    } else {
        EXPECT_EQ(tabs->selectedIndex(), row.from);
        EXPECT_NE(presentedLoginPage(), nullptr);
    }
}

TEST_P(LoginGateTest, LoggedInSelectionsPass) {
    const GateRow row = GetParam();
    logIn();
    TLRootTabViewController* tabs = installNew(row.generation);
    tabs->setSelectedIndex(row.from);
    if (row.pushedPage)
        tabs->navigationControllerAt(0)->pushViewController(new os::ViewController, false);
    tapTab(tabs, row.tapped);
    EXPECT_EQ(tabs->selectedIndex(), row.tapped);
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
}

// Compare the rows that tap tab 0 from tab 2: the first generation allows it unless a page is
// pushed, the second refuses it even without one and allows it from tab 1.
INSTANTIATE_TEST_SUITE_P(
    Tabs, LoginGateTest,
    ::testing::Values(GateRow{Generation::First, 0, 1, false, false}, GateRow{Generation::First, 0, 2, false, false},
                      GateRow{Generation::First, 0, 3, false, false}, GateRow{Generation::First, 2, 0, false, true},
                      GateRow{Generation::First, 0, 0, false, true}, GateRow{Generation::First, 2, 0, true, false},
                      GateRow{Generation::Second, 0, 1, false, false}, GateRow{Generation::Second, 0, 2, false, false},
                      GateRow{Generation::Second, 0, 3, false, false}, GateRow{Generation::Second, 1, 0, false, true},
                      GateRow{Generation::Second, 2, 0, false, false}, GateRow{Generation::Second, 1, 0, true, false},
                      // The messages tab keeps the others' gate.
                      GateRow{Generation::First, 0, 4, false, false}, GateRow{Generation::Second, 0, 4, false, false}),
    [](const auto& info) {
        const GateRow& row = info.param;
        // Test names must be unique and made of letters, digits and underscores. The row from 2 to
        // 0 with a page ends in "_from2_tap0_pushed"; without the suffix it would clash with the
        // plain row.
        return std::string(tabtest::nameOf(row.generation)) + "_from" + std::to_string(row.from) + "_tap" +
               std::to_string(row.tapped) + (row.pushedPage ? "_pushed" : "");
    });

// A page of the app's own that is not a web page.
class PlainPage : public os::ViewController {
    Q_OBJECT
};

TEST_F(TabSelectionTest, TheNavigationBarShowsOnPlainPages) {
    TLRootTabViewController* tabs = installNew(Generation::First);
    os::NavigationController* stack = tabs->navigationControllerAt(0);
    // The bar is hidden beforehand, so that finding it shown can only come from the push.
    stack->setNavigationBarHidden(true);
    stack->pushViewController(new PlainPage, false);
    EXPECT_FALSE(stack->navigationBarHidden());
}

}  // namespace

#include "test_tab_selection.moc"
