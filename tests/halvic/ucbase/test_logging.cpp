#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <pthread.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "logcapture.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "util.h"

namespace {

std::string ThreadField() {
    char text[32];
    snprintf(text, sizeof text, "t=%d", static_cast<int32_t>(static_cast<uint32_t>(pthread_self())));
    return text;
}

class LevelRestore {
public:
    LevelRestore() : m_level(CLogWrapper::Instance()->GetLevel()) {}
    ~LevelRestore() { CLogWrapper::Instance()->SetLevel(m_level); }

private:
    unsigned m_level;
};

TEST(Logging, LineFormatWithClockThreadLevelAndText) {
    const int64_t wallSeconds = 1577836800LL + 3 * 3600 + 4 * 60 + 5;
    CScopedManualTime clock(wallSeconds * 1000000LL + 42999);
    LogCapture capture;
    UC_INFO_TRACE("CThing::Run, started n=" << 3);

    time_t seconds = static_cast<time_t>(wallSeconds);
    struct tm local;
    localtime_r(&seconds, &local);
    char expected[256];
    snprintf(expected, sizeof expected, "%02d:%02d:%02d.042 %s INFO: CThing::Run, started n=3\n", local.tm_hour,
             local.tm_min, local.tm_sec, ThreadField().c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], expected);
}

TEST(Logging, LevelNamesPerLevel) {
    LogCapture capture;
    UC_ERROR_TRACE("e");
    UC_WARNING_TRACE("w");
    UC_INFO_TRACE("i");
    UC_STATE_TRACE("s");
    UC_FUNC_TRACE("f");
    const std::regex line(R"(^\d\d:\d\d:\d\d\.\d\d\d t=-?\d+ (ERROR|WARN|INFO|STATE|FUNC): [ewisf]\n$)");
    const char* names[] = {"ERROR: e\n", "WARN: w\n", "INFO: i\n", "STATE: s\n", "FUNC: f\n"};
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
        EXPECT_NE(lines[i].find(names[i]), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("["), std::string::npos) << "no module field: " << lines[i];
    }
}

TEST(Logging, MaximumLevelDropsHigherLevels) {
    LevelRestore restore;
    LogCapture capture;
    CLogWrapper::Instance()->SetLevel(1);
    UC_INFO_TRACE("dropped");
    EXPECT_TRUE(capture.Lines().empty());
    UC_ERROR_TRACE("kept");
    UC_WARNING_TRACE("kept too");
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_NE(capture.Lines()[0].find("ERROR: kept\n"), std::string::npos);
}

