#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logcapture.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "util.h"

namespace fs = std::filesystem;

namespace {

std::string Md5Hex(const std::string& text)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
    MD5Final(&ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + i * 2, 3, "%02x", ctx.digest[i]);
    return hex;
}

std::string B64(const std::string& text)
{
    std::string out = "junk";
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out), RV_OK);
    return out;
}

const unsigned char* U(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

} // namespace

TEST(Md5, MatchesTheReferenceDigests)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecesGiveTheSameDigestAsOneUpdate)
{
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    std::string whole = Md5Hex(data);
    for (size_t step : {1u, 7u, 63u, 64u, 65u, 500u}) {
        MD5Context ctx;
        MD5Init(&ctx);
        for (size_t at = 0; at < data.size(); at += step) {
            size_t n = std::min(step, data.size() - at);
            MD5Update(&ctx, reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<unsigned>(n));
        }
        MD5Final(&ctx);
        MD5Context ref;
        MD5Init(&ref);
        MD5Update(&ref, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
        MD5Final(&ref);
        EXPECT_EQ(memcmp(ctx.digest, ref.digest, 16), 0) << step;
    }
    EXPECT_EQ(whole.size(), 32u);
}

TEST(Base64, EncodesWithPadding)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"}, {"user:pass", "dXNlcjpwYXNz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B64(c.in), c.out) << c.in;
}

TEST(UrlEncode, KeepsTheSafeCharactersAndEscapesTheRest)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b/\xc3\xa9", "a+b%2F%C3%A9"},
        {"AZaz09*-._", "AZaz09*-._"},
        {"~!?&=%+", "%7E%21%3F%26%3D%25%2B"},
        {std::string("\x00\x7f", 2), "%00%7F"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(UrlEncode(U(c.in.data()), c.in.size(), out), RV_OK);
        EXPECT_EQ(out, c.out);
    }
    std::string out = "kept";
    EXPECT_EQ(UrlEncode(nullptr, 3, out), RV_ERROR_FAILURE);
    EXPECT_EQ(UrlEncode(U("abc"), 0, out), RV_ERROR_FAILURE);
    EXPECT_EQ(out, "kept");
}

TEST(XmlEscape, ReplacesTheFiveSpecialCharacters)
{
    std::string out;
    EXPECT_EQ(XmlEscape("<a href='x'>&\"</a>", out), RV_OK);
    EXPECT_EQ(out, "&lt;a href=&apos;x&apos;&gt;&amp;&quot;&lt;/a&gt;");
    EXPECT_EQ(XmlEscape("plain text", out), RV_OK);
    EXPECT_EQ(out, "plain text");
    EXPECT_EQ(XmlEscape("&amp;", out), RV_OK);
    EXPECT_EQ(out, "&amp;amp;");
}

