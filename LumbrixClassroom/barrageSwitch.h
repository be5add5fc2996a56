#pragma once

#include "os/ui/Switch.h"

#include <QFont>
#include <QString>

namespace os {
class Label;
}

// The bullet-comment switch: a switch drawn at three quarters of its size
// with the caption "弹".
class barrageSwitch : public os::Switch {
    Q_OBJECT
public:
    explicit barrageSwitch(const os::Rect& frame = {});

    os::Label* barrage() const { return m_barrage; }
    void layoutSubviews() override;
    // The width a label takes for `text` in `font` on one line.
    static double getWidthWithTitle(const QString& text, const QFont& font);

private:
    os::Label* m_barrage = nullptr;
};
