#pragma once

#include "os/ui/Control.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class GroupTableViewController;
class LumbrixSDK;
class LumbrixTextfieldView;
namespace os {
class Button;
class NavigationController;
class ScrollView;
class View;
}  // namespace os

// The input of a live class: chat messages and flowers from the chat bar and
// its wide twin, questions from the question bar, the emoji panels, and the
// fourth page with the private group chats while the room has any. The views
// come through getters (the host builds them on first use and keeps them);
// what goes to the room goes through the session. Buttons and replies hold
// this weakly. Main thread.
class LumbrixClassInput : public QObject {
public:
    struct Views {
        std::function<LumbrixTextfieldView*()> chatBar;
        std::function<LumbrixTextfieldView*()> askBar;
        // The chat bar stretched across the screen while typing.
        std::function<LumbrixTextfieldView*()> wideBar;
        // The emoji panels of the chat bar and of the wide bar.
        std::function<os::View*()> chatPanel;
        std::function<os::View*()> widePanel;
        std::function<os::View*()> slides;
        // The horizontally paged area of the lists (the group page goes in).
        std::function<os::ScrollView*()> pages;
        std::function<os::Button*()> groupTab;
        // The host's root view.
        std::function<os::View*()> root;
    };
    struct Hooks {
        // The session now (none: nothing is sent).
        std::function<LumbrixSDK*()> session;
        // The class has not begun: chat is refused.
        std::function<bool()> notStarted;
        std::function<void(const QString&)> toast;
        // A chat message the room took (a bullet comment).
        std::function<void(const QString&)> chatTaken;
        std::function<void()> endEditing;
        std::function<void()> hidePanels;
        // The number of list pages (3, or 4 with the group page).
        std::function<void(qint64)> setPageCount;
    };

    // `owner` owns the group page's navigation.
    LumbrixClassInput(QObject* owner, Views views, Hooks hooks);

    // The bars' set-ups, run by the host's getters.
    void setUpChatBar(LumbrixTextfieldView* bar);
    void setUpAskBar(LumbrixTextfieldView* bar);
    void setUpWideBar(LumbrixTextfieldView* bar);
    // The emoji buttons' action.
    os::Control::Action emojiAction();

    void chatButtonClicked(os::Control& sender);
    void askButtonClicked(os::Control& sender);
    void panelButtonClicked(os::Control& sender);
    void emojiButtonClicked(os::Control& sender);

    // The room's group chat events.
    void groupCreate(const QVariant& payload);
    void groupSend(const QVariant& payload);
    // Removes the group named by the payload's "groupid" through the list's
    // own removal; the page goes with the last group.
    void groupRemove(const QVariant& payload);
    void moveChatBarToTheFirst(bool first);
    // The group chat list, built on first use.
    GroupTableViewController* groupList();
    os::NavigationController* groupNavigation() const;

private:
    os::Control::Action action(void (LumbrixClassInput::*handler)(os::Control&));
    void chatSent(const QString& text, const QVariant& reply);
    void questionAsked(const QVariant& reply);
    void showGroupDot();
    LumbrixSDK* session() const { return m_hooks.session ? m_hooks.session() : nullptr; }
    void toast(const QString& text) const;
    void endEditing() const;

    QPointer<QObject> m_owner;
    Views m_views;
    Hooks m_hooks;
    QPointer<GroupTableViewController> m_groupList;
    QPointer<os::NavigationController> m_nav;
};
