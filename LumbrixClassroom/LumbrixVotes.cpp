/*
 * Turns the room's vote, lottery and mute events into notices and full-size pages over the host.
 * Event handlers read loosely typed payloads, post one notice under a shared notification name,
 * then fill a page and lay it on top. Three collections keep the state of votes by id: open,
 * published and already voted in; voteButtonClicked chooses its page from them, so the handlers
 * must keep them current. A ballot travels from the vote page's callback through voteSubmitted to
 * the room, and the reply comes back through voteCommitted to the end page.
 */
#include "LumbrixClassroom/LumbrixVotes.h"

#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/NumberConversion.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QJsonObject>

namespace {

const QString kBroadcastInfo = QStringLiteral("broadcastInfo");

// Walks the nested keys in order, so {"info", "vid"} reads payload.info.vid.
QString textAt(const QVariant& payload, const QStringList& path) {
    return LumbrixDictionary::text(LumbrixDictionary::valueAt(payload, path));
}

// Accepts a number or its text, so 1 and "1" both give 1. A missing key gives an invalid value,
// which can't convert to double and ends as 0.
qint64 integerAt(const QVariant& payload, const QString& key) {
    const QVariant value = LumbrixDictionary::valueAt(payload, {key});
    if (value.typeId() == QMetaType::QString)
        return os::integerValueOfText(value.toString());
    return value.canConvert<double>() ? os::clampedInteger<qint64>(value.toDouble()) : 0;
}

// The time of day of "date time"; empty when the text has no second word.
QString timeOfDay(const QString& stamp) { return stamp.split(QLatin1Char(' ')).value(1); }

// A payload that is not a map becomes an empty object, so the pages get an object in every case.
QJsonObject objectOf(const QVariant& payload) {
    return QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap()));
}

// Everything a listener needs is in the info map. The event name is itself a key there, holding
// the finished sentence, which lets listeners tell the kinds of notice apart.
void postBroadcastInfo(const QVariantMap& info) {
    os::NotificationCenter::defaultCenter().post(kBroadcastInfo, {}, info);
}

// A page of the host, the host's frame, made once.
template <class Page>
Page* pageOf(QPointer<Page>& slot, os::ViewController* host) {
    // The slot is a weak pointer: it reads null before first use and again once the page has been
    // destroyed, and both cases build a new one. Building reads the host's frame, so the host must
    // still exist.
    if (!slot) {
        slot = new Page(host);
        slot->view()->setFrame(host->view()->frame());
    }
    return slot;
}

}  // namespace

LumbrixVotes::LumbrixVotes(os::ViewController* host, Hooks hooks) : m_host(host), m_hooks(std::move(hooks)) {}

// The hook is optional; without it nothing happens.
void LumbrixVotes::endEditing() const {
    if (m_hooks.endEditing)
        m_hooks.endEditing();
}

void LumbrixVotes::showPage(os::ViewController* page) {
    if (!m_host)
        return;
    // A page may have been faded to alpha 0 when it was closed, as MyLotteryViewController does,
    // and would otherwise come back invisible.
    page->view()->setAlpha(1);
    m_host->view()->addSubview(page->view());
    m_host->view()->bringSubviewToFront(page->view());
}

// -- pages --------------------------------------------------------------------

VoteViewController* LumbrixVotes::voteVC() {
    // Must be read before pageOf fills the slot. The submit callback is then set once for each
    // page built, including a rebuilt one.
    const bool made = !m_voteVC;
    VoteViewController* page = pageOf(m_voteVC, m_host);
    if (made) {
        QPointer<LumbrixVotes> self(this);
        page->setVoteBlock([self](const QString& vid, const QList<int>& options) {
            if (self)
                self->voteSubmitted(vid, options);
        });
    }
    return page;
}

VoteEndViewController* LumbrixVotes::voteEndVC() { return pageOf(m_voteEndVC, m_host); }
LotteryViewController* LumbrixVotes::lotteryVC() { return pageOf(m_lotteryVC, m_host); }
MyLotteryViewController* LumbrixVotes::myLotteryVC() { return pageOf(m_myLotteryVC, m_host); }

void LumbrixVotes::layOut(const os::Rect& bounds) {
    // Reads the slots directly, because voteVC() and its siblings would build pages that nobody
    // has asked for yet.
    for (os::ViewController* page : {static_cast<os::ViewController*>(m_voteVC.data()),
                                     static_cast<os::ViewController*>(m_voteEndVC.data()),
                                     static_cast<os::ViewController*>(m_lotteryVC.data()),
                                     static_cast<os::ViewController*>(m_myLotteryVC.data())}) {
        if (page)
            page->view()->setFrame(bounds);
    }
}

