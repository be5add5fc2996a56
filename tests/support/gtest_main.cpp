// The main of test executables that need no Qt application object.

#include "tests/support/TestRunGuards.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tltest::prepareTestRun();
    return RUN_ALL_TESTS();
}
