#pragma once

#include "ChatKit/QVAudioPlayerHelper.h"
#include "ChatKit/QVMessageTableViewController.h"
#include "Controllers/Chat/TLChatGeneration.h"
#include "Controllers/Chat/TLChatRows.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageTarget.h"
#include "os/foundation/Error.h"
#include "os/foundation/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLConversation;
class TLUserData;
class TLChatRoomData;
class TLSchoolAppData;

namespace os {
class Button;
}

// The chat screen of one IM conversation: a one-to-one chat with a user, the
// group chat of a course or classroom, or the read-only list of a school
// service account, over the user's message store. It finds or creates the
// conversation number on the school server, shows the latest 15 stored
// messages and pages older ones in, appends pushed messages, sends texts,
// pictures, voice messages and question or topic cards, plays voice
// messages in turn and resends failed ones.
//
// Each row keeps its own stored message (a row whose send has not
// completed has none yet), so taps, resends and playback reach the message
// of the row they were made on, whatever came in between.
//
// Only the rows shown are read: the last page on open, then one page above
// the oldest shown row per pull at the top, so a chat of any length opens
// as fast as one of fifteen messages.
//
// Threads: the screen asks the store for a page, which reads it on its own
// queue and answers on the main thread, where the rows are made and shown;
// a pushed message that arrives meanwhile stays, once.
class TLChatViewController : public QVMessageTableViewController, public QVAudioPlayerHelperDelegate {
    Q_OBJECT
public:
    // 15 messages on open and per page of older ones.
    static constexpr int kPageSize = 15;
    // A group conversation's stored number serves for an hour after its update.
    static constexpr double kFreshGroupHours = 1.0;
    // Rows 240 s or more after the row above show their time.
    static constexpr qint64 kTimestampInterval = 240;
    // Pictures are reduced to 1024 points on the longer side and 500 KiB.
    static constexpr double kPictureSide = 1024;
    static constexpr qint64 kPictureKiB = 500;
    // Picture files of one send loop: "Image/<time>[-n].jpg" in caches.
    static inline const QString kPictureNameFormat = QStringLiteral("yyyyMMddHHmmsszzz");
    static inline const QString kIMOffText = QStringLiteral("聊天功能未开启,请联系管理员");
    static inline const QString kResendQuestion = QStringLiteral("重发该消息？");
    using DownloadCompletion = std::function<void(std::optional<os::Error> error)>;

