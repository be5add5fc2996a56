// The live-class screen's reactions to the room's named events.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/ui/Label.h"

#include <QLoggingCategory>

namespace {

// Turns the room's events into changes on the screen and into notifications for other listeners.
// onSomething() binds event names to reactions through subscribe(), and the reactions read their
// loosely typed payloads with mapOf() and numberOf(), which turn a missing part into an empty map
// or 0. liveStart() and liveStop() switch m_unStart, which networkSpeed() tests before it touches
// the badge. roomInit() stores this member's data in m_me, which memberKick() needs to tell
// whether the kick is meant for this user. Being kicked or forced out ends the subscriptions
// before the alert appears.
QVariantMap mapOf(const QVariant& value) { return value.toMap(); }

void postNamed(const QString& name, const QVariantMap& userInfo = {}) {
    os::NotificationCenter::defaultCenter().post(name, {}, userInfo);
}

// Posts `payload` under "mess".
void repost(const QString& name, const QVariant& payload) { postNamed(name, {{QStringLiteral("mess"), payload}}); }

// A number read from a payload field, 0 when missing or not a number.
qint64 numberOf(const QVariant& value) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (ok)
        return number;
    // Text such as "2.7" is no whole number, so it is read as a double and cut to 2. Text that is
    // no number at all becomes 0.0 and so 0.
    return qint64(value.toDouble());
}

}  // namespace

// Holds the same names, in the same order, as the subscribe() calls in onSomething(), so a name
// added or dropped there has to change here too. The list is built on the first call and then
// shared by reference.
const QStringList& LumbrixViewController::subscribedEvents() {
    static const QStringList names = {
        QStringLiteral("network:speed"),     QStringLiteral("live:desktop:start"),
        QStringLiteral("live:desktop:stop"), QStringLiteral("live:desktop:pause"),
        QStringLiteral("camera:show"),       QStringLiteral("camera:hide"),
        QStringLiteral("live:mode:change"),  QStringLiteral("play"),
        QStringLiteral("network:select"),    QStringLiteral("vote:new"),
        QStringLiteral("vote:pub"),          QStringLiteral("lottery:start"),
        QStringLiteral("lottery:stop"),      QStringLiteral("broadcast"),
        QStringLiteral("chat:disable"),      QStringLiteral("chat:send"),
        QStringLiteral("chat:private"),      QStringLiteral("question:delete"),
        QStringLiteral("flower:send"),       QStringLiteral("flower:get:init"),
        QStringLiteral("flower:total"),      QStringLiteral("flower:time:left"),
        QStringLiteral("question:list"),     QStringLiteral("question:ask"),
        QStringLiteral("question:reply"),    QStringLiteral("member:join:other"),
        QStringLiteral("member:leave"),      QStringLiteral("announce:notice"),
        QStringLiteral("member:join:me"),    QStringLiteral("live:start"),
        QStringLiteral("live:stop"),         QStringLiteral("member:kick"),
        QStringLiteral("member:forceout"),   QStringLiteral("announce:roll"),
        QStringLiteral("room:init"),         QStringLiteral("member:total"),
        QStringLiteral("chat:group:create"), QStringLiteral("chat:group:send"),
        QStringLiteral("chat:group:remove"),
    };
    return names;
}

void LumbrixViewController::subscribe(const QString& name,
                                      std::function<void(LumbrixViewController&, const QVariant&)> reaction) {
    // Without an SDK the subscription is silently skipped, so m_lumbrixSDK has to be set before
    // onSomething() runs.
    if (!m_lumbrixSDK)
        return;
    QPointer<LumbrixViewController> self(this);
    // The SDK keeps this callback and may call it late. The weak pointer drops events that arrive
    // after the controller is gone, and the reaction receives the controller as an argument, so it
    // need not capture one.
    m_lumbrixSDK->on(name, [self, reaction = std::move(reaction)](const QVariant& payload) {
        if (self)
            reaction(*self, payload);
    });
}

