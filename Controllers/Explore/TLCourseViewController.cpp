/*
 * Runs the detail page of a plan, a course set or a classroom, with m_viewType deciding the tabs,
 * the requests and the way to join. The records handed over at creation are shown first; replies
 * from the intro tab, the trial task request and the directory then replace them, and each of
 * these ends in updateBanner(). Membership takes a separate path: every answer goes through
 * setMemberData(), which makes the container refresh its bottom bar. Joining picks a token, then a
 * plan or classroom, and ends in either a membership or an order page. Replies may arrive after
 * the page is gone, so callbacks hold it through a QPointer or rely on startJoin() for that check.
 */
#include "Controllers/Explore/TLCourseViewController.h"

#include "Controllers/Common/TLDiscountView.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/routes/OrderRoutes.h"
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLCatalogReplies.h"
#include "os/ui/NavigationController.h"

namespace {
// The titles are also keys: makeTabPage() and directoryTabIndex() find a tab by comparing with
// these constants, so a tab is recognised by its text and not by a fixed position.
const QString kIntroTab = QStringLiteral("简介");
const QString kDirectoryTab = QStringLiteral("目录");
const QString kReviewsTab = QStringLiteral("评价");

// Any isFree text that does not read as true counts as priced.
bool planCostsMoney(const TLCProjectData& plan) { return !tl_catalog::textReadsAsTrue(plan.isFree); }
// A price that does not parse as a number converts to 0 and counts as free: "9.90" costs money,
// "0.00" does not.
bool classroomCostsMoney(const TLClassroomData& classroom) { return classroom.price.toDouble() > 0; }
}  // namespace

// The page is its own strategy. The base receives the pointer before this class is constructed, so
// the base constructor may store it but must not call through it.
TLCourseViewController::TLCourseViewController(int viewType)
    : TLCoursePageContainer(this), m_viewType(viewType) {
    setTitle(viewType == Classroom ? QStringLiteral("班级详情") : QStringLiteral("课程详情"));
    setHidesBottomBarWhenPushed(true);
}

// Both tokens stay 0 until viewDidLoad() registers the observers, so a page that never loaded has
// nothing to remove.
TLCourseViewController::~TLCourseViewController() {
    // The observation ends with the page.
    if (m_courseDeleteObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_courseDeleteObserver);
    if (m_paySucceedObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_paySucceedObserver);
}

TLCourseViewController* TLCourseViewController::initWithCourseId(const QString& courseId) {
    auto* page = new TLCourseViewController(Course);
    page->m_courseId = courseId;
    return page;
}

TLCourseViewController* TLCourseViewController::initWithCourseSetId(const QString& courseSetId) {
    auto* page = new TLCourseViewController(CourseSet);
    page->m_courseSetId = courseSetId;
    return page;
}

TLCourseViewController* TLCourseViewController::initWithClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    auto* page = new TLCourseViewController(Classroom);
    page->m_classroomData = std::move(classroomData);
    return page;
}

TLCourseViewController* TLCourseViewController::initWithCProjectData(
    std::shared_ptr<TLCProjectData> projectData, QList<std::shared_ptr<TLCProjectData>> relatedCProjects) {
    auto* page = new TLCourseViewController(Course);
    page->m_projectData = projectData;
    page->m_relatedCProjects = std::move(relatedCProjects);
    // A null plan still gives a Course page, only with no id and no records. The teachers are
    // written into the plan's own course set record, which is shared, so other holders of that
    // record see them too.
    if (projectData) {
        page->m_courseId = projectData->courseId;
        page->m_courseSetData = projectData->courseSet;
        if (page->m_courseSetData)
            page->m_courseSetData->teachers = projectData->teachers;
    }
    return page;
}

QStringList TLCourseViewController::tabTitles() const {
    if (m_viewType == CourseSet)
        return {kIntroTab, kReviewsTab};
    return {kIntroTab, kDirectoryTab, kReviewsTab};
}

// Gives 1 for a plan or a classroom and -1 for a course set, because indexOf() reports a missing
// title as -1. Callers test for a negative index before using it.
int TLCourseViewController::directoryTabIndex() const { return int(tabTitles().indexOf(kDirectoryTab)); }

