/*
 * Builds a table row out of subviews and keeps its look in step with its selection state. Labels,
 * image view, accessory glyph and separator are made on demand, and most setters that change the
 * contents ask for a new layout. That layout first reserves room for the accessory, then places
 * the standard views in the remaining width according to the cell style, and finally puts the
 * separator on top. Selection and highlight changes go through one refresh that swaps backgrounds
 * and passes the lit state to the labels and image. A separate measuring method derives a row
 * height from the same contents.
 */
#include "os/ui/TableViewCell.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/Touch.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// Serves both as the height of a new cell and as the least height sizeThatFits reports.
constexpr double kDefaultRowHeight = 44;
// Used at both sides of the content and again between the image and the text.
constexpr double kMargin = 15;
constexpr double kLabelSpacing = 8;
constexpr double kAccessoryGap = 10;
constexpr double kVerticalPadding = 11;
constexpr double kValue2TitleWidth = 76;

QColor selectionGray() { return rgb(217, 217, 217); }
QColor secondaryGray() { return rgb(142, 142, 147); }
QColor systemBlue() { return rgb(0, 122, 255); }

// The standard accessories, drawn: a chevron, a check mark, an info button
// (which takes taps and reports them), or an info button and a chevron.
class AccessoryGlyph : public View {
public:
    AccessoryGlyph(TableViewCellAccessoryType type, std::function<void()> onInfoTap)
        : m_type(type), m_onInfoTap(std::move(onInfoTap)) {
        setFrame({0, 0, widthFor(type), 24});
        // Glyphs without an info button decline touches, since they have nothing to report.
        setUserInteractionEnabled(hasInfoButton());
    }

    TableViewCellAccessoryType type() const { return m_type; }

    static double widthFor(TableViewCellAccessoryType type) {
        switch (type) {
        case TableViewCellAccessoryType::DisclosureIndicator:
            return 8;
        case TableViewCellAccessoryType::Checkmark:
            return 14;
        case TableViewCellAccessoryType::DetailButton:
            return 22;
        case TableViewCellAccessoryType::DetailDisclosureButton:
            // The info circle and the chevron are 14 apart: 22 + 14 + 8 = 44. The 14 must agree
            // with the chevron's offset in draw.
            return 22 + 14 + 8;
        case TableViewCellAccessoryType::None:
            break;
        }
        return 0;
    }

    void draw(QPainter& painter, const Rect&) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = size().height;
        const double mid = h / 2;
        // The 2-wide round pen adds 1 on each side of the path, so the stroke runs from x + 0.5 to
        // x + 7.5 and stays inside the 8 that widthFor reserves.
        auto chevron = [&](double x) {
            QPen pen(rgb(199, 199, 204), 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            QPainterPath path;
            path.moveTo(x + 1.5, mid - 5.5);
            path.lineTo(x + 6.5, mid);
            path.lineTo(x + 1.5, mid + 5.5);
            painter.drawPath(path);
        };
        auto info = [&](double x) {
            // A tint that was never set is an invalid colour, so the standard blue stands in for
            // it.
            const QColor tint = tintColor().isValid() ? tintColor() : systemBlue();
            painter.setPen(QPen(tint, 1));
            painter.setBrush(Qt::NoBrush);
            // Insetting by half the pen width makes a circle of diameter 21 with a 1-wide outline
            // cover exactly 22.
            painter.drawEllipse(QRectF(x + 0.5, mid - 10.5, 21, 21));
            QFont font = systemFont(13, FontWeight::Semibold);
            painter.setFont(font);
            painter.drawText(QRectF(x, mid - 11, 22, 22), Qt::AlignCenter, QStringLiteral("i"));
        };
        switch (m_type) {
        case TableViewCellAccessoryType::DisclosureIndicator:
            chevron(0);
            break;
        case TableViewCellAccessoryType::Checkmark: {
            const QColor tint = tintColor().isValid() ? tintColor() : systemBlue();
            QPen pen(tint, 2);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            QPainterPath path;
            path.moveTo(1, mid);
            path.lineTo(5, mid + 4.5);
            path.lineTo(13, mid - 5);
            painter.drawPath(path);
            break;
        }
        case TableViewCellAccessoryType::DetailButton:
            info(0);
            break;
        case TableViewCellAccessoryType::DetailDisclosureButton:
            info(0);
            // 36 is the info button's 22 plus the gap of 14, which leaves the last 8 of the
            // glyph's 44 for the chevron.
            chevron(36);
            break;
        case TableViewCellAccessoryType::None:
            break;
        }
    }

