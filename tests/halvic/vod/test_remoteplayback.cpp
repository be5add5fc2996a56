// The download of a recorded lecture's files: from nginx, lectures made by
// ffmpeg with their record XML (one FLV, segments, a second FLV, a redirect,
// version 0), byte for byte; the bookkeeping files and the resume from them;
// ".png" pages saved with ".1"; the proxy setting; the chat fallback; the
// percentage; and the faults mended (exact names, failed data files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../ucbase/logcapture.h"
#include "demo/halvic/LectureFixtures.h"
#include "demo/live/NginxPeer.h"
#include "localxmlreader.h"
#include "remoteplayback.h"
#include "scripted_peer.h"
#include "simple_get_test_support.h"
#include "util.h"
#include "vod_test_support.h"

using namespace hvtest;

namespace {

// Goes through the downloader's own formatter, so a list written by a test has the form that a
// resume parses; the byte layout itself is pinned down by DownloadListFormat below.
std::string ListBytes(const std::list<std::string>& names)
{
    return CRemotePlayback::FormatDownloadList(names);
}

// Builds the four bytes expected in the count file, low byte first: 1 gives 01 00 00 00 and 258
// gives 02 01 00 00. The braces pick the initializer-list constructor, so the zero bytes count
// towards the string's length.
std::string CountBytes(uint16_t count)
{
    return std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8), '\0', '\0'};
}

// Compares whole names, so it flags the three resume files and not a lecture file whose name
// merely contains one of them.
bool IsBookkeeping(const std::string& name)
{
    return name == CRemotePlayback::kListFile || name == CRemotePlayback::kCountFile ||
           name == CRemotePlayback::kPathFile;
}

class RemotePlaybackTest : public ::testing::Test {
protected:
    // The downloader lives on m_thread, so the last reference is dropped there while the thread
    // still runs tasks; only then may the thread be finished.
    void TearDown() override
    {
        m_thread.Run([&] {
            m_remote = nullptr;
            return 0;
        });
        m_thread.Finish();
    }

    // Creates and initialises the downloader on m_thread and returns Init's result, 0 for success.
    // The record XML is saved as "record.xml.xml", the name that Saved() later changes. With
    // inResume the bookkeeping files must already be in the save folder. Option 2 saves pictures,
    // option 1 the SWF pages.
    int Start(const std::string& inXmlUrl, bool inResume, int inOption = 2, const std::string& inConfID = "conf9")
    {
        return m_thread.Run([&] {
            m_remote = new CRemotePlayback();
            return m_remote->Init(inXmlUrl, m_save.File("record.xml.xml"), m_save.Path(), inResume, inOption,
                                  inConfID);
        });
    }
    // Asks on m_thread, where the downloader works, so the figure is not read in the middle of a
    // change.
    int Percent()
    {
        return m_thread.Run([&] { return static_cast<int>(m_remote->DownloadPercent()); });
    }
    // Waits until the download ends (100 or 255) and returns the percentage.
    int WaitDone(int inMaxMs = 60000)
    {
        // Holds the last figure polled. If the time runs out, that figure is returned, and the
        // failing assertion shows how far the download got.
        int p = -1;
        WaitUntil(
            [&] {
                p = Percent();
                return p == 100 || p == 255;
            },
            inMaxMs);
        return p;
    }
    // The saved lecture as the download service leaves it: record.xml in place.
    std::map<std::string, std::string> Saved()
    {
        // Throws if "record.xml.xml" is absent, so this works once per download and needs the
        // record XML to have been saved.
        std::filesystem::rename(m_save.File("record.xml.xml"), m_save.File("record.xml"));
        return FolderFiles(m_save.Path());
    }
    // Checks two things: the set of saved names equals the source's names minus inLeftOut plus
    // inExtra, and the bytes agree for each name found on both sides. Names are paths relative to
    // the folder, so files in subfolders are compared too.
    void ExpectSameAs(const std::map<std::string, std::string>& inSaved, const std::string& inSource,
                      const std::set<std::string>& inLeftOut, const std::set<std::string>& inExtra = {})
    {
        const auto source = FolderFiles(inSource);
        std::set<std::string> expected;
        for (const auto& [name, bytes] : source) {
            // An entry of inLeftOut matches either an extension or a whole relative name. For
            // "d11p1.png.1" the extension is ".1", so {".1"} leaves it out while "d11p1.png" stays
            // expected.
            if (inLeftOut.count(std::filesystem::path(name).extension().string()) == 0 && inLeftOut.count(name) == 0)
                expected.insert(name);
        }
        // Names the download makes itself, such as "chat.xml", have no source file to compare
        // with.
        expected.insert(inExtra.begin(), inExtra.end());
        std::set<std::string> got;
        for (const auto& [name, bytes] : inSaved) {
            got.insert(name);
            // A saved file unknown to the source has no bytes to check here; the comparison of the
            // two sets reports it.
            if (source.count(name)) {
                // A plain truth test keeps a mismatch from printing whole media files; the name is
                // enough to find the file.
                EXPECT_TRUE(bytes == source.at(name)) << name << " differs";
            }
        }
        EXPECT_EQ(got, expected);
    }

