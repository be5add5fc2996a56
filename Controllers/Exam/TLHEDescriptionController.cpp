/*
 * Shows a homework or exercise before it is answered and opens the answering page for it. The
 * shared page builds the views and reads everything from one set of texts, both for its three
 * sections and for the ids it hands on. showTexts() is how a subclass supplies that set. The first
 * generation locks the start button, requests the description and unlocks the button when the
 * texts are in; the second passes its texts on in its constructor.
 */
#include "Controllers/Exam/TLHEDescriptionController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Models/TLPTaskData.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableViewCell.h"

namespace {

const QColor kDescriptionGrey = os::rgb(246, 246, 246);
// Marks the label inside a cell, so that a reused cell's label can be found again instead of
// adding a second one.
constexpr int kRowLabelTag = 71;
// Used for laying out the label and for measuring its height. The two must agree, or the text
// would wrap at another width than the one measured.
constexpr double kRowMargin = 15;

// A template because the two generations' records are separate types that share these member
// names.
template <class Record>
TLHEDescriptionTexts textsOf(const Record& record) {
    // The order must follow the members of TLHEDescriptionTexts. All five are strings, so a
    // swapped pair would still compile.
    return {record.Id, record.lessonId, record.lessonTitle, record.descriptionText, record.courseTitle};
}

// 0 is a homework, every other value an exercise. The string is shown in the headers and also
// passed to TLHEContentController as its type, which expects exactly these two words, so it must
// not be translated.
QString typeStringOf(unsigned type) { return type == 0 ? QStringLiteral("作业") : QStringLiteral("练习"); }

}  // namespace

// ---- Shared page ------------------------------------------------------------------

TLHEDescriptionPage::TLHEDescriptionPage(unsigned type, QObject* owner)
    : os::ViewController(owner), m_type(type), m_typeString(typeStringOf(type)) {}

// The table points back to this page as data source and delegate, so both are cleared before the
// page goes. The pointer is null if the view was never loaded or is already gone.
TLHEDescriptionPage::~TLHEDescriptionPage() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLHEDescriptionPage::loadView() {
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    // On the 667-point layout height the table takes 617 points and the button the last 50. The
    // masks carry this over to other sizes: the table stretches, while the button keeps its height
    // and stays at the bottom.
    m_tableView = new os::TableView(os::Rect(0, 0, 375, 667 - kButtonHeight), os::TableViewStyle::Grouped);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    m_enterButton = new os::Button(os::Rect(0, 667 - kButtonHeight, 375, kButtonHeight));
    m_enterButton->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    m_enterButton->setTitle(tr("开始答题"));
    m_enterButton->setTitleColor(os::white());
    m_enterButton->addTarget([this](os::Control&) { begainAskProblemButtonClick(); }, os::ControlEventTouchUpInside);
    root->addSubview(m_enterButton);
    setView(root);
}

void TLHEDescriptionPage::viewDidLoad() {
    view()->setBackgroundColor(kDescriptionGrey);
    m_tableView->setBackgroundColor(kDescriptionGrey);
    m_enterButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_tableView->registerClass<os::TableViewCell>(kCellIdentifier);
    m_tableView->setSectionFooterHeight(1);
    // Set after the cell class is registered, because cellForRowAtIndexPath() dequeues by that
    // identifier.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLHEDescriptionPage::showTexts(const TLHEDescriptionTexts& texts) {
    // Stored even when there is no table yet: a subclass may call this from its constructor,
    // before loadView(), and the table reads the texts when it first asks for its rows.
    m_texts = texts;
    if (m_tableView)
        m_tableView->reloadData();
}

QString TLHEDescriptionPage::headerText(int section) const {
    switch (section) {
    case 0:
        // For a homework this gives " 作业名称". The leading space keeps the text off the edge, as the
        // header label starts at x 0.
        return QStringLiteral(" %1名称").arg(m_typeString);
    case 1:
        return QStringLiteral(" %1说明").arg(m_typeString);
    default:
        return QStringLiteral(" 所属课程");
    }
}

QString TLHEDescriptionPage::rowText(int section) const {
    switch (section) {
    case 0:
        return m_texts.lessonTitle;
    case 1:
        // The description is HTML and the label shows plain text. Height measuring also goes
        // through rowText(), so it measures the stripped text that is shown.
        return NSStringExtensions::removeHtmlTags(m_texts.descriptionText);
    default:
        return m_texts.courseTitle;
    }
}

os::View* TLHEDescriptionPage::viewForHeaderInSection(os::TableView* tableView, int section) {
    auto* label = new os::Label(os::Rect(0, 0, tableView->bounds().width(), 44));
    label->setFont(os::systemFont(14));
    label->setTextColor(os::rgb(113, 119, 125));
    label->setText(headerText(section));
    return label;
}

