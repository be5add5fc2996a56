#pragma once

#include "demo/SchoolServer.h"

#include <string>

namespace demo {

// Serves the IM history's photo and voice (made by demo::makeImMedia,
// demo/HlsLessons.h) from `folder` at "/files/im/photo.jpg" and
// "/files/im/voice.mp3" on `server` from now on; a file missing from the
// folder answers 404. Programmed replies still win.
void serveImMedia(SchoolServer& server, const std::string& folder);

}  // namespace demo