    // Members are destroyed in reverse order, so the thread ends before the save folder and the
    // server go away. m_remote is already empty by then, because TearDown releases it on the
    // thread.
    NginxPeer m_nginx;
    SaveFolder m_save;
    VodThread m_thread;
    CSmartPointer<CRemotePlayback> m_remote;
};

// One lecture to build and the Init option to fetch it with; name labels the failures through
// SCOPED_TRACE.
struct LectureCase {
    const char* name;
    LectureOptions options;
    int readerOption;
};

// Runs the whole path four times: build a lecture, serve it, download it, then compare the save
// folder with the source folder.
TEST_F(RemotePlaybackTest, LecturesArriveByteForByte)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    LectureOptions single;
    LectureOptions segments;
    segments.version = 3;
    LectureOptions withSub;
    withSub.subFlv = true;
    withSub.flvStartMs = 200;
    withSub.subFlvStartMs = 500;
    LectureOptions contentPages;
    contentPages.version = 2;
    const LectureCase cases[] = {
        {"single FLV, pictures", single, 2},
        {"segments", segments, 2},
        {"second FLV", withSub, 2},
        {"segments, content pages", contentPages, 1},
    };
    int n = 0;
    for (const LectureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Lecture lecture = MakeLecture(c.options, &error);
        ASSERT_FALSE(lecture.xmlPath.empty()) << error;
        // Each case gets its own address, "lec1" to "lec4", so files of an earlier lecture cannot
        // answer for a later one.
        const std::string served = "lec" + std::to_string(++n);
        ServeLecture(lecture.folder, m_nginx.Root() + "/" + served);
        // Files left from the case before would turn up as unexpected names in ExpectSameAs.
        std::filesystem::remove_all(m_save.Path());
        std::filesystem::create_directories(m_save.Path());

        ASSERT_EQ(Start(m_nginx.Url("/" + served + "/record.xml"), false, c.readerOption), 0);
        ASSERT_EQ(WaitDone(), 100);
        // After a fresh start the total counts media files, with one more for the second FLV;
        // pages and text files do not enter into it.
        const uint16_t media = static_cast<uint16_t>(lecture.media.size() + (lecture.hasSub ? 1 : 0));
        EXPECT_EQ(m_thread.Run([&] { return static_cast<int>(m_remote->GetTotalCount()); }), media);
        EXPECT_GT(m_thread.Run([&] { return static_cast<int>(m_remote->GetDownloadedBytes() > 0); }), 0);
        // Released on its own thread before Saved() renames the record XML.
        m_thread.Run([&] {
            m_remote = nullptr;
            return 0;
        });
        const auto saved = Saved();
        for (const auto& [name, bytes] : saved)
            EXPECT_FALSE(IsBookkeeping(name)) << name;
        if (c.readerOption == 2) {
            // Pictures are saved with ".1"; the SWF pages are not fetched.
            EXPECT_EQ(saved.count("d11p1.png.1"), 1u);
            ExpectSameAs(saved, lecture.folder, {".swf"});
        } else {
            // Option 1 is the reverse choice: the ".1" pictures are not fetched, and the SWF pages
            // must arrive.
            ExpectSameAs(saved, lecture.folder, {".1"});
        }
    }
}

