#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TLPaperResultsData;
class TLTPAccData;

// One kind's row of the testpaper result: right answers of all questions,
// score reached of the kind's total.
class TLTPResultCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("resultCell");

    explicit TLTPResultCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                            const QString& reuseIdentifier = kIdentifier);

    // Fills the row; each number as the shortest decimal text (3, 2.5).
    void accuracyData(const std::shared_ptr<TLTPAccData>& accuracy, const QString& type);

    os::Label* typeLabel() const { return m_typeLabel; }
    os::Label* totalSubjectNum() const { return m_totalSubjectNum; }
    os::Label* rightSubjetNum() const { return m_rightSubjetNum; }
    os::Label* totalScore() const { return m_totalScore; }
    os::Label* rightScore() const { return m_rightScore; }

    void layoutSubviews() override;

private:
    QPointer<os::Label> m_typeLabel;
    QPointer<os::Label> m_totalSubjectNum;
    QPointer<os::Label> m_rightSubjetNum;
    QPointer<os::Label> m_totalScore;
    QPointer<os::Label> m_rightScore;
};

// The testpaper result ("考试结果"): the total score and the teacher's
// comment once the paper is reviewed (a request to wait before), one row
// per question kind in the paper's order, and the way to the analysis (the
// pager in review mode). A reviewed result posts "ExamFinished" with its
// score on every load. Opened after a submission it closes the whole flow
// with Done; else it has the ordinary back button.
class TLTPResultController : public os::ViewController,
                             private os::TableViewDataSource,
                             private os::TableViewDelegate {
    Q_OBJECT
public:
    TLTPResultController(const QString& resultID, bool pushedByFinishTest);
    ~TLTPResultController() override;

    const QString& resultID() const { return m_resultID; }
    bool pushedByFinishTest() const { return m_pushedByFinishTest; }
    const std::shared_ptr<TLPaperResultsData>& paperResultsData() const { return m_paperResultsData; }
    const QList<std::shared_ptr<TLTPAccData>>& accuracyArray() const { return m_accuracyArray; }
    const QStringList& typeArray() const { return m_typeArray; }

    // The Done button's action: closes the presented testpaper flow.
    void dismissNavigation();
    // The see-analysis button's action.
    void showAnalysis();

    os::TableView* tableView() const { return m_tableView; }
    os::View* sectionTitle() const { return m_sectionTitle; }
    os::View* scoreView() const { return m_scoreView; }
    os::Label* totalScoreLabel() const { return m_totalScoreLabel; }
    os::Label* testResultLabel() const { return m_testResultLabel; }
    os::View* seeAnalysisView() const { return m_seeAnalysisView; }
    os::Button* seeAnalysisButton() const { return m_seeAnalysisButton; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

private:
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    void resultLoaded(const std::shared_ptr<TLPaperResultsData>& results);

    QString m_resultID;
    bool m_pushedByFinishTest = false;
    std::shared_ptr<TLPaperResultsData> m_paperResultsData;
    QList<std::shared_ptr<TLTPAccData>> m_accuracyArray;
    QStringList m_typeArray;

    QPointer<os::TableView> m_tableView;
    QPointer<os::View> m_sectionTitle;
    QPointer<os::View> m_scoreView;
    QPointer<os::Label> m_totalScoreLabel;
    QPointer<os::Label> m_testResultLabel;
    QPointer<os::View> m_seeAnalysisView;
    QPointer<os::Button> m_seeAnalysisButton;
};