os::TableViewCell* TLHEDescriptionPage::cellForRowAtIndexPath(os::TableView* tableView,
                                                             const os::IndexPath& indexPath) {
    os::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    auto* label = qobject_cast<os::Label*>(cell->contentView()->viewWithTag(kRowLabelTag));
    // Only a cell without the label gets one built; a reused cell just receives new text and a new
    // frame below.
    if (!label) {
        label = new os::Label;
        label->setTag(kRowLabelTag);
        label->setNumberOfLines(0);
        label->setFont(os::systemFont(15));
        label->setTextColor(os::rgb(43, 51, 59));
        label->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        cell->contentView()->addSubview(label);
    }
    label->setText(rowText(indexPath.section));
    label->setFrame({kRowMargin, 0, cell->contentView()->bounds().width() - 2 * kRowMargin,
                     cell->contentView()->bounds().height()});
    return cell;
}

std::optional<double> TLHEDescriptionPage::heightForRowAtIndexPath(os::TableView* tableView,
                                                                  const os::IndexPath& indexPath) {
    // The content's fitting height plus the separator's point.
    os::Label measure;
    // Line count, font and width must match the label made in cellForRowAtIndexPath(), or long
    // texts would be cut off or leave a gap.
    measure.setNumberOfLines(0);
    measure.setFont(os::systemFont(15));
    measure.setText(rowText(indexPath.section));
    // 100000 is merely a height no text should reach. A table 375 wide leaves 345 for the text.
    const double textHeight = measure.sizeThatFits({tableView->bounds().width() - 2 * kRowMargin, 100000}).height;
    // A text 18 high gives 38, is raised to 44 and returns 45; a text 60 high returns 81.
    return std::max(44.0, textHeight + 20) + 1;
}

void TLHEDescriptionPage::begainAskProblemButtonClick() {
    // `false` opens the page for answering, not for showing a result. The ids come from the shown
    // texts, so these must be filled before the button is used.
    auto* answering = new TLHEContentController(m_texts.Id, m_typeString, m_texts.lessonId, false);
    // Without a navigation controller nothing takes over the new page, so it is deleted here.
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(answering, true);
    else
        delete answering;
}

// ---- First generation -------------------------------------------------------------

TLHEDescriptionController::TLHEDescriptionController(const std::shared_ptr<TLPTaskData>& taskData)
    : TLHEDescriptionPage(taskData && taskData->type == QLatin1String("homework") ? 0 : 1), m_taskData(taskData) {}

unsigned TLHEDescriptionController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLHEDescriptionController::viewDidLoad() {
    TLHEDescriptionPage::viewDidLoad();
    // Locked before the request goes out, because the reply is what unlocks it; the other way
    // round, a reply delivered at once would be undone.
    enterButton()->setEnabled(false);
    requestDescriptionData();
}

void TLHEDescriptionController::requestDescriptionData() {
    TLHUDView::showLoading();
    const QString mediaId = m_taskData && m_taskData->activity ? m_taskData->activity->mediaId : QString();
    // The page can be closed while the request is under way, so the block holds a pointer that
    // turns null with it and checks it first.
    QPointer<TLHEDescriptionController> self(this);
    TLDescriptionData::requestHomeworkAndExerciseInfoByLessonId(
        mediaId, type(), TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLDescriptionData> description, std::optional<os::Error> error) {
            if (!self) {
                // The HUD is shared by the whole app and would stay up after the page is gone, so
                // it is hidden here too.
                TLHUDView::dismiss();
                return;
            }
            if (error || !description) {
                // Hidden before the message is shown, so that the message is not dismissed with
                // it. The start button stays locked after either failure.
                TLHUDView::dismiss();
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                else
                    TLHUDView::sharedInstance()->showErrorMessage(tr("没有数据"));
                return;
            }
            // The answering page, the answer sheet and the homework result
            // all go by the task.
            description->lessonId = self->m_taskData ? self->m_taskData->taskId : QString();
            self->m_descriptionData = description;
            self->setTitle(description->lessonTitle);
            // textsOf() copies the strings, so it has to run after lessonId was replaced above;
            // otherwise the answering page would get the reply's own value.
            self->showTexts(textsOf(*description));
            self->enterButton()->setEnabled(true);
            TLHUDView::dismiss();
        });
}

// ---- Second generation ------------------------------------------------------------

V9TLHEDescriptionController::V9TLHEDescriptionController(const std::shared_ptr<V9TLDescriptionData>& descriptionData,
                                                         unsigned type)
    : TLHEDescriptionPage(type), m_descriptionData(descriptionData) {
    // A null record leaves the texts empty. Unlike the first generation, the record's own lessonId
    // is handed on unchanged.
    if (descriptionData)
        showTexts(textsOf(*descriptionData));
}
