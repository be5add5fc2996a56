#pragma once

#include "os/ui/Color.h"

// The colours both line choosers give the chosen line.
namespace streamlines {
inline QColor chosenFill() { return os::rgb(226, 237, 255); }
inline QColor chosenBorder() { return os::rgb(66, 133, 244); }
}  // namespace streamlines

