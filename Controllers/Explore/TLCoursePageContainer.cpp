/*
 * Runs a page made of a banner, a tab pager below it and a join bar along the bottom. What differs
 * between pages comes from a strategy: the banner, the tab titles and pages, the membership state
 * and the bar's actions. viewDidLoad builds the views once and ends in membershipChanged, which
 * sets the bar and calls layoutContent, the one place that computes frames. Scroll reports from
 * tab pages flip m_contentRaised and run the same layout in an animation. Joining goes through
 * withJoinToken for the token and startJoin for the reply.
 */
#include "Controllers/Explore/TLCoursePageContainer.h"
#include "Controllers/Common/TLHUDView.h"

#include "Helpers/TLConfig.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

namespace {
constexpr double kContentMoveDuration = 0.25;
}  // namespace

TLCoursePageContainer::TLCoursePageContainer(Strategy* strategy) : m_strategy(strategy) {}

TLCoursePageContainer::~TLCoursePageContainer() {
    // The pager asks its data source (this page) while it goes.
    if (m_pager)
        m_pager->setDataSource(nullptr);
}

// A 16:9 strip across the screen: a width of 320 gives 180.
double TLCoursePageContainer::bannerHeight() { return os::Screen::main().bounds().width() * 9 / 16; }

void TLCoursePageContainer::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    setView(root);
}

void TLCoursePageContainer::viewDidLoad() {
    os::ViewController::viewDidLoad();
    const double width = view()->bounds().width();
    // The strategy may return no banner; layoutContent still keeps the banner's height free above
    // the pager.
    m_banner = m_strategy->makeBanner(os::Rect(0, 0, width, bannerHeight()));
    if (m_banner)
        view()->addSubview(m_banner);

    m_pager = new os::TabPagerController;
    // The tabs share the width equally, 375 / 3 = 125 for three titles. The max avoids a division
    // by zero when there are none.
    m_pager->setItemWidth(width / std::max(1, int(m_strategy->tabTitles().size())));
    m_pager->setItemPadding(0);
    m_pager->setItemSpacing(0);
    m_pager->setTitleInsets(os::EdgeInsets{0, 0, 0, 0});
    m_pager->setTitleColor(os::rgb(113, 119, 125));
    m_pager->setSelectedTitleColor(os::rgb(255, 114, 0));
    m_pager->setUnderlineColor(os::rgb(255, 114, 0));
    m_pager->setTitleBarBackgroundColor(os::white());
    m_pager->setDataSource(this);
    // The pager becomes a child before its view is added, and is told of the move last, the usual
    // order for view controller containment.
    addChildViewController(m_pager);
    view()->addSubview(m_pager->view());
    m_pager->didMoveToParentViewController(this);

    m_joinBar = new os::View(os::Rect(0, 0, width, kJoinBarHeight));
    m_joinBar->setBackgroundColor(os::white());
    // It stays along the bottom edge while the page's height changes.
    m_joinBar->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    m_joinButton = new os::Button(os::Rect(0, 0, width, kJoinBarHeight));
    m_joinButton->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    m_joinButton->setTitle(QStringLiteral("加入学习"));
    m_joinButton->setTitleColor(os::white());
    m_joinButton->titleLabel()->setFont(os::systemFont(17, os::FontWeight::Medium));
    m_joinButton->setBackgroundColor(os::rgb(255, 114, 0));
    QPointer<TLCoursePageContainer> self(this);
    m_joinButton->addTarget(
        [self](os::Control&) {
            if (!self)
                return;
            // Membership is asked for again at the tap, in the same order as membershipChanged, so
            // the action follows the current state rather than the button's title.
            if (self->m_strategy->knowsUserIsNoMember())
                self->m_strategy->joinFromBar();
            else if (self->m_strategy->leadsMemberOn())
                self->m_strategy->enterFromBar();
        },
        os::ControlEventTouchUpInside);
    m_joinBar->addSubview(m_joinButton);
    view()->addSubview(m_joinBar);
    membershipChanged();
}

void TLCoursePageContainer::membershipChanged() {
    // Membership news may come before viewDidLoad has built the bar; viewDidLoad calls this method
    // itself at the end, so nothing is lost.
    if (!m_joinBar)
        return;
    // Joining takes precedence over entering. When neither applies the bar is hidden, and
    // layoutContent, called below, gives its height to the pager.
    const bool join = m_strategy->knowsUserIsNoMember();
    const bool enter = !join && m_strategy->leadsMemberOn();
    m_joinButton->setTitle(enter ? QStringLiteral("进入学习") : QStringLiteral("加入学习"));
    m_joinBar->setHidden(!join && !enter);
    layoutContent();
}