// -- votes --------------------------------------------------------------------

void LumbrixVotes::voteNew(const QVariant& payload) {
    const QString vid = textAt(payload, {QStringLiteral("vid")});
    if (vid.isEmpty()) {
        qCWarning(lcClassroom) << "vote:new without a vote id dropped";
        return;
    }
    // The whole payload is kept so that voteButtonClicked can fill the ballot again later. A
    // repeated event for the same id replaces the earlier payload.
    m_voteNewDict.insert(vid, payload);
    endEditing();
    const QString nickname = textAt(payload, {QStringLiteral("info"), QStringLiteral("nickname")});
    const QString when = timeOfDay(textAt(payload, {QStringLiteral("info"), QStringLiteral("startTime")}));
    // Both texts go into one arg() call, which substitutes in a single pass; with chained calls a
    // nickname containing "%2" would be replaced by the time.
    postBroadcastInfo({{QStringLiteral("vote:new"), QStringLiteral("管理员 %1 在%2发起了一个").arg(nickname, when)},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("vid"), vid}});
    voteVC()->refreshUIWithParams(objectOf(payload));
    showPage(voteVC());
}

void LumbrixVotes::votePub(const QVariant& payload) {
    // Here the id lies under "info", while vote:new carries it at the top level.
    const QString vid = textAt(payload, {QStringLiteral("info"), QStringLiteral("vid")});
    if (vid.isEmpty()) {
        qCWarning(lcClassroom) << "vote:pub without a vote id dropped";
        return;
    }
    m_voteNewDict.remove(vid);
    const QVariant isShow = LumbrixDictionary::valueAt(payload, {QStringLiteral("isShow")});
    // The id must be entered even without an "isShow", since its mere presence marks the vote as
    // ended for voteButtonClicked; a missing value is stored as 0.
    m_votePubDict.insert(vid, isShow.isValid() ? isShow : QVariant(0));
    endEditing();
    const QString nickname = textAt(payload, {QStringLiteral("info"), QStringLiteral("nickname")});
    const QString when = timeOfDay(textAt(payload, {QStringLiteral("info"), QStringLiteral("endTime")}));
    postBroadcastInfo({{QStringLiteral("vote:pub"), QStringLiteral("管理员 %1 在%2结束了投票。").arg(nickname, when)},
                       {QStringLiteral("nickname"), nickname},
                       {QStringLiteral("vid"), vid},
                       {QStringLiteral("isShow"), m_votePubDict.value(vid)}});
    // The notice goes out for every published vote, but the result page opens only for a nonzero
    // "isShow": 1 or "1" opens it, 0 or a missing value doesn't.
    if (integerAt(payload, QStringLiteral("isShow")) != 0) {
        voteVC()->refreshUIWithResult(objectOf(payload));
        showPage(voteVC());
    }
}