TEST(Logging, ModuleAboveMaximumIsIgnored) {
    LogCapture capture;
    CLogWrapper::Instance()->WriteLog(0, 17, "nope");
    CLogWrapper::Instance()->WriteLog(9, 0, "nope");
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(Logging, RecordTextIsCutAt4032Characters) {
    CLogWrapper::CRecorder recorder;
    std::string chunk(1000, 'x');
    for (int i = 0; i < 5; ++i)
        recorder << chunk.c_str();
    EXPECT_EQ(recorder.length(), 4032u);
    EXPECT_EQ(std::string(recorder.c_str()), std::string(4032, 'x'));

    LogCapture capture;
    CLogWrapper::Instance()->WriteLog(2, 0, recorder.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    const std::string line = capture.Lines()[0];
    EXPECT_EQ(line.substr(line.find("INFO: ") + 6), std::string(4032, 'x') + "\n");
}

TEST(Logging, OverlongTextIsCutIntoOneWholeLine) {
    LogCapture capture;
    const std::string text(5000, 'y');
    CLogWrapper::Instance()->WriteLog(1, 0, text.c_str());
    CLogWrapper::Instance()->WriteLog(1, 0, "next");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 4095u);
    EXPECT_EQ(lines[0].back(), '\n');
    const size_t body = lines[0].find("WARN: ") + 6;
    EXPECT_EQ(lines[0].substr(body), std::string(4095 - body - 1, 'y') + "\n");
    EXPECT_NE(lines[1].find(" WARN: next\n"), std::string::npos);
}

TEST(Logging, LevelsWithoutANameWriteAnEmptyName) {
    LogCapture capture;
    for (unsigned level = 5; level <= 8; ++level)
        CLogWrapper::Instance()->WriteLog(level, 0, "unnamed");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::regex line(R"(^\d\d:\d\d:\d\d\.\d\d\d t=-?\d+ : unnamed\n$)");
    for (const auto& l : lines)
        EXPECT_TRUE(std::regex_match(l, line)) << l;
}

TEST(Logging, RecorderNumberFormats) {
    struct Case {
        std::function<void(CLogWrapper::CRecorder&)> append;
        const char* expected;
    };
    const Case cases[] = {
        {[](auto& r) { r << -5; }, "-5"},
        {[](auto& r) { r << 7u; }, "7"},
        {[](auto& r) { r << -9L; }, "-9"},
        {[](auto& r) { r << 9UL; }, "9"},
        {[](auto& r) { r << -12LL; }, "-12"},
        {[](auto& r) { r << 1.5; }, "1.500000"},
        {[](auto& r) { r << 2.25f; }, "2.250000"},
        {[](auto& r) { r << CLogWrapper::CRecorder::hex << 255 << " " << 255; }, "ff 255"},
        {[](auto& r) { r << CLogWrapper::CRecorder::hex << 4096u; }, "1000"},
        {[](auto& r) { r << CLogWrapper::CRecorder::hex << 255LL; }, "ff"},
        {[](auto& r) { r << CLogWrapper::CRecorder::hex << CLogWrapper::CRecorder::dec << 255; }, "255"},
        {[](auto& r) { r << static_cast<const void*>(reinterpret_cast<void*>(0xabc0)); }, "0xabc0"},
        {[](auto& r) { r << "a" << static_cast<const char*>(nullptr) << "b"; }, "ab"},
    };
    for (const Case& c : cases) {
        CLogWrapper::CRecorder recorder;
        recorder.reset();
        c.append(recorder);
        EXPECT_EQ(std::string(recorder.c_str()), c.expected);
    }
}

TEST(Logging, RecorderResetClearsTextAndRadix) {
    CLogWrapper::CRecorder recorder;
    recorder << "abc" << CLogWrapper::CRecorder::hex;
    recorder.reset();
    recorder << 255;
    EXPECT_EQ(std::string(recorder.c_str()), "255");
}

int CheckedCall(const int* value, int* assertLine) {
    *assertLine = __LINE__ + 1;
    UC_ASSERTE_RETURN(value, RV_ERROR_INVALID_ARG);
    return RV_OK;
}

TEST(Logging, FailedAssertionLogsFileLineAndExpressionAndContinues) {
    LogCapture capture;
    int line = 0;
    EXPECT_EQ(CheckedCall(nullptr, &line), RV_ERROR_INVALID_ARG);
    ASSERT_EQ(capture.Lines().size(), 1u);
    std::string expected = " ERROR: test_logging.cpp:" + std::to_string(line) + " Assert failed: value\n";
    EXPECT_NE(capture.Lines()[0].find(expected), std::string::npos) << capture.Lines()[0];

    capture.Clear();
    int present = 1;
    EXPECT_EQ(CheckedCall(&present, &line), RV_OK);
    EXPECT_TRUE(capture.Lines().empty());
}

// UC_ASSERTE_AS reports the name and line it is given with its text, never the
// expression: here, or a fixed pair the core has always reported.
TEST(Logging, AssertionWithATextLogsTheGivenNameAndLine) {
    LogCapture capture;
    const int* missing = nullptr;
    const int hereLine = __LINE__ + 1;
    UC_ASSERTE_AS(UC_HERE, missing, "m_transport");
    UC_ASSERTE_AS(UC_AT("httpbase", 20), missing != nullptr, "m_transportId");
    UC_ASSERTE_AS(UC_AT("ucflvtag.h", __LINE__), false, "pBuf");
    const int atLine = __LINE__ - 1;
    UC_ASSERTE_AS(UC_AT("httpbase", 21), missing == nullptr, "never logged");

    const std::vector<std::string> expected = {
        " ERROR: test_logging.cpp:" + std::to_string(hereLine) + " Assert failed: m_transport\n",
        " ERROR: httpbase:20 Assert failed: m_transportId\n",
        " ERROR: ucflvtag.h:" + std::to_string(atLine) + " Assert failed: pBuf\n",
    };
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t at = lines[i].find(expected[i]);
        ASSERT_NE(at, std::string::npos) << lines[i];
        EXPECT_EQ(at + expected[i].size(), lines[i].size()) << lines[i];
    }
}

TEST(Logging, LinesFromManyThreadsNeverInterleave) {
    LogCapture capture;
    std::vector<pthread_t> threads(4);
    for (auto& t : threads) {
        pthread_create(
            &t, nullptr,
            [](void*) -> void* {
                for (int i = 0; i < 200; ++i)
                    UC_INFO_TRACE("worker line " << i << " " << std::string(100, 'z'));
                return nullptr;
            },
            nullptr);
    }
    for (auto& t : threads)
        pthread_join(t, nullptr);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 800u);
    const std::regex line(R"(^\d\d:\d\d:\d\d\.\d\d\d t=-?\d+ INFO: worker line \d+ z{100}\n$)");
    for (const auto& l : lines)
        ASSERT_TRUE(std::regex_match(l, line)) << l;
}

TEST(Logging, DefaultFolderIsTheCoreHome) {
    const char* saved = getenv("HOME");
    std::string savedHome = saved ? saved : "";
    char dir[] = "/tmp/ucbase-home-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);

    setenv("HOME", (std::string(dir) + "/").c_str(), 1);
    ResetHomeDir();
    EXPECT_EQ(CLogWrapper::DefaultFolder(), dir);
    EXPECT_EQ(CLogWrapper::DefaultFolder(), GetHomeDir());

    if (saved)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    ResetHomeDir();
    rmdir(dir);
}

