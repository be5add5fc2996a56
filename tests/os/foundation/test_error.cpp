/*
 * Checks which text an error shows for itself, falling back from the localized description to a
 * server message to a generic text, and that equality takes in domain, code and user info.
 */
#include "os/foundation/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(Error, LocalizedDescriptionPrefersDescriptionThenMessageThenGenericText) {
    const os::Error described("d", 1, {{os::kLocalizedDescriptionKey, "described"}, {"message", "msg"}});
    EXPECT_EQ(described.localizedDescription(), "described");

    const os::Error withMessage("d", 2, {{"message", "server said no"}, {"code", "5"}});
    EXPECT_EQ(withMessage.localizedDescription(), "server said no");

    // With no user info, the generic text still has to carry both the domain and the code.
    const os::Error bare(os::kURLErrorDomain, -1004);
    EXPECT_TRUE(bare.localizedDescription().contains(os::kURLErrorDomain));
    EXPECT_TRUE(bare.localizedDescription().contains("-1004"));
}

TEST(Error, EqualityComparesDomainCodeAndUserInfo) {
    EXPECT_EQ(os::Error("a", 1, {{"k", 1}}), os::Error("a", 1, {{"k", 1}}));
    EXPECT_NE(os::Error("a", 1), os::Error("a", 2));
    EXPECT_NE(os::Error("a", 1), os::Error("b", 1));
    EXPECT_NE(os::Error("a", 1, {{"k", 1}}), os::Error("a", 1, {{"k", 2}}));
}

}  // namespace
