/*
 * Runs an exam paper as tabs, one page per question kind, with a countdown for timed papers and a
 * way to the answer sheet. Review mode builds its pages at once from the results given to the
 * constructor; the other modes request the content and go on in setContentsData(). Pages and
 * titles share one index, which is also the section of a page-move notification. The seconds left
 * outlive the timer, so a pause can drop the timer and a later start can make a new one that
 * counts on. The answer sheet gets the answers of the pages merged into one form, along with the
 * time used.
 */
#include "Controllers/Exam/TLTestpaperContentController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLPaperResultsData.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectController.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/Timer.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/Font.h"
#include "os/ui/IndexPath.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

// The full limit, shown until the first tick. Below an hour only minutes are written: 45 gives
// "45:00", while 90 gives "01:30:00".
QString TLTestpaperContentController::limitText(long minutes) {
    if (minutes >= -59 && minutes <= 59)
        return QString::asprintf("%02li:00", minutes);
    return QString::asprintf("%02li:%02li:00", minutes / 60, minutes % 60);
}

// Hours appear only from 3600 seconds on and are not padded: 3599 gives "59:59", 5399 gives
// "1:29:59".
QString TLTestpaperContentController::remainingText(long seconds) {
    if (seconds < 3600)
        return QString::asprintf("%02li:%02li", seconds % 3600 / 60, seconds % 60);
    return QString::asprintf("%li:%02li:%02li", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

TLTestpaperContentController::TLTestpaperContentController(const QString& testID, const QString& lessonID,
                                                           int enterType,
                                                           const std::shared_ptr<TLPaperResultsData>& results,
                                                           QObject* owner)
    : os::TabPagerController(owner),
      m_testID(testID),
      m_lessonID(lessonID),
      m_enterType(enterType),
      m_paperResultsData(results) {}

TLTestpaperContentController::~TLTestpaperContentController() {
    // Without the alert: this only cancels the timer and drops the resign-active observer, whose
    // handler uses this object.
    pauseTestpaper(false);
    os::NotificationCenter::defaultCenter().removeObserver(m_pageToken);
    for (TLTPSubjectController* page : switchSubjectViews())
        page->destroy();
    setDataSource(nullptr);
}

unsigned TLTestpaperContentController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

// Leaves out pages that are already gone, so a position in this list can differ from the tab
// index. Code that works by index reads m_switchSubjectViews itself.
QList<TLTPSubjectController*> TLTestpaperContentController::switchSubjectViews() const {
    QList<TLTPSubjectController*> pages;
    for (const QPointer<TLTPSubjectController>& page : m_switchSubjectViews) {
        if (page)
            pages << page;
    }
    return pages;
}

void TLTestpaperContentController::viewDidLoad() {
    os::TabPagerController::viewDidLoad();
    setTitleFont(os::systemFont(16));
    setSelectedTitleFont(os::systemFont(16));
    setTitleColor(os::rgb(43, 51, 59));
    setSelectedTitleColor(os::rgb(255, 114, 0));
    setTitleBarHeight(50);
    setTitleInsets({0, 8, 0, 8});
    setItemSpacing(8);
    setUnderlineHeight(3);
    setUnderlineColor(os::rgb(255, 114, 0));
    view()->setBackgroundColor(os::white());

    // Review needs no request: the results already hold the items and the favourite ids. The
    // favourites are passed on as strings, and missing results give an empty list.
    if (m_enterType == Review) {
        buildSwitchViewWithItems(m_paperResultsData ? m_paperResultsData->items : nullptr,
                                 [this] {
                                     QStringList ids;
                                     if (m_paperResultsData) {
                                         for (const QVariant& id : m_paperResultsData->favorites)
                                             ids << id.toString();
                                     }
                                     return ids;
                                 }());
    } else {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            tr("取消"), os::BarButtonItem::Style::Plain,
            [this](os::BarButtonItem*) {
                if (os::NavigationController* navigation = navigationController())
                    navigation->dismissViewControllerAnimated(true);
                else
                    dismissViewControllerAnimated(true);
            },
            this));
        requestContent();
    }
    m_pageToken = os::NotificationCenter::defaultCenter().addObserver(
        TLTPAnswerSheetController::kGoToPageNumberNotification,
        [this](const os::Notification& notification) { pageNumberNotification(notification); }, this);
}

