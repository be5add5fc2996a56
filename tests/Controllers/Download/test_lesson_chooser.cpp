// The lesson download chooser: what it offers, how it flags lessons already
// in the lists, and how caching writes the lists and fills the queue.

#include "Controllers/Explore/Lesson/VideoDownload/TLDownloadViews.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Download/download_screens_support.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace downloadscreens {
namespace {

using Chooser = TLLessonDownloadController;

// One item of a "Lesson/getCourseDownLessons" reply, as JSON text.
std::shared_ptr<TLBaseModel> itemFromJson(const char* json) {
    // The object is wrapped in a one-element array so that the model's own array transformer
    // builds the item, the same call a whole reply would go through. Text that does not parse
    // becomes an empty object. Reading with value(0) gives a null pointer, not an out-of-range
    // access, when the transformer returns nothing.
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(json)).object();
    const auto items = TLCourseDownLessonsData::lessonsArrayJSONTransformer(QJsonArray{object});
    return items.value(0);
}

// The name becomes the suffix of the generated test, so each case needs its own, made of letters,
// digits and underscores as GoogleTest demands. The json holds one lesson, and offered is the
// answer that both the predicate and the filter must give for it.
struct OfferCase {
    const char* name;
    const char* json;
    bool offered;
};

class OfferTest : public ::testing::TestWithParam<OfferCase> {};

// Each item goes through isOffered and through filterDataWithData, so the two cannot drift apart
// unnoticed. The cast must succeed first: a chapter heading is a different model class and would
// stop the test here.
TEST_P(OfferTest, OffersOnlyCachableVideos) {
    const auto item = std::dynamic_pointer_cast<TLDownLessonsData>(itemFromJson(GetParam().json));
    ASSERT_TRUE(item);
    EXPECT_EQ(Chooser::isOffered(*item), GetParam().offered);
    // Offered lessons make a section; the rest leave the course empty.
    const auto sections = Chooser::filterDataWithData({item});
    // A list that has items but nothing to offer still gives a value, with isEmpty set. Reading
    // the first section with value(0) yields an empty list if there is no section, so the size
    // check below holds for refused items however the sections are laid out.
    ASSERT_TRUE(sections.has_value());
    EXPECT_EQ(sections->isEmpty, !GetParam().offered);
    EXPECT_EQ(sections->lessons.value(0).size(), GetParam().offered ? 1 : 0);
}

