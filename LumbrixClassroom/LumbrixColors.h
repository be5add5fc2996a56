#pragma once

#include "os/ui/Color.h"

// The classroom's colours: its blue, and the platform's named light grey.
namespace LumbrixColors {
inline QColor blue() { return os::rgb(0, 178, 255); }
inline QColor lightGrey() { return os::rgbF(2.0 / 3, 2.0 / 3, 2.0 / 3); }
}  // namespace LumbrixColors
