// The plan chooser: the first plan chosen and shown, prices, the struck
// price of a discounted course set, the overview lines per plan, wrapping
// plan buttons and the presenter's two blocks.
#include "Controllers/Common/TLCJoinView.h"
#include "Models/TLVipLevelData.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/TableViewCell.h"
#include "tests/Controllers/Order/order_test_support.h"

namespace {

// Drives the plan chooser, partly through the shared presenter and partly as a bare view, and
// reads back its buttons, prices and table rows. Displaying plans chooses the first one; tapping
// another plan's button moves the choice, and prices, button colours and overview lines follow it.
// Confirm hides the panel and hands the chosen plan to the callback, while cancel hides it and
// calls nothing. In the table, section 1 holds the plan buttons and section 2 the overview lines,
// and the tests depend on these numbers.
const QColor kOrange = os::rgb(255, 114, 0);

// The plan yields just two overview lines, validity and task count: it has VIP level "0" and
// leaves services and learning mode at their defaults. The expiry record is made anew on each
// call, so a test can change one plan's validity without touching another's.
std::shared_ptr<TLCProjectData> makePlan(const QString& title, const QString& price) {
    auto plan = std::make_shared<TLCProjectData>();
    plan->title = title;
    plan->price = price;
    plan->originPrice = QStringLiteral("199.00");
    plan->isFree = QStringLiteral("0");
    plan->publishedTaskNum = QStringLiteral("12");
    plan->vipLevelId = QStringLiteral("0");
    plan->learningExpiryDate = std::make_shared<TLExpiryDateData>();
    plan->learningExpiryDate->expiryMode = TLExpiryDateData::ExpiryModeForever;
    return plan;
}

// The discount counts out of ten: "8" is eighty percent of the price and "10" the full price.
std::shared_ptr<TLCourseInfoData> courseSetWithDiscount(const QString& discount) {
    auto info = std::make_shared<TLCourseInfoData>();
    info->title = QStringLiteral("零基础学摄影");
    info->discount = discount;
    return info;
}

class PlanChooser : public toolstest::ToolsTest {
protected:
    // The presenter is shared between tests, so a panel left open by a failed check would still be
    // up in the next one. It is dismissed before the base class takes the rest down.
    void TearDown() override {
        TLModelPresentViewManager::presenter().dismiss(false);
        ToolsTest::TearDown();
    }
    static TLCJoinView* panel() { return qobject_cast<TLCJoinView*>(TLModelPresentViewManager::presenter().panel()); }
    // A button carries the tag base plus its plan's index; renumbering the buttons in the view
    // breaks this lookup.
    static os::Button* planButton(TLCJoinView* view, int index) {
        return qobject_cast<os::Button*>(view->projectsList()->viewWithTag(TLCJoinView::kProjectButtonTagBase + index));
    }
    // The overview rows as the table shows them.
    static QStringList overviewRows(TLCJoinView* view) {
        QStringList rows;
        os::TableView* table = view->containerView();
        table->layoutIfNeeded();
        for (int row = 0; row < table->numberOfRowsInSection(2); ++row) {
            os::TableViewCell* cell = table->cellForRowAtIndexPath(os::IndexPath::forRow(row, 2));
            // A row without a cell keeps its place in the list, so a failed comparison shows which
            // line was off screen.
            rows.append(cell ? cell->textLabel()->text() : QStringLiteral("<off screen>"));
        }
        return rows;
    }
};

TEST_F(PlanChooser, TheFirstPlanIsChosenOrangeAndShown) {
    auto first = makePlan(QStringLiteral("标准班"), QStringLiteral("99.00"));
    auto second = makePlan(QStringLiteral("免费体验班"), QStringLiteral("0.00"));
    second->isFree = QStringLiteral("1");
    std::shared_ptr<TLCProjectData> chosen;
    bool called = false;
    TLModelPresentViewManager::modelPresentCourseJoinViewWithProjects(
        {first, second}, courseSetWithDiscount(QStringLiteral("10")), [&](std::shared_ptr<TLCProjectData> plan) {
            called = true;
            chosen = std::move(plan);
        });
    TLCJoinView* view = panel();
    ASSERT_NE(view, nullptr);
    const os::Rect screen = os::Screen::main().bounds();
    // The panel is 536 high, or as high as the screen if that is less: a screen of 667 gives 536,
    // one of 480 gives 480.
    EXPECT_EQ(view->frame().height(), std::floor(std::min(screen.height(), 536.0)));
    EXPECT_EQ(view->frame().width(), screen.width());
    EXPECT_EQ(view->containerView()->numberOfSections(), 4);
    EXPECT_EQ(view->selectedProject(), first);
    EXPECT_EQ(view->previousSelected(), planButton(view, 0));
    EXPECT_EQ(planButton(view, 0)->backgroundColor(), kOrange);
    EXPECT_EQ(planButton(view, 0)->currentTitleColor(), os::white());
    EXPECT_EQ(planButton(view, 1)->backgroundColor(), os::rgb(246, 246, 246));
    EXPECT_EQ(planButton(view, 1)->currentTitleColor(), os::rgb(43, 51, 59));
    EXPECT_EQ(view->projectPrice()->text(), QStringLiteral("￥ 99.00"));
    EXPECT_EQ(view->projectPrice()->attributedText().attributesAt(0).font, os::systemFont(15));
    // In "￥ 99.00" index 0 is the sign, in the 15 point font, and index 2 the first digit after
    // the space, in red.
    EXPECT_EQ(view->projectPrice()->attributedText().attributesAt(2).foregroundColor, os::rgb(253, 72, 82));
    // A discount of 10 is no discount.
    EXPECT_TRUE(view->originPrice()->isHidden());
    EXPECT_TRUE(view->discountTag()->isHidden());

    // Another plan: the old button turns back, the new one is chosen.
    ASSERT_NE(os::synth::tap(planButton(view, 1)), nullptr);
    EXPECT_EQ(view->selectedProject(), second);
    EXPECT_EQ(planButton(view, 0)->backgroundColor(), os::rgb(246, 246, 246));
    EXPECT_EQ(planButton(view, 1)->backgroundColor(), kOrange);
    EXPECT_EQ(view->projectPrice()->text(), QStringLiteral("免费"));
    EXPECT_EQ(view->projectPrice()->attributedText().attributesAt(0).foregroundColor, kOrange);
    // Tapping the chosen plan again keeps it.
    os::synth::tap(planButton(view, 1));
    EXPECT_EQ(view->selectedProject(), second);
    EXPECT_EQ(planButton(view, 1)->backgroundColor(), kOrange);

    // "确认" hides the panel and then hands the plan over.
    ASSERT_NE(os::synth::tap(view->confirmButton()), nullptr);
    // The panel is hidden first, so the callback may run later than the tap and has to be waited
    // for.
    ASSERT_TRUE(tltest::waitUntil([&] { return called; }, 10000));
    EXPECT_EQ(chosen, second);
    EXPECT_FALSE(TLModelPresentViewManager::presenter().isPresented());
}

TEST_F(PlanChooser, CancelHidesThePanelAndHandsNothingOver) {
    bool called = false;
    TLModelPresentViewManager::modelPresentCourseJoinViewWithProjects(
        {makePlan(QStringLiteral("标准班"), QStringLiteral("9"))}, nullptr,
        [&](std::shared_ptr<TLCProjectData>) { called = true; });
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->cancelButton()->currentTitle(), QStringLiteral("取消"));
    os::synth::tap(panel()->cancelButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return TLModelPresentViewManager::presenter().panel() == nullptr; }, 10000));
    // A panel that is gone does not prove the callback stays silent; settling gives a late call
    // the time to show itself.
    toolstest::settle();
    EXPECT_FALSE(called);
}