// With an uploadFile its storage decides: cloud passes, local does not. Without one, mediaUri must
// be present and empty, so an empty string passes while a missing key and a real address both
// fail. Type must be video in either case, which is why cloudText and audio are refused although
// their file or address would pass.
INSTANTIATE_TEST_SUITE_P(
    Items, OfferTest,
    ::testing::Values(
        OfferCase{"cloud",
                  R"({"id":"1","courseId":"21","itemType":"lesson","type":"video","uploadFile":{"storage":"cloud"}})", true},
        OfferCase{"local",
                  R"({"id":"1","courseId":"21","itemType":"lesson","type":"video","uploadFile":{"storage":"local"}})", false},
        OfferCase{"noFileEmptyAddress",
                  R"({"id":"1","courseId":"21","itemType":"lesson","type":"video","mediaUri":""})", true},
        OfferCase{"noFileNoAddress", R"({"id":"1","courseId":"21","itemType":"lesson","type":"video"})", false},
        OfferCase{"noFileAddress",
                  R"({"id":"1","courseId":"21","itemType":"lesson","type":"video","mediaUri":"http://127.0.0.1/a.mp4"})", false},
        OfferCase{"cloudText", R"({"id":"1","courseId":"21","itemType":"lesson","type":"text","uploadFile":{"storage":"cloud"}})",
                  false},
        OfferCase{"audio", R"({"id":"1","courseId":"21","itemType":"lesson","type":"audio","mediaUri":""})", false},
        // Without its identifiers a lesson has no folder of its own.
        OfferCase{"noLessonId", R"({"courseId":"21","itemType":"lesson","type":"video","uploadFile":{"storage":"cloud"}})",
                  false},
        OfferCase{"noCourseId", R"({"id":"1","itemType":"lesson","type":"video","uploadFile":{"storage":"cloud"}})",
                  false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// Lessons are collected under the last heading read before them, and chapters and lessons are
// parallel lists. A chapter without offered lessons must keep its empty entry; dropping it would
// put every later lesson under the wrong title.
TEST(ChooserSections, HeadingsPairWithSectionsAndEmptyChaptersKeepTheirPlace) {
    // The id is spliced in as the last value of the JSON text, so it must need no escaping. The
    // joined string is a temporary that lives until the full expression ends, which is long enough
    // for the parse to read its c_str().
    const auto cloud = [](const char* id) {
        return itemFromJson(
            (std::string(R"({"itemType":"lesson","type":"video","courseId":"21","uploadFile":{"storage":"cloud"},"id":")") + id +
             "\"}")
                .c_str());
    };
    const auto heading = [](const char* title) {
        return itemFromJson((std::string(R"({"itemType":"chapter","type":"chapter","title":")") + title + "\"}").c_str());
    };
    const auto text = itemFromJson(R"({"id":"9","itemType":"lesson","type":"text"})");
    // Seven items give four sections: lesson 1 comes before any heading and gets an untitled one,
    // 一 holds just the text lesson and so ends up empty, 二 holds 2 and 3, and 三 closes the list
    // with nothing after it. The sizes are therefore 1, 0, 2 and 0.
    const auto sections =
        Chooser::filterDataWithData({cloud("1"), heading("一"), text, heading("二"), cloud("2"), cloud("3"), heading("三")});
    ASSERT_TRUE(sections.has_value());
    ASSERT_EQ(sections->chapters.size(), 4);
    ASSERT_EQ(sections->lessons.size(), 4);
    EXPECT_TRUE(sections->chapters.at(0)->title.isEmpty());  // the untitled first heading
    EXPECT_EQ(sections->chapters.at(1)->title, "一");
    EXPECT_EQ(sections->lessons.at(0).size(), 1);
    EXPECT_TRUE(sections->lessons.at(1).isEmpty());  // only a text lesson
    EXPECT_EQ(sections->lessons.at(2).size(), 2);
    EXPECT_TRUE(sections->lessons.at(3).isEmpty());  // the last heading
    EXPECT_FALSE(sections->isEmpty);
    // No items at all gives no value, which is a different answer from a list whose items were all
    // refused.
    EXPECT_FALSE(Chooser::filterDataWithData({}).has_value());
}

// arrowTurns counts half turns, and the angle is that count times pi. Setting the state directly
// puts the count at 1 for expanded and 0 for collapsed, while a tap adds one to whatever is there.
TEST(ChooserHeading, TurnsItsArrowByHalfATurnPerTapAndTogglesTheSection) {
    TLLessonDownloadHeadView head({0, 0, 375, 44});
    int toggles = 0;
    head.setExpandButtonClick([&] { ++toggles; });
    head.setIsExpand(true);
    EXPECT_DOUBLE_EQ(head.arrowTurns(), 1);
    EXPECT_EQ(head.expandButton()->transform(), os::View::rotation(M_PI));
    head.setIsExpand(false);
    EXPECT_EQ(head.expandButton()->transform(), os::View::rotation(0));
    head.espandClick();
    head.espandClick();
    // Exactly two calls are counted, one per tap, so the two setIsExpand calls above did not run
    // the callback. A section that sets its heading's state while being shown therefore does not
    // toggle itself.
    EXPECT_EQ(toggles, 2);
    // Two taps on from 0 the count is 2, and the angle has gone on to a full turn instead of back
    // to 0. The arrow keeps turning the same way when a section is opened and closed again.
    EXPECT_DOUBLE_EQ(head.arrowTurns(), 2);
    EXPECT_EQ(head.expandButton()->transform(), os::View::rotation(2 * M_PI));
    auto chapter = std::make_shared<TLChapterData>();
    chapter->title = QStringLiteral("第一章");
    head.setChapterData(chapter);
    EXPECT_EQ(head.titleLabel()->text(), "第一章");
    EXPECT_EQ(head.headView()->backgroundColor(), QColor(246, 246, 246));
    EXPECT_EQ(head.titleLabel()->textColor(), QColor(113, 119, 125));
}

// Drives the chooser with synthetic taps and drains the event loop after each, so a test reads the
// state left by the tap's handlers. Lessons are addressed by id where possible, because their
// section and row depend on what the course offers.
class ChooserTest : public DownloadScreensTest {
protected:
    // Presents the chooser over the navigation stack (as the course page
    // does) and waits for its list.
    Chooser* open(const QString& courseId = kDemoCourse, const QString& classroom = {}) {
        // The classroom title is set before the chooser is presented, so it is in place by the
        // time a press of the cache button writes it into the course record.
        auto* chooser = Chooser::initWithCourseID(courseId);
        chooser->setClassroomTitle(classroom);
        navigation_->presentViewController(new os::NavigationController(chooser), false);
        // The wait ends on either outcome, a list or the empty state, so a course whose request
        // fails returns as promptly as one that loads. It is an EXPECT because the ASSERT macros
        // return without a value and cannot be used in a function that returns a pointer.
        EXPECT_TRUE(tltest::waitUntil([&] { return chooser->downLessonData() || chooser->isEmpty(); }));
        tltest::drainEvents();
        chooser->tableView()->layoutIfNeeded();
        return chooser;
    }
    // The cast is unchecked, so the caller must name a row that has a cell of this type. That
    // means one in an expanded section, after the table has been laid out.
    static TLDownloadTableViewCell* row(Chooser* chooser, int section, int row) {
        return static_cast<TLDownloadTableViewCell*>(
            chooser->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, section)));
    }
    // Searches the chooser's data and not its cells, so a lesson in a collapsed section is still
    // found. The result is the chooser's own object, which lets a test read shouldDownload as it
    // stands now. An id that is not offered gives null, and callers that dereference the result
    // must ask for an offered one.
    static std::shared_ptr<TLDownLessonsData> offered(Chooser* chooser, const QString& id) {
        for (const auto& section : chooser->lessonDownloadArray())
            for (const auto& lesson : section)
                if (lesson->Id == id)
                    return lesson;
        return nullptr;
    }
    // An unknown id is recorded as a failure that does not stop the test, since a fatal assertion
    // cannot be used in a function that returns a path. The position is counted in the data, so
    // for a collapsed section it names a row the table does not have at that moment.
    static os::IndexPath pathOf(Chooser* chooser, const QString& id) {
        const auto& sections = chooser->lessonDownloadArray();
        for (int s = 0; s < sections.size(); ++s)
            for (int r = 0; r < sections.at(s).size(); ++r)
                if (sections.at(s).at(r)->Id == id)
                    return os::IndexPath::forRow(r, s);
        ADD_FAILURE() << "not offered: " << id.toStdString();
        return {};
    }
    // The row is scrolled to the middle without animation and the table laid out before the cell
    // is asked for, so the tap lands on a cell that is in view at its final place.
    void tapRow(Chooser* chooser, const QString& id) {
        const os::IndexPath path = pathOf(chooser, id);
        chooser->tableView()->scrollToRowAtIndexPath(path, os::TableViewScrollPosition::Middle, false);
        chooser->tableView()->layoutIfNeeded();
        os::synth::tap(chooser->tableView()->cellForRowAtIndexPath(path));
        tltest::drainEvents();
    }
    void pressCache(Chooser* chooser) {
        os::synth::tap(chooser->bottomView()->typeButton());
        tltest::drainEvents();
    }
    // Waits until the lists hold what a cache press wrote.
    void waitForCourseRecord(const QString& courseId) {
        // The lists are written some time after the press, so they are polled here and not read
        // once. A failed ASSERT leaves just this helper; the calling test goes on and reports its
        // own checks as well.
        ASSERT_TRUE(tltest::waitUntil([&] { return readLists().courses.contains(courseId); }));
    }
};

TEST_F(ChooserTest, ShowsTheDemoCourseInSectionsUnderItsHeadings) {
    Chooser* chooser = open();
    EXPECT_EQ(chooser->title(), "缓存课时");
    EXPECT_EQ(server_.requestsTo("POST", demo::DownloadCourseService::kDownLessonsPath).at(0).formValue("courseId"),
              "21");
    // One untitled section and three chapters hold 1, 2, 0 and 2 offered lessons: 2101, then 2102
    // and 2104, then none, then 2109 and 2110. The other tests of this fixture rely on these
    // positions.
    os::TableView* table = chooser->tableView();
    ASSERT_EQ(table->numberOfSections(), 4);
    // Before the first chapter: one lesson under an untitled heading.
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    auto* first = qobject_cast<TLLessonDownloadHeadView*>(table->headerViewForSection(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->titleLabel()->text().isEmpty());
    EXPECT_TRUE(first->isExpand());
    // Chapter one offers the cloud video and the video with an empty address only.
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(row(chooser, 1, 0)->titleLabel()->text(), "色相、明度与饱和度");
    EXPECT_EQ(row(chooser, 1, 1)->lesson()->Id, "2104");
    // Chapter two offers nothing: a 1-point heading without a view and no rows.
    EXPECT_EQ(table->numberOfRowsInSection(2), 0);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(2).height(), 1);
    EXPECT_EQ(qobject_cast<TLLessonDownloadHeadView*>(table->headerViewForSection(2)), nullptr);
    EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(3).height(), 44);
    EXPECT_EQ(table->numberOfRowsInSection(3), 2);
    EXPECT_FALSE(chooser->emptyStateView()->isShowing());
    EXPECT_EQ(chooser->bottomView()->typeButton()->currentTitle(), "缓存");
}

TEST_F(ChooserTest, WaitingAndCachedLessonsShowTheirStateAndCannotBeChosen) {
    // Both lists are filled before the chooser opens, so the rows find lesson 2102 waiting and
    // 2109 finished when they are first shown.
    choose({lesson("2102", kDemoCourse)}, kDemoCourse);
    storeFinished(kDemoCourse, {{"2109", 1000}});
    Chooser* chooser = open();
    TLDownloadTableViewCell* waiting = row(chooser, 1, 0);
    TLDownloadTableViewCell* cached = row(chooser, 3, 0);
    TLDownloadTableViewCell* free = row(chooser, 3, 1);
    EXPECT_EQ(waiting->button()->currentTitle(), "正在缓存");
    EXPECT_EQ(cached->button()->currentTitle(), "缓存完成");
    EXPECT_TRUE(free->button()->currentTitle().isEmpty());
    // The mark for choosing a lesson starts at -30, left of the row's edge, on rows that cannot be
    // chosen, and at 8 on those that can.
    EXPECT_DOUBLE_EQ(waiting->imageViewLeft(), -30);
    EXPECT_DOUBLE_EQ(cached->imageViewLeft(), -30);
    EXPECT_DOUBLE_EQ(free->imageViewLeft(), 8);

    tapRow(chooser, "2102");
    tapRow(chooser, "2109");
    tapRow(chooser, "2110");
    EXPECT_FALSE(offered(chooser, "2102")->shouldDownload);
    EXPECT_FALSE(offered(chooser, "2109")->shouldDownload);
    EXPECT_TRUE(offered(chooser, "2110")->shouldDownload);
    EXPECT_EQ(row(chooser, 3, 1)->downloadImage()->image(),
              os::Image::named("Downloaded").withRenderingMode(os::Image::RenderingMode::AlwaysTemplate));

    // Lesson 2110 is already chosen at this point and must stay so: checking all sets the missing
    // choices and does not flip each row. The button counts as selected although 2102 and 2109
    // stay unchosen, because lessons already in a list are left out of "all". The second tap
    // clears the choices.
    os::synth::tap(chooser->bottomView()->checkAllButton());
    tltest::drainEvents();
    EXPECT_TRUE(chooser->bottomView()->checkAllButton()->selected());
    for (const char* id : {"2101", "2104", "2110"})
        EXPECT_TRUE(offered(chooser, id)->shouldDownload) << id;
    EXPECT_FALSE(offered(chooser, "2102")->shouldDownload);
    EXPECT_FALSE(offered(chooser, "2109")->shouldDownload);
    os::synth::tap(chooser->bottomView()->checkAllButton());
    tltest::drainEvents();
    EXPECT_FALSE(offered(chooser, "2110")->shouldDownload);
}

// A choice is kept in the lesson's data, not in its row, so it survives the row's removal when the
// section is collapsed. Caching collects choices from that data and so includes lessons that are
// not on screen.
TEST_F(ChooserTest, CollapsingKeepsChoicesAndCachingTakesThem) {
    Chooser* chooser = open(kDemoCourse, QStringLiteral("摄影班"));
    tapRow(chooser, "2110");
    auto* head = qobject_cast<TLLessonDownloadHeadView*>(chooser->tableView()->headerViewForSection(3));
    ASSERT_NE(head, nullptr);
    os::synth::tap(head);
    tltest::drainEvents();
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(3), 0);
    EXPECT_FALSE(chooser->isExpand().at(3));
    EXPECT_TRUE(offered(chooser, "2110")->shouldDownload);
    tapRow(chooser, "2101");

    // The first lesson's data stays on its way, so the queue is looked at
    // while it downloads (this school serves no media for these lessons).
    faults_->holdNext(demo::DownloadCourseService::kLessonPath, 1);
    pressCache(chooser);
    waitForCourseRecord(kDemoCourse);
    const TLDownloadCacheLists::Lists lists = readLists();
    EXPECT_EQ(lists.courses.value(kDemoCourse)->classroomTitle, "摄影班");
    // The order is that of the course and not of the taps: 2110 was tapped first but 2101 comes
    // first in the list. lessonIds leaves out the course record, which sits at index 0 of the same
    // list.
    EXPECT_EQ(lessonIds(lists.downloading.value(kDemoCourse)), QStringList({"2101", "2110"}));
    // The course record heads the waiting list.
    EXPECT_TRUE(std::dynamic_pointer_cast<TLCourseData>(lists.downloading.value(kDemoCourse).value(0)));
    EXPECT_EQ(hudText(), "已加入缓存列表");
    ASSERT_TRUE(tltest::waitUntil([] { return TLDownloadTasks::shareTasks()->downloadingVideo() != nullptr; }));
    // Once the server holds one request, the first lesson's download has begun and cannot finish,
    // so both ids are still in the queue when it is read. Without the hold the first lesson could
    // leave the queue before the check.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    EXPECT_EQ(queuedIds(), QStringList({"2101", "2110"}));
    // Until it closes, the chooser shows the lessons it recorded as waiting.
    EXPECT_TRUE(tltest::waitUntil([&] { return row(chooser, 0, 0)->button()->currentTitle() == "正在缓存"; }));
    EXPECT_DOUBLE_EQ(row(chooser, 0, 0)->imageViewLeft(), -30);
    EXPECT_TRUE(row(chooser, 1, 0)->button()->currentTitle().isEmpty());
    // The chooser stays up as long as the message does and closes after the message has gone. When
    // nothing was chosen, by contrast, it stays open.
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
    letHUDGo();
    EXPECT_TRUE(tltest::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }));
}

