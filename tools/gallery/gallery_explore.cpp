/*
 * Registers the parts of the explore page as gallery entries: the live column's cell in its
 * different states, a course cell, a classroom cell, the category grid and a column header. Each
 * builder fills a fresh record, hands it to the real cell or view and returns the result. Cells
 * are placed on a canvas that leaves a margin around them, while the grid and the header are
 * returned directly. The live entries share liveCell and differ only in the state they pass.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Explore/TLCClassifyView.h"
#include "Controllers/Explore/TLExploreHeaderView.h"
#include "Controllers/Explore/TLExploreLiveState.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewClassroomCell.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "os/ui/Screen.h"

namespace {

// Sizes the course and classroom cells and the canvases. The live cell takes its size from
// columnItemSize, so its canvas has to stay wide enough for that result too.
constexpr double kCellWidth = 165;

std::shared_ptr<V9TLCourseData> liveCourse() {
    auto course = std::make_shared<V9TLCourseData>();
    course->title = QStringLiteral("期货从业：直播精讲班");
    course->studentNum = QStringLiteral("128");
    auto teacher = std::make_shared<V9TLTeacherData>();
    teacher->nickname = QStringLiteral("王老师");
    course->teachers = {teacher};
    return course;
}

// A live column's cell showing one live state (none: the course has no live lesson).
gallery::Built liveCell(const std::optional<TLExploreLiveState>& state) {
    auto* canvas = gallery::canvas(kCellWidth + 20, 170);
    // Depends on the width of the main screen, so the cell can change size with the screen while
    // the canvas stays at 185 x 170.
    const os::Size size = tl_explore::columnItemSize(os::Screen::main().bounds().width(), false, false);
    auto* cell = new V9TLExploreViewCell(os::Rect(10, 10, size.width, size.height));
    cell->exploreCellData(liveCourse(), V9TLExploreViewCell::LiveColumn, true);
    // Applied after exploreCellData, so the state lands on a cell that already has its course. An
    // empty optional leaves the cell as exploreCellData made it.
    if (state)
        cell->applyLiveState(*state);
    canvas->addSubview(cell);
    return gallery::of(canvas);
}

// One text for the living and not-started cells, so that those two differ by status alone.
const QString kTime = QStringLiteral("直播时间：03-04 10:00");

const bool livingRegistered = gallery::add(QStringLiteral("explore/live-cell-living"), [] {
    return liveCell(TLExploreLiveState{TLExploreLiveStatus::Living, kTime});
});
const bool comingRegistered = gallery::add(QStringLiteral("explore/live-cell-not-started"), [] {
    return liveCell(TLExploreLiveState{TLExploreLiveStatus::NotStarted, kTime});
});
// An ended lesson is passed without a time, using the empty optional rather than an empty string.
const bool endedRegistered = gallery::add(QStringLiteral("explore/live-cell-ended"), [] {
    return liveCell(TLExploreLiveState{TLExploreLiveStatus::Ended, std::nullopt});
});
const bool noLessonsRegistered = gallery::add(QStringLiteral("explore/live-cell-no-lessons"),
                                              [] { return liveCell(TLExploreNoLessonsLiveState()); });
// A default-built state still fills the optional, so applyLiveState is called with the defaults
// here.
const bool noLiveRegistered = gallery::add(QStringLiteral("explore/live-cell-no-live-lesson"), [] {
    return liveCell(TLExploreLiveState{});
});

const bool courseCellRegistered = gallery::add(QStringLiteral("explore/course-cell"), [] {
    auto* canvas = gallery::canvas(2 * kCellWidth + 30, 170);
    // One course has a price and one costs 0.00, which shows both side by side. The texts are
    // plain UTF-8 literals, so they have to go through fromUtf8.
    const struct {
        const char* title;
        const char* price;
    } courses[] = {{"CFA 一级全程班", "1280.00"}, {"银行从业入门", "0.00"}};
    // The cells start at 10 and at 10 + 165 + 10 = 185. The second ends at 350, leaving a margin
    // of 10 on the canvas, which is 360 wide.
    double x = 10;
    for (const auto& c : courses) {
        auto record = std::make_shared<TLCourseInfoData>();
        record->title = QString::fromUtf8(c.title);
        record->minCoursePrice = QString::fromUtf8(c.price);
        record->studentNum = QStringLiteral("56");
        auto* cell = new TLExploreViewCell(os::Rect(x, 10, kCellWidth, 146));
        cell->exploreCellData(record, TLExploreViewCell::CourseColumn, true);
        canvas->addSubview(cell);
        x += kCellWidth + 10;
    }
    return gallery::of(canvas);
});

// The cell is 162 high, not 146 like the course cells, so this canvas is 182 high to keep 10 above
// and below.
const bool classroomCellRegistered = gallery::add(QStringLiteral("explore/classroom-cell"), [] {
    auto* canvas = gallery::canvas(kCellWidth + 20, 182);
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->title = QStringLiteral("基金从业冲刺班");
    classroom->price = QStringLiteral("399.00");
    classroom->studentNum = QStringLiteral("32");
    auto* cell = new V9TLExploreViewClassroomCell(os::Rect(10, 10, kCellWidth, 162));
    cell->exploreCellData(classroom);
    canvas->addSubview(cell);
    return gallery::of(canvas);
});

// The height follows from the width: on a screen 375 wide it is (375 - 70) * 0.5 + 55 = 207.5.
const bool gridRegistered = gallery::add(QStringLiteral("explore/category-grid"), [] {
    const double width = os::Screen::main().bounds().width();
    return gallery::of(new TLCClassifyView(os::Rect(0, 0, width, (width - 70) * 0.5 + 55)));
});

const bool headerRegistered = gallery::add(QStringLiteral("explore/column-header"), [] {
    auto* header = new TLExploreHeaderView(os::Rect(0, 0, os::Screen::main().bounds().width(), 50));
    header->setHeaderTitleString(QStringLiteral("热门课程"));
    return gallery::of(header);
});

}  // namespace
