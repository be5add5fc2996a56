/*
 * Builds the input bar, keeps it on top of the keyboard and passes the typed text to the chat or
 * question panel. isChatMode_ selects the layout: chatInit adds the recipient list and the
 * emoticon button, qaInit a send button, and the controls of the other mode stay null. The return
 * key and the send button both run isInputValid and then dealWithSending, which clears the bar
 * only after the panel accepts the text. Keyboard changes arrive through keyNotification, which
 * moves the bar and the recipient list and keeps the last change for the reset after sending.
 */
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"

#include "halvic/sdk/kit/HalvicKitAlert.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/chat/QRWEmojiCollectionView.h"
#include "halvic/sdk/live/chat/VoteThemesListView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/ViewController.h"
#include "os/ui/VisualFormat.h"

#include <QRegularExpression>

#include <chrono>

namespace {

const QString kEverybody = QStringLiteral("所有人");

QString barText(const char* text)
{
    return hvkit::bundle::localized(QString::fromUtf8(text));
}

os::Image barImage(const char* name)
{
    return os::Image(hvkit::bundle::image(QString::fromLatin1(name)), 2.0);
}

}  // namespace

// The text view and its background must exist before chatInit or qaInit runs, because both name
// them in their layout constraints. A null controller gives an empty parent frame, and a null
// panel is simply not linked.
HVPChatInputToolView::HVPChatInputToolView(os::ViewController* controller, HVPChatView* chatView, HVPQaView* qaView,
                                           bool isChatMode)
    : chatView_(chatView), qaView_(qaView), isChatMode_(isChatMode)
{
    parentView_ = controller ? controller->view() : nullptr;
    const os::Rect parent = parentView_ ? parentView_->frame() : os::Rect();
    // In a view 667 points high the bar starts at 615 and ends at the bottom edge.
    setFrame(os::Rect(0, parent.height() - kBarHeight, parent.width(), kBarHeight));
    if (chatView)
        chatView->setInputToolView(this);
    if (qaView)
        qaView->setInputToolView(this);

    // This view is created in both modes but only chat mode shows it, as the text view's input
    // view. It is never added as a subview, so the destructor deletes it.
    emojiCollectionView_ = new QRWEmojiCollectionView(os::Rect(0, 0, parent.width(), 216), QStringLiteral("text2file"));
    setBackgroundColor(QColor(237, 237, 237));
    inputTextView_ = new os::TextView();
    inputTextView_->setFont(os::systemFont(16));
    inputTextView_->setBackgroundColor(Qt::transparent);
    inputTextView_->setReturnKeyType(os::ReturnKeyType::Send);
    textViewBackgroundImageView_ = new os::ImageView();
    textViewBackgroundImageView_->setImage(barImage("chat_textView@2x").stretchableImage(1, 3));
    addSubview(textViewBackgroundImageView_);
    addSubview(inputTextView_);
    if (isChatMode_) {
        chatInit();
        QPointer<HVPChatInputToolView> self(this);
        emojiCollectionView_->setEmojiCollectionViewBlock([self](const os::Image&, const QString& text) {
            if (self)
                self->inputTextView_->insertText(text);
        });
    } else {
        qaInit();
    }
    // These callbacks capture this directly, as the text view is a subview of the bar; the
    // callbacks given to other views hold a QPointer instead.
    os::TextViewDelegate delegate;
    delegate.didChange = [this] { textViewDidChange(); };
    delegate.shouldChangeText = [this](os::TextRange, const QString& replacement) { return shouldChangeText(replacement); };
    inputTextView_->setDelegate(std::move(delegate));
    os::NotificationCenter::defaultCenter().addObserver(
        os::Keyboard::willChangeFrameNotification, [this](const os::Notification& n) { keyNotification(n.userInfo); },
        this);
    // The chat panel can outlive the bar, hence the guarded pointer: a tap after the bar is gone
    // does nothing.
    if (chatView) {
        QPointer<HVPChatInputToolView> self(this);
        chatView->addGestureRecognizer(new os::TapGestureRecognizer([self](os::GestureRecognizer&) {
            if (self)
                self->hideUserListView();
        }));
    }
}

