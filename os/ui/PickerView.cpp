/*
 * Draws spinning columns whose rows come from callbacks, each column a child view with its own
 * offset, selection and animation. The columns ask the picker for counts, heights, titles, font
 * and colour when they reload, draw or track a touch. A drag changes a column's offset; lifting
 * the finger settles it on a whole row and passes a changed choice through the picker to the
 * delegate. Replacing the data source or delegate first matches the column views to the component
 * count and then reloads them, so the callbacks must be ready to run before they are set.
 */
#include "os/ui/PickerView.h"

#include "os/ui/DrawnValueAnimation.h"
#include "os/ui/Font.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/Touch.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

constexpr double kPickerSideMargin = 8;
constexpr double kPickerSettleDuration = 0.25;

}  // namespace

// One wheel: draws its rows around the band, turns with a drag and
// settles on a row. `offset` is the row drawn in the band, fractional
// while it turns.
class PickerView::Column : public View {
public:
    Column(PickerView* picker, int component) : m_picker(picker), m_component(component) {}
    // The animation works on this object's `offset`, so it must not outlive the column.
    ~Column() override { stopDrawnValueAnimation(m_animation); }

    int rows() const { return m_rows; }
    int selected() const { return m_selected; }

    double rowHeight() const { return m_picker->rowHeightForComponent(m_component); }

    Rect rowRect(int row) const {
        const double h = rowHeight();
        // With a height of 216, rows of 36 and offset 2, row 2 starts at 108 + 0 - 18 = 90 and row
        // 3 at 126. Offset 2.5 moves row 2 up to 72, halfway out of the band.
        return {0, bounds().height() / 2 + (row - offset) * h - h / 2, bounds().width(), h};
    }

    void reload() {
        m_rows = std::max(0, m_picker->numberOfRowsInComponent(m_component));
        // Stopped before `offset` is rewritten below, or a turn still running would carry on
        // towards the old row.
        stopDrawnValueAnimation(m_animation);
        // -1 marks a column without rows. When rows come back the clamp lifts it to 0, so the
        // first row becomes selected without the delegate hearing of it. A selection of 7 in a
        // column cut to 4 rows becomes 3.
        m_selected = m_rows == 0 ? -1 : std::clamp(m_selected, 0, m_rows - 1);
        offset = std::max(0, m_selected);
        update();
    }

    void select(int row, bool animated) {
        // The selection changes at once and only the drawn offset lags behind, so selected()
        // already names the target row during the animation. The row is not checked here; callers
        // pass one that exists.
        m_selected = row;
        moveDrawnValue(this, &Column::offset, double(row), animated, kPickerSettleDuration, m_animation);
    }

    void draw(QPainter& painter, const Rect&) override {
        const double h = rowHeight();
        if (m_rows == 0 || h <= 0)
            return;
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(m_picker->font());
        const QFontMetricsF metrics(m_picker->font());
        const double width = bounds().width();
        // The rows that can show: those within half the height of the band.
        const int reach = int(std::ceil(bounds().height() / 2 / h)) + 1;
        // With a height of 216 and rows of 36, `reach` is 3 + 1 = 4, so offset 5.3 draws rows 1 to
        // 9, cut to those that exist. The extra row covers one partly in view while the offset is
        // fractional.
        const int centre = int(std::lround(offset));
        for (int row = std::max(0, centre - reach); row <= std::min(m_rows - 1, centre + reach); ++row) {
            const Rect r = rowRect(row);
            // Rows fade with their distance from the band, as on a wheel.
            const double distance = std::abs(row - offset);
            QColor colour = m_picker->textColor();
            // One row away keeps 0.7 of the text colour's own alpha, two rows 0.4, and from about
            // 2.7 rows on the floor of 0.2 holds.
            colour.setAlphaF(colour.alphaF() * std::max(0.2, 1 - 0.3 * distance));
            painter.setPen(colour);
            const QString title =
                metrics.elidedText(m_picker->titleForRow(row, m_component), Qt::ElideRight, width - 4);
            painter.drawText(r.toQt(), Qt::AlignCenter, title);
        }
    }

    void touchesBegan(const std::vector<Touch>& touches) override {
        if (m_rows == 0 || touches.empty())
            return;
        // Touching a turning wheel catches it in place, so the start offset taken below may be
        // fractional and differ from the selected row.
        stopDrawnValueAnimation(m_animation);
        m_tracking = true;
        m_moved = false;
        m_startY = touches.front().locationInView(this).y;
        m_startOffset = offset;
    }