TLCIntroViewController* TLCourseViewController::introViewController() const {
    return qobject_cast<TLCIntroViewController*>(tabPageIfLoaded(0));
}

// m_bannerView is null until the container asks for the banner, which is why updateBanner() and
// the player's view factory check it.
os::View* TLCourseViewController::makeBanner(const os::Rect& frame) {
    m_bannerView = new TLCBannerView(frame);
    QPointer<TLCourseViewController> self(this);
    m_bannerView->startLearningTapped = [self] {
        if (self)
            self->startLearning();
    };
    return m_bannerView;
}

os::ViewController* TLCourseViewController::makeTabPage(int index, std::function<void(bool)> containerScrolled) {
    // The discount banner follows the content's scrolling too.
    QPointer<TLCourseViewController> page(this);
    // Both the discount banner and the container need the scroll signal, but a child page has a
    // single callback, so this wrapper feeds the two. With up = true the discount timer pauses and
    // the content rises; with false both are undone.
    auto scrolled = [page, containerScrolled](bool up) {
        if (page)
            page->discountCovered(up);
        if (containerScrolled)
            containerScrolled(up);
    };
    // The title decides, because the same index means different tabs: index 1 is the directory for
    // a plan or classroom but the reviews for a course set.
    const QString title = tabTitles().value(index);
    const QString classroomId = m_classroomData ? m_classroomData->classroomIdentifier : QString();
    if (title == kIntroTab) {
        TLCIntroViewController* intro = nullptr;
        if (m_viewType == CourseSet)
            intro = TLCIntroViewController::initWithCourseId(m_courseSetId);
        else if (m_viewType == Classroom)
            intro = TLCIntroViewController::initWithClassroomId(classroomId);
        else
            intro = TLCIntroViewController::initWithCProjectId(m_courseId, m_relatedCProjects);
        QPointer<TLCourseViewController> self(this);
        // A null argument leaves the record already held in place, so data handed over by the
        // caller is not wiped by a reply that carries only the other kind.
        intro->courseInfoFetched = [self](std::shared_ptr<TLCourseInfoData> courseSet,
                                          std::shared_ptr<TLClassroomData> classroom) {
            if (!self)
                return;
            if (courseSet)
                self->m_courseSetData = courseSet;
            if (classroom)
                self->m_classroomData = classroom;
            self->updateBanner();
        };
        intro->projectDataFetched = [self](std::shared_ptr<TLCProjectData> plan) {
            if (!self || !plan)
                return;
            self->m_projectData = plan;
            // The directory may be made before or after the plan arrives. If it exists, the plan
            // is pushed to it here; if not, makeTabPage() passes m_projectData on when it builds
            // the directory.
            if (auto* directory = self->directoryViewController())
                directory->setProjectData(plan);
            if (plan->courseSet)
                self->m_courseSetData = plan->courseSet;
            self->updateBanner();
            self->requestTrialTask(plan->courseId);
        };
        intro->scrollToTopOffset = scrolled;
        return intro;
    }
    if (title == kDirectoryTab) {
        auto* directory = m_viewType == Classroom ? TLDirectoryViewController::initWithClassroomId(classroomId)
                                                  : TLDirectoryViewController::initWithCourseId(m_courseId);
        directory->scrollToTopOffset = scrolled;
        // Hands over whatever has arrived by now; either pointer may still be null, and later
        // replies reach the directory through directoryViewController().
        directory->setProjectData(m_projectData);
        directory->setTrialTask(m_trialTask);
        QPointer<TLCourseViewController> self(this);
        directory->playLesson = [self](std::shared_ptr<TLLessonData> lesson) {
            if (self)
                self->playLessonInBanner(std::move(lesson));
        };
        directory->learnProgressChanged = [self](std::shared_ptr<TLLearnProgressData> progress) {
            if (!self)
                return;
            self->m_learnProgress = std::move(progress);
            self->updateBanner();
        };
        return directory;
    }
    TLReviewsViewController* reviews = nullptr;
    if (m_viewType == CourseSet)
        reviews = TLReviewsViewController::initWithCourseId(m_courseSetId);
    else if (m_viewType == Classroom)
        reviews = TLReviewsViewController::initWithClassroomId(classroomId);
    else
        reviews = TLReviewsViewController::initWithCProjectId(m_courseId);
    reviews->scrollToTopOffset = scrolled;
    return reviews;
}

