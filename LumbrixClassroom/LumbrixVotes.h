#pragma once

#include "os/ui/Geometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class LotteryViewController;
class LumbrixSDK;
class MyLotteryViewController;
class VoteEndViewController;
class VoteViewController;
namespace os {
class ViewController;
}  // namespace os

// The votes, lotteries and chat mutes of a live class: the room's events
// become pages laid over the host's root view and one-line notices of the
// chat list ("broadcastInfo"); the chat list's vote buttons and the ballot
// go to the room through the session. The pages are built on first use and
// owned by the host. A vote without an id is dropped (logged); a missing
// text reads as empty. Callbacks hold this weakly. Main thread.
class LumbrixVotes : public QObject {
public:
    struct Hooks {
        // The session now (none: nothing is sent).
        std::function<LumbrixSDK*()> session;
        // The student in the room ("xid", "role"), from "room:init".
        std::function<QVariantMap()> me;
        // Ends editing everywhere before a page shows.
        std::function<void()> endEditing;
    };

    LumbrixVotes(os::ViewController* host, Hooks hooks);

    // The room's events.
    void voteNew(const QVariant& payload);
    void votePub(const QVariant& payload);
    void lotteryStart(const QVariant& payload);
    void lotteryStop(const QVariant& payload);
    void chatDisable(const QVariant& payload);
    // The chat list's vote buttons: "查看结果" (true) or "投票" (false).
    void voteButtonClicked(bool showResult, const QString& vid);
    // The vote page's submit: the ballot goes to the room.
    void voteSubmitted(const QString& vid, const QList<int>& options);

    // The pages, each built on first use with the host's frame.
    VoteViewController* voteVC();
    VoteEndViewController* voteEndVC();
    LotteryViewController* lotteryVC();
    MyLotteryViewController* myLotteryVC();
    // The pages built so far take `bounds` (a turned screen).
    void layOut(const os::Rect& bounds);

    // Open votes by id, published ones (id → "isShow") and the ids voted in.
    QVariantMap& voteNewDict() { return m_voteNewDict; }
    QVariantMap& votePubDict() { return m_votePubDict; }
    QStringList& voteFinishArray() { return m_voteFinishArray; }

private:
    // Lays a page, fully opaque, on top of the host's root view.
    void showPage(os::ViewController* page);
    void voteCommitted(const QVariant& reply);
    LumbrixSDK* session() const { return m_hooks.session ? m_hooks.session() : nullptr; }
    QVariantMap me() const { return m_hooks.me ? m_hooks.me() : QVariantMap(); }
    void endEditing() const;

    QPointer<os::ViewController> m_host;
    Hooks m_hooks;
    QPointer<VoteViewController> m_voteVC;
    QPointer<VoteEndViewController> m_voteEndVC;
    QPointer<LotteryViewController> m_lotteryVC;
    QPointer<MyLotteryViewController> m_myLotteryVC;
    QVariantMap m_voteNewDict;
    QVariantMap m_votePubDict;
    QStringList m_voteFinishArray;
};