void TLTestpaperContentController::requestContent() {
    // Show mode names the id parameter differently from the other modes; the remaining parameters
    // are the same for all.
    const QString idKey = m_enterType == Show ? QStringLiteral("id") : QStringLiteral("testId");
    const QVariantMap params{{idKey, m_testID},
                             {QStringLiteral("targetType"), QStringLiteral("lesson")},
                             {QStringLiteral("targetId"), m_lessonID}};
    TLHUDView::showNativeLoading(view());
    // The reply can come after the screen has closed. The guarded pointer turns null then, and the
    // reply is dropped before any member is touched.
    QPointer<TLTestpaperContentController> self(this);
    auto done = [self](std::shared_ptr<TLTPContentData> content, std::optional<os::Error> error) {
        if (!self)
            return;
        TLHUDView::dismissNativeLoading(self->view());
        if (error)
            TLHUDView::sharedInstance()->showError(*error);
        else if (content)
            self->setContentsData(content);
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    if (m_enterType == Show)
        TLTPContentData::requestTPShowContentDataByParameters(params, token, done);
    else if (m_enterType == Retake)
        TLTPContentData::requestTPRedoContentDataByParameters(params, token, done);
    else
        TLTPContentData::requestTPContentDataByParameters(params, token, done);
}

void TLTestpaperContentController::buildSwitchViewWithItems(const std::shared_ptr<TLTPItemsData>& items,
                                                            const QStringList& favorites) {
    // The order of kinds is taken from the results only when none is set yet.
    if (m_typeSeq.isEmpty() && m_paperResultsData && m_paperResultsData->testpaper &&
        m_paperResultsData->testpaper->metas)
        m_typeSeq = m_paperResultsData->testpaper->metas->questionTypeSeq;
    for (TLTPSubjectController* old : switchSubjectViews())
        old->destroy();
    m_switchSubjectViews.clear();
    m_subjectTitles.clear();
    for (const QString& kind : m_typeSeq) {
        // A kind without a code gets neither page nor title, so the two lists stay in step. A
        // known kind without items still gets a page, with an empty group.
        const int code = TLAnswerForm::kindCode(kind);
        if (code < 0)
            continue;
        const QList<std::shared_ptr<TLTPSubjectData>> group = items ? items->groupOfKind(kind)
                                                                    : QList<std::shared_ptr<TLTPSubjectData>>();
        m_switchSubjectViews << new TLTPSubjectController(code, group, m_enterType == Review, favorites, this);
        m_subjectTitles << tr(qPrintable(TLAnswerForm::kindTitle(kind)));
    }
    // On a rebuild this object is already the data source, so the pager has to be told to read the
    // new pages.
    if (dataSource() == this)
        reloadData();
    else
        setDataSource(this);
}

int TLTestpaperContentController::numberOfPagesInTabPager(os::TabPagerController*) {
    return int(m_switchSubjectViews.size());
}

QString TLTestpaperContentController::tabPagerTitleForPage(os::TabPagerController*, int index) {
    return m_subjectTitles.value(index);
}

os::ViewController* TLTestpaperContentController::tabPagerControllerForPage(os::TabPagerController*, int index) {
    return m_switchSubjectViews.value(index);
}

// Any limit text other than exactly "0" counts as timed. Text that is no number gives 0 minutes in
// limitMinutes(), and startTestpaper() then starts no timer. Before the content has arrived the
// answer is false.
bool TLTestpaperContentController::isTimed() const {
    return m_contentsData && m_contentsData->testpaper && m_contentsData->testpaper->limitedTime != QLatin1String("0");
}

long TLTestpaperContentController::limitMinutes() const {
    return m_contentsData && m_contentsData->testpaper ? m_contentsData->testpaper->limitedTime.toLong() : 0;
}

void TLTestpaperContentController::setContentsData(const std::shared_ptr<TLTPContentData>& content) {
    m_contentsData = content;
    buildSwitchViewWithItems(content ? content->items : nullptr, {});

    m_answerSheetItem = new os::BarButtonItem(
        os::Image::named(QStringLiteral("AnswerSheetIcon")), os::BarButtonItem::Style::Plain,
        [this](os::BarButtonItem*) { showAnswerSheetWithDismiss(true); }, this);
    // An untimed paper gets the answer sheet button alone, and neither the label nor the seconds
    // left are set up.
    if (!isTimed()) {
        navigationItem()->setRightBarButtonItem(m_answerSheetItem);
        return;
    }
    m_timeLeft = new os::Label(os::Rect(0, 0, 100, 36));
    m_timeLeft->setFont(os::systemFont(15));
    m_timeLeft->setTextColor(os::rgb(113, 119, 125));
    m_timeLeft->setTextAlignment(os::TextAlignment::Right);
    m_timeLeft->setLineBreakMode(os::LineBreakMode::TruncateHead);
    const long minutes = limitMinutes();
    m_timeLeft->setText(limitText(minutes));
    navigationItem()->setRightBarButtonItems({m_answerSheetItem, new os::BarButtonItem(m_timeLeft.data(), this)});
    // Must be set before startTestpaper(), which does nothing at zero. A limit of 90 minutes gives
    // 5400 seconds.
    m_timeCountNum = minutes * 60;
    if (!m_countdownTimer)
        startTestpaper();
}

// ---- Timer ------------------------------------------------------------------

void TLTestpaperContentController::startTestpaper() {
    // Time that is up stays up: re-appearing or becoming active starts nothing.
    if (m_countdownTimer || m_timeUp || m_timeCountNum <= 0)
        return;
    m_countdownTimer = os::Timer::create();
    QPointer<TLTestpaperContentController> self(this);
    m_countdownTimer->setHandler([self] {
        if (self)
            self->updateTimeLeftLabel();
    });
    m_countdownTimer->arm(os::seconds(1), os::seconds(1), true);
    // Lives only as long as the timer: pauseTestpaper() removes both, so leaving the app again
    // while paused brings no second alert.
    m_resignToken = os::NotificationCenter::defaultCenter().addObserver(
        os::Application::willResignActiveNotification, [this](const os::Notification&) { pauseTestpaper(true); },
        this);
    // Counts the first second at once instead of waiting for the timer. A 90-minute paper goes
    // straight from "01:30:00" to "1:29:59", and each resume takes a second in the same way.
    updateTimeLeftLabel();
}

// One tick, called by the timer and by each start. The check at the top keeps the count from going
// below zero, so zero is reached, and timeIsUp() called, only once per countdown.
void TLTestpaperContentController::updateTimeLeftLabel() {
    if (m_timeCountNum <= 0)
        return;
    --m_timeCountNum;
    if (m_timeLeft) {
        m_timeLeft->setText(remainingText(m_timeCountNum));
        // The text changes length, for example from "1:00:00" to "59:59".
        m_timeLeft->sizeToFit();
    }
    if (m_timeCountNum == 0)
        timeIsUp();
}

void TLTestpaperContentController::timeIsUp() {
    if (m_timeUp)
        return;
    // Set first, because coming back from the answer sheet calls viewDidAppear(), which would
    // otherwise try to start the countdown again.
    m_timeUp = true;
    pauseTestpaper(false);
    // The sheet is pushed before the alert is presented, so that the alert lies over it.
    showAnswerSheetWithDismiss(false);
    presentAlert(tr("考试结束"), tr("时间到，请交卷"), tr("查看答题卡"), {});
}

// Stops the countdown but keeps the seconds left, so startTestpaper() goes on from there. Calling
// it while nothing runs is harmless to the timer and the observer; the alert depends on the
// argument alone.
void TLTestpaperContentController::pauseTestpaper(bool withAlert) {
    if (m_countdownTimer) {
        m_countdownTimer->cancel();
        m_countdownTimer.reset();
    }
    if (m_resignToken) {
        os::NotificationCenter::defaultCenter().removeObserver(m_resignToken);
        m_resignToken = 0;
    }
    if (withAlert) {
        QPointer<TLTestpaperContentController> self(this);
        presentAlert(tr("考试暂停"), tr("考试已暂停，点击继续"), tr("继续"), [self] {
            if (self)
                self->startTestpaper();
        });
    }
}

void TLTestpaperContentController::presentAlert(const QString& title, const QString& message, const QString& button,
                                                std::function<void()> action) {
    auto* alert = new os::AlertController(title, message, os::AlertController::Style::Alert);
    // The alert has this one button. An empty action is allowed and makes the button just close
    // the alert, as when the time is up.
    alert->addAction({button, os::AlertAction::Style::Cancel,
                      [action = std::move(action)](const os::AlertAction&) {
                          if (action)
                              action();
                      }});
    // Over whatever the flow shows now (the answer sheet when the time is up).
    os::ViewController* host = navigationController() ? static_cast<os::ViewController*>(navigationController()) : this;
    while (host->presentedViewController())
        host = host->presentedViewController();
    host->presentViewController(alert, true);
}

void TLTestpaperContentController::viewDidAppear(bool animated) {
    os::TabPagerController::viewDidAppear(animated);
    // Resumes after viewWillDisappear() stopped the countdown, for instance on return from the
    // answer sheet. On a first appearance without content isTimed() is false, and
    // setContentsData() does the start instead.
    if (m_enterType != Review && !m_countdownTimer && isTimed())
        startTestpaper();
}

void TLTestpaperContentController::viewWillDisappear(bool animated) {
    os::TabPagerController::viewWillDisappear(animated);
    // The clock stands still while another screen covers this one.
    if (m_countdownTimer)
        pauseTestpaper(false);
}

// ---- Answer sheet and page moves -----------------------------------------------

void TLTestpaperContentController::showAnswerSheetWithDismiss(bool fromButton) {
    TLAnswerForm::Form merged;
    for (TLTPSubjectController* page : switchSubjectViews())
        merged.insert(page->subjectAnswers());
    // In seconds: a 90-minute paper with 5000 seconds left gives 5400 - 5000 = 400. Once the time
    // is up it equals the whole limit; an untimed paper reports 0.
    const long timeUsed = isTimed() ? limitMinutes() * 60 - m_timeCountNum : 0;
    auto* sheet = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), m_contentsData,
                                                m_lessonID, merged, timeUsed, fromButton);
    sheet->setCanSubmit(m_enterType != Review);
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(sheet, true);
    else
        delete sheet;
}

// Moves to the question chosen elsewhere: the section picks the tab, the row the question within
// that page. A notification without an index path, or with a section outside the tabs, is ignored.
void TLTestpaperContentController::pageNumberNotification(const os::Notification& notification) {
    if (!notification.object.canConvert<os::IndexPath>())
        return;
    const os::IndexPath indexPath = notification.object.value<os::IndexPath>();
    if (indexPath.section < 0 || indexPath.section >= int(m_switchSubjectViews.size()))
        return;
    selectPage(indexPath.section, false);
    // The entry is null if the page has been destroyed since; the tab is still selected then.
    if (TLTPSubjectController* page = m_switchSubjectViews.value(indexPath.section))
        page->setPage(indexPath.row);
}
