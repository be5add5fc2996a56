// What the live classroom's tests share: a delegate and views that write
// down every call, as lines of text.
#pragma once

#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPPlayerManagerDelegate.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include <QStringList>

#include <functional>
#include <set>

namespace hvlivetest {

using Method = HVPPlayerManagerDelegate::Method;

// Booleans appear as 1 or 0 in the recorded lines, so "mute 1" means muted.
inline QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Turns each callback into one line of text through add, so a test can compare the order and the
// arguments of callbacks with a plain string list. Chat messages and question records are also
// kept whole, for checks on fields the line leaves out.
class RecordingDelegate : public HVPPlayerManagerDelegate {
public:
    QStringList calls;
    std::set<Method> ignored;  // methods it does not answer
    // Optional hook that runs inside the leave callback, for tests that act at that very moment.
    std::function<void(int64_t)> onLeave;

    // Answers for all methods until a test puts some into the ignored set. The set changes only
    // this answer: a callback made regardless is still recorded.
    bool respondsTo(Method method) const override { return !ignored.count(method); }

    void didReceiveSelfJoinResult(HVPPlayerManager&, int64_t r) override { add("join " + QString::number(r)); }
    void didReceiveSelfJoinResult(HVPPlayerManager&, int64_t r, const std::optional<QString>& idc) override
    {
        add("join " + QString::number(r) + " idc " + idc.value_or("<none>"));
    }
    void didReceiveSubjectInfo(HVPPlayerManager&, const QString& s) override { add("subject " + s); }
    void willReconnect(HVPPlayerManager&) override { add("reconnect"); }
    void willBuffer(HVPPlayerManager&, bool b) override { add("buffer " + flag(b)); }
    void didSelfLeaveFor(HVPPlayerManager&, int64_t reason) override
    {
        // The line is added before the hook runs, so whatever the hook causes to be recorded comes
        // after "left".
        add("left " + QString::number(reason));
        if (onLeave)
            onLeave(reason);
    }
    void didUserJoin(HVPPlayerManager&, const HVPUserInfo& u) override { add("userJoin " + user(u)); }
    void didUserLeave(HVPPlayerManager&, const HVPUserInfo& u) override { add("userLeave " + user(u)); }
    void didUserStatusChange(HVPPlayerManager&, const HVPUserInfo& u) override { add("userStatus " + user(u)); }
    void didReceiveAudioData(HVPPlayerManager&, const uint8_t*, uint32_t length, uint32_t level) override
    {
        // Only the length and level are recorded; the samples are not copied, so a test can't look
        // at them afterwards.
        add(QStringLiteral("audio %1 %2").arg(length).arg(level));
    }
    void didVideoBegin(HVPPlayerManager&) override { add("videoBegin"); }
    void didVideoEnd(HVPPlayerManager&) override { add("videoEnd"); }
    void didDocumentClose(HVPPlayerManager&) override { add("docClose"); }
    void didDocumentSwitch(HVPPlayerManager&) override { add("docSwitch"); }
    void didSetChatEnable(HVPPlayerManager&, bool b) override { add("chatEnable " + flag(b)); }
    void didSetQaEnable(HVPPlayerManager&, bool b) override { add("qaEnable " + flag(b)); }
    void isSelfMute(HVPPlayerManager&, bool b) override { add("mute " + flag(b)); }
    void isPaused(HVPPlayerManager&, bool b) override { add("paused " + flag(b)); }
    void didReceiveChatMessage(HVPPlayerManager&, const HVPChatMessage& m) override
    {
        // The three texts go in with a single arg call, so a "%3" typed in a name or message is
        // not taken for a placeholder.
        add(QStringLiteral("chat %1 %2 [%3] [%4]").arg(m.chatType).arg(m.senderName, m.text, m.richText));
        messages.append(m);
    }
    void didReceiveQaData(HVPPlayerManager&, const QList<HVPQaData>& records) override
    {
        add(QStringLiteral("qa %1").arg(records.size()));
        // Records pile up over several callbacks, while the line gives the size of this one alone:
        // two callbacks of 2 and 3 records write "qa 2" and "qa 3" and leave 5 in the list.
        qa.append(records);
    }
    void didReceiveInvestigation(HVPPlayerManager&, const HVPInvestigationList& votes) override
    {
        add(QStringLiteral("votes %1").arg(votes.size()));
    }
    void didReceiveBroadcastMessage(HVPPlayerManager&, const QString& t, int64_t sender) override
    {
        add(QStringLiteral("broadcast %1 %2").arg(t).arg(sender));
    }
    void onlineNum(HVPPlayerManager&, uint64_t n) override { add("online " + QString::number(n)); }
    void didReceiveMediaInvitation(HVPPlayerManager&, int64_t type, bool open) override
    {
        add(QStringLiteral("invite %1 %2").arg(type).arg(flag(open)));
    }
    void didReceiveMediaModuleFocus(HVPPlayerManager&, uint64_t type) override { add("focus " + QString::number(type)); }
    void didReceiveMediaScreenStatus(HVPPlayerManager&, bool open) override { add("screen " + flag(open)); }
    void didReceiveLiveText(HVPPlayerManager&, const QString& t, const QString& lang) override
    {
        add("liveText " + t + " " + lang);
    }
    void didReceiveRollCall(HVPPlayerManager&, uint64_t timeout) override { add("rollCall " + QString::number(timeout)); }
    void didReceiveLottryInfo(HVPPlayerManager&, const QString& info, int64_t type) override
    {
        add(QStringLiteral("lottery [%1] %2").arg(info).arg(type));
    }
    // The height comes before the width in the parameters but after it in the line: h 240 and w
    // 320 give "video 320x240".
    void didReceiveVideoData(HVPPlayerManager&, const uint8_t*, int32_t h, int32_t w) override
    {
        add(QStringLiteral("video %1x%2").arg(w).arg(h));
    }

