// The school entry screen's set-up, its history list, the two modes and
// the right-hand button of search mode.
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "Controllers/Enter/TLSearchBarRoundedView.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "os/ui/Font.h"
#include "os/ui/StatusBar.h"
#include "tests/Controllers/Enter/enter_test_support.h"

namespace {

using entertest::EnterTest;

// Checks the entry screen through what can be seen or touched: frames, alphas, button states,
// table rows and the navigation stack. Most tests store what the screen needs, build it with a
// fixture helper, then move it between its normal mode and search mode by taps and typing. One
// test turns animations on and steps the clock through them, while the others read the end state
// right after the tap. The last two tests build TLSearchBar objects on their own, without the
// screen.
void expectFrame(const os::Rect& actual, const os::Rect& expected) {
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

// Reads the names from the cells on display, top to bottom, so rows out of sight are not in the
// list. A cell of another class adds "?", which makes the comparison fail instead of silently
// shortening the list.
QStringList historyNames(os::TableView* table) {
    QStringList names;
    for (os::TableViewCell* cell : table->visibleCells()) {
        auto* historyCell = qobject_cast<TLSchoolHistoryCell*>(cell);
        names.append(historyCell ? historyCell->schoolNameLabel()->text() : QStringLiteral("?"));
    }
    return names;
}

TEST_F(EnterTest, SetUpShowsTheVersionHidesTheBarAndRoundsTheSearchField) {
    // Must be stored before the screen is built, since the label is filled during set-up: "3.4.1
    // (27)" becomes "V3.4.1 (27)".
    os::UserDefaults::standard().setValue(QStringLiteral("appVersion"), QStringLiteral("3.4.1 (27)"));
    // Hidden beforehand, so the check below passes only if showing the screen brings the bar back.
    os::StatusBar::shared().setHidden(true);
    TLEnterViewController* screen = showAsRoot();

    EXPECT_FALSE(os::StatusBar::shared().hidden());
    EXPECT_EQ(screen->versionLabel()->text(), QStringLiteral("V3.4.1 (27)"));
    EXPECT_TRUE(navigation()->navigationBarHidden());
    EXPECT_TRUE(screen->searchBar()->masksToBounds());
    EXPECT_DOUBLE_EQ(screen->searchBar()->cornerRadius(), 2);
    EXPECT_FALSE(screen->shouldBeSearchButton());
    // Search mode's views wait hidden.
    EXPECT_EQ(screen->topSearchBar()->alpha(), 0);
    EXPECT_EQ(screen->topSearchButton()->alpha(), 0);
    EXPECT_EQ(screen->topCancelButton()->alpha(), 0);
    EXPECT_EQ(screen->searchTableView()->alpha(), 0);
    // Typing, searching and focus changes in the top bar reach the screen through this delegate.
    EXPECT_EQ(screen->topSearchBar()->delegate(), screen);
    EXPECT_EQ(screen->helpButton()->titleEdgeInsets().left, 0);
    EXPECT_EQ(screen->helpButton()->titleEdgeInsets().right, 0);
    // Portrait only.
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), os::InterfaceOrientationMaskPortrait);
}

TEST_F(EnterTest, StatusBarIsLightWhileTheScreenShows) {
    // Starts from the other style, so the light one must come from the screen appearing.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);
    TLEnterViewController* screen = showAsRoot();
    EXPECT_TRUE(screen->isAppeared());
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::LightContent);
    // Covering the screen is enough to bring the default style back; it need not leave the stack.
    navigation()->pushViewController(new os::ViewController, false);
    toolstest::drainEvents();
    EXPECT_FALSE(screen->isAppeared());
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::Default);
}

TEST_F(EnterTest, BackButtonOnlyWhenPushedOntoAStack) {
    struct Row {
        const char* name;
        bool pushed;
    };
    // Each row builds a new container and makes it the window's root, so the second row does not
    // inherit the first one's stack.
    for (const Row& row : {Row{"root of its container", false}, Row{"pushed from the login page", true}}) {
        SCOPED_TRACE(row.name);
        TLEnterViewController* screen = row.pushed ? showFromLoginPage() : showAsRoot();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->backButton()->alpha(), row.pushed ? 1 : 0);
        // An invisible button must not take taps either, so alpha and enabled are checked
        // together.
        EXPECT_EQ(screen->backButton()->enabled(), row.pushed);
        EXPECT_EQ(navigation()->viewControllers().size(), row.pushed ? 2 : 1);

        // Search mode hides it; leaving search mode brings it back only when pushed.
        enterSearchMode();
        EXPECT_EQ(screen->backButton()->alpha(), 0);
        os::synth::tap(screen->topCancelButton());
        EXPECT_EQ(screen->backButton()->alpha(), row.pushed ? 1 : 0);
    }
}