void LumbrixViewController::onSomething() {
    using Self = LumbrixViewController;
    using Payload = const QVariant&;
    subscribe(QStringLiteral("network:speed"), [](Self& s, Payload p) { s.networkSpeed(p); });
    // A desktop share takes the camera view out of its parent, and the stop event below adds it to
    // the root view again, in front of its siblings.
    subscribe(QStringLiteral("live:desktop:start"), [](Self& s, Payload) {
        if (os::View* camera = s.cameraView())
            camera->removeFromSuperview();
    });
    subscribe(QStringLiteral("live:desktop:stop"), [](Self& s, Payload) {
        if (os::View* camera = s.cameraView())
            s.view()->addSubview(camera);
    });
    subscribe(QStringLiteral("live:desktop:pause"), [](Self& s, Payload) { s.showTips(QStringLiteral("暂停中......")); });
    subscribe(QStringLiteral("camera:show"), [](Self& s, Payload) {
        if (os::View* camera = s.cameraView())
            camera->setHidden(false);
    });
    subscribe(QStringLiteral("camera:hide"), [](Self& s, Payload) {
        if (os::View* camera = s.cameraView())
            camera->setHidden(true);
    });
    subscribe(QStringLiteral("live:mode:change"), [](Self& s, Payload p) { s.liveModeChange(p); });
    subscribe(QStringLiteral("play"), [](Self& s, Payload) {
        s.m_layout.removeTips();
    });
    subscribe(QStringLiteral("network:select"), [](Self& s, Payload p) { s.networkSelect(p); });
    subscribe(QStringLiteral("vote:new"), [](Self& s, Payload p) { s.voteNew(p); });
    subscribe(QStringLiteral("vote:pub"), [](Self& s, Payload p) { s.votePub(p); });
    subscribe(QStringLiteral("lottery:start"), [](Self& s, Payload p) { s.lotteryStart(p); });
    subscribe(QStringLiteral("lottery:stop"), [](Self& s, Payload p) { s.lotteryStop(p); });
    // The same message goes out twice in one notification: under "broadcast" with a prefix for
    // display, and under "mess" as plain text.
    subscribe(QStringLiteral("broadcast"), [](Self&, Payload p) {
        const QString message = LumbrixDictionary::text(mapOf(p).value(QStringLiteral("message")));
        postNamed(QStringLiteral("broadcastInfo"), {{QStringLiteral("broadcast"), QStringLiteral("公共广播: %1").arg(message)},
                                               {QStringLiteral("mess"), message}});
    });
    subscribe(QStringLiteral("chat:disable"), [](Self& s, Payload p) { s.chatDisable(p); });
    // A chat message feeds two places: the "chat" notification, which chatSent() also posts for
    // the user's own messages, and the bullet comments.
    subscribe(QStringLiteral("chat:send"), [](Self& s, Payload p) {
        repost(QStringLiteral("chat"), p);
        s.barrageChat(p);
    });
    subscribe(QStringLiteral("chat:private"), [](Self&, Payload p) {
        QVariantMap row = mapOf(p);
        // Private messages travel under the same "chat" name as public ones, so this mark is what
        // lets a listener tell them apart. It is set on a copy, and the payload stays unchanged.
        row.insert(QStringLiteral("private"), QStringLiteral("1"));
        repost(QStringLiteral("chat"), row);
    });
    subscribe(QStringLiteral("question:delete"), [](Self&, Payload p) {
        postNamed(QStringLiteral("deleteQuestion"),
             {{QStringLiteral("qid"), LumbrixDictionary::text(mapOf(p).value(QStringLiteral("qid")))}});
    });
    subscribe(QStringLiteral("flower:send"), [](Self&, Payload p) { repost(QStringLiteral("flower"), p); });
    subscribe(QStringLiteral("flower:get:init"), [](Self& s, Payload p) { s.flowerGetInit(p); });
    subscribe(QStringLiteral("flower:total"), [](Self& s, Payload p) { s.flowerTotal(p); });
    subscribe(QStringLiteral("flower:time:left"), [](Self& s, Payload p) { s.flowerTimeLeft(p); });
    subscribe(QStringLiteral("question:list"), [](Self& s, Payload p) {
        if (s.m_unStart)
            s.messageView()->liveStatusLabel()->setText(QStringLiteral("直播未开始"));
        // Under "xid" goes the whole m_me map as roomInit() last stored it, not a single id.
        postNamed(QStringLiteral("questionList"), {{QStringLiteral("mess"), p}, {QStringLiteral("xid"), s.m_me}});
    });
    subscribe(QStringLiteral("question:ask"), [](Self&, Payload p) { repost(QStringLiteral("ask"), p); });
    subscribe(QStringLiteral("question:reply"), [](Self&, Payload p) { repost(QStringLiteral("reply"), p); });
    subscribe(QStringLiteral("member:join:other"), [](Self& s, Payload p) { s.memberJoinOther(p); });
    subscribe(QStringLiteral("member:leave"), [](Self& s, Payload p) { s.memberLeave(p); });
    subscribe(QStringLiteral("announce:notice"), [](Self&, Payload p) { repost(QStringLiteral("notice"), p); });
    subscribe(QStringLiteral("member:join:me"), [](Self&, Payload) {});
    subscribe(QStringLiteral("live:start"), [](Self& s, Payload p) { s.liveStart(p); });
    subscribe(QStringLiteral("live:stop"), [](Self& s, Payload p) { s.liveStop(p); });
    subscribe(QStringLiteral("member:kick"), [](Self& s, Payload p) { s.memberKick(p); });
    subscribe(QStringLiteral("member:forceout"), [](Self& s, Payload p) { s.memberForceout(p); });
    subscribe(QStringLiteral("announce:roll"), [](Self& s, Payload p) { s.hornView()->announceRoll(p); });
    subscribe(QStringLiteral("room:init"), [](Self& s, Payload p) { s.roomInit(p); });
    subscribe(QStringLiteral("member:total"), [](Self& s, Payload p) { s.memberTotal(p); });
    subscribe(QStringLiteral("chat:group:create"), [](Self& s, Payload p) { s.chatGroupCreate(p); });
    subscribe(QStringLiteral("chat:group:send"), [](Self& s, Payload p) { s.chatGroupSend(p); });
    subscribe(QStringLiteral("chat:group:remove"), [](Self& s, Payload p) { s.chatGroupRemove(p); });

    // These three listen through observe() rather than the SDK, so the null check in subscribe()
    // does not apply to them.
    observe(kChatMessageCome, [](Self& s) { s.chatMessageCome(); });
    observe(kAskMessageCome, [](Self& s) { s.askMessageCome(); });
    observe(kNoticeMessageCome, [](Self& s) { s.noticeMessageCome(); });
}

