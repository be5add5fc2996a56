/*
 * Shows one lesson's time, description and countdown, and opens its live class or its replay from
 * a single button. A lesson comes in through setLesson, before or after the view loads, and
 * updateLiveInfo derives from its start and end the time text, the countdown and the
 * live-or-replay choice. A press then asks for a live ticket, which is read repeatedly until ready
 * and goes to dispatchLive, or asks for the replay, which goes to dispatchReplay. The trait given
 * to the constructor decides where the two generations of the page differ. Network and timer
 * callbacks hold the page through a QPointer, so one that arrives after the page is gone does
 * nothing.
 */
#include "Controllers/Live/TLLessonLivePage.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LumbrixRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Live/HalvicScreens.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveTicket.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/Clock.h"
#include "os/ui/Application.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TableViewCell.h"

#include <QDateTime>

#include <chrono>

namespace {

constexpr double kButtonHeight = 50;
constexpr double kRowEstimate = 60;
constexpr double kHeaderHeight = 40;
// countdownTick compares this with the count after its decrement, so the tick that takes 1800 down
// to 1799 is the first to meet it.
constexpr qint64 kEnterableAhead = 1799;  // seconds before the start the own room opens
const QString kDevice = QStringLiteral("iphone");

QColor rowTextColor() { return os::rgb(113, 119, 125); }
QColor orange() { return os::rgb(255, 114, 0); }

// QDateTime converts to the device's local time zone, so the same lesson reads differently on
// devices in different zones.
QString dateText(qint64 seconds, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(format);
}

// The label text of a countdown step, chosen by the seconds n before the
// tick and filled from s = n - 1.
QString countdownText(qint64 n, qint64 s) {
    // Branching on n with a strict comparison while printing s keeps the leading unit at 1 or
    // more: n = 86401 gives s = 86400, shown as 1 day 00:00:00, while n = 86400 falls to the hours
    // branch as 23:59:59. A longer example: s = 90060 is 1 day, 3660 / 3600 = 1 hour, 60 / 60 = 1
    // minute and 0 seconds.
    if (n > 86400)
        return QString::asprintf("距离直播还有%lli天%02lli时%02lli分%02lli秒", s / 86400, (s % 86400) / 3600,
                                 (s % 3600) / 60, s % 60);
    if (n > 3600)
        return QString::asprintf("距离直播还有%lli时%lli分%lli秒", s / 3600, (s % 3600) / 60, s % 60);
    if (n > 60)
        return QString::asprintf("距离直播还有%02lli分%02lli秒", s / 60, s % 60);
    // Here n is at most 60, so s runs from 59 down to 00.
    return QString::asprintf("距离直播还有%02lli秒开始", s);
}

// Gives an empty string both when there is no error and when the error carries no "message".
QString serverMessageOf(const std::optional<os::Error>& error) {
    return error ? error->userInfo().value(QStringLiteral("message")).toString() : QString();
}

}  // namespace

// The initialisers are positional and must follow the field order of TLLessonLiveTrait; a new
// field in the middle shifts the rest. The empty texts make the page show the error itself.
const TLLessonLiveTrait& TLLessonLiveTrait::firstGeneration() {
    static const TLLessonLiveTrait trait{true, {}, {}, false, true, true, true};
    return trait;
}

// Fixed failure texts, the server's message and measured row heights; the block, idle timer, best
// level and extra HUD dismissal are off.
const TLLessonLiveTrait& TLLessonLiveTrait::secondGeneration() {
    static const TLLessonLiveTrait trait{
        false, QStringLiteral("获取直播课时信息失败"), QStringLiteral("获取直播信息失败"), true, false, false, false};
    return trait;
}

// Only a reference is kept, so the trait must outlive the page. The two function-local statics
// above do; a temporary would not.
TLLessonLivePage::TLLessonLivePage(const TLLessonLiveTrait& trait) : m_trait(trait) {}

