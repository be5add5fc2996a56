/*
 * Checks how settings are read from setup.cfg and how the home, private data, configuration and
 * record folders are chosen from environment variables. The fixture gives each test a temporary
 * folder and puts the variables back afterwards. The chosen home folder is kept by the process
 * after the first look-up, so a changed variable has no effect on it until ResetHomeDir is called;
 * the fixture's SetEnv does both steps. The last test needs a process in which nothing has been
 * looked up yet and therefore runs its body in a child.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "resultcode.h"
#include "util.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder plus saved copies of the variables the home folder
// depends on; everything is put back afterwards.
class HomeEnvTest : public ::testing::Test {
protected:
    // The saved values are matched to these names by position, so the order must be the same when
    // saving and when restoring.
    static constexpr const char* kVars[] = {"HOME", "HV_RUN_HOME", "HV_RECORD_HOME", "XDG_DATA_HOME"};

    void SetUp() override
    {
        // The values are saved before anything that can fail, so that TearDown has the full list
        // to restore from.
        for (const char* v : kVars) {
            const char* value = getenv(v);
            // An unset variable is kept as nullopt and an empty one as "", because the look-ups
            // under test must be given back the exact state they had.
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        std::string tmpl = ::testing::TempDir() + "hvhome-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated
        // buffer and not the string's own constant text.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();
        // Drops a home folder that an earlier test in the same process may have left behind.
        ResetHomeDir();
    }

    void TearDown() override
    {
        // The variables go back first and the kept home folder is dropped next, so no later
        // look-up returns a path inside the folder that is removed last.
        for (size_t i = 0; i < m_saved.size(); ++i)
            SetVar(kVars[i], m_saved[i]);
        ResetHomeDir();
        fs::remove_all(m_dir);
    }

    static void SetVar(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    // Values are relative to the temporary folder unless absolute; "" sets an
    // empty variable; nullopt unsets it.
    void SetEnv(const char* name, const std::optional<std::string>& value)
    {
        // Unset, empty and absolute values go through as they are; "home" becomes the path of home
        // inside the temporary folder.
        if (!value || value->empty() || (*value)[0] == '/')
            SetVar(name, value);
        else
            SetVar(name, m_dir + "/" + *value);
        // Without this the next look-up would still return the home chosen under the old value.
        ResetHomeDir();
    }

    std::string P(const std::string& rel) const { return m_dir + "/" + rel; }

    void WriteFile(const std::string& rel, const std::string& content) const
    {
        fs::create_directories(fs::path(P(rel)).parent_path());
        // The unnamed stream is closed at the end of the statement, so the content is in the file
        // before the code under test opens it.
        std::ofstream(P(rel), std::ios::binary) << content;
    }

    static unsigned ModeOf(const std::string& path)
    {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits. A failed stat gives 0xffff,
        // which lies outside the mask and so can match no expected mode.
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffff;
    }

    std::string m_dir;
    // Holds one entry for each name in kVars, in the same order; nullopt means the variable was
    // not set.
    std::vector<std::optional<std::string>> m_saved;
};

// Each line stands for one rule of the reader. In "proxyurl = 'host:8080';" the closing ";" is
// outside the quotes and is dropped first, then the quotes go, which leaves host:8080. In
// "quotedsemi='a;'" the line ends with the quote, so the ";" belongs to the value. The two
// sections [General] and [general] differ only in case and count as the same name.
const std::string kConfig =
    "# comment line\n"
    "   # indented comment\n"
    "\n"
    "   \t\n"
    "stray=before any section\n"
    "[General]\n"
    "proxyurl = 'host:8080';\n"
    "NoEquals line\n"
    "  spaced key   =   spaced value   \n"
    "quoted=\"  padded  \"\n"
    "semi=abc;\n"
    "quotedsemi='a;'\n"
    "empty=\n"
    "dup=first\n"
    "DUP=second\n"
    "eq=a=b\n"
    "crlf=v\r\n"
    "mismatched='x\"\n"
    "#hidden=1\n"
    "[ other ]\n"
    "inother=1\n"
    "[general]\n"
    "second=2\n";

} // namespace

TEST_F(HomeEnvTest, ConfigurationLinesAreReadAsWritten)
{
    WriteFile("setup.cfg", kConfig);
    // A value of nullopt means the key must not be found, which is different from "", a key found
    // with nothing behind its "=".
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"general", "ProxyURL", "host:8080"},      // case, spaces, quotes and ";"
        {"GENERAL", "spaced key", "spaced value"},
        {"general", "quoted", "padded"},           // quotes go, then trimmed again
        {"general", "semi", "abc"},
        {"general", "quotedsemi", "a;"},           // a ";" inside the quotes stays
        {"general", "empty", ""},
        {"general", "dup", "first"},               // first of duplicate keys wins
        {"general", "eq", "a=b"},                  // split at the first "="
        {"general", "crlf", "v"},
        {"general", "mismatched", "'x\""},
        {"general", "NoEquals line", std::nullopt},
        {"general", "#hidden", std::nullopt},
        {"general", "stray", std::nullopt},        // outside any section
        {"general", "inother", std::nullopt},      // the section ended
        {"general", "second", std::nullopt},       // only the first [general] counts
        {"other", "inother", std::nullopt},        // name is " other " as written
        {" other ", "inother", "1"},
        {"missing", "proxyurl", std::nullopt},
        {"", "proxyurl", std::nullopt},
        {"general", "", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string value = "untouched";
        bool found = ReadProfileValue(P("setup.cfg"), c.section, c.key, value);
        EXPECT_EQ(found, c.value.has_value()) << c.section << "/" << c.key;
        if (c.value) {
            EXPECT_EQ(value, *c.value) << c.section << "/" << c.key;
        }
    }
    std::string value;
    // A file that does not exist gives the same answer as a missing key.
    EXPECT_FALSE(ReadProfileValue(P("absent.cfg"), "general", "proxyurl", value));
}

TEST_F(HomeEnvTest, LongLinesStayWhole)
{
    std::string longValue(5000, 'x');
    WriteFile("long.cfg", "[general]\nlong=" + longValue + "tail=1\nafter=ok\n");
    std::string value;
    ASSERT_TRUE(ReadProfileValue(P("long.cfg"), "general", "long", value));
    // The line is 5 + 5000 + 6 = 5011 characters long. A cut after 4095 would leave 4090 x
    // characters in the value and start the next piece with the other 910, followed by "tail=1".
    // That piece is the key that must not be found below.
    EXPECT_EQ(value, longValue + "tail=1");
    // Cut at 4,095 characters, the tail would have read as a key of its own.
    EXPECT_FALSE(ReadProfileValue(P("long.cfg"), "general", std::string(5000 - (4095 - 5), 'x') + "tail", value));
    EXPECT_TRUE(ReadProfileValue(P("long.cfg"), "general", "after", value));
}

TEST_F(HomeEnvTest, GetProfileStringFillsTheBufferFromTheHomeConfiguration)
{
    // The folder has to exist, since a HOME that is not a folder is passed over.
    fs::create_directories(P("home"));
    SetEnv("HOME", "home");
    SetEnv("HV_RUN_HOME", std::nullopt);
    WriteFile("home/conf/setup.cfg", "[general]\nProxyURL=http://proxy/\nbig=" + std::string(600, 'b') + "\n");

    char buf[128];
    // The result is the number of characters stored, without the closing zero.
    EXPECT_EQ(GetProfileString("general", "proxyurl", buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "http://proxy/");

    // The 600 characters are cut to 127, which leaves the last place of the buffer for the closing
    // zero.
    EXPECT_EQ(GetProfileString("general", "big", buf, sizeof buf), 127);
    EXPECT_EQ(std::string(buf), std::string(127, 'b'));

    EXPECT_EQ(GetProfileString("general", "nokey", buf, sizeof buf, "dflt"), 4);
    EXPECT_STREQ(buf, "dflt");
    // This overload takes the default ahead of the buffer, the other one takes it last; both must
    // give the same kind of result.
    EXPECT_EQ(GetProfileString("general", "nokey", "other", buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "other");
    EXPECT_EQ(GetProfileString("general", "nokey", buf, 4, "dflt"), 3);   // cut too
    EXPECT_STREQ(buf, "dfl");
    EXPECT_EQ(GetProfileString("general", "nokey", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // With no buffer nothing can be stored, so the result is 0 although the key exists and a
    // default is given.
    EXPECT_EQ(GetProfileString("general", "proxyurl", nullptr, 10, "dflt"), 0);
    // A null section counts as not found and gives the default.
    EXPECT_EQ(GetProfileString(nullptr, "proxyurl", buf, sizeof buf, "d"), 1);
}

TEST_F(HomeEnvTest, HomeFolderSelection)
{
    fs::create_directories(P("home"));
    fs::create_directories(P("run"));
    WriteFile("plainfile", "x");
    // The order is HOME, then HV_RUN_HOME, then the private folder under XDG_DATA_HOME. The first
    // two count only if they name an existing folder.
    struct Case {
        std::optional<std::string> home, runHome;
        std::string expected;   // relative to the temporary folder
    } cases[] = {
        {"home", std::nullopt, "home"},
        {"home/", "run", "home"},                 // one trailing "/" removed
        {"missing", "run", "run"},
        {"plainfile", "run/", "run"},             // a file is no home
        {"missing", "missing2", "xdg/halvic"},
        {"", std::nullopt, "xdg/halvic"},
        {std::nullopt, std::nullopt, "xdg/halvic"},
    };
    for (const auto& c : cases) {
        // SetEnv drops the kept home folder each time, so every case makes a fresh choice.
        SetEnv("XDG_DATA_HOME", "xdg");
        SetEnv("HOME", c.home);
        SetEnv("HV_RUN_HOME", c.runHome);
        std::string home = GetHomeDir();
        EXPECT_EQ(home, P(c.expected)) << c.home.value_or("(unset)") << " " << c.runHome.value_or("(unset)");
        EXPECT_NE(home, "/tmp");
        EXPECT_EQ(GetHomeDir(), home);   // kept
    }
    // The test never makes this folder; the cases without a usable home had it created by the
    // look-up.
    EXPECT_EQ(ModeOf(P("xdg/halvic")), 0700u);
}

TEST_F(HomeEnvTest, HomeFolderIsKeptUntilReset)
{
    fs::create_directories(P("home"));
    fs::create_directories(P("run"));
    SetEnv("HOME", "home");
    EXPECT_EQ(GetHomeDir(), P("home"));
    // Calls setenv directly because the fixture's SetEnv would also reset the kept folder, and
    // that is what must not happen here.
    setenv("HOME", P("run").c_str(), 1);
    EXPECT_EQ(GetHomeDir(), P("home"));
    ResetHomeDir();
    EXPECT_EQ(GetHomeDir(), P("run"));
}

TEST_F(HomeEnvTest, PrivateDataFolderIsClosedToOthers)
{
    // With HOME unset, only XDG_DATA_HOME can lead to a folder.
    SetEnv("HOME", std::nullopt);

    // Created 0700.
    SetEnv("XDG_DATA_HOME", "fresh/share");
    // Neither fresh nor share exists beforehand, so the parent folders have to be made as well.
    EXPECT_EQ(GetPrivateDataDir(), P("fresh/share/halvic"));
    EXPECT_EQ(ModeOf(P("fresh/share/halvic")), 0700u);

    // An existing open folder is closed.
    fs::create_directories(P("open/halvic"));
    // Set explicitly because the mode of a newly made folder depends on the process's umask.
    chmod(P("open/halvic").c_str(), 0777);
    SetEnv("XDG_DATA_HOME", "open");
    EXPECT_EQ(GetPrivateDataDir(), P("open/halvic"));
    EXPECT_EQ(ModeOf(P("open/halvic")), 0700u);

    // A link planted in its place is refused, and its target left alone.
    fs::create_directories(P("elsewhere"));
    // A mode other than 0700, so that a change made through the link would show in the check
    // below.
    chmod(P("elsewhere").c_str(), 0755);
    fs::create_directories(P("planted"));
    fs::create_directory_symlink(P("elsewhere"), P("planted/halvic"));
    SetEnv("XDG_DATA_HOME", "planted");
    EXPECT_EQ(GetPrivateDataDir(), "");
    EXPECT_EQ(ModeOf(P("elsewhere")), 0755u);

    // A relative XDG_DATA_HOME is ignored in favour of HOME.
    fs::create_directories(P("home"));
    SetEnv("HOME", "home");
    // Set directly because SetEnv would put the temporary folder in front and make the path
    // absolute.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(GetPrivateDataDir(), P("home/.local/share/halvic"));
}

TEST_F(HomeEnvTest, ConfigFilePathSelection)
{
    fs::create_directories(P("home"));
    fs::create_directories(P("withconf"));
    WriteFile("withconf/conf/setup.cfg", "[general]\n");
    // A setup.cfg that exists under HOME comes first, then HV_RUN_HOME if it is set and not empty,
    // then the path under HOME even though no file is there.
    struct Case {
        std::string home;
        std::optional<std::string> runHome;
        std::string expected;
    } cases[] = {
        {"withconf", "run", P("withconf/conf/setup.cfg")},
        {"home", P("run") + "/", P("run/conf/setup.cfg")},   // not checked for existence
        {"home", P("run"), P("run/conf/setup.cfg")},
        {"home", std::nullopt, P("home/conf/setup.cfg")},
        {"home", "", P("home/conf/setup.cfg")},
    };
    for (const auto& c : cases) {
        SetEnv("HOME", c.home);
        SetEnv("HV_RUN_HOME", c.runHome);
        EXPECT_EQ(GetConfigFilePath(), c.expected) << c.home;
    }
    char big[512];
    // The last case of the loop is still in force, with HOME naming home and HV_RUN_HOME empty.
    EXPECT_EQ(GetConfigFilePath(big, sizeof big), RV_OK);
    EXPECT_STREQ(big, P("home/conf/setup.cfg").c_str());
    char small[8];
    EXPECT_EQ(GetConfigFilePath(small, sizeof small), RV_ERROR_PARTIAL_DATA);
    // A path that does not fit is not cut, since part of a path could name another file; the
    // buffer gets an empty text.
    EXPECT_STREQ(small, "");
}

TEST_F(HomeEnvTest, RecordFolderSelection)
{
    fs::create_directories(P("home"));
    // The setting in the file comes before HV_RECORD_HOME, and the private data folder is the last
    // resort. The expected paths all end in exactly one "/", whether or not the source had one.
    struct Case {
        std::optional<std::string> configured;   // "recordpath" in the configuration
        std::optional<std::string> recordHome;   // HV_RECORD_HOME
        std::string expected;
    } cases[] = {
        {"/data/lectures", P("rec"), "/data/lectures/"},
        {"/data/lectures/", std::nullopt, "/data/lectures/"},
        {std::nullopt, P("rec"), P("rec") + "/"},
        {std::nullopt, P("rec") + "/", P("rec") + "/"},
        {"", P("rec"), P("rec") + "/"},   // an empty setting counts as none
        {std::nullopt, std::nullopt, P("xdg/halvic/record/")},
        {std::nullopt, "", P("xdg/halvic/record/")},
    };
    for (const auto& c : cases) {
        SetEnv("HOME", "home");
        SetEnv("XDG_DATA_HOME", "xdg");
        SetEnv("HV_RUN_HOME", std::nullopt);
        SetEnv("HV_RECORD_HOME", c.recordHome);
        // Removes the file of the case before, whose recordpath would otherwise still apply. A
        // missing file is no error here.
        fs::remove(P("home/conf/setup.cfg"));
        if (c.configured)
            WriteFile("home/conf/setup.cfg", "[general]\nrecordpath = " + *c.configured + "\n");
        std::string path = GetRecordPath();
        EXPECT_EQ(path, c.expected) << c.configured.value_or("(none)") << " " << c.recordHome.value_or("(unset)");
        // The path must not be the bare "/tmp/", the only text of five characters that starts that
        // way. Longer paths below /tmp are fine, as the temporary folder may be there.
        EXPECT_EQ(path.rfind("/tmp/", 0) == 0 && path.size() == 5, false);
    }
    EXPECT_EQ(ModeOf(P("xdg/halvic/record")), 0700u);
}

namespace {

// In a fresh process the first home look-up may be what creates the logger,
// which asks for the home folder itself to place its file: that must not
// wait for the look-up it is part of.
TEST(HomeFolderDeathTest, FirstLookUpThatLogsDoesNotWaitForItself)
{
    // The style is a setting for the whole test process, so it is put back at the end for the
    // death tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no logger yet
    // The child has no usable home: HOME names a missing folder, HV_RUN_HOME is unset and a plain
    // file blocks the private folder. The look-up must therefore log its failure and return an
    // empty path, which is printed as home=[]. If it waits for itself, the alarm ends the child by
    // a signal and the exit check fails. The early _exit(3) is also a normal exit, but then the
    // expected output is missing and the test still fails.
    EXPECT_EXIT(
        {
            alarm(20);  // a look-up waiting for itself ends the child by signal
            std::string tmpl = ::testing::TempDir() + "hvfirst-XXXXXX";
            std::vector<char> buf(tmpl.begin(), tmpl.end());
            buf.push_back('\0');
            if (!mkdtemp(buf.data()))
                _exit(3);
            std::string dir = buf.data();
            // A plain file where the private folder should be: it cannot be made.
            fs::create_directories(dir + "/xdg");
            std::ofstream(dir + "/xdg/halvic") << "x";
            setenv("HOME", (dir + "/missing").c_str(), 1);
            unsetenv("HV_RUN_HOME");
            setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
            ResetHomeDir();
            std::string home = GetHomeDir();
            fprintf(stderr, "home=[%s]\n", home.c_str());
            fs::remove_all(dir);
            exit(0);
        },
        [](int status) { return WIFEXITED(status); },
        "GetPrivateDataDir, cannot make a private folder.*\nhome=\\[\\]\n");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