TEST(Utf8, WellFormedTextsPassAndBrokenOnesAreRefused)
{
    struct Case {
        const char* bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {"plain <ems/>", true},
        {"\xE4\xB8\xAD\xE6\x96\x87", true},             // two CJK characters
        {"\xED\x95\x9C", true},                          // Hangul (lead 0xED, below the surrogates)
        {"\xF0\x9F\x98\x80", true},                      // U+1F600
        {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
        {"\xE8", false},                                  // a lead byte at the end
        {"ab\xE8\xE8", false},                            // a lead byte where a continuation belongs
        {"\x80", false},                                  // a stray continuation byte
        {"\xC0\xAF", false},                              // overlong "/"
        {"\xE0\x80\xAF", false},                          // overlong, three bytes
        {"\xED\xA0\x80", false},                          // a surrogate
        {"\xF4\x90\x80\x80", false},                      // above U+10FFFF
        {"\xFF\xFE", false},                              // bytes UTF-8 never uses
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.wellFormed) << ::testing::PrintToString(std::string(c.bytes));
}

// ---- XML scanning --------------------------------------------------------------

TEST(XmlScan, WalksElementsInOrder)
{
    // Separated and adjacent elements: the scan must not skip the second.
    for (const std::string text : {"<r><i>1</i> <i>2</i></r>", "<r><i>1</i><i>2</i></r>"}) {
        size_t pos = 0;
        std::string value;
        ASSERT_EQ(GetXmlTagValue(text, pos, "i", value), RV_OK) << text;
        EXPECT_EQ(value, "1");
        EXPECT_EQ(text.substr(pos, 1), text.find("> <") != std::string::npos ? " " : "<");
        ASSERT_EQ(GetXmlTagValue(text, pos, "i", value), RV_OK) << text;
        EXPECT_EQ(value, "2");
        EXPECT_EQ(GetXmlTagValue(text, pos, "i", value), RV_ERROR_FAILURE) << text;
        EXPECT_EQ(value, "2");
    }
}

TEST(XmlScan, ElementForms)
{
    struct Case {
        std::string text, tag;
        bool whole;
        int rv;
        std::string value;
        size_t pos;   // afterwards
    } cases[] = {
        {"<a><b>x</b></a>", "b", false, RV_OK, "x", 11},
        {"<a><b>x</b></a>", "b", true, RV_OK, "<b>x</b>", 11},
        {"<a><b>x</b></a>", "a", false, RV_OK, "<b>x</b>", 15},
        {"<b/><b>y</b>", "b", false, RV_OK, "<b/>", 4},              // empty element, given whole
        {"<b id='1'/>", "b", true, RV_OK, "<b id='1'/>", 11},
        {"<b id='1'>v</b>", "b", false, RV_OK, "v", 15},            // attributes before the content
        {"<b id='1'>v</b>", "b", true, RV_OK, "<b id='1'>v</b>", 15},
        {"<item>no</item><i>yes</i>", "i", false, RV_OK, "yes", 25}, // "<i" is not "<item"
        {"<item>no</item>", "i", false, RV_ERROR_FAILURE, "", 0},
        {"<b>open", "b", false, RV_ERROR_FAILURE, "", 0},           // no closing tag
        {"<b", "b", false, RV_ERROR_FAILURE, "", 0},                 // no ">"
        {"<b x", "b", false, RV_ERROR_FAILURE, "", 0},
        {"", "b", false, RV_ERROR_FAILURE, "", 0},
        {"<b>x</b>", "", false, RV_ERROR_FAILURE, "", 0},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        std::string value;
        EXPECT_EQ(GetXmlTagValue(c.text, pos, c.tag, value, c.whole), c.rv) << c.text << " " << c.tag;
        EXPECT_EQ(value, c.value) << c.text << " " << c.tag;
        EXPECT_EQ(pos, c.pos) << c.text << " " << c.tag;
    }
    size_t beyond = 100;
    std::string value;
    EXPECT_EQ(GetXmlTagValue("<b>x</b>", beyond, "b", value), RV_ERROR_FAILURE);
}

TEST(XmlScan, AttributeValues)
{
    struct Case {
        std::string text, key;
        int rv;
        std::string value;
    } cases[] = {
        {"<a id=\"7\">", "id", RV_OK, "7"},
        {"<a id='5' name=\"x\">", "id", RV_OK, "5"},             // its own quotes, not a later attribute's
        {"<a id = '5'>", "id", RV_OK, "5"},
        {"<a pid=\"1\" id=\"2\">", "id", RV_OK, "2"},            // "pid" is not "id"
        {"<a title=\"an id here\" id=\"9\">", "id", RV_OK, "9"},  // a word inside a value is skipped
        {"<a\tid=\"3\">", "id", RV_OK, "3"},
        {"id=\"1\"", "id", RV_ERROR_NOT_FOUND, ""},               // never at the very start
        {"<a ids=\"1\">", "id", RV_ERROR_NOT_FOUND, ""},
        {"<a id>", "id", RV_ERROR_NOT_FOUND, ""},
        {"<a id=5>", "id", RV_ERROR_NOT_FOUND, ""},
        {"<a id=\"open>", "id", RV_ERROR_NOT_FOUND, ""},
        {"<a id=\"\">", "id", RV_OK, ""},
        {"<a id=\"1\">", "", RV_ERROR_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(GetAttributeValue(c.text, c.key, value), c.rv) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(FindLastNoCase, FindsTheLastMatchIgnoringCase)
{
    struct Case {
        const char* text;
        const char* pattern;
        long offset;   // -1: null
    } cases[] = {
        {"abcABC", "bc", 4}, {"abc", "ABC", 0},   {"aaa", "aa", 1},     {"Content-Length", "LENGTH", 8},
        {"abc", "abcd", -1}, {"abc", "x", -1},    {"", "a", -1},         {"abc", "", -1},
        {nullptr, "a", -1},  {"abc", nullptr, -1},
    };
    for (const auto& c : cases) {
        const char* found = FindLastNoCase(c.text, c.pattern);
        if (c.offset < 0) {
            EXPECT_EQ(found, nullptr) << (c.text ? c.text : "(null)");
        } else {
            EXPECT_EQ(found, c.text + c.offset) << c.text;
        }
    }
}

// ---- folder removal ------------------------------------------------------------

class RemoveDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "hvrm-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();

        // victim/ holds files, nested folders and links pointing outside it.
        fs::create_directories(P("victim/sub/deeper"));
        fs::create_directories(P("outside/inner"));
        Touch("victim/a.txt");
        Touch("victim/sub/b.txt");
        Touch("victim/sub/deeper/c.txt");
        Touch("outside/keep.txt");
        Touch("outside/inner/keep2.txt");
        fs::create_directory_symlink(P("outside"), P("victim/dirlink"));
        fs::create_symlink(P("outside/keep.txt"), P("victim/sub/filelink"));
        fs::create_symlink(P("nowhere"), P("victim/dangling"));
    }
    void TearDown() override
    {
        chmod(P("victim/locked").c_str(), 0700);
        fs::remove_all(m_dir);
    }

    std::string P(const std::string& rel) const { return m_dir + "/" + rel; }
    void Touch(const std::string& rel) const { std::ofstream(P(rel)) << rel; }
    static bool Exists(const std::string& path)
    {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }
    void ExpectOutsideIntact() const
    {
        EXPECT_TRUE(Exists(P("outside/keep.txt")));
        EXPECT_TRUE(Exists(P("outside/inner/keep2.txt")));
    }

    std::string m_dir;
};

TEST_F(RemoveDirectoryTest, RemovesLinksNotTheirTargets)
{
    EXPECT_EQ(RemoveDirectory(P("victim"), true), RV_OK);
    EXPECT_FALSE(Exists(P("victim")));
    ExpectOutsideIntact();
}

TEST_F(RemoveDirectoryTest, CanKeepTheFolderItself)
{
    EXPECT_EQ(RemoveDirectory(P("victim") + "/", false), RV_OK);
    EXPECT_TRUE(fs::is_directory(P("victim")));
    EXPECT_TRUE(fs::is_empty(P("victim")));
    ExpectOutsideIntact();
}

TEST_F(RemoveDirectoryTest, RefusesEmptyMissingAndLinkedPaths)
{
    {
        LogCapture log;
        EXPECT_EQ(RemoveDirectory("", true), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(log.Count(" Assert failed: strPath.length() > 0"), 1);
    }
    EXPECT_EQ(RemoveDirectory(P("missing"), true), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(RemoveDirectory(P("victim/a.txt"), true), RV_ERROR_INVALID_ARG);
    // The folder given is itself a link: nothing behind it is touched.
    EXPECT_EQ(RemoveDirectory(P("victim/dirlink"), true), RV_ERROR_INVALID_ARG);
    ExpectOutsideIntact();
    EXPECT_TRUE(Exists(P("victim/dirlink")));
}

TEST_F(RemoveDirectoryTest, ReportsEntriesThatCouldNotBeRemoved)
{
    fs::create_directories(P("victim/locked"));
    Touch("victim/locked/stuck.txt");

    int rv = -1;
    if (geteuid() != 0) {
        chmod(P("victim/locked").c_str(), 0500);
        rv = RemoveDirectory(P("victim"), true);
    } else {
        // Permissions do not stop root: remove as an unprivileged user in a child.
        const uid_t nobody = 65534;
        chmod(m_dir.c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(P("victim")))
            lchown(entry.path().c_str(), nobody, nobody);
        lchown(P("victim").c_str(), nobody, nobody);
        chmod(P("victim/locked").c_str(), 0500);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            int childRv = -2;
            if (setgid(nobody) == 0 && setuid(nobody) == 0)
                childRv = RemoveDirectory(P("victim"), true);
            _exit(write(fds[1], &childRv, sizeof childRv) == sizeof childRv ? 0 : 1);
        }
        close(fds[1]);
        ASSERT_EQ(read(fds[0], &rv, sizeof rv), static_cast<ssize_t>(sizeof rv));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(rv, RV_ERROR_FAILURE);
    EXPECT_TRUE(Exists(P("victim/locked/stuck.txt")));
    EXPECT_FALSE(Exists(P("victim/a.txt")));   // the rest went all the same
    EXPECT_FALSE(Exists(P("victim/dirlink")));
    ExpectOutsideIntact();
}

// ---- tick count ------------------------------------------------------------------

TEST(TickCount, ResetLogsTheNewBase)
{
    std::vector<std::string> lines;
    CLogWrapper* log = CLogWrapper::Instance();
    auto previous = log->SetSink([&](int level, const char* line) {
        if (level == CLogWrapper::LEVEL_INFO)
            lines.emplace_back(line);
    });
    {
        CScopedManualTime clock(CManualTimeSource::kDefaultWallMicros, 123456789);
        ResetTickCountBase();
        clock.AdvanceMs(10);
        EXPECT_EQ(GetTickCount(), 10u);
    }
    log->SetSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("INFO: ResetTickCountBase, s_process_tick=123456\n"), std::string::npos) << lines[0];
}
