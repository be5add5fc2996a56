#pragma once

namespace os {
class View;
}

// Both line choosers mark the chosen line alike: a pale blue fill and a
// blue border; `clearFill` gives the plain line its clear fill back.
namespace LumbrixChosenLine {
void mark(os::View& line);
void clearFill(os::View& line);
}  // namespace LumbrixChosenLine