TEST_F(EnterTest, BackButtonReturnsToTheLoginPage) {
    TLEnterViewController* screen = showFromLoginPage();
    // showFromLoginPage returns null when the page on top is not the entry screen.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(navigation()->topViewController(), screen);
    os::synth::tap(screen->backButton());
    toolstest::drainEvents();
    ASSERT_EQ(navigation()->viewControllers().size(), 1);
    // The very login page that pushed the screen is back, not a new one of the same type.
    EXPECT_EQ(navigation()->topViewController(), login_);
}

TEST_F(EnterTest, HelpButtonPushesTheUsageGuide) {
    TLEnterViewController* screen = showAsRoot();
    os::synth::tap(screen->helpButton());
    toolstest::drainEvents();
    // The test holds no pointer to the guide, so the page is recognised by its type.
    EXPECT_NE(qobject_cast<TLUseGuideViewController*>(navigation()->topViewController()), nullptr);
    EXPECT_EQ(navigation()->viewControllers().size(), 2);
}

TEST_F(EnterTest, HistoryHeadingAndRows) {
    struct Row {
        const char* name;
        QStringList schools;
    };
    const Row rows[] = {
        {"no history", {}},
        {"one school", {QStringLiteral("Tolvane Demo School")}},
        {"four schools",
         {QStringLiteral("Tolvane Demo School"), QString::fromUtf8("北方摄影学院"), QString::fromUtf8("环球英语网校"),
          QStringLiteral("Harbour Music")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comes before showAsRoot because the screen takes its history while it is set up. The
        // empty list is stored as well, so the first row does not depend on what the key held
        // before.
        storeHistory(row.schools, schoolAPIBase());
        TLEnterViewController* screen = showAsRoot();
        // The heading needs at least one entry: no schools give alpha 0, one or four give 1.
        EXPECT_EQ(screen->schoolHistoryLabel()->alpha(), row.schools.isEmpty() ? 0 : 1);
        EXPECT_EQ(screen->schoolArray().size(), row.schools.size());
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), row.schools.size());
        // Compares the order too: the table shows the entries as stored, newest first.
        EXPECT_EQ(historyNames(screen->tableView()), row.schools);
    }
}

