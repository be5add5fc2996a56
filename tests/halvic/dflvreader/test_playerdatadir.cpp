// The players' cache and record folders: below the core's home folder and
// its private folder, never a shared "/tmp".
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "playerdatadir.h"
#include "simple_get_test_support.h"
#include "util.h"

using namespace hvtest;

namespace {

// A missing path gives false, and a link to a folder counts as a folder because stat follows
// links.
bool IsFolder(const std::string& inPath)
{
    struct stat st {};
    return stat(inPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets or clears an environment variable for the test, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* inName, const char* inValue) : m_name(inName)
    {
        const char* old = getenv(inName);
        m_had = old != nullptr;
        // Copied before the change below, since setenv and unsetenv may invalidate the pointer
        // from getenv. m_had tells a variable that was unset from one that was empty.
        if (old)
            m_old = old;
        if (inValue)
            setenv(inName, inValue, 1);
        else
            unsetenv(inName);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The order of the members matters: m_home must exist before its path goes into HOME. The
// variables are set before SetUp and put back after TearDown, so both resets run with the test's
// values in place.
class PlayerDataDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetHomeDir();
        ResetPlayerDataDir();
    }
    void TearDown() override
    {
        ResetHomeDir();
        ResetPlayerDataDir();
    }

    SaveFolder m_home;
    ScopedEnv m_homeEnv{"HOME", m_home.Path().c_str()};
    ScopedEnv m_xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv m_runHome{"HV_RUN_HOME", nullptr};
};

TEST_F(PlayerDataDirTest, CacheFolderLiesBelowTheHomeFolderAndIsKept)
{
    const std::string expected = m_home.Path() + "/cache/recordplay/";
    EXPECT_EQ(GetPlayerDataDir(1), expected);
    EXPECT_TRUE(IsFolder(expected));
    {
        ScopedEnv other("HOME", "/");
        ResetHomeDir();
        // HOME is now "/" and the home folder was reset, so the old path can only come from what
        // GetPlayerDataDir kept. Type 7 shares the folder of type 1.
        EXPECT_EQ(GetPlayerDataDir(7), expected);
    }
}

TEST_F(PlayerDataDirTest, RecordFolderComesFromTheEnvironmentOrThePrivateFolder)
{
    {
        ScopedEnv record("HV_RECORD_HOME", (m_home.Path() + "/records").c_str());
        // The variable has no slash at the end; the result gains one.
        EXPECT_EQ(GetPlayerDataDir(0), m_home.Path() + "/records/");
    }
    // Without this reset the folder found above could be returned again, and the fallback would
    // not be tested.
    ResetPlayerDataDir();
    ScopedEnv record("HV_RECORD_HOME", nullptr);
    const std::string folder = GetPlayerDataDir(0);
    EXPECT_EQ(folder, m_home.Path() + "/.local/share/halvic/record/");
    EXPECT_TRUE(IsFolder(folder));
}

}  // namespace
