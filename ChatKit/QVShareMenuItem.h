#pragma once

#include "os/ui/Image.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// One action of the share menu: its icon and title, and optionally the
// title's colour and font (else the item view's own).
struct QVShareMenuItem {
    QVShareMenuItem(os::Image normalIconImage, QString title)
        : normalIconImage(std::move(normalIconImage)), title(std::move(title)) {}
    QVShareMenuItem(os::Image normalIconImage, QString title, QColor titleColor, QFont titleFont)
        : normalIconImage(std::move(normalIconImage)), title(std::move(title)), titleColor(titleColor),
          titleFont(titleFont) {}

    os::Image normalIconImage;
    QString title;
    std::optional<QColor> titleColor;
    std::optional<QFont> titleFont;
};
