/*
 * Fetches reviews page by page and shows them in a table; a shared base does the paging, and two
 * subclasses supply the requests and the taps. requestMoreReviews passes the current offset and a
 * reply handler to the subclass's requestPage, whose callback goes through deliver into
 * handleReply, which fills the list, moves the offset and reloads the table. Each handler
 * remembers the epoch it was made under, so a start-over cuts off replies still on their way. The
 * base viewDidLoad must run before the first request, since handleReply uses the footer made
 * there.
 */
#include "Controllers/Explore/TLReviewsViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLPostReviewViewController.h"
#include "Helpers/TLConfig.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

namespace {
// Sent as text with each request and must stay equal to kPageSize: the offset step and the test
// for the last page both count on it.
const QString kLimit = QStringLiteral("10");

// The bar of a pushed reviews list: white, grey items, a dark title.
void styleReviewsBar(os::NavigationController* navigation) {
    // A list outside a navigation controller has no bar to style.
    if (!navigation || !navigation->navigationBar())
        return;
    os::NavigationBar* bar = navigation->navigationBar();
    bar->setBarTintColor(os::white());
    bar->setTintColor(os::rgb(113, 119, 125));
    bar->setTitleColor(os::rgb(43, 51, 59));
}
}  // namespace

TLReviewsListBase::TLReviewsListBase(Style style) : m_style(std::move(style)) {}

void TLReviewsListBase::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
}

void TLReviewsListBase::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(m_style.title);
    // Both row classes are registered here, so cellForRowAtIndexPath can dequeue the cell of
    // either generation by its own identifier.
    m_tableView->registerClass(os::cellFactory<TLCIntroReviewsCell>(), TLCIntroReviewsCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroReviewsCell>(), V9TLCIntroReviewsCell::kReuseIdentifier);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(90);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_footer = new os::LoadMoreFooter([this] { requestMoreReviews(); });
    m_footer->stateLabel()->setHidden(true);
    m_footer->setLoadingTextHidden(true);
    m_footer->attachTo(m_tableView);
    if (m_style.pullDown) {
        m_header = new os::RefreshHeader([this] { reloadFromStart(); });
        m_header->lastUpdatedLabel()->setHidden(true);
        m_header->stateLabel()->setHidden(true);
        m_header->attachTo(m_tableView);
    }
    if (m_style.emptyState) {
        m_emptyView = new os::EmptyStateView;
        m_emptyView->setImage(os::Image::named(QStringLiteral("NoReview")));
        m_emptyView->setTitle(QStringLiteral("暂无评价"));
        m_emptyView->titleLabel()->setFont(os::systemFont(13));
        m_emptyView->titleLabel()->setTextColor(os::rgb(189, 194, 198));
        // Lifts the picture and title above the middle by an eighth of the table's height as it is
        // at load time: a height of 640 gives -80.
        m_emptyView->setVerticalOffset(-m_tableView->bounds().height() / 8);
        m_emptyView->attachTo(m_tableView);
    }
}

// The epoch goes up before the request, so the new handler carries the new number. The old rows
// stay until the first reply arrives. If that request fails they remain, but the offset is already
// 0, so the next load from the footer fetches the first page and replaces them.
void TLReviewsListBase::reloadFromStart() {
    ++m_epoch;
    m_totalReviews = 0;
    requestMoreReviews();
}

// Copies the epoch at the time of the call, so it must be called once per request and after any
// start-over. A handler made at epoch 3 does nothing once reloadFromStart has moved the list to 4,
// nor after the page is gone.
TLReviewsListBase::PageReply TLReviewsListBase::currentReply() {
    QPointer<TLReviewsListBase> self(this);
    return [self, epoch = m_epoch](qsizetype count, std::optional<os::Error> error, std::function<void()> add) {
        if (self)
            self->handleReply(epoch, count, std::move(error), add);
    };
}

// When requestPage returns false no reply will follow, so the header and footer have to be stopped
// here or they would go on spinning.
void TLReviewsListBase::requestMoreReviews() {
    if (requestPage(m_totalReviews, currentReply()))
        TLHUDView::showNativeLoading(view());
    else
        stopRefreshing();
}