void TLCourseViewController::viewDidLoad() {
    TLCoursePageContainer::viewDidLoad();
    QPointer<TLCourseViewController> self(this);
    // This handler and the payment one below only ask for the membership again and do not read the
    // notification, so the bar changes on the server's answer and not on the event itself.
    m_courseDeleteObserver = os::NotificationCenter::defaultCenter().addObserver(
        kCourseDeleteOutNotification, [self](const os::Notification&) {
            if (self)
                self->reloadMembership();
        });
    m_paySucceedObserver = os::NotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::kPaySucceedNotification, [self](const os::Notification&) {
            if (self)
                self->reloadMembership();
        });
    // What the caller handed over shows before the page's own records come.
    updateBanner();
    // Asking here spares the banner from waiting for the intro's plan record; projectDataFetched
    // asks again once that record is in.
    if (m_viewType == Course && !m_courseId.isEmpty())
        requestTrialTask(m_courseId);
    reloadMembership();
    // The intro tab fetches the records the banner shows.
    if (os::TabPagerController* pager = tabPager())
        pager->view()->layoutIfNeeded();
}

// Called after every change of a record, the trial task or the progress, so it has to stand being
// repeated. The discount request comes before the early returns and filters repeats itself.
// Without a matching record the banner keeps what it shows.
void TLCourseViewController::updateBanner() {
    requestDiscount();
    if (!m_bannerView)
        return;
    if (m_viewType == Classroom) {
        if (m_classroomData)
            m_bannerView->updateMediaBannerViewImage(m_classroomData, m_learnProgress, m_trialTask);
        return;
    }
    if (m_courseSetData)
        m_bannerView->updateMediaBannerViewImage(m_courseSetData, m_learnProgress, m_trialTask);
}

// Asks for the campaign once the view is loaded, since the reply inserts a subview. The id is
// noted before the request goes out, so repeated updateBanner() calls with the same id send one
// request.
void TLCourseViewController::requestDiscount() {
    const QString discountId = m_courseSetData ? m_courseSetData->discountId : QString();
    if (discountId.isEmpty() || discountId == QLatin1String("0") || discountId == m_discountRequested || !isViewLoaded())
        return;
    m_discountRequested = discountId;
    QPointer<TLCourseViewController> self(this);
    TLDiscountInfoData::requestDicscountInfoDataByDiscountId(
        discountId, [self, discountId](std::shared_ptr<TLDiscountInfoData> discount, auto) {
            // The id is compared again because the course set may have changed meanwhile: if "7"
            // was asked for and then "9", the late reply for "7" is dropped.
            if (!self || self->m_discountRequested != discountId || !discount ||
                discount->status != QLatin1String("running"))
                return;
            // The view is made for the first running campaign and reused for later ones. It starts
            // one unit above the banner's lower edge so that no gap shows: on a 320 wide screen
            // the banner is 180 high and this view covers 179 to 219.
            if (!self->m_discountView) {
                const double width = self->view()->bounds().width();
                self->m_discountView = new TLDiscountView(os::Rect(0, bannerHeight() - 1, width, 40));
                // Behind the other views: the content rises over it.
                self->view()->insertSubview(self->m_discountView, 0);
            }
            self->m_discountView->setDiscountData(discount);
        });
}

void TLCourseViewController::discountCovered(bool covered) {
    if (!m_discountView)
        return;
    if (covered)
        m_discountView->pauseTimer();
    else
        m_discountView->startTimer();
}