void TLCoursePageContainer::withJoinToken(std::function<void(const QString& token)> join) {
    TLConfig* config = TLConfig::sharedConfig();
    // A signed-in user's join runs at once, before this method returns. Otherwise it waits for the
    // alert, and runs with the stored guest token only if index 1 is chosen; on a cancel it is not
    // called at all.
    if (config->userData()) {
        join(config->userToken());
        return;
    }
    os::AlertHelper::showAlertWithTitle(this, QString(), QStringLiteral("你想要以游客身份购买吗"),
                                        QStringLiteral("取消"), {QStringLiteral("确定")},
                                        [join = std::move(join)](int index) {
                                            if (index == 1)
                                                join(os::UserDefaults::standard().string(TLConfig::kGuestUserTokenKey));
                                        });
}

TLMemberData::MemberCallback<TLMemberData> TLCoursePageContainer::startJoin(
    std::function<void(std::shared_ptr<TLMemberData> member)> joined) {
    // The indicator goes up now, not when the request is sent, so call this right as the request
    // starts and make sure the returned callback is run, since that is what takes the indicator
    // down.
    TLHUDView::showNativeLoading(view());
    QPointer<TLCoursePageContainer> self(this);
    return [self, joined = std::move(joined)](std::shared_ptr<TLMemberData> member, std::optional<os::Error> error) {
        // The page may have been closed while the request ran; then neither the error nor joined
        // is delivered.
        if (!self)
            return;
        TLHUDView::dismissNativeLoading(self->view());
        if (error) {
            TLHUDView::sharedInstance()->showError(*error);
            return;
        }
        joined(std::move(member));
    };
}

void TLCoursePageContainer::viewDidLayoutSubviews() {
    os::ViewController::viewDidLayoutSubviews();
    layoutContent();
}

void TLCoursePageContainer::layoutContent() {
    if (!m_pager || !isViewLoaded())
        return;
    const os::Rect area = view()->bounds();
    if (m_banner)
        m_banner->setFrame(os::Rect(0, 0, area.width(), bannerHeight()));
    const double top = m_contentRaised ? 0 : bannerHeight();
    const double bar = m_joinBar && !m_joinBar->hidden() ? kJoinBarHeight : 0;
    // On a 320 by 568 page without a bar the pager gets 568 - 180 = 388 points, or all 568 when
    // raised. The max keeps the height from going negative on a very short page.
    m_pager->view()->setFrame(os::Rect(0, top, area.width(), std::max(0.0, area.height() - top - bar)));
    if (m_joinBar)
        m_joinBar->setFrame(os::Rect(0, area.height() - kJoinBarHeight, area.width(), kJoinBarHeight));
}

void TLCoursePageContainer::subControllerScrollDistance(bool scrollUp) {
    // Tab pages may report the same direction many times during a scroll; only a change starts an
    // animation, and none does while the banner is held.
    if (m_bannerHeld || scrollUp == m_contentRaised)
        return;
    // Stored before the view check, so a change that comes too early still counts at the first
    // layout.
    m_contentRaised = scrollUp;
    if (!m_pager || !isViewLoaded())
        return;
    os::animate(kContentMoveDuration, [this] { layoutContent(); });
}

os::ViewController* TLCoursePageContainer::tabPageIfLoaded(int index) const {
    return m_pager ? m_pager->controllerForPageIfLoaded(index) : nullptr;
}

int TLCoursePageContainer::numberOfPagesInTabPager(os::TabPagerController*) {
    return int(m_strategy->tabTitles().size());
}

QString TLCoursePageContainer::tabPagerTitleForPage(os::TabPagerController*, int index) {
    // value gives an empty title for an index out of range instead of failing.
    return m_strategy->tabTitles().value(index);
}

os::ViewController* TLCoursePageContainer::tabPagerControllerForPage(os::TabPagerController*, int index) {
    QPointer<TLCoursePageContainer> self(this);
    // The tab page keeps this callback and may outlive the container, hence the QPointer check
    // before the call.
    return m_strategy->makeTabPage(index, [self](bool scrollUp) {
        if (self)
            self->subControllerScrollDistance(scrollUp);
    });
}
