/*
 * Shows an image and a title side by side over an optional background image, with values that may
 * differ per control state. Setters for those values store them under the state and call
 * refresh(), which puts the current ones into the image view and label and asks for layout and
 * repaint. Inset and alignment setters ask for layout alone. layoutSubviews() insets the bounds to
 * the content rectangle, then derives the image's and the title's frames from it.
 */
#include "os/ui/Button.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPainter>

namespace os {

Button::Button(ButtonType type, const Rect& frame) : Control(frame), m_type(type) {
    m_imageView = new ImageView();
    m_imageView->setContentMode(ContentMode::Center);
    addSubview(m_imageView);
    m_titleLabel = new Label();
    m_titleLabel->setFont(systemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(m_titleLabel);
    // Comes last because it writes to both subviews; it also gives them their first hidden state.
    refresh();
}

// Tries the exact combination of flags, then each flag set in the order disabled, selected,
// highlighted, then the normal state. For selected plus highlighted, with values stored for normal
// and highlighted alone, the highlighted one is returned. Each field falls back by itself: a title
// stored for a state does not keep the normal image from being used there.
template <typename T>
std::optional<T> Button::lookup(unsigned state, std::optional<T> StateValues::*member) const {
    auto valueOf = [&](unsigned s) -> std::optional<T> {
        auto it = m_values.find(s);
        return it == m_values.end() ? std::nullopt : it->second.*member;
    };
    if (auto exact = valueOf(state))
        return exact;
    for (unsigned flag : {unsigned(ControlStateDisabled), unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)}) {
        if (state & flag) {
            if (auto v = valueOf(flag))
                return v;
        }
    }
    return valueOf(ControlStateNormal);
}

void Button::setTitle(const QString& title, unsigned state) {
    // An empty title is a value too: titleForState() then returns it for this state instead of
    // falling back to the normal title.
    m_values[state].title = title;
    refresh();
}

QString Button::titleForState(unsigned state) const {
    return lookup(state, &StateValues::title).value_or(QString());
}

void Button::setAttributedTitle(const AttributedString& title, unsigned state) {
    m_values[state].attributedTitle = title;
    refresh();
}

std::optional<AttributedString> Button::attributedTitleForState(unsigned state) const {
    return lookup(state, &StateValues::attributedTitle);
}

void Button::setTitleColor(const QColor& color, unsigned state) {
    m_values[state].titleColor = color;
    refresh();
}

QColor Button::titleColorForState(unsigned state) const {
    // A stored colour wins over the tint rules below, even one found through the fallback. A
    // system button with a normal title colour therefore keeps it undimmed while highlighted,
    // unless that state has its own.
    if (auto color = lookup(state, &StateValues::titleColor))
        return *color;
    if (m_type == ButtonType::System) {
        QColor tint = tintColor();
        // Tested before the highlight, so a button in both states gets the disabled colour.
        if (state & ControlStateDisabled)
            return rgb(0, 0, 0, 0.35);
        if (state & ControlStateHighlighted)
            tint.setAlphaF(0.2f);
        return tint;
    }
    return white();
}

void Button::setImage(const Image& image, unsigned state) {
    m_values[state].image = image;
    refresh();
}

Image Button::imageForState(unsigned state) const { return lookup(state, &StateValues::image).value_or(Image()); }

void Button::setBackgroundImage(const Image& image, unsigned state) {
    m_values[state].backgroundImage = image;
    refresh();
}

Image Button::backgroundImageForState(unsigned state) const {
    return lookup(state, &StateValues::backgroundImage).value_or(Image());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    m_hAlign = alignment;
    setNeedsLayout();
}

void Button::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    m_vAlign = alignment;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    const unsigned s = state();
    // An attributed title takes precedence over a plain one.
    if (auto attributed = currentAttributedTitle())
        m_titleLabel->setAttributedText(*attributed);
    else
        m_titleLabel->setText(currentTitle());
    m_titleLabel->setTextColor(titleColorForState(s));
    // Reads the text back from the label, so it has to follow the setters above.
    m_titleLabel->setHidden(m_titleLabel->text().isEmpty());
    const Image image = currentImage();
    m_imageView->setImage(image);
    m_imageView->setHidden(image.isNull());
    // Matches the 0.2 alpha of a highlighted system title. Set on every refresh, so the image
    // returns to full strength when the highlight ends.
    m_imageView->setAlpha(m_type == ButtonType::System && (s & ControlStateHighlighted) ? 0.2 : 1.0);
    // New content may change the frames of the parts; the repaint is for the background, which
    // draw() paints.
    setNeedsLayout();
    update();
}

// A negative maxWidth means no limit. The width is capped after measuring, so the height stays
// that of the uncapped text.
Size Button::titleSize(double maxWidth) const {
    if (m_titleLabel->text().isEmpty())
        return {};
    Size size = m_titleLabel->sizeThatFits({0, 0});
    if (maxWidth >= 0)
        size.width = std::min(size.width, maxWidth);
    return size;
}

Rect Button::contentRectForBounds(const Rect& bounds) const { return bounds.inset(m_contentInsets); }