    void touchesMoved(const std::vector<Touch>& touches) override {
        if (!m_tracking || touches.empty())
            return;
        const double dy = touches.front().locationInView(this).y - m_startY;
        // Until the finger passes this distance the touch still counts as a tap. Once set, the
        // flag stays set for the whole touch, so dragging back to the start does not turn it into
        // a tap again.
        if (std::abs(dy) > TapGestureRecognizer::kAllowableMovement)
            m_moved = true;
        if (!m_moved)
            return;
        // Moving up gives a negative `dy` and raises the offset: from offset 1 with rows of 36,
        // -72 leads to 3. The clamp stops the wheel at its first and last rows.
        offset = std::clamp(m_startOffset - dy / rowHeight(), 0.0, double(m_rows - 1));
        update();
    }

    void touchesEnded(const std::vector<Touch>& touches) override {
        if (!m_tracking)
            return;
        // Applies the final position while tracking is still on, because touchesMoved() ignores
        // calls once it is off.
        touchesMoved(touches);
        m_tracking = false;
        int row = int(std::lround(offset));
        if (!m_moved && !touches.empty()) {
            // A tap: the row under the finger comes into the band.
            const double y = touches.front().locationInView(this).y;
            // With a height of 216, rows of 36 and offset 2, a tap at y 150 gives 2 + 42 / 36 =
            // 3.17, so row 3. A tap beyond the existing rows keeps the row nearest the band.
            const int tapped = int(std::lround(offset + (y - bounds().height() / 2) / rowHeight()));
            if (tapped >= 0 && tapped < m_rows)
                row = tapped;
        }
        settle(row);
    }

    void touchesCancelled(const std::vector<Touch>&) override {
        if (!m_tracking)
            return;
        m_tracking = false;
        // Goes back to the last selected row through select() rather than settle(), so the
        // delegate is not told.
        select(m_selected, true);
    }

    double offset = 0;

private:
    void settle(int row) {
        row = std::clamp(row, 0, m_rows - 1);
        // Compared before select() overwrites the old selection. The delegate is told after it, so
        // a callback that asks for the selected row or reloads another column already sees the new
        // choice.
        const bool changed = row != m_selected;
        select(row, true);
        if (changed)
            m_picker->userSelected(row, m_component);
    }

    PickerView* m_picker;
    int m_component;
    int m_rows = 0;
    int m_selected = -1;
    bool m_tracking = false;
    bool m_moved = false;
    double m_startY = 0;
    double m_startOffset = 0;
    std::shared_ptr<ValueAnimation> m_animation;
};

PickerView::PickerView(const Rect& frame)
    : View(frame), m_font(systemFont(20)), m_textColor(black()), m_bandColor(rgb(200, 199, 204)) {
    setBackgroundColor(white());
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(PickerViewDataSource dataSource) {
    m_dataSource = std::move(dataSource);
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate delegate) {
    m_delegate = std::move(delegate);
    reloadAllComponents();
}

void PickerView::setColumns(const QList<QStringList>& columns) {
    // The functions hold their own copy of the lists, so the caller's may go away. value() answers
    // an index out of range with an empty list or string. Callbacks set earlier for widths,
    // heights and choices stay in place.
    m_dataSource.numberOfComponents = [columns] { return int(columns.size()); };
    m_dataSource.numberOfRows = [columns](int component) { return int(columns.value(component).size()); };
    m_delegate.titleForRow = [columns](int row, int component) { return columns.value(component).value(row); };
    reloadAllComponents();
}

int PickerView::numberOfComponents() const {
    return m_dataSource.numberOfComponents ? std::max(0, m_dataSource.numberOfComponents()) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents() || !m_dataSource.numberOfRows)
        return 0;
    return std::max(0, m_dataSource.numberOfRows(component));
}

QString PickerView::titleForRow(int row, int component) const {
    return m_delegate.titleForRow ? m_delegate.titleForRow(row, component) : QString();
}

double PickerView::rowHeightForComponent(int component) const {
    return m_delegate.rowHeightForComponent ? m_delegate.rowHeightForComponent(component) : kDefaultRowHeight;
}

