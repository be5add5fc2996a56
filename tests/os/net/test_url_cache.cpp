// The shared URL cache: capacities, its folder and the Qt cache made from it.
#include "os/foundation/Paths.h"
#include "os/net/URLCache.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QNetworkDiskCache>

#include <gtest/gtest.h>

#include <memory>

namespace {

class URLCacheTest : public tltest::DataRootTest {
protected:
    // The shared cache belongs to the whole process; without this reset an installed one would
    // reach the next test.
    void TearDown() override { os::net::URLCache::setShared(nullptr); }
};

TEST_F(URLCacheTest, TheSharedCacheIsTheInstalledOneOrThePlatformsDefault) {
    auto fallback = os::net::URLCache::shared();
    EXPECT_EQ(fallback->memoryCapacity(), 512 * 1024);
    EXPECT_EQ(fallback->diskCapacity(), 10 * 1024 * 1024);
    // The default is made once and handed out again, not built anew for each caller.
    EXPECT_EQ(os::net::URLCache::shared(), fallback);

    auto installed = std::make_shared<os::net::URLCache>(4194304, 20971520);
    os::net::URLCache::setShared(installed);
    EXPECT_EQ(os::net::URLCache::shared(), installed);
    os::net::URLCache::setShared(nullptr);
    // The test still owns the removed cache, so its address cannot be reused and the comparison is
    // meaningful.
    EXPECT_NE(os::net::URLCache::shared(), installed);
}

TEST_F(URLCacheTest, TheQtCacheLivesInThePrivateDefaultFolderWithTheDiskCapacity) {
    os::net::URLCache cache(4194304, 20971520);
    EXPECT_EQ(cache.diskPath(), os::paths::cachesDir() + QStringLiteral("/URLCache"));
    // The caller owns the returned cache.
    std::unique_ptr<QNetworkDiskCache> qtCache(cache.makeNetworkCache());
    EXPECT_EQ(qtCache->maximumCacheSize(), 20971520);
    // Qt adds a final slash to the folder, so both paths are normalized first.
    EXPECT_EQ(QDir::cleanPath(qtCache->cacheDirectory()).toStdString(), QDir::cleanPath(cache.diskPath()).toStdString());
    EXPECT_EQ(foundation_test::permissionBits(cache.diskPath()), 0700);

    // Negative capacities count as 0, and a given folder replaces the default one unchanged.
    os::net::URLCache negative(-1, -5, QStringLiteral("/tmp/unused"));
    EXPECT_EQ(negative.memoryCapacity(), 0);
    EXPECT_EQ(negative.diskCapacity(), 0);
    EXPECT_EQ(negative.diskPath(), QStringLiteral("/tmp/unused"));
}

}  // namespace
