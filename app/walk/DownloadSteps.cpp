// The downloads: the chooser of demo course 21 as "showDownLesson" presents
// it, its chosen lessons cached through the queue, then the downloads tab,
// the course's cache page with both pages, and editing.
#include "app/walk/Walk.h"

#include "Controllers/Download/TLDownloadCourseCell.h"
#include "Controllers/Download/TLDownloadLessonCell.h"
#include "Controllers/Download/TLDownloadStatusController.h"
#include "Controllers/Download/TLHandleDownloadListController.h"
#include "Controllers/Download/V9TLMyDownloadsViewController.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLDownloadViews.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "os/ui/Button.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/TableView.h"

#include <QCoreApplication>
#include <QPointer>

#include <optional>

namespace walk {
namespace {

// The demo course whose lessons the walk caches.
constexpr const char* kDownloadCourse = "21";

// Presents a chooser for the demo course in its own navigation controller and returns only once
// its lesson list is filled. Callers can therefore read lessonDownloadArray straight away. The
// returned pointer is plain and keeps nothing alive.
TLLessonDownloadController* openChooser(Walk& walk, os::NavigationController* explore) {
    auto* chooser = TLLessonDownloadController::initWithCourseID(QString::fromLatin1(kDownloadCourse));
    explore->presentViewController(new os::NavigationController(chooser), false);
    walk.waitFor(QStringLiteral("the chooser's lessons"), [chooser] { return !chooser->lessonDownloadArray().isEmpty(); });
    return chooser;
}

// Sets the download flag on each lesson of the chooser, presses the download button and returns
// when the chooser has gone. The flag is assigned rather than just switched on, so a lesson
// outside ids that was already picked is cleared and exactly the lessons in ids are cached.
void chooseAndCache(Walk& walk, TLLessonDownloadController* chooser, const QStringList& ids) {
    for (const auto& section : chooser->lessonDownloadArray())
        for (const auto& lesson : section)
            lesson->shouldDownload = ids.contains(lesson->Id);
    // The flags were written to the lesson objects directly, so the table has to be reloaded to
    // show them.
    chooser->tableView()->reloadData();
    chooser->bottomView()->downloadButtonClick(chooser->bottomView()->typeButton());
    // The chooser may be deleted while the wait below runs. The QPointer then turns null, and the
    // condition counts that as dismissed instead of reading a deleted object.
    QPointer<TLLessonDownloadController> alive(chooser);
    walk.waitFor(QStringLiteral("the chooser's dismissal after caching"), [&walk, alive] {
        walk.settle();
        return !alive || !alive->presentingViewController();
    });
}

// Turns the callback-based list reading into a plain call: it runs the event loop until the lists
// arrive, then collects the lesson ids stored as downloaded for the demo course. A course without
// an entry gives an empty result, because value() then returns an empty list.
QStringList finishedIds() {
    // The optional also serves as the sign that the callback has run. The callback writes to this
    // local by reference, so the loop below must not be left before it has done so.
    std::optional<TLDownloadCacheLists::Lists> lists;
    TLDownloadCacheLists::current().readLists([&lists](TLDownloadCacheLists::Lists read) { lists = read; });
    while (!lists)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList ids;
    const auto list = lists->downloaded.value(QString::fromLatin1(kDownloadCourse));
    // Entry 0 is never read as a lesson, and entries of another type are passed over. A list of
    // three entries therefore gives at most two ids, and an empty one gives none.
    for (qsizetype i = 1; i < list.size(); ++i)
        if (const auto* lesson = dynamic_cast<const TLDownLessonsData*>(list.at(i).get()))
            ids.append(lesson->Id);
    return ids;
}

// The steps build on each other: the first fills the cache and the queue, the second finds the
// downloads tab, the third opens the course's cache page from it, and the last two work on that
// page. Moving or dropping one leaves the later ones with null pointers in Pages.
QList<WalkStep> downloadSteps(Walk& walk) {
    struct Pages {
        os::NavigationController* explore = nullptr;
        TLDownloadTasks* tasks = nullptr;
        TLLessonDownloadController* chooser = nullptr;
        // Shared pointers, so these lessons outlive the chooser they come from; the cache-waiting
        // step uses them again to reach their tasks.
        QList<std::shared_ptr<TLDownLessonsData>> waiting;
        V9TLMyDownloadsViewController* tab = nullptr;
        TLHandleDownloadListController* page = nullptr;
    };
    // The step list is returned before its actions run, so the lambdas hold Pages by shared
    // pointer; a local captured by reference would be gone by then.
    auto pages = std::make_shared<Pages>();
    return {
        {
            .picture = QStringLiteral("download-chooser"),
            .caption = QStringLiteral("the chooser with waiting and cached lessons"),
            .action =
                [&walk, pages] {
                    pages->explore = walk.exploreStack(QStringLiteral("downloads"));
                    // Checked before anything is queued, so a missing login is reported as such
                    // and not as a wait for cached lessons that never ends well.
                    if (TLConfig::sharedConfig()->userToken().isEmpty())
                        fail(QStringLiteral("downloads: the demo student is not logged in"));
                    pages->tasks = TLDownloadTasks::shareTasks();
                    chooseAndCache(walk, openChooser(walk, pages->explore),
                                   {QStringLiteral("2101"), QStringLiteral("2109")});
                    // The chooser's dismissal doesn't show that the files are there, so the stored
                    // lists are read until both lessons appear. The exact count of 2 relies on the
                    // fresh data root: no other lesson of this course may be cached beforehand.
                    walk.waitFor(QStringLiteral("two demo lessons cached"), [] { return finishedIds().size() == 2; });

                    // Three more wait in a queue stopped at once, so that each keeps the
                    // state the walk gives it below.
                    TLLessonDownloadController* chooser = openChooser(walk, pages->explore);
                    // The lessons are collected in the order of the chooser's sections, not in the
                    // order of these ids. That order later decides which lesson gets which state.
                    const QStringList waitingIds{QStringLiteral("2102"), QStringLiteral("2104"), QStringLiteral("2110")};
                    for (const auto& section : chooser->lessonDownloadArray())
                        for (const auto& lesson : section)
                            if (waitingIds.contains(lesson->Id))
                                pages->waiting.append(lesson);
                    chooser->cancelButton();
                    // The callback sets this local by reference, so the wait below has to finish
                    // before the action returns.
                    bool written = false;
                    TLDownloadCacheLists::current().addChosenLessons(
                        chooser->downLessonData()->course, pages->waiting, [&written](std::optional<os::Error> error) {
                            if (error)
                                fail(QStringLiteral("downloads: the lists refused the lessons"));
                            written = true;
                        });
                    walk.waitFor(QStringLiteral("three waiting lessons written"), [&written] { return written; });
                    // The queue is filled only after the lists hold the lessons. Keep these two
                    // calls together: running the event loop between them could let the downloads
                    // move on.
                    pages->tasks->downloadVideoWithArray(pages->waiting);
                    pages->tasks->stopAllDownload();
                    walk.settle();
                    // This third chooser is the one for the picture. It is opened last so that its
                    // rows are built when two lessons are cached and three are waiting.
                    pages->chooser = openChooser(walk, pages->explore);
                },
            .then =
                [&walk, pages] {
                    // The chooser covers the tabs, so it has to be closed before the next step
                    // taps one of them.
                    pages->chooser->cancelButton();
                    walk.settle();
                },
        },
        {
            .picture = QStringLiteral("downloads-course"),
            .caption = QStringLiteral("the downloads tab with the cached course"),
            .action =
                [&walk, pages] {
                    auto* tabs = walk.rootAs<TLRootTabViewController>();
                    if (!tabs || !tabs->cacheController())
                        fail(QStringLiteral("downloads: the root has no downloads tab"));
                    // The tab bar holds navigation controllers, so the index is looked up by the
                    // one around the downloads page, not by the page itself. Looking it up also
                    // avoids relying on a fixed tab position.
                    const int index = int(tabs->viewControllers().indexOf(tabs->cacheController()->navigationController()));
                    walk.tapTab(tabs, index);
                    // If the downloads page is of another class the cast gives null, and the
                    // condition below then stays false.
                    pages->tab = qobject_cast<V9TLMyDownloadsViewController*>(tabs->cacheController());
                },
            .screen = QStringLiteral("the downloads tab's course"),
            .reached =
                [pages] {
                    // The cell can be missing until the table has been filled, hence the null
                    // checks. The label has to read two cached lessons, the number the first step
                    // waited for; the three waiting ones are not counted.
                    auto* cell = pages->tab ? Walk::visibleCell<TLDownloadCourseCell>(pages->tab->tavleView()) : nullptr;
                    return cell && cell->cacheCountLabel()->text() == QStringLiteral("已缓存2课");
                },
        },
        {
            .picture = QStringLiteral("cache-finished"),
            .caption = QStringLiteral("the cache page's finished lessons"),
            .action =
                [&walk, pages] {
                    os::synth::tap(Walk::visibleCell<TLDownloadCourseCell>(pages->tab->tavleView()));
                    walk.settle();
                    // Whatever is on top of the tab's stack after the tap is tested by the cast,
                    // so a tap that opened nothing or another page is caught here.
                    pages->page = qobject_cast<TLHandleDownloadListController*>(
                        pages->tab->navigationController()->topViewController());
                    if (!pages->page)
                        fail(QStringLiteral("downloads: a tap on the course did not open its cache page"));
                },
            .screen = QStringLiteral("the cache page's finished lessons"),
            .reached =
                [pages] {
                    TLHandleDownloadListController* page = pages->page;
                    auto* cell = page->downloadedVC()
                                     ? Walk::visibleCell<TLDownloadLessonCell>(page->downloadedVC()->tableView())
                                     : nullptr;
                    // A size of "0.0M" is taken as not filled in yet, which keeps the picture from
                    // being taken with that placeholder.
                    return cell && cell->downloadButton()->downloadedButton()->currentTitle() != QStringLiteral("0.0M");
                },
        },
        {
            .picture = QStringLiteral("cache-waiting"),
            .caption = QStringLiteral("the cache page's waiting lessons"),
            .action =
                [&walk, pages] {
                    TLHandleDownloadListController* page = pages->page;
                    // Page 1 holds the waiting lessons and page 0 the finished ones. The row count
                    // is read only once the page exists and has loaded, and it must equal the
                    // three lessons put in the queue.
                    page->contentView()->selectPage(1, false);
                    walk.waitFor(QStringLiteral("the cache page's waiting lessons"), [page] {
                        return page->downloadingVC() && page->downloadingVC()->isLoaded() &&
                               page->downloadingVC()->tableView()->numberOfRowsInSection(0) == 3;
                    });
                    // The states of a held queue: one in progress, one paused, one that failed.
                    const QList<quint64> states = {TLDownloadTasks::Downloading, TLDownloadTasks::Paused,
                                                   TLDownloadTasks::Failed};
                    // States go by position: the first collected lesson is in progress, the second
                    // paused, the third failed. The double bound keeps the loop within both lists
                    // if fewer lessons were found.
                    for (qsizetype i = 0; i < pages->waiting.size() && i < states.size(); ++i) {
                        // Progress is set before the status, so whatever reacts to the status
                        // change already finds 0.6.
                        pages->waiting.at(i)->progress = 0.6;
                        pages->tasks->creatDownloadTaskWith(pages->waiting.at(i))->setStatus(states.at(i));
                    }
                },
        },
        {
            .picture = QStringLiteral("cache-editing"),
            .caption = QStringLiteral("the cache page's finished lessons, one picked"),
            .action =
                [&walk, pages] {
                    TLHandleDownloadListController* page = pages->page;
                    page->contentView()->selectPage(0, false);
                    // The same handler is called again afterwards to leave editing. Settling
                    // before the tap lets the table take on its editing state, so that the tap
                    // picks the row.
                    page->editButtonClick(page->editButton());
                    walk.settle();
                    os::TableView* finished = page->downloadedVC()->tableView();
                    if (auto* cell = finished->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)))
                        os::synth::tap(cell);
                },
            .then =
                [&walk, pages] {
                    pages->page->editButtonClick(pages->page->editButton());
                    // Popping to the root takes the cache page off the stack, so pages->page must
                    // not be used after this.
                    pages->tab->navigationController()->popToRootViewControllerAnimated(false);
                    walk.settle();
                },
        },
    };
}

// The constant exists for its initialiser, which registers the stage before main runs. C++ fixes
// no order for such initialisers across files, so the stage must not count on another file's
// having been registered first.
const bool kDownloadsAdded = addStage(1700, QStringLiteral("downloads"), downloadSteps);

}  // namespace
}  // namespace walk
