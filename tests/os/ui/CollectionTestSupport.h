/*
 * Gives collection view tests a data source and delegate, simple cells and titles, and a fixture
 * that ties them together. A test fills the source's items, makes the layout and view itself,
 * registers the view classes under the ids below, then calls attach, which connects the source and
 * lays out at once. The source dequeues cells, sets their texts and records what it was asked, and
 * the test reads those records afterwards.
 */
#pragma once

#include "os/ui/Animation.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/Label.h"
#include "tests/support/ManualClockScope.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace collectiontest {

using os::CollectionView;
using os::CollectionViewCell;
using os::IndexPath;

inline const QString kCellId = QStringLiteral("Cell");
inline const QString kHeaderId = QStringLiteral("Header");
inline const QString kFooterId = QStringLiteral("Footer");

// A cell with a label; counts how many were made and reused.
class TextCell : public CollectionViewCell {
public:
    TextCell() {
        label = new os::Label;
        contentView()->addSubview(label);
        ++made;
    }
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        // A reused cell must not keep the text of its former item until the source sets a new one.
        label->setText({});
        ++reused;
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        label->setFrame({{0, 0}, size()});
    }
    os::Label* label = nullptr;
    // Static, so shared by all cells and not reset here: a test has to zero the counters or
    // compare with values noted at its start.
    static inline int made = 0;
    static inline int reused = 0;
};

class TitleView : public os::CollectionReusableView {
public:
    QString title;
};

// Items are texts per section; every delegate call is logged.
class FakeSource : public os::CollectionViewDataSource, public os::CollectionViewDelegateFlowLayout {
public:
    // One section without items, not zero sections, until a test changes it.
    std::vector<QStringList> items{QStringList()};
    // Entries have the form "call section.item", such as "didSelect 0.2". Cell requests and
    // display calls are not in it; they go to cellRequests and the two counters.
    QStringList log;
    std::vector<IndexPath> cellRequests;
    std::map<IndexPath, os::Size> sizes;
    bool headers = false;
    bool footers = false;
    // The one path for which shouldSelect answers false; unset, every selection is allowed.
    std::optional<IndexPath> refuseSelection;
    // The source itself calls setSelected(true) on the cell for this path while handing it out.
    std::optional<IndexPath> markSelected;
    int displayed = 0;
    int endedDisplay = 0;

    int numberOfSectionsInCollectionView(CollectionView*) override { return int(items.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return int(items[size_t(section)].size()); }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& path) override {
        cellRequests.push_back(path);
        // The cast is unchecked, so TextCell must be the class registered for kCellId, and
        // likewise TitleView for the header and footer ids.
        auto* cell = static_cast<TextCell*>(view->dequeueReusableCellWithReuseIdentifier(kCellId, path));
        cell->label->setText(items[size_t(path.section)][path.item()]);
        if (markSelected && *markSelected == path)
            cell->setSelected(true);
        return cell;
    }
    os::CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView* view, const QString& kind,
                                                                  const IndexPath& path) override {
        // Any kind other than the header kind is handled as a footer.
        const bool header = kind == os::kCollectionElementKindSectionHeader;
        if ((header && !headers) || (!header && !footers))
            return nullptr;
        auto* v = static_cast<TitleView*>(
            view->dequeueReusableSupplementaryViewOfKind(kind, header ? kHeaderId : kFooterId, path));
        v->title = QStringLiteral("%1 %2").arg(header ? "header" : "footer").arg(path.section);
        return v;
    }

    std::optional<os::Size> sizeForItemAtIndexPath(CollectionView*, os::CollectionViewLayout*,
                                                   const IndexPath& path) override {
        if (auto it = sizes.find(path); it != sizes.end())
            return it->second;
        return std::nullopt;
    }
    bool shouldHighlightItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("shouldHighlight %1.%2").arg(path.section).arg(path.item());
        return true;
    }
    void didHighlightItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("didHighlight %1.%2").arg(path.section).arg(path.item());
    }
    void didUnhighlightItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("didUnhighlight %1.%2").arg(path.section).arg(path.item());
    }
    bool shouldSelectItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("shouldSelect %1.%2").arg(path.section).arg(path.item());
        return !(refuseSelection && *refuseSelection == path);
    }
    void didSelectItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("didSelect %1.%2").arg(path.section).arg(path.item());
    }
    bool shouldDeselectItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("shouldDeselect %1.%2").arg(path.section).arg(path.item());
        return true;
    }
    void didDeselectItemAtIndexPath(CollectionView*, const IndexPath& path) override {
        log << QStringLiteral("didDeselect %1.%2").arg(path.section).arg(path.item());
    }
    void willDisplayCell(CollectionView*, CollectionViewCell*, const IndexPath&) override { ++displayed; }
    void didEndDisplayingCell(CollectionView*, CollectionViewCell*, const IndexPath&) override { ++endedDisplay; }
};

// Counts from 0: numbered(2) gives "Item 0" and "Item 1", and a count of 0 gives an empty list.
inline QStringList numbered(int count, const QString& prefix = QStringLiteral("Item")) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1 %2").arg(prefix).arg(i);
    return list;
}

// A screen-sized root for a collection view over a flow layout that the
// test makes; manual time, no animations, the fake as data source and
// delegate.
class CollectionFixture : public ::testing::Test {
protected:
    void SetUp() override { root = std::make_unique<os::View>(os::Rect(0, 0, 375, 667)); }
    // The test must have set view before this call, as it starts out null. The source is connected
    // before the layout pass so that the pass can ask it for counts and cells.
    void attach() {
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->layoutIfNeeded();
    }

    // Members are destroyed from last to first, so the root, with the views added to it, goes
    // before the source they point at, and the clock and animation scopes outlast both. Keep this
    // order.
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    FakeSource source;
    std::unique_ptr<os::View> root;
    CollectionView* view = nullptr;
    os::CollectionViewFlowLayout* layout = nullptr;
};

}  // namespace collectiontest
