/*
 * Runs a live class on one screen through the shared player manager. Loading the view joins the
 * class with parameters read from the ticket's map, and the manager reports back through a small
 * delegate object that forwards to the screen. A successful join builds the video, three tabs and
 * two input bars and hands the content views to the manager; later reports switch the bars on or
 * off. When the screen disappears it detaches the delegate first and then leaves the class.
 */
#include "Controllers/Live/TLHVPLiveController.h"

#include "Controllers/Common/TLHUDView.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"
#include "os/foundation/Locale.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/TextView.h"

namespace {

constexpr double kInputBarHeight = 44;
// Tab indexes follow the order of m_tabTitles: 0 is chat, 1 questions, 2 the document.
constexpr int kDocumentTab = 2;
constexpr qint64 kDocumentFitMode = 2;

QString localized(const char* text) { return os::locale::localizedString(QString::fromUtf8(text)); }

std::optional<QString> textParam(const QVariantMap& params, const char* key)
{
    // A missing or null entry gives no value, while a blank string is passed on as a blank string,
    // so the join parameters keep the two cases apart.
    const auto it = params.constFind(QString::fromLatin1(key));
    if (it == params.constEnd() || it->isNull())
        return std::nullopt;
    return it->toString();
}

}  // namespace

// The manager's delegate: passes the few events the screen reacts to.
class TLHVPLiveController::ManagerEvents : public HVPPlayerManagerDelegate {
public:
    explicit ManagerEvents(TLHVPLiveController& screen) : screen_(screen) {}

    bool respondsTo(Method method) const override
    {
        // An event is claimed only if it is listed here; a new override in this class needs its
        // own case too, or it stays declined.
        switch (method) {
        case Method::didReceiveSelfJoinResult:
        case Method::didSelfLeaveFor:
        case Method::didSetChatEnable:
        case Method::didSetQaEnable:
        case Method::isSelfMute:
            return true;
        default:
            return false;
        }
    }
    void didReceiveSelfJoinResult(HVPPlayerManager&, int64_t result) override { screen_.didReceiveSelfJoinResult(result); }
    void didSelfLeaveFor(HVPPlayerManager&, int64_t reason) override { screen_.didSelfLeaveFor(reason); }
    void didSetChatEnable(HVPPlayerManager&, bool enabled) override { screen_.didSetChatEnable(enabled); }
    void didSetQaEnable(HVPPlayerManager&, bool enabled) override { screen_.didSetQaEnable(enabled); }
    void isSelfMute(HVPPlayerManager&, bool muted) override { screen_.isSelfMute(muted); }

private:
    // The screen owns this object through a unique_ptr member, so the reference is valid for as
    // long as the object exists.
    TLHVPLiveController& screen_;
};

TLHVPLiveController::TLHVPLiveController(const QVariantMap& liveParams)
    : m_liveParams(liveParams), m_managerEvents(std::make_unique<ManagerEvents>(*this))
{
    setTitle(QStringLiteral("直播"));
}

TLHVPLiveController::~TLHVPLiveController()
{
    // The manager is shared, so the delegate is cleared only while it is still this screen's own;
    // another screen may have set its delegate since.
    if (m_manager && m_manager->delegate() == m_managerEvents.get())
        m_manager->setDelegate(nullptr);
}

HVPPlayerManagerDelegate* TLHVPLiveController::managerDelegate() const { return m_managerEvents.get(); }

HVPJoinParam TLHVPLiveController::joinParamFromLiveParams(const QVariantMap& liveParams)
{
    HVPJoinParam param;
    param.domain = textParam(liveParams, "domain");
    // "training" gives 1; any other text, and a missing key, gives 0.
    param.serviceType = liveParams.value(QStringLiteral("serviceType")).toString() == QLatin1String("training") ? 1 : 0;
    param.roomNumber = textParam(liveParams, "roomNumber");
    param.nickName = textParam(liveParams, "nickName");
    // The map's keys differ from the field names here: "joinPwd" fills watchPassword and "k" fills
    // thirdToken.
    param.watchPassword = textParam(liveParams, "joinPwd");
    param.thirdToken = textParam(liveParams, "k");
    return param;
}

QString TLHVPLiveController::joinFailureText(int64_t result)
{
    // The join handler takes 6 as success and never asks for its text. A code without a case, such
    // as 7, gets the general failure text.
    switch (result) {
    case 3: return localized("网络错误");
    case 5: return localized("参数错误");
    case 8: return localized("连接失败");
    case 9: return localized("连接超时");
    case 11: return localized("直播尚未开始");
    case 12: return localized("人数已满");
    default: return localized("加入失败");
    }
}

