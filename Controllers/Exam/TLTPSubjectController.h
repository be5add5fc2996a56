#pragma once

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLQuestionPages.h"
#include "Controllers/Exam/TLTPSubjectPageView.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>

class TLTPSubjectData;
class TLTPSubjectView;

// One tab of the testpaper pager: the questions of one kind side by side,
// one question view per page width, under the kind's title, the total
// score of its questions and the number of the question in view. It keeps
// the answer form entries of its questions, which the pager gathers when
// the answer sheet opens. A material page shows the sub-questions of its
// materials, each under its material's text.
class TLTPSubjectController : public os::ViewController, private os::ScrollViewDelegate {
    Q_OBJECT
public:
    TLTPSubjectController(int subjectType, const QList<std::shared_ptr<TLTPSubjectData>>& subjects, bool showResult,
                          const QStringList& favorites, QObject* owner = nullptr);
    ~TLTPSubjectController() override;

    int subjectType() const { return m_subjectType; }
    const QList<std::shared_ptr<TLTPSubjectData>>& subjectsArray() const { return m_subjectsArray; }
    const QMap<QString, QString>& materialStemsDict() const { return m_materialStemsDict; }
    bool shouldShowResult() const { return m_shouldShowResult; }
    const QStringList& favQuestions() const { return m_favQuestions; }
    const TLAnswerForm::Form& subjectAnswers() const { return m_subjectAnswers; }
    int page() const { return m_page; }

    // Moves to a question (0 first) without animation and shows its number.
    void setPage(int page);
    // The pager goes away: the question views go with the scroll view.
    void destroy();

    os::ScrollView* contentScrollView() const { return m_contentScrollView; }
    // The page's view, which draws the head; the head's texts: the kind, the
    // total score, the question in view, the count.
    TLTPSubjectPageView* pageView() const { return m_pageView; }
    QString subjectInfo() const { return headText(TLTPSubjectPageView::Title); }
    QString totalScore() const { return headText(TLTPSubjectPageView::TotalScore); }
    QString currentSubjectNum() const { return headText(TLTPSubjectPageView::CurrentNumber); }
    QString subjectCount() const { return headText(TLTPSubjectPageView::Count); }
    // The question views: made when their page comes within one of the
    // page in view; questionViewAt() makes one on demand.
    int questionCount() const { return int(m_subjectsArray.size()); }
    TLTPSubjectView* questionViewIfMade(int index) const { return m_pages.viewAt(index); }
    TLTPSubjectView* questionViewAt(int index) { return m_pages.makeViewAt(index); }
    int madeQuestionViewCount() const { return m_pages.madeCount(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

private:
    TLTPSubjectView* makeQuestionView(int index, const os::Rect& frame);
    void nextPage();
    void showNumber(int number);
    QString headText(TLTPSubjectPageView::Part part) const { return m_pageView ? m_pageView->text(part) : QString(); }

    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(os::ScrollView* scrollView) override;

    int m_subjectType = -1;
    QList<std::shared_ptr<TLTPSubjectData>> m_subjectsArray;
    QMap<QString, QString> m_materialStemsDict;
    bool m_shouldShowResult = false;
    QStringList m_favQuestions;
    TLAnswerForm::Form m_subjectAnswers;
    int m_page = 0;

    QPointer<os::ScrollView> m_contentScrollView;
    // The page's view, drawing the head: a page is made often and each label is a widget.
    QPointer<TLTPSubjectPageView> m_pageView;
    TLQuestionPages m_pages;
};