// The timer and the table both lead back to this object. They are cut off here, while its members
// still exist; the QPointer is null if the table has already been destroyed.
TLLessonLivePage::~TLLessonLivePage() {
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

unsigned TLLessonLivePage::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

// The mask is set through TLTools rather than on one page, so it stays in force for whatever
// screen comes next until somebody sets it again. viewWillAppear does that for this page.
void TLLessonLivePage::allowRotation(bool allow) {
    TLTools::setOrientationMask(allow ? unsigned(os::InterfaceOrientationMaskAll)
                                      : unsigned(os::InterfaceOrientationMaskPortrait));
}

void TLLessonLivePage::loadView() {
    const os::Rect screen = os::Screen::main().bounds();
    auto* root = new os::View(screen);
    root->setBackgroundColor(os::white());
    // The table stops kButtonHeight above the bottom and the button starts there, so the two never
    // overlap. The resizing masks keep this split: the table takes up a change in height, the
    // button keeps its own and stays at the bottom.
    auto* table = new os::TableView(os::Rect(0, 0, screen.width(), screen.height() - kButtonHeight),
                                    os::TableViewStyle::Plain);
    table->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    table->setTableFooterView(new os::View(os::Rect()));
    auto* button = new os::Button(os::Rect(0, screen.height() - kButtonHeight, screen.width(), kButtonHeight));
    button->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    button->setTitle(QStringLiteral("进入直播"));
    root->addSubview(table);
    root->addSubview(button);
    m_tableView = table;
    m_liveButton = button;
    setView(root);
}

void TLLessonLivePage::viewDidLoad() {
    os::ViewController::viewDidLoad();
    // Must come before updateLiveInfo, which only ever clears this flag; set afterwards, it would
    // send a finished lesson to the live ticket.
    m_isLiveCourseGoing = true;
    m_liveButton->setBackgroundColor(orange());
    m_liveButton->addTarget([this](os::Control&) { gotoLiveClassroom(); }, os::ControlEventTouchUpInside);
    if (m_trait.automaticRowHeights) {
        m_tableView->setRowHeight(os::TableView::automaticDimension);
        m_tableView->setEstimatedRowHeight(kRowEstimate);
    }
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // A lesson given before the view existed was only stored by setLesson, so it is shown now.
    if (m_hasLesson)
        updateLiveInfo();
}

// Also runs on the way back from a pushed classroom, and so undoes what opening it changed:
// rotation allowed for Lumbrix, and the idle timer that entered switched off.
void TLLessonLivePage::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    allowRotation(false);
    if (m_trait.entersWithBlockAndIdleTimer) {
        if (os::Application* application = os::Application::shared())
            application->setIdleTimerDisabled(false);
    }
}

// --- loading and the information update --------------------------------------------

void TLLessonLivePage::setLesson(const TLLiveLessonInfo& info) {
    m_info = info;
    m_hasLesson = true;
    // updateLiveInfo writes to the button and the table, which loadView creates. Before that the
    // lesson waits for viewDidLoad.
    if (isViewLoaded())
        updateLiveInfo();
}

// The way back is handed to the HUD as a callback, by which time the page may be gone or out of
// its navigation controller; both are checked. Without a fixed text and without an error, a
// generic error stands in so that something is still shown.
void TLLessonLivePage::lessonFailed(const std::optional<os::Error>& error) {
    QPointer<TLLessonLivePage> page(this);
    auto back = [page] {
        if (page && page->navigationController())
            page->navigationController()->popViewControllerAnimated(true);
    };
    if (!m_trait.loadFailureText.isEmpty())
        TLHUDView::sharedInstance()->showErrorMessage(m_trait.loadFailureText, back);
    else
        TLHUDView::sharedInstance()->showError(error.value_or(os::Error(QStringLiteral("TLLessonLive"), 0)), back);
}

qint64 TLLessonLivePage::wholeSecondsNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(os::clock::wallNow().time_since_epoch()).count();
}

// Text that is not a number converts to 0, so a lesson with neither time filled in counts as long
// over and offers the replay. Example with start 1000 and end 4600: at 910 the count is 90 and the
// countdown starts; at 1000 the class can be entered; at 4600 it is still live; from 4601 the
// button offers the replay.
void TLLessonLivePage::updateLiveInfo() {
    setTitle(m_info.title);
    const qint64 start = m_info.startTime.toLongLong();
    const qint64 end = m_info.endTime.toLongLong();
    m_liveTimeString = QStringLiteral("%1 - %2").arg(dateText(start, QStringLiteral("yyyy-MM-dd HH:mm")),
                                                    dateText(end, QStringLiteral("HH:mm")));
    const qint64 now = wholeSecondsNow();
    // Set before startCountdown, whose first tick reads it at once. On a later update a running
    // countdown simply goes on from the new count.
    m_timeCountNum = start - now;
    if (now < start)
        startCountdown();
    else
        m_canEnterLive = true;
    if (end < now) {
        m_isLiveCourseGoing = false;
        m_liveButton->setTitle(QStringLiteral("点击回看"));
    }
    m_tableView->reloadData();
}

