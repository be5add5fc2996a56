/*
 * Shows a collection view as a grid with section headers and as a strip that scrolls sideways.
 * Each entry fills a GallerySource with texts, makes a view with its own flow layout and passes
 * both to build(), which registers the cell classes, connects the source and runs the first
 * layout. Selecting and scrolling come after that. Ownership is turned round here: the source is
 * the Built's owner and takes the view with it when it is destroyed.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace {

using os::CollectionView;
using os::IndexPath;

// A tile with a caption; orange while selected.
class TileCell : public os::CollectionViewCell {
public:
    TileCell() {
        setBackgroundColor(os::rgb(246, 246, 246));
        setCornerRadius(6);
        setMasksToBounds(true);
        // Handed to the base class as the background for the selected state, so this class needs
        // no selection code of its own.
        auto* selected = new os::View;
        selected->setBackgroundColor(os::rgb(255, 114, 0));
        setSelectedBackgroundView(selected);
        label = new os::Label;
        label->setFont(os::systemFont(13));
        label->setTextColor(os::rgb(43, 51, 59));
        label->setTextAlignment(os::TextAlignment::Center);
        contentView()->addSubview(label);
    }
    // The base class goes first so that contentView() has its final size when the label copies it.
    void layoutSubviews() override {
        os::CollectionViewCell::layoutSubviews();
        label->setFrame(contentView()->bounds());
    }
    os::Label* label = nullptr;
};

// A section header: grey text on a pale strip, with a label that fills it except for the margins.
class SectionTitle : public os::CollectionReusableView {
public:
    SectionTitle() {
        setBackgroundColor(os::rgb(249, 249, 249));
        label = new os::Label;
        label->setFont(os::systemFont(14));
        label->setTextColor(os::rgb(113, 119, 125));
        addSubview(label);
    }
    // Keeps 12 points free at the left and right: a header 375 wide gets a label 351 wide.
    void layoutSubviews() override { label->setFrame(bounds().inset({0, 12, 0, 12})); }
    os::Label* label = nullptr;
};

// Owns the texts beside the view; the view goes with it.
class GallerySource : public QObject, public os::CollectionViewDataSource, public os::CollectionViewDelegate {
public:
    // The outer index is the section, the inner one the item. `headers` runs parallel to it but
    // may be shorter.
    std::vector<QStringList> sections;
    QStringList headers;

    int numberOfSectionsInCollectionView(CollectionView*) override { return int(sections.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return int(sections[size_t(section)].size()); }
    os::CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& path) override {
        // The cast relies on build() having registered TileCell under "tile". A reused cell still
        // carries its former text, so the text is set on each call.
        auto* cell = static_cast<TileCell*>(view->dequeueReusableCellWithReuseIdentifier(QStringLiteral("tile"), path));
        cell->label->setText(sections[size_t(path.section)][path.item()]);
        return cell;
    }
    os::CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView* view, const QString& kind,
                                                                  const IndexPath& path) override {
        // value() gives an empty string past the end of the list, so a source without headers,
        // like the strip's, ends here with no view.
        if (kind != os::kCollectionElementKindSectionHeader || headers.value(path.section).isEmpty())
            return nullptr;
        auto* header = static_cast<SectionTitle*>(
            view->dequeueReusableSupplementaryViewOfKind(kind, QStringLiteral("title"), path));
        header->label->setText(headers.value(path.section));
        return header;
    }
};

// Takes over the source, which should hold its texts already because the layout below reads them.
// The caller may go on using `view` for as long as it keeps the returned Built.
gallery::Built build(std::unique_ptr<GallerySource> source, CollectionView* view) {
    // Both classes have to be registered before the layout, which makes the source dequeue cells
    // by these identifiers.
    view->registerClass<TileCell>(QStringLiteral("tile"));
    view->registerClassForSupplementaryViewOfKind<SectionTitle>(os::kCollectionElementKindSectionHeader,
                                                                QStringLiteral("title"));
    view->setDataSource(source.get());
    view->setDelegate(source.get());
    view->layoutIfNeeded();
    gallery::Built built;
    built.view = view;
    // The view is not a child of the source, so this connection is what frees it along with its
    // owner.
    QObject::connect(source.get(), &QObject::destroyed, [view] { delete view; });
    // Moved last, because source.get() is null from here on.
    built.owner = std::move(source);
    return built;
}

// Repeats `base` in turn until there are `count` texts: two names and a count of 3 give the first,
// the second and the first again. `base` must not be empty when `count` is above 0, as its size is
// the divisor.
QStringList names(const QStringList& base, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << base[i % base.size()];
    return list;
}

const bool gridRegistered = gallery::add(QStringLiteral("collection/grid-with-headers"), [] {
    auto source = std::make_unique<GallerySource>();
    source->headers = {QStringLiteral("热门分类"), QStringLiteral("全部分类")};
    source->sections = {
        names({"语文", "数学", "英语", "物理"}, 4),
        names({"化学", "生物", "历史", "地理", "政治", "音乐", "美术"}, 7),
    };
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setItemSize({80, 60});
    layout->setSectionInset({10, 10, 10, 10});
    layout->setHeaderReferenceSize({0, 32});
    auto* view = new CollectionView(os::Rect(0, 0, 375, 330), std::move(layout));
    view->setBackgroundColor(os::white());
    auto built = build(std::move(source), view);
    // Picks the third item of the second section, 历史, without animation so that the snapshot shows
    // the finished state.
    view->selectItemAtIndexPath(IndexPath::forItem(2, 1), false, os::CollectionViewScrollPosition::None);
    return built;
});

const bool stripRegistered = gallery::add(QStringLiteral("collection/horizontal-strip"), [] {
    auto source = std::make_unique<GallerySource>();
    source->sections = {names({"第一课", "第二课", "第三课", "第四课", "第五课", "第六课"}, 6)};
    auto layout = std::make_unique<os::CollectionViewFlowLayout>();
    layout->setScrollDirection(os::CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({110, 70});
    layout->setMinimumLineSpacing(8);
    layout->setSectionInset({10, 10, 10, 10});
    // The height of 90 is one item of 70 plus the insets of 10 above and below, which leaves room
    // for a single row.
    auto* view = new CollectionView(os::Rect(0, 0, 375, 90), std::move(layout));
    view->setBackgroundColor(os::white());
    auto built = build(std::move(source), view);
    // Item 2 starts at 10 + 2 * (110 + 8) = 246. The content is 720 wide and can scroll by 345, so
    // the item can reach the left edge.
    view->scrollToItemAtIndexPath(IndexPath::forItem(2, 0), os::CollectionViewScrollPosition::Left, false);
    // Scrolling changes which items are visible, so their cells need another layout before the
    // snapshot.
    view->layoutIfNeeded();
    return built;
});

}  // namespace
