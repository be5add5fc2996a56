#pragma once

#include "os/foundation/Error.h"
#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

// What the live lesson page shows of its lesson: a plan's task (newer
// servers) or a lesson (older ones).
struct TLLiveLessonInfo {
    QString identifier;   // the id in the ticket and replay paths
    QString title;
    QString startTime;    // seconds since 1970, as text
    QString endTime;
    QString description;  // HTML
};

// Where the two generations of the page differ.
struct TLLessonLiveTrait {
    // The newer page: an opener's entered-task block and the idle timer
    // (off while a classroom shows, on again when the page shows).
    bool entersWithBlockAndIdleTimer;
    // Fixed texts in place of the error's own (empty: the error's display).
    QString loadFailureText;
    QString ticketFailureText;
    // The older page shows the server's "message" of the last ticket read
    // and of a failed replay request.
    bool showsServerMessage;
    // The newer page plays the replay's best quality level; the older one
    // its address as it stands.
    bool replayPlaysBestLevel;
    // The newer page dismisses the HUD after a replay's web page too.
    bool dismissesAfterReplayWebPage;
    // Automatic row heights (estimate 60) or the older measured heights.
    bool automaticRowHeights;

    static const TLLessonLiveTrait& firstGeneration();
    static const TLLessonLiveTrait& secondGeneration();
};

// The live lesson page of both generations: when the class takes place,
// its description, a countdown before the start, and one button that enters
// the live class through a live ticket or, once the end has passed, opens
// the replay. The screen opened is the one the reply names: the school's
// own classroom, the Halvic or Lumbrix screens, or the room's web page.
// Portrait only. The opener pushes it.
class TLLessonLivePage : public os::ViewController, public os::TableViewDataSource, public os::TableViewDelegate {
    Q_OBJECT
public:
    ~TLLessonLivePage() override;

    static inline const QString kLiveCellIdentifier = QStringLiteral("liveCellIdentifier");
    static inline const QString kLiveCountdownCellIdentifier = QStringLiteral("liveCountdownCellIdentifier");
    // A ticket is read at most this many times per button press.
    static constexpr int kTicketReads = 32;

    // The button's action.
    void gotoLiveClassroom();
    // The orientation mask: 30 (all four) for YES, 2 (portrait) for NO.
    static void allowRotation(bool allow);
    // The entry of the "quillat" service, which is not supported: it shows
    // "不支持该直播" whatever it is given.
    void ePlayerWithRoomID(const QString& roomId, const QString& exStr, bool playback);

    // State, for the screens' tests.
    bool hasLesson() const { return m_hasLesson; }
    const TLLiveLessonInfo& lessonInfo() const { return m_info; }
    const QString& liveTimeString() const { return m_liveTimeString; }
    qint64 timeCountNum() const { return m_timeCountNum; }
    bool canEnterLive() const { return m_canEnterLive; }
    bool isLiveCourseGoing() const { return m_isLiveCourseGoing; }
    qint64 ticketCheckingCount() const { return m_ticketCheckingCount; }
    // The countdown exists once the start lay ahead when the lesson showed;
    // it stays (stopped) after the start.
    bool hasCountdown() const { return m_countdownTimer != nullptr; }
    bool isCountdownRunning() const { return m_countdownTimer && m_countdownTimer->isArmed(); }
    os::Label* liveCountdownLabel() const { return m_liveCountdownLabel; }
    os::Button* liveButton() const { return m_liveButton; }
    os::TableView* tableView() const { return m_tableView; }
    // The description row's text: tags removed, entities decoded.
    QString descriptionText() const;

    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

    // Table.
    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int) override { return 1; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    bool shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath&) override { return false; }

protected:
    explicit TLLessonLivePage(const TLLessonLiveTrait& trait);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The lesson arrived (or was given): keeps it and shows it.
    void setLesson(const TLLiveLessonInfo& info);
    // The lesson did not load: the error (or the generation's text), then back.
    void lessonFailed(const std::optional<os::Error>& error);
    // Runs the opener's entered-task block (the newer page only).
    virtual void runEnteredLiveTask() {}

private:
    void updateLiveInfo();
    void startCountdown();
    void countdownTick();
    void requestLiveTicket();
    void requestLiveTicketsWithID(const QString& ticketNumber);
    void ticketRead(const QString& ticketNumber, const QJsonValue& reply, std::optional<os::Error> error);
    void dispatchLive(const QJsonObject& ticket);
    void requestReplay();
    void dispatchReplay(const QJsonObject& reply);
    // The HUD's error display of `error`, or of `fallback` as its message.
    void showFailure(const std::optional<os::Error>& error, const QString& fallback);
    void push(os::ViewController* page);
    // Pushes a screen of the Halvic module, or shows why there is none.
    bool pushHalvicScreen(std::variant<os::ViewController*, os::Error> screen);
    // After a classroom opened: the entered-task block, the idle timer off.
    void entered(bool idleTimerOff);
    static qint64 wholeSecondsNow();

    const TLLessonLiveTrait& m_trait;
    TLLiveLessonInfo m_info;
    bool m_hasLesson = false;
    QString m_liveTimeString;
    qint64 m_timeCountNum = 0;
    bool m_isLiveCourseGoing = false;
    bool m_canEnterLive = false;
    qint64 m_ticketCheckingCount = 0;
    std::shared_ptr<os::Timer> m_countdownTimer;
    QPointer<os::Label> m_liveCountdownLabel;
    QPointer<os::Button> m_liveButton;
    QPointer<os::TableView> m_tableView;
};
