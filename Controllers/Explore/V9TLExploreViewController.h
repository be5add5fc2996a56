#pragma once

#include "Controllers/Explore/TLExplorePage.h"
#include "Models/TLECategoryData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// The second generation's explore page (tab 0): the poster carousel and the
// school's discovery columns, each filled with the column's courses, live
// courses or classrooms. It shows the cached columns and contents first and
// replaces them by non-empty replies.
class V9TLExploreViewController : public TLExplorePage {
    Q_OBJECT
public:
    using CategoryList = QList<std::shared_ptr<TLECategoryData>>;
    using CourseList = QList<std::shared_ptr<V9TLCourseData>>;
    using ClassroomList = QList<std::shared_ptr<V9TLClassroomData>>;

    // Data cache keys: the columns, and their contents keyed by column title.
    static inline const QString kCategoriesCacheKey = QStringLiteral("categoriesDataCache");
    static inline const QString kCategoriesContentCacheKey = QStringLiteral("categoriesContentDataCache");

    V9TLExploreViewController();

    const CategoryList& categories() const { return m_categories; }
    // The contents shown for a column title.
    CourseList coursesOfColumn(const QString& title) const { return m_courseContents.value(title); }
    ClassroomList classroomsOfColumn(const QString& title) const { return m_classroomContents.value(title); }

    // Shows the cached banners and columns and asks for fresh ones and for
    // each column's contents; run when the view loads and by pull-to-refresh.
    void requestExploreData() { requestPageData(); }

private:
    void setCategories(CategoryList categories);
    void requestContentsOfColumns();
    void cacheContents() const;

    void registerColumnCells(os::CollectionView* collectionView) override;
    void requestColumns() override;
    int numberOfColumns() const override { return int(m_categories.size()); }
    std::optional<Column> columnAt(int index) const override;
    int numberOfItemsInColumn(int index) const override;
    os::CollectionViewCell* cellForColumnItem(os::CollectionView* collectionView, const os::IndexPath& indexPath,
                                              int column) override;
    void didSelectColumnItem(int column, int item) override;
    void openBannerPage(const tl_explore::BannerTarget& target) override;

    CategoryList m_categories;
    QHash<QString, CourseList> m_courseContents;
    QHash<QString, ClassroomList> m_classroomContents;
    QSet<QString> m_liveCellIdentifiers;
};
