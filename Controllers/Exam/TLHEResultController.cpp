/*
 * Shows how a homework went: a verdict line and one row per question type with its right and total
 * counts, plus buttons that open the explanations or a new attempt. viewDidLoad() hides the
 * buttons and sends the request; fill() stores the reply, sets verdict and buttons and builds
 * three parallel lists, from which the table then reads its rows by index. The buttons take their
 * ids from the same stored reply. Going back is either a single step or a jump past the pages used
 * for answering.
 */
#include "Controllers/Exam/TLHEResultController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHomeworkResult.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <array>
#include <utility>

namespace {

const QColor kHEResultText = os::rgb(43, 51, 59);
const QColor kHEResultAccent = os::rgb(255, 114, 0);
// Header and button bar are taken off the table's height: 667 - 80 - 60 leaves it 527 points.
constexpr double kHEResultHeaderHeight = 80;
constexpr double kButtonBarHeight = 60;

// The rows' order and titles (determine without "题").
const std::array<std::pair<const char*, const char*>, 7> kRowTypes{{
    {"single_choice", "单选题"},
    {"choice", "多选题"},
    {"fill", "填空题"},
    {"essay", "问答题"},
    {"uncertain_choice", "不定项选择题"},
    {"material", "材料题"},
    {"determine", "判断"},
}};

}  // namespace

// ---- Row --------------------------------------------------------------------------

TLHEResultCell::TLHEResultCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_questionType = new os::Label;
    m_questionType->setTextColor(kHEResultText);
    m_rightLabel = new os::Label;
    m_rightLabel->setTextColor(kHEResultAccent);
    m_rightLabel->setTextAlignment(os::TextAlignment::Right);
    m_totalLabel = new os::Label;
    m_totalLabel->setTextColor(kHEResultText);
    for (os::Label* label : {m_questionType.data(), m_rightLabel.data(), m_totalLabel.data()}) {
        label->setFont(os::systemFont(14));
        contentView()->addSubview(label);
    }
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

void TLHEResultCell::layoutSubviews() {
    // Runs first because the columns below are computed from the content view's size, which the
    // base class lays out.
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double height = contentView()->bounds().height();
    // The columns take a half, a quarter and a quarter, less 15 points at either end. At a width
    // of 375 they start at 15, 187.5 and 281.25, and the last ends at 360. The right count is
    // right-aligned against the total, so the two labels read as one figure.
    m_questionType->setFrame({15, 0, width * 0.5 - 15, height});
    m_rightLabel->setFrame({width * 0.5, 0, width * 0.25, height});
    m_totalLabel->setFrame({width * 0.75, 0, width * 0.25 - 15, height});
}

void TLHEResultCell::questionType(const QString& type, const QString& right, const QString& total) {
    m_questionType->setText(type);
    m_rightLabel->setText(right);
    // The slash belongs to the total's label: with "3" and "5" the row reads 3/5, and only the 3
    // has the accent colour.
    m_totalLabel->setText(QStringLiteral("/%1").arg(total));
}

// ---- Page -------------------------------------------------------------------------

TLHEResultController::TLHEResultController(const QString& lessonId) : m_lessonId(lessonId) {
    setTitle(tr("作业结果"));
    // Replaces the plain step back, because backButtonClick() may have to skip several pages.
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        tr("返回"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { backButtonClick(); }, this));
}

TLHEResultController::~TLHEResultController() {
    // Null when the view was never loaded. Otherwise the table still points to this page and must
    // let go of it first.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLHEResultController::loadView() {
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    root->setBackgroundColor(os::white());
    m_assessLabel = new os::Label(os::Rect(15, 0, 345, kHEResultHeaderHeight));
    m_assessLabel->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    m_assessLabel->setFont(os::systemFont(20));
    m_assessLabel->setTextAlignment(os::TextAlignment::Center);
    m_assessLabel->setNumberOfLines(0);
    root->addSubview(m_assessLabel);
    m_tableView = new os::TableView(os::Rect(0, kHEResultHeaderHeight, 375, 667 - kHEResultHeaderHeight - kButtonBarHeight));
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    // Two buttons of 165 with 15 points before, between and after them fill the 375. They start at
    // y 617, 10 points into the bar, and the flexible top margin keeps them at the bottom when the
    // height changes.
    m_analysisButton = new os::Button(os::Rect(15, 667 - kButtonBarHeight + 10, 165, 40));
    m_analysisButton->setTitle(tr("查看解析"));
    m_analysisButton->addTarget([this](os::Control&) { analysisButtonClick(); }, os::ControlEventTouchUpInside);
    m_againButton = new os::Button(os::Rect(195, 667 - kButtonBarHeight + 10, 165, 40));
    m_againButton->setTitle(tr("重新做题"));
    m_againButton->addTarget([this](os::Control&) { againButtonClick(); }, os::ControlEventTouchUpInside);
    for (os::Button* button : {m_analysisButton.data(), m_againButton.data()}) {
        button->setTitleColor(os::white());
        button->setCornerRadius(4);
        button->setAutoresizingMask(os::AutoresizingFlexibleTopMargin);
        root->addSubview(button);
    }
    setView(root);
}

