/*
 * Shows the questions of a homework or exercise as horizontally paged views, either for answering
 * or with results. Loading flattens the questions into one list, and the pager asks
 * makeQuestionView for the page at an index of that list. The pages report edits through callbacks
 * into one answer dictionary, which is handed to the answer sheet along with the list. Page
 * changes come from scrolling or from a notification that carries an index path, and both update
 * the number in the header.
 */
#include "Controllers/Exam/TLHEContentController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/IndexPath.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <cmath>

namespace {
constexpr double kHEContentHeaderHeight = 40;
}

TLHEContentController::TLHEContentController(const QString& contentId, const QString& type, const QString& lessonId,
                                             bool showResult)
    : m_type(type), m_contentId(contentId), m_showResult(showResult), m_lessonId(lessonId) {}

// The observer's handler and the scroll view's delegate both point at this page, so they are
// detached before it goes away.
TLHEContentController::~TLHEContentController() {
    os::NotificationCenter::defaultCenter().removeObserver(m_pageToken);
    if (m_scrollView)
        m_scrollView->setDelegate(nullptr);
}

void TLHEContentController::loadView() {
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    root->setBackgroundColor(os::white());
    m_typeTitle = new os::Label(os::Rect(15, 0, 200, kHEContentHeaderHeight));
    m_typeTitle->setFont(os::systemFont(15));
    m_typeTitle->setTextColor(os::rgb(43, 51, 59));
    // The right-aligned number ends at x = 305 (255 + 50), where the count label begins, so "3"
    // and "/12" read as one text. Both keep their distance from the right edge when the width
    // changes.
    m_currenQuestionNum = new os::Label(os::Rect(255, 0, 50, kHEContentHeaderHeight));
    m_currenQuestionNum->setFont(os::systemFont(17));
    m_currenQuestionNum->setTextAlignment(os::TextAlignment::Right);
    m_currenQuestionNum->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    m_questionCount = new os::Label(os::Rect(305, 0, 55, kHEContentHeaderHeight));
    m_questionCount->setFont(os::systemFont(13));
    m_questionCount->setTextColor(os::rgb(43, 51, 59));
    m_questionCount->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    m_scrollView = new os::ScrollView(os::Rect(0, kHEContentHeaderHeight, 375, 667 - kHEContentHeaderHeight));
    m_scrollView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setBackgroundColor(os::rgb(246, 246, 246));
    root->addSubview(m_typeTitle);
    root->addSubview(m_currenQuestionNum);
    root->addSubview(m_questionCount);
    root->addSubview(m_scrollView);
    setView(root);
}

void TLHEContentController::viewDidLoad() {
    setTitle(tr(qPrintable(m_type)));
    m_currenQuestionNum->setTextColor(os::rgb(255, 114, 0));
    m_typeTitle->setText(QStringLiteral("%1题目").arg(m_type));
    m_scrollView->setDelegate(this);

    // A reply can arrive after the page has been closed; the QPointer is then null and the reply
    // is dropped.
    QPointer<TLHEContentController> self(this);
    auto loaded = [self](std::shared_ptr<TLHEContentData> content) {
        if (self)
            self->contentLoaded(content);
    };
    // The page stays as it was; the user learns why.
    auto failed = [](const os::Error& error) { TLHUDView::sharedInstance()->showError(error); };
    const bool homework = m_type == TLTPAnswerSheetController::kHomeworkType;
    // The fallbacks differ: when answering, a type other than homework loads an exercise, while
    // for results a type other than exercise loads a homework.
    if (!m_showResult) {
        TLHUDView::showLoading();
        if (homework)
            TLHEContentData::requestContentHomeworkWithHomeworkId(m_contentId, loaded, failed);
        else
            TLHEContentData::requestContentExerciseWithExerciseId(m_contentId, loaded, failed);
    } else if (m_type == TLTPAnswerSheetController::kExerciseType) {
        TLHEContentData::rquestResultWithExerciseId(m_contentId, loaded, failed);
    } else {
        TLHEContentData::rquestResultWithHomeworkId(m_contentId, loaded, failed);
    }

    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("AnswerSheetIcon")), os::BarButtonItem::Style::Plain,
        [this](os::BarButtonItem*) { answerCardButtonClick(); }, this));
    // An exercise result gets its own back button because leaving it skips several pages of the
    // stack, which exerciseResultBack works out.
    if (m_showResult && m_type == TLTPAnswerSheetController::kExerciseType) {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            tr("返回"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { exerciseResultBack(); }, this));
    }
    // The token is kept because the destructor needs it to remove this observer.
    m_pageToken = os::NotificationCenter::defaultCenter().addObserver(
        TLTPAnswerSheetController::kGoToPageNumberNotification,
        [this](const os::Notification& notification) { pageNumberNotification(notification); }, this);
}

