#pragma once

#include <cstdint>

namespace hvlive {

// Microseconds since 1970 on os::clock's calendar, strictly increasing over
// the process (a stamp equal to or below the last one is moved past it), so
// the chat and question stores page by stamp without ties. Any thread.
int64_t nextMicrosecondStamp();

}  // namespace hvlive