// The observer goes first, so that a keyboard change set off by resigning cannot call into a
// half-destroyed bar. Resigning comes before the emoticon view is deleted, because that view may
// be the keyboard in use.
HVPChatInputToolView::~HVPChatInputToolView()
{
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (inputTextView_->isFirstResponder())
        inputTextView_->resignFirstResponder();
    delete emojiCollectionView_;
    // The recipient list is a child of the parent view, not of the bar, so it has to be removed
    // here while the parent is alive.
    if (parentView_)
        delete userlistView_;
}

// Starts with everybody as recipient: the panel's target is cleared and the button shows the
// matching title.
void HVPChatInputToolView::chatInit()
{
    if (chatView_)
        chatView_->setChatTargetUser(std::nullopt);
    userlistBtn_ = new os::Button();
    userlistBtn_->setTitle(kEverybody);
    userlistBtn_->setTitleColor(Qt::black);
    userlistBtn_->setTitleEdgeInsets({5, 3, 5, 20});
    userlistBtn_->titleLabel()->setFont(os::systemFont(12));
    userlistBtn_->setBackgroundImage(barImage("chat_input_list_up@2x"));
    userlistBtn_->addTarget([this](os::Control&) { showUserList(); }, os::ControlEventTouchUpInside);
    addSubview(userlistBtn_);

    const double parentHeight = parentView_ ? parentView_->frame().height() : 0;
    // The list stands directly on the bar: with a parent 667 high it spans 465 to 615, where the
    // bar begins. keyNotification keeps the two together afterwards.
    userlistView_ = new VoteThemesListView(os::Rect(0, parentHeight - kBarHeight - 150, 80, 150));
    userlistView_->setHidden(true);
    QPointer<HVPChatInputToolView> self(this);
    userlistView_->setSelectRow([self](int row) {
        if (self)
            self->chooseRecipient(row);
    });
    if (parentView_)
        parentView_->addSubview(userlistView_);
    // Fills in the row for everybody, so that the list is usable before anyone has written.
    setUserList({});

    emojiButton_ = new os::Button();
    emojiButton_->setImage(barImage("ToolViewEmotion_ios7@2x"));
    emojiButton_->addTarget([this](os::Control&) { switchInputView(); }, os::ControlEventTouchUpInside);
    addSubview(emojiButton_);
    // The text view and its background image get identical constraints, so the image follows the
    // text view when the bar grows. A change to one must be made to the other.
    os::activateVisualFormats({"H:|-8-[_userlistBtn(70)]-[_inputTextView]-[_emojiButton(35)]-8-|",
                               "V:|-8-[_inputTextView]-8-|", "V:|-8-[_userlistBtn(36)]-8-|", "V:[_emojiButton(35)]-8-|",
                               "H:|-8-[_userlistBtn(70)]-[_textViewBackgroundImageView]-[_emojiButton(35)]-8-|",
                               "V:|-8-[_textViewBackgroundImageView]-8-|"},
                              {{"_userlistBtn", userlistBtn_},
                               {"_inputTextView", inputTextView_},
                               {"_emojiButton", emojiButton_},
                               {"_textViewBackgroundImageView", textViewBackgroundImageView_}});
}

void HVPChatInputToolView::qaInit()
{
    sendButton_ = new os::Button();
    sendButton_->setBackgroundImage(barImage("chat_send@2x"));
    sendButton_->addTarget([this](os::Control&) { sendBtnClicked(); }, os::ControlEventTouchUpInside);
    addSubview(sendButton_);
    os::activateVisualFormats({"H:|-8-[_inputTextView]-[_sendButton(43)]-8-|", "V:|-8-[_inputTextView]-8-|",
                               "V:[_sendButton(36)]-8-|", "H:|-8-[_textViewBackgroundImageView]-[_sendButton(43)]-8-|",
                               "V:|-8-[_textViewBackgroundImageView]-8-|"},
                              {{"_inputTextView", inputTextView_},
                               {"_sendButton", sendButton_},
                               {"_textViewBackgroundImageView", textViewBackgroundImageView_}});
}