TEST_F(ChooserTest, CancelClosesWithoutWritingAndTheChooserStaysUpright) {
    Chooser* chooser = open();
    EXPECT_FALSE(chooser->shouldAutorotate());
    EXPECT_EQ(chooser->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_EQ(chooser->navigationController()->supportedInterfaceOrientations(),
              unsigned(os::InterfaceOrientationMaskPortrait));
    tapRow(chooser, "2101");
    os::BarButtonItem* cancel = chooser->navigationItem()->leftBarButtonItem();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->title(), "取消");
    cancel->trigger();
    EXPECT_TRUE(tltest::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }));
    // Something that must not happen cannot be waited for, so pending work is given time to finish
    // before the lists are read. Reading at once could miss a write that comes late.
    tltest::settle();
    EXPECT_TRUE(readLists().courses.isEmpty());
    EXPECT_TRUE(readLists().downloading.isEmpty());
    EXPECT_TRUE(TLDownloadTasks::shareTasks()->downloadingArray().isEmpty());
}

TEST_F(ChooserTest, NothingChosenRecordsNothing) {
    Chooser* chooser = open();
    pressCache(chooser);
    EXPECT_EQ(hudText(), "请选择要缓存的视频");
    tltest::settle();
    const TLDownloadCacheLists::Lists lists = readLists();
    EXPECT_TRUE(lists.courses.isEmpty());
    EXPECT_TRUE(lists.downloading.isEmpty());
    EXPECT_TRUE(TLDownloadTasks::shareTasks()->downloadingArray().isEmpty());
    letHUDGo();
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
}