// The address asked for holds just a small XML whose "normal" attribute names the real record XML
// two folders down. The first half follows it from a fresh start, the second half reaches the same
// folder from the saved path file.
TEST_F(RemotePlaybackTest, RedirectAddsItsFolderAndAResumeReadsIt)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    LectureOptions options;
    Lecture lecture = MakeLecture(options);
    ASSERT_FALSE(lecture.xmlPath.empty());
    ServeLecture(lecture.folder, m_nginx.Root() + "/lec/sub/dir");
    m_nginx.WriteFile("lec/record.xml", "<?xml version=\"1.0\"?>\n<conf normal=\"sub/dir/record.xml\">\n</conf>\n");
    ASSERT_EQ(Start(m_nginx.Url("/lec/record.xml"), false), 0);
    ASSERT_EQ(WaitDone(), 100);
    // The folder part of "sub/dir/record.xml" has moved into the base address, so files named in
    // the real record XML are fetched from beside it.
    EXPECT_EQ(m_thread.Run([&] { return static_cast<int>(m_remote->GetBaseURL() == m_nginx.Url("/lec/sub/dir/")); }),
              1);
    m_thread.Run([&] {
        m_remote = nullptr;
        return 0;
    });
    ExpectSameAs(Saved(), lecture.folder, {".swf"});

    // A resume appends ".download.path" to the base address.
    std::filesystem::remove_all(m_save.Path());
    std::filesystem::create_directories(m_save.Path());
    // "/lec/" from the start address plus "sub/dir/" gives "/lec/sub/dir/", so main.flv is asked
    // for where it really lies. Without this file the resume would look in "/lec/", where there is
    // none.
    m_save.Write(CRemotePlayback::kPathFile, "sub/dir/");
    // The list alone decides what a resume fetches; here it names one media file and one data
    // file.
    m_save.Write(CRemotePlayback::kListFile, ListBytes({"main.flv", "live.txt"}));
    ASSERT_EQ(Start(m_nginx.Url("/lec/record.xml"), true), 0);
    ASSERT_EQ(WaitDone(), 100);
    EXPECT_TRUE(m_save.Read("main.flv") == ReadWholeFile(lecture.Path("main.flv")));
    EXPECT_EQ(m_save.Read("live.txt"), ReadWholeFile(lecture.Path("live.txt")));
    // A completed download takes its bookkeeping away, so a later start does not find a stale
    // list. Read answers "<missing>" for an absent file.
    for (const char* name : {CRemotePlayback::kPathFile, CRemotePlayback::kListFile, CRemotePlayback::kCountFile})
        EXPECT_EQ(m_save.Read(name), "<missing>") << name;
}

