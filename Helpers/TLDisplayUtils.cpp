/*
 * Compares the main screen's current mode with known pixel sizes and turns the match into two
 * factors, by which lengths and heights are multiplied. Nothing is kept between calls.
 */
#include "Helpers/TLDisplayUtils.h"

#include "os/ui/Screen.h"

namespace {

struct Factors {
    double horizontal = 1;
    double vertical = 1;
};

bool modeIs(double width, double height) {
    // Without a current mode no size matches, so the idiom alone decides.
    const auto mode = os::Screen::main().currentModeSize();
    return mode && mode->width == width && mode->height == height;
}

// The first row that matches decides.
Factors factors() {
    if (modeIs(750, 1334))
        return {};
    // Both axes use the width ratio: a length of 75 becomes 64.
    if (modeIs(640, 1136))
        return {640.0 / 750, 640.0 / 750};
    if (modeIs(1242, 2208) || modeIs(1125, 2001))
        return {828.0 / 750, 828.0 / 750};
    if (os::Screen::main().idiom() != os::UserInterfaceIdiom::Pad)
        return {};
    if (modeIs(2048, 2732))
        return {2048.0 / 750, 2732.0 / 1334};
    return {1536.0 / 750, 2048.0 / 1334};
}

}  // namespace

double TLDisplayUtils::getLength(double length) { return length * factors().horizontal; }
double TLDisplayUtils::getHeight(double length) { return length * factors().vertical; }
bool TLDisplayUtils::isIPhone6() { return modeIs(750, 1334); }
bool TLDisplayUtils::isIPhone6P() { return modeIs(1242, 2208) || modeIs(1125, 2001); }