QString TLHVPLiveController::leaveReasonText(int64_t reason)
{
    switch (reason) {
    case 2: return localized("被踢出直播");
    case 3: return localized("超时");
    case 4: return localized("直播关闭");
    case 5: return localized("未知错误");
    // The empty string tells didSelfLeaveFor to show nothing, as for reason 1.
    default: return {};
    }
}

void TLHVPLiveController::viewDidLoad()
{
    os::ViewController::viewDidLoad();
    joinLive();
}

void TLHVPLiveController::joinLive()
{
    TLHUDView::showLoading();
    m_manager = &HVPPlayerManager::sharedManager();
    // The delegate is set before the join, so even a result reported during the call reaches the
    // screen.
    m_manager->setDelegate(m_managerEvents.get());
    // A refused parameter set reports no join result: without this the
    // loading indicator would stay up for good.
    if (!m_manager->joinWithParam(joinParamFromLiveParams(m_liveParams)))
        failAndClose(joinFailureText(5));
}

void TLHVPLiveController::failAndClose(const QString& text)
{
    // The message may outlast the screen, so its callback holds a QPointer, which turns null when
    // the screen is deleted, rather than a bare this.
    QPointer<TLHVPLiveController> self(this);
    TLHUDView::sharedInstance()->showErrorMessage(text, [self] {
        if (self && self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
}

void TLHVPLiveController::viewWillDisappear(bool animated)
{
    os::ViewController::viewWillDisappear(animated);
    // The bar belongs to the navigation controller, so this setting carries over to the screen
    // shown next.
    if (navigationController())
        navigationController()->navigationBar()->setTranslucent(false);
}

void TLHVPLiveController::viewDidDisappear(bool animated)
{
    os::ViewController::viewDidDisappear(animated);
    // Null when the view never loaded: no class was joined, so there is none to leave.
    if (!m_manager)
        return;
    // The order matters: with the delegate cleared first, leaving cannot call back into a screen
    // that is going away.
    m_manager->setDelegate(nullptr);
    m_manager->leave();
    m_manager->invalidate();
}

void TLHVPLiveController::didReceiveSelfJoinResult(int64_t result)
{
    // Any value but 6 is a failure and ends here, so the interface is built only for a joined
    // class.
    if (result != 6) {
        failAndClose(joinFailureText(result));
        return;
    }
    createUI();
    TLHUDView::sharedInstance()->showSuccessMessage(localized("加入直播成功"));
}

void TLHVPLiveController::didSelfLeaveFor(int64_t reason)
{
    const QString text = leaveReasonText(reason);
    if (!text.isEmpty())
        TLHUDView::sharedInstance()->showInfoMessage(text);
}

void TLHVPLiveController::didSetChatEnable(bool enabled)
{
    // A report that comes before the interface is built finds no bar and is dropped.
    if (m_chatInputView)
        m_chatInputView->setUserInteractionEnabled(enabled);
}

void TLHVPLiveController::didSetQaEnable(bool enabled)
{
    if (m_qaInputView)
        m_qaInputView->setUserInteractionEnabled(enabled);
}

void TLHVPLiveController::isSelfMute(bool muted)
{
    // Muting sets both bars, whereas the chat and question switches set one each.
    for (HVPChatInputToolView* bar : {m_chatInputView.data(), m_qaInputView.data()})
        if (bar)
            bar->setUserInteractionEnabled(!muted);
}

void TLHVPLiveController::createUI()
{
    // The pager stands for the whole interface: once it exists, a repeated success result does not
    // build the views a second time.
    if (m_slideSwitch)
        return;
    const double width = view()->bounds().width();
    const double screenWidth = os::Screen::main().bounds().width();
    const double screenHeight = os::Screen::main().bounds().height();
    // A 4:3 picture: a width of 360 gives a height of 270.
    const double videoHeight = width * 3 / 4;

    m_videoView = new HVPVideoView(os::Rect(0, 0, width, videoHeight));
    m_videoView->setBackgroundColor(Qt::black);
    view()->addSubview(m_videoView);
    m_manager->setVideoView(m_videoView);

    // The tabs get what is left below the video: on a screen 640 high with a video of 270, that is
    // 370.
    const os::Rect tabFrame(0, videoHeight, width, screenHeight - videoHeight);
    m_chatView = new HVPChatView(tabFrame);
    m_manager->setChatView(m_chatView);
    m_qaView = new HVPQaView(tabFrame);
    m_manager->setQaView(m_qaView);
    m_docView = new HVPDocView(tabFrame);
    m_docView->setHVDocModeType(kDocumentFitMode);
    m_manager->setDocView(m_docView);

    m_tabTitles = {localized("聊天"), localized("问答"), localized("文档")};
    m_tabControllers.clear();
    // The pager asks for view controllers, so each panel is wrapped in one, in the same order as
    // the titles.
    for (os::View* content : {static_cast<os::View*>(m_chatView), static_cast<os::View*>(m_qaView),
                              static_cast<os::View*>(m_docView)}) {
        auto* tab = new os::ViewController(this);
        tab->setView(content);
        m_tabControllers.append(tab);
    }

    auto* pager = new os::TabPagerController;
    m_slideSwitch = pager;
    const QColor orange = os::rgb(255, 114, 0);
    pager->setTitleBarHeight(50);
    pager->setTitleInsets(os::EdgeInsets{0, 45, 0, 45});
    pager->setItemWidth(35);
    // Spreads three items over the title bar: 105 is their total width, 90 the two insets of 45,
    // and the rest is split into two gaps. A screen 375 wide gives (375 - 195) / 2 = 90.
    pager->setItemSpacing((screenWidth - 105 - 90) / 2);
    pager->setUnderlineHeight(3);
    pager->setUnderlineWidth(35);
    pager->setTitleFont(os::systemFont(15));
    pager->setSelectedTitleFont(os::systemFont(15));
    pager->setUnderlineColor(orange);
    pager->setSelectedTitleColor(orange);
    pager->setTitleColor(os::rgb(113, 119, 125));
    // The data source answers from m_tabTitles and m_tabControllers, so both are filled before the
    // pager gets it.
    pager->setDataSource(this);
    addChildViewController(pager);
    view()->addSubview(pager->view());

    // Each bar is given its own panel and null in the other panel's place.
    m_qaInputView = new HVPChatInputToolView(this, nullptr, m_qaView, false);
    view()->addSubview(m_qaInputView);
    m_chatInputView = new HVPChatInputToolView(this, m_chatView, nullptr, true);
    view()->addSubview(m_chatInputView);

    QPointer<TLHVPLiveController> self(this);
    pager->setPageChangeHandler([self](int index) {
        if (self)
            self->showTab(index);
    });
    // The handler runs on page changes; this call lays out the page that is current at the start,
    // and needs both bars to exist.
    showTab(pager->currentPage());

    m_videoView->addGestureRecognizer(new os::TapGestureRecognizer([self](os::GestureRecognizer&) {
        if (!self)
            return;
        // A tap on the video takes the focus from whichever bar has it.
        for (HVPChatInputToolView* bar : {self->m_chatInputView.data(), self->m_qaInputView.data()})
            if (bar)
                bar->inputTextView()->resignFirstResponder();
    }));
}

void TLHVPLiveController::showTab(int index)
{
    if (!m_slideSwitch)
        return;
    const double width = view()->bounds().width();
    const double screenHeight = os::Screen::main().bounds().height();
    // The real height of the video is preferred; the 4:3 value stands in when the view is gone.
    const double videoHeight = m_videoView ? m_videoView->frame().height() : width * 3 / 4;
    // Each call starts from the layout of the input tabs, with both bars shown and the pager 44
    // shorter, so coming back from the document tab undoes what that tab changed.
    for (HVPChatInputToolView* bar : {m_chatInputView.data(), m_qaInputView.data()})
        bar->setHidden(false);
    m_slideSwitch->view()->setFrame(os::Rect(0, videoHeight, width, screenHeight - videoHeight - kInputBarHeight));
    if (index == 0) {
        view()->bringSubviewToFront(m_chatInputView);
    } else if (index == 1) {
        view()->bringSubviewToFront(m_qaInputView);
    } else if (index >= kDocumentTab) {
        // The document has no input bar, so the pager takes its 44 back: 370 instead of 326 for a
        // screen 640 high and a video of 270.
        m_slideSwitch->view()->setFrame(os::Rect(0, videoHeight, width, screenHeight - videoHeight));
        m_chatInputView->setHidden(true);
        m_qaInputView->setHidden(true);
    }
}

int TLHVPLiveController::numberOfPagesInTabPager(os::TabPagerController*) { return 3; }

QString TLHVPLiveController::tabPagerTitleForPage(os::TabPagerController*, int index)
{
    // QStringList::value gives an empty string for an index out of range, where operator[] would
    // not be allowed.
    return m_tabTitles.value(index);
}

os::ViewController* TLHVPLiveController::tabPagerControllerForPage(os::TabPagerController*, int index)
{
    return m_tabControllers.value(index);
}

// Asks the shared manager and not m_manager, which is null until the view loads.
bool TLHVPLiveController::classPlaying() const { return HVPPlayerManager::sharedManager().rtmpPlayer() != nullptr; }

bool TLHVPLiveController::pictureShown() const {
    return m_videoView && !m_videoView->imageView()->image().isNull();
}

int TLHVPLiveController::chatMessageCount() const {
    return m_chatView ? int(m_chatView->historyChatInfoArray().size()) : 0;
}

void TLHVPLiveController::sendChatMessage(const QString& text) {
    // The panel exists only after a successful join; before that the text is dropped.
    if (m_chatView)
        m_chatView->sendMessage(text);
}