// Sets the text even when there are no slides to show it on. Adding the label again on each call
// brings it in front of whatever was put on the slides since; the "play" event removes the tips.
void LumbrixViewController::showTips(const QString& text) {
    tipsLabel()->setText(text);
    if (os::View* slides = pptView())
        slides->addSubview(tipsLabel());
}

void LumbrixViewController::networkSpeed(const QVariant& payload) {
    // Reports outside a running class are dropped, so a late one cannot bring back the badge that
    // liveStop() has hidden.
    if (m_unStart)
        return;
    const QVariantMap report = mapOf(payload);
    networkStatusView()->networkSpeedLabel()->setText(LumbrixDictionary::text(report.value(QStringLiteral("speed"))));
    m_networkStatus = qint32(numberOf(report.value(QStringLiteral("networkStatus"))));
    // Status 0 passes true and hides the badge; any other value passes false and shows it.
    networkStatusView()->networkStatusViewHide(m_networkStatus == 0);
    networkChange();
}

void LumbrixViewController::networkChange() {
    networkStatusView()->networkStatusChange(m_networkStatus);
    // A folded badge opens and folds again 2 s later.
    networkStatusView()->openForMoment();
}

void LumbrixViewController::liveModeChange(const QVariant& payload) {
    const QVariantMap change = mapOf(payload);
    // A missing mode reads as 0, so a payload with neither field counts as unchanged and shows no
    // tip.
    if (numberOf(change.value(QStringLiteral("currentMode"))) != numberOf(change.value(QStringLiteral("beforeMode"))))
        showTips(QStringLiteral("切换中..."));
}

