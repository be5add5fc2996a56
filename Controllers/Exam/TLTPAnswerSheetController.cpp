/*
 * Shows one numbered circle per question, either to hand in the answers or to show how each was
 * judged, and submits them. It works in two modes: test papers are grouped into sections by kind,
 * while homework and exercises use one flat list. The collection view reads whichever list the
 * mode selects, and submission branches the same way. A successful reply announces that the work
 * is finished and pushes the next screen; a failed one enables the button again. Mode, content
 * type and the submit setting must be in place before the view loads, as the bar buttons are built
 * then.
 */
#include "Controllers/Exam/TLTPAnswerSheetController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UIImage+color.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QJsonObject>
#include <QJsonArray>

namespace {

const QColor kSheetGrey = os::rgb(246, 246, 246);
const QColor kSheetAccent = os::rgb(255, 114, 0);
constexpr int kCircleTag = 45;

// The reply read as a truth value, as the school means it: true, a number
// other than 0, or a text such as "true" or "1".
bool replyIsTrue(const QJsonValue& reply) {
    // The JSON type decides the reading. Text is trimmed first, so " True" and "yes" pass on their
    // first letter and "1" on its number. Null, lists and objects fall through to false.
    if (reply.isBool())
        return reply.toBool();
    if (reply.isDouble())
        return reply.toDouble() != 0;
    if (reply.isString()) {
        const QString text = reply.toString().trimmed();
        if (text.startsWith(QLatin1Char('t'), Qt::CaseInsensitive) || text.startsWith(QLatin1Char('y'), Qt::CaseInsensitive))
            return true;
        return TLAnswerForm::leadingNumber(text) != 0;
    }
    return false;
}

// A reply with content: anything but nothing, null or an empty text.
bool replyHasContent(const QJsonValue& reply) {
    // This test is looser than replyIsTrue: the values false and 0 and an empty object all count
    // as content here.
    if (reply.isUndefined() || reply.isNull())
        return false;
    return !(reply.isString() && reply.toString().isEmpty());
}

QVariantMap formParameters(const TLAnswerForm::Form& form) {
    QVariantMap params;
    for (auto it = form.constBegin(); it != form.constEnd(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

}  // namespace

TLTPAnswerSheetController::TLTPAnswerSheetController(std::unique_ptr<os::CollectionViewFlowLayout> layout,
                                                     const std::shared_ptr<TLTPContentData>& testpaperData,
                                                     const QString& lessonID, const TLAnswerForm::Form& answerData,
                                                     long timeUsed, bool canDismiss)
    : m_initialLayout(std::move(layout)),
      m_canDismiss(canDismiss),
      m_answersData(answerData),
      m_lessonID(lessonID),
      m_timeUsed(QString::number(timeUsed)) {
    // Goes through the setter so that the sections and their titles are built along with the
    // content.
    setTpContentData(testpaperData);
}

TLTPAnswerSheetController::~TLTPAnswerSheetController() {
    // The collection view holds this controller as its data source and delegate, so both links are
    // cut before the controller goes away.
    if (m_collectionView) {
        m_collectionView->setDataSource(nullptr);
        m_collectionView->setDelegate(nullptr);
    }
}

unsigned TLTPAnswerSheetController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLTPAnswerSheetController::setQuestionArray(const QList<std::shared_ptr<TLHEQuestionData>>& questions) {
    m_questionArray = questions;
    // The mode changes even for an empty list; the sheet then has one section without circles.
    m_homeworkMode = true;
}

void TLTPAnswerSheetController::setTpContentData(const std::shared_ptr<TLTPContentData>& content) {
    m_tpContentData = content;
    // Both lists are emptied before the check for missing parts, so incomplete content leaves a
    // sheet with no sections rather than those of the previous paper.
    m_collectionArray.clear();
    m_headerTitles.clear();
    if (!content || !content->testpaper || !content->testpaper->metas || !content->items)
        return;
    for (const QString& kind : content->testpaper->metas->questionTypeSeq) {
        // A kind without a code is skipped before either list grows, which keeps the records and
        // titles at the same index.
        if (TLAnswerForm::kindCode(kind) < 0)
            continue;
        QList<std::shared_ptr<TLTPSubjectData>> records;
        // A material is a parent of several questions, and the circles stand for its children. Two
        // materials with 3 and 2 questions give one section of 5 circles.
        if (kind == TLAnswerForm::kindKey(TLAnswerForm::Material)) {
            for (const auto& material : content->items->material) {
                if (material)
                    records += material->items;
            }
        } else {
            records = content->items->groupOfKind(kind);
        }
        // A known kind is added even when it has no records, so its header still appears.
        m_collectionArray << records;
        m_headerTitles << tr(qPrintable(TLAnswerForm::kindTitle(kind)));
    }
}

// ---- View ---------------------------------------------------------------------

void TLTPAnswerSheetController::loadView() {
    // The layout passed to the constructor is moved out and can be used only once; a later load
    // falls back to a default flow layout.
    auto layout = m_initialLayout ? std::move(m_initialLayout) : std::make_unique<os::CollectionViewFlowLayout>();
    // The size is only a starting value, since the flexible width and height let the view follow
    // its container.
    m_collectionView = new os::CollectionView(os::Rect(0, 0, 375, 667), std::move(layout));
    m_collectionView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    setView(m_collectionView);
}

void TLTPAnswerSheetController::viewDidLoad() {
    // Without permission to dismiss, the back button is hidden too, so the user cannot leave by
    // the navigation bar's left side.
    if (m_canDismiss) {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            tr("取消"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { dismissSelf(); }, this));
    } else {
        navigationItem()->setHidesBackButton(true);
    }
    m_collectionView->setBackgroundColor(kSheetGrey);
    setTitle(tr("答题卡"));
    if (m_canSubmit) {
        m_submitItem = new os::BarButtonItem(
            submitTitle(), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { finishTestpaper(); }, this);
        navigationItem()->setRightBarButtonItem(m_submitItem);
    }
    // The cell and header classes must be registered before the reload, because the dequeue calls
    // look them up by these identifiers.
    m_collectionView->registerClass<os::CollectionViewCell>(kCellIdentifier);
    m_collectionView->registerClassForSupplementaryViewOfKind<os::CollectionReusableView>(
        os::kCollectionElementKindSectionHeader, kHeaderIdentifier);
    m_collectionView->setDataSource(this);
    m_collectionView->setDelegate(this);
    m_collectionView->reloadData();
}

QString TLTPAnswerSheetController::submitTitle() const {
    // Anything that is neither homework nor an exercise is labelled as a test paper.
    if (m_contentType == kHomeworkType)
        return tr("提交作业");
    if (m_contentType == kExerciseType)
        return tr("提交练习");
    return tr("提交试卷");
}

int TLTPAnswerSheetController::numberOfSectionsInCollectionView(os::CollectionView*) {
    return m_homeworkMode ? 1 : int(m_collectionArray.size());
}

int TLTPAnswerSheetController::numberOfItemsInSection(os::CollectionView*, int section) {
    if (m_homeworkMode)
        return int(m_questionArray.size());
    // The value call returns an empty list for a section out of range, so the count is then 0.
    return int(m_collectionArray.value(section).size());
}

std::optional<os::Size> TLTPAnswerSheetController::sizeForItemAtIndexPath(os::CollectionView*,
                                                                          os::CollectionViewLayout*,
                                                                          const os::IndexPath&) {
    return os::Size{40, 40};
}

std::optional<os::EdgeInsets> TLTPAnswerSheetController::insetForSectionAtIndex(os::CollectionView*,
                                                                               os::CollectionViewLayout*, int) {
    return os::EdgeInsets{10, 10, 10, 10};
}

std::optional<os::Size> TLTPAnswerSheetController::referenceSizeForHeaderInSection(os::CollectionView* collectionView,
                                                                                   os::CollectionViewLayout*, int) {
    return os::Size{collectionView->bounds().width(), 30};
}

os::CollectionReusableView* TLTPAnswerSheetController::viewForSupplementaryElementOfKind(
    os::CollectionView* collectionView, const QString& kind, const os::IndexPath& indexPath) {
    if (kind != os::kCollectionElementKindSectionHeader)
        return nullptr;
    os::CollectionReusableView* header =
        collectionView->dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath);
    // A reused header still carries its earlier label. It is found by tag and deleted, which does
    // nothing when the header is new and the lookup gives null.
    delete header->viewWithTag(kHeaderLabelTag);
    auto* label = new os::Label(os::Rect(15, 0, collectionView->bounds().width() - 30, 30));
    label->setTag(kHeaderLabelTag);
    label->setText(m_homeworkMode ? tr("答题卡") : m_headerTitles.value(indexPath.section));
    header->addSubview(label);
    return header;
}

os::CollectionViewCell* TLTPAnswerSheetController::cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                                         const os::IndexPath& indexPath) {
    os::CollectionViewCell* cell = collectionView->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    // Reused cells are emptied first, otherwise a new circle would be stacked on the old one with
    // its number and state.
    for (os::View* old : cell->contentView()->subviews())
        delete old;

    auto* circle = new os::Button(os::Rect(0, 0, 40, 40));
    circle->setTag(kCircleTag);
    // The button is only a drawing. With its own interaction off, a tap reaches the cell and so
    // didSelectItemAtIndexPath.
    circle->setUserInteractionEnabled(false);
    circle->setBackgroundImage(os::Image::named(QStringLiteral("Circle")));
    circle->setTitleColor(kSheetAccent);
    circle->setBackgroundImage(UIImageColor::imageWithColor(os::Image::named(QStringLiteral("Circle_select")), kSheetAccent),
                               os::ControlStateSelected);
    circle->setTitleColor(os::white(), os::ControlStateSelected);
    // Rows count from 0, so row 2 reads "3". In a test paper the numbering starts at 1 again in
    // each section.
    circle->setTitle(QString::number(indexPath.row + 1));
    circle->setTitleEdgeInsets({1, 1, 0, 0});

    if (m_canSubmit) {
        // The question's id is the key into the answers. A missing record gives an empty id, and
        // the circle then stays unselected.
        const QString questionId = m_homeworkMode
                                       ? (m_questionArray.value(indexPath.row) ? m_questionArray[indexPath.row]->Id : QString())
                                       : [&] {
                                             const auto record = m_collectionArray.value(indexPath.section).value(indexPath.row);
                                             return record ? record->questionId : QString();
                                         }();
        circle->setSelected(!questionId.isEmpty() && TLAnswerForm::isAnswered(m_answersData, questionId));
    } else if (m_homeworkMode) {
        const auto question = m_questionArray.value(indexPath.row);
        const QStringList given = question && question->result ? question->result->answer : QStringList();
        const QStringList right = question ? question->answer : QStringList();
        const TLAnswerForm::Verdict verdict = TLAnswerForm::judge(question ? question->type : QString(), given, right);
        // The verdict's picture is set for the selected state, so the circle has to be selected
        // whatever the verdict is.
        circle->setBackgroundImage(os::Image::named(TLAnswerForm::verdictCellImage(verdict)), os::ControlStateSelected);
        circle->setSelected(true);
    }
    cell->contentView()->addSubview(circle);
    return cell;
}

