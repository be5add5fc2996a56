#include "os/ui/Screen.h"

namespace os {

Screen& Screen::main() {
    static Screen screen;
    return screen;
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
