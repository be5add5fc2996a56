#pragma once

#include "ChatKit/QVEmotionManagerView.h"
#include "ChatKit/QVMessage.h"
#include "ChatKit/QVMessageInputView.h"
#include "ChatKit/QVMessageTableView.h"
#include "ChatKit/QVMessageTableViewCell.h"
#include "ChatKit/QVShareMenuView.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "os/foundation/LocationManager.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVLocationHelper;
class QVPhotographyHelper;
class QVVoiceRecordHelper;

// What lies below the input bar.
enum QVInputViewType : quint64 {
    QVInputViewTypeNormal = 0,     // nothing: the bar sits at the bottom
    QVInputViewTypeText = 1,       // the keyboard
    QVInputViewTypeEmotion = 2,    // the emotion panel
    QVInputViewTypeShareMenu = 3,  // the share panel
};

// The hooks of a chat screen. A subclass of the controller answers one by
// overriding it; the defaults are what an unanswered hook amounts to. A
// question whose unanswered default differs from every answer returns
// nullopt by default. Called on the main thread; the send hooks get the
// controller's messageSender and the current time.
class QVMessageTableViewControllerDelegate {
public:
    virtual ~QVMessageTableViewControllerDelegate() = default;

    virtual void didSendText(const QString& /*text*/, const QString& /*sender*/, const QDateTime& /*date*/) {}
    virtual void didSendPhoto(const os::Image& /*photo*/, const QString& /*sender*/, const QDateTime& /*date*/) {}
    virtual void didSendVideoConverPhoto(const os::Image& /*videoConverPhoto*/, const QString& /*videoPath*/,
                                         const QString& /*sender*/, const QDateTime& /*date*/) {}
    virtual void didSendVoice(const QString& /*voicePath*/, const QString& /*voiceDuration*/,
                              const QString& /*sender*/, const QDateTime& /*date*/) {}
    virtual void didSendEmotion(const QString& /*emotionPath*/, const QString& /*sender*/,
                                const QDateTime& /*date*/) {}
    virtual void didSendGeoLocationsPhoto(const os::Image& /*geoLocationsPhoto*/, const QString& /*geolocations*/,
                                          const QVGeoLocation& /*location*/, const QString& /*sender*/,
                                          const QDateTime& /*date*/) {}
    // Rows other than tag lines and notices.
    virtual bool shouldDisplayTimestampForRowAtIndexPath(const os::IndexPath& /*indexPath*/) { return true; }
    // After the controller made and configured a cell.
    virtual void configureCell(QVMessageTableViewCell* /*cell*/, const os::IndexPath& /*indexPath*/) {}
    // True stops programmatic scrolls while the user drags.
    virtual bool shouldPreventScrollToBottomWhileUserScrolling() { return false; }
    // Unanswered: the load-more header shows, but pulls trigger nothing;
    // false: neither; true: both.
    virtual std::optional<bool> shouldLoadMoreMessagesScrollToTop() { return std::nullopt; }
    // The user pulled the table 10 points or more past its top.
    virtual void loadMoreMessagesScrollTotop() {}
    // A row's height; unanswered: the cell class's.
    virtual std::optional<double> heightForRowAtIndexPathTargetMessage(os::TableView* /*tableView*/,
                                                                       const os::IndexPath& /*indexPath*/,
                                                                       const QVMessageModelPtr& /*message*/) {
        return std::nullopt;
    }
};

class QVMessageTableViewControllerDataSource {
public:
    virtual ~QVMessageTableViewControllerDataSource() = default;
    virtual QVMessageModelPtr messageForRowAtIndexPath(const os::IndexPath& indexPath) = 0;
    // A complete cell for the row, returned unchanged; null: the controller's own.
    virtual os::TableViewCell* cellForRowAtIndexPathTargetMessage(os::TableView* /*tableView*/,
                                                                  const os::IndexPath& /*indexPath*/,
                                                                  const QVMessageModelPtr& /*message*/) {
        return nullptr;
    }
};