void TLTPAnswerSheetController::didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) {
    // The same flag that gives the sheet its cancel button allows jumping to a question; without
    // it a tap has no effect.
    if (!m_canDismiss)
        return;
    // The whole index path is sent, because the row alone does not identify a question when a
    // paper has several sections. The listener hears of it before the sheet is popped.
    os::NotificationCenter::defaultCenter().post(kGoToPageNumberNotification, QVariant::fromValue(indexPath));
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// ---- Submission ---------------------------------------------------------------

void TLTPAnswerSheetController::setSubmitting(bool submitting) {
    // The flag and the button change together. The flag also blocks finishTestpaper when it is
    // called without the button, and the button may not exist.
    m_submitting = submitting;
    if (m_submitItem)
        m_submitItem->setEnabled(!submitting);
}

void TLTPAnswerSheetController::finishTestpaper() {
    // Stops a second submission while one is on its way. After a success the flag is still set, so
    // the same answers cannot be sent again from this sheet.
    if (m_submitting)
        return;
    if (!TLTools::isNetworkReachable()) {
        TLHUDView::sharedInstance()->showErrorMessage(tr("网络不可用"));
        return;
    }
    if (m_homeworkMode)
        submitHomeworkOrExercise();
    else
        submitTestpaper();
}

void TLTPAnswerSheetController::submitHomeworkOrExercise() {
    // The two types differ here only in the path; an exercise and any other type in this mode take
    // the second one.
    const bool isHomework = m_contentType == kHomeworkType;
    const QString path = TLNetAPIClient::formatPath(isHomework ? u"homework_results/%1" : u"exercise_results/%1",
                                                    {m_contentId});
    setSubmitting(true);
    // The reply may arrive after the sheet is gone. The guarded pointer is then null and the reply
    // is dropped.
    QPointer<TLTPAnswerSheetController> self(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        path, TLConfig::sharedConfig()->userToken(), formParameters(m_answersData), TLNetAPIClient::POST,
        [self, isHomework](QJsonValue reply, std::optional<os::Error> error) {
            if (self)
                self->homeworkReplied(reply, error, isHomework);
        });
}

void TLTPAnswerSheetController::submitTestpaper() {
    const QString resultId = m_tpContentData && m_tpContentData->testpaperResult
                                 ? m_tpContentData->testpaperResult->testpaperResultIdentifier
                                 : QString();
    // Without the attempt's result there is nothing the school could take.
    if (resultId.isEmpty()) {
        TLHUDView::sharedInstance()->showErrorMessage(tr("试卷没有答题记录，无法提交"));
        return;
    }
    // The attempt's four entries go last: they win over answer keys of the same name.
    QVariantMap params = formParameters(m_answersData);
    // Inserting into a QVariantMap replaces the value of an existing key, which is why the order
    // matters here.
    params.insert(QStringLiteral("id"), resultId);
    params.insert(QStringLiteral("targetType"), QStringLiteral("lesson"));
    params.insert(QStringLiteral("targetId"), m_lessonID);
    params.insert(QStringLiteral("usedTime"), m_timeUsed);
    setSubmitting(true);
    QPointer<TLTPAnswerSheetController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Testpaper/finishTestpaper"), TLConfig::sharedConfig()->userToken(), params,
        TLNetAPIClient::POST, [self, resultId](QJsonValue reply, std::optional<os::Error> error) {
            if (self)
                self->testpaperReplied(reply, error, resultId);
        });
}

