/*
 * Builds the live class screen and ties its parts together. Loading the view turns the access
 * token into a session, creates the slide and camera containers, fills them and the paged lists
 * with views, and then adds gestures, room events and text observation. The collaborators built in
 * the constructor reach the screen and one another through callbacks rather than direct
 * references. Notification tokens gathered along the way share one list, which is emptied on
 * removal from the room or on destruction. Disappearing from view ends the session.
 */
#include "LumbrixClassroom/LumbrixViewController.h"

#include "LumbrixClassroom/LumbrixUtils.h"
#include "Lumbrix/LumbrixSDK.h"
#include "LumbrixClassroom/ChatTableViewController.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/NoticeTableViewController.h"
#include "LumbrixClassroom/QuestionTableViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Keyboard.h"
#include "os/ui/TextField.h"

namespace {

// The list pages, in tab order.
struct PageKind {
    const char* name;
    RootTableViewController* (*make)();
};
constexpr PageKind kPages[] = {
    {"ChatTableViewController", []() -> RootTableViewController* { return new ChatTableViewController; }},
    {"QuestionTableViewController", []() -> RootTableViewController* { return new QuestionTableViewController; }},
    {"NoticeTableViewController", []() -> RootTableViewController* { return new NoticeTableViewController; }},
};
// Must match the notice entry's position in kPages, because this index decides which page gets the
// full height without an input strip.
constexpr int kNoticePage = 2;

// The screen's root view: a touch that reaches the background goes to the screen.
class LumbrixRootView : public os::View {
public:
    LumbrixRootView(const os::Rect& frame, LumbrixViewController* screen) : os::View(frame), m_screen(screen) {}
    void touchesBegan(const std::vector<os::Touch>& touches) override {
        if (m_screen)
            m_screen->touchesBegan();
        os::View::touchesBegan(touches);
    }

private:
    // Weak, so a touch on a root view that outlives its screen skips the screen and just goes on
    // to the base class.
    QPointer<LumbrixViewController> m_screen;
};

}  // namespace

void LumbrixViewController::loadView() {
    auto* root = new LumbrixRootView(os::Screen::main().bounds(), this);
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    setView(root);
}

// Members are constructed in the header's declaration order, so m_layout exists before m_votes and
// m_lines although its callbacks use both. The lambdas capture the screen and look members up when
// called, which works as long as none runs during construction. For the same reason a session or
// view created later is picked up without passing it on again.
LumbrixViewController::LumbrixViewController()
    : m_layout(this, this,
               {.slideButton = [this](os::Button& sender) { pptsButtonClicked(sender); },
                .barrageSwitch = [this](os::Button& sender) { barrageButtonClicked(sender); },
                .setUpChatBar = [this](LumbrixTextfieldView* bar) { setUpChatBar(bar); },
                .setUpAskBar = [this](LumbrixTextfieldView* bar) { setUpAskBar(bar); },
                .setUpWideBar = [this](LumbrixTextfieldView* bar) { setUpLongBar(bar); },
                .emojiAction = [this] { return expressionAction(); },
                .layOutPopups =
                    [this](const os::Rect& bounds, bool portrait) {
                        m_votes.layOut(bounds);
                        m_lines.layOut(bounds, portrait);
                    },
                .setStatusBarHidden = [this](bool hidden) { setStatusBarHidden(hidden); }}),
      m_votes(this, {.session = [this] { return m_lumbrixSDK.data(); },
                     .me = [this] { return m_me; },
                     .endEditing = [] { endEditingEverywhere(); }}),
      m_lines(this, {.session = [this] { return m_lumbrixSDK.data(); },
                     .toast = [this](const QString& text) { toast(text); }}),
      m_alerts(this, {.leave = [this](bool emptyView) { leave(emptyView); }, .refresh = [this] { refresh(); }}),
      m_input(this,
              {.chatBar = [this] { return chatTFView(); },
               .askBar = [this] { return askTFView(); },
               .wideBar = [this] { return longTFView(); },
               .chatPanel = [this] { return expressionsView(); },
               .widePanel = [this] { return expressionsView2(); },
               .slides = [this] { return pptView(); },
               .pages = [this] { return scrollView(); },
               .groupTab = [this] { return groupBtn(); },
               .root = [this] { return view(); }},
              {.session = [this] { return m_lumbrixSDK.data(); },
               .notStarted = [this] { return unStart(); },
               .toast = [this](const QString& text) { toast(text); },
               .chatTaken = [this](const QString& text) { loadData(text); },
               .endEditing = [] { endEditingEverywhere(); },
               .hidePanels = [this] { hideExpressionPanels(); },
               .setPageCount = [this](qint64 count) { setTableViewNum(count); }}),
      m_barrage([this] { return pptView(); }, [this] { return m_layout.barrageSwitchedOff(); }) {
    setTitle(QStringLiteral("直播"));
}

