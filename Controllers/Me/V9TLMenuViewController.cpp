/*
 * Gives the base tab controller the second generation's title, page list and button spacing. All
 * three travel in one Generation value passed to the base constructor. The page list is a function
 * of the user and the scroll report, so the pages are made when that function is called, not when
 * the tab is constructed, and each of them is handed the same report.
 */
#include "Controllers/Me/V9TLMenuViewController.h"

#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Controllers/Me/V9TLMyCoursesViewController.h"
#include "Models/TLUserData.h"

namespace {

V9TLMyCoursesViewController* studyPage(const TLMenuViewController::ScrollReport& report) {
    auto* page = new V9TLMyCoursesViewController;
    // This page reports its offset as well, while the tab's report takes only the flag.
    page->setScrollToTopOffset([report](bool up, os::Point) { report(up); });
    return page;
}

bool isTeacher(const std::shared_ptr<TLUserData>& user) {
    return user && user->roles.contains(QStringLiteral("ROLE_TEACHER"));
}

TLMenuViewController::Generation secondGeneration() {
    TLMenuViewController::Generation generation;
    generation.title = QStringLiteral("我");
    generation.makePages = [](const std::shared_ptr<TLUserData>& user, const TLMenuViewController::ScrollReport& report) {
        QList<TLMenuViewController::Page> pages;
        if (isTeacher(user)) {
            V9TLMyCoursesViewController* teaching = studyPage(report);
            teaching->setTeacherId(user->userIdentifier);
            pages.append({teaching, QStringLiteral("教学"), QStringLiteral("i_study")});
        }
        pages.append({studyPage(report), QStringLiteral("学习"), QStringLiteral("i_study")});
        auto* favourites = new V9TLMyCollectionsViewController;
        favourites->setScrollToTopOffset([report](bool up) { report(up); });
        pages.append({favourites, QStringLiteral("收藏"), QStringLiteral("i_collection")});
        // With no questions page to show, the tab is left out, so a teacher can also end up with
        // three pages.
        if (os::ViewController* questions = ThreadRoutes::myQuestionsPage(false, report))
            pages.append({questions, QStringLiteral("问答"), QStringLiteral("i_Q&A")});
        return pages;
    };
    // The teacher's four buttons keep the school app's own spacing.
    generation.buttonSpacing = [](int pageCount, double width) {
        // At width 375 four pages give (375 - 235) * 0.25 = 35, and three give (375 - 165) * 0.5 =
        // 105.
        return pageCount > 3 ? (width - 175 - 60) * 0.25 : (width - 105 - 60) * 0.5;
    };
    return generation;
}

}  // namespace

V9TLMenuViewController::V9TLMenuViewController() : TLMenuViewController(secondGeneration()) {}