TEST_F(EnterTest, FourHistoryRowsFillTheTableWithoutScrolling) {
    storeHistory({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
                 schoolAPIBase());
    TLEnterViewController* screen = showAsRoot();
    os::TableView* table = screen->tableView();
    // Cell frames and content size are only settled by a layout pass, so one is forced before they
    // are read.
    table->layoutIfNeeded();
    const double tableHeight = table->frame().height();
    // The row height follows from the table: four rows take up its whole height, with nothing left
    // over.
    EXPECT_DOUBLE_EQ(table->rowHeight() * 4, tableHeight);
    EXPECT_DOUBLE_EQ(table->contentSize().height, tableHeight);
    EXPECT_FALSE(table->scrollEnabled());
    const QList<os::TableViewCell*> cells = table->visibleCells();
    ASSERT_EQ(cells.size(), 4);
    // The fourth cell's lower edge, three rows down plus its own height, meets the table's lower
    // edge.
    EXPECT_DOUBLE_EQ(cells.last()->frame().y() + cells.last()->frame().height(), tableHeight);
    for (os::TableViewCell* cell : cells) {
        EXPECT_EQ(cell->selectionStyle(), os::TableViewCellSelectionStyle::None);
        EXPECT_TRUE(os::isClear(cell->backgroundColor()));
    }
    // A drag leaves it where it is.
    os::synth::pan(table, os::Point{100, 250}, os::Point{100, 20});
    // The drag ran 230 points upwards, from y = 250 to y = 20, and the offset must not follow it.
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(EnterTest, SearchModeAndBack) {
    // One entry makes the history heading visible at the start; with none its alpha would already
    // be 0 and its fading would prove nothing.
    storeHistory({QStringLiteral("A")}, schoolAPIBase());
    TLEnterViewController* screen = showAsRoot();
    const os::Rect startBar = screen->searchBar()->frame();
    // The bar starts centred on the lower edge of the header: 250 + 60 / 2 = 280, the header's
    // height.
    expectFrame(startBar, os::Rect(15, 250, 345, 60));
    expectFrame(screen->topView()->frame(), os::Rect(0, 0, 375, 280));

    enterSearchMode();
    EXPECT_EQ(statistics_.eventNames(), QStringList{QStringLiteral("search_school_inputBox")});
    // The constants are offsets from the normal size: 345 - 40 = 305 wide and 60 - 24 = 36 high,
    // the size checked two lines further on.
    EXPECT_DOUBLE_EQ(screen->searhbarWidthConstraint()->constant(), -40);
    EXPECT_DOUBLE_EQ(screen->searhbarHeightConstraint()->constant(), -24);
    expectFrame(screen->topView()->frame(), os::Rect(0, 0, 375, 72));
    expectFrame(screen->searchBar()->frame(), os::Rect(15, 28, 305, 36));
    // Later layout passes keep the size the constraints give.
    screen->view()->setNeedsLayout();
    // A frame that had been set without matching constraints would jump back in this pass.
    screen->view()->layoutIfNeeded();
    expectFrame(screen->searchBar()->frame(), os::Rect(15, 28, 305, 36));
    // The middle bar fades although it has just moved up, because the top search bar takes over
    // its place. The search button is hidden as well, since the field is still empty and cancel is
    // the button on offer.
    for (os::View* faded : {static_cast<os::View*>(screen->titleLabel()), static_cast<os::View*>(screen->helpButton()),
                            static_cast<os::View*>(screen->versionLabel()), screen->searchBar(),
                            static_cast<os::View*>(screen->tableView()),
                            static_cast<os::View*>(screen->schoolHistoryLabel()),
                            static_cast<os::View*>(screen->topSearchButton())})
        EXPECT_EQ(faded->alpha(), 0);
    for (os::View* shown : {static_cast<os::View*>(screen->topSearchBar()),
                            static_cast<os::View*>(screen->topCancelButton()),
                            static_cast<os::View*>(screen->searchTableView())})
        EXPECT_EQ(shown->alpha(), 1);
    EXPECT_EQ(screen->view()->backgroundColor(), os::white());
    // The field has the focus without a second tap.
    EXPECT_TRUE(screen->topSearchBar()->textField()->isEditing());

    type(QStringLiteral("abc"));
    os::synth::tap(screen->topSearchButton());  // searching leaves the cancel button
    // Results must have arrived first, or finding them empty after cancel would show nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->searchResultArray().isEmpty() && !shownHUD(); }, 10000));
    os::synth::tap(screen->topCancelButton());
    // Cancel drops both the text and the results, so nothing of this search is left for the next
    // one.
    EXPECT_TRUE(screen->topSearchBar()->text().isEmpty());
    EXPECT_TRUE(screen->searchResultArray().isEmpty());
    // Zero offsets give the bar its full 345 by 60 again.
    EXPECT_DOUBLE_EQ(screen->searhbarWidthConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(screen->searhbarHeightConstraint()->constant(), 0);
    expectFrame(screen->topView()->frame(), os::Rect(0, 0, 375, 280));
    expectFrame(screen->searchBar()->frame(), startBar);
    for (os::View* shown : {static_cast<os::View*>(screen->titleLabel()), static_cast<os::View*>(screen->helpButton()),
                            static_cast<os::View*>(screen->versionLabel()), screen->searchBar(),
                            static_cast<os::View*>(screen->tableView()),
                            static_cast<os::View*>(screen->schoolHistoryLabel())})
        EXPECT_EQ(shown->alpha(), 1);
    for (os::View* faded : {static_cast<os::View*>(screen->topSearchBar()),
                            static_cast<os::View*>(screen->topCancelButton()),
                            static_cast<os::View*>(screen->topSearchButton()),
                            static_cast<os::View*>(screen->searchTableView())})
        EXPECT_EQ(faded->alpha(), 0);
    // Search mode turned the background white, so the grey has to be put back on leaving.
    EXPECT_EQ(screen->view()->backgroundColor(), os::rgbF(244 / 255.0, 244 / 255.0, 244 / 255.0));
    EXPECT_FALSE(screen->topSearchBar()->textField()->isEditing());
}

TEST_F(EnterTest, ModeChangesAnimateForAQuarterSecond) {
    // With animations on, the tap returns while the change is still running, which lets the steps
    // be looked at one by one.
    os::AnimationsEnabledScope animationsOn(true);
    TLEnterViewController* screen = showAsRoot();
    enterSearchMode();
    // The final values are set at once; the completion waits for the animation.
    expectFrame(screen->topView()->frame(), os::Rect(0, 0, 375, 72));
    // Unlike the header's frame, the top bar is not changed until the animation has completed.
    EXPECT_EQ(screen->topSearchBar()->alpha(), 0);
    EXPECT_GT(os::runningAnimationCount(), 0);
    // 0.2 seconds is still short of the quarter second, so the completion must not have run.
    clock_.advanceSeconds(0.2);
    EXPECT_EQ(screen->topSearchBar()->alpha(), 0);
    // 0.2 + 0.1 = 0.3 seconds in all, past the end of the animation.
    clock_.advanceSeconds(0.1);
    toolstest::drainEvents();
    EXPECT_EQ(os::runningAnimationCount(), 0);
    EXPECT_EQ(screen->topSearchBar()->alpha(), 1);
    EXPECT_TRUE(screen->topSearchBar()->textField()->isEditing());

    os::synth::tap(screen->topCancelButton());
    // Leaving works the same way: the field keeps the focus until the completion runs.
    EXPECT_TRUE(screen->topSearchBar()->textField()->isEditing());
    clock_.advanceSeconds(0.3);
    toolstest::drainEvents();
    EXPECT_FALSE(screen->topSearchBar()->textField()->isEditing());
    expectFrame(screen->topView()->frame(), os::Rect(0, 0, 375, 280));
}

TEST_F(EnterTest, TypingSwitchesBetweenSearchAndCancel) {
    TLEnterViewController* screen = showAsRoot();
    enterSearchMode();
    TLSearchBar* bar = screen->topSearchBar();
    // Checks that exactly one of the two buttons is visible and enabled, and that
    // shouldBeSearchButton agrees with it. The field's right view follows the same switch: it may
    // show during editing when there is text, and not at all when the field is empty.
    auto expectButton = [&](bool search) {
        EXPECT_EQ(screen->shouldBeSearchButton(), search);
        EXPECT_EQ(screen->topSearchButton()->alpha(), search ? 1 : 0);
        EXPECT_EQ(screen->topSearchButton()->enabled(), search);
        EXPECT_EQ(screen->topCancelButton()->alpha(), search ? 0 : 1);
        EXPECT_EQ(screen->topCancelButton()->enabled(), !search);
        EXPECT_EQ(bar->rightViewMode(), search ? os::TextFieldViewMode::WhileEditing : os::TextFieldViewMode::Never);
    };
    expectButton(false);

    type(QStringLiteral("d"));
    expectButton(true);

    // Results go as soon as the text changes.
    pressSearchKey();
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->searchResultArray().isEmpty(); }, 10000));
    // The demo school's directory has three matches for "d".
    EXPECT_EQ(screen->searchTableView()->numberOfRowsInSection(0), 3);
    bar->textField()->becomeFirstResponder();
    type(QStringLiteral("e"));
    expectButton(true);
    // "de" no longer fits the results found for "d", so they go at once, without waiting for a new
    // search. The table must be reloaded along with the array, or it would still count the old
    // three rows.
    EXPECT_TRUE(screen->searchResultArray().isEmpty());
    EXPECT_EQ(screen->searchTableView()->numberOfRowsInSection(0), 0);

    // Emptying the field brings the cancel button back.
    bar->textField()->deleteBackward();
    // Deleting one character of "de" leaves "d", so searching is still on offer; only the second
    // deletion empties the field.
    expectButton(true);
    bar->textField()->deleteBackward();
    expectButton(false);

    // So does the clear button.
    type(QStringLiteral("demo"));
    expectButton(true);
    // Clearing does not pass through deleteBackward, so this path has to report the change of text
    // itself.
    UITextFieldCustomClearButton::clearText(bar->textField());
    EXPECT_TRUE(bar->text().isEmpty());
    expectButton(false);

    // Beginning to edit reads the text there is.
    bar->textField()->resignFirstResponder();
    // Sets the text while the field is not being edited; the buttons are checked only once editing
    // begins.
    bar->setText(QStringLiteral("kept"));
    bar->textField()->becomeFirstResponder();
    expectButton(true);
}

