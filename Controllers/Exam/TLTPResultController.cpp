/*
 * Shows the outcome of one testpaper attempt: a header with the score and the teacher's comment, a
 * table with one row per question kind, and a bar that opens the analysis. loadView builds the
 * views, viewDidLoad styles them and requests the results, and resultLoaded fills the page once
 * they arrive. The table reads two parallel arrays that resultLoaded builds, and the analysis
 * button uses the results stored there. Until then the table is empty and the bar stays hidden.
 */
#include "Controllers/Exam/TLTPResultController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLPaperResultsData.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTestpaperContentController.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QLocale>

namespace {

const QColor kResultGrey = os::rgb(246, 246, 246);
// Shared by the table's height and the bar's frame so the two meet without overlap: in the 667
// high layout the table ends at 607, where the bar begins.
constexpr double kResultBarHeight = 60;

// Uses as few digits as still identify the value, so 2.0 shows as "2" and 2.5 as "2.5", with no
// padding zeros.
QString shortestDecimal(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Adds the label to the parent before returning it; the cell keeps the pointer only to set texts
// and frames later.
os::Label* resultRowLabel(os::View* parent, const os::Rect& frame, const QColor& color) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(14));
    label->setTextColor(color);
    parent->addSubview(label);
    return label;
}

}  // namespace

// ---- Row --------------------------------------------------------------------------

TLTPResultCell::TLTPResultCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    os::View* content = contentView();
    const QColor text = os::rgb(43, 51, 59);
    m_typeLabel = resultRowLabel(content, {15, 0, 120, 44}, text);
    // The empty frames are placeholders, as layoutSubviews places every label from the real width.
    m_rightSubjetNum = resultRowLabel(content, {}, os::rgb(255, 114, 0));
    // Right alignment pushes the number against the label that follows, so "3" and "/5" read as
    // one "3/5" while keeping separate colours.
    m_rightSubjetNum->setTextAlignment(os::TextAlignment::Right);
    m_totalSubjectNum = resultRowLabel(content, {}, text);
    m_rightScore = resultRowLabel(content, {}, os::rgb(255, 114, 0));
    m_rightScore->setTextAlignment(os::TextAlignment::Right);
    m_totalScore = resultRowLabel(content, {}, text);
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

// Columns are shares of the width. At 375 the kind starts at 15, the counts at 150 (0.4) and the
// scores at 262.5 (0.7), and the last column gives up 15 for the right margin.
void TLTPResultCell::layoutSubviews() {
    // The base class goes first so that the content view has its size before its bounds are read.
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    const double height = contentView()->bounds().height();
    m_typeLabel->setFrame({15, 0, width * 0.4 - 15, height});
    m_rightSubjetNum->setFrame({width * 0.4, 0, width * 0.15, height});
    m_totalSubjectNum->setFrame({width * 0.55, 0, width * 0.15, height});
    m_rightScore->setFrame({width * 0.7, 0, width * 0.13, height});
    m_totalScore->setFrame({width * 0.83, 0, width * 0.17 - 15, height});
}

// Sets every text on each call, because a reused cell still holds those of its former row.
void TLTPResultCell::accuracyData(const std::shared_ptr<TLTPAccData>& accuracy, const QString& type) {
    contentView()->setBackgroundColor(kResultGrey);
    m_typeLabel->setText(type);
    // Stands in for a kind that has no accuracy record, so the row still shows its name with
    // default figures and the code below needs no null checks.
    const TLTPAccData none;
    const TLTPAccData& acc = accuracy ? *accuracy : none;
    m_rightSubjetNum->setText(shortestDecimal(acc.right));
    m_totalSubjectNum->setText(QStringLiteral("/%1").arg(shortestDecimal(acc.all)));
    m_rightScore->setText(shortestDecimal(acc.score));
    m_totalScore->setText(QStringLiteral("/%1").arg(shortestDecimal(acc.totalScore)));
}

// ---- Page -------------------------------------------------------------------------

TLTPResultController::TLTPResultController(const QString& resultID, bool pushedByFinishTest)
    : m_resultID(resultID), m_pushedByFinishTest(pushedByFinishTest) {
    // After a finished test the left button closes the whole navigation instead of stepping back
    // to the page before. Otherwise the item is left untouched.
    if (m_pushedByFinishTest) {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            tr("完成"), os::BarButtonItem::Style::Done, [this](os::BarButtonItem*) { dismissNavigation(); }, this));
    }
}

