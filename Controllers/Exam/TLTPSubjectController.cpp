/*
 * Runs one page of same-kind questions: a paging scroll view with one question view per page
 * width, under a head that shows title, score and position. Loading flattens materials into their
 * sub-questions, fills the head and gives m_pages a factory that makes question views near the
 * page in view. Answers come back through the callbacks set in makeQuestionView() and are merged
 * into m_subjectAnswers. Jumps, automatic advance and user scrolling each keep the made views and
 * the shown number in step with the offset.
 */
#include "Controllers/Exam/TLTPSubjectController.h"

#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"

#include <cmath>
#include <utility>

namespace {
constexpr double kSubjectHeaderHeight = TLTPSubjectPageView::kHeadHeight;
}

TLTPSubjectController::TLTPSubjectController(int subjectType, const QList<std::shared_ptr<TLTPSubjectData>>& subjects,
                                             bool showResult, const QStringList& favorites, QObject* owner)
    : os::ViewController(owner),
      m_subjectType(subjectType),
      m_subjectsArray(subjects),
      m_shouldShowResult(showResult),
      m_favQuestions(favorites) {}

TLTPSubjectController::~TLTPSubjectController() {
    // The scroll view may outlive this object for a while, so it must stop calling it as delegate.
    if (m_contentScrollView)
        m_contentScrollView->setDelegate(nullptr);
}

unsigned TLTPSubjectController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLTPSubjectController::loadView() {
    // The page's view draws the head itself: one widget fewer on a page made often.
    m_pageView = new TLTPSubjectPageView(os::Rect(0, 0, 375, 667));
    auto* root = m_pageView.data();
    root->setBackgroundColor(os::white());
    m_contentScrollView = new os::ScrollView(os::Rect(0, kSubjectHeaderHeight, 375, 667 - kSubjectHeaderHeight));
    m_contentScrollView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_contentScrollView->setPagingEnabled(true);
    m_contentScrollView->setShowsHorizontalScrollIndicator(false);
    root->addSubview(m_contentScrollView);
    setView(root);
}

void TLTPSubjectController::viewDidLoad() {
    m_contentScrollView->setBackgroundColor(os::rgb(246, 246, 246));

    const QString kind = TLAnswerForm::kindKey(m_subjectType);
    m_pageView->setText(TLTPSubjectPageView::Title, tr(qPrintable(TLAnswerForm::kindTitle(kind))));
    if (m_subjectType == TLAnswerForm::Material) {
        // The sub-questions take the materials' places; each finds its
        // material's text by the material's question id.
        QList<std::shared_ptr<TLTPSubjectData>> subQuestions;
        for (const auto& material : std::as_const(m_subjectsArray)) {
            if (!material)
                continue;
            // Two materials with three and two sub-questions give five pages and the count "/5". A
            // material without a question leaves an empty stem under its id.
            subQuestions += material->items;
            m_materialStemsDict.insert(material->questionId,
                                       material->question ? material->question->stem : QString());
        }
        // Replaced only after the loop, which is still walking the old list.
        m_subjectsArray = subQuestions;
    }
    m_pageView->setText(TLTPSubjectPageView::CurrentNumber, QStringLiteral("1"));
    m_pageView->setText(TLTPSubjectPageView::Count, QStringLiteral("/%1").arg(m_subjectsArray.size()));
    m_subjectAnswers.clear();

    long total = 0;
    // Read only: the list stays shared with the caller's.
    for (const auto& subject : std::as_const(m_subjectsArray))
        total += subject ? TLAnswerForm::leadingNumber(subject->score) : 0;
    m_pageView->setText(TLTPSubjectPageView::TotalScore, QStringLiteral("共%1分").arg(total));

    m_contentScrollView->setDelegate(this);
    m_pages.reset(m_contentScrollView, int(m_subjectsArray.size()),
                  [this](int index, const os::Rect& frame) { return makeQuestionView(index, frame); });
    // setPage() may have run before the view existed and left just m_page; page 2 at a width of
    // 375 starts at offset 750.
    m_contentScrollView->setContentOffset({m_page * m_contentScrollView->bounds().width(), 0});
    m_pages.showAround(m_page);
}

