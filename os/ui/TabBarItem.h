#pragma once

#include "os/ui/Image.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <optional>

namespace os {

// What a controller shows in its tab bar slot: a title, an image, the
// image shown while selected and a badge. Only a description: the tab bar
// draws it and redraws it when it changes.
class TabBarItem : public QObject {
    Q_OBJECT
public:
    explicit TabBarItem(const QString& title = {}, const Image& image = {}, const Image& selectedImage = {},
                        QObject* owner = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    Image image() const { return m_image; }
    void setImage(const Image& image);
    // The selected image; the image (tinted) when none is set.
    Image selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const Image& image);
    // A null text shows no badge; an empty text shows a dot.
    QString badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const QString& value);
    QColor badgeColor() const { return m_badgeColor; }
    void setBadgeColor(const QColor& color);
    // Where the badge sits: by default at the image's top right; once set,
    // its centre is the slot's top-right corner moved by the offset.
    std::optional<Point> badgeCenterOffset() const { return m_badgeCenterOffset; }
    void setBadgeCenterOffset(Point offset);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Title colours and font per state (invalid: the tab bar's).
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    QColor selectedTitleColor() const { return m_selectedTitleColor; }
    void setSelectedTitleColor(const QColor& color);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    bool hasTitleFont() const { return m_hasTitleFont; }
    // Moves the title within its slot.
    Point titlePositionAdjustment() const { return m_titleAdjustment; }
    void setTitlePositionAdjustment(Point offset);
    EdgeInsets imageInsets() const { return m_imageInsets; }
    void setImageInsets(const EdgeInsets& insets);

signals:
    void changed();

private:
    QString m_title;
    Image m_image;
    Image m_selectedImage;
    QString m_badgeValue;
    QColor m_badgeColor;
    std::optional<Point> m_badgeCenterOffset;
    bool m_enabled = true;
    int m_tag = 0;
    QColor m_titleColor;
    QColor m_selectedTitleColor;
    QFont m_titleFont;
    bool m_hasTitleFont = false;
    Point m_titleAdjustment;
    EdgeInsets m_imageInsets;
};

}  // namespace os
