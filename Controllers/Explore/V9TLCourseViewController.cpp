/*
 * Runs the detail page of a course or a classroom: a banner with an intro, a directory and a
 * questions tab. reloadContent asks for one bundle, and bundleArrived puts its picture in the
 * banner, has the tabs made again and calls membershipChanged; a join and a course-delete
 * notification lead to the same reload. Page and lesson description requests each carry a serial
 * number, so late replies to an older request are dropped. Homework and exercise descriptions are
 * fetched per lesson, and their red dots live in the data cache rather than in the page.
 */
#include "Controllers/Explore/V9TLCourseViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Explore/Lesson/V9TLDirectoryViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLBaseModel.h"
#include "Models/TLMemberData.h"
#include "Models/TLModelError.h"
#include "Models/TLUserData.h"
#include "os/ui/Image.h"
#include "os/ui/StatusBar.h"

namespace {
const QString kV9IntroTab = QStringLiteral("简介");
const QString kV9QuestionsTab = QStringLiteral("问答");
const QString kV9DirectoryTab = QStringLiteral("目录");
}  // namespace

namespace {
// The lesson's task kinds as the exams feature numbers them.
constexpr unsigned kHomeworkType = 0;
// These numbers are also written into the cache entries made by openedEntry, so renumbering them
// would detach the marks already stored.
constexpr unsigned kExerciseType = 1;

// Dots are kept per kind and per server host, so lessons with the same id on two servers do not
// share one. A type other than homework gets the exercise key.
QString maskRedKey(unsigned type) {
    const QString host = QUrl(TLConfig::sharedConfig()->apiBaseURLString()).host();
    return (type == kHomeworkType ? QStringLiteral("homeworkMaskRed") : QStringLiteral("exerciseMaskRed")) + host;
}

bool maskRedOf(unsigned type, const QString& lessonId) {
    return TLDataCache::sharedCache()->cachedDataWithKey(maskRedKey(type)).toMap().value(lessonId).toBool();
}

// The descriptions the user opened, per user, lesson and entry: their dots
// stay off when the lesson is loaded again.
QString openedKey() {
    const QString host = QUrl(TLConfig::sharedConfig()->apiBaseURLString()).host();
    return QStringLiteral("descriptionOpened") + host;
}

// User 7 opening the exercise of lesson 31 gives "7/31/1". Without a user the first part is empty,
// which gives "/31/1".
QString openedEntry(unsigned type, const QString& lessonId) {
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    return QStringLiteral("%1/%2/%3").arg(user ? user->userIdentifier : QString(), lessonId, QString::number(type));
}

bool wasOpened(unsigned type, const QString& lessonId) {
    return TLDataCache::sharedCache()->cachedDataWithKey(openedKey()).toMap().value(openedEntry(type, lessonId)).toBool();
}

// The cache holds one map for all lessons of a kind, so it is read, changed and written back
// whole; writing just the new entry would wipe the dots of the other lessons.
void setMaskRed(unsigned type, const QString& lessonId, bool on) {
    const QString key = maskRedKey(type);
    QVariantMap dots = TLDataCache::sharedCache()->cachedDataWithKey(key).toMap();
    dots.insert(lessonId, on);
    TLDataCache::sharedCache()->cacheData(dots, key, [] {});
}

// Carries over the id alone, which is what the bundle request asks by. The result is not null even
// for a null course, whose id comes out empty.
std::shared_ptr<V9TLCourseData> secondGenerationCourse(const std::shared_ptr<TLCourseData>& course) {
    auto v9 = std::make_shared<V9TLCourseData>();
    v9->courseId = course ? course->courseId : QString();
    return v9;
}
}  // namespace

V9TLCourseViewController::V9TLCourseViewController(std::shared_ptr<TLCourseData> courseData)
    : V9TLCourseViewController(secondGenerationCourse(courseData)) {}

// Members are initialised in the order the class declares them, not the order written here.
// m_courseId therefore has to be declared before m_courseData: the move leaves the parameter null,
// and an id read after it would be empty.
V9TLCourseViewController::V9TLCourseViewController(std::shared_ptr<V9TLCourseData> courseData)
    : TLCoursePageContainer(this),
      m_courseId(courseData ? courseData->courseId : QString()),
      m_courseData(std::move(courseData)),
      m_statusBarStyle(os::StatusBar::shared().style()) {
    setTitle(QStringLiteral("课程详情"));
    observeCourseDeleteOut();
}

