/*
 * Shows a testpaper's description and summary, and leads from there into the exam or its result.
 * Loading the page requests the paper's information; only when it arrives does summaryLoaded keep
 * the buttons that fit the lesson's status and slide the toolbar in. The table asks detailOfRow
 * for its texts, which reads the same stored information, so that must be set before the table
 * reloads. The cell class measures and lays out its text with the same margins. The exam opens
 * modally in its own navigation controller, while the result is pushed onto the current one.
 */
#include "Controllers/Exam/TLTestpaperInfoController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLTPInfoData.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "Controllers/Exam/TLTestpaperContentController.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Models/TLLessonData.h"
#include "os/ui/Animation.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QJsonObject>

namespace {

const QColor kInfoGrey = os::rgb(246, 246, 246);
const QColor kInfoAccent = os::rgb(255, 114, 0);
constexpr double kInfoMargin = 15;
constexpr double kInfoTitleHeight = 30;

// The phrase of a kind in the overview, with its number of questions.
QString kindPhrase(const QString& kind) {
    // Each phrase holds one %1 for the count, so detailOfRow can fill it with a single arg(). A
    // kind that is not listed gives an empty string.
    static const QMap<QString, QString> phrases{
        {QStringLiteral("single_choice"), QStringLiteral("单选题%1题，")},
        {QStringLiteral("choice"), QStringLiteral("多选题%1题，")},
        {QStringLiteral("uncertain_choice"), QStringLiteral("不定项选择题%1题，")},
        {QStringLiteral("fill"), QStringLiteral("填空题%1题，")},
        {QStringLiteral("determine"), QStringLiteral("判断题%1题，")},
        {QStringLiteral("essay"), QStringLiteral("问答题%1题，")},
        {QStringLiteral("material"), QStringLiteral("材料题%1题，")},
    };
    return phrases.value(kind);
}

}  // namespace

// ---- Row --------------------------------------------------------------------------

TLTestpaperInfoCell::TLTestpaperInfoCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_title = new os::Label(os::Rect(kInfoMargin, 10, 345, kInfoTitleHeight - 10));
    m_title->setFont(os::systemFont(15, os::FontWeight::Medium));
    m_title->setTextColor(os::rgb(43, 51, 59));
    m_detail = new os::Label(os::Rect(kInfoMargin, kInfoTitleHeight + 5, 345, 20));
    m_detail->setFont(os::systemFont(14));
    m_detail->setTextColor(os::rgb(113, 119, 125));
    // Zero lines means no limit, so a long description wraps instead of being cut off.
    m_detail->setNumberOfLines(0);
    contentView()->addSubview(m_title);
    contentView()->addSubview(m_detail);
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
}

void TLTestpaperInfoCell::setInfoName(const QString& name) {
    m_infoName = name;
    m_title->setText(name);
}

// The label's height depends on its text, so a new text also asks for a layout pass, in which
// layoutSubviews measures it again.
void TLTestpaperInfoCell::setInfoDetail(const QString& detail) {
    m_infoDetail = detail;
    m_detail->setText(detail);
    setNeedsLayout();
}

// The row height follows from the detail text at the given width. At 375 points the text gets 375
// - 2 * 15 = 345; if it then measures 40 high, the row is 30 + 5 + 40 + 15 = 90. The width and
// offsets must match layoutSubviews, or the text no longer fits its row.
os::Size TLTestpaperInfoCell::sizeThatFits(os::Size size) const {
    // Keeps the text width from going negative when the row is narrower than its two margins, for
    // instance before it has a size.
    const double textWidth = std::max(0.0, size.width - 2 * kInfoMargin);
    const os::Size detail = m_detail->sizeThatFits({textWidth, 100000});
    return {size.width, kInfoTitleHeight + 5 + detail.height + 15};
}

void TLTestpaperInfoCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double textWidth = std::max(0.0, contentView()->bounds().width() - 2 * kInfoMargin);
    m_title->setFrame({kInfoMargin, 10, textWidth, kInfoTitleHeight - 10});
    const os::Size detail = m_detail->sizeThatFits({textWidth, 100000});
    m_detail->setFrame({kInfoMargin, kInfoTitleHeight + 5, textWidth, detail.height});
}

// ---- Page -------------------------------------------------------------------------

TLTestpaperInfoController::TLTestpaperInfoController(const std::shared_ptr<TLLessonData>& lessonData)
    : m_lessonData(lessonData) {
    setTitle(lessonData ? lessonData->title : QString());
}

// The table calls back into this object as data source and delegate, so both are cleared before it
// goes. The pointer is null if the view was never loaded.
TLTestpaperInfoController::~TLTestpaperInfoController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