// The kit's chat screen: a one-section table of message cells over
// `messages` (oldest first) with the input bar below it and, in the space
// the keyboard takes, the emotion or share panel. Every chat screen is a
// subclass; the controller is its own delegate and data source, so a
// subclass answers a hook by overriding it, and hears of what the user
// composed through the send hooks.
//
// The input area keeps one state (QVInputViewType): editing gives Text,
// the panel buttons Emotion and ShareMenu, a close Normal at the end of
// its animation. Panels slide and the bar grows in os animations. Holding
// the talk button records a voice message (60 s at most, under one second
// too short) after the microphone permission; a refusal shows an alert
// whose "去设置" opens the app's settings page.
//
// `messages` and the table change on the main thread only; work handed to
// exChangeMessageDataSourceQueue() runs on the global queue, and what it
// prepares reaches the table through the main queue. Portrait only.
class QVMessageTableViewController : public os::ViewController,
                                     public QVMessageTableViewControllerDelegate,
                                     public QVMessageTableViewControllerDataSource,
                                     public os::TableViewDataSource,
                                     public os::TableViewDelegate,
                                     public QVMessageTableViewCellDelegate,
                                     public QVMessageInputViewDelegate,
                                     public QVShareMenuViewDelegate,
                                     public QVEmotionManagerViewDelegate,
                                     public QVEmotionManagerViewDataSource {
    Q_OBJECT
public:
    static constexpr double kLoadMoreHeaderHeight = 20;
    static constexpr double kLoadMoreDistance = 10;
    static constexpr double kPanelAnimationDuration = 0.2;
    static constexpr double kGrowthAnimationDuration = 0.25;
    static constexpr float kMaxRecordTime = 60;
    // How long the too-short notice stays, in seconds.
    static constexpr double kTooShortNoticeDuration = 1;
    static inline const QString kCellIdentifier = QStringLiteral("QVMessageTableViewCell");
    // The picture a location message carries.
    static inline const QString kLocationPhotoName = QStringLiteral("Fav_Cell_Loc");
    // Where "去设置" leads: the app's page of the system settings.
    static inline const QUrl kAppSettingsURL = QUrl(QStringLiteral("app-settings:"));

    QVMessageTableViewController();
    ~QVMessageTableViewController() override;

    QVMessageTableViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVMessageTableViewControllerDelegate* delegate) { m_delegate = delegate; }
    QVMessageTableViewControllerDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(QVMessageTableViewControllerDataSource* dataSource) { m_dataSource = dataSource; }

    const QList<QVMessagePtr>& messages() const { return m_messages; }
    void setMessages(QList<QVMessagePtr> messages) { m_messages = std::move(messages); }
    QString messageSender() const { return m_messageSender; }
    void setMessageSender(const QString& sender) { m_messageSender = sender; }
    const QList<QVShareMenuItem>& shareMenuItems() const { return m_shareMenuItems; }
    void setShareMenuItems(QList<QVShareMenuItem> items) { m_shareMenuItems = std::move(items); }

    QVMessageTableView* messageTableView() const { return m_messageTableView; }
    QVMessageInputView* messageInputView() const { return m_messageInputView; }
    QVInputViewType textViewInputViewType() const { return m_textViewInputViewType; }

    bool loadingMoreMessage() const { return m_loadingMoreMessage; }
    void setLoadingMoreMessage(bool loading);
    qint64 loadMoreActivityIndicatorViewStyle() const { return m_loadMoreActivityIndicatorViewStyle; }
    void setLoadMoreActivityIndicatorViewStyle(qint64 style);

    // Read when the view loads: set them in a subclass's constructor.
    bool allowsPanToDismissKeyboard() const { return m_allowsPanToDismissKeyboard; }
    void setAllowsPanToDismissKeyboard(bool allows) { m_allowsPanToDismissKeyboard = allows; }
    bool allowsSendVoice() const { return m_allowsSendVoice; }
    void setAllowsSendVoice(bool allows) { m_allowsSendVoice = allows; }
    bool allowsSendMultiMedia() const { return m_allowsSendMultiMedia; }
    void setAllowsSendMultiMedia(bool allows) { m_allowsSendMultiMedia = allows; }
    bool allowsSendFace() const { return m_allowsSendFace; }
    void setAllowsSendFace(bool allows) { m_allowsSendFace = allows; }
    // 0: a 45-point bar; any other value: 40 points.
    qint64 inputViewStyle() const { return m_inputViewStyle; }
    void setInputViewStyle(qint64 style) { m_inputViewStyle = style; }
    double inputBarHeight() const { return m_inputViewStyle == 0 ? 45 : 40; }

    // Internal state, read by tests and subclasses.
    bool isUserScrolling() const { return m_isUserScrolling; }
    double previousTextViewContentHeight() const { return m_previousTextViewContentHeight; }
    double keyboardViewHeight() const { return m_keyboardViewHeight; }
    QVShareMenuView* shareMenuViewIfMade() const { return m_shareMenuView; }
    QVEmotionManagerView* emotionManagerViewIfMade() const { return m_emotionManagerView; }
    // The panels, made on first access and brought to the front.
    QVShareMenuView* shareMenuView();
    QVEmotionManagerView* emotionManagerView();
    QVVoiceRecordHUD* voiceRecordHUD() const { return m_voiceRecordHUD; }
    QVVoiceRecordHelper* voiceRecordHelper();
    QVPhotographyHelper* photographyHelper();
    QVLocationHelper* locationHelper();
    bool isMaxTimeStop() const { return m_isMaxTimeStop; }
    os::View* loadMoreHeaderView() const { return m_headerContainerView; }
    os::ActivityIndicator* loadMoreActivityIndicatorView() const { return m_loadMoreActivityIndicatorView; }
    // Whether the text view's content size is observed.
    bool observesTextViewContentSize() const { return m_contentSizeObserver != 0; }
    // The microphone alert on show, if any.
    os::AlertController* microphoneAlert() const { return m_microphoneAlert; }

    // Appends a record, inserts its row and scrolls to it.
    void addMessage(const QVMessagePtr& message);
    // Removes the row's record (nothing for a row out of range).
    void removeMessageAtIndexPath(const os::IndexPath& indexPath);
    // Puts older records (oldest first) above the present ones, keeping the
    // rows in view where they are; the completion runs on the main thread
    // after. Nothing at all (no completion) for an empty list.
    void insertOldMessages(const QList<QVMessagePtr>& oldMessages, std::function<void()> completion = {});
    // The data-source queue (the global queue), and the main queue.
    virtual void exChangeMessageDataSourceQueue(std::function<void()> block);
    void exMainQueue(std::function<void()> block);
    void scrollToBottomAnimated(bool animated);
    void scrollToRowAtIndexPath(const os::IndexPath& indexPath, os::TableViewScrollPosition position,
                                bool animated);
    // Called by a subclass after it handled a composed message of `side`:
    // clears the bar for the local user's messages.
    virtual void finishSendMessageWithBubbleMessageType(QVBubbleMessageType side);
    // Opens (false) or closes (true) the area below the input bar.
    void layoutOtherMenuViewHiden(bool hide);
    void tapToHideOtherMenuView();
    void setBackgroundColor(const QColor& color);
    void setBackgroundImage(const os::Image& image);
    double calculateCellHeightWithMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath);

    // Each calls the delegate's send hook with messageSender and now.
    void didSendMessageWithText(const QString& text);
    void didSendMessageWithPhoto(const os::Image& photo);
    void didSendMessageWithVideoConverPhoto(const os::Image& videoConverPhoto, const QString& videoPath);
    void didSendMessageWithVoice(const QString& voicePath, const QString& voiceDuration);
    void didSendEmotionMessageWithEmotionPath(const QString& emotionPath);
    void didSendGeolocationsMessageWithGeolocaltions(const QString& geolocations, const QVGeoLocation& location);

    // Text growth, on every content-size change of the bar's text view.
    virtual void layoutAndAnimateMessageInputTextView(os::TextView* textView);
    double getTextViewContentH(os::TextView* textView) const;

    // Voice recording.
    void prepareRecordWithCompletion(QVPrepareRecordingCompletion completion);
    void startRecord();
    void finishRecorded();
    void cancelRecord();
    void pauseRecord();
    void resumeRecord();
    // The voice cache folder's "yyyyMMddHHmmssSSS.wav" for now.
    QString getRecorderPath() const;

    // The microphone alert's buttons: 1 ("去设置") opens the settings page.
    void alertViewClickedButtonAtIndex(int buttonIndex);

    // os::ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    os::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // QVMessageTableViewControllerDelegate / DataSource (the controller's own answers)
    bool shouldPreventScrollToBottomWhileUserScrolling() override { return true; }
    QVMessageModelPtr messageForRowAtIndexPath(const os::IndexPath& indexPath) override;

    // os::TableViewDataSource / os::TableViewDelegate
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(os::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(os::ScrollView* scrollView, bool willDecelerate) override;

    // QVMessageTableViewCellDelegate
    bool responds(Operation operation) const override;
    void messageDidTappedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath,
                                   QVMessageTableViewCell* cell) override;

    // QVMessageInputViewDelegate
    void inputTextViewWillBeginEditing(os::TextView* textView) override;
    void inputTextViewDidBeginEditing(os::TextView* textView) override;
    void didChangeSendVoiceAction(bool changed) override;
    void didSendTextAction(const QString& text) override;
    void didSelectedMultipleMediaAction() override;
    void didSendFaceAction(bool sendFace) override;
    void prepareRecordingVoiceActionWithCompletion(QVPrepareRecordingCompletion completion) override;
    void didStartRecordingVoiceAction() override;
    void didCancelRecordingVoiceAction() override;
    void didFinishRecoingVoiceAction() override;
    void didDragOutsideAction() override;
    void didDragInsideAction() override;

    // QVShareMenuViewDelegate: photo library, camera, location.
    void didSelecteShareMenuItem(const QVShareMenuItem& shareMenuItem, int index) override;
    // QVEmotionManagerViewDelegate / DataSource: no sets of its own.
    void didSelecteEmotion(const QVEmotion& emotion, const os::IndexPath& indexPath) override;
    int numberOfEmotionManagers() override { return 0; }
    std::shared_ptr<QVEmotionManager> emotionManagerForColumn(int) override { return nullptr; }
    QList<std::shared_ptr<QVEmotionManager>> emotionManagersAtManager() override { return {}; }