TEST_F(EnterTest, SearchBarForwardsToItsDelegate) {
    // Writes each callback into one list, so the order between different callbacks can be compared
    // and not just their number. allowEditing is the answer given when the bar asks whether
    // editing may begin.
    struct Recorder : TLSearchBarDelegate {
        QStringList calls;
        bool allowEditing = true;
        void searchBarSearchButtonClicked(TLSearchBar*) override { calls << QStringLiteral("search"); }
        void searchBarCancelButtonClicked(TLSearchBar*) override { calls << QStringLiteral("cancel"); }
        bool searchBarShouldBeginEditing(TLSearchBar*) override {
            calls << QStringLiteral("shouldBegin");
            return allowEditing;
        }
        void searchBarTextDidBeginEditing(TLSearchBar*) override { calls << QStringLiteral("didBegin"); }
        void searchBarTextDidEndEditing(TLSearchBar*) override { calls << QStringLiteral("didEnd"); }
        void searchBarTextDidChange(TLSearchBar*, const QString& text) override {
            calls << QStringLiteral("change:") + text;
        }
    };
    // Declared before the bars that point to it, so it is destroyed after them.
    Recorder recorder;
    TLSearchBar bar(os::Rect(0, 0, 300, 36));
    TLSearchBar other(os::Rect(0, 0, 300, 36));
    bar.setDelegate(&recorder);
    // Both bars report to the same recorder, so an edit picked up by the wrong bar would appear as
    // a second entry.
    other.setDelegate(&recorder);

    EXPECT_TRUE(bar.textField()->becomeFirstResponder());
    bar.textField()->insertText(QStringLiteral("ab"));
    bar.textField()->pressReturn();
    UITextFieldCustomClearButton::clearText(bar.textField());
    bar.pressedCancel();
    bar.textField()->resignFirstResponder();
    // Permission is asked before editing begins, and clearing reports a change to empty text,
    // "change:". Cancel alone does not end editing: "didEnd" follows only when the field gives up
    // the focus.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("shouldBegin"), QStringLiteral("didBegin"),
                                           QStringLiteral("change:ab"), QStringLiteral("search"),
                                           QStringLiteral("change:"), QStringLiteral("cancel"),
                                           QStringLiteral("didEnd")}));

    // Edits of another bar's field are not this bar's.
    recorder.calls.clear();
    other.textField()->becomeFirstResponder();
    other.textField()->insertText(QStringLiteral("x"));
    // A count of 2 would mean that bar had also reported the text typed into other.
    EXPECT_EQ(recorder.calls.count(QStringLiteral("change:x")), 1);

    // A delegate that refuses keeps the field from editing.
    recorder.allowEditing = false;
    // The other field gives up the focus first, so the refusal below comes down to the delegate's
    // answer.
    other.textField()->resignFirstResponder();
    EXPECT_FALSE(bar.textField()->becomeFirstResponder());

    // Without a delegate nothing is forwarded and editing is allowed.
    TLSearchBar lone(os::Rect(0, 0, 300, 36));
    // No delegate counts as permission; the typing, return and resigning after it must also get by
    // without one.
    EXPECT_TRUE(lone.textField()->becomeFirstResponder());
    lone.textField()->insertText(QStringLiteral("x"));
    lone.textField()->pressReturn();
    lone.textField()->resignFirstResponder();
}

