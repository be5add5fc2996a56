/*
 * Checks a cache with a limit on its count: reading an entry counts as using it, the least
 * recently used one makes room for a new one, and inserts and reads from several threads leave it
 * within its limit.
 */
#include "os/foundation/MemoryCache.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MemoryCache, KeepsAtMostItsCountDroppingTheLeastRecentlyUsed) {
    os::MemoryCache<QString, QByteArray> cache(2);
    cache.insert("a", "1");
    cache.insert("b", "2");
    EXPECT_EQ(cache.value("a"), QByteArray("1"));  // a is now the latest used
    cache.insert("c", "3");
    EXPECT_EQ(cache.count(), 2);
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_EQ(cache.value("c"), QByteArray("3"));
    // A missing key gives nullopt, which differs from a stored empty value.
    EXPECT_EQ(cache.value("b"), std::nullopt);
}

TEST(MemoryCache, InsertReplacesAndRemoveAndClearForget) {
    os::MemoryCache<QString, QByteArray> cache(50);
    EXPECT_EQ(cache.countLimit(), 50);
    cache.insert("a", "1");
    cache.insert("a", "2");
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.value("a"), QByteArray("2"));
    cache.remove("a");
    EXPECT_FALSE(cache.contains("a"));
    cache.insert("b", "3");
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
}

TEST(MemoryCache, ManyThreadsAtOnceKeepItWithinItsLimit) {
    os::MemoryCache<int, QByteArray> cache(50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // The factor 10000 keeps the threads' keys apart, so 8,000 different keys compete
                // for 50 places. The read asks for a key this thread has inserted, which may have
                // been dropped since.
                cache.insert(t * 10000 + i, QByteArray::number(i));
                (void)cache.value(t * 10000 + i / 2);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 50);
}

}  // namespace
