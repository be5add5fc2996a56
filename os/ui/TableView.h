#pragma once

#include "os/ui/IndexPath.h"
#include "os/ui/IndexPathUpdates.h"
#include "os/ui/ReusePool.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/TableViewGeometry.h"
#include "os/ui/TouchSelection.h"
#include "os/ui/VisibleCells.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace os {

class Label;
class TableView;
class TableViewSectionIndex;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewCellSeparatorStyle { None, SingleLine };

// A button shown when a row is swiped to the left (rightmost first).
struct TableViewRowAction {
    enum class Style { Default, Destructive, Normal };
    using Handler = std::function<void(const TableViewRowAction&, const IndexPath&)>;

    Style style = Style::Default;
    QString title;
    // Invalid: red for Default and Destructive, grey for Normal.
    QColor backgroundColor;
    Handler handler;

    static TableViewRowAction make(Style style, const QString& title, Handler handler) {
        return {style, title, {}, std::move(handler)};
    }
};

// Where the rows come from. Only the row count and the cells are required.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int numberOfRowsInSection(TableView* tableView, int section) = 0;
    // A cell for the row: usually dequeueReusableCell(identifier, indexPath)
    // configured for it. The table takes ownership of new cells.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) = 0;
    // Titles of the standard header and footer views (empty: none).
    virtual QString titleForHeaderInSection(TableView*, int) { return {}; }
    virtual QString titleForFooterInSection(TableView*, int) { return {}; }
    // Whether the row may be swiped for its actions or deleted.
    virtual bool canEditRowAtIndexPath(TableView*, const IndexPath&) { return true; }
    // The user confirmed the delete (or insert) of a row. Implementing it is
    // what gives rows the standard "Delete" swipe button.
    virtual bool handlesCommitEditingStyle() const { return false; }
    virtual void commitEditingStyle(TableView*, TableViewCellEditingStyle, const IndexPath&) {}
    // The titles of the index strip at the right edge (empty: no strip),
    // and the section a touched title scrolls to (by default the section
    // at the title's position).
    virtual QStringList sectionIndexTitlesForTableView(TableView*) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView*, const QString&, int index) { return index; }
};

// What the table asks and tells about the rows; every call has a default.
// Heights answered as nullopt fall back on the table's own properties.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView*, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView*, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView*, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView*, int) { return std::nullopt; }
    // Custom header and footer views (the table takes ownership).
    virtual View* viewForHeaderInSection(TableView*, int) { return nullptr; }
    virtual View* viewForFooterInSection(TableView*, int) { return nullptr; }

    virtual void willDisplayCell(TableView*, TableViewCell*, const IndexPath&) {}
    virtual void didEndDisplayingCell(TableView*, TableViewCell*, const IndexPath&) {}

    virtual bool shouldHighlightRowAtIndexPath(TableView*, const IndexPath&) { return true; }
    // The row to select instead (nullopt: none).
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView*, const IndexPath&) {}

    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView*, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView*, const IndexPath&) {
        return QStringLiteral("Delete");
    }
    // Custom swipe buttons; empty: the standard delete button (when the
    // data source commits editing), else no swipe.
    virtual QList<TableViewRowAction> editActionsForRowAtIndexPath(TableView*, const IndexPath&) { return {}; }
    virtual void willBeginEditingRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual void didEndEditingRowAtIndexPath(TableView*, const std::optional<IndexPath>&) {}
};