// A null task in the reply is stored as well and clears an earlier one, in the directory and the
// banner alike.
void TLCourseViewController::requestTrialTask(const QString& courseId) {
    QPointer<TLCourseViewController> self(this);
    TLPTaskData::requestFirstTrialTask(courseId, [self, courseId](std::shared_ptr<TLPTaskData> task, auto) {
        // A reply for a plan the page no longer shows is dropped.
        if (!self || self->m_courseId != courseId)
            return;
        self->m_trialTask = task;
        if (auto* directory = self->directoryViewController())
            directory->setTrialTask(task);
        self->updateBanner();
    });
}

// Each view type has its own request, but all answers meet in setMemberData(). With no classroom
// record or an empty plan id nothing is asked, so the membership stays unknown and the page does
// not offer joining on a guess.
void TLCourseViewController::reloadMembership() {
    const QString token = TLConfig::sharedConfig()->userToken();
    // Nobody logged in: no membership to ask for.
    if (token.isEmpty()) {
        setMemberData(nullptr);
        return;
    }
    QPointer<TLCourseViewController> self(this);
    auto keep = [self](std::shared_ptr<TLMemberData> member) {
        if (self)
            self->setMemberData(std::move(member));
    };
    if (m_viewType == Classroom) {
        if (m_classroomData)
            TLMemberData::requestUserMemberInClassroom(m_classroomData->classroomIdentifier, token,
                                                       [keep](std::shared_ptr<TLMemberData> member, auto) { keep(member); });
    } else if (m_viewType == CourseSet) {
        // The reply lists memberships across the set's plans. The first one is kept, and its
        // courseId is the plan that enterFromBar() opens.
        TLMemberData::requestUserMemberInCourseSet(
            m_courseSetId, token, QVariantMap(),
            [keep](QList<std::shared_ptr<TLMemberData>> members, auto) {
                keep(members.isEmpty() ? nullptr : members.first());
            });
    } else if (!m_courseId.isEmpty()) {
        TLMemberData::requestUserMemberInCourse(m_courseId, token,
                                                [keep](std::shared_ptr<TLMemberData> member, auto) { keep(member); });
    }
}

TLDirectoryViewController* TLCourseViewController::directoryViewController() const {
    const int index = directoryTabIndex();
    return index < 0 ? nullptr : qobject_cast<TLDirectoryViewController*>(tabPageIfLoaded(index));
}

// The player is created with the first lesson and kept for later ones. It gets a factory instead
// of a view, so the video view is only added over the banner when the player asks for it; the
// factory returns null once the page or banner is gone.
void TLCourseViewController::playLessonInBanner(std::shared_ptr<TLLessonData> lesson) {
    if (!m_bannerPlayer) {
        QPointer<TLCourseViewController> self(this);
        m_bannerPlayer = std::make_unique<TLBannerLessonPlayer>([self]() -> TLVideoPlayerView* {
            if (!self || !self->m_bannerView)
                return nullptr;
            auto* view = new TLVideoPlayerView(self->m_bannerView->bounds());
            view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
            view->setBackAction([self] {
                if (self && self->navigationController())
                    self->navigationController()->popViewControllerAnimated(true);
            });
            self->m_bannerView->addSubview(view);
            return view;
        });
    }
    m_bannerPlayer->play(lesson, m_courseId);
}

TLVideoPlayerView* TLCourseViewController::playerView() const {
    return m_bannerPlayer ? m_bannerPlayer->playerView() : nullptr;
}

void TLCourseViewController::startLearning() {
    const int index = directoryTabIndex();
    if (index < 0 || !tabPager())
        return;
    // The order matters: directoryViewController() is null until the directory page has been made,
    // so the tab is selected and laid out before it is looked up.
    tabPager()->selectPage(index, true);
    tabPager()->view()->layoutIfNeeded();
    if (auto* directory = directoryViewController())
        directory->startNextTask();
}

// ---- Joining and buying ----------------------------------------------------------------

void TLCourseViewController::joinAction() {
    // withJoinToken() may first put a question to the user, so the page can be gone by the time
    // the token comes.
    QPointer<TLCourseViewController> self(this);
    withJoinToken([self](const QString& token) {
        if (self)
            self->joinWithToken(token);
    });
}