TEST_F(PlanChooser, TheStruckPriceFollowsTheCourseSetsDiscount) {
    struct Row {
        const char* name;
        const char* discount;  // null: no course set
        bool struck;
    };
    // 8 and 8.5 are real reductions. 10 is the full price, and an empty text, "0" or a missing
    // course set counts as no campaign.
    const Row rows[] = {{"8", "8", true}, {"8.5", "8.5", true}, {"10", "10", false},
                        {"none", "", false}, {"no campaign", "0", false}, {"no course set", nullptr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TLCJoinView view(os::Rect(0, 0, 375, 536));
        view.displayProjects({makePlan(QStringLiteral("标准班"), QStringLiteral("99"))},
                             row.discount ? courseSetWithDiscount(QString::fromUtf8(row.discount)) : nullptr);
        EXPECT_EQ(!view.originPrice()->isHidden(), row.struck);
        EXPECT_EQ(!view.discountTag()->isHidden(), row.struck);
        if (row.struck) {
            const os::AttributedString struck = view.originPrice()->attributedText();
            // The struck text is the plan's originPrice after a plain ¥, while the price label
            // uses the full-width ￥ and a space; the two signs are different characters and do not
            // compare equal.
            EXPECT_EQ(struck.string(), QStringLiteral("¥199.00"));
            EXPECT_EQ(struck.attributesAt(0).strikethroughColor, os::rgb(189, 194, 198));
        }
    }
}

TEST_F(PlanChooser, OverviewLinesFollowThePlansFields) {
    // The VIP line names the plan's level by looking up its id in these levels: "2" gives 黄金. They
    // must be set before the second plan is shown.
    TLConfig::sharedConfig()->setVipLevels({[] {
        auto level = std::make_shared<TLVipLevelData>();
        level->vipLevelIdentifier = QStringLiteral("2");
        level->name = QStringLiteral("黄金");
        return level;
    }()});
    auto plain = makePlan(QStringLiteral("标准班"), QStringLiteral("99"));
    auto full = makePlan(QStringLiteral("VIP 班"), QStringLiteral("299"));
    for (const QString& name : {QStringLiteral("答疑"), QStringLiteral("作业批改")}) {
        auto service = std::make_shared<TLPServiceData>();
        service->fullName = name;
        full->services.append(service);
    }
    full->learnMode = TLCProjectData::LearnModeLock;
    full->learningExpiryDate->expiryMode = TLExpiryDateData::ExpiryModeDays;
    full->learningExpiryDate->expiryDays = QStringLiteral("365");
    full->vipLevelId = QStringLiteral("2");
    auto freeMode = makePlan(QStringLiteral("自学班"), QStringLiteral("9"));
    freeMode->learnMode = TLCProjectData::LearnModeFree;
    freeMode->learningExpiryDate->expiryMode = TLExpiryDateData::ExpiryModeUnknown;

    TLCJoinView view(os::Rect(0, 0, 375, 536));
    view.displayProjects({plain, full, freeMode}, courseSetWithDiscount(QStringLiteral("10")));
    // Without services, a set learning mode or a VIP level, those lines are left out rather than
    // shown empty.
    EXPECT_EQ(view.currentProjectInfos(), (QStringList{QStringLiteral("有效期: 永久有效"),
                                                       QStringLiteral("学习任务: 12个")}));
    EXPECT_EQ(overviewRows(&view), view.currentProjectInfos());

    view.projectButtonAction(planButton(&view, 1));
    EXPECT_EQ(view.currentProjectInfos(),
              (QStringList{QStringLiteral("承诺服务: 答疑、作业批改"), QStringLiteral("学习方式: 解锁式学习"),
                           QStringLiteral("有效期: 365天"), QStringLiteral("学习任务: 12个"),
                           QStringLiteral("黄金会员免费加入")}));
    const QStringList shown = overviewRows(&view);
    // The list of infos and the table must change together; a choice that updates one without
    // reloading the other fails here.
    EXPECT_EQ(shown, view.currentProjectInfos());
    // The VIP line is last, in orange; the others grey.
    os::TableView* table = view.containerView();
    // Row 4 is the last of five: services, learning mode, validity, tasks, VIP. A new line above
    // it would move this index.
    EXPECT_EQ(table->cellForRowAtIndexPath(os::IndexPath::forRow(4, 2))->textLabel()->textColor(), kOrange);
    EXPECT_EQ(table->cellForRowAtIndexPath(os::IndexPath::forRow(0, 2))->textLabel()->textColor(),
              os::rgb(113, 119, 125));

    // A validity mode outside the four shows the caption with no value.
    view.projectButtonAction(planButton(&view, 2));
    EXPECT_EQ(view.currentProjectInfos(), (QStringList{QStringLiteral("学习方式: 自由式学习"),
                                                       QStringLiteral("有效期: "), QStringLiteral("学习任务: 12个")}));
}

TEST_F(PlanChooser, ValidityTexts) {
    auto data = std::make_shared<TLExpiryDateData>();
    // Written as local time without an offset, so the day read back does not depend on the time
    // zone.
    const QString start = QDateTime(QDate(2027, 1, 2), QTime(9, 0)).toString(Qt::ISODate);
    const QString end = QDateTime(QDate(2027, 12, 31), QTime(9, 0)).toString(Qt::ISODate);
    data->expiryStartDate = start;
    data->expiryEndDate = end;
    data->expiryDays = QStringLiteral("30");
    // Both dates and the day count are filled in for all the rows, so the mode alone decides which
    // are used: the end date mode ignores the start date.
    const std::pair<unsigned, QString> rows[] = {
        {TLExpiryDateData::ExpiryModeForever, QStringLiteral("永久有效")},
        {TLExpiryDateData::ExpiryModeDate, QStringLiteral("2027-01-02 至 2027-12-31")},
        {TLExpiryDateData::ExpiryModeDays, QStringLiteral("30天")},
        {TLExpiryDateData::ExpiryModeEndDate, QStringLiteral("2027-12-31 截止")},
        {TLExpiryDateData::ExpiryModeUnknown, QString()},
    };
    for (const auto& [mode, text] : rows) {
        data->expiryMode = mode;
        EXPECT_EQ(TLCJoinView::learningExpiryDateWithData(data), text) << mode;
    }
    // A null record is accepted and gives empty text; QString compares null and empty as equal.
    EXPECT_EQ(TLCJoinView::learningExpiryDateWithData(nullptr), QString());
}

TEST_F(PlanChooser, WrappingPlansGrowTheRowAndAnEmptyListConfirmsNothing) {
    TLCJoinView one(os::Rect(0, 0, 375, 536));
    one.displayProjects({makePlan(QStringLiteral("标准班"), QStringLiteral("9"))}, nullptr);
    QList<std::shared_ptr<TLCProjectData>> many;
    // Eight titles of this length are more than one line of a 375 wide view can hold, which forces
    // the list to wrap.
    for (int i = 0; i < 8; ++i)
        many.append(makePlan(QStringLiteral("周末精品提高班第%1期").arg(i + 1), QStringLiteral("9")));
    many[3]->isHot = true;
    TLCJoinView wrapped(os::Rect(0, 0, 375, 536));
    wrapped.displayProjects(many, nullptr);
    const double grown = wrapped.projectsList()->frame().height();
    EXPECT_GT(grown, one.projectsList()->frame().height());
    // The list's frame, the height computed for its width and the table row must all agree, or the
    // lower buttons would not fit their row.
    EXPECT_EQ(grown, wrapped.projectsList()->heightForWidth(wrapped.projectsList()->frame().width()));
    EXPECT_EQ(wrapped.containerView()->rectForRowAtIndexPath(os::IndexPath::forRow(0, 1)).height(), grown);
    // Buttons on more than one line, none beyond the list's width.
    double firstY = planButton(&wrapped, 0)->frame().y();
    double lastY = planButton(&wrapped, 7)->frame().y();
    EXPECT_GT(lastY, firstY);
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(planButton(&wrapped, i)->frame().maxX(), wrapped.projectsList()->frame().width());
    // The plan marked hot, at index 3, has an extra view with tag 9 on its button.
    EXPECT_NE(planButton(&wrapped, 3)->viewWithTag(9), nullptr);

    TLCJoinView empty(os::Rect(0, 0, 375, 536));
    empty.displayProjects({}, nullptr);
    EXPECT_TRUE(empty.projectsList()->items().isEmpty());
    EXPECT_TRUE(empty.currentProjectInfos().isEmpty());
    bool confirmed = false;
    // Starts as a real plan, so the null found at the end must have come from the callback.
    std::shared_ptr<TLCProjectData> handed = makePlan(QStringLiteral("x"), QStringLiteral("1"));
    empty.setConfirmAction([&](std::shared_ptr<TLCProjectData> plan) {
        confirmed = true;
        handed = std::move(plan);
    });
    // With no plans nothing is chosen, yet confirm still calls the action and passes null. Whoever
    // sets the action must be ready for that.
    empty.confirmTapped();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(handed, nullptr);
}

}  // namespace