// One timer and one label serve the page's whole life. The timer pointer is kept after the start
// too, because numberOfSectionsInTableView uses it to decide whether the countdown section exists.
void TLLessonLivePage::startCountdown() {
    if (m_countdownTimer)
        return;
    auto* label = new os::Label(os::Rect(0, 0, os::Screen::main().bounds().width(), 60));
    label->setTextColor(os::rgb(253, 72, 82));
    label->setTextAlignment(os::TextAlignment::Center);
    label->setFont(os::systemFont(14));
    m_liveCountdownLabel = label;
    QPointer<TLLessonLivePage> page(this);
    m_countdownTimer = os::Timer::schedule(os::seconds(1), os::seconds(1), true, [page] {
        if (page)
            page->countdownTick();
    });
    // The timer first fires after a second; this call fills the label before the table shows it. A
    // count of 90 therefore appears as 89 seconds right away.
    countdownTick();  // fired at once
}

void TLLessonLivePage::countdownTick() {
    // The tick that finds 1 shows 00 and leaves 0; the next one ends here, a second later, and
    // stops the timer without releasing it.
    if (m_timeCountNum <= 0) {
        m_countdownTimer->cancel();
        m_tableView->reloadData();
        return;
    }
    const qint64 n = m_timeCountNum;
    const qint64 s = n - 1;
    m_timeCountNum = s;
    if (m_liveCountdownLabel)
        m_liveCountdownLabel->setText(countdownText(n, s));
    // Taken together the two cases mean n <= 1800: n = 1801 leaves s = 1800 and fails, n = 1800
    // leaves 1799 and passes. A page opened ten minutes early gets the flag on its first tick.
    // Nothing clears the flag again.
    if ((n > 60 && n <= 3600 && s <= kEnterableAhead) || n <= 60)
        m_canEnterLive = true;
}

// Tags go before entities are decoded. In the other order an escaped "&lt;b&gt;" meant as visible
// text would turn into a tag and be removed.
QString TLLessonLivePage::descriptionText() const {
    return NSStringExtensions::unescapeHtmlEntities(NSStringExtensions::removeHtmlTags(m_info.description));
}

// --- table -------------------------------------------------------------------------

int TLLessonLivePage::numberOfSectionsInTableView(os::TableView*) { return m_countdownTimer ? 3 : 2; }

os::TableViewCell* TLLessonLivePage::cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    // Section 2 is asked for only once a countdown exists; sections 0 and 1 are the time and the
    // description.
    if (indexPath.section == 2) {
        auto* cell = tableView->dequeueReusableCellWithIdentifier(kLiveCountdownCellIdentifier);
        if (!cell)
            cell = new os::TableViewCell(os::TableViewCellStyle::Default, kLiveCountdownCellIdentifier);
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        // The cell shows the page's own label, so countdownTick changes the text directly, without
        // reloading the table each second.
        if (m_liveCountdownLabel)
            cell->contentView()->addSubview(m_liveCountdownLabel);
        return cell;
    }
    auto* cell = tableView->dequeueReusableCellWithIdentifier(kLiveCellIdentifier);
    if (!cell)
        cell = new os::TableViewCell(os::TableViewCellStyle::Default, kLiveCellIdentifier);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    os::Label* text = cell->textLabel();
    text->setTextColor(rowTextColor());
    text->setFont(os::systemFont(14));
    text->setNumberOfLines(0);
    text->setText(indexPath.section == 0 ? m_liveTimeString : descriptionText());
    return cell;
}