protected:
    void setTextViewInputViewType(QVInputViewType type) { m_textViewInputViewType = type; }

private:
    void setupTableView();
    void setupLoadMoreHeader();
    void setupInputView();
    void installKeyboardCallbacks();
    void setTableViewInsetsWithBottomValue(double bottom);
    bool mayScroll() const;
    // Moves the bar's top to `top` and the table's bottom inset with it.
    void placeInputBarTop(double top);
    void slidePanel(os::View* panel, bool in);
    void showMicrophoneAlert();
    void sendPicked(const os::Image& image, const std::optional<os::PickedMedia>& info);
    void sendPlaces(const QList<os::Placemark>& placemarks);
    bool displaysTimestamp(const QVMessageModel& message, const os::IndexPath& indexPath);
    void renumberVisibleCells();

    QVMessageTableViewControllerDelegate* m_delegate = nullptr;
    QVMessageTableViewControllerDataSource* m_dataSource = nullptr;
    QList<QVMessagePtr> m_messages;
    QString m_messageSender;
    QList<QVShareMenuItem> m_shareMenuItems;
    QPointer<QVMessageTableView> m_messageTableView;
    QPointer<QVMessageInputView> m_messageInputView;
    QVInputViewType m_textViewInputViewType = QVInputViewTypeNormal;
    bool m_loadingMoreMessage = false;
    qint64 m_loadMoreActivityIndicatorViewStyle = 0;
    bool m_allowsPanToDismissKeyboard = false;
    bool m_allowsSendVoice = true;
    bool m_allowsSendMultiMedia = true;
    bool m_allowsSendFace = true;
    qint64 m_inputViewStyle = 0;

    bool m_isUserScrolling = false;
    double m_previousTextViewContentHeight = 0;
    double m_keyboardViewHeight = 216;
    QPointer<QVShareMenuView> m_shareMenuView;
    QPointer<QVEmotionManagerView> m_emotionManagerView;
    QPointer<QVVoiceRecordHUD> m_voiceRecordHUD;
    std::shared_ptr<QVVoiceRecordHelper> m_voiceRecordHelper;
    std::unique_ptr<QVPhotographyHelper> m_photographyHelper;
    std::unique_ptr<QVLocationHelper> m_locationHelper;
    bool m_isMaxTimeStop = false;
    QPointer<os::View> m_headerContainerView;
    QPointer<os::ActivityIndicator> m_loadMoreActivityIndicatorView;
    QPointer<os::ImageView> m_backgroundImageView;
    QPointer<os::AlertController> m_microphoneAlert;
    int m_contentSizeObserver = 0;
    int m_resignActiveObserver = 0;
    // Blocks queued to the main queue check it: they do nothing once the
    // controller is gone.
    std::shared_ptr<QVMessageTableViewController*> m_alive;
};
