#pragma once

#include "ChatKit/QVMessageTableViewController.h"
#include "os/foundation/NotificationCenter.h"

#include <QVariant>

#include <memory>

class TLLiveData;
class TLLiveNoticeView;

// The chat of a live room under the class video: text only, the room's
// chat texts with their senders' names and role labels, a line for each
// member who joins, the latest announcement in a bar at the top, and the
// room's switches that allow or forbid chatting.
class TLLiveChatViewController : public QVMessageTableViewController {
    Q_OBJECT
public:
    static constexpr double kNoticeBarHeight = 36;

    explicit TLLiveChatViewController(std::shared_ptr<TLLiveData> liveData);
    ~TLLiveChatViewController() override;

    // Joins the room's chat and asks for this user's client record.
    void connectChatRoom();
    void disconnectLiveChatRoom();

    bool isCanChat() const { return m_isCanChat; }
    void setIsCanChat(bool canChat);

    // The kit's role number of a role name ("teacher" 1, "master" 2,
    // "support" 3, "assist" 4, anything else 0).
    static qint64 setRoleType(const QString& role);

    TLLiveNoticeView* noticeView() const { return m_noticeView; }
    // How many client record answers (a record or none) came.
    int clientRecordAnswers() const { return m_clientAnswers; }

    // QVMessageTableViewController
    void viewDidLoad() override;
    void didSendText(const QString& text, const QString& sender, const QDateTime& date) override;
    bool shouldDisplayTimestampForRowAtIndexPath(const os::IndexPath& indexPath) override;
    void inputTextViewDidBeginEditing(os::TextView* textView) override;

private:
    void getLatestNotice();
    void configureNotice(const QString& text);
    void liveMessagePush(const QVariant& object);

    std::shared_ptr<TLLiveData> m_liveData;
    bool m_isCanChat = true;
    int m_clientAnswers = 0;
    TLLiveNoticeView* m_noticeView = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
