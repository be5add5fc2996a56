#include "Controllers/Exam/TLTPSubjectController.h"

#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"

#include <cmath>
#include <utility>

namespace {
constexpr double kSubjectHeaderHeight = 40;
}

TLTPSubjectController::TLTPSubjectController(int subjectType, const QList<std::shared_ptr<TLTPSubjectData>>& subjects,
                                             bool showResult, const QStringList& favorites, QObject* owner)
    : os::ViewController(owner),
      m_subjectType(subjectType),
      m_subjectsArray(subjects),
      m_shouldShowResult(showResult),
      m_favQuestions(favorites) {}

TLTPSubjectController::~TLTPSubjectController() {
    if (m_contentScrollView)
        m_contentScrollView->setDelegate(nullptr);
}

unsigned TLTPSubjectController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

void TLTPSubjectController::loadView() {
    auto* root = new os::View(os::Rect(0, 0, 375, 667));
    root->setBackgroundColor(os::white());
    m_subjectInfo = new os::Label(os::Rect(15, 0, 150, kSubjectHeaderHeight));
    m_subjectInfo->setFont(os::systemFont(15));
    m_totalScore = new os::Label(os::Rect(165, 0, 90, kSubjectHeaderHeight));
    m_totalScore->setFont(os::systemFont(13));
    m_currentSubjectNum = new os::Label(os::Rect(255, 0, 50, kSubjectHeaderHeight));
    m_currentSubjectNum->setFont(os::systemFont(17));
    m_currentSubjectNum->setTextAlignment(os::TextAlignment::Right);
    m_subjectCount = new os::Label(os::Rect(305, 0, 55, kSubjectHeaderHeight));
    m_subjectCount->setFont(os::systemFont(13));
    m_totalScore->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    m_currentSubjectNum->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    m_subjectCount->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    m_contentScrollView = new os::ScrollView(os::Rect(0, kSubjectHeaderHeight, 375, 667 - kSubjectHeaderHeight));
    m_contentScrollView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_contentScrollView->setPagingEnabled(true);
    m_contentScrollView->setShowsHorizontalScrollIndicator(false);
    for (os::View* part : {static_cast<os::View*>(m_subjectInfo.data()), static_cast<os::View*>(m_totalScore.data()),
                           static_cast<os::View*>(m_currentSubjectNum.data()),
                           static_cast<os::View*>(m_subjectCount.data()),
                           static_cast<os::View*>(m_contentScrollView.data())})
        root->addSubview(part);
    setView(root);
}

void TLTPSubjectController::viewDidLoad() {
    m_contentScrollView->setBackgroundColor(os::rgb(246, 246, 246));
    m_subjectInfo->setTextColor(os::rgb(43, 51, 59));
    m_totalScore->setTextColor(os::rgb(113, 119, 125));
    m_currentSubjectNum->setTextColor(os::rgb(255, 114, 0));
    m_subjectCount->setTextColor(os::rgb(43, 51, 59));

    const QString kind = TLAnswerForm::kindKey(m_subjectType);
    m_subjectInfo->setText(tr(qPrintable(TLAnswerForm::kindTitle(kind))));
    if (m_subjectType == TLAnswerForm::Material) {
        // The sub-questions take the materials' places; each finds its
        // material's text by the material's question id.
        QList<std::shared_ptr<TLTPSubjectData>> subQuestions;
        for (const auto& material : std::as_const(m_subjectsArray)) {
            if (!material)
                continue;
            subQuestions += material->items;
            m_materialStemsDict.insert(material->questionId,
                                       material->question ? material->question->stem : QString());
        }
        m_subjectsArray = subQuestions;
    }
    m_currentSubjectNum->setText(QStringLiteral("1"));
    m_subjectCount->setText(QStringLiteral("/%1").arg(m_subjectsArray.size()));
    m_subjectAnswers.clear();

    long total = 0;
    // Read only: the list stays shared with the caller's.
    for (const auto& subject : std::as_const(m_subjectsArray))
        total += subject ? TLAnswerForm::leadingNumber(subject->score) : 0;
    m_totalScore->setText(QStringLiteral("共%1分").arg(total));

    m_contentScrollView->setDelegate(this);
    m_pages.reset(m_contentScrollView, int(m_subjectsArray.size()),
                  [this](int index, const os::Rect& frame) { return makeQuestionView(index, frame); });
    m_contentScrollView->setContentOffset({m_page * m_contentScrollView->bounds().width(), 0});
    m_pages.showAround(m_page);
}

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
    if (m_currentSubjectNum)
        m_currentSubjectNum->setText(QString::number(number));
}

void TLTPSubjectController::setPage(int page) {
    m_page = page;
    if (!m_contentScrollView)
        return;
    m_contentScrollView->setContentOffset({page * m_contentScrollView->bounds().width(), 0}, false);
    showNumber(page + 1);
    m_pages.showAround(page);
}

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
    if (width > 0)
        showNumber(int(scrollView->contentOffset().x / width + 1));
    os::Keyboard::endEditing(view());
}

void TLTPSubjectController::destroy() {
    m_pages.clear();
    if (m_contentScrollView) {
        m_contentScrollView->setDelegate(nullptr);
        m_contentScrollView->removeFromSuperview();
        m_contentScrollView->deleteLater();
    }
    m_contentScrollView = nullptr;
}