void TLTPAnswerSheetController::submissionFailed(const std::optional<os::Error>& error) {
    // The sheet is unlocked before the message appears, so the user can try again. With no error,
    // the request went through but its reply was not accepted, and a general text is shown.
    setSubmitting(false);
    if (error)
        TLHUDView::sharedInstance()->showError(*error);
    else
        TLHUDView::sharedInstance()->showErrorMessage(tr("提交失败，请重试"));
}

void TLTPAnswerSheetController::testpaperReplied(const QJsonValue& reply, const std::optional<os::Error>& error,
                                                 const QString& resultId) {
    // A transport error and a reply that reads as false are both failures, and only the first
    // brings an error to display.
    if (error || !replyIsTrue(reply)) {
        submissionFailed(error);
        return;
    }
    // Handed in: the button stays off.
    m_isPaperFinished = true;
    os::NotificationCenter::defaultCenter().post(kExamFinishedNotification);
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TLTPResultController(resultId, true), true);
}

void TLTPAnswerSheetController::homeworkReplied(const QJsonValue& reply, const std::optional<os::Error>& error,
                                                bool isHomework) {
    if (error || !replyHasContent(reply)) {
        submissionFailed(error);
        return;
    }
    // Handed in: the button stays off.
    os::NotificationCenter::defaultCenter().post(kExamFinishedNotification);
    os::ViewController* next = nullptr;
    // Homework goes to its result page, found by lesson id. An exercise opens its questions again,
    // found by content id, with the last argument set to true.
    if (isHomework) {
        auto* result = new TLHEResultController(m_lessonID);
        result->setSheetControllerPush(false);
        next = result;
    } else {
        next = new TLHEContentController(m_contentId, kExerciseType, m_lessonID, true);
    }
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(next, true);
}

void TLTPAnswerSheetController::dismissSelf() {
    if (m_isPaperFinished) {
        // The whole testpaper flow closes.
        if (os::NavigationController* navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
        return;
    }
    // The work is not finished, so only the sheet is popped and the user returns to the screen
    // below it.
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