V9TLCourseViewController::V9TLCourseViewController(std::shared_ptr<V9TLClassroomData> classroomData)
    : TLCoursePageContainer(this),
      m_classroomData(std::move(classroomData)),
      m_statusBarStyle(os::StatusBar::shared().style()) {
    setTitle(QStringLiteral("班级详情"));
    observeCourseDeleteOut();
}

V9TLCourseViewController::~V9TLCourseViewController() {
    // The observation ends with the page.
    if (m_courseDeleteObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_courseDeleteObserver);
}

void V9TLCourseViewController::observeCourseDeleteOut() {
    QPointer<V9TLCourseViewController> self(this);
    m_courseDeleteObserver = os::NotificationCenter::defaultCenter().addObserver(
        TLCourseViewController::kCourseDeleteOutNotification, [self](const os::Notification&) {
            if (self && self->isViewLoaded())
                self->reloadContent();
        });
}

void V9TLCourseViewController::viewDidLoad() {
    TLCoursePageContainer::viewDidLoad();
    reloadContent();
}

// May run again while an earlier request is open, for instance after a join. If request 1 is
// pending when request 2 starts, m_requestSerial is 2 and reply 1 is dropped, its error included,
// even if it comes in last. A failed request leaves the previous bundle and tabs in place.
void V9TLCourseViewController::reloadContent() {
    QPointer<V9TLCourseViewController> self(this);
    const QString token = TLConfig::sharedConfig()->userToken();
    // Only the latest request's bundle is shown.
    const quint64 serial = ++m_requestSerial;
    auto failed = [](const std::optional<os::Error>& error) {
        if (error)
            TLHUDView::sharedInstance()->showError(*error);
    };
    if (m_classroomData) {
        V9TLClassroomAllData::requestClassroomAllData(
            m_classroomData->classroomIdentifier, token,
            [self, serial, failed](std::shared_ptr<V9TLClassroomAllData> bundle, std::optional<os::Error> error) {
                if (!self || serial != self->m_requestSerial)
                    return;
                if (!bundle)
                    return failed(error);
                self->m_classroomAllData = std::move(bundle);
                self->bundleArrived();
            });
    } else {
        V9TLCourseAllData::requestCourseAllData(
            m_courseId, token,
            [self, serial, failed](std::shared_ptr<V9TLCourseAllData> bundle, std::optional<os::Error> error) {
                if (!self || serial != self->m_requestSerial)
                    return;
                if (!bundle)
                    return failed(error);
                self->m_courseAllData = std::move(bundle);
                self->bundleArrived();
            });
    }
}

void V9TLCourseViewController::bundleArrived() {
    QUrl picture;
    if (m_courseAllData && m_courseAllData->course)
        picture = m_courseAllData->course->largePicture;
    else if (m_classroomAllData && m_classroomAllData->classroom)
        picture = QUrl(m_classroomAllData->classroom->largePicture);
    if (m_banner)
        m_banner->setImageWithURL(picture, os::Image::named(QStringLiteral("courseDefault")));
    // The tabs are made again from the new bundle.
    if (tabPager())
        tabPager()->reloadData();
    membershipChanged();
}

// m_joined covers the time between a successful join and the reply to the reload that follows,
// while the stored bundle still has no member.
bool V9TLCourseViewController::hasMember() const {
    return m_joined || (m_courseAllData && m_courseAllData->member) || (m_classroomAllData && m_classroomAllData->member);
}

// Not the plain opposite of hasMember: before the first bundle, and without a join, both are false
// because the membership is still unknown.
bool V9TLCourseViewController::knowsUserIsNoMember() const {
    return (m_courseAllData || m_classroomAllData) && !hasMember();
}