// Runs for each reply, good or failed. A stale one returns before it touches the loading
// indicator, which is left to the reply of the newer request.
void TLReviewsListBase::handleReply(quint64 epoch, qsizetype count, std::optional<os::Error> error,
                                    const std::function<void()>& add) {
    // A page asked for before a start-over would mix two lists.
    if (epoch != m_epoch)
        return;
    TLHUDView::dismissNativeLoading(view());
    if (error) {
        TLHUDView::sharedInstance()->showError(*error);
        stopRefreshing();
        return;
    }
    // `count` is the length before replies to reviews are filtered out. A page of 10 with 4 such
    // replies adds 6 rows and keeps the footer; a page of 9 hides it. When the last page holds
    // exactly 10, one more request returns 0 and hides it then.
    m_footer->setHidden(count < kPageSize);
    if (m_totalReviews == 0)
        clearReviews();
    // Must follow the clearing above, or a first page would wipe its own reviews.
    add();
    // Grows by the page size and not by the rows added, because the server's offset also counts
    // the entries filtered out: after two pages it is 20, even with 13 rows shown.
    m_totalReviews += kPageSize;
    stopRefreshing();
    m_tableView->reloadData();
    if (m_emptyView)
        m_emptyView->update();
}

// Called after success, after failure and when nothing was requested. The header is null in a list
// without pull-down, hence the checks.
void TLReviewsListBase::stopRefreshing() {
    if (m_header)
        m_header->endRefreshing();
    if (m_footer)
        m_footer->endLoading();
}

// Counts the filtered reviews, so it can be smaller than totalReviews().
int TLReviewsListBase::numberOfRowsInSection(os::TableView*, int) { return int(reviewCount()); }

void TLReviewsListBase::scrollViewDidScroll(os::ScrollView* scrollView) {
    tl_explore::reportScrollToTop(scrollView, view(), scrollToTopOffset);
}

// First generation.

TLReviewsViewController::TLReviewsViewController()
    : TLReviewsList({QStringLiteral("评价"), TLCIntroReviewsCell::kReuseIdentifier, true, true}) {}

// This and the two factories below fill one id each and leave the others empty; requestPage,
// configureCell and the choice of the offset's name go by which one is set.
TLReviewsViewController* TLReviewsViewController::initWithCourseId(const QString& courseSetId) {
    auto* page = new TLReviewsViewController;
    page->m_courseId = courseSetId;
    return page;
}

TLReviewsViewController* TLReviewsViewController::initWithCProjectId(const QString& projectId) {
    auto* page = new TLReviewsViewController;
    page->m_projectId = projectId;
    return page;
}

TLReviewsViewController* TLReviewsViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new TLReviewsViewController;
    page->m_classroomId = classroomId;
    return page;
}

// Tries the course set, then the plan, then the classroom. The test that names the offset must
// agree with this order: the third page of a plan sends offset 20, that of a classroom start 20.
bool TLReviewsViewController::requestPage(int offset, PageReply reply) {
    QVariantMap params{{QStringLiteral("limit"), kLimit}};
    params.insert(m_courseId.isEmpty() && m_projectId.isEmpty() ? QStringLiteral("start") : QStringLiteral("offset"),
                  offset);
    // deliver is a member call and its add step holds a plain `this`, so the page must still
    // exist; handleReply runs that step at once and does not keep it.
    QPointer<TLReviewsViewController> self(this);
    auto callback = [self, reply](std::optional<Reviews> list, quint64, std::optional<os::Error> error) {
        if (self)
            self->deliver(reply, std::move(list), std::move(error));
    };
    if (!m_courseId.isEmpty())
        TLCourseReviewsData::requestCourseSetReviewsByCourseId(m_courseId, params, callback);
    else if (!m_projectId.isEmpty())
        TLCourseReviewsData::requestCourseReviewsByCourseProjectId(m_projectId, params, callback);
    else if (!m_classroomId.isEmpty())
        TLCourseReviewsData::requestClassroomReviewsByClassId(m_classroomId, params, callback);
    else
        return false;
    return true;
}

// Takes a fresh handler, so the data is never stale: it replaces the list at offset 0 and is
// appended otherwise.
void TLReviewsViewController::handelReviewsData(const std::optional<Reviews>& reviews,
                                                const std::optional<os::Error>& error) {
    deliver(currentReply(), reviews, error);
}

void TLReviewsViewController::viewDidLoad() {
    TLReviewsList::viewDidLoad();
    requestMoreReviews();
}

