#pragma once

// The own live classroom's steps, for the live lessons' stage to run once
// the running lesson's classroom is on top of its navigation stack.

#include "app/walk/Walk.h"

namespace walk {

// The classroom playing the room's test pattern with its controls, in full
// screen, its chat (join line, a teacher's text with its role, the
// announcement bar), and the announcement list; it ends back in the
// classroom.
QList<WalkStep> liveRoomSteps(Walk& walk, os::NavigationController* navigation);

}  // namespace walk