// Expects a non-null content. Answers and stems from an earlier load are dropped first, so they
// cannot mix with the new questions.
void TLHEContentController::contentLoaded(const std::shared_ptr<TLHEContentData>& content) {
    m_questionArray = content->items;
    m_answerDictionary.clear();
    m_questions.clear();
    m_materialStems.clear();
    // Plain questions first, then the materials' sub-questions in order.
    QList<std::shared_ptr<TLHEQuestionData>> subQuestions;
    // A list of Q1, a material with a and b, and Q2 ends up as Q1, Q2, a, b. The material itself
    // gets no page; its stem is kept under its id and handed to the views.
    for (const auto& question : m_questionArray) {
        if (!question)
            continue;
        if (question->type == QLatin1String("material")) {
            m_materialStems.insert(question->Id, question->stem);
            subQuestions += question->items;
        } else {
            m_questions << question;
        }
    }
    m_questions += subQuestions;

    m_questionCount->setText(QStringLiteral("/%1").arg(m_questions.size()));
    m_currenQuestionNum->setText(QStringLiteral("1"));
    // The question list has to be complete by now, since its size sets the page count and the
    // factory reads it by index.
    m_pages.reset(m_scrollView, int(m_questions.size()),
                  [this](int index, const os::Rect& frame) { return makeQuestionView(index, frame); });
    m_pages.showAround(m_pages.pageInView());
}

TLTPSubjectView* TLHEContentController::makeQuestionView(int index, const os::Rect& frame) {
    // value() gives a null pointer for an index outside the list, so the lines below allow for a
    // missing question.
    const std::shared_ptr<TLHEQuestionData> question = m_questions.value(index);
    auto* view = new TLTPSubjectView(frame);
    view->setQuestionData(question);
    view->setIsExercise(m_type != TLTPAnswerSheetController::kHomeworkType);
    view->subjectData(nullptr, index + 1, m_materialStems, m_showResult, {});
    view->subjectAnswerChange = [this](const TLAnswerForm::Form& message) {
        TLAnswerForm::applyChange(m_answerDictionary, message);
    };
    const QString questionId = question ? question->Id : QString();
    view->subjectAnswerClear = [this, questionId](const QString&, const TLAnswerForm::Form& remaining) {
        // The question's remaining choices come back renumbered, so all its old entries go first;
        // otherwise a leftover higher index would survive. With an empty id nothing matches and
        // nothing is erased.
        for (auto it = m_answerDictionary.begin(); it != m_answerDictionary.end();) {
            if (TLAnswerForm::keyBelongsTo(it.key(), questionId))
                it = m_answerDictionary.erase(it);
            else
                ++it;
        }
        m_answerDictionary.insert(remaining);
    };
    return view;
}

void TLHEContentController::viewDidLayoutSubviews() {
    // The pages are laid out for the new bounds before the current one is looked up and shown.
    m_pages.layout();
    m_pages.showAround(m_pages.pageInView());
}

void TLHEContentController::showNumber(int number) {
    if (m_currenQuestionNum)
        m_currenQuestionNum->setText(QString::number(number));
}

void TLHEContentController::scrollViewDidScroll(os::ScrollView*) {
    // Runs during the drag as well, so pages are prepared before the scroll comes to rest; the
    // number in the header waits for that.
    m_pages.showAround(m_pages.pageInView());
}

void TLHEContentController::scrollViewDidEndDecelerating(os::ScrollView* scrollView) {
    const double width = scrollView->bounds().width();
    // Guards the division before the first layout. At width 375 an offset of 750 gives 750 / 375 +
    // 1 = 3.
    if (width > 0)
        showNumber(int(scrollView->contentOffset().x / width + 1));
    os::Keyboard::endEditing(view());
}

void TLHEContentController::pageNumberNotification(const os::Notification& notification) {
    // The notification's object is a variant; one that holds no index path is ignored, as is a
    // jump before the view is loaded.
    if (!notification.object.canConvert<os::IndexPath>() || !m_scrollView)
        return;
    const int row = notification.object.value<os::IndexPath>().row;
    // Row 2 at width 375 moves to offset 750. The jump is not animated, so no deceleration follows
    // to update the number, and it is set here.
    m_scrollView->setContentOffset({row * view()->bounds().width(), 0}, false);
    showNumber(row + 1);
    m_pages.showAround(row);
}

void TLHEContentController::answerCardButtonClick() {
    auto* sheet = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), nullptr, m_lessonId,
                                                m_answerDictionary, 0, true);
    sheet->setContentType(m_type);
    sheet->setContentId(m_contentId);
    sheet->setQuestionArray(m_questions);
    // The sheet opened from a result page is for looking up questions, so it must not offer to
    // submit.
    sheet->setCanSubmit(!m_showResult);
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(sheet, true);
    else
        delete sheet;
}

void TLHEContentController::exerciseResultBack() {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const QList<os::ViewController*> stack = navigation->viewControllers();
    // Above the screen to return to: description, answering, sheet and this page.
    const int target = int(stack.size()) - 5;
    if (target >= 0)
        navigation->popToViewController(stack[target], true);
    else
        navigation->popToRootViewControllerAnimated(true);
}