// The log file is written at process exit, so each case runs in a child
// process that re-executes this test binary (fresh logger).
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The re-executed child must see the folder of its parent.
        const char* inherited = getenv("UCBASE_TEST_LOG_DIR");
        if (inherited) {
            m_dir = inherited;
        } else {
            char dir[] = "/tmp/ucbase-log-XXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            m_dir = dir;
            setenv("UCBASE_TEST_LOG_DIR", dir, 1);
            m_owner = true;
        }
        const char* home = getenv("HOME");
        m_savedHome = home ? home : "";
        m_hadHome = home != nullptr;
        setenv("HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadHome)
            setenv("HOME", m_savedHome.c_str(), 1);
        if (m_owner) {
            unsetenv("UCBASE_TEST_LOG_DIR");
            std::string cmd = "rm -rf '" + m_dir + "'";
            EXPECT_EQ(system(cmd.c_str()), 0);
        }
    }

    std::string Path(const char* name) const { return m_dir + "/" + name; }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::string m_dir;
    std::string m_savedHome;
    bool m_hadHome = false;
    bool m_owner = false;  // false in the re-executed child: the files are set up already
};

void LogAndExit() {
    UC_INFO_TRACE("CChild::Run, a record that stays on standard error");
    UC_ERROR_TRACE("CChild::Run, another one");
    exit(0);
}

const char kBannerPattern[] =
    "\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*  This is the end of current log message  "
    "\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\n";

TEST_F(LogFile, HoldsExactlyHeaderAndEndBanner) {
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0), "");
    std::string text = ReadFile(Path("halvic.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("Current Program PID = [0-9]+\n") + kBannerPattern)))
        << text;
    EXPECT_EQ(text.find("CChild::Run"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(Path("halvic.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFile, ReplacesAStaleLogOfOurs) {
    if (m_owner)
        WriteFile(Path("halvic.log"), std::string(10000, 's'));
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0), "");
    std::string text = ReadFile(Path("halvic.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("Current Program PID = [0-9]+\n") + kBannerPattern)))
        << text.substr(0, 200);
}

TEST_F(LogFile, NeverFollowsASymbolicLink) {
    if (m_owner) {
        WriteFile(Path("victim"), "precious");
        ASSERT_EQ(symlink(Path("victim").c_str(), Path("halvic.log").c_str()), 0);
    }
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(Path("victim")), "precious");
    struct stat st;
    ASSERT_EQ(lstat(Path("halvic.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(LogFile, LeavesAHardLinkedFileAlone) {
    if (m_owner) {
        WriteFile(Path("other"), "someone else's data");
        ASSERT_EQ(link(Path("other").c_str(), Path("halvic.log").c_str()), 0);
    }
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(Path("other")), "someone else's data");
}

TEST_F(LogFile, AFifoAtThePathNeitherBlocksNorIsWritten) {
    if (m_owner) {
        ASSERT_EQ(mkfifo(Path("halvic.log").c_str(), 0600), 0);
    }
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0), "");
    struct stat st;
    ASSERT_EQ(lstat(Path("halvic.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LogFile, FolderSourceChoosesTheFolder) {
    std::string sub = Path("routed");
    mkdir(sub.c_str(), 0700);
    EXPECT_EXIT(
        {
            CLogWrapper::SetFolderSource([sub] { return sub; });
            LogAndExit();
        },
        ::testing::ExitedWithCode(0), "");
    std::string text = ReadFile(sub + "/halvic.log");
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("Current Program PID = [0-9]+\n") + kBannerPattern)))
        << text;
    EXPECT_NE(access(Path("halvic.log").c_str(), F_OK), 0);
}

TEST_F(LogFile, AFolderSourceThatLogsDoesNotBlock) {
    std::string dir = m_dir;
    EXPECT_EXIT(
        {
            CLogWrapper::SetFolderSource([dir] {
                UC_INFO_TRACE("CChild::Folder, looking the folder up");
                return dir;
            });
            LogAndExit();
        },
        ::testing::ExitedWithCode(0), "CChild::Folder, looking the folder up");
    std::string text = ReadFile(Path("halvic.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("Current Program PID = [0-9]+\n") + kBannerPattern)))
        << text;
}

// Threads racing to the logger's first use get one logger and one header.
void RaceToFirstUseAndExit() {
    std::atomic<bool> go{false};
    std::vector<CLogWrapper*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = CLogWrapper::Instance();
            UC_INFO_TRACE("CChild::Race, thread " << static_cast<int>(i));
        });
    go = true;
    for (auto& t : threads)
        t.join();
    for (CLogWrapper* log : seen)
        if (!log || log != seen[0])
            _exit(1);
    exit(0);
}

TEST_F(LogFile, ConcurrentFirstUseMakesOneLoggerAndOneHeader) {
    EXPECT_EXIT(RaceToFirstUseAndExit(), ::testing::ExitedWithCode(0), "");
    std::string text = ReadFile(Path("halvic.log"));
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string("Current Program PID = [0-9]+\n") + kBannerPattern)))
        << text;
}

TEST_F(LogFile, RecordsGoToStandardErrorByDefault) {
    EXPECT_EXIT(LogAndExit(), ::testing::ExitedWithCode(0),
                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9][.][0-9][0-9][0-9] t=-?[0-9]+ INFO: CChild::Run, a record that stays on standard error");
}

}  // namespace