unsigned TLTestpaperInfoController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLTestpaperInfoController::loadView() {
    // The frames are for a 375 by 667 screen; the autoresizing masks carry the table and the
    // toolbar to the real size. The flexible top margin keeps the toolbar at the bottom edge.
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    root->setBackgroundColor(kInfoGrey);
    m_tableView = new os::TableView(os::Rect(0, 0, 375, 667));
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    m_toolBarView = new os::View(os::Rect(0, 667 - kToolBarHeight, 375, kToolBarHeight));
    m_toolBarView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    // Adds the button to the toolbar, which must therefore exist already. All three buttons get
    // the same frame here and lie on top of each other until summaryLoaded places the ones it
    // keeps.
    const auto makeButton = [this](const QString& caption, std::function<void(os::Button*)> action) {
        auto* button = new os::Button(os::Rect(26, 10, 323, 40));
        button->setTitle(caption);
        button->setTitleColor(os::white());
        button->setCornerRadius(4);
        button->addTarget([button, action](os::Control&) { action(button); }, os::ControlEventTouchUpInside);
        m_toolBarView->addSubview(button);
        return button;
    };
    m_enterTP = makeButton(tr("开始考试"), [this](os::Button* sender) { enterTestpaper(sender); });
    m_redoTP = makeButton(tr("重新考试"), [this](os::Button* sender) { enterTestpaper(sender); });
    m_showTPResult = makeButton(tr("查看结果"), [this](os::Button* sender) { showTPResult(sender); });
    root->addSubview(m_toolBarView);
    setView(root);
}

void TLTestpaperInfoController::viewDidLoad() {
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        tr("取消"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { dismissTestpaper(); }, this));
    m_tableView->setBackgroundColor(kInfoGrey);
    m_tableView->setTableFooterView(new os::View);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(80);
    m_tableView->registerClass<TLTestpaperInfoCell>(TLTestpaperInfoCell::kIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Hidden until the summary has loaded, since which buttons apply is settled only then. After a
    // failed request it stays hidden and no exam can be started.
    m_toolBarView->setHidden(true);
    m_toolBarView->setBackgroundColor(kInfoGrey);
    for (os::Button* button : {m_enterTP.data(), m_redoTP.data(), m_showTPResult.data()})
        button->setBackgroundColor(kInfoAccent);

    // The answer can arrive after the page has been closed, so the callback holds a guarded
    // pointer and returns if the page is gone.
    QPointer<TLTestpaperInfoController> self(this);
    TLTPInfoData::requestTestpaperInfoDataByTestId(
        m_lessonData ? m_lessonData->mediaId : QString(), TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLTPInfoData> info, std::optional<os::Error> error) {
            if (!self)
                return;
            if (error || !info) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                else
                    TLHUDView::sharedInstance()->showErrorMessage(tr("没有数据"));
                return;
            }
            self->summaryLoaded(info);
        });
}

// Reads one entry of the lesson's content, or an empty string when there is no lesson, no object
// or no such key. Going through QVariant also turns a number into text, where
// QJsonValue::toString() would give an empty string.
QString TLTestpaperInfoController::lessonContentValue(const QString& key) const {
    if (!m_lessonData || !m_lessonData->content.isObject())
        return {};
    return m_lessonData->content.toObject().value(key).toVariant().toString();
}

void TLTestpaperInfoController::summaryLoaded(const std::shared_ptr<TLTPInfoData>& info) {
    m_testpaperInfo = info;
    m_tableView->reloadData();

    // The status of the last attempt picks the buttons: under review shows the result only,
    // finished allows a retake too, and anything else, including an absent status, offers the
    // start.
    const QString status = lessonContentValue(QStringLiteral("status"));
    QList<os::Button*> kept;
    if (status == QLatin1String("reviewing"))
        kept = {m_showTPResult};
    else if (status == QLatin1String("finished"))
        kept = {m_redoTP, m_showTPResult};
    else
        kept = {m_enterTP};
    for (os::Button* button : {m_enterTP.data(), m_redoTP.data(), m_showTPResult.data()}) {
        if (!kept.contains(button))
            button->removeFromSuperview();
    }
    // The kept buttons side by side from 26 points in.
    const double width = m_toolBarView->bounds().width();
    const double spacing = 10;
    // With a 375 point toolbar one button is 375 - 52 = 323 wide. Two are (375 - 52 - 10) / 2 =
    // 156.5 each, the second starting at 26 + 166.5 = 192.5. At least one button is kept in each
    // case, so the division is defined.
    const double buttonWidth = (width - 2 * 26 - spacing * (kept.size() - 1)) / kept.size();
    for (int i = 0; i < kept.size(); ++i)
        kept[i]->setFrame({26 + i * (buttonWidth + spacing), 10, buttonWidth, kToolBarHeight - 20});

    const double height = view()->bounds().height();
    // Starts just below the visible area and is then animated up by its own height.
    m_toolBarView->setFrame({0, height, width, kToolBarHeight});
    m_toolBarView->setHidden(false);
    QPointer<os::View> bar = m_toolBarView;
    os::animate(0.3, [bar, height, width] {
        if (bar)
            bar->setFrame({0, height - kToolBarHeight, width, kToolBarHeight});
    });
}