// --- recipients ------------------------------------------------------------------

void HVPChatInputToolView::setUserList(const QList<HVPUserInfo>& users)
{
    userArray_ = users;
    if (!userlistView_)
        return;
    QStringList rows{kEverybody};
    for (const HVPUserInfo& user : users)
        rows << user.userName;
    userlistView_->setDataArray(rows);
    userlistView_->reloadData();
}

// Toggles the list and its arrow image. The list and the button must exist, which is the case
// after chatInit.
void HVPChatInputToolView::showUserList()
{
    isUserListViewHidden_ = !isUserListViewHidden_;
    userlistView_->setHidden(isUserListViewHidden_);
    userlistBtn_->setBackgroundImage(barImage(isUserListViewHidden_ ? "chat_input_list_up@2x" : "chat_input_list_down@2x"));
}

// Also reached from a tap on the chat panel, possibly with the list already hidden, so it sets the
// hidden state instead of toggling it.
void HVPChatInputToolView::hideUserListView()
{
    if (!userlistView_)
        return;
    isUserListViewHidden_ = true;
    userlistView_->setHidden(true);
    userlistBtn_->setBackgroundImage(barImage("chat_input_list_up@2x"));
}

// Rows outside the list are ignored. With users A and B the rows are everybody, A, B: row 2 picks
// userArray_[1], which is B, and row 0 clears the target so that messages go to all.
void HVPChatInputToolView::chooseRecipient(int row)
{
    if (!userlistView_ || row < 0 || row >= userlistView_->dataArray().size())
        return;
    userlistBtn_->setTitle(userlistView_->dataArray().at(row));
    hideUserListView();
    if (chatView_)
        chatView_->setChatTargetUser(row == 0 ? std::nullopt : std::optional<HVPUserInfo>(userArray_.value(row - 1)));
}

// --- keyboards --------------------------------------------------------------------

void HVPChatInputToolView::switchInputView()
{
    showsEmoji_ = !showsEmoji_;
    inputTextView_->setInputView(showsEmoji_ ? emojiCollectionView_ : nullptr);
    emojiButton_->setImage(barImage(showsEmoji_ ? "ToolViewKeyboard_ios7@2x" : "ToolViewEmotion_ios7@2x"));
    inputTextView_->reloadInputViews();
    if (!inputTextView_->isFirstResponder()) {
        inputTextView_->becomeFirstResponder();
        return;
    }
    // Down and up again, so that the new keyboard slides in.
    inputTextView_->resignFirstResponder();
    // The bar may be destroyed during the 50 ms wait, and the text view with it.
    QPointer<os::TextView> text(inputTextView_);
    os::dispatchAfter(std::chrono::milliseconds(50), [text] {
        if (text)
            text->becomeFirstResponder();
    });
}

// The raw values are kept before they are parsed because dealWithSending needs the last keyboard
// position. For a keyboard top at 400, a bar 52 high moves to 348 and a list 150 high to 198.
void HVPChatInputToolView::keyNotification(const QVariantMap& userInfo)
{
    keyboadUserInfo_ = userInfo;
    const std::optional<os::KeyboardChange> change = os::Keyboard::change(userInfo);
    if (!change)
        return;
    const double top = keyboardTopInParent(*change);
    os::animate(change->duration, [this, top] {
        os::Rect bar = frame();
        bar.origin.y = top - bar.height();
        setFrame(bar);
        if (userlistView_) {
            os::Rect list = userlistView_->frame();
            list.origin.y = top - bar.height() - list.height();
            userlistView_->setFrame(list);
        }
    });
}

