#pragma once

#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LumbrixBarrage.h"
#include "LumbrixClassroom/LumbrixClassAlerts.h"
#include "LumbrixClassroom/LumbrixClassInput.h"
#include "LumbrixClassroom/LumbrixClassLayout.h"
#include "LumbrixClassroom/LumbrixLineChooser.h"
#include "LumbrixClassroom/LumbrixVotes.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/foundation/Clock.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/RandomSource.h"
#include "os/ui/BarrageRenderer.h"
#include "os/ui/Control.h"
#include "os/ui/Geometry.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class GroupTableViewController;
class LotteryViewController;
class LumbrixFunctionView;
class LumbrixHornView;
class LumbrixMessageView;
class LumbrixTextfieldView;
class MyLotteryViewController;
class VoteEndViewController;
class VoteViewController;
namespace os {
class AlertController;
class Button;
class GestureRecognizer;
class Label;
class NavigationController;
class ScrollView;
class Timer;
class View;
}  // namespace os

// The live-class screen of the Lumbrix provider. Created plainly and given
// the provider's access token (or a reply map holding one) before it is
// shown, it builds one Lumbrix session from that token when its view loads,
// hands the session its slide area and camera window, subscribes to the
// room's named events and turns them into changes of its own views and into
// named notifications for its tab pages (chat, questions, notices, the group
// chat).
//
// Pop-up pages (votes, lotteries, the line chooser) are subviews of the
// root view; alerts are presented over the full screen, so the screen never
// disappears while the class runs (its disappearing ends the session).
// Everything runs on the main thread; callbacks handed to the session and to
// the pages hold the screen weakly and do nothing once it is gone.
//
// The screen's work is split by responsibility: set-up and life cycle here
// and in LumbrixViewController.cpp, the room's events in +Events.cpp, the
// slide and camera controls in +Controls.cpp, presenting alerts, leaving
// and the rebuild in place in +Popups.cpp; tab paging and flowers in files
// of their own, with their members in the marked blocks below. The views
// and their layout (LumbrixClassLayout), votes and lotteries (LumbrixVotes),
// the line page (LumbrixLineChooser), the alerts (LumbrixClassAlerts), the
// bullet comments (LumbrixBarrage) and the input (LumbrixClassInput) are
// collaborators the screen owns and forwards to.
class LumbrixViewController : public os::ViewController, public os::ScrollViewDelegate {
    Q_OBJECT
public:
    // The pages' notifications this screen observes and posts.
    static inline const QString kChatMessageCome = QStringLiteral("chatMessageCome");
    static inline const QString kAskMessageCome = QStringLiteral("askMessageCome");
    static inline const QString kNoticeMessageCome = QStringLiteral("noticeMessageCome");
    // Tags of the tab buttons, their news dots and the list pages.
    static constexpr int kTabButtonTag = LumbrixClassLayout::kTabButtonTag;
    static constexpr int kTabDotTag = LumbrixClassLayout::kTabDotTag;
    static constexpr int kPageTag = LumbrixClassLayout::kPageTag;
    static constexpr int kGroupTabTag = LumbrixClassLayout::kGroupTabTag;
    // The height of the input strip under the chat and question pages.
    static constexpr double kInputBarHeight = LumbrixClassLayout::kInputBarHeight;
    static constexpr double kTabBarHeight = LumbrixClassLayout::kTabBarHeight;
    static constexpr double kBadgeFolded = LumbrixClassLayout::kBadgeFolded;

    LumbrixViewController();
    ~LumbrixViewController() override;

    // Inputs, set before the view loads.
    void setToken(const QString& token) { m_token = token; }
    const QString& token() const { return m_token; }
    // A reply map whose "data" → "access_token" is used instead of token().
    void setRes(const QVariantMap& res) { m_res = res; }
    const QVariantMap& res() const { return m_res; }

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return m_statusBarHidden; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    // A touch on the root view itself: editing ends everywhere and both
    // emoticon panels hide.
    void touchesBegan();

    // Set-up (LumbrixViewController.cpp).
    void getAccessToken();
    void configViewWithAccessToken(const QString& token);
    void createUI();
    void createPPTsButton();
    void createScrollView();
    // Cuts the screen loose when the user is removed from the room: no more
    // notifications, the session's view out of the tree, the white cover shown.
    void removeOnSomething();

