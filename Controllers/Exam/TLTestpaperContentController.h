#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/TabPagerController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace os {
class Timer;
}
class TLPaperResultsData;
class TLTPContentData;
class TLTPItemsData;
class TLTPSubjectController;
class TLTPAnswerSheetController;

// The screen on which a testpaper is taken, retaken or reviewed: a tab per
// question kind of the paper (in the paper's order) over its question-type
// page. While a timed paper is taken the remaining time counts down in the
// navigation bar, one second per tick on os::clock with a first tick at
// once; it pauses while the screen is away and, with an alert, when the app
// stops being active. When the time is up the answer sheet opens once,
// without a way back, and the user hands in from there.
class TLTestpaperContentController : public os::TabPagerController, private os::TabPagerDataSource {
    Q_OBJECT
public:
    enum EnterType { Take = 0, Show = 1, Retake = 2, Review = 3 };

    // The timer label before the first tick: "%02li:00" for a limit within
    // an hour either way, else "%02li:%02li:00" (90 minutes: "01:30:00").
    static QString limitText(long minutes);
    // After a tick: "%02li:%02li" below an hour, else "%li:%02li:%02li".
    static QString remainingText(long seconds);

    TLTestpaperContentController(const QString& testID, const QString& lessonID, int enterType,
                                 const std::shared_ptr<TLPaperResultsData>& results, QObject* owner = nullptr);
    ~TLTestpaperContentController() override;

    QString testID() const { return m_testID; }
    QString lessonID() const { return m_lessonID; }
    int enterType() const { return m_enterType; }
    const std::shared_ptr<TLPaperResultsData>& paperResultsData() const { return m_paperResultsData; }
    QStringList typeSeq() const { return m_typeSeq; }
    void setTypeSeq(const QStringList& typeSeq) { m_typeSeq = typeSeq; }
    const std::shared_ptr<TLTPContentData>& contentsData() const { return m_contentsData; }
    // Takes the loaded paper: the pages, the answer-sheet button and, for a
    // timed paper, the timer label and the timer.
    void setContentsData(const std::shared_ptr<TLTPContentData>& content);
    const QStringList& subjectTitles() const { return m_subjectTitles; }
    QList<TLTPSubjectController*> switchSubjectViews() const;
    os::Label* timeLeft() const { return m_timeLeft; }
    bool isTimerRunning() const { return m_countdownTimer != nullptr; }
    long timeCountNum() const { return m_timeCountNum; }

    // Opens the answer sheet with every answer so far; `fromButton` is
    // false when the time ran out (the sheet then offers no way back).
    void showAnswerSheetWithDismiss(bool fromButton);
    // The timer: start (with a tick at once), one tick, pause (with the
    // alert when the app stopped being active).
    void startTestpaper();
    void updateTimeLeftLabel();
    void pauseTestpaper(bool withAlert);

    // The bar buttons, for tests and the demo walk.
    os::BarButtonItem* answerSheetItem() const { return m_answerSheetItem; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

private:
    int numberOfPagesInTabPager(os::TabPagerController*) override;
    QString tabPagerTitleForPage(os::TabPagerController*, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController*, int index) override;

    void requestContent();
    void buildSwitchViewWithItems(const std::shared_ptr<TLTPItemsData>& items, const QStringList& favorites);
    bool isTimed() const;
    long limitMinutes() const;
    void pageNumberNotification(const os::Notification& notification);
    void timeIsUp();
    void presentAlert(const QString& title, const QString& message, const QString& button,
                      std::function<void()> action);

    QString m_testID;
    QString m_lessonID;
    int m_enterType = Take;
    std::shared_ptr<TLPaperResultsData> m_paperResultsData;
    QStringList m_typeSeq;
    std::shared_ptr<TLTPContentData> m_contentsData;
    QStringList m_subjectTitles;
    QList<QPointer<TLTPSubjectController>> m_switchSubjectViews;
    QPointer<os::Label> m_timeLeft;
    std::shared_ptr<os::Timer> m_countdownTimer;
    long m_timeCountNum = 0;
    bool m_timeUp = false;

    QPointer<os::BarButtonItem> m_answerSheetItem;
    os::NotificationCenter::Token m_pageToken = 0;
    os::NotificationCenter::Token m_resignToken = 0;
};