    // The info button answers taps itself instead of selecting the row.
    void touchesBegan(const std::vector<Touch>&) override { m_pressed = true; }
    // Moves are ignored, so a finger that slides off and comes back before lifting still counts as
    // a tap; just the lift position matters.
    void touchesMoved(const std::vector<Touch>&) override {}
    // Reports a tap when the press began here and the first touch lifts inside the glyph's own
    // bounds. An empty touch list counts as outside.
    void touchesEnded(const std::vector<Touch>& touches) override {
        const bool inside = !touches.empty() && Rect{{0, 0}, size()}.contains(touches.front().locationInView(this));
        if (m_pressed && inside && m_onInfoTap)
            m_onInfoTap();
        m_pressed = false;
    }
    void touchesCancelled(const std::vector<Touch>&) override { m_pressed = false; }

private:
    bool hasInfoButton() const {
        return m_type == TableViewCellAccessoryType::DetailButton ||
               m_type == TableViewCellAccessoryType::DetailDisclosureButton;
    }

    TableViewCellAccessoryType m_type;
    std::function<void()> m_onInfoTap;
    bool m_pressed = false;
};

}  // namespace

// The content view is made here, not on demand, because the labels and the image are added to it
// and the background views are placed relative to it.
TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultRowHeight)), m_style(style), m_reuseIdentifier(reuseIdentifier) {
    setBackgroundColor(white());
    m_separatorColor = rgb(200, 199, 204);
    m_contentView = new View(Rect(0, 0, 320, kDefaultRowHeight));
    addSubview(m_contentView);
}

TableViewCell::~TableViewCell() = default;

