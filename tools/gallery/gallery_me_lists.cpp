/*
 * Registers pictures of the profile header and of the favourite course rows. Model objects are
 * filled by hand, given to the cells and stacked on a canvas whose height is computed from the
 * rows, with no table or controller involved. The cells therefore get their frames, and the course
 * rows their layout pass, from the builders themselves.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Me/TLFavoritedCourseCell.h"
#include "Controllers/Me/TLUserInfoCell.h"
#include "Models/TLCourseInfoData.h"
#include "Models/TLUserData.h"
#include "Models/V9TLCourseData.h"

namespace {

// The header of a teacher, and of nobody logged in.
const bool userHeaderRegistered = gallery::add(QStringLiteral("me/user-header"), [] {
    // Two headers of 120 with a gap of 10 between them make 250.
    os::View* canvas = gallery::canvas(375, 250);
    auto* teacher = new TLUserInfoCell(os::Rect(0, 0, 375, 120));
    auto user = std::make_shared<TLUserData>();
    user->nickname = QStringLiteral("张小北");
    user->roles = {QStringLiteral("ROLE_TEACHER"), QStringLiteral("ROLE_USER")};
    teacher->setUserData(user);
    canvas->addSubview(teacher);
    // No user is set on this one, so it shows the header's state without data.
    auto* nobody = new TLUserInfoCell(os::Rect(0, 130, 375, 120));
    canvas->addSubview(nobody);
    return gallery::of(canvas);
});

// A live and a plain favourite of the first generation, a plain one of the second.
const bool favouriteRowsRegistered = gallery::add(QStringLiteral("me/favourite-rows"), [] {
    const double height = TLFavoritedCourseCellBase::kRowHeight;
    os::View* canvas = gallery::canvas(375, 3 * height);
    auto live = std::make_shared<TLCourseInfoData>();
    live->title = QStringLiteral("Excel 数据分析 · 直播");
    live->type = QStringLiteral("live");
    live->studentNum = QStringLiteral("56");
    auto plain = std::make_shared<TLCourseInfoData>();
    plain->title = QStringLiteral("摄影入门 · 基础班");
    plain->type = QStringLiteral("normal");
    plain->studentNum = QStringLiteral("128");
    auto older = std::make_shared<V9TLCourseData>();
    older->title = QStringLiteral("写作训练营");
    older->type = QStringLiteral("normal");
    older->studentNum = QStringLiteral("0");
    for (int i = 0; i < 3; ++i) {
        os::TableViewCell* cell = nullptr;
        // The two cell classes take different model types, so each is filled through its own type
        // before it is handled as a plain table cell: rows 0 and 1 are first generation, row 2
        // second.
        if (i < 2) {
            auto* first = new TLFavoritedCourseCell;
            first->setFavoritedCourseData(i == 0 ? live : plain);
            cell = first;
        } else {
            auto* second = new V9TLFavoritedCourseCell;
            second->setFavoritedCourseData(older);
            cell = second;
        }
        // A table would size its cells; here row i is put at i times the row height, which fills
        // the canvas exactly.
        cell->setFrame(os::Rect(0, i * height, 375, height));
        canvas->addSubview(cell);
        // Laid out after the frame is set, so the contents are placed for the full width of 375.
        cell->layoutIfNeeded();
    }
    return gallery::of(canvas);
});

}  // namespace
