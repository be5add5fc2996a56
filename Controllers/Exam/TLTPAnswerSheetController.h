#pragma once

#include "Controllers/Exam/TLAnswerForm.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/ViewController.h"

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace os {
class Error;
}
class TLHEQuestionData;
class TLTPContentData;
class TLTPSubjectData;

// The answer sheet ("答题卡"): one numbered circle per question, from which
// a testpaper (one section per question kind, mobile API) or a homework or
// exercise (one section, REST API) is handed in. While answering, a circle
// is filled when the form carries an answer of its question; after a
// homework or exercise it shows the judged result. The sheet only reads the
// form it is given and sends it unchanged.
//
// Submitting keeps the button off until the outcome: a success posts
// "ExamFinished" once and pushes the result page; a failure says why and
// leaves the sheet and its form as they were, ready to send again.
class TLTPAnswerSheetController : public os::ViewController,
                                  private os::CollectionViewDataSource,
                                  private os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    static inline const QString kGoToPageNumberNotification = QStringLiteral("goToPageNumber");
    static inline const QString kExamFinishedNotification = QStringLiteral("ExamFinished");
    static inline const QString kCellIdentifier = QStringLiteral("answersCell");
    static inline const QString kHeaderIdentifier = QStringLiteral("headerTitle");
    static constexpr int kHeaderLabelTag = 44;
    static inline const QString kHomeworkType = QStringLiteral("作业");
    static inline const QString kExerciseType = QStringLiteral("练习");

    TLTPAnswerSheetController(std::unique_ptr<os::CollectionViewFlowLayout> layout,
                              const std::shared_ptr<TLTPContentData>& testpaperData, const QString& lessonID,
                              const TLAnswerForm::Form& answerData, long timeUsed, bool canDismiss);
    ~TLTPAnswerSheetController() override;

    bool canSubmit() const { return m_canSubmit; }
    void setCanSubmit(bool canSubmit) { m_canSubmit = canSubmit; }
    bool isPaperFinished() const { return m_isPaperFinished; }
    bool canDismiss() const { return m_canDismiss; }
    QString contentType() const { return m_contentType; }
    void setContentType(const QString& type) { m_contentType = type; }
    QString contentId() const { return m_contentId; }
    void setContentId(const QString& id) { m_contentId = id; }
    const QList<std::shared_ptr<TLHEQuestionData>>& questionArray() const { return m_questionArray; }
    void setQuestionArray(const QList<std::shared_ptr<TLHEQuestionData>>& questions);
    bool isHomeworkMode() const { return m_homeworkMode; }
    const std::shared_ptr<TLTPContentData>& tpContentData() const { return m_tpContentData; }
    // Rebuilds the testpaper sections.
    void setTpContentData(const std::shared_ptr<TLTPContentData>& content);
    const QList<QList<std::shared_ptr<TLTPSubjectData>>>& collectionArray() const { return m_collectionArray; }
    const QStringList& headerTitles() const { return m_headerTitles; }
    const TLAnswerForm::Form& answersData() const { return m_answersData; }
    QString lessonID() const { return m_lessonID; }
    QString timeUsed() const { return m_timeUsed; }

    os::CollectionView* collectionView() const { return m_collectionView; }
    // The submit button, null without canSubmit (or before the view loads).
    os::BarButtonItem* submitItem() const { return m_submitItem; }
    // True from the tap on submit on; false again only after a failure.
    bool isSubmitting() const { return m_submitting; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

    // The submit button's action.
    void finishTestpaper();
    // The cancel button's action.
    void dismissSelf();

private:
    int numberOfSectionsInCollectionView(os::CollectionView*) override;
    int numberOfItemsInSection(os::CollectionView*, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;
    os::CollectionReusableView* viewForSupplementaryElementOfKind(os::CollectionView*, const QString& kind,
                                                                  const os::IndexPath& indexPath) override;
    std::optional<os::Size> sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                   const os::IndexPath&) override;
    std::optional<os::EdgeInsets> insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*, int) override;
    std::optional<os::Size> referenceSizeForHeaderInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int) override;
    void didSelectItemAtIndexPath(os::CollectionView*, const os::IndexPath& indexPath) override;

    QString submitTitle() const;
    void submitHomeworkOrExercise();
    void submitTestpaper();
    void submissionFailed(const std::optional<os::Error>& error);
    void testpaperReplied(const QJsonValue& reply, const std::optional<os::Error>& error, const QString& resultId);
    void homeworkReplied(const QJsonValue& reply, const std::optional<os::Error>& error, bool isHomework);
    void setSubmitting(bool submitting);

    std::unique_ptr<os::CollectionViewFlowLayout> m_initialLayout;
    bool m_canSubmit = false;
    bool m_isPaperFinished = false;
    bool m_canDismiss = false;
    QString m_contentType;
    QString m_contentId;
    QList<std::shared_ptr<TLHEQuestionData>> m_questionArray;
    bool m_homeworkMode = false;
    std::shared_ptr<TLTPContentData> m_tpContentData;
    QList<QList<std::shared_ptr<TLTPSubjectData>>> m_collectionArray;
    QStringList m_headerTitles;
    TLAnswerForm::Form m_answersData;
    QString m_lessonID;
    QString m_timeUsed;

    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::BarButtonItem> m_submitItem;
    bool m_submitting = false;
};