TEST_F(ChooserTest, AFailedRequestShowsTheEmptyState) {
    Chooser* chooser = open(QStringLiteral("99"));
    EXPECT_TRUE(chooser->isEmpty());
    // The table has no sections at all here, unlike a course with chapters but no offered lessons
    // in some of them. The null HUD checked below means the failure is told by the empty state
    // alone.
    EXPECT_EQ(chooser->tableView()->numberOfSections(), 0);
    EXPECT_TRUE(chooser->emptyStateView()->isShowing());
    EXPECT_EQ(chooser->emptyStateView()->titleLabel()->text(), "暂无可缓存数据");
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);
    // Without a list the cache button only asks the gate.
    pressCache(chooser);
    tltest::settle();
    EXPECT_TRUE(readLists().courses.isEmpty());
}

TEST_F(ChooserTest, ALessonFinishedWhileOpenStaysFinished) {
    // Lesson 2101 is the one that will finish while the chooser is open. Lesson 5 of course 77 is
    // a bystander, there to show that caching for one course leaves another course's waiting list
    // alone.
    choose({lesson("2101", kDemoCourse)}, kDemoCourse);
    choose({lesson("5", QStringLiteral("77"))}, QStringLiteral("77"));
    Chooser* chooser = open();
    // The chooser read its waiting list on opening and still holds 2101 in it. The finish below
    // changes the stored lists behind that copy.
    ASSERT_EQ(lessonIds(chooser->downloadingArray()), QStringList({"2101"}));
    // The queue finishes the waiting lesson while the chooser is open.
    bool finished = false;
    TLDownloadCacheLists::current().finishLesson(lesson("2101", kDemoCourse),
                                                 [&](std::optional<os::Error>) { finished = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return finished; }));
    tapRow(chooser, "2104");
    pressCache(chooser);
    ASSERT_TRUE(tltest::waitUntil([&] { return lessonIds(readLists().downloading.value(kDemoCourse)).contains("2104"); }));
    const TLDownloadCacheLists::Lists lists = readLists();
    // Writing the chooser's older list back would put 2101 among the waiting lessons again, though
    // its download is done. The press has to add 2104 to the lists as they are at that moment, so
    // each lesson ends up in just one of them.
    EXPECT_EQ(lessonIds(lists.downloading.value(kDemoCourse)), QStringList({"2104"}));
    EXPECT_EQ(lessonIds(lists.downloaded.value(kDemoCourse)), QStringList({"2101"}));
    EXPECT_EQ(lessonIds(lists.downloading.value("77")), QStringList({"5"}));
}

