#pragma once

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A list of equal rows shown either by a table or by a collection view, so
// that the components riding on lists are tested on both the same way.
namespace rowlist {

enum class Kind { Table, Collection };

inline std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::Table ? "Table" : "Collection";
}

constexpr double kRowHeight = 44;
constexpr double kListWidth = 375;
constexpr double kListHeight = 600;

// The list fills the top of a root view at (0, 0), so points in the root
// are points on the screen; the root owns the list.
class RowList : public os::TableViewDataSource, public os::CollectionViewDataSource {
public:
    RowList(Kind kind, int rows) : m_rows(rows) {
        root = std::make_unique<os::View>(os::Rect(0, 0, kListWidth, 667));
        const os::Rect frame(0, 0, kListWidth, kListHeight);
        if (kind == Kind::Table) {
            auto* table = new os::TableView(frame);
            table->setRowHeight(kRowHeight);
            table->registerClass<os::TableViewCell>(kId);
            table->setDataSource(this);
            view = table;
        } else {
            auto layout = std::make_unique<os::CollectionViewFlowLayout>();
            layout->setItemSize({kListWidth, kRowHeight});
            layout->setMinimumLineSpacing(0);
            layout->setMinimumInteritemSpacing(0);
            auto* collection = new os::CollectionView(frame, std::move(layout));
            collection->registerClass<os::CollectionViewCell>(kId);
            collection->setDataSource(this);
            view = collection;
        }
        root->addSubview(view);
        view->layoutIfNeeded();
    }

    int rows() const { return m_rows; }
    // Changes the row count and reloads, as a screen does after a reply.
    void setRows(int rows) {
        m_rows = rows;
        if (auto* table = qobject_cast<os::TableView*>(view))
            table->reloadData();
        else
            static_cast<os::CollectionView*>(view)->reloadData();
        view->layoutIfNeeded();
    }
    double bottomOffset() const { return view->maximumContentOffset().y; }

    int numberOfRowsInSection(os::TableView*, int) override { return m_rows; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& path) override {
        return table->dequeueReusableCellWithIdentifier(kId, path);
    }
    int numberOfItemsInSection(os::CollectionView*, int) override { return m_rows; }
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collection, const os::IndexPath& path) override {
        return collection->dequeueReusableCellWithReuseIdentifier(kId, path);
    }

    std::unique_ptr<os::View> root;
    os::ScrollView* view = nullptr;

private:
    inline static const QString kId = QStringLiteral("Row");
    int m_rows;
};

}  // namespace rowlist
