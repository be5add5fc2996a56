// How the loopback file server finds a file: one lookup when no link lies
// on its path, the links read one by one only when one does. Counted from
// the link reads the server asks of the system for paths in the folder.
#include "os/net/LocalFileServer.h"
#include "tests/os/net/NetTestSupport.h"
#include "tests/support/Programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_watchedLock;
std::string g_watched;  // the folder whose link reads are counted
std::atomic<int> g_linkReads{0};

void countIfWatched(const char* path) {
    std::lock_guard guard(g_watchedLock);
    if (!g_watched.empty() && path && std::strncmp(path, g_watched.c_str(), g_watched.size()) == 0)
        ++g_linkReads;
}

}  // namespace

// Stand in front of the system's calls that read links, passing each on.
extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) {
    using Readlink = ssize_t (*)(const char*, char*, size_t);
    static const auto next = reinterpret_cast<Readlink>(::dlsym(RTLD_NEXT, "readlink"));
    countIfWatched(path);
    return next(path, buffer, size);
}

extern "C" char* realpath(const char* path, char* resolved) {
    using Realpath = char* (*)(const char*, char*);
    static const auto next = reinterpret_cast<Realpath>(::dlsym(RTLD_NEXT, "realpath"));
    countIfWatched(path);
    return next(path, resolved);
}

namespace {

using namespace std::chrono_literals;
using os::net::LocalFileServer;

class LocalFileServerLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const std::lock_guard guard(g_watchedLock);
        g_watched = QFile::encodeName(folder_.path()).toStdString();
    }
    void TearDown() override {
        server_.stop();
        const std::lock_guard guard(g_watchedLock);
        g_watched.clear();
    }

    void write(const QString& name, const QByteArray& bytes) { nettest::writeFile(folder_.filePath(name), bytes); }

    QTemporaryDir folder_;
    LocalFileServer server_;
};

TEST_F(LocalFileServerLinksTest, AFileWithNoLinkOnItsPathIsFoundWithoutReadingLinks) {
    write("7/12/256/id0", "segment");
    write("7/12/256/movie.m3u8", "#EXTM3U\n");
    write("8/other", "other");
    ASSERT_TRUE(QFile::link(folder_.filePath("7/12/256/id0"), folder_.filePath("7/12/alias")));
    const struct {
        QStringList servedOnly;
        const char* path;
        int status;
        bool readsLinks;
    } cases[] = {
        {{}, "7/12/256/id0", 200, false},
        {{"7"}, "7/12/256/id0", 200, false},
        {{"7/12"}, "7/12/256/movie.m3u8", 200, false},
        {{"7"}, "7/12/alias", 200, true},  // a link: resolved as before
        {{"7"}, "8/other", 404, true},     // outside what is served: looked at as before
        {{}, "7/missing", 404, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " served only " + c.servedOnly.join(',').toStdString());
        server_.mountFolder("/3f9a0c1e/", folder_.path(), 0s);
        server_.serveOnly(c.servedOnly);
        ASSERT_FALSE(server_.start(0).has_value());
        g_linkReads = 0;
        const tltest::CurlReply reply = tltest::curl(server_.address() + c.path);
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.body, QFileInfo(c.path).fileName() == "movie.m3u8" ? "#EXTM3U\n" : "segment");
        }
        if (c.readsLinks) {
            EXPECT_GT(g_linkReads.load(), 0);
        } else {
            EXPECT_EQ(g_linkReads.load(), 0);
        }
    }

    // A folder named through a link: every file resolved link by link, served.
    const QString alias = folder_.filePath("to-7");
    ASSERT_TRUE(QFile::link(folder_.filePath("7"), alias));
    server_.mountFolder("/3f9a0c1e/", alias, 0s);
    server_.serveOnly({});
    ASSERT_FALSE(server_.start(0).has_value());
    g_linkReads = 0;
    const tltest::CurlReply reply = tltest::curl(server_.address() + "12/256/id0");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "segment");
    EXPECT_GT(g_linkReads.load(), 0);
}

}  // namespace
