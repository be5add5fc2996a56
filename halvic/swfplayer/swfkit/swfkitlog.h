// The kit's messages go to one process-wide callback (the page player's).
#pragma once

#include <functional>
#include <string>

using SwfMessageCallback = std::function<void(const std::string& text, bool isError)>;

void SwfSetMessageCallback(SwfMessageCallback callback);
void SwfMessage(const std::string& text, bool isError);
// Reports a tag kind the kit reads past, once per kind for the process.
void SwfReportUndrawnOnce(unsigned tagCode, const char* what);
// Forgets the kinds reported (tests).
void SwfResetReportedKinds();
