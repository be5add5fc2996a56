// The long-press menu of the message cell and its actions.

#include "ChatKit/QVMessageTableViewCell.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/MenuController.h"
#include "os/ui/Pasteboard.h"

#include <QPointer>

// Keeps the role as a flag on the cell. canBecomeFirstResponder() answers true in this class, so a
// press that has begun goes on to showMenu().
bool QVMessageTableViewCell::becomeFirstResponder() {
    m_firstResponder = canBecomeFirstResponder();
    return m_firstResponder;
}

void QVMessageTableViewCell::resignFirstResponder() {
    m_firstResponder = false;
}

// Says yes whatever the message's kind: the items a kind gets are chosen in showMenu(), which does
// not ask here.
bool QVMessageTableViewCell::canPerformAction(MenuAction action) const {
    switch (action) {
    case MenuAction::Copy:
    case MenuAction::Transpond:
    case MenuAction::Favorites:
    case MenuAction::More:
        return true;
    }
    return false;
}

// Acts on Began alone, so one press opens the menu once and its later states do nothing.
void QVMessageTableViewCell::longPressGestureRecognizerHandle(os::GestureRecognizer& recognizer) {
    if (recognizer.state() != os::GestureRecognizer::State::Began || !becomeFirstResponder())
        return;
    showMenu();
}

void QVMessageTableViewCell::showMenu() {
    const QVMessageModelPtr message = m_messageBubbleView->message();
    if (!message)
        return;
    const QVMessageMediaType kind = message->messageMediaType();
    // The shared menu may outlive the cell.
    const QPointer<QVMessageTableViewCell> self(this);
    // The weak pointer is tested when the item is chosen, not when it is made, so a choice after
    // the cell's end does nothing.
    const auto action = [self](void (QVMessageTableViewCell::*run)()) {
        return [self, run] {
            if (self)
                (self.data()->*run)();
        };
    };
    QList<os::MenuItem> items;
    const QStringList titles = QVConfigurationHelper::appearance()->popMenuTitles();
    // The position decides what an item does, so the titles' order must match
    // QVBubbleMessageMenuSelecteType. With four titles a text message gets all four items, a voice
    // message the last two, other kinds the last three.
    for (int position = 0; position < titles.size(); ++position) {
        const QString& title = titles.at(position);
        switch (position) {
        case QVBubbleMessageMenuSelecteTypeTextCopy:
            if (kind == QVMessageMediaTypeText)
                items.append({title, action(&QVMessageTableViewCell::copyed)});
            break;
        case QVBubbleMessageMenuSelecteTypeTextTranspond:
            if (kind != QVMessageMediaTypeVoice)
                items.append({title, action(&QVMessageTableViewCell::transpond)});
            break;
        case QVBubbleMessageMenuSelecteTypeFavorites:
            items.append({title, action(&QVMessageTableViewCell::favorites)});
            break;
        case QVBubbleMessageMenuSelecteTypeMore:
            items.append({title, action(&QVMessageTableViewCell::more)});
            break;
        default:
            break;
        }
    }
    if (items.isEmpty()) {
        // Nothing to offer: no menu, and the cell gives the responder role back.
        resignFirstResponder();
        return;
    }
    os::MenuController& menu = os::MenuController::shared();
    menu.setMenuItems(items);
    os::Rect target = m_messageBubbleView->convertRectToView(m_messageBubbleView->bubbleFrame(), this);
    // Trims 4 points off the top and the bottom: y 20 and height 50 become 24 and 42.
    target.origin.y += 4;
    target.size.height -= 8;
    menu.setTargetRect(target, this);
    // Drops what an earlier menu left registered, so repeated presses do not pile up observers.
    // The new one must be in place before the menu is made visible, or it would miss the
    // notification.
    stopObservingMenu();
    os::NotificationCenter::defaultCenter().addObserver(
        os::MenuController::willShowMenuNotification, [this](const os::Notification&) { observeMenuWillHide(); },
        this);
    menu.setMenuVisible(true, true);
}

// Runs when the menu is about to show and swaps the show observer for one that clears itself at
// the next hide.
void QVMessageTableViewCell::observeMenuWillHide() {
    stopObservingMenu();
    os::NotificationCenter::defaultCenter().addObserver(
        os::MenuController::willHideMenuNotification, [this](const os::Notification&) { stopObservingMenu(); }, this);
}

// Removes by owner, so it takes every observer registered with this cell as owner, not just the
// menu's.
void QVMessageTableViewCell::stopObservingMenu() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

// Copies the text the bubble displays, not the message's own field.
void QVMessageTableViewCell::copyed() {
    os::Pasteboard::general().setString(m_messageBubbleView->displayTextView()->text());
    resignFirstResponder();
}

// The message and index path are read when the item is chosen, not when the menu opened.
void QVMessageTableViewCell::transpond() {
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::MenuDidSelected))
        m_delegate->menuDidSelectedOnMessage(m_messageBubbleView->message(), m_indexPath,
                                             QVBubbleMessageMenuSelecteTypeTextTranspond);
}

void QVMessageTableViewCell::favorites() {}

void QVMessageTableViewCell::more() {}