// A vertical list of rows in sections, over a scroll view. Unlike a
// desktop item view it holds no items: it asks its data source for row
// counts and for a cell per row, and only the rows in view exist as cells;
// a cell that scrolls out goes into a pool by reuse identifier, from which
// dequeueReusableCell() hands it out for the next row. Heights come from
// the delegate, else rowHeight; with automaticDimension a cell measures
// itself (sizeThatFits) when it first shows, the estimated height standing
// in until then. Plain tables keep a section's header at the top while its
// rows scroll under it; grouped ones scroll headers with the rows and put
// space between sections. Tapping a row selects it; swiping a row to the
// left shows its actions.
class TableView : public ScrollView {
    Q_OBJECT
public:
    static constexpr double automaticDimension = -1;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }

    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return m_tableDelegate; }
    void setDelegate(TableViewDelegate* delegate);

    // Heights used where the delegate answers none (44 for rows; section
    // headers and footers by style, automaticDimension meaning "by style").
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);

    // Above the first and below the last section; the table owns them.
    View* tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(View* view);
    View* tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(View* view);

    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor& color);
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& inset);
    // Colours of the section index strip (invalid: the platform's).
    QColor sectionIndexColor() const { return m_sectionIndexColor; }
    void setSectionIndexColor(const QColor& color) { m_sectionIndexColor = color; }
    QColor sectionIndexBackgroundColor() const { return m_sectionIndexBackgroundColor; }
    void setSectionIndexBackgroundColor(const QColor& color) { m_sectionIndexBackgroundColor = color; }
    QColor sectionIndexTrackingBackgroundColor() const { return m_sectionIndexTrackingBackgroundColor; }
    void setSectionIndexTrackingBackgroundColor(const QColor& color) { m_sectionIndexTrackingBackgroundColor = color; }

    // The data source's index titles as of the last reload, and their strip
    // (null when there are none).
    QStringList sectionIndexTitles();
    TableViewSectionIndex* sectionIndexView();
    // What touching the index title at the position does: scrolls the
    // title's section to the top.
    void scrollToSectionIndexTitleAtIndex(int index);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);

    // Cell registration: the factory makes a cell whenever the pool of its
    // identifier is empty.
    void registerClass(TableViewCellFactory factory, const QString& identifier);
    template <typename Cell>
    void registerClass(const QString& identifier, TableViewCellStyle style = TableViewCellStyle::Default) {
        registerClass(cellFactory<Cell>(style), identifier);
    }
    // A pooled cell of the identifier, else null (the caller makes one).
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // A pooled or newly made cell of a registered identifier, sized for the
    // row; null (and a warning) for an identifier never registered.
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier, const IndexPath& indexPath);

    // Asks the data source again for everything; cells in view go back to their pools.
    void reloadData();
    void reloadRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadSections(const QList<int>& sections, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const QList<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const QList<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const QList<int>& sections, TableViewRowAnimation animation);
    // Changes between begin and end apply together at the end, where the
    // data source's new counts must match the old ones plus the changes
    // (a mismatch is reported and the table reloads instead of failing).
    // Rows that a batch of row changes inserts or reloads are asked for
    // their heights; the other rows keep theirs, measured ones included. A
    // batch with no changes, or with section changes, asks every row again.
    void beginUpdates();
    void endUpdates();

    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const;
    QList<IndexPath> indexPathsForSelectedRows() const;
    // Selects without asking the delegate (as code does); nullopt clears.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition scrollPosition);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // The cells in view, top to bottom (lays out first).
    QList<TableViewCell*> visibleCells();
    QList<IndexPath> indexPathsForVisibleRows();
    // The cell of a row in view, else null.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The row at a point in content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    QList<IndexPath> indexPathsForRowsInRect(const Rect& rect);
    Rect rectForSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    // The header and footer views of a section (standard or the delegate's), if any.
    View* headerViewForSection(int section);
    View* footerViewForSection(int section);

    // Editing: swiped rows show their actions; setEditing(false) closes them.
    bool editing() const { return m_editing; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    // The row whose actions show, if any, and the action buttons.
    std::optional<IndexPath> swipedIndexPath() const;
    QList<View*> swipeActionButtons() const;
    // Opens a row's actions as a swipe does (false when the row has none).
    bool showSwipeActionsForRowAtIndexPath(const IndexPath& indexPath);
    void hideSwipeActions(bool animated = false);

    // The pools' sizes (cells waiting to be reused), for tests and the benchmark.
    int reusableCellCount() const;

    void layoutSubviews() override;

    // Called by a cell's info accessory.
    void cellAccessoryButtonTapped(TableViewCell* cell);

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

protected:
    // Sideways drags are the rows' swipes.
    bool shouldBeginPan(Point translation) const override;
    bool beginCustomPan(PanGestureRecognizer& pan) override;
    void continueCustomPan(PanGestureRecognizer& pan) override;
    void endCustomPan(PanGestureRecognizer& pan, bool cancelled) override;

private:
    using SectionGeometry = TableSectionGeometry;
    using PendingUpdates = IndexPathUpdates;

    void ensureLoaded();
    void loadGeometry();
    SectionGeometry loadSection(int section);
    double rowHeightFor(const IndexPath& indexPath, bool* automatic);
    double headerHeightFor(int section);
    double footerHeightFor(int section);
    double supplementHeight(std::optional<double> fromDelegate, double fixed,
                            const std::map<int, QPointer<View>>& views, int section) const;
    void updateOffsets();
    void layoutPass();
    void layoutRows(const Rect& visible);
    void layoutSectionViews(const Rect& visible);
    void layoutTableHeaderFooter();
    void loadSectionIndex();
    void layoutSectionIndex();
    TableViewCell* makeCell(const IndexPath& indexPath);
    void enqueueCell(TableViewCell* cell, const IndexPath& indexPath);
    void recycleAllCells();
    void releaseSectionViews();
    View* sectionView(int section, bool header);
    View* makeStandardSectionView(const QString& title, bool header);
    bool rowExists(const IndexPath& indexPath) const;
    IndexPath rowAtContentY(double y) const;
    void configureCell(TableViewCell* cell, const IndexPath& indexPath);
    void applyUpdates(PendingUpdates& updates);
    void remapAfterUpdates(const PendingUpdates& updates);
    bool applyRowChangesToGeometry(const PendingUpdates& updates);
    template <typename Item>
    void recordUpdate(std::set<Item> PendingUpdates::*list, const QList<Item>& items);

    // Touches on rows: highlight, then selection on lift.
    void selectRowByUser(const IndexPath& indexPath);
    void setRowHighlighted(const std::optional<IndexPath>& indexPath);

    // Swipe actions.
    QList<TableViewRowAction> actionsForRow(const IndexPath& indexPath);
    void openSwipe(const IndexPath& indexPath, double offset);
    void setSwipeOffset(double offset);
    void closeSwipe();
    void runSwipeAction(int index);
    double swipeActionsWidth() const;

    TableViewStyle m_style;
    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_tableDelegate = nullptr;
    double m_rowHeight = 44;
    double m_estimatedRowHeight = 44;
    double m_sectionHeaderHeight = automaticDimension;
    double m_sectionFooterHeight = automaticDimension;
    View* m_tableHeaderView = nullptr;
    View* m_tableFooterView = nullptr;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    QColor m_separatorColor;
    QColor m_sectionIndexColor;
    QColor m_sectionIndexBackgroundColor;
    QColor m_sectionIndexTrackingBackgroundColor;
    EdgeInsets m_separatorInset{0, 15, 0, 0};
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_editing = false;

    bool m_needsReload = true;
    bool m_offsetsDirty = true;
    bool m_inLayoutPass = false;
    std::vector<SectionGeometry> m_sections;

    ReusePool<TableViewCell> m_pool;
    VisibleCells<TableViewCell> m_visibleCells;
    // Section views by section, for headers and footers.
    std::map<int, QPointer<View>> m_headerViews;
    std::map<int, QPointer<View>> m_footerViews;
    std::set<IndexPath> m_selected;

    UpdateBatch m_batch;

    // Touch tracking.
    TouchSelection m_touchSelection;
    std::optional<IndexPath> m_highlightedRow;

    // Swipe state.
    std::optional<IndexPath> m_swipedRow;
    QList<TableViewRowAction> m_swipeActions;
    View* m_swipeActionsView = nullptr;
    QPointer<TableViewSectionIndex> m_sectionIndex;
    double m_swipeOffset = 0;
    double m_swipeStartOffset = 0;
};

}  // namespace os