void LumbrixViewController::memberJoinOther(const QVariant& payload) {
    // The label takes the total from the payload instead of counting up or down, so a missed event
    // is corrected by the next one. That is also why memberLeave() can share this method.
    messageView()->renshuLabel()->setText(
        QStringLiteral("%1人").arg(LumbrixDictionary::text(mapOf(payload).value(QStringLiteral("total")))));
}

void LumbrixViewController::memberLeave(const QVariant& payload) { memberJoinOther(payload); }

void LumbrixViewController::memberTotal(const QVariant& payload) {
    // Without a map holding "total" the count on screen stays, rather than being overwritten by a
    // label with no number from the room.
    if (payload.typeId() != QMetaType::QVariantMap || !payload.toMap().contains(QStringLiteral("total")))
        return;
    memberJoinOther(payload);
}

void LumbrixViewController::liveStart(const QVariant& payload) {
    messageView()->liveStatusLabel()->setText(LumbrixDictionary::text(mapOf(payload).value(QStringLiteral("title"))));
    // liveStop() leaves exactly this pair of flags, so a class that starts again after a stop
    // posts "clear". The test has to come before m_unStart is reset on the next line.
    if (m_unStart && !m_isFirst)
        postNamed(QStringLiteral("clear"));
    m_unStart = false;
    functionView()->liveStart(true);
    // Pauses every download once the class is live; liveStop() does not resume them.
    LumbrixDownloadManager::shareManager().pauseAllDownload();
}

void LumbrixViewController::liveStop(const QVariant&) {
    messageView()->liveStatusLabel()->setText(QStringLiteral("直播已结束"));
    m_unStart = true;
    m_isFirst = false;
    functionView()->liveStart(false);
    // The line choice returns to the first entry, index 0, so the next class does not begin with
    // the old selection.
    networkSelectionVC()->setSelectedNumber(0);
    if (m_isExchanged && m_lumbrixSDK)
        m_lumbrixSDK->exchangePPTAndCameraContainer();
    networkStatusView()->networkStatusViewHide(true);
}

void LumbrixViewController::memberKick(const QVariant& payload) {
    const QVariantMap kick = mapOf(payload);
    const QString nickname = LumbrixDictionary::text(kick.value(QStringLiteral("nickname")));
    const QVariant xid = kick.value(QStringLiteral("xid"));
    // The name and id are captured by value, because the closure may run on the main thread after
    // the payload reference has expired.
    onMainThread([nickname, xid](LumbrixViewController& self) {
        postNamed(QStringLiteral("broadcastInfo"),
             {{QStringLiteral("member:kick"), QStringLiteral("通知: 管理员把 %1 请出了房间").arg(nickname)},
              {QStringLiteral("nickname"), nickname}});
        const QVariant mine = self.m_me.value(QStringLiteral("xid"));
        // Everyone in the room gets the notice above, but only the member whose id matches goes on
        // to the alert. Both ids must be valid first: numberOf() gives 0 for a missing one, so two
        // missing ids would otherwise match and remove the wrong user.
        if (!mine.isValid() || !xid.isValid() || numberOf(mine) != numberOf(xid))
            return;
        // Unsubscribing comes first, so that further room events do not change the screen behind
        // the alert.
        self.removeOnSomething();
        self.presentAlert(self.kickOutAlertView());
    });
}

void LumbrixViewController::memberForceout(const QVariant&) {
    // No id is compared here, unlike in memberKick(): the event itself is taken as meant for this
    // user.
    onMainThread([](LumbrixViewController& self) {
        self.removeOnSomething();
        self.presentAlert(self.forceOutAlertView());
    });
}

void LumbrixViewController::roomInit(const QVariant& payload) {
    messageView()->roomInit(payload);
    // The member sits at roomInfo.me and the rolling notice at roomInfo.announce.roll. Each
    // missing level turns into an empty map, so the nested reads need no checks between them.
    const QVariantMap room = mapOf(mapOf(payload).value(QStringLiteral("roomInfo")));
    m_me = mapOf(room.value(QStringLiteral("me")));
    if (os::View* slides = pptView())
        slides->addSubview(hornView());
    hornView()->announceRoll(mapOf(room.value(QStringLiteral("announce"))).value(QStringLiteral("roll")));
}
