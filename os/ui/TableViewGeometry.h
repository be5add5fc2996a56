#pragma once

#include <cstddef>
#include <vector>

namespace os {

// One section of a table: its header and footer heights, its rows' heights
// (which of them the rows measure themselves, and which have) and where its
// rows are. Row tops are counted from the section's first row and worked
// out only as far as they are asked: a long list scrolled from the top
// never adds up the rows below the screen, and a row that measured itself
// moves only the tops after it. The section's height is kept as heights
// change.
class TableSectionGeometry {
public:
    double headerHeight = 0;
    double footerHeight = 0;
    // The section's top in the table; set by the table.
    double top = 0;

    // The rows' heights and whether each is automatic; none measured yet.
    void setRows(std::vector<double> heights, std::vector<bool> automatic);
    // The same, with the rows that have measured themselves already.
    void setRows(std::vector<double> heights, std::vector<bool> automatic, std::vector<bool> measured);
    int rowCount() const { return int(m_heights.size()); }

    double rowHeight(size_t row) const { return m_heights[row]; }
    // Moves the tops after the row.
    void setRowHeight(size_t row, double height);
    bool isAutomatic(size_t row) const { return m_automatic[row]; }
    bool isMeasured(size_t row) const { return m_measured[row]; }
    void setMeasured(size_t row) { m_measured[row] = true; }
    // Automatic rows measure themselves again; false when none had.
    bool forgetMeasuredHeights();

    double rowsHeight() const { return m_rowsHeight; }
    double height() const { return headerHeight + m_rowsHeight + footerHeight; }
    // The row's top, from the first row's top.
    double rowTop(size_t row) const;
    // The row whose band holds `y` (from the first row's top), else the
    // first row after it; rowCount() when there is none.
    size_t rowAtOrAfter(double y) const;

private:
    // Makes the tops of rows up to `row` known.
    void workOutTopsThrough(size_t row) const;

    std::vector<double> m_heights;
    std::vector<bool> m_automatic;
    std::vector<bool> m_measured;
    double m_rowsHeight = 0;
    // m_tops[i] holds for i < m_knownTops.
    mutable std::vector<double> m_tops;
    mutable size_t m_knownTops = 0;
};

}  // namespace os