// Adds and removes columns only at the right end, so the remaining ones keep their selection and a
// column's index stays equal to its component number. A new column has no rows until it is
// reloaded.
void PickerView::rebuildColumns() {
    const int count = numberOfComponents();
    while (m_columns.size() > count)
        delete m_columns.takeLast();
    while (m_columns.size() < count) {
        auto* column = new Column(this, int(m_columns.size()));
        addSubview(column);
        m_columns.append(column);
    }
    setNeedsLayout();
}

void PickerView::reloadAllComponents() {
    rebuildColumns();
    for (Column* column : m_columns)
        column->reload();
    setNeedsDisplay();
}

// Leaves the number of columns alone; a changed component count needs reloadAllComponents().
void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= m_columns.size())
        return;
    m_columns[component]->reload();
}

int PickerView::selectedRowInComponent(int component) const {
    if (component < 0 || component >= m_columns.size())
        return -1;
    return m_columns[component]->selected();
}

bool PickerView::selectRow(int row, int component, bool animated) {
    // Checks against the rows the column loaded last, not what the data source would answer now,
    // so reload a column whose rows changed before selecting in it.
    if (component < 0 || component >= m_columns.size() || row < 0 || row >= m_columns[component]->rows()) {
        qWarning() << "PickerView: no row" << row << "in column" << component;
        return false;
    }
    m_columns[component]->select(row, animated);
    return true;
}

void PickerView::userSelected(int row, int component) {
    if (m_delegate.didSelectRow)
        m_delegate.didSelectRow(row, component);
}

void PickerView::setFont(const QFont& font) {
    m_font = font;
    // Columns read the font while drawing, so a repaint is enough. The row height does not follow
    // the font.
    for (Column* column : m_columns)
        column->update();
}

void PickerView::setTextColor(const QColor& color) {
    m_textColor = color;
    for (Column* column : m_columns)
        column->update();
}

void PickerView::setBandColor(const QColor& color) {
    m_bandColor = color;
    setNeedsDisplay();
}

View* PickerView::columnView(int component) const { return m_columns.value(component); }

Rect PickerView::rectForRow(int row, int component) const {
    const Column* column = m_columns.value(component);
    if (!column)
        return {};
    // The row is not checked against the count: one past the end gets the place it would have had.
    const Rect r = column->rowRect(row);
    return r.offsetBy(column->frame().x(), column->frame().y());
}

Rect PickerView::selectionBandRect() const {
    // The first component's row height sets the band for the whole picker; columns with other
    // heights still centre their selected row on the same line.
    const double h = rowHeightForComponent(0);
    return {kPickerSideMargin, (bounds().height() - h) / 2, bounds().width() - 2 * kPickerSideMargin, h};
}

Size PickerView::sizeThatFits(Size size) const { return {size.width, kDefaultHeight}; }

void PickerView::layoutSubviews() {
    const int count = int(m_columns.size());
    if (count == 0)
        return;
    const double height = bounds().height();
    const double spacing = kColumnSpacing * (count - 1);
    // For two columns in a width of 320 this is (320 - 16 - 6) / 2 = 149 each.
    const double share = std::max(0.0, (bounds().width() - 2 * kPickerSideMargin - spacing) / count);
    std::vector<double> widths;
    double total = spacing;
    for (int i = 0; i < count; ++i) {
        widths.push_back(m_delegate.widthForComponent ? std::max(0.0, m_delegate.widthForComponent(i)) : share);
        total += widths.back();
    }
    // Columns of their own widths stand together in the middle.
    double x = (bounds().width() - total) / 2;
    // Own widths of 100 and 60 in 320 give a total of 166, so the columns start at 77 and 183. A
    // total wider than the picker makes the first x negative and spills equally on both sides.
    for (int i = 0; i < count; ++i) {
        m_columns[i]->setFrame(Rect(x, 0, widths[i], height));
        x += widths[i] + kColumnSpacing;
    }
}

void PickerView::draw(QPainter& painter, const Rect&) {
    if (m_columns.isEmpty())
        return;
    const Rect band = selectionBandRect();
    painter.setPen(QPen(m_bandColor, 0.5));
    painter.drawLine(QPointF(band.minX(), band.minY()), QPointF(band.maxX(), band.minY()));
    painter.drawLine(QPointF(band.minX(), band.maxY()), QPointF(band.maxX(), band.maxY()));
}

}  // namespace os
