/*
 * Sets the chosen line's colours; clearFill() touches only the fill, so the border mark() set
 * stays.
 */
#include "LumbrixClassroom/LumbrixChosenLine.h"

#include "os/ui/Color.h"
#include "os/ui/View.h"

namespace LumbrixChosenLine {

void mark(os::View& line) {
    line.setBackgroundColor(os::rgb(226, 237, 255));
    line.setBorderColor(os::rgb(66, 133, 244));
}

void clearFill(os::View& line) { line.setBackgroundColor(os::clearColor()); }

}  // namespace LumbrixChosenLine
