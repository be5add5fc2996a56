// Votes, lotteries, flowers and the chat switch of the live class screen:
// the pages laid over the screen, the one-line notices of the chat list
// and the flower badge with its hint.
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "Lumbrix/LumbrixSDK.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/NumberConversion.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {


const QString kBroadcastInfo = QStringLiteral("broadcastInfo");
// Shown when flowerGetInit() receives code 1202.
const QString kNotRunningHint = QStringLiteral(" 还没开始上课哟~  ");

// Follows the path through nested maps, one key per level, and turns the value found into text.
QString textAt(const QVariant& payload, const QStringList& path) {
    return LumbrixDictionary::text(LumbrixDictionary::valueAt(payload, path));
}

// Accepts a number or its text form. A missing key or a value of another kind reads as 0, so
// callers cannot tell an absent field from a real zero.
qint64 integerAt(const QVariant& payload, const QString& key) {
    const QVariant value = LumbrixDictionary::valueAt(payload, {key});
    if (value.typeId() == QMetaType::QString)
        return os::integerValueOfText(value.toString());
    return value.canConvert<double>() ? os::clampedInteger<qint64>(value.toDouble()) : 0;
}

// The time of day of "date time"; empty when the text has no second word.
QString timeOfDay(const QString& stamp) { return stamp.split(QLatin1Char(' ')).value(1); }

// A payload that is not a map becomes an empty object.
QJsonObject objectOf(const QVariant& payload) {
    return QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap()));
}

void postBroadcastInfo(const QVariantMap& info) {
    os::NotificationCenter::defaultCenter().post(kBroadcastInfo, {}, info);
}

}  // namespace

// Works for a page that is already on the screen as well: it is made opaque again and brought
// above its siblings.
void LumbrixViewController::showPage(os::ViewController* page) {
    page->view()->setAlpha(1);
    view()->addSubview(page->view());
    view()->bringSubviewToFront(page->view());
}

// -- votes ------------------------------------------------------------------

void LumbrixViewController::voteNew(const QVariant& payload) {
    // Here the id is at the top level of the payload, while votePub() finds it under "info".
    const QString vid = textAt(payload, {QStringLiteral("vid")});
    if (vid.isEmpty()) {
        qCWarning(lcClassroom) << "vote:new without a vote id dropped";
        return;
    }
    // The whole payload is kept so that voteButtonClicked() can open the ballot again later. A
    // repeated id replaces the earlier entry.
    m_voteNewDict.insert(vid, payload);
    endEditingEverywhere();
    const QString nickname = textAt(payload, {QStringLiteral("info"), QStringLiteral("nickname")});
    const QString when = timeOfDay(textAt(payload, {QStringLiteral("info"), QStringLiteral("startTime")}));
    // The event name is itself a key, holding the finished sentence; the id travels along with it.
    postBroadcastInfo({{QStringLiteral("vote:new"), QStringLiteral("管理员 %1 在%2发起了一个").arg(nickname, when)},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("vid"), vid}});
    voteVC()->refreshUIWithParams(objectOf(payload));
    showPage(voteVC());
}

void LumbrixViewController::votePub(const QVariant& payload) {
    const QString vid = textAt(payload, {QStringLiteral("info"), QStringLiteral("vid")});
    if (vid.isEmpty()) {
        qCWarning(lcClassroom) << "vote:pub without a vote id dropped";
        return;
    }
    // The vote moves from the open set to the ended set, which voteButtonClicked() consults first.
    m_voteNewDict.remove(vid);
    const QVariant isShow = LumbrixDictionary::valueAt(payload, {QStringLiteral("isShow")});
    // An absent isShow is stored as 0, so the entry always holds a value.
    m_votePubDict.insert(vid, isShow.isValid() ? isShow : QVariant(0));
    endEditingEverywhere();
    const QString nickname = textAt(payload, {QStringLiteral("info"), QStringLiteral("nickname")});
    const QString when = timeOfDay(textAt(payload, {QStringLiteral("info"), QStringLiteral("endTime")}));
    postBroadcastInfo({{QStringLiteral("vote:pub"), QStringLiteral("管理员 %1 在%2结束了投票。").arg(nickname, when)},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("vid"), vid},
                       {QStringLiteral("isShow"), m_votePubDict.value(vid)}});
    // Results appear right away just when isShow is not zero; 1 and "1" both count. Otherwise the
    // notice alone is posted.
    if (integerAt(payload, QStringLiteral("isShow")) != 0) {
        voteVC()->refreshUIWithResult(objectOf(payload));
        showPage(voteVC());
    }
}

