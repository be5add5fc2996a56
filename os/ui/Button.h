#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/Control.h"
#include "os/ui/Image.h"

#include <QColor>
#include <QString>

#include <map>
#include <optional>

namespace os {

class ImageView;
class Label;

enum class ButtonType { Custom, System };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A tappable control with a title and an image per state. Values set for
// the normal state serve every state that has none of its own (a selected
// and highlighted button falls back to selected, then to normal), as on
// the phone. The image sits left of the title; both are centred together
// in the content rectangle (bounds less contentEdgeInsets) and then moved
// by their own edge insets. Custom buttons draw white titles and no
// highlight tint; system buttons draw titles in the tint colour and dim
// while highlighted.
class Button : public Control {
    Q_OBJECT
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = {});
    explicit Button(const Rect& frame) : Button(ButtonType::Custom, frame) {}

    ButtonType buttonType() const { return m_type; }

    void setTitle(const QString& title, unsigned state = ControlStateNormal);
    QString titleForState(unsigned state) const;
    void setAttributedTitle(const AttributedString& title, unsigned state = ControlStateNormal);
    std::optional<AttributedString> attributedTitleForState(unsigned state) const;
    void setTitleColor(const QColor& color, unsigned state = ControlStateNormal);
    QColor titleColorForState(unsigned state) const;
    void setImage(const Image& image, unsigned state = ControlStateNormal);
    Image imageForState(unsigned state) const;
    void setBackgroundImage(const Image& image, unsigned state = ControlStateNormal);
    Image backgroundImageForState(unsigned state) const;

    // What the current state shows.
    QString currentTitle() const { return titleForState(state()); }
    std::optional<AttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }
    QColor currentTitleColor() const { return titleColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and image view the button shows its title and image in
    // (owned by the button; fonts, line modes and content modes are set on them).
    Label* titleLabel() const { return m_titleLabel; }
    ImageView* imageView() const { return m_imageView; }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsImageWhenHighlighted = adjusts; }

    // Geometry of the parts, in the button's coordinates.
    Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    struct StateValues {
        std::optional<QString> title;
        std::optional<AttributedString> attributedTitle;
        std::optional<QColor> titleColor;
        std::optional<Image> image;
        std::optional<Image> backgroundImage;
    };
    template <typename T>
    std::optional<T> lookup(unsigned state, std::optional<T> StateValues::*member) const;
    void refresh();
    Size titleSize(double maxWidth) const;

    ButtonType m_type;
    std::map<unsigned, StateValues> m_values;
    Label* m_titleLabel = nullptr;
    ImageView* m_imageView = nullptr;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    ContentHorizontalAlignment m_hAlign = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_vAlign = ContentVerticalAlignment::Center;
    bool m_adjustsImageWhenHighlighted = true;
};

}  // namespace os
