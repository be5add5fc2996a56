/*
 * Exercises a picker with scrolling columns, first alone in a view and then as the input view of
 * text fields. The fixture's delegate writes reported choices to a list, which separates silent
 * selection from code from selection by gesture. Synthetic pans and taps drive the columns, while
 * animations are off so that rows settle at once. The text field tests move the first responder
 * and check that host window, keyboard frame and notifications agree.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/InputAccessoryBar.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Keyboard.h"
#include "os/ui/PickerView.h"
#include "os/ui/TextField.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace os;

namespace {

const QStringList kGrades{QStringLiteral("一年级"), QStringLiteral("二年级"), QStringLiteral("三年级"),
                          QStringLiteral("四年级"), QStringLiteral("五年级"), QStringLiteral("六年级")};
const QStringList kTerms{QStringLiteral("上册"), QStringLiteral("下册")};

struct PickerTest : ::testing::Test {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope animations{false};
    View root{Rect(0, 0, 375, 667)};
    // Belongs to root at first and to a text field once set as its input view. It dangles after
    // that field deletes the view.
    PickerView* picker = nullptr;
    std::vector<std::pair<int, int>> selected;  // (row, component) as reported
    void SetUp() override {
        // With rows 36 high, a height of 216 puts the selection band at (216 - 36) / 2 = 90.
        picker = new PickerView(Rect(0, 300, 375, 216));
        root.addSubview(picker);
        picker->setColumns({kGrades, kTerms});
        picker->delegate().didSelectRow = [this](int row, int component) { selected.emplace_back(row, component); };
        picker->layoutIfNeeded();
    }
    // The middle of a row as it is drawn now, in the column's coordinates.
    Point rowCentre(int row, int component) const {
        // rectForRow answers in the picker's coordinates. Only x is shifted, because the columns
        // start at the picker's top: row 1 of the first column has its middle at 96.25 - 8 = 88.25
        // across and 126 + 18 = 144 down.
        const Rect r = picker->rectForRow(row, component);
        const View* column = picker->columnView(component);
        return {r.midX() - column->frame().x(), r.midY()};
    }
};

// Records the notifications of one name while it lives.
struct Recorder {
    // The observer holds this, so a Recorder must stay where it was built, and the destructor has
    // to unregister it.
    explicit Recorder(const QString& name) {
        token =
            NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) { seen.push_back(n); });
    }
    ~Recorder() { NotificationCenter::defaultCenter().removeObserver(token); }
    // A missing notification makes at throw, while a missing key gives an empty rectangle.
    QRectF frame(size_t index, const QString& key) const { return seen.at(index).userInfo.value(key).toRectF(); }
    std::vector<Notification> seen;
    NotificationCenter::Token token;
};

}  // namespace

TEST_F(PickerTest, ColumnsComeFromTheDataSource) {
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 6);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(2), 0);
    EXPECT_EQ(picker->titleForRow(2, 0), QStringLiteral("三年级"));
    EXPECT_EQ(picker->titleForRow(1, 1), QStringLiteral("下册"));
    // Two columns share the width less the margins and the gap between them.
    EXPECT_EQ(picker->columnView(0)->frame(), Rect(8, 0, 176.5, 216));
    // A column is (375 - 2 * 8 - 6) / 2 = 176.5 wide, so the second starts at 8 + 176.5 + 6 =
    // 190.5.
    EXPECT_EQ(picker->columnView(1)->frame(), Rect(190.5, 0, 176.5, 216));
    EXPECT_EQ(picker->selectionBandRect(), Rect(8, 90, 359, 36));
    for (int component : {0, 1}) {
        EXPECT_EQ(picker->selectedRowInComponent(component), 0);
        EXPECT_EQ(picker->rectForRow(0, component).y(), 90) << "the selected row sits in the band";
        EXPECT_EQ(picker->rectForRow(1, component).y(), 126);
    }

    // Widths and row heights of the delegate's; columns of their own
    // widths stand together in the middle.
    picker->delegate().widthForComponent = [](int component) { return component == 0 ? 100.0 : 60.0; };
    // Rows of 40 move the band to (216 - 40) / 2 = 88, so row 1 is expected at 128.
    picker->delegate().rowHeightForComponent = [](int) { return 40.0; };
    picker->setDataSource({[] { return 3; }, [](int component) { return component == 2 ? 0 : 4; }});
    picker->layoutIfNeeded();
    EXPECT_EQ(picker->numberOfComponents(), 3);
    // The widths 100, 60 and 60 with two gaps of 6 make 232, so the group starts at (375 - 232) /
    // 2 = 71.5.
    EXPECT_EQ(picker->columnView(0)->frame(), Rect(71.5, 0, 100, 216));
    EXPECT_EQ(picker->columnView(1)->frame(), Rect(177.5, 0, 60, 216));
    EXPECT_EQ(picker->columnView(2)->frame(), Rect(243.5, 0, 60, 216));
    EXPECT_EQ(picker->rectForRow(1, 0), Rect(71.5, 128, 100, 40));
    EXPECT_EQ(picker->selectedRowInComponent(2), -1) << "a column without rows has no selection";
    EXPECT_EQ(picker->selectedRowInComponent(3), -1);

    picker->setColumns({kTerms});
    EXPECT_EQ(picker->numberOfComponents(), 1);
    EXPECT_EQ(picker->columnView(1), nullptr);
    EXPECT_TRUE(selected.empty());
}

TEST_F(PickerTest, RowsSelectedFromCodeComeIntoTheBandSilently) {
    // The cases run in order on one picker: the accepted ones leave column 0 on row 5, and the
    // refused ones must keep it there. Rows 6 and -1 and component 2 each lie one step outside the
    // range.
    struct Case {
        int row, component;
        bool taken;
    } cases[] = {{3, 0, true}, {5, 0, true}, {1, 1, true}, {6, 0, false}, {-1, 0, false}, {0, 2, false}};
    for (const Case& c : cases) {
        const int before = picker->selectedRowInComponent(0);
        EXPECT_EQ(picker->selectRow(c.row, c.component), c.taken) << c.row << " " << c.component;
        if (c.taken) {
            EXPECT_EQ(picker->selectedRowInComponent(c.component), c.row);
            EXPECT_EQ(picker->rectForRow(c.row, c.component).y(), 90);
        } else {
            EXPECT_EQ(picker->selectedRowInComponent(0), before);
        }
    }
    EXPECT_TRUE(selected.empty());

    // Animated, the row is drawn on its way down from five rows above and
    // settles in the band.
    AnimationsEnabledScope on(true);
    // Row 5 is in the band, so row 0 starts at 90 - 5 * 36 = -90 and travels down to 90.
    picker->selectRow(0, 0, true);
    // The selection changes at once; only the drawing lags behind.
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    clock.advanceSeconds(0.1);
    EXPECT_GT(picker->rectForRow(0, 0).y(), 90 - 5 * 36);
    EXPECT_LT(picker->rectForRow(0, 0).y(), 90);
    clock.advanceSeconds(0.3);
    EXPECT_EQ(picker->rectForRow(0, 0).y(), 90);
    EXPECT_TRUE(selected.empty());
}

TEST_F(PickerTest, DragsAndTapsSelectRowsAndReportThem) {
    using Gesture = std::function<void(PickerTest&)>;
    // Starts at 108, the middle of the band, and moves by dy. A negative dy brings later rows up
    // into the band.
    const auto drag = [](int component, double dy) -> Gesture {
        return [component, dy](PickerTest& t) {
            View* column = t.picker->columnView(component);
            synth::pan(column, Point{80, 108}, Point{80, 108 + dy}, 8);
        };
    };
    // The row's place is worked out when the gesture runs, after the case has scrolled to its
    // start row. Computed while the table is built, it would be stale.
    const auto tapRow = [](int row, int component) -> Gesture {
        return [row, component](PickerTest& t) {
            synth::tap(t.picker->columnView(component), t.rowCentre(row, component));
        };
    };
    // With rows of 36, 50 points up are 1.39 rows and settle on row 1, and 88 down from row 4
    // reach 1.56 and settle on row 2. Drags of 400 stop at the last or first row. An empty reports
    // list means that the row stayed and nothing was reported.
    struct Case {
        const char* name;
        int startRow;
        Gesture gesture;
        int component;
        int expectedRow;
        std::vector<std::pair<int, int>> reports;
    } cases[] = {
        {"two rows up", 0, drag(0, -72), 0, 2, {{2, 0}}},
        {"a row and a bit up settles on the nearest", 0, drag(0, -50), 0, 1, {{1, 0}}},
        {"two and a half rows down", 4, drag(0, 88), 0, 2, {{2, 0}}},
        {"past the last row", 3, drag(0, -400), 0, 5, {{5, 0}}},
        {"past the first row", 2, drag(0, 400), 0, 0, {{0, 0}}},
        {"less than a tap's slop", 2, drag(0, -8), 0, 2, {}},
        {"back where it began", 2, drag(0, -5), 0, 2, {}},
        {"the other column", 0, drag(1, -36), 1, 1, {{1, 1}}},
        {"a tap below the band", 1, tapRow(2, 0), 0, 2, {{2, 0}}},
        {"a tap two rows above", 3, tapRow(1, 0), 0, 1, {{1, 0}}},
        {"a tap on the band", 3, tapRow(3, 0), 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the other column back to row 0, which the last check relies on; 1 - component works
        // because there are two columns.
        picker->selectRow(0, 1 - c.component);
        ASSERT_TRUE(picker->selectRow(c.startRow, c.component));
        selected.clear();
        c.gesture(*this);
        EXPECT_EQ(picker->selectedRowInComponent(c.component), c.expectedRow);
        EXPECT_EQ(picker->rectForRow(c.expectedRow, c.component).y(), 90) << "it settles in the band";
        EXPECT_EQ(selected, c.reports);
        EXPECT_EQ(picker->selectedRowInComponent(1 - c.component), 0) << "the other column stays";
    }
}

TEST_F(PickerTest, ALaterColumnReloadsWithTheChoiceOfAnEarlierOne) {
    // Cities by province: the second column follows the first.
    const QList<QStringList> cities{{QStringLiteral("杭州"), QStringLiteral("宁波"), QStringLiteral("温州")},
                                    {QStringLiteral("南京")}};
    // Count and titles of column 1 follow the selected row of column 0 when asked, so a change
    // there needs a reload but no new data source.
    picker->setDataSource(
        {[] { return 2; },
         [&](int component) { return component == 0 ? 2 : int(cities[picker->selectedRowInComponent(0)].size()); }});
    picker->delegate().titleForRow = [&](int row, int component) {
        return component == 0 ? QString::number(row) : cities[picker->selectedRowInComponent(0)][row];
    };
    picker->delegate().didSelectRow = [&](int row, int component) {
        selected.emplace_back(row, component);
        if (component == 0)
            picker->reloadComponent(1);
    };
    picker->reloadAllComponents();
    // Row 2 exists only for the first province, so switching to the second leaves this selection
    // out of range.
    picker->selectRow(2, 1);
    EXPECT_EQ(picker->titleForRow(2, 1), QStringLiteral("温州"));

    synth::tap(picker->columnView(0), rowCentre(1, 0));
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0) << "the selection is pulled into the rows there are";
    EXPECT_EQ(picker->titleForRow(0, 1), QStringLiteral("南京"));
    // Pulling column 1 back from row 2 to row 0 is not reported; the single entry is the tap.
    EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(PickerTest, ATextFieldShowsItsPickerInPlaceOfTheKeyboard) {
    Recorder shown(Keyboard::willShowNotification);
    Recorder hidden(Keyboard::willHideNotification);
    auto field = std::make_unique<TextField>(Rect(20, 100, 200, 30));
    // The unique_ptr keeps ownership, so the field has to be destroyed before root.
    root.addSubview(field.get());
    // The picker leaves root so that the field can take it over. Its frame is cleared next, so the
    // size seen later cannot come from the fixture.
    picker->removeFromSuperview();
    picker->setFrame({});
    picker->delegate().didSelectRow = [&](int row, int) { field->setText(kGrades[row]); };
    auto* bar = new InputAccessoryBar;
    bar->setTitle(QStringLiteral("选择年级"));
    int done = 0;
    bar->setDoneHandler([&] { ++done; });
    field->setInputView(picker);
    field->setInputAccessoryView(bar);
    EXPECT_EQ(bar->cancelTitle(), QStringLiteral("取消"));
    EXPECT_EQ(bar->doneTitle(), QStringLiteral("完成"));
    EXPECT_EQ(InputViewHost::window(), nullptr) << "nothing shows until the field edits";

    // Editing: the bar and the picker stand at the bottom of the screen,
    // and the keyboard's notifications give their frame.
    const Rect expected(0, 667 - 44 - 216, 375, 44 + 216);
    // The expected rectangle starts at 667 - 44 - 216 = 407 and is 260 high, with the bar above
    // the picker.
    ASSERT_TRUE(field->becomeFirstResponder());
    Window* host = InputViewHost::window();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->hidden());
    EXPECT_EQ(host->frame(), expected);
    EXPECT_EQ(host->windowLevel(), InputViewHost::kWindowLevel);
    EXPECT_EQ(InputViewHost::owner(), field.get());
    EXPECT_EQ(picker->window(), host);
    EXPECT_EQ(bar->window(), host);
    EXPECT_EQ(bar->frame(), Rect(0, 0, 375, 44));
    EXPECT_EQ(picker->frame(), Rect(0, 44, 375, 216));
    EXPECT_EQ(Keyboard::frame(), expected);
    ASSERT_EQ(shown.seen.size(), 1u);
    EXPECT_EQ(shown.frame(0, Keyboard::frameEndKey), expected.toQt());
    // The keyboard frame begins one full height lower, at 407 + 260 = 667, just below the screen.
    EXPECT_EQ(shown.frame(0, Keyboard::frameBeginKey), expected.offsetBy(0, expected.height()).toQt());

    // A choice on the picker fills the field; done takes it all down.
    picker->layoutIfNeeded();
    // 72 points up are two rows, from row 0 to row 2.
    synth::pan(picker->columnView(0), Point{80, 108}, Point{80, 36}, 8);
    EXPECT_EQ(field->text(), QStringLiteral("三年级"));
    EXPECT_TRUE(field->isEditing());
    synth::tap(bar->doneButton());
    // The handler only counts, so the editing ends without any help from it.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(InputViewHost::window(), nullptr);
    EXPECT_TRUE(host->hidden());
    ASSERT_EQ(hidden.seen.size(), 1u);
    EXPECT_EQ(hidden.frame(0, Keyboard::frameBeginKey), expected.toQt());
    EXPECT_EQ(picker->superview(), nullptr) << "the views stay the field's";
    EXPECT_EQ(field->inputView(), picker);
    EXPECT_EQ(Keyboard::frame().height(), 258) << "the system keyboard's frame is back";
    tltest::drainEvents();

    // Cancel ends the editing too; the picker comes back where it was.
    int cancelled = 0;
    bar->setCancelHandler([&] { ++cancelled; });
    ASSERT_TRUE(field->becomeFirstResponder());
    // The row chosen in the first round survives the picker being taken down and shown again.
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    synth::tap(bar->cancelButton());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(shown.seen.size(), 2u);
    EXPECT_EQ(hidden.seen.size(), 2u);

    // The field goes, and its views with it.
    QPointer<View> pickerLeft(picker);
    QPointer<View> barLeft(bar);
    // The views are out of the window by now, so it is the field that deletes them. The pointers
    // are read before events are drained, so the deletion must happen at once.
    field.reset();
    EXPECT_TRUE(pickerLeft.isNull());
    EXPECT_TRUE(barLeft.isNull());
    tltest::drainEvents();
}

TEST_F(PickerTest, TheFirstResponderMovingSwapsTheInputViews) {
    Recorder shown(Keyboard::willShowNotification);
    Recorder hidden(Keyboard::willHideNotification);
    TextField plain(Rect(20, 100, 200, 30));
    TextField withPicker(Rect(20, 150, 200, 30));
    TextField withBarOnly(Rect(20, 200, 200, 30));
    picker->removeFromSuperview();
    picker->setFrame({});
    withPicker.setInputView(picker);
    auto* bar = new InputAccessoryBar;
    withBarOnly.setInputAccessoryView(bar);

    // Keyboard heights: the system keyboard's, the picker's, the bar's on
    // the system keyboard's place.
    struct Step {
        TextField* field;
        View* shownView;  // the view shown at the bottom, null for the system keyboard
        // Measured from the bottom of a screen 667 high: 258 starts at 409, 216 at 451, and 258 +
        // 44 = 302 at 365.
        double keyboardHeight;
        // The host window's own frame. For a bar alone it covers just those 44 points, though the
        // keyboard height also counts the system keyboard's place below.
        Rect layer;
    } steps[] = {
        {&plain, nullptr, 258, {}},
        {&withPicker, picker, 216, {0, 451, 375, 216}},
        {&withBarOnly, bar, 258 + 44, {0, 365, 375, 44}},
        {&withPicker, picker, 216, {0, 451, 375, 216}},
        {&plain, nullptr, 258, {}},
    };
    // The last two steps return to earlier fields, so input views must survive being taken down
    // and shown again.
    for (const Step& s : steps) {
        ASSERT_TRUE(s.field->becomeFirstResponder());
        EXPECT_EQ(Keyboard::firstResponder(), s.field);
        EXPECT_EQ(Keyboard::frame(), Rect(0, 667 - s.keyboardHeight, 375, s.keyboardHeight));
        EXPECT_EQ(InputViewHost::frame(), s.layer);
        if (s.shownView) {
            ASSERT_NE(InputViewHost::window(), nullptr);
            EXPECT_EQ(s.shownView->window(), InputViewHost::window());
            EXPECT_EQ(InputViewHost::owner(), s.field);
        } else {
            EXPECT_EQ(InputViewHost::window(), nullptr);
        }
        // Only the shown input's views are up.
        EXPECT_EQ(picker->superview() != nullptr, s.shownView == picker);
        // Comparing truth values catches a view left behind as well as a missing one.
        EXPECT_EQ(bar->superview() != nullptr, s.shownView == bar);
    }
    EXPECT_EQ(shown.seen.size(), 1u) << "the keyboard stays up while the first responder moves";
    EXPECT_TRUE(hidden.seen.empty());
    // The plain field edits last, so the hide reports its 258 and not the height of an earlier
    // step.
    ASSERT_TRUE(plain.resignFirstResponder());
    ASSERT_EQ(hidden.seen.size(), 1u);
    EXPECT_EQ(hidden.frame(0, Keyboard::frameBeginKey).height(), 258);

    // The bar alone: the notifications give the bar and the keyboard's place.
    ASSERT_TRUE(withBarOnly.becomeFirstResponder());
    ASSERT_EQ(shown.seen.size(), 2u);
    EXPECT_EQ(shown.frame(1, Keyboard::frameEndKey), QRectF(0, 365, 375, 302));
    ASSERT_TRUE(withBarOnly.resignFirstResponder());
    ASSERT_EQ(hidden.seen.size(), 2u);
    EXPECT_EQ(hidden.frame(1, Keyboard::frameBeginKey), QRectF(0, 365, 375, 302));
    EXPECT_EQ(bar->superview(), nullptr);

    // Views set while the field edits show at once; a replaced one is deleted.
    ASSERT_TRUE(withPicker.becomeFirstResponder());
    QPointer<View> old(picker);
    auto* other = new PickerView;
    withPicker.setInputView(other);
    // Read before events are drained, so the old picker must be deleted inside setInputView. The
    // fixture's picker pointer may not be used after this.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(other->window(), InputViewHost::window());
    // This field has no bar and its picker replaces the system keyboard, so both frames cover the
    // same area.
    EXPECT_EQ(Keyboard::frame(), InputViewHost::frame());
    // Clearing the view brings the system keyboard back without ending the edit, so the field can
    // still resign below.
    withPicker.setInputView(nullptr);
    EXPECT_EQ(InputViewHost::window(), nullptr);
    EXPECT_EQ(Keyboard::frame().height(), 258);
    ASSERT_TRUE(withPicker.resignFirstResponder());
    tltest::drainEvents();
}