// Fails a single file, checks what is left for the resume, then mends the server and resumes in
// the same save folder.
TEST_F(RemotePlaybackTest, MissingDataFileLeavesTheBookkeepingForAResume)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    Lecture lecture = MakeLecture(LectureOptions{});
    ASSERT_FALSE(lecture.xmlPath.empty());
    ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    // nginx now answers 404 for this one name while the other files still arrive.
    std::filesystem::remove(m_nginx.Root() + "/lec/live.txt");
    LogCapture log;
    ASSERT_EQ(Start(m_nginx.Url("/lec/record.xml"), false), 0);
    EXPECT_EQ(WaitDone(), 255);  // drained with a file missing: not complete
    EXPECT_TRUE(log.Contains("CRemotePlayback::DownloadPercent,failure"));
    m_thread.Run([&] {
        m_remote = nullptr;
        return 0;
    });
    std::vector<std::string> names;
    ASSERT_TRUE(CRemotePlayback::ParseDownloadList(m_save.Read(CRemotePlayback::kListFile), names));
    // Files that arrived have been struck off the list, so the one failed name remains.
    EXPECT_EQ(names, std::vector<std::string>{"live.txt"});
    EXPECT_EQ(m_save.Read(CRemotePlayback::kCountFile), CountBytes(1));
    // The record XML must stay too: the resume reads it from the folder, as the single request for
    // it below shows.
    EXPECT_NE(m_save.Read("record.xml.xml"), "<missing>");

    // The file is back: the resume fetches it alone and clears the bookkeeping.
    ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    ASSERT_EQ(Start(m_nginx.Url("/lec/record.xml"), true), 0);
    ASSERT_EQ(WaitDone(), 100);
    // One request from the failed attempt and one from the resume make two. The wait is needed
    // because nginx writes its log line after the answer, so the line can lag behind the finished
    // download.
    EXPECT_TRUE(WaitUntil([&] { return CountRequests(m_nginx.AccessLog(), "/lec/live.txt") == 2; }, 60000));
    // Still one request: a file that arrived the first time is not fetched again.
    EXPECT_EQ(CountRequests(m_nginx.AccessLog(), "/lec/main.flv"), 1);
    EXPECT_EQ(CountRequests(m_nginx.AccessLog(), "/lec/record.xml"), 1);
    m_thread.Run([&] {
        m_remote = nullptr;
        return 0;
    });
    ExpectSameAs(Saved(), lecture.folder, {".swf"});
}

// With a proxy address set, "/lec/record.xml" on host:port is fetched as
// "/proxy/host:port/lec/record.xml", and the base address follows.
TEST_F(RemotePlaybackTest, ProxySettingFetchesFilesThroughItsPrefix)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    Lecture lecture = MakeLecture(LectureOptions{});
    ASSERT_FALSE(lecture.xmlPath.empty());
    const std::string hostPort = "127.0.0.1:" + std::to_string(m_nginx.Port());
    // The lecture is served at the direct address as well, so a download that ignored the setting
    // would also reach 100. The base address and the access log tell the two apart.
    ServeLecture(lecture.folder, m_nginx.Root() + "/lec");
    ServeLecture(lecture.folder, m_nginx.Root() + "/proxy/" + hostPort + "/lec");
    SaveFolder home;
    std::filesystem::create_directories(home.File("conf"));
    home.Write("conf/setup.cfg", "[general]\nProxyURL=" + m_nginx.Url("/proxy") + "\n");
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string previous = oldHome ? oldHome : "";
    setenv("HOME", home.Path().c_str(), 1);
    // Called after each change of HOME, so that the home folder in use follows the variable.
    ResetHomeDir();
    // The setting is in place just while Init runs. The result is kept and checked after HOME is
    // restored, because a failing ASSERT returns at once and would leave the changed HOME to later
    // tests.
    const int rv = Start(m_nginx.Url("/lec/record.xml"), false);
    setenv("HOME", previous.c_str(), 1);
    ResetHomeDir();
    ASSERT_EQ(rv, 0);
    ASSERT_EQ(WaitDone(), 100);
    EXPECT_EQ(m_thread.Run([&] { return static_cast<int>(m_remote->GetBaseURL() ==
                                                          m_nginx.Url("/proxy/" + hostPort + "/lec/")); }),
              1);
    int proxied = 0;
    for (const std::string& line : m_nginx.AccessLog()) {
        if (line.find("GET /proxy/" + hostPort + "/lec/main.flv") != std::string::npos)
            ++proxied;
        EXPECT_EQ(line.find("GET /lec/main.flv"), std::string::npos) << line;
    }
    EXPECT_EQ(proxied, 1);
}

