#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TLHomeworkResult;

// One question type's row of a homework result: right of all.
class TLHEResultCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("resultCellIdentifier");

    explicit TLHEResultCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                            const QString& reuseIdentifier = kIdentifier);

    void questionType(const QString& type, const QString& right, const QString& total);

    os::Label* questionTypeLabel() const { return m_questionType; }
    os::Label* rightLabel() const { return m_rightLabel; }
    os::Label* totalLabel() const { return m_totalLabel; }

    void layoutSubviews() override;

private:
    QPointer<os::Label> m_questionType;
    QPointer<os::Label> m_rightLabel;
    QPointer<os::Label> m_totalLabel;
};

// The result of a handed-in homework: a request to wait while the teacher
// reviews it, whether it passed once reviewed, and per question type the
// questions answered right of all; with the analysis (the answering page in
// result mode) and redo. Its own back button returns to the lesson screen
// the homework was opened from.
class TLHEResultController : public os::ViewController,
                             private os::TableViewDataSource,
                             private os::TableViewDelegate {
    Q_OBJECT
public:
    explicit TLHEResultController(const QString& lessonId);
    ~TLHEResultController() override;

    const QString& lessonId() const { return m_lessonId; }
    // YES when opened from a lesson screen, NO when pushed by the answer sheet.
    void setSheetControllerPush(bool pushed) { m_sheetControllerPush = pushed; }
    bool sheetControllerPush() const { return m_sheetControllerPush; }
    const std::shared_ptr<TLHomeworkResult>& resultData() const { return m_resultData; }
    const QStringList& typeArray() const { return m_typeArray; }
    const QStringList& totalArray() const { return m_totalArray; }
    const QStringList& rightArray() const { return m_rightArray; }

    void analysisButtonClick();
    void againButtonClick();
    void backButtonClick();

    os::TableView* tableView() const { return m_tableView; }
    os::Label* assessLabel() const { return m_assessLabel; }
    os::Button* againButton() const { return m_againButton; }
    os::Button* analysisButton() const { return m_analysisButton; }

    void loadView() override;
    void viewDidLoad() override;

private:
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    void fill(const std::shared_ptr<TLHomeworkResult>& result);
    void pushAnswering(const QString& contentId, bool showResult);

    QPointer<os::TableView> m_tableView;
    QPointer<os::Label> m_assessLabel;
    QString m_lessonId;
    std::shared_ptr<TLHomeworkResult> m_resultData;
    QPointer<os::Button> m_againButton;
    QPointer<os::Button> m_analysisButton;
    QStringList m_typeArray;
    QStringList m_totalArray;
    QStringList m_rightArray;
    bool m_sheetControllerPush = false;
};