void V9TLCourseViewController::joinFromBar() {
    QPointer<V9TLCourseViewController> self(this);
    withJoinToken([self](const QString& token) {
        if (!self)
            return;
        // The school's REST join serves the course (its plan) and the classroom alike.
        auto joined = self->startJoin([raw = self.data()](std::shared_ptr<TLMemberData> member) {
            if (!member)
                return;
            // Set before membershipChanged so that hasMember already answers true when it runs;
            // the reload then fetches a bundle for the new state. A reply without a member leaves
            // the page as it was.
            raw->m_joined = true;
            raw->membershipChanged();
            raw->reloadContent();
        });
        if (self->m_classroomData)
            TLMemberData::joinClassroomById(self->m_classroomData->classroomIdentifier, QVariantMap(), token, joined);
        else
            TLMemberData::joinCourseProjectById(self->m_courseId, QVariantMap(), token, joined);
    });
}

// The positions serve as indices elsewhere: makeTabPage, introViewController and
// directoryViewController take 0 for the intro and 1 for the directory, so a new order here has to
// be made there too.
QStringList V9TLCourseViewController::tabTitles() const { return {kV9IntroTab, kV9DirectoryTab, kV9QuestionsTab}; }

V9TLDirectoryViewController* V9TLCourseViewController::directoryViewController() const {
    return qobject_cast<V9TLDirectoryViewController*>(tabPageIfLoaded(1));
}

os::ViewController* V9TLCourseViewController::makeDirectory(std::function<void(bool)> scrolled) {
    V9TLDirectoryViewController* directory =
        m_classroomData ? V9TLDirectoryViewController::initWithClassroomId(m_classroomData->classroomIdentifier, this)
                        : V9TLDirectoryViewController::initWithCourseId(m_courseId, this);
    directory->scrollToTopOffset = std::move(scrolled);
    // Membership and title are handed over once, when the tab is made. A later change reaches the
    // directory because bundleArrived has the tabs made again.
    directory->setIsJoined(hasMember());
    directory->setClassroomTitle(m_classroomAllData && m_classroomAllData->classroom
                                     ? m_classroomAllData->classroom->title
                                     : m_classroomTitle);
    QPointer<V9TLCourseViewController> self(this);
    directory->playLesson = [self](std::shared_ptr<TLLessonData> lesson) {
        if (!self)
            return;
        // The player is made at the first lesson and kept for later ones. It gets its view from
        // the function passed in, which returns null when the page or its banner is gone.
        if (!self->m_bannerPlayer) {
            self->m_bannerPlayer = std::make_unique<TLBannerLessonPlayer>([self]() -> TLVideoPlayerView* {
                if (!self || !self->m_banner)
                    return nullptr;
                auto* view = new V9TLVideoPlayerView(self->m_banner->bounds());
                view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
                self->m_banner->setUserInteractionEnabled(true);
                self->m_banner->addSubview(view);
                return view;
            });
        }
        self->m_bannerPlayer->play(lesson, self->m_courseId);
    };
    return directory;
}

TLVideoPlayerView* V9TLCourseViewController::playerView() const {
    return m_bannerPlayer ? m_bannerPlayer->playerView() : nullptr;
}

// The intro gets a null bundle if it is made before one has come, and then hides its table until
// the tabs are made again. An index other than 0 or 1 gives the questions tab.
os::ViewController* V9TLCourseViewController::makeTabPage(int index, std::function<void(bool)> scrolled) {
    if (index == 0) {
        V9TLCIntroViewController* intro = m_classroomData
                                              ? V9TLCIntroViewController::initWithClassroomAllData(m_classroomAllData)
                                              : V9TLCIntroViewController::initWithCourseAllData(m_courseAllData);
        intro->scrollToTopOffset = std::move(scrolled);
        return intro;
    }
    if (index == 1)
        return makeDirectory(std::move(scrolled));
    return setupDetailView();
}

os::ViewController* V9TLCourseViewController::setupDetailView() {
    // The threads tab comes from an installed function. When none is installed an empty page is
    // returned, so the pager still gets a page for this index.
    const auto& makeThreadsTab = ThreadRoutes::installed().makeThreadsTab;
    if (!makeThreadsTab)
        return new os::ViewController;
    ThreadRoutes::ThreadsTab tab;
    if (m_classroomData)
        tab.classroomId = m_classroomData->classroomIdentifier;
    else
        tab.courseId = m_courseId;
    tab.joined = hasMember();
    if (m_courseAllData && m_courseAllData->course)
        tab.courseTitle = m_courseAllData->course->title;
    tab.classroomTitle = m_classroomAllData && m_classroomAllData->classroom ? m_classroomAllData->classroom->title
                                                                             : m_classroomTitle;
    QPointer<V9TLCourseViewController> self(this);
    tab.scrolled = [self](bool up) {
        if (self)
            self->subControllerScrollDistance(up);
    };
    return makeThreadsTab(tab);
}

