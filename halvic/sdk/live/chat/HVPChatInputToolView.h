#pragma once

#include "halvic/sdk/live/HVPUserInfo.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/TextView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

class HVPChatView;
class HVPQaView;
class QRWEmojiCollectionView;
class VoteThemesListView;

namespace os {
class ViewController;
struct KeyboardChange;
}

// The input bar under a chat or question panel: a text field that grows up
// to 150 points, stays on top of the keyboard and hands the trimmed text to
// its panel after checking the limits (20 emoticons, 512 characters with an
// emoticon as one). The chat bar adds the recipient chooser ("所有人" or one
// of the users who wrote) and the emoticon keyboard; the question bar has a
// send button. Main thread.
class HVPChatInputToolView : public os::View {
public:
    static constexpr double kBarHeight = 52;
    static constexpr double kMaxHeight = 150;
    static constexpr int kMaxEmoticons = 20;
    static constexpr int kMaxCharacters = 512;

    // Placed at the bottom of `controller`'s view, which also holds the
    // recipient list; the caller adds the bar to that view.
    HVPChatInputToolView(os::ViewController* controller, HVPChatView* chatView, HVPQaView* qaView, bool isChatMode);
    ~HVPChatInputToolView() override;

    // The users behind rows 1.. of the recipient list (row 0 is everybody).
    virtual void setUserList(const QList<HVPUserInfo>& users);
    const QList<HVPUserInfo>& userList() const { return userArray_; }

    void showUserList();
    void hideUserListView();
    // Chooses row `row` of the recipient list.
    void chooseRecipient(int row);
    // Swaps the emoticon keyboard and the system keyboard.
    void switchInputView();
    void sendBtnClicked();
    // The limits, with their alerts.
    bool isInputValid();
    void dealWithSending();

    bool isChatMode() const { return isChatMode_; }
    bool isUserListViewHidden() const { return isUserListViewHidden_; }
    bool showsEmojiKeyboard() const { return showsEmoji_; }
    os::TextView* inputTextView() const { return inputTextView_; }
    os::Button* userlistBtn() const { return userlistBtn_; }
    os::ImageView* textViewBackgroundImageView() const { return textViewBackgroundImageView_; }
    os::Button* emojiButton() const { return emojiButton_; }
    os::Button* sendButton() const { return sendButton_; }
    VoteThemesListView* userlistView() const { return userlistView_; }
    QRWEmojiCollectionView* emojiCollectionView() const { return emojiCollectionView_; }

private:
    void chatInit();
    void qaInit();
    void keyNotification(const QVariantMap& userInfo);
    // The keyboard's top (screen points) in the coordinates of the view the
    // bar stands in: that view may begin below a navigation bar.
    double keyboardTopInParent(const os::KeyboardChange& change) const;
    void textViewDidChange();
    bool shouldChangeText(const QString& replacement);

    QRWEmojiCollectionView* emojiCollectionView_ = nullptr;
    QVariantMap keyboadUserInfo_;
    QPointer<HVPChatView> chatView_;
    QPointer<HVPQaView> qaView_;
    os::Button* emojiButton_ = nullptr;
    os::ImageView* textViewBackgroundImageView_ = nullptr;
    os::Button* sendButton_ = nullptr;
    bool isChatMode_ = false;
    os::Button* userlistBtn_ = nullptr;
    bool isUserListViewHidden_ = true;
    bool showsEmoji_ = false;
    QPointer<os::View> parentView_;
    QPointer<VoteThemesListView> userlistView_;
    QList<HVPUserInfo> userArray_;
    os::TextView* inputTextView_ = nullptr;
};