// No value leaves the height to the automatic dimension set in viewDidLoad. Otherwise the time and
// countdown rows are 60 high and only the description is measured, with the same 14-point font the
// cell uses.
std::optional<double> TLLessonLivePage::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (m_trait.automaticRowHeights)
        return std::nullopt;
    if (indexPath.section != 1)
        return kRowEstimate;
    const double width = os::Screen::main().bounds().width() - 30;
    const os::Rect bounds = os::boundingRectOfText(NSStringExtensions::removeHtmlTags(m_info.description),
                                                   os::Size(width, 0), os::systemFont(14));
    // The cast drops the fraction: a measured 85.9 becomes 85.
    return double(qint64(bounds.height()));
}

// The countdown section has no header view, so its header gets a height of next to nothing.
std::optional<double> TLLessonLivePage::heightForHeaderInSection(os::TableView*, int section) {
    return section < 2 ? kHeaderHeight : 0.1;
}

os::View* TLLessonLivePage::viewForHeaderInSection(os::TableView* tableView, int section) {
    if (section >= 2)
        return nullptr;
    auto* label = new os::Label(os::Rect(0, 0, tableView->bounds().width(), kHeaderHeight));
    label->setTextColor(orange());
    label->setFont(os::systemFont(18));
    label->setText(section == 0 ? QStringLiteral("   直播时间") : QStringLiteral("   直播说明"));
    return label;
}

// --- the button: live ticket or replay ---------------------------------------------

void TLLessonLivePage::gotoLiveClassroom() {
    // Without a lesson there is no identifier to build the request paths from.
    if (!m_hasLesson)
        return;
    TLHUDView::showLoading();
    // The flag was settled by the last updateLiveInfo; the clock is not read again at the press.
    if (m_isLiveCourseGoing)
        requestLiveTicket();
    else
        requestReplay();
}

void TLLessonLivePage::showFailure(const std::optional<os::Error>& error, const QString& fallback) {
    if (error) {
        TLHUDView::sharedInstance()->showError(*error);
        return;
    }
    // A reply without what was asked carries no error of its own: say what failed.
    TLHUDView::sharedInstance()->showError(
        os::Error(QStringLiteral("TLLessonLive"), 0, {{QStringLiteral("message"), fallback}}));
}

// First of two steps: the POST yields a ticket number, and the ticket itself is then read by that
// number until it is ready.
void TLLessonLivePage::requestLiveTicket() {
    QPointer<TLLessonLivePage> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"lessons/%1/live_tickets", {m_info.identifier}),
        TLConfig::sharedConfig()->userToken(), {{QStringLiteral("device"), kDevice}}, TLNetAPIClient::POST,
        [page](QJsonValue reply, std::optional<os::Error> error) {
            if (!page)
                return;
            QString number;
            if (!error && tl_live::ticketNumberOf(reply, &number)) {
                // Each new ticket starts with its full number of reads, whatever an earlier press
                // used up.
                page->m_ticketCheckingCount = 0;
                page->requestLiveTicketsWithID(number);
                return;
            }
            if (!page->m_trait.ticketFailureText.isEmpty())
                TLHUDView::sharedInstance()->showErrorMessage(page->m_trait.ticketFailureText);
            else
                page->showFailure(error, QStringLiteral("获取直播信息失败"));
        });
}

void TLLessonLivePage::requestLiveTicketsWithID(const QString& ticketNumber) {
    QPointer<TLLessonLivePage> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"lessons/%1/live_tickets/%2", {m_info.identifier, ticketNumber}),
        TLConfig::sharedConfig()->userToken(), {}, TLNetAPIClient::GET,
        [page, ticketNumber](QJsonValue reply, std::optional<os::Error> error) {
            if (page)
                page->ticketRead(ticketNumber, reply, std::move(error));
        });
}

// A failed read and a ticket that is not ready yet are treated alike: both use up one read, and
// the next goes out as soon as the last is answered.
void TLLessonLivePage::ticketRead(const QString& ticketNumber, const QJsonValue& reply,
                                  std::optional<os::Error> error) {
    if (!error && tl_live::ticketIsReady(reply)) {
        dispatchLive(reply.toObject());
        return;
    }
    // The count is 0 at the first read and 31 at the 32nd. Since 31 < 31 is false, the 32nd
    // unsuccessful read is the last.
    if (m_ticketCheckingCount < kTicketReads - 1) {
        ++m_ticketCheckingCount;
        requestLiveTicketsWithID(ticketNumber);
        return;
    }
    m_ticketCheckingCount = 0;
    // The last read may have come back without an error, just not ready; showFailure then uses the
    // fallback text.
    if (m_trait.showsServerMessage)
        TLHUDView::sharedInstance()->showErrorMessage(serverMessageOf(error));
    else
        showFailure(error, QStringLiteral("获取直播信息失败"));
}