// Prefers the view the bar really stands in and falls back to the controller's view. With neither,
// the screen value is used unconverted.
double HVPChatInputToolView::keyboardTopInParent(const os::KeyboardChange& change) const
{
    const os::View* parent = superview() ? superview() : parentView_.data();
    if (!parent)
        return change.endFrame.y();
    return parent->convertPointFromView(change.endFrame.origin, nullptr).y;
}

// --- text ------------------------------------------------------------------------------

void HVPChatInputToolView::textViewDidChange()
{
    layoutIfNeeded();  // the text is measured at the text view's own width
    // The 16 points are the margins of 8 above and below the text view in the layout.
    const double height = double(float(inputTextView_->contentSize().height + 16));
    if (height > kMaxHeight)
        return;  // the text scrolls
    // Grows upwards with the bottom edge fixed: a bar at 615 with height 52 that needs 71 moves to
    // 596, and both end at 667.
    os::Rect bar = frame();
    bar.origin.y += bar.height() - height;
    bar.size.height = height;
    setFrame(bar);
}

// Only a replacement that is exactly one line break counts as the return key; longer pasted text
// containing breaks is inserted. Returning false keeps the break itself out of the text.
bool HVPChatInputToolView::shouldChangeText(const QString& replacement)
{
    if (replacement != QLatin1String("\n"))
        return true;
    // The question bar's return key checks the limits too, as its send
    // button does.
    if (isInputValid())
        dealWithSending();
    return false;
}

void HVPChatInputToolView::sendBtnClicked()
{
    if (isInputValid())
        dealWithSending();
}

// Any bracketed run of letters, digits or Chinese characters counts as an emoticon, whether or not
// a picture exists for it. The limits are inclusive: 20 emoticons and 512 characters pass. The
// text is measured untrimmed.
bool HVPChatInputToolView::isInputValid()
{
    static const QRegularExpression kEmoticon(QStringLiteral("\\【[a-zA-Z0-9\\x{4e00}-\\x{9fa5}]+\\】"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    const QString text = inputTextView_->text();
    int count = 0;
    qsizetype codeLength = 0;
    for (auto it = kEmoticon.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++count;
        codeLength += m.capturedLength();
    }
    if (count > kMaxEmoticons) {
        hvkit::showUserAlert(this, barText("您输了太多表情，请保持在20个以内!"));
        return false;
    }
    // Each code is taken out at its full length and put back as one: "你好【鼓掌】" has 6 characters, 4
    // of them code, and counts as 6 - 4 + 1 = 3.
    if (text.size() - codeLength + count > kMaxCharacters) {
        hvkit::showUserAlert(this, barText("您输入了太多内容，请保持在512个字符以内!"));
        return false;
    }
    return true;
}

// Expects isInputValid to have passed, as it checks only for blank text. If the panel refuses the
// message, text and keyboard stay as they are and the user can try again.
void HVPChatInputToolView::dealWithSending()
{
    const QString text = inputTextView_->text().trimmed();
    if (text.isEmpty()) {
        hvkit::showUserAlert(this, barText("发送内容不能为空！"));
        return;
    }
    bool sent = false;
    if (isChatMode_ && chatView_)
        sent = chatView_->sendMessage(text);
    else if (!isChatMode_ && qaView_)
        sent = qaView_->sendQuestion(text);
    else
        return;
    if (!sent)
        return;
    inputTextView_->resignFirstResponder();
    inputTextView_->setText({});
    // A grown bar must return to one line. With a known keyboard position it is placed on top of
    // that; otherwise its bottom edge stays, so a bar at 596 with height 71 goes to 667 - 52 =
    // 615.
    os::Rect bar = frame();
    const std::optional<os::KeyboardChange> change = os::Keyboard::change(keyboadUserInfo_);
    bar.origin.y = (change ? keyboardTopInParent(*change) : bar.maxY()) - kBarHeight;
    bar.size.height = kBarHeight;
    setFrame(bar);
}