LumbrixViewController::~LumbrixViewController() {
    stopObserving();
}

// Follows the shared status bar, so turning that bar changes the answer: LandscapeLeft gives the
// landscape-right mask and every other orientation gives portrait.
unsigned LumbrixViewController::supportedInterfaceOrientations() const {
    return os::StatusBar::shared().orientation() == os::DeviceOrientation::LandscapeLeft
               ? os::InterfaceOrientationMaskLandscapeRight
               : os::InterfaceOrientationMaskPortrait;
}

// The order matters. The flags and the portrait layout are set before any views are built.
// getAccessToken() comes before createUI(), which puts views into the containers it creates, and
// before onSomething(), because subscribing does nothing without a session.
void LumbrixViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    view()->setBackgroundColor(os::white());
    setStatusBarHidden(true);
    m_unStart = true;
    m_isFirst = true;
    m_isExchanged = false;
    m_layout.setLandscape(false);
    getAccessToken();
    createUI();
    addGesture();
    onSomething();
    observeTextChanges();
}

void LumbrixViewController::viewWillAppear(bool animated) { os::ViewController::viewWillAppear(animated); }

void LumbrixViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void LumbrixViewController::viewDidDisappear(bool animated) {
    os::ViewController::viewDidDisappear(animated);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(false, false);
    setStatusBarHidden(false);
    destroySession();
}

// The value is kept as well as applied, because prefersStatusBarHidden() answers from the field.
void LumbrixViewController::setStatusBarHidden(bool hidden) {
    m_statusBarHidden = hidden;
    os::StatusBar::shared().setHidden(hidden);
}

void LumbrixViewController::getAccessToken() {
    // A non-empty reply map wins outright: if it holds no "data" → "access_token", the result is
    // an empty string and m_token is not tried.
    const QString token = m_res.isEmpty()
                              ? m_token
                              : m_res.value(QStringLiteral("data")).toMap().value(QStringLiteral("access_token")).toString();
    // Without a token there is no session, but the containers are still created because createUI()
    // needs the slide area.
    if (!token.isEmpty())
        configViewWithAccessToken(token);
    else
        m_layout.createContainers();
}

void LumbrixViewController::configViewWithAccessToken(const QString& token) {
    m_lumbrixSDK = LumbrixSDK::initWithAccessToken(token, {{LumbrixIsPlayback, false}});
    m_lumbrixSDK->setPauseInBackground(false);
    m_lumbrixSDK->setDomainWhitelist(LumbrixUtils::roomDomainWhitelist());

    // The containers have to exist before the next two calls hand them to the session.
    m_layout.createContainers();
    m_lumbrixSDK->configurePPTContainerView(pptView());
    m_lumbrixSDK->configureCameraContainerView(cameraView());
}

void LumbrixViewController::createUI() {
    createPPTsButton();
    createScrollView();
    view()->addSubview(btnView());
    if (os::View* camera = cameraView())
        view()->addSubview(camera);
    btnView()->addSubview(networkStatusView());
    btnView()->addSubview(barrageButton());
    // Comes last, as the bullet comments fetch the slide area through a callback and it is in
    // place by now.
    startBarrage();
}

void LumbrixViewController::createPPTsButton() {
    os::View* slides = pptView();
    slides->addSubview(messageView());
    slides->addSubview(functionView());
    slides->addSubview(hornView());
}

