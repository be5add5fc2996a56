#include "tests/support/TestRunGuards.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tltest {
namespace {

std::string& home() {
    static std::string path;
    return path;
}

// The process that made the scratch home: only it takes the home down.
pid_t& homeOwner() {
    static pid_t pid = 0;
    return pid;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

void removeScratchHome() {
    if (!home().empty() && homeOwner() == ::getpid())
        nftw(home().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

void useScratchHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tl-test-home.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("test run: no scratch home");
        std::exit(2);
    }
    home() = pattern;
    homeOwner() = ::getpid();
    std::atexit(removeScratchHome);
    // The XDG folders a program may write into, each inside the scratch home.
    const struct {
        const char* variable;
        const char* folder;
    } folders[] = {{"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_STATE_HOME", "/.state"},
                   {"XDG_RUNTIME_DIR", "/.runtime"},
                   {"TMPDIR", "/tmp"}};
    makeFolder(pattern + "/.local");
    for (const auto& f : folders) {
        const std::string path = pattern + f.folder;
        if (!makeFolder(path)) {
            std::perror(path.c_str());
            std::exit(2);
        }
        ::setenv(f.variable, path.c_str(), 1);
    }
    // The temporary folder is open to every user, as /tmp is: a test may
    // act as another user (root's permissions, dropped in a child) in it.
    ::chmod(pattern.c_str(), 0711);
    ::chmod((pattern + "/tmp").c_str(), 01777);
    ::setenv("HOME", pattern.c_str(), 1);
}

// Turns a skip into a failure that carries the skip's reason. Appended
// after the default printer, it hears a test's end before the printer does
// (end events go to the listeners in reverse order), so the test is reported
// and counted as failed.
class SkipsFailInCi : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { reason_.clear(); }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.skipped()) reason_ = result.message();
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        if (test.result()->Skipped())
            ADD_FAILURE() << "skipped under CI=true, where every test must run: " << reason_;
    }
    std::string reason_;
};

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace

void prepareTestRun() {
    useScratchHome();
    if (underCi()) testing::UnitTest::GetInstance()->listeners().Append(new SkipsFailInCi);
}

const char* scratchHome() { return home().c_str(); }

}  // namespace tltest
