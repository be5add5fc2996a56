#pragma once

namespace tltest {

// For a test that needs a fixed port, or a network with no port left: runs
// the test that is running again, alone, in a copy of this program inside
// a network namespace of its own (`unshare -n`, the loopback interface up).
// In that copy it returns true and the test goes on; in the first run it
// checks that the copy passed and returns false (the test then returns).
bool runsInOwnNetwork();

}  // namespace tltest