// Asking for the label creates it, with the font and colour of the style, so the result is never
// null. The layout request gives the new label its frame.
Label* TableViewCell::textLabel() {
    if (!m_textLabel) {
        m_textLabel = new Label;
        if (m_style == TableViewCellStyle::Value2) {
            m_textLabel->setFont(boldSystemFont(15));
            m_textLabel->setTextColor(systemBlue());
            m_textLabel->setTextAlignment(TextAlignment::Right);
        } else {
            m_textLabel->setFont(systemFont(17));
            m_textLabel->setTextColor(black());
        }
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

// Null for the Default style, which has no second label, so callers must check. Other styles
// create it on first use; the fallback case gives Subtitle its smaller font.
Label* TableViewCell::detailTextLabel() {
    if (m_style == TableViewCellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = new Label;
        switch (m_style) {
        case TableViewCellStyle::Value1:
            m_detailTextLabel->setFont(systemFont(17));
            m_detailTextLabel->setTextColor(secondaryGray());
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            m_detailTextLabel->setFont(systemFont(15));
            m_detailTextLabel->setTextColor(black());
            break;
        default:
            m_detailTextLabel->setFont(systemFont(12));
            m_detailTextLabel->setTextColor(black());
            break;
        }
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

ImageView* TableViewCell::imageView() {
    if (!m_imageView) {
        m_imageView = new ImageView;
        m_imageView->setContentMode(ContentMode::Center);
        // Index 0 puts the image behind labels that were created earlier.
        m_contentView->insertSubview(m_imageView, 0);
        setNeedsLayout();
    }
    return m_imageView;
}

// The refresh and layout are skipped when replace returns false. Otherwise the refresh must
// follow, because it decides which of the two backgrounds shows.
void TableViewCell::setBackgroundView(View* view) {
    if (!CellBackgrounds::replace(m_backgrounds.normal, view, *this, m_contentView))
        return;
    updateBackgrounds();
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(View* view) {
    if (!CellBackgrounds::replace(m_backgrounds.selected, view, *this, m_contentView))
        return;
    updateBackgrounds();
    setNeedsLayout();
}

// The old glyph is deleted and a new one made, since a glyph's type and width are fixed at
// construction. An unchanged type returns early and keeps the existing glyph.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (type == m_accessoryType)
        return;
    m_accessoryType = type;
    delete m_standardAccessory;
    m_standardAccessory = nullptr;
    if (type != TableViewCellAccessoryType::None) {
        // The callback holds a guarded pointer, so a tap reported after the cell is destroyed does
        // nothing.
        QPointer<TableViewCell> self(this);
        m_standardAccessory = new AccessoryGlyph(type, [self] {
            if (self)
                self->accessoryButtonTapped();
        });
        addSubview(m_standardAccessory);
        // A custom accessory view takes precedence, so a glyph made while one is set starts out
        // hidden.
        m_standardAccessory->setHidden(m_accessoryView != nullptr);
    }
    setNeedsLayout();
}

// The cell owns the view: the previous one is deleted, so callers must not keep using it. The
// standard glyph is merely hidden meanwhile, and passing null brings it back.
void TableViewCell::setAccessoryView(View* view) {
    if (view == m_accessoryView)
        return;
    delete m_accessoryView;
    m_accessoryView = view;
    if (view)
        addSubview(view);
    if (m_standardAccessory)
        m_standardAccessory->setHidden(view != nullptr);
    setNeedsLayout();
}

// Layout and measuring both go through this choice, so a hidden standard glyph takes up no room
// beside a custom view.
View* TableViewCell::currentAccessory() const { return m_accessoryView ? m_accessoryView : m_standardAccessory; }

// Reached from the info glyph's callback. Without a handler the tap has no effect.
void TableViewCell::accessoryButtonTapped() {
    if (m_accessoryTapHandler)
        m_accessoryTapHandler(this);
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    m_selectionStyle = style;
    updateBackgrounds();
}

void TableViewCell::setSelected(bool selected, bool) {
    m_selected = selected;
    updateBackgrounds();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    m_highlighted = highlighted;
    updateBackgrounds();
}

void TableViewCell::setSeparatorInset(const EdgeInsets& inset) {
    m_separatorInset = inset;
    layoutSeparator();
}

void TableViewCell::setShowsSeparator(bool shows) {
    if (shows == m_showsSeparator)
        return;
    m_showsSeparator = shows;
    layoutSeparator();
}

// The colour is stored as well as applied, because the separator may not exist yet;
// layoutSeparator reads the stored value when it makes one.
void TableViewCell::setSeparatorColor(const QColor& color) {
    m_separatorColor = color;
    if (m_separatorView)
        m_separatorView->setBackgroundColor(color);
}

// Clears just the selection state. Texts, image, accessory and backgrounds stay from the previous
// row, so whoever configures the cell must set or clear each one it uses. Setting both flags
// directly needs a single refresh.
void TableViewCell::prepareForReuse() {
    m_selected = false;
    m_highlighted = false;
    updateBackgrounds();
}

// Must run after any change to the flags, the selection style or the backgrounds. With selection
// style None the cell never counts as lit, though the flags keep their values.
void TableViewCell::updateBackgrounds() {
    const bool lit = m_selectionStyle != TableViewCellSelectionStyle::None && (m_selected || m_highlighted);
    m_backgrounds.show(lit);
    if (m_textLabel)
        m_textLabel->setHighlighted(lit);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(lit);
    if (m_imageView)
        m_imageView->setHighlighted(lit);
    update();
}

void TableViewCell::draw(QPainter& painter, const Rect& rect) {
    View::draw(painter, rect);
    const bool lit = m_selectionStyle != TableViewCellSelectionStyle::None && (m_selected || m_highlighted);
    // The plain grey stands in when no selected background view is set. The condition for being
    // lit must stay the same as in updateBackgrounds, or the fill and the label highlights would
    // disagree.
    if (lit && !m_backgrounds.selected)
        painter.fillRect(QRectF(0, 0, size().width, size().height), selectionGray());
}

// Climbs the whole chain of superviews, so the cell need not be a direct child of the table. Null
// while it is in no table.
TableView* TableViewCell::tableView() const {
    for (View* v = superview(); v; v = v->superview()) {
        if (auto* table = qobject_cast<TableView*>(v))
            return table;
    }
    return nullptr;
}

// The accessory goes first because its left edge limits the content. In a 320 by 44 cell, a
// chevron 8 wide and 24 high lands at x = 297, y = 10, and the content view gets 297 - 10 = 287.
// The clamp keeps the width from going negative in very narrow cells.
void TableViewCell::layoutSubviews() {
    const Size s = size();
    const Rect whole{{0, 0}, s};
    m_backgrounds.setFrame(whole);
    double contentWidth = s.width;
    if (View* accessory = currentAccessory()) {
        const Size a = accessory->size();
        const double x = s.width - kMargin - a.width;
        accessory->setFrame({x, std::round((s.height - a.height) / 2), a.width, a.height});
        contentWidth = std::max(0.0, x - kAccessoryGap);
    }
    m_contentView->setFrame({0, 0, contentWidth, s.height});
    layoutStandardViews({0, 0, contentWidth, s.height});
    layoutSeparator();
}

// Coordinates are those of the content view. A 30 by 30 image in a 44-high row sits at (15, 7) and
// moves the text start to 15 + 30 + 15 = 60. An image taller than the row has its view cut to the
// row height; an image view without an image collapses, and text starts at 15.
void TableViewCell::layoutStandardViews(const Rect& content) {
    double x = kMargin;
    if (m_imageView && !m_imageView->image().isNull()) {
        const Size is = m_imageView->image().size();
        const double h = std::min(is.height, content.height());
        m_imageView->setFrame({kMargin, std::round((content.height() - h) / 2), is.width, h});
        x = kMargin + is.width + kMargin;
    } else if (m_imageView) {
        m_imageView->setFrame({kMargin, 0, 0, 0});
    }
    const double right = content.width() - kMargin;
    const double available = std::max(0.0, right - x);
    const double h = content.height();
    switch (m_style) {
    case TableViewCellStyle::Default:
        if (m_textLabel)
            m_textLabel->setFrame({x, 0, available, h});
        break;
    case TableViewCellStyle::Value1: {
        double textWidth = 0;
        if (m_textLabel) {
            // The title gets its measured width first, up to all the space available; the detail
            // has to make do with the rest.
            textWidth = std::min(available, std::ceil(m_textLabel->sizeThatFits({0, 0}).width));
            m_textLabel->setFrame({x, 0, textWidth, h});
        }
        if (m_detailTextLabel) {
            // With content 320 wide and a title of 100, the detail starts at 15 + 100 + 8 = 123
            // and is 305 - 123 = 182 wide. A title of zero width adds no spacing, so the detail
            // starts at the margin.
            const double dx = x + textWidth + (textWidth > 0 ? kLabelSpacing : 0);
            m_detailTextLabel->setFrame({dx, 0, std::max(0.0, right - dx), h});
        }
        break;
    }
    case TableViewCellStyle::Value2: {
        const double titleWidth = std::min(kValue2TitleWidth, available);
        if (m_textLabel)
            m_textLabel->setFrame({x, 0, titleWidth, h});
        if (m_detailTextLabel) {
            // Without an image the detail starts at 15 + 76 + 4 + 2 = 97, whatever the title's
            // length, so details line up from row to row.
            const double dx = x + titleWidth + kLabelSpacing / 2 + 2;
            m_detailTextLabel->setFrame({dx, 0, std::max(0.0, right - dx), h});
        }
        break;
    }
    case TableViewCellStyle::Subtitle: {
        // An empty detail label counts as no height, which centres the title alone instead of
        // leaving a gap beneath it.
        const bool hasDetail = m_detailTextLabel && !m_detailTextLabel->text().isEmpty();
        const double th = m_textLabel ? std::ceil(m_textLabel->sizeThatFits({available, 0}).height) : 0;
        const double dh = hasDetail ? std::ceil(m_detailTextLabel->sizeThatFits({available, 0}).height) : 0;
        // Both labels are centred as one block: heights of 21 and 15 in a 44-high row give a top
        // of 4, with the detail at 25. A block taller than the row gets a negative top and sticks
        // out evenly at both ends.
        const double top = std::round((h - th - dh) / 2);
        if (m_textLabel)
            m_textLabel->setFrame({x, top, available, th});
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame({x, top + th, available, dh});
        break;
    }
    }
}

// Setters call this directly, so a change shows without a full layout pass. The view is made the
// first time a separator is needed and from then on hidden instead of deleted.
void TableViewCell::layoutSeparator() {
    if (!m_showsSeparator) {
        if (m_separatorView)
            m_separatorView->setHidden(true);
        return;
    }
    if (!m_separatorView) {
        m_separatorView = new View;
        m_separatorView->setUserInteractionEnabled(false);
        m_separatorView->setBackgroundColor(m_separatorColor);
        addSubview(m_separatorView);
    }
    const Size s = size();
    m_separatorView->setHidden(false);
    // The line takes the bottom 0.5 of the cell, from 43.5 in a 44-high row. Insets wider than the
    // cell give a width of zero.
    m_separatorView->setFrame({m_separatorInset.left, s.height - 0.5,
                               std::max(0.0, s.width - m_separatorInset.left - m_separatorInset.right), 0.5});
    // Subviews added since the last layout, such as a new accessory, would otherwise lie over the
    // line.
    bringSubviewToFront(m_separatorView);
}

// A width of zero or less means the cell's current width. The result keeps that width and answers
// just the height.
Size TableViewCell::sizeThatFits(Size size) const {
    double width = size.width > 0 ? size.width : frame().width();
    double available = width - 2 * kMargin;
    if (m_imageView && !m_imageView->image().isNull())
        available -= m_imageView->image().size().width + kMargin;
    if (View* accessory = currentAccessory())
        available -= accessory->size().width + kAccessoryGap;
    available = std::max(0.0, available);
    double needed = 0;
    if (m_textLabel)
        needed = std::ceil(m_textLabel->sizeThatFits({available, 0}).height);
    // Detail text adds height in Subtitle alone, where it sits below the title; the other styles
    // put it beside the title.
    if (m_style == TableViewCellStyle::Subtitle && m_detailTextLabel && !m_detailTextLabel->text().isEmpty())
        needed += std::ceil(m_detailTextLabel->sizeThatFits({available, 0}).height);
    if (m_imageView && !m_imageView->image().isNull())
        needed = std::max(needed, m_imageView->image().size().height);
    // Text 21 high needs 21 + 22 = 43 and is raised to 44, while text 41 high gives 63. The image
    // competes with the text for the larger height and is not added to it.
    return {width, std::max(kDefaultRowHeight, needed + 2 * kVerticalPadding)};
}

}  // namespace os