// Both ways to lack a chat file must lead to one query of the chat service and a "chat.xml" in the
// save folder, and neither may spoil the 100.
TEST_F(RemotePlaybackTest, ChatHistoryStandsInForAMissingChatFile)
{
    ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
    // In POSIX notation "CST-8" is eight hours ahead of UTC, which matches the eight hours that
    // ChatHistoryAnswer adds to its message time.
    ScopedTimeZone zone("CST-8");
    struct Case {
        const char* name;
        bool modules;  // with modules the XML names "chatlog.xml", absent on the server
    };
    for (const Case& c : {Case{"no chat file named", false}, Case{"named chat file missing", true}}) {
        SCOPED_TRACE(c.name);
        LectureOptions options;
        options.modules = c.modules;
        Lecture lecture = MakeLecture(options);
        ASSERT_FALSE(lecture.xmlPath.empty());
        const std::string served = c.modules ? "lecA" : "lecB";
        ServeLecture(lecture.folder, m_nginx.Root() + "/" + served);
        // Removing a file that does not exist is no error, so the line serves both cases.
        std::filesystem::remove(m_nginx.Root() + "/" + served + "/chatlog.xml");
        std::filesystem::remove_all(m_save.Path());
        std::filesystem::create_directories(m_save.Path());
        ScriptedHttpPeer chat;
        // One script is enough: the answer carries more="false", so no second page is asked for.
        chat.AddScript(HttpScript().ReadRequest().Send(ChatHistoryAnswer(2)).Close());
        // Site 11 and user 22 come back in the request body checked below; "conf9" there is
        // Start's default conference id.
        SetChatDownloadInfo(chat.Url("/clientapi"), 11, 22);
        ASSERT_EQ(Start(m_nginx.Url("/" + served + "/record.xml"), false), 0);
        // A missing chat file does not count as a failure, unlike the missing live.txt above,
        // which ends in 255.
        ASSERT_EQ(WaitDone(), 100);
        ASSERT_EQ(chat.Requests().size(), 1u);
        EXPECT_NE(chat.Requests()[0].find("confid=\"conf9\" userid=\"22\" siteid=\"11\" page=\"1\""),
                  std::string::npos);
        EXPECT_TRUE(XmlWellFormed(m_save.File("chat.xml")));
        m_thread.Run([&] {
            m_remote = nullptr;
            return 0;
        });
        // The simple GET leaves the refused file empty.
        if (c.modules) {
            EXPECT_EQ(m_save.Read("chatlog.xml"), "");
            std::filesystem::remove(m_save.File("chatlog.xml"));
        }
        // "chatlog.xml" is left out by its whole name because the source folder still has it;
        // "chat.xml" exists on the saving side alone.
        ExpectSameAs(Saved(), lecture.folder, {".swf", "chatlog.xml"}, {"chat.xml"});
    }
    // The chat address outlives the downloader, so it is cleared for the tests that follow.
    SetChatDownloadInfo("", 0, 0);
}

// A peer that takes every request and never answers: the requests stay open,
// so the queues hold still while the percentage is read.
class HeldResumeTest : public RemotePlaybackTest {
protected:
    void Resume(const std::list<std::string>& inNames, uint16_t inCount) { Resume(m_held, inNames, inCount); }
    // Lays out the save folder as an interrupted download would leave it and starts a resume. A
    // count of 0 writes no count file, which makes the total fall back to the list's size.
    void Resume(ScriptedHttpPeer& inPeer, const std::list<std::string>& inNames, uint16_t inCount)
    {
        // Three requests can be open at once: two media files and one data file. Each needs its
        // own script.
        for (int i = 0; i < 3; ++i)
            inPeer.AddScript(HttpScript().ReadRequest().HoldOpen());
        m_save.Write(CRemotePlayback::kListFile, ListBytes(inNames));
        if (inCount)
            m_save.Write(CRemotePlayback::kCountFile, CountBytes(inCount));
        // A failing ASSERT returns from this helper, not from the calling test.
        ASSERT_EQ(Start(inPeer.Url("/lec/record.xml"), true), 0);
    }
    // Names("m", 2, ".flv") gives m0.flv and m1.flv.
    static std::list<std::string> Names(const char* inStem, int inCount, const char* inExt)
    {
        std::list<std::string> names;
        for (int i = 0; i < inCount; ++i)
            names.push_back(inStem + std::to_string(i) + inExt);
        return names;
    }

