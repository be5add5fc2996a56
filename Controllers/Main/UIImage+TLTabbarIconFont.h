#pragma once

#include "os/ui/Image.h"

class TLTabbarIconInfo;

namespace UIImageTLTabbarIconFont {

// The glyph of `info` drawn in the icon font at the screen's scale: an
// image of size x size points (null for a size below one point).
os::Image iconWithInfo(const TLTabbarIconInfo& info);

}  // namespace UIImageTLTabbarIconFont