// The result tells the caller whether a screen really opened. On false the HUD is showing the
// reason, so the caller must neither dismiss it nor call entered.
bool TLLessonLivePage::pushHalvicScreen(std::variant<os::ViewController*, os::Error> screen) {
    // Without the Halvic module the lesson says why, and stays.
    if (const os::Error* error = std::get_if<os::Error>(&screen)) {
        TLHUDView::sharedInstance()->showErrorMessage(error->localizedDescription());
        return false;
    }
    push(std::get<os::ViewController*>(screen));
    return true;
}

// Takes ownership of the page: the navigation controller receives it, or, if there is none, it is
// deleted here. The caller must not use the pointer afterwards.
void TLLessonLivePage::push(os::ViewController* page) {
    // A class fills the window: the root tab bar goes while it is up.
    page->setHidesBottomBarWhenPushed(true);
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(page, true);
    else
        delete page;
}

// Does nothing for the older page. Callers pass false where no classroom screen was opened, so the
// block still runs but the screen may go to sleep as usual.
void TLLessonLivePage::entered(bool idleTimerOff) {
    if (!m_trait.entersWithBlockAndIdleTimer)
        return;
    runEnteredLiveTask();
    if (!idleTimerOff)
        return;
    if (os::Application* application = os::Application::shared())
        application->setIdleTimerDisabled(true);
}

void TLLessonLivePage::ePlayerWithRoomID(const QString&, const QString&, bool) {
    TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("不支持该直播"));
}

void TLLessonLivePage::dispatchLive(const QJsonObject& ticket) {
    // A missing "extra" or "sdk" becomes an empty object, and the values read from it become empty
    // strings.
    const QJsonObject extra = ticket.value(QStringLiteral("extra")).toObject();
    const QJsonObject sdk = ticket.value(QStringLiteral("sdk")).toObject();
    switch (tl_live::liveTargetOf(ticket, m_canEnterLive)) {
    case tl_live::LiveTarget::Halvic:
        // The Halvic screen shows its own loading until it has joined.
        if (pushHalvicScreen(makeHalvicLiveScreen(extra.toVariantMap())))
            entered(true);
        return;
    case tl_live::LiveTarget::VantorelEarly:
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("直播还未开始"));
        return;
    case tl_live::LiveTarget::VantorelRemoved:
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("您已被移出直播教室"));
        return;
    case tl_live::LiveTarget::Vantorel: {
        std::shared_ptr<TLLiveData> room = TLLiveData::modelFromJSON(extra);
        // The loading indicator is still up here, so an unreadable room has to end in a message.
        if (!room) {
            showFailure(std::nullopt, QStringLiteral("获取直播信息失败"));
            return;
        }
        const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
        // The room must be complete before the push, since the move leaves the local pointer
        // empty. Without user data the name stays empty.
        room->clientName = user ? user->nickname : QString();
        room->title = m_info.title;
        push(new TLLiveViewController(std::move(room)));
        TLHUDView::dismiss();
        entered(true);
        return;
    }
    case tl_live::LiveTarget::Lumbrix:
        LumbrixRoutes::pushLumbrixLive(navigationController(), extra.value(QStringLiteral("access_token")).toString());
        // Lumbrix screens may turn, unlike this page; the mask returns to portrait when this page
        // appears again.
        allowRotation(true);
        TLHUDView::dismiss();
        entered(true);
        return;
    case tl_live::LiveTarget::UnknownExtra:
        // A service this app does not know: say so rather than leave the
        // loading indicator up.
        TLHUDView::dismiss();
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("不支持该直播"));
        return;
    case tl_live::LiveTarget::Quillat:
        // Dismissed first, because ePlayerWithRoomID puts up a message on the same HUD that a
        // later dismiss would take away.
        TLHUDView::dismiss();
        ePlayerWithRoomID(sdk.value(QStringLiteral("liveClassroomId")).toString(),
                          sdk.value(QStringLiteral("exStr")).toString(), false);
        entered(false);
        return;
    // Opens nothing, yet counts as entered, so the opener's block still runs.
    case tl_live::LiveTarget::OtherSdk:
        TLHUDView::dismiss();
        entered(false);
        return;
    case tl_live::LiveTarget::WebPage:
        WebRoutes::pushWebPage(navigationController(), ticket.value(QStringLiteral("roomUrl")).toString());
        entered(true);
        return;
    }
}