// A null m_memberData alone is ambiguous: it also holds before the first answer. The flag
// separates "not asked yet" from "asked, and there is none", which keeps the join bar hidden while
// the page loads.
bool TLCourseViewController::knowsUserIsNoMember() const { return m_membershipKnown && !m_memberData; }

void TLCourseViewController::joinFromBar() { joinAction(); }

// A course set has no directory of its own: its member learns on the plan's page.
bool TLCourseViewController::leadsMemberOn() const {
    return m_viewType == CourseSet && m_memberData && !m_memberData->courseId.isEmpty();
}

void TLCourseViewController::enterFromBar() {
    // The condition is tested again on the tap, as m_memberData is dereferenced below and may have
    // changed since the bar was shown.
    if (!leadsMemberOn() || !navigationController())
        return;
    navigationController()->pushViewController(initWithCourseId(m_memberData->courseId), true);
}

// The one place that sets the membership and its flag. Both must be set before
// membershipChanged(), because the container then reads them through knowsUserIsNoMember() and
// leadsMemberOn(). Passing null means a definite "no member".
void TLCourseViewController::setMemberData(std::shared_ptr<TLMemberData> member) {
    m_memberData = std::move(member);
    m_membershipKnown = true;
    membershipChanged();
}

// A classroom or plan is joined directly. A course set cannot be joined itself, so its plans are
// fetched first, and the same token serves both the list and the join that follows.
void TLCourseViewController::joinWithToken(const QString& token) {
    if (m_viewType == Classroom) {
        joinClassroom(token);
        return;
    }
    if (m_viewType == Course) {
        joinPlan(m_projectData, token);
        return;
    }
    QPointer<TLCourseViewController> self(this);
    TLHUDView::showNativeLoading(view());
    TLCProjectData::requestCourseProjectsById(
        m_courseSetId, token, [self, token](std::optional<QList<std::shared_ptr<TLCProjectData>>> reply, std::optional<os::Error> error) {
            if (!self)
                return;
            TLHUDView::dismissNativeLoading(self->view());
            if (error || !reply) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            const QList<std::shared_ptr<TLCProjectData>> plans = *reply;
            // One plan is joined without a question, an empty list ends the action, and two or
            // more open the chooser.
            if (plans.size() == 1) {
                self->joinPlan(plans.first(), token);
                return;
            }
            if (plans.isEmpty())
                return;
            TLModelPresentViewManager::modelPresentCourseJoinViewWithProjects(
                plans, self->m_courseSetData, [self, token](std::shared_ptr<TLCProjectData> plan) {
                    if (self && plan)
                        self->joinPlan(std::move(plan), token);
                });
        });
}

// The callback can use `this` because startJoin() runs it only while the page stands. Capturing
// the plan keeps the record alive until the reply, even if m_projectData is replaced meanwhile.
// After an order is paid, the payment notification leads back to reloadMembership().
void TLCourseViewController::joinPlan(std::shared_ptr<TLCProjectData> plan, const QString& token) {
    if (!plan)
        return;
    TLMemberData::joinCourseProjectById(
        plan->courseId, QVariantMap(), token, startJoin([this, plan](std::shared_ptr<TLMemberData> member) {
            if (member) {
                setMemberData(std::move(member));
                return;
            }
            // Not a member: a priced plan is bought first.
            if (planCostsMoney(*plan))
                OrderRoutes::pushPlanOrder(navigationController(), plan,
                                            plan->courseSet ? plan->courseSet : m_courseSetData);
        }));
}

// The reply dereferences m_classroomData without a new check: it is non-null here, and
// courseInfoFetched replaces it only with another non-null record.
void TLCourseViewController::joinClassroom(const QString& token) {
    if (!m_classroomData)
        return;
    TLMemberData::joinClassroomById(
        m_classroomData->classroomIdentifier, QVariantMap(), token,
        startJoin([this](std::shared_ptr<TLMemberData> member) {
            if (member) {
                setMemberData(std::move(member));
                return;
            }
            // Reached only when the join gave no membership: a price of "20" opens the order page,
            // a price of "0" opens nothing.
            if (classroomCostsMoney(*m_classroomData))
                OrderRoutes::pushClassroomOrder(navigationController(), m_classroomData);
        }));
}