TLTPResultController::~TLTPResultController() {
    // The table exists only after loadView, so a page destroyed before it was shown has nothing to
    // detach. Otherwise the table must drop its pointers to this controller before the controller
    // is gone.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

unsigned TLTPResultController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

// Lays everything out for a 375 by 667 screen and relies on the autoresizing masks to fit other
// sizes. Texts that depend on the results are left out here.
void TLTPResultController::loadView() {
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    root->setBackgroundColor(os::white());
    // The header: the strip over the score view with the two texts.
    auto* header = new os::View(os::Rect(0, 0, 375, 150));
    // The score view's 110 and the column strip's 40 add up to the header's 150, so a change to
    // one height needs the others adjusted.
    m_scoreView = new os::View(os::Rect(0, 0, 375, 110));
    m_scoreView->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    m_totalScoreLabel = new os::Label(os::Rect(15, 15, 345, 40));
    m_totalScoreLabel->setFont(os::systemFont(24));
    m_totalScoreLabel->setTextColor(os::rgb(255, 114, 0));
    m_testResultLabel = new os::Label(os::Rect(15, 60, 345, 44));
    m_testResultLabel->setFont(os::systemFont(14));
    m_testResultLabel->setTextColor(os::rgb(113, 119, 125));
    // Zero removes the line limit, so a longer comment can wrap within the label's 44 points.
    m_testResultLabel->setNumberOfLines(0);
    m_scoreView->addSubview(m_totalScoreLabel);
    m_scoreView->addSubview(m_testResultLabel);
    m_sectionTitle = new os::View(os::Rect(0, 110, 375, 40));
    m_sectionTitle->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    const QStringList columns{tr("题型"), tr("答对"), tr("得分")};
    // These match the row columns at a width of 375, where the cell puts its counts at 150 and its
    // scores at 262.5.
    const double columnX[] = {15, 150, 262};
    for (int i = 0; i < columns.size(); ++i) {
        auto* label = new os::Label(os::Rect(columnX[i], 0, 100, 40));
        label->setFont(os::systemFont(13));
        label->setTextColor(os::rgb(113, 119, 125));
        label->setText(columns[i]);
        m_sectionTitle->addSubview(label);
    }
    header->addSubview(m_scoreView);
    header->addSubview(m_sectionTitle);

    m_tableView = new os::TableView(os::Rect(0, 0, 375, 667 - kResultBarHeight));
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setTableHeaderView(header);
    root->addSubview(m_tableView);

    m_seeAnalysisView = new os::View(os::Rect(0, 667 - kResultBarHeight, 375, kResultBarHeight));
    // The flexible top margin keeps the bar at the bottom edge when the height changes, while the
    // table above takes up the difference.
    m_seeAnalysisView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    m_seeAnalysisButton = new os::Button(os::Rect(15, 10, 345, 40));
    m_seeAnalysisButton->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    m_seeAnalysisButton->setTitle(tr("查看解析"));
    m_seeAnalysisButton->setTitleColor(os::white());
    m_seeAnalysisButton->addTarget([this](os::Control&) { showAnalysis(); }, os::ControlEventTouchUpInside);
    m_seeAnalysisView->addSubview(m_seeAnalysisButton);
    root->addSubview(m_seeAnalysisView);
    setView(root);
}

void TLTPResultController::viewDidLoad() {
    setTitle(tr("考试结果"));
    m_tableView->setTableFooterView(new os::View);
    m_tableView->setBackgroundColor(kResultGrey);
    // Must come before any row is requested: cellForRowAtIndexPath dequeues by this identifier and
    // casts to this class without a check.
    m_tableView->registerClass<TLTPResultCell>(TLTPResultCell::kIdentifier);
    // The list needs a single element type, hence the casts of the labels to their base class.
    for (os::View* part : {m_sectionTitle.data(), m_scoreView.data(), static_cast<os::View*>(m_totalScoreLabel.data()),
                           static_cast<os::View*>(m_testResultLabel.data())})
        part->setBackgroundColor(kResultGrey);
    m_seeAnalysisButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_seeAnalysisView->setBackgroundColor(kResultGrey);
    // Shown only by resultLoaded, so the analysis cannot be opened before there are results, nor
    // after a failed request.
    m_seeAnalysisView->setHidden(true);
    // Both arrays are still empty at this point, so the table can ask for rows at once and gets
    // none.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // The reply may come after the page has been closed; the guarded pointer then reads null,
    // where a captured `this` would dangle.
    QPointer<TLTPResultController> self(this);
    TLPaperResultsData::requestPaperResultsDataByParameters(
        {{QStringLiteral("id"), m_resultID}}, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLPaperResultsData> results, std::optional<os::Error> error) {
            if (!self)
                return;
            // Covers a reported error as well as a reply without data, which gets its own message.
            // Either way the page keeps its empty header and table.
            if (error || !results) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                else
                    TLHUDView::sharedInstance()->showErrorMessage(tr("没有数据"));
                return;
            }
            self->resultLoaded(results);
        });
}

