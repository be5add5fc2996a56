#pragma once

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLTPAnswersCell.h"
#include "os/ui/Button.h"
#include "os/ui/RichText.h"
#include "os/ui/TableView.h"
#include "os/ui/TextView.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class TLHEQuestionData;
class TLTPQuestionTexts;
class TLTPSubjectData;

// One question, full-screen: its material and numbered text, the inputs of
// its kind, and in result mode the right answer, the user's answer and the
// explanation. It keeps no answer form: every change goes to its owner as a
// message of the answer form (TLAnswerForm), which the owner applies.
//
// The view serves testpaper items (testpaper keys), homework questions
// (testpaper keys with the question's id) and exercise questions (exercise
// keys); owners of homework and exercise questions call setQuestionData()
// and setIsExercise() before filling it.
class TLTPSubjectView : public os::View,
                        private os::TableViewDataSource,
                        private os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFillFieldTagBase = 4000;
    static inline const QString kSubjectCellIdentifier = QStringLiteral("subjectCell");

    explicit TLTPSubjectView(const os::Rect& frame = {});
    ~TLTPSubjectView() override;

    void setQuestionData(const std::shared_ptr<TLHEQuestionData>& question) { m_questionData = question; }
    void setIsExercise(bool isExercise) { m_isExercise = isExercise; }

    // Fills the view once: the testpaper item (none for homework and
    // exercises), the question's number, the material texts by material
    // question id, result mode and the favourite question ids.
    void subjectData(const std::shared_ptr<TLTPSubjectData>& subject, int num,
                     const QMap<QString, QString>& materialStems, bool showResult,
                     const QStringList& favQuestions);

    // {key: value} sets an entry of the form, {"nill": key} removes one.
    std::function<void(const TLAnswerForm::Form& message)> subjectAnswerChange;
    // A several-choice question gave up the choice under `key`; `remaining`
    // holds the choices left, keyed afresh.
    std::function<void(const QString& key, const TLAnswerForm::Form& remaining)> subjectAnswerClear;
    std::function<void()> singleChoiceScrollviewToNextPage;

    // Drops the blocks and the views, then leaves the superview.
    void removeFromSuperview();

    // State.
    const std::shared_ptr<TLTPSubjectData>& subjectItem() const { return m_subjectData; }
    const std::shared_ptr<TLHEQuestionData>& questionData() const { return m_questionData; }
    bool isExercise() const { return m_isExercise; }
    bool shouldShowResult() const { return m_shouldShowResult; }
    QString questionType() const { return m_questionType; }
    int subjectType() const { return m_subjectType; }
    QStringList metas() const { return m_metas; }
    QStringList answers() const { return m_answers; }
    QString analysis() const { return m_analysis; }
    QStringList favQuestions() const { return m_favQuestions; }
    // The id the form keys carry.
    QString formQuestionId() const;

    os::TableView* tableView() const { return m_tableView; }
    os::RichTextView* stem() const { return m_stem; }
    os::RichTextView* materialStem() const { return m_materialStem; }
    os::RichTextView* analysisTextView() const { return m_analysisTextView; }
    // The row of typed or button answers (fill, determine and essay questions only).
    os::TableViewCell* tobeAnsweredCell() const { return m_tobeAnsweredCell; }
    TLTPAnswersCell* answerCell() const { return m_answerCell; }
    os::Button* rightButton() const { return m_rightButton; }
    os::Button* wrongButton() const { return m_wrongButton; }
    os::TextView* essayTextView() const { return m_essayTextView; }
    const TLAnswerForm::Form& choiceAnswersDict() const { return m_choiceAnswersDict; }
    const QMap<QString, double>& choiceCellHeights() const { return m_choiceCellHeights; }
    // False once result mode shows the right choices: no row can be chosen.
    bool choicesTakeTaps() const { return !m_choicesLocked; }

    // Result rows and the right answer shown (result mode).
    void configResultAndAnalysis();
    void selectRightAnswers();

    void layoutSubviews() override;

private:
    // Table source and delegate.
    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    std::optional<double> heightForFooterInSection(os::TableView*, int section) override;
    os::View* viewForFooterInSection(os::TableView*, int section) override;
    bool shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath&) override;
    std::optional<os::IndexPath> willSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    std::optional<os::IndexPath> willDeselectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didEndDisplayingCell(os::TableView*, os::TableViewCell* cell, const os::IndexPath&) override;
    void scrollViewWillBeginDragging(os::ScrollView*) override;

    bool hasMaterial() const { return m_materialStem && !m_materialStem->attributedString().isEmpty(); }
    QString key(int index = 0) const;
    void report(const TLAnswerForm::Form& message);
    void flashRow(const os::IndexPath& indexPath);
    QList<int> selectedPositions() const;
    void measureChoices(TLTPQuestionTexts& texts);
    void makeAnswerInputCell();
    void buildFill();
    void buildDetermine();
    void buildEssay();
    void determineTapped(bool right);
    void showDetermine(bool right);
    os::RichTextView* makeTextView(bool withInsets15);
    os::View* pictureViewFor(const std::shared_ptr<os::TextAttachment>& attachment, const os::Rect& frame);
    void pictureSizeKnown(const QUrl& url, os::Size size);
    os::TableViewCell* textCell(os::RichTextView* text);
    // Keeps the texts no row shows (made when one first comes back).
    os::View* textHolder();

    std::shared_ptr<TLTPSubjectData> m_subjectData;
    std::shared_ptr<TLHEQuestionData> m_questionData;
    bool m_isExercise = false;
    bool m_shouldShowResult = false;
    QString m_questionType;
    int m_subjectType = -1;
    QStringList m_metas;
    QStringList m_answers;
    QString m_analysis;
    QStringList m_favQuestions;

    QPointer<os::TableView> m_tableView;
    QPointer<os::View> m_textHolder;
    QPointer<os::RichTextView> m_stem;
    QPointer<os::RichTextView> m_materialStem;
    QPointer<os::RichTextView> m_analysisTextView;
    QPointer<os::TableViewCell> m_tobeAnsweredCell;
    QPointer<TLTPAnswersCell> m_answerCell;
    QPointer<os::Button> m_rightButton;
    QPointer<os::Button> m_wrongButton;
    QPointer<os::TextView> m_essayTextView;
    TLAnswerForm::Form m_choiceAnswersDict;
    QMap<QString, double> m_choiceCellHeights;
    // The choices without pictures, prepared and converted, by row.
    QMap<int, std::pair<QString, os::AttributedString>> m_choiceTexts;
    int m_blankCount = 0;
    bool m_choicesLocked = false;
};
