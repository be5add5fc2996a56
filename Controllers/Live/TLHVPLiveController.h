#pragma once

#include "halvic/sdk/live/HVPJoinParam.h"
#include "halvic/sdk/live/HVPPlayerManagerDelegate.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"

#include <memory>

class HVPPlayerManager;

// The Halvic live-class screen, opened with the ticket's whole "extra". It
// joins the class through the shared player manager when its view loads,
// builds a 4:3 video on top of three tabs (chat, questions, document) once
// the class is joined, and leaves the class when it disappears. Join
// failures show their text and then close the screen. Main thread.
class TLHVPLiveController : public os::ViewController, private os::TabPagerDataSource {
    Q_OBJECT
    // What the screen shows, read by name where the class is not linked in
    // (the app's demo walk: the screen comes from the Halvic module).
    Q_PROPERTY(bool classPlaying READ classPlaying)
    Q_PROPERTY(bool pictureShown READ pictureShown)
    Q_PROPERTY(int chatMessageCount READ chatMessageCount)
public:
    explicit TLHVPLiveController(const QVariantMap& liveParams);
    ~TLHVPLiveController() override;

    const QVariantMap& liveParams() const { return m_liveParams; }
    // The join parameters a ticket's "extra" stands for.
    static HVPJoinParam joinParamFromLiveParams(const QVariantMap& liveParams);
    // The text shown for a failed join, and for a leave (empty: nothing shown).
    static QString joinFailureText(int64_t result);
    static QString leaveReasonText(int64_t reason);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    // Built once the class is joined (null before).
    HVPVideoView* videoView() const { return m_videoView; }
    HVPChatView* chatView() const { return m_chatView; }
    HVPQaView* qaView() const { return m_qaView; }
    HVPDocView* docView() const { return m_docView; }
    HVPChatInputToolView* chatInputView() const { return m_chatInputView; }
    HVPChatInputToolView* qaInputView() const { return m_qaInputView; }
    os::TabPagerController* slideSwitch() const { return m_slideSwitch; }

    // The core's player runs the class.
    bool classPlaying() const;
    // The video shows a picture of the class.
    bool pictureShown() const;
    // The messages of the chat tab (0 before the class is joined).
    int chatMessageCount() const;
    // Sends `text` through the chat tab's panel, once the class is joined.
    Q_INVOKABLE void sendChatMessage(const QString& text);

    // What the screen answers to the manager (its delegate while joined).
    HVPPlayerManagerDelegate* managerDelegate() const;

    void didReceiveSelfJoinResult(int64_t result);
    void didSelfLeaveFor(int64_t reason);
    void didSetChatEnable(bool enabled);
    void didSetQaEnable(bool enabled);
    void isSelfMute(bool muted);

private:
    class ManagerEvents;

    void joinLive();
    void createUI();
    void showTab(int index);
    void failAndClose(const QString& text);

    int numberOfPagesInTabPager(os::TabPagerController* pager) override;
    QString tabPagerTitleForPage(os::TabPagerController* pager, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController* pager, int index) override;

    QVariantMap m_liveParams;
    HVPPlayerManager* m_manager = nullptr;
    std::unique_ptr<ManagerEvents> m_managerEvents;
    QStringList m_tabTitles;
    QList<QPointer<os::ViewController>> m_tabControllers;
    QPointer<HVPVideoView> m_videoView;
    QPointer<HVPChatView> m_chatView;
    QPointer<HVPQaView> m_qaView;
    QPointer<HVPDocView> m_docView;
    QPointer<HVPChatInputToolView> m_chatInputView;
    QPointer<HVPChatInputToolView> m_qaInputView;
    QPointer<os::TabPagerController> m_slideSwitch;
};