TEST_F(EnterTest, SearchBarIsBuiltForItsFrame) {
    // The size the middle bar shrinks to in search mode, 305 by 36.
    TLSearchBar bar(os::Rect(0, 0, 305, 36));
    expectFrame(bar.backgroundView()->frame(), os::Rect(0, 0, 305, 36));
    // The 16-point icon is centred in the height: (36 - 16) / 2 = 10.
    expectFrame(bar.searchImageView()->frame(), os::Rect(10, 10, 16, 16));
    EXPECT_EQ(bar.searchImageView()->image().name(), TLSearchBar::kSearchIconName);
    // The name alone does not show that a picture was found, so the image itself is checked too.
    EXPECT_FALSE(bar.searchImageView()->image().isNull());
    // The field starts 10 points after the icon, 10 + 16 + 10 = 36, and takes the rest of the
    // width: 305 - 36 = 269.
    expectFrame(bar.textField()->frame(), os::Rect(36, 0, 269, 36));
    EXPECT_EQ(bar.textField()->returnKeyType(), os::ReturnKeyType::Search);
    EXPECT_EQ(bar.textField()->textColor(), os::rgb(43, 51, 59));
    EXPECT_DOUBLE_EQ(os::pointSize(bar.font()), 15);
    EXPECT_NE(bar.textField()->rightView(), nullptr);
    bar.setPlaceholder(QStringLiteral("hint"));
    EXPECT_EQ(bar.placeholder(), QStringLiteral("hint"));
    // The bar hands its placeholder on to the field, which is where it gets drawn.
    EXPECT_EQ(bar.textField()->placeholder(), QStringLiteral("hint"));

    // The default constructor builds the same parts at zero size.
    TLSearchBar empty;
    // The parts must exist even with no frame given, so that callers can use them without a null
    // check.
    EXPECT_NE(empty.textField(), nullptr);
    EXPECT_NE(empty.backgroundView(), nullptr);
    EXPECT_EQ(empty.backgroundView()->frame().width(), 0);
}

}  // namespace
