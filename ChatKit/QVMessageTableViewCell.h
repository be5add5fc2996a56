#pragma once

#include "ChatKit/QVBaseTableViewCell.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "os/ui/IndexPath.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <array>

namespace os {
class BadgeView;
class Button;
class GestureRecognizer;
class Label;
class TapGestureRecognizer;
}  // namespace os

class QVMessageTableViewCell;
class QVRemoteImage;

// What a long-press menu item does, by the position of its title in the
// appearance store's menu titles.
enum QVBubbleMessageMenuSelecteType : qint64 {
    QVBubbleMessageMenuSelecteTypeTextCopy = 0,
    QVBubbleMessageMenuSelecteTypeTextTranspond = 1,
    QVBubbleMessageMenuSelecteTypeFavorites = 2,
    QVBubbleMessageMenuSelecteTypeMore = 3,
};

// The receiver of a message cell's events (the chat table controller).
// Every operation is optional: the cell asks responds() before calling one,
// and a delegate that answers no for an operation does not get its event.
// Each call passes the message on show and the cell's index path.
class QVMessageTableViewCellDelegate {
public:
    enum class Operation {
        MessageDidTapped,              // a tap anywhere on the cell
        MultiMediaMessageDidSelected,  // a single tap on the bubble of a non-text kind
        DidDoubleSelectedOnTextMessage,
        DidSelectedAvatar,
        MenuDidSelected,  // a menu choice the host handles (forward)
    };

    virtual ~QVMessageTableViewCellDelegate() = default;
    virtual bool responds(Operation) const { return false; }

    virtual void messageDidTappedOnMessage(const QVMessageModelPtr&, const os::IndexPath&, QVMessageTableViewCell*) {}
    virtual void multiMediaMessageDidSelectedOnMessage(const QVMessageModelPtr&, const os::IndexPath&,
                                                       QVMessageTableViewCell*) {}
    virtual void didDoubleSelectedOnTextMessage(const QVMessageModelPtr&, const os::IndexPath&) {}
    virtual void didSelectedAvatarOnMessage(const QVMessageModelPtr&, const os::IndexPath&) {}
    virtual void menuDidSelectedOnMessage(const QVMessageModelPtr&, const os::IndexPath&,
                                          QVBubbleMessageMenuSelecteType) {}
};

// The one row cell of every chat table: a day-and-time badge on top, the
// sender's avatar, the sender's name with a coloured role label in group
// chats, and the message's bubble. It measures its own row height (a class
// operation, no cell needed), lays its parts out by side (the local user's
// messages on the right) and kind, turns taps, double taps, long presses
// and avatar taps into delegate calls, and offers the long-press menu
// (copy, forward) through the shared edit menu.
//
// Every kind shares one reuse identifier, so any cell is configured anew
// for any kind: the bubble's tap recogniser is placed by kind at every
// configuration (the one the last kind had moves to the new kind's view).
// Subviews are made once per cell. Main thread only.
class QVMessageTableViewCell : public QVBaseTableViewCell {
    Q_OBJECT
public:
    static constexpr double kAvatarSize = 40;
    static constexpr double kMargin = 8;
    static constexpr double kMinimumPressDuration = 0.4;

    // Creates the subviews for a first message (which decides the avatar's
    // first side). The timestamp flag is taken at configuration.
    QVMessageTableViewCell(QVMessageModelPtr message, bool displaysTimestamp, const QString& reuseIdentifier);
    ~QVMessageTableViewCell() override;

    // The row height for a message.
    static double calculateCellHeightWithMessage(const QVMessageModel& message, bool displaysTimestamp);
    // The badge text for a message: day part and the time in the locale's
    // short style, against the wall clock in the app's calendar and zone.
    static QString timestampText(const QDateTime& timestamp);
    // The role label's text and colour for role types 1-4 (empty otherwise).
    static QString roleText(qint64 roleType);
    static QColor roleColor(qint64 roleType);

    // Shows a message: badge, avatar, name and role, then the bubble.
    void configureCellWithMessage(QVMessageModelPtr message, bool displaysTimestamp);

    QVBubbleMessageType bubbleMessageType() const;
    bool displayTimestamp() const { return m_displayTimestamp; }

    // Not owned: it must outlive the cell or be cleared.
    QVMessageTableViewCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVMessageTableViewCellDelegate* delegate) { m_delegate = delegate; }
    os::IndexPath indexPath() const { return m_indexPath; }
    void setIndexPath(const os::IndexPath& indexPath) { m_indexPath = indexPath; }

    QVMessageBubbleView* messageBubbleView() const { return m_messageBubbleView; }
    os::Button* avatarButton() const { return m_avatarButton; }
    os::Label* userNameLabel() const { return m_userNameLabel; }
    os::BadgeView* timestampLabel() const { return m_timestampLabel; }
    os::Label* userInfoLabel() const { return m_userInfoLabel; }
    // The recognisers the cell keeps on itself.
    os::GestureRecognizer* tapRecognizer() const { return m_tap; }
    os::GestureRecognizer* longPressRecognizer() const { return m_longPress; }

    // The cell takes the edit menu's first responder role while its menu shows.
    bool canBecomeFirstResponder() const { return true; }
    bool becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const { return m_firstResponder; }
    // The menu's actions.
    enum class MenuAction { Copy, Transpond, Favorites, More };
    bool canPerformAction(MenuAction action) const;
    void copyed();
    void transpond();
    void favorites();
    void more();

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void setup();
    void configureTimestamp(bool displayTimestamp, const QVMessageModelPtr& message);
    void configAvatarWithMessage(const QVMessageModel& message);
    void configAvatarWithPhotoURLString(const QString& url, const os::Image& shownMeanwhile);
    void configUserNameWithMessage(const QVMessageModel& message);
    void configureMessageBubbleViewWithMessage(const QVMessageModelPtr& message);
    // The views a kind's tap may sit on, and whether the tap there is the
    // cell's own, idle and alone, so it may move to another of them.
    std::array<os::View*, 4> tapViews() const;
    bool canMoveBubbleTap() const;
    void layoutNameAndRole(const QVMessageModel& message, double avatarY);

    void longPressGestureRecognizerHandle(os::GestureRecognizer& recognizer);
    void tapGestureRecognizerHandle(os::GestureRecognizer& recognizer);
    void sigleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer);
    void doubleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer);
    void avatarButtonClicked();
    void showMenu();
    void observeMenuWillHide();
    void stopObservingMenu();

    bool asks(QVMessageTableViewCellDelegate::Operation operation) const;
    os::Image avatarPlaceholder() const;
    QVRemoteImage* avatarLoader();

    bool m_displayTimestamp = false;
    QVMessageTableViewCellDelegate* m_delegate = nullptr;
    QVMessageBubbleView* m_messageBubbleView = nullptr;
    os::Button* m_avatarButton = nullptr;
    os::Label* m_userNameLabel = nullptr;
    os::BadgeView* m_timestampLabel = nullptr;
    os::IndexPath m_indexPath;
    os::Label* m_userInfoLabel = nullptr;
    os::GestureRecognizer* m_tap = nullptr;
    os::GestureRecognizer* m_longPress = nullptr;
    QPointer<os::TapGestureRecognizer> m_bubbleTap;
    QPointer<QVRemoteImage> m_avatarLoader;
    bool m_firstResponder = false;
};