void LumbrixVotes::voteButtonClicked(bool showResult, const QString& vid) {
    if (showResult) {
        LumbrixSDK* room = session();
        if (!room)
            return;
        QPointer<LumbrixVotes> self(this);
        // The page is shown only once the reply arrives, and the reply may outlive this object,
        // hence the weak pointer.
        room->emitEvent(QStringLiteral("vote:get:data"), {{QStringLiteral("vid"), vid}}, [self](const QVariant& reply) {
            if (!self)
                return;
            self->showPage(self->voteVC());
            self->voteVC()->refreshUIWithResult(objectOf(LumbrixDictionary::valueAt(reply, {QStringLiteral("data")})));
        });
        return;
    }
    // The order of these tests matters. A vote that was taken part in stays in m_voteNewDict until
    // it is published, so testing that map first would offer the ballot again. An ended vote may
    // also be in m_voteFinishArray, and its end takes precedence.
    if (m_votePubDict.contains(vid)) {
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

void LumbrixVotes::voteSubmitted(const QString& vid, const QList<int>& options) {
    voteVC()->view()->removeFromSuperview();
    // Recorded before anything is sent, so a click on the vote button while the reply is pending
    // already leads to the end page.
    m_voteFinishArray.append(vid);
    // The options are sent as one text in list form: 0 and 2 become "[0,2]", and no options become
    // "[]".
    QStringList numbers;
    for (int option : options)
        numbers.append(QString::number(option));
    LumbrixSDK* room = session();
    if (!room)
        return;
    QPointer<LumbrixVotes> self(this);
    room->emitEvent(QStringLiteral("vote:post:data"),
                    {{QStringLiteral("vid"), vid},
                     {QStringLiteral("options"), QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']')}},
                    [self](const QVariant& reply) {
                        if (self)
                            self->voteCommitted(reply);
                    });
}

void LumbrixVotes::voteCommitted(const QVariant& reply) {
    VoteEndViewController* page = voteEndVC();
    page->loadViewIfNeeded();
    const QVariant code = LumbrixDictionary::valueAt(reply, {QStringLiteral("code")});
    // Only a non-text value equal to 0 counts as success. A missing code and the text "0" are both
    // treated as failure.
    const bool accepted = code.typeId() != QMetaType::QString && code.canConvert<double>() && code.toDouble() == 0;
    if (accepted) {
        page->voteTitle()->setText(QStringLiteral("投票成功"));
        page->setMessage(QStringLiteral("投票成功"));
    } else {
        page->voteTitle()->setText(QStringLiteral("投票失败"));
        const QVariant data = LumbrixDictionary::valueAt(reply, {QStringLiteral("data")});
        if (data.typeId() == QMetaType::QString)
            page->setMessage(data.toString());
    }
    showPage(page);
    page->refreshUIWithAfterCommitted();
}

// -- lotteries ------------------------------------------------------------------

void LumbrixVotes::lotteryStart(const QVariant&) {
    // Takes away the winner's page of an earlier draw, so it doesn't stay beneath the new one.
    myLotteryVC()->view()->removeFromSuperview();
    endEditing();
    showPage(lotteryVC());
    // No result exists yet, so the page is refreshed without one; lotteryStop supplies it.
    lotteryVC()->refreshUIWithInfo(std::nullopt);
}

void LumbrixVotes::lotteryStop(const QVariant& payload) {
    lotteryVC()->view()->removeFromSuperview();
    endEditing();
    // Only the first winner is used. An empty or missing list gives an invalid value, from which
    // every text below reads as empty.
    const QVariant first = LumbrixDictionary::valueAt(payload, {QStringLiteral("result")}).toList().value(0);
    const QString launcher = textAt(first, {QStringLiteral("launch_nickname")});
    const QString winner = textAt(first, {QStringLiteral("nickname")});
    postBroadcastInfo({{QStringLiteral("lottery:stop"),
                        QStringLiteral("通知: %1 发起了抽奖,恭喜 %2 中奖!").arg(launcher, winner)},
                       {QStringLiteral("launch_nickname"), launcher},
                       {QStringLiteral("nickname"), winner}});
    const QString winnerXid = textAt(first, {QStringLiteral("xid")});
    // The emptiness test keeps a result without an "xid" from matching a student whose own "xid"
    // is unknown, as both would read as empty.
    if (!winnerXid.isEmpty() && winnerXid == textAt(me(), {QStringLiteral("xid")})) {
        showPage(myLotteryVC());
        myLotteryVC()->refreshUIWithInfo(objectOf(payload));
    } else {
        showPage(lotteryVC());
        lotteryVC()->refreshUIWithInfo(objectOf(payload));
    }
}

// -- the chat switch ------------------------------------------------------------

void LumbrixVotes::chatDisable(const QVariant& payload) {
    const QVariantMap mine = me();
    const QString muted = textAt(payload, {QStringLiteral("xid")});
    const QString myXid = textAt(mine, {QStringLiteral("xid")});
    // The ids are compared as integers, so different spellings of one number match, such as "7"
    // and "07". The muted student gets no notice here; when either id is missing the role test
    // alone decides.
    if (!muted.isEmpty() && !myXid.isEmpty() && os::integerValueOfText(muted) == os::integerValueOfText(myXid))
        return;
    const QString role = textAt(mine, {QStringLiteral("role")});
    // Only these two roles see the notice; an unknown student has an empty role and is left out.
    if (role != QLatin1String("admin") && role != QLatin1String("spadmin"))
        return;
    const QString nickname = textAt(payload, {QStringLiteral("nickname")});
    postBroadcastInfo({{QStringLiteral("nickname"), nickname},
                       {QStringLiteral("chat:disable"), QStringLiteral("系统:【%1】已经被管理员\"禁言\"").arg(nickname)}});
}
