#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// What both explore pages share: cached lists, column geometry, the "more"
// addresses and the pages a banner opens.

class TLCProjectData;

namespace os {
class NavigationController;
class ScrollView;
class View;
class ViewController;
}  // namespace os

namespace tl_explore {

// Column types.
inline const QString kCourseType = QStringLiteral("course");
inline const QString kLiveType = QStringLiteral("live");
inline const QString kClassroomType = QStringLiteral("classroom");

// The explore tab item's images keep their own colours.
os::Image untintedImage(const QString& name);

// Pushes `page` animated with the tab bar hidden while it shows (deleted
// when there is no navigation controller).
void pushHidingTabBar(os::NavigationController* navigation, os::ViewController* page);
// A school web page at `address`, pushed as above (nothing without a route).
void pushWebPage(os::NavigationController* navigation, const QString& address);

// The course page's tabs tell it how their list moves: NO when the finger
// drags down and the list is pulled to -45 or beyond, YES when the finger
// does not drag down and the list has scrolled up (nothing without a block).
void reportScrollToTop(os::ScrollView* scrollView, os::View* pageView, const std::function<void(bool)>& block);
// Opens plan `row` of `plans` in a new course page, pushed animated; its
// siblings are the other plans with `current` (when present) at the end.
void pushSiblingPlan(os::NavigationController* navigation, const QList<std::shared_ptr<TLCProjectData>>& plans,
                     int row, const std::shared_ptr<TLCProjectData>& current);
// The header above a list of sibling plans: "相关学习计划" at (15, 25), 15
// points high, in `fontName` at 15 points, in a screen-wide view `height` high.
os::View* relatedPlansHeader(double height, const QString& fontName);

// A list of records as the data cache keeps it, and back (elements that are
// not records of T are skipped; no value gives an empty list).
template <class T>
QVariant archivedList(const QList<std::shared_ptr<T>>& models) {
    QVariantList archived;
    for (const auto& model : models)
        archived.append(T::archivedValue(model));
    return archived;
}
template <class T>
QList<std::shared_ptr<T>> listFromArchive(const QVariant& cached) {
    QList<std::shared_ptr<T>> models;
    for (const QVariant& element : cached.toList()) {
        if (auto model = T::fromArchivedValue(element))
            models.append(std::move(model));
    }
    return models;
}

// The course settings' "show student count" flag: a text read as yes or no
// (leading blanks and zeros skipped, then "Y", "y", "T", "t" or a digit 1-9
// is yes; anything else, absent or empty, no).
bool textIsYes(const QString& text);
// The school's course settings ask to show student counts.
bool shouldShowStudentNumSetting();

// The size of a column item: two a row on a phone, three on a tablet; the
// width truncated to whole points, the height in integer arithmetic.
os::Size columnItemSize(double viewWidth, bool tablet, bool classroomColumn);

// The school's list page of a column ("course", "live", "classroom"); any
// other type gives the school's API base address itself.
QString columnMoreAddress(const QString& type, const QString& categoryId, const QString& orderType,
                          bool shouldShowStudentNum);
// A column's "more" button: counted as "find_moreButton", then its list page
// pushed as a web page.
void openColumnMore(os::NavigationController* navigation, const QString& type, const QString& categoryId,
                    const QString& orderType, bool shouldShowStudentNum);

// The pages' section spacing: the fixed sections at the top (carousel,
// category grid) sit flush; a column is inset 15 points at the sides, keeps
// 15 points between rows and has a 50-point header.
os::EdgeInsets sectionInset(bool fixedSection);
double sectionLineSpacing(bool fixedSection);
double sectionHeaderHeight(bool fixedSection);
// The school's search page.
QString searchAddress(bool shouldShowStudentNum);

// What a banner's tap opens.
struct BannerTarget {
    enum Kind { Nothing, Course, CourseSet, Classroom, WebPage };
    Kind kind = Nothing;
    QString identifier;  // Course, CourseSet, Classroom: empty when the address names none
    QString address;     // WebPage
    friend bool operator==(const BannerTarget&, const BannerTarget&) = default;
};
// "course": the course `params`; "webview": `params` as an address ("http://"
// put in front when it has no http(s) scheme) whose path names a course set,
// a course or a classroom by its first numeric component, else a web page;
// any other action: nothing.
BannerTarget bannerTarget(const QString& action, const QString& params);
// Counts a tap on poster `index` with the banner's action ("find_topPoster").
void countBannerTap(int index, const QString& action);

}  // namespace tl_explore