// Lays the list pages side by side in the paged area and puts the input bars and emoticon panels
// around them. With an area 375 wide, the three pages start at x = 0, 375 and 750 and the content
// is 1125 wide.
void LumbrixViewController::createScrollView() {
    view()->addSubview(shadowView());
    view()->addSubview(scrollView());
    const os::Rect area = scrollView()->frame();
    const double w = area.width(), h = area.height();
    // Set before the content size below, which multiplies the page width by this count.
    setTableViewNum(qint64(std::size(kPages)));
    // Drops the pointers of an earlier build, so that page() indexes count from the new pages.
    m_pages.clear();
    for (int i = 0; i < int(std::size(kPages)); ++i) {
        RootTableViewController* page = kPages[i].make();
        // The notice page takes the whole height; the other two leave kInputBarHeight free at the
        // bottom for their input bar.
        page->view()->setFrame(os::Rect(i * w, 0, w, i == kNoticePage ? h : h - kInputBarHeight));
        page->view()->setTag(kPageTag + i);
        // The vote buttons belong to the chat list, so the first page alone gets the block. It
        // holds the screen weakly, since the page may outlive it.
        if (i == 0) {
            QPointer<LumbrixViewController> self(this);
            page->setBtnBlock([self](bool showResult, const QString& vid) {
                if (self)
                    self->voteButtonClicked(showResult, vid);
            });
        }
        scrollView()->addSubview(page->view());
        addChildViewController(page);
        page->didMoveToParentViewController(this);
        m_pages.append(page);
    }
    scrollView()->setContentSize(os::Size{w * double(tableViewNum()), h});
    // Index 0 puts the chat bar beneath the pages already added, while the panel and the question
    // bar added next lie above them.
    scrollView()->insertSubview(chatTFView(), 0);
    scrollView()->addSubview(expressionsView());
    scrollView()->addSubview(askTFView());
    view()->addSubview(longTFView());
    view()->addSubview(expressionsView2());
    scrollView()->addSubview(flowerTipsLabel());
}

// Gives null for an index out of range, such as 3 with three pages, and also for a page that has
// been deleted, since the list holds weak pointers.
os::ViewController* LumbrixViewController::page(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

// The session itself is not destroyed here, which is left to viewDidDisappear().
void LumbrixViewController::removeOnSomething() {
    stopObserving();
    if (m_lumbrixSDK) {
        if (os::View* sessionView = m_lumbrixSDK->viewIfLoaded())
            sessionView->removeFromSuperview();
    }
    coverView()->setHidden(false);
}

void LumbrixViewController::touchesBegan() {
    endEditingEverywhere();
    expressionsView()->setHidden(true);
    expressionsView2()->setHidden(true);
}

// The token joins m_observers so that stopObserving() can remove it. A reaction gets the screen
// but not the notification.
void LumbrixViewController::observe(const QString& name, std::function<void(LumbrixViewController&)> reaction) {
    QPointer<LumbrixViewController> self(this);
    m_observers.push_back(os::NotificationCenter::defaultCenter().addObserver(
        name,
        [self, reaction = std::move(reaction)](const os::Notification&) {
            if (self)
                reaction(*self);
        },
        this));
}

// Clearing the list makes a second call harmless, as when the destructor follows
// removeOnSomething().
void LumbrixViewController::stopObserving() {
    for (os::NotificationCenter::Token token : m_observers)
        os::NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
}

// On the main thread the work is finished when this returns; from another thread it returns at
// once and the work runs later, or not at all if the screen has gone by then.
void LumbrixViewController::onMainThread(std::function<void(LumbrixViewController&)> work) {
    if (os::isMainThread()) {
        work(*this);
        return;
    }
    QPointer<LumbrixViewController> self(this);
    os::dispatchMain([self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

void LumbrixViewController::endEditingEverywhere() {
    if (os::View* responder = os::Keyboard::firstResponder())
        os::Keyboard::endEditing(responder);
}

// Registers directly instead of through observe(), because infoAction() needs the notification to
// find the field that changed.
void LumbrixViewController::observeTextChanges() {
    QPointer<LumbrixViewController> self(this);
    m_observers.push_back(os::NotificationCenter::defaultCenter().addObserver(
        os::TextField::textDidChangeNotification,
        [self](const os::Notification& notification) {
            if (self)
                self->infoAction(notification);
        },
        this));
}

// Without a token no session was made, and there is nothing to end.
void LumbrixViewController::destroySession() {
    if (m_lumbrixSDK)
        m_lumbrixSDK->destroy();
}

// Placed from the screen's bounds, not the root view's: on a 400 by 800 screen the point is (200,
// 320).
void LumbrixViewController::toast(const QString& text) {
    const os::Rect screen = os::Screen::main().bounds();
    UIViewLumbrixActivityIndicator::toast(view(), text, os::Point{screen.width() * 0.5, screen.height() * 0.4});
}