// A new width changes where pages lie, so the frames are renewed before the page in view is worked
// out from them.
void TLTPSubjectController::viewDidLayoutSubviews() {
    m_pages.layout();
    m_pages.showAround(m_pages.pageInView());
}

TLTPSubjectView* TLTPSubjectController::makeQuestionView(int index, const os::Rect& frame) {
    const std::shared_ptr<TLTPSubjectData> subject = m_subjectsArray.value(index);
    auto* view = new TLTPSubjectView(frame);
    view->subjectData(subject, index + 1, m_materialStemsDict, m_shouldShowResult, m_favQuestions);
    view->subjectAnswerChange = [this](const TLAnswerForm::Form& message) {
        TLAnswerForm::Form copy = m_subjectAnswers;
        TLAnswerForm::applyChange(copy, message);
        m_subjectAnswers = copy;
    };
    const QString questionId = subject ? subject->questionId : QString();
    // Replaces the question's entries as a whole. Several-choice entries are keyed by place in the
    // sorted selection, so dropping row 1 from rows 0, 1, 3 moves row 3 from the third place to
    // the second; a plain merge would leave the old third entry behind.
    view->subjectAnswerClear = [this, questionId](const QString&, const TLAnswerForm::Form& remaining) {
        TLAnswerForm::Form copy;
        for (auto it = m_subjectAnswers.constBegin(); it != m_subjectAnswers.constEnd(); ++it) {
            if (!TLAnswerForm::keyBelongsTo(it.key(), questionId))
                copy.insert(it.key(), it.value());
        }
        copy.insert(remaining);
        m_subjectAnswers = copy;
    };
    view->singleChoiceScrollviewToNextPage = [this] { nextPage(); };
    return view;
}

void TLTPSubjectController::showNumber(int number) {
    if (m_pageView)
        m_pageView->setText(TLTPSubjectPageView::CurrentNumber, QString::number(number));
}

// Before the view is loaded this just records the page, which viewDidLoad() then uses for the
// offset.
void TLTPSubjectController::setPage(int page) {
    m_page = page;
    if (!m_contentScrollView)
        return;
    m_contentScrollView->setContentOffset({page * m_contentScrollView->bounds().width(), 0}, false);
    showNumber(page + 1);
    m_pages.showAround(page);
}

// Moves one page on and does nothing on the last. With three questions at width 375, offset 375
// leads to 750 and the number 3; from 750 the check 2 + 1 >= 3 stops it.
void TLTPSubjectController::nextPage() {
    if (!m_contentScrollView)
        return;
    const double width = m_contentScrollView->bounds().width();
    if (width <= 0)
        return;
    const double offset = m_contentScrollView->contentOffset().x;
    if (int(offset / width) + 1 >= int(m_subjectsArray.size()))
        return;
    const double target = std::floor(offset) + width;
    const int shown = int(target / width);
    // The target's view is made before the animation starts, so the page sliding in is not empty.
    m_pages.showAround(shown);
    m_contentScrollView->setContentOffset({target, 0}, true);
    showNumber(shown + 1);
    os::Keyboard::endEditing(view());
}

void TLTPSubjectController::scrollViewDidScroll(os::ScrollView*) {
    m_pages.showAround(m_pages.pageInView());
}

void TLTPSubjectController::scrollViewDidEndDecelerating(os::ScrollView* scrollView) {
    const double width = scrollView->bounds().width();
    // Offset 750 at width 375 gives 750 / 375 + 1 = 3, the number counted from one.
    if (width > 0)
        showNumber(int(scrollView->contentOffset().x / width + 1));
    os::Keyboard::endEditing(view());
}

// The pages are let go before the scroll view that holds them. Deletion is deferred to the event
// loop, and the cleared pointer turns later calls of nextPage() into no-ops.
void TLTPSubjectController::destroy() {
    m_pages.clear();
    if (m_contentScrollView) {
        m_contentScrollView->setDelegate(nullptr);
        m_contentScrollView->removeFromSuperview();
        m_contentScrollView->deleteLater();
    }
    m_contentScrollView = nullptr;
}