    // Room events (+Events.cpp).
    void onSomething();
    void networkSpeed(const QVariant& payload);
    void networkChange();
    void liveModeChange(const QVariant& payload);
    void memberJoinOther(const QVariant& payload);
    void memberLeave(const QVariant& payload);
    void memberTotal(const QVariant& payload);
    void liveStart(const QVariant& payload);
    void liveStop(const QVariant& payload);
    // Either may be called off the main thread: the removal then runs on
    // the main queue.
    void memberKick(const QVariant& payload);
    void memberForceout(const QVariant& payload);
    void roomInit(const QVariant& payload);
    // "network:select": the lines go to the line page.
    void networkSelect(const QVariant& payload) { m_lines.select(payload); }
    // The event names in the order onSomething() subscribes to them.
    static const QStringList& subscribedEvents();

    // Layout (LumbrixClassLayout, owned): the orientation switches turn
    // the status bar and the root view, then lay the screen out.
    void orientationPortrait() { m_layout.turnPortrait(); }
    void orientationLandscape() { m_layout.turnLandscape(); }
    void orientationPortrait(bool portrait) { m_layout.layOut(portrait); }
    void btnViewButtonsClicked(os::Button& button) { m_layout.tabTapped(button); }
    void networkStatusButtonClicked() { m_layout.badgeTapped(); }
    // (+Barrage.cpp)
    void barrageButtonClicked(os::Button& button);
    // The slide frame of the current layout (the double tap restores it).
    os::Rect savedPPTFrame() const { return m_layout.savedSlidesFrame(); }

    // Slide and camera controls (+Controls.cpp).
    void pptsButtonClicked(os::Button& sender);
    void addGesture();
    void tapGR(os::GestureRecognizer& recognizer);
    void pptTapGR(os::GestureRecognizer& recognizer);
    void pptShareTapGR(os::GestureRecognizer& recognizer);
    void tap(os::GestureRecognizer& recognizer);
    void objectDidDragged(os::GestureRecognizer& recognizer);
    void pinchGR(os::GestureRecognizer& recognizer);
    // The line button: the line page over the screen, filled from the
    // session's live lines (LumbrixLineChooser, owned).
    void showNetworkSelection() { m_lines.show(); }
    void networkListArrived(const QVariant& reply) { m_lines.listArrived(reply); }
    void chooseLine(const QString& key) { m_lines.choose(key); }
    int doubleTapCount() const { return m_doubleTapCount; }

    // Pop-up pages and alerts (+Popups.cpp).
    // The alerts (LumbrixClassAlerts, owned).
    os::AlertController* quitAlertController() { return m_alerts.quitAlert(); }
    os::AlertController* forceOutAlertView() { return m_alerts.forcedOutAlert(); }
    os::AlertController* kickOutAlertView() { return m_alerts.kickedOutAlert(); }
    VoteViewController* voteVC() { return m_votes.voteVC(); }
    VoteEndViewController* voteEndVC() { return m_votes.voteEndVC(); }
    LotteryViewController* lotteryVC() { return m_votes.lotteryVC(); }
    MyLotteryViewController* myLotteryVC() { return m_votes.myLotteryVC(); }
    NetworkSelectionViewController* networkSelectionVC() { return m_lines.page(); }
    // Leaves the screen: "确定" of the quit confirmation (which first empties
    // the root view) and "退出" of the removal alerts.
    void leave(bool emptyView);
    // "刷新" of the forced-offline alert: rebuilds the screen in place.
    void refresh();
    // Presents `alert` over the full screen, the screen staying under it.
    void presentAlert(os::AlertController* alert);
    // Shows a short message on the root view (the classroom's toast place).
    void toast(const QString& text);

    // State.
    bool isOrientationLandscape() const { return m_layout.isLandscape(); }
    bool unStart() const { return m_unStart; }
    bool isExchanged() const { return m_isExchanged; }
    void setIsExchanged(bool exchanged) { m_isExchanged = exchanged; }
    bool isFirst() const { return m_isFirst; }
    qint32 networkStatus() const { return m_networkStatus; }
    LumbrixSDK* lumbrixSDK() const { return m_lumbrixSDK; }
    const QVariantMap& me() const { return m_me; }
    void setMe(const QVariantMap& me) { m_me = me; }
    qint64 orientation() const { return m_layout.orientation(); }
    qint64 tableViewNum() const { return m_layout.pageCount(); }
    void setTableViewNum(qint64 count) { m_layout.setPageCount(count); }
    double extraValue() const { return m_layout.extraValue(); }
    os::TimePoint startTime() const { return m_barrage.startTime(); }
    qint64 time() const { return m_time; }
    void setTime(qint64 seconds) { m_time = seconds; }
    QVariantMap& voteNewDict() { return m_votes.voteNewDict(); }
    QVariantMap& votePubDict() { return m_votes.votePubDict(); }
    QStringList& voteFinishArray() { return m_votes.voteFinishArray(); }
    // The screen's own re-entrant lock (orientation switches).
    QRecursiveMutex& lock() { return m_layout.lock(); }