// The cellular gate's answers: only YES records and queues.
struct GateCase {
    const char* name;
    os::net::Reachability::Status network;
    // The answer is the index of the alert's action: 0 refuses and 1 allows.
    int alertAnswer;  // -1: no alert expected
    bool caches;
    // Null means that no message is looked for.
    const char* text;
};

// ChooserTest already derives from the GoogleTest base class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in that base a second time.
class ChooserGateTest : public ChooserTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ChooserGateTest, CachesOnlyWhenTheGateAllows) {
    const GateCase& c = GetParam();
    // Presented modally over the window's root, as the course page does: the
    // gate asks from the chooser's screen.
    Chooser* chooser = open();
    ASSERT_NE(chooser->downLessonData(), nullptr);
    // This is the navigation controller around the chooser, and the alert is expected on it.
    // navigation_ itself already presents this controller, so looking for the alert there would
    // find the chooser's screen instead.
    auto* chooserScreen = navigation_->presentedViewController();
    ASSERT_EQ(chooserScreen, chooser->navigationController());
    tapRow(chooser, "2101");
    // The network changes after the list has loaded and before the press, so just the gate sees
    // it. The override sits on a shared object and outlasts the press, so WiFi is put back as soon
    // as the gate has its answer and before the results are awaited.
    os::net::Reachability::shared().setOverride(c.network);
    pressCache(chooser);
    if (c.alertAnswer >= 0) {
        auto* alert = qobject_cast<os::AlertController*>(chooserScreen->presentedViewController());
        ASSERT_NE(alert, nullptr);
        alert->tapAction(c.alertAnswer);
        tltest::drainEvents();
    }
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    if (c.caches) {
        waitForCourseRecord(kDemoCourse);
        EXPECT_EQ(lessonIds(readLists().downloading.value(kDemoCourse)), QStringList({"2101"}));
    } else {
        tltest::settle();
        EXPECT_TRUE(readLists().courses.isEmpty());
        EXPECT_TRUE(TLDownloadTasks::shareTasks()->downloadingArray().isEmpty());
    }
    if (c.text) {
        EXPECT_TRUE(texts_.contains(QString::fromUtf8(c.text)));
    }
}

// A cellular connection is the one state that brings up the question, and its two answers lead to
// opposite results. WiFi caches without asking, and being offline refuses with a message and no
// question.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChooserGateTest,
    ::testing::Values(GateCase{"wifi", os::net::Reachability::Status::ReachableViaWiFi, -1, true, nullptr},
                      GateCase{"offline", os::net::Reachability::Status::NotReachable, -1, false, "网络已断开"},
                      GateCase{"cellularRefused", os::net::Reachability::Status::ReachableViaWWAN, 0, false, nullptr},
                      GateCase{"cellularAllowed", os::net::Reachability::Status::ReachableViaWWAN, 1, true, nullptr}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloadscreens
