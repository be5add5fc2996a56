/*
 * Fills the discovery columns from two sources in turn, the data cache and then the school's
 * replies. A refresh enters at requestColumns, which fills the content hashes and sets
 * m_categories, then asks for the columns and, once that reply came, for each column's contents.
 * The lists are kept per column title, apart for courses and classrooms, and a category's type
 * decides which hash is read. Each stored reply is cached and followed by reloadColumns; the
 * column overrides then read the new state by index. Taps on items and banners end in a
 * V9TLCourseViewController that gets a record with just an identifier.
 */
#include "Controllers/Explore/V9TLExploreViewController.h"

#include "Controllers/Explore/TLExploreSupport.h"
#include "Controllers/Explore/TLExploreViewCell.h"
#include "Controllers/Explore/TLExploreViewClassroomCell.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLCourseData.h"
#include "Models/TLSiteData.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarItem.h"

namespace {

const QString kV9CourseIdentifier = QStringLiteral("V9TLExploreViewCell");
const QString kV9ClassroomIdentifier = QStringLiteral("V9TLExploreViewClassroomCell");

// Plain and live courses share one request and one hash, m_courseContents; they differ only in the
// cell they get.
bool isCourseType(const QString& type) { return type == tl_explore::kCourseType || type == tl_explore::kLiveType; }

// A live cell is never handed to another record: each has its own identifier.
QString liveCellIdentifier(const os::IndexPath& indexPath) {
    // Section 1, item 4 gives "V9TLExploreViewCell_live_1_4".
    return QStringLiteral("V9TLExploreViewCell_live_%1_%2").arg(indexPath.section).arg(indexPath.item());
}

}  // namespace

// Without site data the page title is empty.
V9TLExploreViewController::V9TLExploreViewController() : TLExplorePage({kBannerIdentifier}) {
    const auto& site = TLConfig::sharedConfig()->siteData();
    setTitle(site ? site->name : QString());
    // The tab keeps its own title under the school's.
    tabBarItem()->setTitle(tr("课程"));
}

void V9TLExploreViewController::setCategories(CategoryList categories) {
    m_categories = std::move(categories);
    reloadColumns();
}

// Runs on each refresh, so the cached state is put in again before the new request goes out. A
// title that the cache does not hold keeps the list it has in memory.
void V9TLExploreViewController::requestColumns() {
    TLDataCache* cache = TLDataCache::sharedCache();
    QPointer<V9TLExploreViewController> self(this);
    const QVariantMap contents = cache->cachedDataWithKey(kCategoriesContentCacheKey).toMap();
    CategoryList cached = tl_explore::listFromArchive<TLECategoryData>(cache->cachedDataWithKey(kCategoriesCacheKey));
    for (const auto& category : cached) {
        if (isCourseType(category->type) && contents.contains(category->title))
            m_courseContents.insert(category->title,
                                    tl_explore::listFromArchive<V9TLCourseData>(contents.value(category->title)));
        else if (category->type == tl_explore::kClassroomType && contents.contains(category->title))
            m_classroomContents.insert(category->title,
                                       tl_explore::listFromArchive<V9TLClassroomData>(contents.value(category->title)));
    }
    // Comes after the loop because the move gives the list away, and because the reload should
    // already find the contents just filled in.
    setCategories(std::move(cached));

    TLECategoryData::requestCategoryDataWithCallback(
        [self](std::optional<CategoryList> categories, quint64, std::optional<os::Error>) {
            // The page may be gone when the reply comes; the QPointer is null then.
            if (!self)
                return;
            if (categories && !categories->isEmpty()) {
                // Archived before the move below, which takes the list out of the reply.
                TLDataCache::sharedCache()->cacheData(tl_explore::archivedList(*categories), kCategoriesCacheKey,
                                                      [] {});
                self->setCategories(std::move(*categories));
            }
            // Runs after a failed or empty reply too, so the columns from the cache still get
            // fresh contents.
            self->requestContentsOfColumns();
            // The refresh ends with the columns' reply; it does not wait for the contents, which
            // reload the columns as they arrive.
            self->endRefreshing();
        });
}
// Sends one request per course, live or classroom column; other types get none. The replies may
// come in any order, since each one carries the title it belongs to.
void V9TLExploreViewController::requestContentsOfColumns() {
    QPointer<V9TLExploreViewController> self(this);
    for (const auto& category : m_categories) {
        QVariantMap params{{QStringLiteral("orderType"), category->orderType},
                           {QStringLiteral("categoryId"), category->categoryId},
                           {QStringLiteral("showCount"), category->showCount}};
        // Copied for the callbacks, as m_categories may have been replaced by the time a reply
        // comes. As the title is the key, columns of one kind need different titles to keep
        // separate lists.
        const QString title = category->title;
        if (isCourseType(category->type)) {
            // Only the course request takes the type, which tells live courses from plain ones.
            params.insert(QStringLiteral("type"), category->type);
            V9TLCourseData::requestExploreCoursesWithParams(
                params, [self, title](std::optional<CourseList> courses, quint64, std::optional<os::Error>) {
                    if (!self || !courses || courses->isEmpty())
                        return;
                    self->m_courseContents.insert(title, std::move(*courses));
                    self->cacheContents();
                    self->reloadColumns();
                });
        } else if (category->type == tl_explore::kClassroomType) {
            V9TLClassroomData::requestExploreClassroomDataWithParams(
                params, [self, title](std::optional<ClassroomList> classrooms, quint64, std::optional<os::Error>) {
                    if (!self || !classrooms || classrooms->isEmpty())
                        return;
                    self->m_classroomContents.insert(title, std::move(*classrooms));
                    self->cacheContents();
                    self->reloadColumns();
                });
        }
    }
}

// One cache entry holds the lists of all columns, so both hashes are written whole even when a
// single column changed.
void V9TLExploreViewController::cacheContents() const {
    QVariantMap contents;
    for (auto it = m_courseContents.cbegin(); it != m_courseContents.cend(); ++it)
        contents.insert(it.key(), tl_explore::archivedList(it.value()));
    for (auto it = m_classroomContents.cbegin(); it != m_classroomContents.cend(); ++it)
        contents.insert(it.key(), tl_explore::archivedList(it.value()));
    TLDataCache::sharedCache()->cacheData(contents, kCategoriesContentCacheKey, [] {});
}

// The record's type picks the page's constructor: a classroom target opens the classroom page, and
// every other kind opens a course page.
void V9TLExploreViewController::openBannerPage(const tl_explore::BannerTarget& target) {
    if (target.kind == tl_explore::BannerTarget::Classroom) {
        auto classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = target.identifier;
        push(new V9TLCourseViewController(classroom));
        return;
    }
    // This generation's schools know courses only.
    auto course = std::make_shared<TLCourseData>();
    course->courseId = target.identifier;
    push(new V9TLCourseViewController(course));
}

// ---- The discovery columns ------------------------------------------------------

void V9TLExploreViewController::registerColumnCells(os::CollectionView* collectionView) {
    collectionView->registerClass<V9TLExploreViewCell>(kV9CourseIdentifier);
    collectionView->registerClass<V9TLExploreViewClassroomCell>(kV9ClassroomIdentifier);
}

// The index must lie within m_categories. An empty entry gives no column.
std::optional<TLExplorePage::Column> V9TLExploreViewController::columnAt(int index) const {
    const auto& category = m_categories.at(index);
    if (!category)
        return std::nullopt;
    return Column{category->type, category->title, category->categoryId, category->orderType};
}

// A column whose contents have not arrived counts 0, because value() gives an empty list for an
// unknown title.
int V9TLExploreViewController::numberOfItemsInColumn(int index) const {
    const auto& category = m_categories.at(index);
    if (isCourseType(category->type))
        return int(m_courseContents.value(category->title).size());
    if (category->type == tl_explore::kClassroomType)
        return int(m_classroomContents.value(category->title).size());
    return 0;
}

// The item must be below the count from numberOfItemsInColumn, since at() does not accept an index
// past the end.
os::CollectionViewCell* V9TLExploreViewController::cellForColumnItem(os::CollectionView* collectionView,
                                                                     const os::IndexPath& indexPath, int column) {
    const auto& category = m_categories.at(column);
    if (category->type == tl_explore::kClassroomType) {
        auto* cell = static_cast<V9TLExploreViewClassroomCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(kV9ClassroomIdentifier, indexPath));
        cell->exploreCellData(m_classroomContents.value(category->title).at(indexPath.item()));
        return cell;
    }
    // Only course and live columns get here: classrooms returned above, and other types have no
    // items.
    const auto course = m_courseContents.value(category->title).at(indexPath.item());
    if (category->type == tl_explore::kLiveType) {
        const QString identifier = liveCellIdentifier(indexPath);
        // Each position is registered once, before its first dequeue; the set outlives reloads, so
        // a later pass goes straight to the dequeue.
        if (!m_liveCellIdentifiers.contains(identifier)) {
            collectionView->registerClass<V9TLExploreViewCell>(identifier);
            m_liveCellIdentifiers.insert(identifier);
        }
        auto* cell = static_cast<V9TLExploreViewCell*>(
            collectionView->dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
        cell->exploreCellData(course, V9TLExploreViewCell::LiveColumn, shouldShowStudentNum());
        cell->checkLiveCourseLivingLesson(course);
        return cell;
    }
    auto* cell = static_cast<V9TLExploreViewCell*>(
        collectionView->dequeueReusableCellWithReuseIdentifier(kV9CourseIdentifier, indexPath));
    cell->exploreCellData(course, V9TLExploreViewCell::CourseColumn, shouldShowStudentNum());
    return cell;
}

void V9TLExploreViewController::didSelectColumnItem(int column, int item) {
    const auto& category = m_categories.at(column);
    if (category->type == tl_explore::kClassroomType) {
        const ClassroomList classrooms = m_classroomContents.value(category->title);
        // An item past the end of the current list, or an empty record, opens nothing.
        if (item >= classrooms.size() || !classrooms.at(item))
            return;
        auto classroom = std::make_shared<V9TLClassroomData>();
        classroom->classroomIdentifier = classrooms.at(item)->classroomIdentifier;
        push(new V9TLCourseViewController(classroom));
        return;
    }
    const CourseList courses = m_courseContents.value(category->title);
    if (item >= courses.size() || !courses.at(item))
        return;
    // The page takes a TLCourseData as well, so the identifier is carried over into a new record
    // and the list's own record is not handed out.
    auto course = std::make_shared<TLCourseData>();
    course->courseId = courses.at(item)->courseId;
    push(new V9TLCourseViewController(course));
}
