/*
 * Runs os::compareVersions over a table of version pairs, among them multi-digit parts, absent
 * parts, suffixes, leading zeros, blanks and numbers beyond 64 bits.
 */
#include "os/foundation/Version.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersions, NumericComponentByComponent) {
    const VersionCase cases[] = {
        {"8.0.13", "8.0.9", 1},
        {"8.0.9", "8.0.13", -1},
        {"8.0.13", "8.0.13", 0},
        {"10", "9", 1},
        {"9", "10", -1},
        {"8.0", "8.0.0", 0},
        {"8", "8.0.1", -1},
        {"8.1", "8.0.99", 1},
        {"3.5", "3.5.0.0", 0},
        {"", "0", 0},
        {"", "0.0.1", -1},
        {"8.0.13-beta", "8.0.13", 0},
        {"8.0.14rc1", "8.0.13", 1},
        {"08.001", "8.1", 0},
        {"v2", "1", -1},  // a component without leading digits counts as 0
        {"99999999999999999999999", "99999999999999999999998", 1},
        {" 7.2 ", "7.2", 0},
    };
    for (const auto& c : cases) {
        const int result = os::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Folds the result to its sign, 5 to 1 and -5 to -1, so that compareVersions may return
        // any positive or negative number, not just 1 or -1.
        EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.a << " vs " << c.b;
    }
}

}  // namespace