namespace {

// Places a part of `size` in `area` by the button's alignments.
double alignX(ContentHorizontalAlignment a, const Rect& area, double width, double groupWidth, double offsetInGroup) {
    // groupWidth covers image and title together, and offsetInGroup is where the part starts
    // within it: 0 for the image, the image's width for the title. Right-aligned in an area ending
    // at 200, with a group of 60 and an image of 20, the title starts at 200 - 60 + 20 = 160.
    switch (a) {
    case ContentHorizontalAlignment::Left: return area.x() + offsetInGroup;
    case ContentHorizontalAlignment::Right: return area.maxX() - groupWidth + offsetInGroup;
    // Fill is positioned like Center; the stretching is done in titleRectForContentRect().
    case ContentHorizontalAlignment::Fill:
    case ContentHorizontalAlignment::Center: break;
    }
    (void)width;
    return area.midX() - groupWidth / 2 + offsetInGroup;
}

// No group is needed here: the parts stand side by side, so each is aligned vertically by itself.
double alignY(ContentVerticalAlignment a, const Rect& area, double height) {
    switch (a) {
    case ContentVerticalAlignment::Top: return area.y();
    case ContentVerticalAlignment::Bottom: return area.maxY() - height;
    case ContentVerticalAlignment::Fill:
    case ContentVerticalAlignment::Center: break;
    }
    return area.midY() - height / 2;
}

// Insets move a part: fully for edge alignments, by half for centred ones.
Rect applyInsets(Rect r, const EdgeInsets& e, ContentHorizontalAlignment h, ContentVerticalAlignment v) {
    const bool centredX = h == ContentHorizontalAlignment::Center || h == ContentHorizontalAlignment::Fill;
    const bool centredY = v == ContentVerticalAlignment::Center || v == ContentVerticalAlignment::Fill;
    double dx = 0, dy = 0;
    // Insetting an area moves its centre by half the difference of the two sides: left 10 and
    // right 0 shift a centred part by 5, while 10 and 10 leave it in place. A left-aligned part
    // would move the full 10. The size is not changed.
    if (centredX)
        dx = (e.left - e.right) / 2;
    else if (h == ContentHorizontalAlignment::Left)
        dx = e.left;
    else
        dx = -e.right;
    if (centredY)
        dy = (e.top - e.bottom) / 2;
    else if (v == ContentVerticalAlignment::Top)
        dy = e.top;
    else
        dy = -e.bottom;
    return r.offsetBy(dx, dy);
}

}  // namespace

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
    const Image image = currentImage();
    // With no image, an empty rectangle at the content's centre.
    if (image.isNull())
        return {contentRect.midX(), contentRect.midY(), 0, 0};
    Size size = image.size();
    size.width = std::min(size.width, contentRect.width());
    size.height = std::min(size.height, contentRect.height());
    // The title's width is needed because the group is aligned as a whole. With content 100 wide,
    // an image of 20, no insets and a title of 120, the title is capped at 80, the group is 100
    // and a centred image starts at the content's left edge.
    const double available = contentRect.width() - size.width - m_titleInsets.left - m_titleInsets.right;
    // Clamped at zero, since titleSize() would take a negative width as no limit and return the
    // full title.
    const double titleW = titleSize(std::max(0.0, available)).width;
    const double group = size.width + titleW;
    const Rect r(alignX(m_hAlign, contentRect, size.width, group, 0), alignY(m_vAlign, contentRect, size.height),
                 size.width, size.height);
    return applyInsets(r, m_imageInsets, m_hAlign, m_vAlign);
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
    const Image image = currentImage();
    // Zero without an image, so the title alone forms the group.
    const double imageW = image.isNull() ? 0 : std::min(image.size().width, contentRect.width());
    const double available = contentRect.width() - imageW - m_titleInsets.left - m_titleInsets.right;
    Size size = titleSize(std::max(0.0, available));
    // Fill gives the title all the width the image and the title insets leave, even when its text
    // is shorter.
    if (m_hAlign == ContentHorizontalAlignment::Fill)
        size.width = std::max(0.0, available);
    // With content 30 high in a button of 40 and title insets of 10 above and below, the room is
    // 10, yet a line of 18 keeps its 18.
    const double room = std::max(0.0, contentRect.height() - m_titleInsets.top - m_titleInsets.bottom);
    // A line taller than the room the insets leave overflows them, centred
    // on the content, rather than being cut: only the button's own height
    // cuts it.
    size.height = std::min(size.height, std::max(room, bounds().height()));
    // Fill takes exactly the room instead, giving up the overflow allowed above.
    if (m_vAlign == ContentVerticalAlignment::Fill)
        size.height = room;
    const double group = imageW + size.width;
    const Rect r(alignX(m_hAlign, contentRect, size.width, group, imageW), alignY(m_vAlign, contentRect, size.height),
                 size.width, size.height);
    return applyInsets(r, m_titleInsets, m_hAlign, m_vAlign);
}

// The size offered is ignored. Title and image insets are not counted, so extra space for them has
// to come from the content insets.
Size Button::sizeThatFits(Size) const {
    const Image image = currentImage();
    const Size title = titleSize(-1);
    const Size imageSize = image.isNull() ? Size{} : image.size();
    double width = imageSize.width + title.width + m_contentInsets.left + m_contentInsets.right;
    double height = std::max(imageSize.height, title.height) + m_contentInsets.top + m_contentInsets.bottom;
    // With neither title nor image the button still gets at least 30 by 34, content insets
    // included.
    if (title.width == 0 && imageSize.width == 0) {
        width = std::max(width, 30.0);
        height = std::max(height, 34.0);
    }
    return {width, height};
}

// Relies on refresh() having filled the label, because titleSize() measures the label itself.
void Button::layoutSubviews() {
    const Rect content = contentRectForBounds({0, 0, bounds().width(), bounds().height()});
    m_imageView->setFrame(imageRectForContentRect(content));
    m_titleLabel->setFrame(titleRectForContentRect(content));
}

// Painted by the button itself, so it lies beneath the image view and the label, which are its
// subviews.
void Button::draw(QPainter& painter, const Rect& rect) {
    const Image background = currentBackgroundImage();
    if (!background.isNull())
        background.draw(painter, rect, tintColor());
}

}  // namespace os
