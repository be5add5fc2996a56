/*
 * Checks how an entry of the permitted list is compared with an address and how that list is put
 * together. An entry is held against the parsed parts of the address, so the same text in a path,
 * a query or a longer host name does not count. The list in use starts with the configured
 * whitelist and ends with the built-in entries, and firstMatch returns the entry that fits, or an
 * empty string.
 */
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixPermittedUrls.h"
#include "Lumbrix/LumbrixTools.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(LumbrixPermittedUrls, EntriesMatchHostAndPortNeverText) {
    struct Row {
        const char* entry;
        const char* url;
        bool permitted;
    };
    for (const Row& row : {
             Row{"127.0.0.1", "https://127.0.0.1:8443/room.php?x=1", true},
             Row{"127.0.0.1", "http://127.0.0.1/a.js", true},
             Row{"127.0.0.1", "http://evil/?x=127.0.0.1", false},
             Row{"127.0.0.1", "http://127.0.0.1.evil/a.js", false},
             Row{"127.0.0.1", "http://evil/127.0.0.1/a.js", false},
             Row{"127.0.0.1", "ftp://127.0.0.1/a.js", false},
             Row{"192.168", "http://192.168.4.20:81/a", true},
             Row{"192.168", "http://192.1680.4.20/a", false},
             Row{"192.168", "http://192.168.evil/a", false},
             Row{"lumbrix.test", "https://lumbrix.test/a", true},
             Row{"lumbrix.test", "https://static.LUMBRIX.test:444/a", true},
             Row{"lumbrix.test", "https://evillumbrix.test/a", false},
             Row{"lumbrix.test", "https://lumbrix.test.evil/a", false},
             Row{"lumbrix.test", "https://evil/?u=lumbrix.test", false},
             Row{"127.0.0.2:9000", "https://127.0.0.2:9000/a", true},
             Row{"127.0.0.2:9000", "https://127.0.0.2:9001/a", false},
             Row{"cdn.example:443", "https://cdn.example/a", true},
             Row{"cdn.example:443", "http://cdn.example/a", false},
             Row{"data:", "data:text/plain,hi", true},
             Row{"data:", "http://evil/?data:", false},
             Row{"", "http://127.0.0.1/", false},
         }) {
        EXPECT_EQ(LumbrixPermittedUrls::matches(row.entry, QUrl(row.url)), row.permitted) << row.entry << " " << row.url;
    }
}

TEST(LumbrixPermittedUrls, WhitelistComesFirstThenTheBuiltInEntries) {
    tltest::TempDataRoot root;
    LumbrixTools::shareTools().permissibleUrls = {"cdn.example"};
    const QStringList entries = LumbrixPermittedUrls::current();
    // The whitelist sits in a shared object, which is dropped once the list is read so that later
    // tests start without it.
    LumbrixTools::destroy();
    const QStringList builtIn = LumbrixPermittedUrls::builtIn();
    // Only a lower bound, because further entries may stand between the whitelist and the built-in
    // ones.
    ASSERT_GE(entries.size(), builtIn.size() + 1);
    EXPECT_EQ(entries.front(), "cdn.example");
    EXPECT_EQ(entries.mid(entries.size() - builtIn.size()), builtIn);
    // The provider's configured hosts (defaults here) are built in.
    EXPECT_TRUE(builtIn.contains(LumbrixConfig::secondaryPageHost()));
    EXPECT_EQ(LumbrixPermittedUrls::builtIn().front(), "data:");
    EXPECT_EQ(LumbrixPermittedUrls::builtIn().back(), "127.0.0.1");
    EXPECT_EQ(LumbrixPermittedUrls::firstMatch(entries, QUrl("https://a.cdn.example/x")), "cdn.example");
    EXPECT_EQ(LumbrixPermittedUrls::firstMatch(LumbrixPermittedUrls::builtIn(), QUrl("https://a.cdn.example/x")), "");
}

}  // namespace