    explicit TLChatViewController(std::shared_ptr<TLConversation> conversation);
    explicit TLChatViewController(std::shared_ptr<TLUserData> user);
    explicit TLChatViewController(std::shared_ptr<TLSchoolAppData> schoolApp);
    explicit TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom);
    ~TLChatViewController() override;

    // What the screen was opened with; the kind follows from which is set:
    // service account, else user, else the group look.
    const std::shared_ptr<TLConversation>& conversation() const { return m_conversation; }
    const std::shared_ptr<TLUserData>& user() const { return m_user; }
    const std::shared_ptr<TLSchoolAppData>& schoolApp() const { return m_schoolApp; }
    const std::shared_ptr<TLChatRoomData>& chatRoom() const { return m_chatRoom; }
    const TLChatGeneration& generation() const { return *m_generation; }

    // Empty or "0" while the number is missing.
    const QString& conversationNo() const { return m_conversationNo; }
    bool hasConversationNo() const;
    // The stored messages of the rows, in row order (rows whose send has
    // not completed have none), and every message of the conversation read
    // from the store since the last full load (its page and the pages above
    // it) plus those appended since.
    const QList<std::shared_ptr<TLMessage>>& messageDatas() const { return m_messageDatas; }
    const QList<std::shared_ptr<TLMessage>>& allMessageDatas() const { return m_allMessageDatas; }
    // The stored message of a row, or null.
    std::shared_ptr<TLMessage> messageOfRow(int row) const;
    std::shared_ptr<TLMessage> messageOf(const QVMessagePtr& row) const;
    // Rows of photos, and voice rows not played yet; built on first use.
    const QList<os::IndexPath>& imageDataSource();
    const QList<QVMessagePtr>& unReadMessageDatas();
    QVMessageTableViewCell* currentSelectedCell() const { return m_currentSelectedCell; }
    // The group chat's button to its course or classroom, made on first use.
    os::Button* jumpButton();
    // The button over the input bar while IM is off, if any.
    os::Button* imOffCover() const { return m_imOffCover; }
    // True while a full load runs.
    bool isLoading() const { return m_loadsInFlight > 0; }

    // --- opening (TLChatViewController.cpp)
    void requestConversationNoWithTarget(const QString& userId);
    void requestConversationNoWithTarget(const QString& targetId, const QString& type);
    void jumpToDetailsView();
    // A TLMessage's sender (fromId), else the chat's user.
    void showChatRoomUserInfo(const std::shared_ptr<TLMessage>& message = nullptr);
    void showClassInfo();

    // --- rows (TLChatViewControllerRows.cpp)
    // The row of a stored message; a missing file is downloaded and the
    // completion (only then) gets the download's outcome.
    QVMessagePtr generateMessageModel(const TLMessage& message, DownloadCompletion completion = {});
    // A made row's download, if it needs one.
    void startDownload(const TLChatRow& made, DownloadCompletion completion);

    // --- loading (TLChatViewControllerLoading.cpp)
    // "ClearMessages" clears (when it names this chat), anything else loads.
    void loadMessages(const os::Notification* notification = nullptr);
    void pushMessageParsing(const os::Notification& notification);
    // The page of stored messages above the oldest read one, oldest first,
    // handed to `answer` on the main thread; empty when there is none.
    void fetchOldMessages(std::function<void(QList<std::shared_ptr<TLMessage>>)> answer) const;
    // True once the store holds nothing above the oldest row read.
    bool reachedOldestMessage() const { return m_reachedOldest; }

    // --- sending (TLChatViewControllerSending.cpp)
    void sendQuestionWithParmars(const QVariantMap& params, int type, const QString& sender, const QDateTime& date);
    // The message as stored before it goes out.
    std::shared_ptr<TLMessage> sendMessageByType(const QString& type, const QString& content, const TLMessageTarget& toData,
                           std::optional<os::Error> uploadState,
                           std::function<void(std::shared_ptr<TLMessage>, std::optional<os::Error>)> callback);
    // JPEG of the picture reduced to kPictureSide, quality 100, or 50 when
    // that is above `maxKiB` whole KiB.
    static QByteArray resetSizeOfImageData(const QImage& image, qint64 maxKiB);
    // A fresh "Image/<time>.jpg" path in caches, "-1", "-2"... on a clash.
    QString nextPicturePath();
    void checkIM();
    void showInfoMessage();

    // --- taps, voice and resending (TLChatViewControllerTaps.cpp)
    void resendMessage(const QVMessagePtr& row);

    // os::ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // QVMessageTableViewControllerDelegate
    void didSendText(const QString& text, const QString& sender, const QDateTime& date) override;
    void didSendPhoto(const os::Image& photo, const QString& sender, const QDateTime& date) override;
    void didSendVoice(const QString& voicePath, const QString& voiceDuration, const QString& sender,
                      const QDateTime& date) override;
    bool shouldDisplayTimestampForRowAtIndexPath(const os::IndexPath& indexPath) override;
    std::optional<bool> shouldLoadMoreMessagesScrollToTop() override { return true; }
    void loadMoreMessagesScrollTotop() override;
    void didSelecteShareMenuItem(const QVShareMenuItem& shareMenuItem, int index) override;

    // QVMessageTableViewCellDelegate
    bool responds(Operation operation) const override;
    void messageDidTappedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath,
                                   QVMessageTableViewCell* cell) override;
    void multiMediaMessageDidSelectedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath,
                                               QVMessageTableViewCell* cell) override;
    void didDoubleSelectedOnTextMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath) override;
    void didSelectedAvatarOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath) override;
    void menuDidSelectedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath,
                                  QVBubbleMessageMenuSelecteType type) override;
    void didStartRecordingVoiceAction() override;

    // QVAudioPlayerHelperDelegate
    void didAudioPlayerBeginPlay(os::MediaPlayer* player, const QVMessagePtr& message) override;
    void didAudioPlayerStopPlay(os::MediaPlayer* player, const QVMessagePtr& message) override;

protected:
    TLChatViewController(const TLChatGeneration& generation, std::shared_ptr<TLConversation> conversation);
    TLChatViewController(const TLChatGeneration& generation, std::shared_ptr<TLUserData> user);
    TLChatViewController(const TLChatGeneration& generation, std::shared_ptr<TLSchoolAppData> schoolApp);
    TLChatViewController(const TLChatGeneration& generation, std::shared_ptr<TLChatRoomData> chatRoom);