void LumbrixViewController::voteButtonClicked(bool showResult, const QString& vid) {
    if (showResult) {
        if (!lumbrixSDK())
            return;
        // The reply may arrive after the screen is gone, so the callback checks the guarded
        // pointer. The page appears when the reply comes, not on the tap.
        QPointer<LumbrixViewController> self(this);
        lumbrixSDK()->emitEvent(QStringLiteral("vote:get:data"), {{QStringLiteral("vid"), vid}},
                                [self](const QVariant& reply) {
                                    if (!self)
                                        return;
                                    self->showPage(self->voteVC());
                                    self->voteVC()->refreshUIWithResult(
                                        objectOf(LumbrixDictionary::valueAt(reply, {QStringLiteral("data")})));
                                });
        return;
    }
    // The order of these tests matters. A submitted vote stays in m_voteNewDict until it ends, so
    // testing that first would offer the ballot again. An ended vote may also be in
    // m_voteFinishArray, so the ended set comes before both.
    if (m_votePubDict.contains(vid)) {
        // The view is loaded first, because the title label is used on the next line.
        voteEndVC()->loadViewIfNeeded();
        voteEndVC()->voteTitle()->setText(QStringLiteral("投票已结束"));
        voteEndVC()->setMessage(QStringLiteral("投票已结束"));
        showPage(voteEndVC());
        voteEndVC()->refreshUIWithAfterCommitted();
    } else if (m_voteFinishArray.contains(vid)) {
        showPage(voteEndVC());
        voteEndVC()->refreshUIWithAfterCommitted();
    } else if (m_voteNewDict.contains(vid)) {
        voteVC()->refreshUIWithParams(objectOf(m_voteNewDict.value(vid)));
        showPage(voteVC());
    } else {
        qCWarning(lcClassroom) << "no open vote" << vid << "to show";
    }
}

void LumbrixViewController::voteSubmitted(const QString& vid, const QList<int>& options) {
    voteVC()->view()->removeFromSuperview();
    // Recorded before the server answers, so a tap on the vote's notice meanwhile leads to the
    // closing page and not to a second ballot.
    m_voteFinishArray.append(vid);
    QStringList numbers;
    for (int option : options)
        numbers.append(QString::number(option));
    if (!lumbrixSDK())
        return;
    QPointer<LumbrixViewController> self(this);
    lumbrixSDK()->emitEvent(QStringLiteral("vote:post:data"),
                            {{QStringLiteral("vid"), vid},
                             {QStringLiteral("options"), QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']')}},
                            [self](const QVariant& reply) {
                                if (self)
                                    self->voteCommitted(reply);
                            });
}

void LumbrixViewController::voteCommitted(const QVariant& reply) {
    VoteEndViewController* page = voteEndVC();
    page->loadViewIfNeeded();
    const QVariant code = LumbrixDictionary::valueAt(reply, {QStringLiteral("code")});
    // Success needs a code that is present, not text, and equal to 0. A missing code or the text
    // "0" counts as a failure, which is stricter than integerAt().
    const bool accepted = code.typeId() != QMetaType::QString && code.canConvert<double>() && code.toDouble() == 0;
    if (accepted) {
        page->voteTitle()->setText(QStringLiteral("投票成功"));
        page->setMessage(QStringLiteral("投票成功"));
    } else {
        page->voteTitle()->setText(QStringLiteral("投票失败"));
        const QVariant data = LumbrixDictionary::valueAt(reply, {QStringLiteral("data")});
        // A failure message is taken from the reply when it is text; otherwise the page keeps the
        // message it had.
        if (data.typeId() == QMetaType::QString)
            page->setMessage(data.toString());
    }
    showPage(page);
    page->refreshUIWithAfterCommitted();
}

// -- lotteries --------------------------------------------------------------

void LumbrixViewController::lotteryStart(const QVariant&) {
    // The winner's page of an earlier draw is taken down before the draw page opens.
    myLotteryVC()->view()->removeFromSuperview();
    endEditingEverywhere();
    showPage(lotteryVC());
    // A start carries no result to show; lotteryStop() refreshes the same page with one.
    lotteryVC()->refreshUIWithInfo(std::nullopt);
}

void LumbrixViewController::lotteryStop(const QVariant& payload) {
    lotteryVC()->view()->removeFromSuperview();
    endEditingEverywhere();
    // The notice and the winner check use the first result alone. An empty or missing list gives
    // an invalid value, from which the texts below come out empty.
    const QVariant first = LumbrixDictionary::valueAt(payload, {QStringLiteral("result")}).toList().value(0);
    const QString launcher = textAt(first, {QStringLiteral("launch_nickname")});
    const QString winner = textAt(first, {QStringLiteral("nickname")});
    postBroadcastInfo({{QStringLiteral("lottery:stop"),
                        QStringLiteral("通知: %1 发起了抽奖,恭喜 %2 中奖!").arg(launcher, winner)},
                       {QStringLiteral("launch_nickname"), launcher},
                       {QStringLiteral("nickname"), winner}});
    const QString winnerXid = textAt(first, {QStringLiteral("xid")});
    // The check for an empty id keeps two missing ids from matching, which would show the winner's
    // page to someone who did not win.
    if (!winnerXid.isEmpty() && winnerXid == textAt(me(), {QStringLiteral("xid")})) {
        showPage(myLotteryVC());
        myLotteryVC()->refreshUIWithInfo(objectOf(payload));
    } else {
        showPage(lotteryVC());
        lotteryVC()->refreshUIWithInfo(objectOf(payload));
    }
}

// -- the chat switch --------------------------------------------------------