void TLHEResultController::viewDidLoad() {
    m_assessLabel->setTextColor(kHEResultAccent);
    m_againButton->setBackgroundColor(kHEResultAccent);
    m_analysisButton->setBackgroundColor(os::rgb(255, 170, 0));
    // Both actions need the stored result, so the buttons stay hidden until fill() decides about
    // them. After a failed request they never appear.
    m_againButton->setHidden(true);
    m_analysisButton->setHidden(true);

    // The page may be closed before the reply comes; the block then finds a null pointer and does
    // nothing.
    QPointer<TLHEResultController> self(this);
    TLHomeworkResult::requestHomeworkResultWithLessonId(
        m_lessonId,
        [self](std::shared_ptr<TLHomeworkResult> result) {
            if (self && result) {
                // Has to come before the reload, which takes the row count and texts from the
                // lists built there.
                self->fill(result);
                self->m_tableView->reloadData();
            }
        },
        // The page stays empty; the user learns why.
        [](const os::Error& error) { TLHUDView::sharedInstance()->showError(error); });

    m_tableView->registerClass<TLHEResultCell>(TLHEResultCell::kIdentifier);
    m_tableView->setTableFooterView(new os::View);
    // Set once the cell class is registered. Until the reply is in, the lists are empty and the
    // table shows no rows.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLHEResultController::fill(const std::shared_ptr<TLHomeworkResult>& result) {
    m_resultData = result;
    // While the teacher is still marking, a request for patience replaces the verdict and both
    // buttons stay hidden.
    const bool reviewing = result->status == QLatin1String("reviewing");
    if (reviewing)
        m_assessLabel->setText(tr("请耐心等待老师批阅"));
    m_againButton->setHidden(reviewing);
    m_analysisButton->setHidden(reviewing);
    // Only this status brings a verdict. With a status other than these two the label keeps its
    // text, though the buttons do appear.
    if (result->status == QLatin1String("finished"))
        m_assessLabel->setText(result->isPassed() ? tr("合格") : tr("不合格"));

    QMap<QString, int> totals;
    QMap<QString, int> rights;
    for (const auto& item : result->items) {
        if (!item)
            continue;
        // operator[] starts a missing type at 0. Three single_choice items, two of them right,
        // give a total of 3 and a right count of 2, shown as 2/3.
        totals[item->questionType] += 1;
        if (item->isRight())
            rights[item->questionType] += 1;
    }
    // Emptied first, so that a second call replaces the rows instead of adding to them. The three
    // lists are appended to together below and so keep the same length, which the row lookup
    // relies on.
    m_typeArray.clear();
    m_totalArray.clear();
    m_rightArray.clear();
    m_typeArray.reserve(7);
    m_totalArray.reserve(7);
    m_rightArray.reserve(7);
    // Goes by the fixed table, not by the map, whose order would be that of the keys. A question
    // type that is not in the table gets no row.
    for (const auto& [key, title] : kRowTypes) {
        const int total = totals.value(QString::fromLatin1(key));
        // value() gives 0 for a type that did not occur, and such a type is left out.
        if (total == 0)
            continue;
        // The titles are Chinese and need UTF-8; the keys are plain ASCII, for which Latin-1 is
        // enough.
        m_typeArray << QString::fromUtf8(title);
        m_totalArray << QString::number(total);
        // A type with no right answer has no entry in this map, and value() then yields the 0 to
        // show.
        m_rightArray << QString::number(rights.value(QString::fromLatin1(key)));
    }
}

int TLHEResultController::numberOfRowsInSection(os::TableView*, int) { return int(m_typeArray.size()); }

os::TableViewCell* TLHEResultController::cellForRowAtIndexPath(os::TableView* tableView,
                                                              const os::IndexPath& indexPath) {
    // The cast relies on TLHEResultCell being the class registered under this identifier in
    // viewDidLoad().
    auto* cell = static_cast<TLHEResultCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLHEResultCell::kIdentifier, indexPath));
    // Set on every call, since a reused cell may come from a row of the other colour.
    cell->contentView()->setBackgroundColor(indexPath.row % 2 == 0 ? os::rgb(246, 246, 246) : os::white());
    cell->questionType(m_typeArray.value(indexPath.row), m_rightArray.value(indexPath.row),
                       m_totalArray.value(indexPath.row));
    return cell;
}

void TLHEResultController::pushAnswering(const QString& contentId, bool showResult) {
    // The lesson id is taken from the loaded result, not from m_lessonId, which serves for the
    // request.
    auto* answering = new TLHEContentController(contentId, TLTPAnswerSheetController::kHomeworkType,
                                                m_resultData ? m_resultData->lessonId : QString(), showResult);
    // Only a navigation controller can take over the new page; without one it is deleted.
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(answering, true);
    else
        delete answering;
}

void TLHEResultController::analysisButtonClick() {
    // The two buttons hand on different ids: this one the result's own Id with the result flag
    // set, againButtonClick() the homeworkId without it. Id and flag have to be changed together.
    if (m_resultData)
        pushAnswering(m_resultData->Id, true);
}

void TLHEResultController::againButtonClick() {
    if (m_resultData)
        pushAnswering(m_resultData->homeworkId, false);
}

void TLHEResultController::backButtonClick() {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // With this flag set, going back is one step to the page directly below.
    if (m_sheetControllerPush) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    const QList<os::ViewController*> stack = navigation->viewControllers();
    // Above the lesson screen: description (or the earlier result), answering, sheet and this page.
    const int target = int(stack.size()) - 5;
    // In a stack of six the target is index 1, which leaves the lesson screen on top and drops the
    // four pages above it. With fewer than five pages the index would be negative, so the stack
    // goes back to its root.
    if (target >= 0)
        navigation->popToViewController(stack[target], true);
    else
        navigation->popToRootViewControllerAnimated(true);
}