    ScriptedHttpPeer m_held;
};

// The first two media names start at once as main and sub, the third waits in the media queue, and
// the page goes the data way.
TEST_F(HeldResumeTest, ListSplitsIntoTwoMediaRequestsAndTheQueues)
{
    Resume({"a.flv", "b.gv", "c.flv", "p1.swf"}, 0);
    ASSERT_TRUE(m_held.WaitRequests(3));
    m_thread.Run([&] {
        EXPECT_EQ(m_remote->GetMainName(), "a.flv");
        EXPECT_EQ(m_remote->GetSubName(), "b.gv");
        EXPECT_EQ(m_remote->GetMediaQueue(), std::deque<std::string>{"c.flv"});
        EXPECT_TRUE(m_remote->GetDataQueue().empty());  // p1.swf is under way
        EXPECT_EQ(m_remote->GetTotalCount(), 4);         // no count file: the list's size
        return 0;
    });
    std::set<std::string> paths;
    // The query part is cut off, and a set is used because the three requests may arrive in any
    // order.
    for (const std::string& r : m_held.Requests())
        paths.insert(r.substr(0, r.find('?')));
    EXPECT_EQ(paths, (std::set<std::string>{"GET /lec/a.flv", "GET /lec/b.gv", "GET /lec/p1.swf"}));
}