    QList<HVPChatMessage> messages;
    QList<HVPQaData> qa;
    // Not owned; it must outlive the delegate or be set back to null. Pointing it at the list the
    // recording views write to puts callbacks and view calls into one sequence.
    QStringList* shared = nullptr;  // also written here, for order across objects

private:
    // The order is user id, name, chat id, role, so a line for user 7 named "a" with chat id 9
    // starts "userJoin 7 a 9".
    static QString user(const HVPUserInfo& u)
    {
        return QStringLiteral("%1 %2 %3 %4").arg(u.userID).arg(u.userName).arg(u.chatID).arg(u.role);
    }
    void add(const QString& line)
    {
        calls << line;
        if (shared)
            *shared << line;
    }
};

// Views that write each call into one shared list.
class RecordingVideoView : public HVPVideoView {
public:
    // The view keeps a reference to the list, so the list has to outlive the view. The same holds
    // for the other recording views.
    explicit RecordingVideoView(QStringList& log) : log_(log) {}
    void videoStart() override { log_ << "view videoStart"; }
    void videoEnd() override { log_ << "view videoEnd"; }
    void renderVideo(const uint8_t*, uint32_t w, uint32_t h, uint32_t size, bool isAs) override
    {
        // Counted as well as logged, so a test can wait for a number of frames without searching
        // the list.
        ++frames;
        log_ << QStringLiteral("view render %1x%2 %3 %4").arg(w).arg(h).arg(size).arg(flag(isAs));
    }
    int frames = 0;

private:
    QStringList& log_;
};

// Each override replaces the real panel's behaviour with a log line or a stored pointer and does
// not call the base version. The "chatView" prefix tells its lines from those of the other views
// in the same list.
class RecordingChatView : public HVPChatView {
public:
    explicit RecordingChatView(QStringList& log) : log_(log) {}
    // Stored without a log line, so attaching the view does not disturb the expected sequence;
    // tests read the pointer instead.
    void setPlayerManager(HVPPlayerManager* m) override { manager = m; }
    void receiveMessage(const HVPChatMessage& m) override { log_ << "chatView " + m.text; }
    void setIsChatEnabled(bool b) override { log_ << "chatView enabled " + flag(b); }
    HVPPlayerManager* manager = nullptr;

private:
    QStringList& log_;
};

class RecordingQaView : public HVPQaView {
public:
    explicit RecordingQaView(QStringList& log) : log_(log) {}
    void setPlayerManager(HVPPlayerManager* m) override { manager = m; }
    // Writes how many records came in this call, not their content: three questions give "qaView
    // 3".
    void receiveQuestion(const QList<HVPQaData>& r) override { log_ << "qaView " + QString::number(r.size()); }
    void setIsQaEnabled(bool b) override { log_ << "qaView enabled " + flag(b); }
    void clearAllQaData() override { log_ << "qaView clear"; }
    HVPPlayerManager* manager = nullptr;

private:
    QStringList& log_;
};

class RecordingVoteView : public HVPInvestigationView {
public:
    explicit RecordingVoteView(QStringList& log) : log_(log) {}
    void setPlayerManager(HVPPlayerManager* m) override { manager = m; }
    // As with questions, only the size of the list is written.
    void receiveVote(const HVPInvestigationList& v) override { log_ << "voteView " + QString::number(v.size()); }
    HVPPlayerManager* manager = nullptr;

private:
    QStringList& log_;
};

}  // namespace hvlivetest
