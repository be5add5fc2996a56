#pragma once

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLQuestionPages.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class TLHEContentData;
class TLHEQuestionData;
class TLTPSubjectView;

// The answering page of a homework or exercise: its questions side by side,
// one question view per page (plain questions first, then the
// sub-questions of the material questions), the answer form they build,
// and the answer sheet from which it is handed in. With its result flag it
// shows the submitted answers, the right ones and the explanations; an
// exercise's result then goes back past the answer sheet, this page and
// the description to the screen that opened the description.
class TLHEContentController : public os::ViewController, private os::ScrollViewDelegate {
    Q_OBJECT
public:
    // `type` is "作业" or "练习".
    TLHEContentController(const QString& contentId, const QString& type, const QString& lessonId, bool showResult);
    ~TLHEContentController() override;

    const QString& contentId() const { return m_contentId; }
    const QString& type() const { return m_type; }
    const QString& lessonId() const { return m_lessonId; }
    bool showResult() const { return m_showResult; }
    const QList<std::shared_ptr<TLHEQuestionData>>& questionArray() const { return m_questionArray; }
    const QList<std::shared_ptr<TLHEQuestionData>>& questions() const { return m_questions; }
    const TLAnswerForm::Form& answerDictionary() const { return m_answerDictionary; }

    // The right bar button's action: the answer sheet, pushed.
    void answerCardButtonClick();
    // "goToPageNumber": the page of the index path's row.
    void pageNumberNotification(const os::Notification& notification);
    // Back from an exercise's result: to the screen four places below.
    void exerciseResultBack();

    os::Label* typeTitle() const { return m_typeTitle; }
    os::Label* currenQuestionNum() const { return m_currenQuestionNum; }
    os::Label* questionCount() const { return m_questionCount; }
    os::ScrollView* scrollView() const { return m_scrollView; }
    // The question views: made when their page comes within one of the
    // page in view; questionViewAt() makes one on demand.
    TLTPSubjectView* questionViewIfMade(int index) const { return m_pages.viewAt(index); }
    TLTPSubjectView* questionViewAt(int index) { return m_pages.makeViewAt(index); }
    int madeQuestionViewCount() const { return m_pages.madeCount(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void contentLoaded(const std::shared_ptr<TLHEContentData>& content);
    TLTPSubjectView* makeQuestionView(int index, const os::Rect& frame);
    void showNumber(int number);

    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(os::ScrollView* scrollView) override;

    QString m_type;
    QPointer<os::Label> m_typeTitle;
    QPointer<os::Label> m_currenQuestionNum;
    QPointer<os::Label> m_questionCount;
    QPointer<os::ScrollView> m_scrollView;
    QList<std::shared_ptr<TLHEQuestionData>> m_questionArray;
    QString m_contentId;
    QList<std::shared_ptr<TLHEQuestionData>> m_questions;
    TLAnswerForm::Form m_answerDictionary;
    bool m_showResult = false;
    QString m_lessonId;

    QMap<QString, QString> m_materialStems;
    TLQuestionPages m_pages;
    os::NotificationCenter::Token m_pageToken = 0;
};