// The expected figures fit (count - queued media) / count, with two media files under way. For 11
// media and a count of 20, nine are queued and 11/20 is 55, lowered to 52 as data files wait too.
// For 14 and 25, 13/25 is 52, and lowering stops at 50. For 10 and 10, 2/10 stays 20. With nothing
// queued the result is held at 99, since the files are still open.
TEST_F(HeldResumeTest, PercentageFollowsTheQueuesAndTheDataBands)
{
    struct Case {
        const char* name;
        std::list<std::string> names;
        uint16_t count;
        int percent;
    };
    // The first list is taken by value, so it can be extended and returned.
    auto join = [](std::list<std::string> a, const std::list<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"four media, two queued", Names("m", 4, ".flv"), 4, 50},
        {"p 55 lowered by 3", join(Names("m", 11, ".flv"), Names("d", 10, ".txt")), 20, 52},
        {"p 52 kept at 50", join(Names("m", 14, ".flv"), Names("d", 10, ".txt")), 25, 50},
        {"below 30 unchanged", join(Names("m", 10, ".flv"), Names("d", 10, ".txt")), 10, 20},
        {"nothing queued: 99", Names("m", 2, ".flv"), 2, 99},
        {"one file, length unknown", {"m.flv"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer for each case; the downloader is released at the end of the loop body,
        // before this peer is destroyed.
        ScriptedHttpPeer held;
        // Clears the list and count of the previous case; the first and last cases would otherwise
        // mix with old bookkeeping.
        std::filesystem::remove_all(m_save.Path());
        std::filesystem::create_directories(m_save.Path());
        Resume(held, c.names, c.count);
        EXPECT_EQ(Percent(), c.percent);
        m_thread.Run([&] {
            m_remote = nullptr;
            return 0;
        });
    }
}

// "1.flv" is the tail of "11.flv", so a search by substring would strike off the wrong entry; this
// holds the match to whole names.
TEST_F(HeldResumeTest, ACompletedFileRemovesOnlyItsOwnEntry)
{
    Resume({"1.flv", "11.flv", "x.txt"}, 0);
    m_thread.Run([&] {
        // Reports the file as complete by hand, since the held peer never finishes a transfer.
        m_remote->SaveDownloadInfo(true, "11.flv");
        EXPECT_EQ(m_remote->GetRemainingList(), (std::list<std::string>{"1.flv", "x.txt"}));
        return 0;
    });
    std::vector<std::string> names;
    // The list on disk must have been rewritten by the same call, as a resume reads the file and
    // not the object.
    ASSERT_TRUE(CRemotePlayback::ParseDownloadList(m_save.Read(CRemotePlayback::kListFile), names));
    EXPECT_EQ(names, (std::vector<std::string>{"1.flv", "x.txt"}));
}

// Names and the saved path come from outside and end up as file paths. A parent step, an absolute
// path and a control character are refused, while a space, a subfolder and a percent sign are
// accepted.
TEST_F(HeldResumeTest, NamesLeavingTheFolderAreRefusedAndCountAsFailed)
{
    LogCapture log;
    m_save.Write(CRemotePlayback::kPathFile, "../elsewhere/");
    Resume({"../evil.flv", "/etc/passwd", std::string("a\nb.txt"), "ok dir/p%1.txt"}, 0);
    ASSERT_TRUE(m_held.WaitRequests(1));
    // The path file and three of the names make four refusals.
    EXPECT_EQ(log.Count("CRemotePlayback, file name outside the save folder refused"), 4);
    const auto requests = m_held.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Characters outside the URL path set are escaped.
    EXPECT_EQ(requests[0].rfind("GET /lec/ok%20dir/p%251.txt", 0), 0u) << requests[0];
    m_thread.Run([&] {
        // Refused names stay listed beside the one still under way, so the download cannot pass
        // for complete.
        EXPECT_EQ(m_remote->GetRemainingList().size(), 4u);
        // "../evil.flv" would have been the main media file had it been accepted.
        EXPECT_TRUE(m_remote->GetMainName().empty());
        return 0;
    });
}

// A data file whose transfer breaks off is dropped, stays listed, and the
// next one starts; the drained download is not complete.
TEST_F(RemotePlaybackTest, BrokenDataFileGivesWayToTheNext)
{
    ScriptedHttpPeer peer;
    // Promises 1000 bytes, sends five and closes, so the length shows the transfer as cut short.
    peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort").Close());
    peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfine").Close());
    m_save.Write(CRemotePlayback::kListFile, ListBytes({"d1.txt", "d2.txt"}));
    ASSERT_EQ(Start(peer.Url("/lec/record.xml"), true), 0);
    ASSERT_EQ(WaitDone(), 255);
    EXPECT_EQ(m_save.Read("d2.txt"), "fine");
    m_thread.Run([&] {
        // d2.txt was struck off on arrival; the broken file stays for a later resume.
        EXPECT_EQ(m_remote->GetRemainingList(), std::list<std::string>{"d1.txt"});
        return 0;
    });
}

TEST(DownloadListFormat, ReadsWhatItWritesAndRefusesCutsAndOversizedNames)
{
    // The empty name and the one of 300 characters test the two-byte length in front of each name:
    // 300 is stored as 2C 01, so both bytes matter.
    const std::list<std::string> names{"a.flv", "", std::string(300, 'x'), "p.png"};
    std::vector<std::string> back;
    ASSERT_TRUE(CRemotePlayback::ParseDownloadList(ListBytes(names), back));
    EXPECT_EQ(std::list<std::string>(back.begin(), back.end()), names);
    struct Case {
        std::string bytes;
        size_t names;
    };
    // The literals are split because a hex escape swallows following hex digits such as "a", and
    // the lengths are given because the bytes contain zeros. The first case promises five bytes
    // and has two; the second has one whole name and then half a length, so parsing fails but
    // keeps that name.
    const Case bad[] = {
        {std::string("\x05\x00" "ab", 4), 0},
        {std::string("\x01\x00" "a" "\x01", 4), 1},
        {std::string("\xff\x7f", 2), 0},  // 32767: above the limit
    };
    for (const Case& c : bad) {
        back.clear();
        EXPECT_FALSE(CRemotePlayback::ParseDownloadList(c.bytes, back));
        EXPECT_EQ(back.size(), c.names);
    }
}

}  // namespace