// Unlike the live ticket, the replay is asked for once and the reply is used as it comes.
void TLLessonLivePage::requestReplay() {
    QPointer<TLLessonLivePage> page(this);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"lessons/%1/replay", {m_info.identifier}), TLConfig::sharedConfig()->userToken(),
        {{QStringLiteral("device"), kDevice}}, TLNetAPIClient::GET,
        [page](QJsonValue reply, std::optional<os::Error> error) {
            if (!page)
                return;
            if (error) {
                if (page->m_trait.showsServerMessage)
                    TLHUDView::sharedInstance()->showErrorMessage(serverMessageOf(error));
                else
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            page->dispatchReplay(reply.toObject());
        });
}

// Cases that break share the ending below the switch, which dismisses the HUD and calls
// entered(true). Cases that return have dealt with the HUD and with entered themselves, or must
// not reach that ending.
void TLLessonLivePage::dispatchReplay(const QJsonObject& reply) {
    const QJsonObject extra = reply.value(QStringLiteral("extra")).toObject();
    const QJsonObject sdk = reply.value(QStringLiteral("sdk")).toObject();
    const QString url = reply.value(QStringLiteral("url")).toString();
    switch (tl_live::replayTargetOf(reply)) {
    case tl_live::ReplayTarget::NoReplay:
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("回放暂不支持"));
        return;
    case tl_live::ReplayTarget::Missing:
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("获取回放信息失败"));
        return;
    case tl_live::ReplayTarget::Halvic:
        // Falling through to the shared ending would dismiss the reason pushHalvicScreen has just
        // shown.
        if (!pushHalvicScreen(makeHalvicVodScreen(extra.toVariantMap())))
            return;
        break;
    case tl_live::ReplayTarget::Vantorel:
        if (m_trait.replayPlaysBestLevel) {
            QPointer<TLLessonLivePage> page(this);
            // The last source listed is played: of a, b and c it is c. An empty list, as after a
            // failure, falls back to the reply's own address. The answer comes later, so the
            // shared ending may run before the player is pushed, and the page is checked again.
            ExploreRoutes::requestVideoLevelsOf(url, [page, url](QStringList sources, std::optional<os::Error>) {
                if (page)
                    ExploreRoutes::pushUrlPlayer(page->navigationController(),
                                                sources.isEmpty() ? url : sources.constLast());
            });
        } else {
            ExploreRoutes::pushUrlPlayer(navigationController(), url);
        }
        break;
    case tl_live::ReplayTarget::Lumbrix:
        LumbrixRoutes::pushLumbrixPlayback(navigationController(),
                                          extra.value(QStringLiteral("access_token")).toString());
        allowRotation(true);
        break;
    // No screen opens, but the shared ending still takes the loading indicator down.
    case tl_live::ReplayTarget::UnknownExtra:
        break;
    case tl_live::ReplayTarget::Quillat:
        // As for the live class, the HUD is cleared before the "not supported" message goes up.
        TLHUDView::dismiss();
        ePlayerWithRoomID(sdk.value(QStringLiteral("liveClassroomId")).toString(),
                          sdk.value(QStringLiteral("exStr")).toString(), true);
        entered(false);
        return;
    case tl_live::ReplayTarget::OtherSdk:
        TLHUDView::dismiss();
        entered(false);
        return;
    case tl_live::ReplayTarget::WebPage:
        WebRoutes::pushWebPage(navigationController(), url);
        if (m_trait.dismissesAfterReplayWebPage)
            TLHUDView::dismiss();
        entered(true);
        return;
    }
    // Every row with "extra".
    TLHUDView::dismiss();
    entered(true);
}
