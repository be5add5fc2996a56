#pragma once

// Scales lengths from the 750 x 1334 pixel design screen to the main
// screen, by the screen's current mode in pixels and its idiom.
class TLDisplayUtils {
public:
    static double getLength(double length);
    static double getHeight(double length);
    static bool isIPhone6();
    static bool isIPhone6P();
};