private:
    using Weak = std::weak_ptr<TLChatViewController*>;
    // Runs `block` with the screen while it lives.
    static std::function<void()> whileAlive(Weak weak, std::function<void(TLChatViewController&)> block);
    Weak weakSelf() const { return m_self; }

    void setUpInit();
    void openStoredConversation();
    void fetchUserWhenIncomplete();
    // The number arrived: input on, full load.
    void conversationNoArrived(const QString& number);
    // The HUD shows the failure and the screen pops when it goes.
    void failAndPop(const std::function<void(std::function<void()> dismissed)>& show);
    void popSelf();
    void setInputInteractive(bool interactive);
    // The own avatar's address, the group flag and the side of a message.
    void setSenderLook(const QVMessagePtr& row, const TLMessage& message, bool directAvatar);
    // Reloads the table while the screen lives.
    static DownloadCompletion reloadWhileAlive(Weak weak);
    void dropDerivedLists();
    void bindRow(const QVMessagePtr& row, const std::shared_ptr<TLMessage>& message);
    int rowOf(const QVMessage* row) const;

    // Full load in the background; clear.
    void startFullLoad();
    void applyFullLoad(int round, QList<std::shared_ptr<TLMessage>> page);
    void clearHistory();
    // Where the next older page starts, from a page just read (oldest first).
    void notePageRead(const QList<std::shared_ptr<TLMessage>>& page);
    void insertOlderPage(const QList<std::shared_ptr<TLMessage>>& page);
    // A pushed row goes in below; the table follows it only when the user
    // was at the bottom, else the rows they read stay where they are.
    void appendPushedRow(const QVMessagePtr& row);
    bool showsLastRow() const;

    // Sending.
    QVMessagePtr makeEcho(QVMessagePtr echo);
    // Appends an own row whose send is under way.
    void addEcho(const QVMessagePtr& echo);
    void keepPendingMessage(const QVMessagePtr& echo, const std::shared_ptr<TLMessage>& message);
    TLMessageTarget sendTarget() const;
    // The echo's completion: bound to its row, flagged, indicator off.
    void sendCompleted(const QVMessagePtr& echo, const std::shared_ptr<TLMessage>& message,
                       const std::optional<os::Error>& error, bool touchesFlags = true);
    void uploadAndSend(const QVMessagePtr& echo, const QString& path,
                       std::function<QString(const QString& address)> bodyOf, const QString& type);
    void pickPictures(bool camera);
    // The question (0) or topic (1) page of the group; its post becomes a card.
    void openAskQuestion(int type);

    // Taps.
    void openLink(const QString& address);
    void openNotice(const QVariantMap& info);
    void openThread(const std::shared_ptr<TLMessage>& message);
    void playVoice(const QVMessagePtr& row, QVMessageTableViewCell* cell);
    void stopCellAnimation(QVMessageTableViewCell* cell);
    void push(os::ViewController* page);

    const TLChatGeneration* m_generation;
    std::shared_ptr<TLConversation> m_conversation;
    std::shared_ptr<TLUserData> m_user;
    std::shared_ptr<TLSchoolAppData> m_schoolApp;
    std::shared_ptr<TLChatRoomData> m_chatRoom;
    QString m_conversationNo;

    QList<std::shared_ptr<TLMessage>> m_messageDatas;
    QList<std::shared_ptr<TLMessage>> m_allMessageDatas;
    QHash<const QVMessage*, std::shared_ptr<TLMessage>> m_messageOfRow;
    // Own rows whose send has not completed, with the message stored for
    // them once there is one: a full load keeps them below its rows.
    QHash<const QVMessage*, std::shared_ptr<TLMessage>> m_pendingEchoes;
    std::optional<QList<os::IndexPath>> m_imageDataSource;
    std::optional<QList<QVMessagePtr>> m_unReadMessageDatas;
    QPointer<QVMessageTableViewCell> m_currentSelectedCell;
    QPointer<os::Button> m_jumpButton;
    QPointer<os::Button> m_imOffCover;
    // The delegate of the picture picker on show.
    std::shared_ptr<os::ImagePickerDelegate> m_pictureChoice;
    QString m_lastPictureName;
    int m_lastPictureSuffix = 0;

    // Full loads: the newest round applies, older ones are dropped; pushes
    // that came while one ran are kept over it.
    int m_loadRound = 0;
    int m_loadsInFlight = 0;
    QList<std::pair<QVMessagePtr, std::shared_ptr<TLMessage>>> m_pushedDuringLoad;
    // Paging: the store's row id of the oldest message read (0: none), and
    // whether nothing older is stored. The rows' epoch changes whenever
    // they are replaced, so a page read for the old rows is dropped.
    qint64 m_oldestStoreRowId = 0;
    bool m_reachedOldest = false;
    int m_rowsEpoch = 0;

    QList<os::NotificationCenter::Token> m_observers;
    std::shared_ptr<TLChatViewController*> m_self;
};