void LumbrixViewController::chatDisable(const QVariant& payload) {
    const QString muted = textAt(payload, {QStringLiteral("xid")});
    const QString mine = textAt(me(), {QStringLiteral("xid")});
    // No notice is posted when the muted user is this one. The ids are compared as integers, so
    // "07" and "7" are the same user, and empty ids are ruled out first.
    if (!muted.isEmpty() && !mine.isEmpty() && os::integerValueOfText(muted) == os::integerValueOfText(mine))
        return;
    const QString role = textAt(me(), {QStringLiteral("role")});
    // Users with any role other than these two get no notice.
    if (role != QLatin1String("admin") && role != QLatin1String("spadmin"))
        return;
    const QString nickname = textAt(payload, {QStringLiteral("nickname")});
    postBroadcastInfo({{QStringLiteral("nickname"), nickname},
                       {QStringLiteral("chat:disable"), QStringLiteral("系统:【%1】已经被管理员\"禁言\"").arg(nickname)}});
}

// -- flowers ----------------------------------------------------------------

void LumbrixViewController::showFlowerBadges(const QString& number) {
    // An empty number hides the badge. Both bars are updated, so the count is already right when a
    // change of orientation swaps them.
    const bool show = !number.isEmpty();
    chatTFView()->flowerBubble(show, number);
    longTFView()->flowerBubble(show, number);
}

void LumbrixViewController::flowerGetInit(const QVariant& payload) {
    const qint64 code = integerAt(payload, QStringLiteral("code"));
    const qint64 amount = integerAt(payload, QStringLiteral("amount"));
    // A badge needs code 0 and an amount from 1 to 3. An amount of 0 or 4 falls to the last
    // branch, which clears the badge and the hint's corner.
    if (code == 0 && amount >= 1 && amount <= 3) {
        showFlowerBadges(QString::number(amount));
    } else if (code == 1202) {
        // The text is set before countdown(), which measures it.
        flowerTipsLabel()->setText(kNotRunningHint);
        countdown();
    } else {
        showFlowerBadges({});
        longTFView()->flowerBubbleCornerImageViewShow(false);
    }
}

void LumbrixViewController::flowerTotal(const QVariant& payload) {
    const qint64 total = integerAt(payload, QStringLiteral("total"));
    // A total of 0, or a payload without one, leaves the badge and the hint as they are.
    if (total == 0)
        return;
    showFlowerBadges(QString::number(total));
    flowerTipsLabel()->setHidden(true);
    longTFView()->flowerBubbleCornerImageViewShow(false);
}

void LumbrixViewController::flowerTimeLeft(const QVariant& payload) {
    if (integerAt(payload, QStringLiteral("code")) != 15000)
        return;
    // A negative wait is shown as 0.
    const qint64 left = std::max<qint64>(0, integerAt(payload, QStringLiteral("leftTime")));
    flowerTipsLabel()->setText(QStringLiteral(" %1秒后可获一朵鲜花  ").arg(left));
    countdown();
}

// The hint stays two seconds after the last count-down began: a second one
// while it shows sets the count back to 2 and re-arms the same main-thread
// timer, so nothing waits and nothing blocks the main thread.
void LumbrixViewController::countdown() {
    // The caller must have set the hint's text already, since the label is sized from it here. The
    // badges are cleared while the hint is up.
    m_time = 2;
    showFlowerBadges({});
    os::Label* hint = flowerTipsLabel();
    hint->setHidden(false);
    longTFView()->flowerBubbleCornerImageViewShow(true);

    const double textWidth = UIViewLumbrixActivityIndicator::getRectWithString(
                                 hint->text(), {os::Screen::main().bounds().width() - 10, 25}, 12)
                                 .width();
    const os::Rect area = scrollView()->frame();
    const os::Rect old = hint->frame();
    // The same placement as in the layout pass, but with the real text's width: 130 in an area 375
    // wide gives x 235.
    hint->setFrame(os::Rect(area.width() - textWidth - 10, area.height() - 75, textWidth, old.height()));
    if (!hint->subviews().isEmpty())
        hint->subviews().first()->setFrame(os::Rect(textWidth - 25, old.height(), 10, 5));

    // The timer is created once and reused by later count-downs.
    if (!m_flowerCountdown) {
        m_flowerCountdown = os::Timer::create();
        QPointer<LumbrixViewController> self(this);
        m_flowerCountdown->setHandler([self] {
            if (self)
                self->countdownStep();
        });
    }
    // Ticks each second: the first takes the count from 2 to 1, and the second reaches 0 and ends
    // the hint.
    m_flowerCountdown->arm(os::seconds(1.0), os::seconds(1.0), true);
}

void LumbrixViewController::countdownStep() {
    if (--m_time > 0)
        return;
    m_time = 0;
    // The timer repeats, so it has to be cancelled here or it would go on ticking after the hint
    // is hidden. A later countdown() arms it again.
    m_flowerCountdown->cancel();
    QPointer<LumbrixViewController> self(this);
    os::animate(0.5, [self] {
        if (!self)
            return;
        self->flowerTipsLabel()->setHidden(true);
        self->longTFView()->flowerBubbleCornerImageViewShow(false);
    });
}