// Runs for every dequeued row, because a reused cell still holds the values of its last use.
void TLReviewsViewController::configureCell(TLCIntroReviewsCell* cell) {
    cell->setIsCourseSet(!m_courseId.isEmpty());
    QPointer<TLReviewsViewController> self(this);
    cell->pushToUserInfoView = [self](const QString& address) {
        if (self)
            tl_explore::pushWebPage(self->navigationController(), address);
    };
}

// A page can appear many times, and the flag keeps the button from being built again. The
// navigation controller is tested first because with no parent and no navigation controller the
// comparison would be null against null, and true.
void TLReviewsViewController::viewWillAppear(bool animated) {
    TLReviewsList::viewWillAppear(animated);
    // Only the page pushed on its own (not the course page's tab) offers posting.
    if (!m_barConfigured && navigationController() && parentViewController() == navigationController()) {
        m_barConfigured = true;
        customBackItemWithTarget(this, [] {});
    }
}

os::BarButtonItem* TLReviewsViewController::customBackItemWithTarget(QObject*,
                                                                     const std::function<void()>&) {
    styleReviewsBar(navigationController());
    QPointer<TLReviewsViewController> self(this);
    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("evaluateBarIcon")), os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->evaluate();
        },
        this));
    return navigationItem()->backBarButtonItem();
}

// The dismiss block runs on every close, so the list starts over even when nothing was posted.
void TLReviewsViewController::evaluate() {
    auto* post = TLPostReviewViewController::initWithCourseId(m_projectId);
    QPointer<TLReviewsViewController> self(this);
    post->setDismissBlock([self] {
        if (self)
            self->reloadFromStart();
    });
    presentViewController(new os::NavigationController(post), true);
}

unsigned TLReviewsViewController::supportedInterfaceOrientations() const { return os::InterfaceOrientationMaskPortrait; }

// Second generation.

V9TLReviewsViewController::V9TLReviewsViewController()
    : TLReviewsList({QStringLiteral("更多评价"), V9TLCIntroReviewsCell::kReuseIdentifier, false, false}) {}

V9TLReviewsViewController* V9TLReviewsViewController::initWithCourseId(const QString& courseId) {
    auto* page = new V9TLReviewsViewController;
    page->m_courseId = courseId;
    return page;
}

V9TLReviewsViewController* V9TLReviewsViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new V9TLReviewsViewController;
    page->m_classroomId = classroomId;
    return page;
}

// Goes through the start-over, so the first request already runs under epoch 1.
void V9TLReviewsViewController::viewDidLoad() {
    TLReviewsList::viewDidLoad();
    startRequestReviews();
}

// The bar belongs to the navigation controller and is shared by its pages, so the colours are set
// again at each appearance.
void V9TLReviewsViewController::viewWillAppear(bool animated) {
    TLReviewsList::viewWillAppear(animated);
    styleReviewsBar(navigationController());
}

void V9TLReviewsViewController::startRequestReviews() {
    reloadFromStart();
}

// Here the offset is text under "start" for both kinds of list: the third page sends "20".
bool V9TLReviewsViewController::requestPage(int offset, PageReply reply) {
    const QVariantMap params{{QStringLiteral("limit"), kLimit}, {QStringLiteral("start"), QString::number(offset)}};
    QPointer<V9TLReviewsViewController> self(this);
    auto callback = [self, reply](std::optional<Reviews> list, quint64, std::optional<os::Error> error) {
        if (self)
            self->deliver(reply, std::move(list), std::move(error));
    };
    if (!m_courseId.isEmpty())
        V9TLReviewsData::requestCourseReviewsByCourseId(m_courseId, params, callback);
    else if (!m_classroomId.isEmpty())
        V9TLReviewsData::requestClassroomReviewsByClassId(m_classroomId, params, callback);
    else
        return false;
    return true;
}

void V9TLReviewsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // value() yields a null pointer for a row outside the list, which the next check catches.
    const std::shared_ptr<V9TLReviewsData> review = reviews().value(indexPath.row);
    if (!review)
        return;
    // arg() binds to the path literal alone, so a percent sign in the base address is left as it
    // is. Identifier 42 gives the base address followed by /mobile/main#/userinfo/42.
    tl_explore::pushWebPage(navigationController(), TLConfig::sharedConfig()->apiBaseURLString() +
                                                        QStringLiteral("/mobile/main#/userinfo/%1")
                                                            .arg(review->user ? review->user->userIdentifier
                                                                              : QString()));
}
