/*
 * Keeps one screen, made on first use, and works out its point sizes: 828 x 1792 pixels at 2x give
 * 414 x 896, or 896 x 414 in landscape.
 */
#include "os/ui/Screen.h"

namespace os {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    const Size upright = m_metrics.points;
    return {Point{}, m_interfaceLandscape ? Size{upright.height, upright.width} : upright};
}

Screen::Metrics Screen::device(Size modePixels, double scale, UserInterfaceIdiom idiom) {
    Metrics m;
    m.points = {modePixels.width / scale, modePixels.height / scale};
    m.scale = scale;
    m.idiom = idiom;
    m.modePixels = modePixels;
    return m;
}

}  // namespace os