// Runs on a successful reply. The parts inside `results` may each be null, so each is checked
// before use.
void TLTPResultController::resultLoaded(const std::shared_ptr<TLPaperResultsData>& results) {
    const std::shared_ptr<TLTPResultData> result = results->paperResult;
    // Implies that `result` is not null, which the later branches on `finished` rely on when they
    // read its score and comment.
    const bool finished = result && result->status == QLatin1String("finished");
    if (finished)
        os::NotificationCenter::defaultCenter().post(TLTPAnswerSheetController::kExamFinishedNotification,
                                                     result->score);
    // Kept for unfinished results too, so showAnalysis works while the paper still waits for its
    // marks.
    m_paperResultsData = results;
    if (finished) {
        m_totalScoreLabel->setText(QStringLiteral("总分:%1").arg(result->score));
        const QString say = result->teacherSay.isEmpty() ? tr("没有评语") : result->teacherSay;
        m_testResultLabel->setText(QStringLiteral("评语: %1").arg(say));
    } else {
        m_totalScoreLabel->setText(QStringLiteral("总分:%1").arg(tr("待批阅")));
        m_testResultLabel->setText(tr("请耐心等待老师批阅，批阅后可查看全部考试结果"));
    }

    // The arrays are matched by row index, so they are cleared together and must grow together.
    m_accuracyArray.clear();
    m_typeArray.clear();
    // Without a paper or its metas the order is empty, and the table then shows no rows even if
    // accuracy data came.
    const QStringList order = results->testpaper && results->testpaper->metas
                                  ? results->testpaper->metas->questionTypeSeq
                                  : QStringList();
    for (const QString& kind : order) {
        // Skips kinds the answer form does not know before either array grows. With the order
        // choice, an unknown kind, fill, row 0 is choice and row 1 is fill.
        if (TLAnswerForm::kindCode(kind) < 0)
            continue;
        // A null entry is added when there is no accuracy data, since leaving it out would shift
        // the figures of later rows.
        m_accuracyArray << (results->accuracy ? results->accuracy->accuracyOfKind(kind) : nullptr);
        // The title serves as the translation key. The buffer from qPrintable lives until the end
        // of the statement, long enough for tr.
        m_typeArray << tr(qPrintable(TLAnswerForm::kindTitle(kind)));
    }
    m_tableView->reloadData();

    const double height = view()->bounds().height();
    const os::Rect bar = m_seeAnalysisView->frame();
    // Placed just below the visible area before it is unhidden, so it does not flash at its final
    // place. With a height of 667 it slides from 667 up to 607.
    m_seeAnalysisView->setFrame({0, height, bar.width(), bar.height()});
    m_seeAnalysisView->setHidden(false);
    // The animation block may run after the page's views are gone, so it holds a guarded pointer
    // and checks it.
    QPointer<os::View> barView = m_seeAnalysisView;
    os::animate(0.3, [barView, height] {
        if (barView)
            barView->setFrame({0, height - barView->frame().height(), barView->frame().width(),
                               barView->frame().height()});
    });
}

// Either array would do, as both have the same length; the section is ignored because there is a
// single list.
int TLTPResultController::numberOfRowsInSection(os::TableView*, int) { return int(m_typeArray.size()); }

os::TableViewCell* TLTPResultController::cellForRowAtIndexPath(os::TableView* tableView,
                                                              const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLTPResultCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLTPResultCell::kIdentifier, indexPath));
    // value() gives a null record and an empty text for a row out of range, and accuracyData
    // accepts both.
    cell->accuracyData(m_accuracyArray.value(indexPath.row), m_typeArray.value(indexPath.row));
    return cell;
}

// Closes everything the navigation controller presents, not just this page, and does nothing when
// there is none.
void TLTPResultController::dismissNavigation() {
    if (os::NavigationController* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}

void TLTPResultController::showAnalysis() {
    // Null until a reply has been loaded, and the pager needs the results it is to show.
    if (!m_paperResultsData)
        return;
    // Both leading texts stay empty, as the loaded results are handed over directly for the review
    // mode.
    auto* pager = new TLTestpaperContentController(QString(), QString(), TLTestpaperContentController::Review,
                                                   m_paperResultsData);
    pager->setTitle(m_paperResultsData->testpaper ? m_paperResultsData->testpaper->name : QString());
    // A pushed pager belongs to the navigation stack. Without a navigation controller nothing
    // takes it over, so it is deleted here to avoid a leak.
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(pager, true);
    else
        delete pager;
}
