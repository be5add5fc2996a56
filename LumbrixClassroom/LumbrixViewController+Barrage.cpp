// The bullet comments' switch (the comments themselves: LumbrixBarrage).
#include "LumbrixClassroom/LumbrixViewController.h"
#include "os/ui/Button.h"

void LumbrixViewController::barrageButtonClicked(os::Button& button) {
    button.setSelected(!button.selected());
    m_barrage.switched(button.selected());
}