QString TLTestpaperInfoController::detailOfRow(int row) const {
    if (!m_testpaperInfo)
        return {};
    if (row == 0)
        return NSStringExtensions::removeHtmlTags(m_testpaperInfo->testpaperDescription);
    QString text = QStringLiteral("考试题目：");
    const QStringList order = m_testpaperInfo->metas ? m_testpaperInfo->metas->questionTypeSeq : QStringList();
    // Kinds appear in the paper's own order; those TLAnswerForm gives a negative code are left
    // out.
    for (const QString& kind : order) {
        if (TLAnswerForm::kindCode(kind) < 0)
            continue;
        text += kindPhrase(kind).arg(m_testpaperInfo->items.value(kind).toString());
    }
    QString time;
    // The limit is text in minutes: "0" reads as unlimited, and "90" becomes "90分钟".
    if (m_testpaperInfo->limitedTime.isEmpty())
        time = QStringLiteral("0");
    else if (m_testpaperInfo->limitedTime == QLatin1String("0"))
        time = QStringLiteral("无限制");
    else
        time = QStringLiteral("%1分钟").arg(m_testpaperInfo->limitedTime);
    // Both values go into one arg() call, so a percent sign inside the score cannot be taken for
    // the second placeholder.
    return text + QStringLiteral("总分%1分。\n\n考试时间：%2").arg(m_testpaperInfo->score, time);
}

int TLTestpaperInfoController::numberOfRowsInSection(os::TableView*, int) { return 2; }

os::TableViewCell* TLTestpaperInfoController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                   const os::IndexPath& indexPath) {
    // The cast relies on viewDidLoad having registered TLTestpaperInfoCell under this identifier.
    auto* cell = static_cast<TLTestpaperInfoCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLTestpaperInfoCell::kIdentifier, indexPath));
    cell->setInfoName(indexPath.row == 0 ? tr("试卷说明") : tr("试卷简介"));
    cell->setInfoDetail(detailOfRow(indexPath.row));
    return cell;
}

void TLTestpaperInfoController::enterTestpaper(os::Button* sender) {
    // Both buttons lead here, and the sender alone decides between a first attempt and a retake.
    const int mode = sender == m_enterTP ? TLTestpaperContentController::Take : TLTestpaperContentController::Retake;
    auto* pager = new TLTestpaperContentController(m_lessonData ? m_lessonData->mediaId : QString(),
                                                   m_lessonData ? m_lessonData->internalBaseClassIdentifier : QString(),
                                                   mode, nullptr);
    // The order of question kinds is handed over before the page is presented, as its tabs follow
    // it.
    if (m_testpaperInfo && m_testpaperInfo->metas)
        pager->setTypeSeq(m_testpaperInfo->metas->questionTypeSeq);
    pager->setTitle(m_lessonData ? m_lessonData->title : QString());
    presentViewController(new os::NavigationController(pager), true);
}

void TLTestpaperInfoController::showTPResult(os::Button*) {
    auto* result = new TLTPResultController(lessonContentValue(QStringLiteral("resultId")), false);
    // Without a navigation controller nothing takes over the new page, so it is deleted here.
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(result, true);
    else
        delete result;
}

void TLTestpaperInfoController::dismissTestpaper() {
    os::NavigationController* navigation = navigationController();
    // Inside a navigation controller the page counts as presented only if it is the root of a
    // presented stack; deeper in the stack it is popped, which leaves the pages below it open.
    // Without one, having a presenter is enough.
    const bool presented = navigation ? (navigation->presentingViewController() &&
                                         navigation->viewControllers().value(0) == this)
                                      : presentingViewController() != nullptr;
    if (presented)
        (navigation ? static_cast<os::ViewController*>(navigation) : this)->dismissViewControllerAnimated(true);
    else if (navigation)
        navigation->popViewControllerAnimated(true);
}
