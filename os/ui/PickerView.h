#pragma once

#include "os/ui/View.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace os {

// What a picker shows: its columns ("components") and the rows of each.
struct PickerViewDataSource {
    std::function<int()> numberOfComponents;
    std::function<int(int component)> numberOfRows;
};

// How a picker shows its rows and whom it tells about a choice. Unset
// functions: an empty title, columns sharing the width evenly, the
// default row height.
struct PickerViewDelegate {
    std::function<QString(int row, int component)> titleForRow;
    // The user settled on `row` in `component` (a drag let go, or a tap).
    std::function<void(int row, int component)> didSelectRow;
    std::function<double(int component)> widthForComponent;
    std::function<double(int component)> rowHeightForComponent;
};

// The platform's spinning-wheel picker: one or more columns of rows side
// by side, the selected row of each in a band across the middle, the
// others fading above and below it. A drag on a column turns it and, when
// let go, it settles on the row nearest the band; a tap on a row above or
// below the band turns that row into it. Either tells the delegate's
// didSelectRow once, when the selection of that column changed; selectRow()
// from code tells nothing.
//
// A screen gives a data source and a delegate, or fixed titles with
// setColumns(); dependent columns (a province, then its cities) reload the
// later column in didSelectRow. To choose instead of typing, a text field
// takes the picker as its input view (TextField::setInputView), usually
// with an InputAccessoryBar above it.
//
// Threading: main thread only.
class PickerView : public View {
    Q_OBJECT
public:
    static constexpr double kDefaultHeight = 216;
    static constexpr double kDefaultRowHeight = 36;
    // Between two columns.
    static constexpr double kColumnSpacing = 6;

    explicit PickerView(const Rect& frame = {});
    ~PickerView() override;

    PickerViewDataSource& dataSource() { return m_dataSource; }
    void setDataSource(PickerViewDataSource dataSource);
    PickerViewDelegate& delegate() { return m_delegate; }
    void setDelegate(PickerViewDelegate delegate);
    // Fixed titles, one list per column: sets the data source and the
    // delegate's titleForRow, and reloads.
    void setColumns(const QList<QStringList>& columns);

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    QString titleForRow(int row, int component) const;
    double rowHeightForComponent(int component) const;
    // Asks the data source again; selections stay where they are, pulled
    // into the rows a column now has.
    void reloadAllComponents();
    void reloadComponent(int component);

    // -1 for a column without rows (or no such column).
    int selectedRowInComponent(int component) const;
    // Refused (false, with a warning) for a row or column that does not exist.
    bool selectRow(int row, int component, bool animated = false);

    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    // The lines above and below the selection band.
    QColor bandColor() const { return m_bandColor; }
    void setBandColor(const QColor& color);

    // The column views (left to right) and a row's frame in the picker's
    // coordinates as it is drawn now (for tests and layout).
    View* columnView(int component) const;
    Rect rectForRow(int row, int component) const;
    // The band across the middle, in the picker's coordinates.
    Rect selectionBandRect() const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    class Column;
    friend class Column;
    void rebuildColumns();
    void userSelected(int row, int component);

    PickerViewDataSource m_dataSource;
    PickerViewDelegate m_delegate;
    QList<Column*> m_columns;
    QFont m_font;
    QColor m_textColor;
    QColor m_bandColor;
};

}  // namespace os
