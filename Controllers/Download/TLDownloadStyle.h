#pragma once

#include "os/ui/Color.h"

// The colours of the download screens.
namespace tl_download_style {

inline QColor accent() { return os::rgb(255, 114, 0); }
inline QColor text() { return os::rgb(43, 51, 59); }
inline QColor secondaryText() { return os::rgb(113, 119, 125); }
inline QColor separator() { return os::rgb(216, 216, 216); }

}  // namespace tl_download_style