    // ---- Views: each built on first use and then kept (LumbrixClassLayout, owned) ----
    LumbrixClassLayout& layout() { return m_layout; }
    // The slide area and the camera window, made once per loading.
    os::View* pptView() const { return m_layout.slides(); }
    os::View* cameraView() const { return m_layout.camera(); }
    LumbrixMessageView* messageView() { return m_layout.messageView(); }
    LumbrixFunctionView* functionView() { return m_layout.functionView(); }
    LumbrixHornView* hornView() { return m_layout.hornView(); }
    LumbrixNetworkStatusView* networkStatusView() { return m_layout.networkStatusView(); }
    os::View* btnView() { return m_layout.tabBar(); }
    os::View* selectView() { return m_layout.underline(); }
    os::Button* barrageButton() { return m_layout.barrageButton(); }
    os::Button* groupBtn() { return m_layout.groupTab(); }
    LumbrixTextfieldView* chatTFView() { return m_layout.chatBar(); }
    LumbrixTextfieldView* askTFView() { return m_layout.askBar(); }
    LumbrixTextfieldView* longTFView() { return m_layout.wideBar(); }
    os::ScrollView* scrollView() { return m_layout.pages(); }
    os::View* shadowView() { return m_layout.shadowView(); }
    os::View* expressionsView() { return m_layout.chatPanel(); }
    os::View* expressionsView2() { return m_layout.widePanel(); }
    os::Label* flowerTipsLabel() { return m_layout.flowerHint(); }
    os::Label* tipsLabel() { return m_layout.tipsLabel(); }
    os::View* coverView() { return m_layout.coverView(); }
    // The tab page with `index` (0 chat, 1 questions, 2 notices).
    os::ViewController* page(int index) const;

private:
    LumbrixClassLayout m_layout;

public:

    // ---- Votes, lotteries and the chat switch (LumbrixVotes, owned) ----
    LumbrixVotes& votes() { return m_votes; }
    void voteNew(const QVariant& payload) { m_votes.voteNew(payload); }
    void votePub(const QVariant& payload) { m_votes.votePub(payload); }
    void lotteryStart(const QVariant& payload) { m_votes.lotteryStart(payload); }
    void lotteryStop(const QVariant& payload) { m_votes.lotteryStop(payload); }
    void chatDisable(const QVariant& payload) { m_votes.chatDisable(payload); }
    // The chat list's vote buttons: "查看结果" (true) or "投票" (false).
    void voteButtonClicked(bool showResult, const QString& vid) { m_votes.voteButtonClicked(showResult, vid); }
    // The vote page's submit: the ballot goes to the room.
    void voteSubmitted(const QString& vid, const QList<int>& options) { m_votes.voteSubmitted(vid, options); }

    // ---- Flowers ----
    // (+Flowers.cpp) The room's flower events: the chat bars' badge and the hint.
    void flowerGetInit(const QVariant& payload);
    void flowerTotal(const QVariant& payload);
    void flowerTimeLeft(const QVariant& payload);
    // Shows the flower hint; it hides 2 s after the last count-down began.
    void countdown();

private:
    // Both chat bars' flower badge with `number`, or hidden for none.
    void showFlowerBadges(const QString& number);
    void countdownStep();
    std::shared_ptr<os::Timer> m_flowerCountdown;
    LumbrixVotes m_votes;
    LumbrixLineChooser m_lines;
    LumbrixClassAlerts m_alerts;

public:

    // ---- Tab paging, news dots and input focus ----
    // (+Paging.cpp) The pages' news lights an unselected tab's dot; the
    // paged area's position selects the tab, moves the underline and the
    // keyboard; typing in the wide bar stretches it across the screen.
    void chatMessageCome();
    void askMessageCome();
    void noticeMessageCome();
    void scrollViewDidScroll(os::ScrollView* scroll) override;
    void scrollViewDidEndDecelerating(os::ScrollView* scroll) override;
    // A text field's text changed (the notification's object is the field).
    void infoAction(const os::Notification& notification);

private:
    // The page of a content offset x.
    int pageIndex(double x);
    // Deselects the tabs up to `lastTag` and selects the one of `page`.
    void selectTab(int page, int lastTag);
    void moveFocusToPage(int page);
    void hideExpressionPanels();

public:

    // ---- Chat, question and group chat input (LumbrixClassInput, owned) ----
    // Sending from the chat bars and the question bar, the emoticon panels,
    // and the fourth page while the room has group chats.
    LumbrixClassInput& input() { return m_input; }
    // The bars' and panels' set-ups, run by their getters.
    void setUpChatBar(LumbrixTextfieldView* bar) { m_input.setUpChatBar(bar); }
    void setUpAskBar(LumbrixTextfieldView* bar) { m_input.setUpAskBar(bar); }
    void setUpLongBar(LumbrixTextfieldView* bar) { m_input.setUpWideBar(bar); }
    os::Control::Action expressionAction() { return m_input.emojiAction(); }
    void chatButtonClicked(os::Control& sender) { m_input.chatButtonClicked(sender); }
    void askButtonClicked(os::Control& sender) { m_input.askButtonClicked(sender); }
    void expressionsBtnClicked(os::Control& sender) { m_input.panelButtonClicked(sender); }
    void expressionBtnClicked(os::Control& sender) { m_input.emojiButtonClicked(sender); }
    void chatGroupCreate(const QVariant& payload) { m_input.groupCreate(payload); }
    void chatGroupSend(const QVariant& payload) { m_input.groupSend(payload); }
    // Removes the group named by the payload's "groupid" through the list's
    // own removal; the page goes with the last group.
    void chatGroupRemove(const QVariant& payload) { m_input.groupRemove(payload); }
    void moveChatTFToTheFirst(bool first) { m_input.moveChatBarToTheFirst(first); }
    // The group chat list, built on first use.
    GroupTableViewController* groupTableVC() { return m_input.groupList(); }
    os::NavigationController* nav() const { return m_input.groupNavigation(); }

private:
    LumbrixClassInput m_input;

public:

    // ---- Bullet comments (LumbrixBarrage, owned) ----
    static constexpr qint64 kBarrageLimit = LumbrixBarrage::kLimit;
    LumbrixBarrage& barrage() { return m_barrage; }
    os::BarrageRenderer* barrageRender() { return m_barrage.renderer(); }
    // Adds `text` as a bullet comment, unless the switch is off.
    void loadData(const QString& text) { m_barrage.add(text); }
    os::BarrageDescriptor walkTextSpriteDescriptorWithDelay(double delay, const QString& chat) {
        return m_barrage.walkingComment(delay, chat);
    }
    qint64 getBarrageNum() { return m_barrage.walkingCount(); }
    // A room chat message ("chat:send").
    void barrageChat(const QVariant& payload) { m_barrage.roomChat(payload); }
    // The renderer started again with the views' build.
    void startBarrage() { m_barrage.restart(); }
    double barrageTime() const { return m_barrage.time(); }
    os::RandomSource& barrageRandom() { return m_barrage.random(); }

private:
    LumbrixBarrage m_barrage;

private:
    // Subscribes `name` on the session with a callback that holds the screen
    // weakly (nothing without a session).
    void subscribe(const QString& name, std::function<void(LumbrixViewController&, const QVariant&)> reaction);
    void observe(const QString& name, std::function<void(LumbrixViewController&)> reaction);
    void stopObserving();
    // Runs `work` now on the main thread, else queued there, holding the screen weakly.
    void onMainThread(std::function<void(LumbrixViewController&)> work);
    // Lays `label` (the status label) on the slide area with `text`.
    void showTips(const QString& text);
    void setStatusBarHidden(bool hidden);
    static void endEditingEverywhere();
    void observeTextChanges();
    void destroySession();
    void redrawAfterDrag();

    bool m_unStart = false;
    bool m_isExchanged = false;
    bool m_isFirst = false;
    qint32 m_networkStatus = 0;
    QVariantMap m_res;
    QString m_token;
    QPointer<LumbrixSDK> m_lumbrixSDK;
    QList<QPointer<os::ViewController>> m_pages;
    QVariantMap m_me;
    qint64 m_time = 0;
    bool m_statusBarHidden = false;
    std::vector<os::NotificationCenter::Token> m_observers;
    // Camera state of this screen (the double tap belongs to it).
    os::Rect m_savedCameraFrame;
    int m_doubleTapCount = 0;
    double m_lastPinchScale = 1.0;
};