V9TLCIntroViewController* V9TLCourseViewController::introViewController() const {
    return qobject_cast<V9TLCIntroViewController*>(tabPageIfLoaded(0));
}

os::View* V9TLCourseViewController::makeBanner(const os::Rect& frame) {
    m_banner = new os::ImageView(frame);
    m_banner->setContentMode(os::ContentMode::ScaleAspectFill);
    m_banner->setMasksToBounds(true);
    m_banner->setImage(os::Image::named(QStringLiteral("courseDefault")));
    return m_banner;
}

// Requests the exercise and the homework description of a lesson together and calls callBack once,
// after both replies. It gets the first error that arrived: if the exercise fails and the homework
// succeeds, the homework is stored and callBack still receives the exercise's error. A newer call
// makes replies still open here be dropped, and this callBack is then not run.
void V9TLCourseViewController::homeworkAndexerciseWithLessonId(
    const QString& lessonId, std::function<void(std::optional<os::Error> error)> callBack) {
    const quint64 serial = ++m_descriptionSerial;
    m_homeworkDescription.reset();
    m_exerciseDescription.reset();
    m_homeworkDescriptionError.reset();
    m_exerciseDescriptionError.reset();
    struct Pending {
        int replies = 0;
        std::optional<os::Error> error;
        std::function<void(std::optional<os::Error>)> callBack;
    };
    auto pending = std::make_shared<Pending>();
    pending->callBack = std::move(callBack);
    QPointer<V9TLCourseViewController> self(this);
    for (const unsigned type : {kExerciseType, kHomeworkType}) {
        ExamRoutes::requestLessonDescriptionOf(
            lessonId, type,
            [self, serial, pending, lessonId, type](std::shared_ptr<TLBaseModel> description,
                                                    std::optional<os::Error> error) {
                if (!self || serial != self->m_descriptionSerial)
                    return;
                // A description turns the dot on unless the user has opened it, and a reply with
                // neither description nor error turns it off. An error without a description
                // leaves the stored dot alone, since it does not tell whether the lesson has one.
                // The test has to come before the description is moved away below.
                if (description || !error)
                    setMaskRed(type, lessonId, description != nullptr && !wasOpened(type, lessonId));
                (type == kHomeworkType ? self->m_homeworkDescription : self->m_exerciseDescription) =
                    std::move(description);
                // A reply that did not map is shown as the error it is; a
                // failed request reads as a lesson without one.
                if (error && error->domain() == kTLModelMappingErrorDomain)
                    (type == kHomeworkType ? self->m_homeworkDescriptionError : self->m_exerciseDescriptionError) = error;
                // Moves the error away, so it has to follow the mapping check above, which still
                // reads and copies it.
                if (error && !pending->error)
                    pending->error = std::move(error);
                // The 2 matches the two types in the loop and has to change with it, or callBack
                // would run too early or not at all.
                if (++pending->replies == 2 && pending->callBack)
                    pending->callBack(std::move(pending->error));
            });
    }
}

// The opened entry and the dot are separate records. Clearing the dot alone would let the next
// homeworkAndexerciseWithLessonId switch it on again, since that asks wasOpened before setting it.
void V9TLCourseViewController::markDescriptionOpened(unsigned type, const QString& lessonId) {
    const QString key = openedKey();
    QVariantMap opened = TLDataCache::sharedCache()->cachedDataWithKey(key).toMap();
    opened.insert(openedEntry(type, lessonId), true);
    TLDataCache::sharedCache()->cacheData(opened, key, [] {});
    setMaskRed(type, lessonId, false);
}

// Answers from the cache without a request, so it gives the state left by the last reply or
// opening, and false for a lesson that has no entry.
bool V9TLCourseViewController::homeworkMaskRed(const QString& lessonId) { return maskRedOf(kHomeworkType, lessonId); }

bool V9TLCourseViewController::exerciseMaskRed(const QString& lessonId) { return maskRedOf(kExerciseType, lessonId); }
