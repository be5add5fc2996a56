#pragma once

// What every test program does before its first test (both test mains call it):
//
// - It runs with a scratch home of its own: HOME, the XDG folders and
//   TMPDIR point into a new folder under the temporary folder, removed when
//   the program ends (also when a test's temporary folder was never taken
//   down), so nothing a test (or a program it starts) writes lands in the
//   account it runs under or stays behind in the shared temporary folder.
//   A child forked by a test that exits leaves the folder to its parent.
// - Under CI=true a skipped test fails with its skip's reason: CI provides
//   every program and privilege the tests need, so a skip there means a test
//   that never ran. Elsewhere a skip stays a skip.
namespace tltest {

// Call once at the start of main(), after testing::InitGoogleTest.
void prepareTestRun();

// The scratch home prepareTestRun() made (empty before it ran).
const char* scratchHome();

}  // namespace tltest
