#pragma once

#include "os/ui/Button.h"

// A button that always shows its icon at 20 x 20 in its middle.
class LumbrixFunctionButton : public os::Button {
    Q_OBJECT
public:
    explicit LumbrixFunctionButton(const os::Rect& frame = {});
    void layoutSubviews() override;
};
