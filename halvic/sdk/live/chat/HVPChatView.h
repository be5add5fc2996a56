#pragma once

#include "halvic/sdk/live/HVPUserInfo.h"
#include "halvic/sdk/live/chat/HVPChatMessage.h"
#include "halvic/sdk/live/chat/LivePanelParts.h"
#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class DBManager;
class HVPChatInputToolView;
class HVPPlayerManager;

namespace os {
class LoadMoreFooter;
class RefreshHeader;
class Timer;
}

// The live chat panel: at most about 20 rows of the class's chat, newest at
// the bottom. Received messages wait until the next tick of its timer, which
// stores them in one transaction and shows them; older and newer pages come
// back from the store when the table is pulled down or up. Sends the chat
// bar's text to everybody or to one user, and keeps the list of senders for
// the bar's addressees. Main thread.
class HVPChatView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
public:
    explicit HVPChatView(const os::Rect& frame = {});
    ~HVPChatView() override;

    virtual void setPlayerManager(HVPPlayerManager* manager) { playerManager_ = manager; }
    // Every public and private message the class sends this user.
    virtual void receiveMessage(const HVPChatMessage& message);
    virtual void setIsChatEnabled(bool enabled) { isChatEnabled_ = enabled; }
    bool isChatEnabled() const { return isChatEnabled_; }

    // Sends the chat bar's trimmed text; false after an alert.
    bool sendMessage(const QString& text);
    // The tagged form of a text the live service exchanges.
    QString chatString(const QString& text) const;
    // The filter switch's action: all messages or only the user's own.
    void switchMyChat();
    // The refresh tick.
    void delayDisPlay();
    // The pull-down and pull-up steps.
    void loadOlderPage();
    void loadNewerPage();

    void setChatTargetUser(const std::optional<HVPUserInfo>& user) { chatTargetUser_ = user; }
    const std::optional<HVPUserInfo>& chatTargetUser() const { return chatTargetUser_; }
    void setInputToolView(HVPChatInputToolView* view);
    bool showOnlyMyChatFlag() const { return showOnlyMyChatFlag_; }
    const QList<HVPChatMessage>& historyChatInfoArray() const { return historyChatInfoArray_; }
    const QList<HVPChatMessage>& myChatInfoArray() const { return myChatInfoArray_; }
    const QList<HVPUserInfo>& senderChatUsers() const { return senderChatUsers_; }
    os::TableView* historyChatInfoTableView() const { return historyChatInfoTableView_; }
    os::Button* onlyMyChatBtn() const { return onlyMyChatBtn_; }
    os::RefreshHeader* refreshHeader() const { return header_; }
    os::LoadMoreFooter* refreshFooter() const { return footer_; }
    // The tick's period in seconds (1, then 2 after a send or a switch).
    double timerInterval() const { return timerInterval_; }

    // The title markup of a row (names escaped).
    QString titleMarkup(const HVPChatMessage& message) const;

    // Rows are measured at the table's width: a new width measures them again.
    void layoutSubviews() override;

private:
    int numberOfRowsInSection(os::TableView*, int) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;

    QList<HVPChatMessage>& shownList() { return showOnlyMyChatFlag_ ? myChatInfoArray_ : historyChatInfoArray_; }
    int64_t myID() const;
    std::optional<HVPChatMessage> newestStored() const;
    // Whether the user reads older messages than the newest stored ones.
    bool isReadingOlder(const std::optional<HVPChatMessage>& newest, qsizetype fromRows);
    void startTimer(double seconds);
    void stopTimer();
    void appendRowsShown(int count);

    bool isChatEnabled_ = true;
    bool showOnlyMyChatFlag_ = false;
    std::optional<HVPUserInfo> chatTargetUser_;
    QPointer<HVPChatInputToolView> inputToolView_;
    HVPPlayerManager* playerManager_ = nullptr;  // the process-wide manager
    os::TableView* historyChatInfoTableView_ = nullptr;
    QList<HVPChatMessage> historyChatInfoArray_;
    QList<HVPChatMessage> myChatInfoArray_;
    os::Button* onlyMyChatBtn_ = nullptr;
    os::RefreshHeader* header_ = nullptr;
    os::LoadMoreFooter* footer_ = nullptr;
    QHash<QString, QString> text2keyDic_;
    std::shared_ptr<os::Timer> timer_;
    double timerInterval_ = 0;
    double measuredWidth_ = -1;
    QList<os::IndexPath> allChatAddIndexPaths_;
    QList<os::IndexPath> myChatAddIndexPaths_;
    QList<HVPChatMessage> dataToSaveDB_;
    DBManager& dbManager_;
    QList<HVPUserInfo> senderChatUsers_;
};
