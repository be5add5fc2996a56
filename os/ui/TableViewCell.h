#pragma once

#include "os/ui/CellBackgrounds.h"
#include "os/ui/View.h"

#include <QString>

#include <functional>

namespace os {

class Label;
class ImageView;
class TableView;

// The four built-in arrangements of a cell's labels and image.
enum class TableViewCellStyle {
    Default,   // image, then the text label; no detail label
    Value1,    // text label on the left, grey detail label right-aligned
    Value2,    // small blue text label on the left, detail label after it
    Subtitle,  // text label with the smaller grey detail label under it
};

enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };

// What the edit control of a row does (swipe-to-delete rows are Delete).
enum class TableViewCellEditingStyle { None, Delete, Insert };

// One row of a table view. Its own views go into contentView(), which
// fills the cell but the accessory; textLabel(), detailTextLabel() and
// imageView() are made on first use and laid out by the cell's style.
// Unlike a desktop list item, a cell is a view that the table recycles:
// cells scrolled off screen are kept by reuse identifier and handed out
// again by the table, after prepareForReuse(), for other rows.
class TableViewCell : public View {
    Q_OBJECT
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           const QString& reuseIdentifier = {});
    ~TableViewCell() override;

    TableViewCellStyle style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }

    View* contentView() const { return m_contentView; }
    Label* textLabel();
    // Null for the Default style, which has no detail label.
    Label* detailTextLabel();
    ImageView* imageView();

    // Drawn behind the content; the selected one replaces it while the
    // cell is selected or highlighted (unless the selection style is None).
    View* backgroundView() const { return m_backgrounds.normal; }
    void setBackgroundView(View* view);
    View* selectedBackgroundView() const { return m_backgrounds.selected; }
    void setSelectedBackgroundView(View* view);

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A custom accessory replaces the accessory type's standard one.
    View* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(View* view);

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    bool selected() const { return m_selected; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool highlighted() const { return m_highlighted; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // The line under the cell, drawn by the cell when its table shows
    // separators; left and right insets of the line.
    EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Called by the table before the cell is handed out again: clears the
    // selection and highlight. Subclasses reset their own state and call it.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    // Width given; the height the content needs (44 by default). Cells with
    // automatic heights override it.
    Size sizeThatFits(Size size) const override;

    // The table the cell is shown in, if any.
    TableView* tableView() const;

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    friend class TableView;
    void setShowsSeparator(bool shows);
    void setSeparatorColor(const QColor& color);
    void updateBackgrounds();
    void layoutStandardViews(const Rect& content);
    void layoutSeparator();
    View* currentAccessory() const;
    void accessoryButtonTapped();
    // Set by the table the cell shows in: reports taps on the info accessory.
    std::function<void(TableViewCell*)> m_accessoryTapHandler;
    // Set by the first table that shows the cell (a plain member: a dynamic
    // property is looked up by name through every class's properties).
    bool m_tableConfigured = false;

    TableViewCellStyle m_style;
    QString m_reuseIdentifier;
    View* m_contentView = nullptr;
    Label* m_textLabel = nullptr;
    Label* m_detailTextLabel = nullptr;
    ImageView* m_imageView = nullptr;
    CellBackgrounds m_backgrounds;
    View* m_accessoryView = nullptr;
    View* m_standardAccessory = nullptr;
    View* m_separatorView = nullptr;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_showsSeparator = false;
    QColor m_separatorColor;
    EdgeInsets m_separatorInset{0, 15, 0, 0};
};

// Makes a cell for a reuse identifier (what registering a cell class does).
using TableViewCellFactory = std::function<TableViewCell*(const QString& reuseIdentifier)>;

// A factory that builds cells of class T with the given style.
template <typename T>
TableViewCellFactory cellFactory(TableViewCellStyle style = TableViewCellStyle::Default) {
    return [style](const QString& reuseIdentifier) -> TableViewCell* { return new T(style, reuseIdentifier); };
}

}  // namespace os
