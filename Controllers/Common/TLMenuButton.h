#pragma once

#include "os/ui/Button.h"

// A circular icon with a caption under it: the buttons of the more-actions
// panel. The image view is the square at the top of the button, drawn as
// a circle in `imageBgColor`; the title fills the rest below it.
class TLMenuButton : public os::Button {
    Q_OBJECT
public:
    explicit TLMenuButton(const os::Rect& frame = {});

    QColor imageBgColor() const { return m_imageBgColor; }
    void setImageBgColor(const QColor& color);

    void layoutSubviews() override;

private:
    QColor m_imageBgColor;
};
