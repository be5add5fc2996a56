// The record XML's text form as the reader reads it: header attributes,
// quotes, whole attribute names, module and element forms, times and numbers,
// file names that would leave the lecture folder, and Init's failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lecturepath.h"
#include "localxmlreader.h"
#include "logcapture.h"
#include "recordxml_support.h"
#include "resultcode.h"

using namespace xmltest;

namespace {

struct HeaderCase {
    const char* name;
    std::string conf;
    std::string flv;
    std::string subFlv;
    uint32_t subStart;
    uint32_t flvStart;
    uint32_t duration;
    std::string redirect;
};

TEST(RecordXmlText, HeaderAttributes)
{
    const uint32_t none = 0xFFFFFFFFu;
    const std::vector<HeaderCase> cases = {
        {"duration rounds to ms", "duration=\"12.3456\" flv=\"m.flv\"", "m.flv", "", none, 0, 12346, ""},
        {"tiny duration", "duration=\"0.0004\" flv=\"m.flv\"", "m.flv", "", none, 0, 0, ""},
        {"subflv before flv keeps each", "duration=\"5\" subflv=\"s.flv\" subflvstarttimestamp=\"2.5\" flv=\"m.flv\" "
         "flvstarttimestamp=\"1.001\"", "m.flv", "s.flv", 2500, 1001, 5000, ""},
        {"documented order", "duration=\"5\" flv=\"m.flv\" flvstarttimestamp=\"1.001\" subflv=\"s.flv\" "
         "subflvstarttimestamp=\"2.5\"", "m.flv", "s.flv", 2500, 1001, 5000, ""},
        {"sub start without subflv", "duration=\"5\" flv=\"m.flv\" subflvstarttimestamp=\"2.5\"", "m.flv", "", none, 0,
         5000, ""},
        {"single quotes", "duration='3' flv='q.flv'", "q.flv", "", none, 0, 3000, ""},
        {"blanks around =", "duration = \"3\"  flv =\t\"b.flv\"", "b.flv", "", none, 0, 3000, ""},
        {"mobilenormal is no redirect", "duration=\"3\" mobilenormal=\"m/record.xml\" flv=\"a.flv\"", "a.flv", "", none,
         0, 3000, ""},
        {"normal redirects", "normal=\"sub/record.xml\" duration=\"3\"", "", "", none, 0, 0, "sub/record.xml"},
        {"negative start reads 0", "duration=\"3\" flv=\"a.flv\" flvstarttimestamp=\"-1.5\"", "a.flv", "", none, 0,
         3000, ""},
        {"huge start saturates", "duration=\"3\" flv=\"a.flv\" flvstarttimestamp=\"1e12\"", "a.flv", "", none, none,
         3000, ""},
        {"huge duration saturates", "duration=\"99999999999\" flv=\"a.flv\"", "a.flv", "", none, 0, none, ""},
        {"nan reads 0", "duration=\"nan\" flv=\"a.flv\" flvstarttimestamp=\"inf\"", "a.flv", "", none, 0, 0, ""},
        {"value with trailing text", "duration=\"7.5s\" flv=\"a.flv\"", "a.flv", "", none, 0, 7500, ""},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, "<?xml version=\"1.0\"?><conf " + c.conf + "></conf>").rv);
        EXPECT_EQ(c.flv, reader.GetFlvFileName());
        EXPECT_EQ(c.subFlv, reader.GetSubFlvFileName());
        EXPECT_EQ(c.subStart, reader.GetSubFlvStartTime());
        EXPECT_EQ(c.flvStart, reader.GetFlvStartTime());
        EXPECT_EQ(c.duration, reader.GetDuration());
        EXPECT_EQ(c.redirect, reader.GetRedirectPath());
    }
}

TEST(RecordXmlText, HeaderValues)
{
    Folder folder;
    CXmlReader reader;
    EXPECT_TRUE(reader.IsNoVideo());
    EXPECT_EQ(2u, reader.GetAudioType());
    EXPECT_EQ(7u, reader.GetVideoType());
    ASSERT_EQ(0, Load(reader, folder,
                      Record("novideo=\"false\" videowidth=\"640\" videoheight=\"99999999999\" audiocodec=\"10\" "
                             "hls=\"v/index.m3u8?a=1&amp;b=2\" hlsaudioonly=\"a.m3u8\" continue=\"false\" ver=\"300\" "
                             "annofile=\"anno.xml\" chatfile=\"talk.xml\" livetextfile=\"live.txt\" "
                             "starttime=\"2020-03-04 10:00:00\"",
                             ""))
                     .rv);
    EXPECT_FALSE(reader.IsNoVideo());
    EXPECT_EQ(640u, reader.GetVideoWidth());
    EXPECT_EQ(0xFFFFFFFFu, reader.GetVideoHeight());
    EXPECT_EQ(10u, reader.GetAudioType());
    EXPECT_EQ("v/index.m3u8?a=1&amp;b=2", reader.GetHlsPath());   // values are taken literally
    EXPECT_EQ("a.m3u8", reader.GetHlsAudioOnlyPath());
    EXPECT_FALSE(reader.IsContinue());
    EXPECT_EQ(255, reader.GetVersion());
    EXPECT_TRUE(reader.IsNewVersion());
    EXPECT_EQ(0u, reader.GetFlvStartTime());
    EXPECT_EQ("anno.xml", reader.GetAnnoFileName());
    EXPECT_EQ("talk.xml", reader.GetChatFileName());
    EXPECT_TRUE(reader.HasChatFile());
    EXPECT_EQ(std::vector<std::string>{"live.txt"}, reader.GetExtraFiles());
    // No endtime: the start plus the whole seconds of the duration.
    EXPECT_EQ(reader.GetStartTime() + 10, reader.GetEndTime());
    EXPECT_EQ(CXmlReader::GetTime("2020-03-04 10:00:00"), reader.GetStartTime());

    // A second load starts afresh.
    ASSERT_EQ(0, Load(reader, folder, Record("audiocodec=\"abc\"", ""), true, true, false).rv);
    EXPECT_FALSE(reader.IsNoVideo());
    EXPECT_EQ(0u, reader.GetAudioType());
    EXPECT_TRUE(reader.IsContinue());
    EXPECT_FALSE(reader.IsNewVersion());
    EXPECT_EQ("", reader.GetChatFileName());   // "chat.xml" is not in the folder
    EXPECT_FALSE(reader.HasChatFile());
    EXPECT_EQ("", reader.GetAnnoFileName());
    EXPECT_EQ(0, reader.GetStartTime());
    EXPECT_TRUE(reader.GetExtraFiles().empty());

    // Told to honour "chatfile", a header without one has no chat file.
    ASSERT_EQ(0, Load(reader, folder, Record("", ""), true, true, true).rv);
    EXPECT_EQ("", reader.GetChatFileName());
    EXPECT_FALSE(reader.HasChatFile());
}

TEST(RecordXmlText, VersionDecidesTheMainFlv)
{
    struct Case {
        const char* ver;
        std::string flv;
    } cases[] = {{"2", ""}, {"5", ""}, {"3", "a.flv"}, {"4", "a.flv"}, {"0", "a.flv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ver);
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, Record(std::string("ver=\"") + c.ver + "\" flvstarttimestamp=\"3\"", "")).rv);
        EXPECT_EQ(c.flv, reader.GetFlvFileName());
        EXPECT_EQ(std::string(c.ver) == "0" ? 3000u : 0u, reader.GetFlvStartTime());
    }
}

struct FailureCase {
    const char* name;
    std::string text;     // written as the record XML; "<missing>" loads a missing file
    int rv;
    std::vector<std::string> logs;
};

TEST(RecordXmlText, InitFailures)
{
    const std::vector<FailureCase> cases = {
        {"missing file", "<missing>", RV_ERROR_INVALID_ARG, {"CXmlReader::Init, can't open the file, filename="}},
        {"empty file", "", RV_ERROR_INVALID_ARG, {"CXmlReader::Init, file length is 0, filename="}},
        {"no header", "<record duration=\"3\"/>", RV_ERROR_NOT_FOUND, {"CXmlReader::ParseHeader, can't find header"}},
        {"no duration", "<conf flv=\"a.flv\">", RV_ERROR_NOT_FOUND, {"Assert failed: RV_SUCCEEDED(rv)"}},
        {"version 0 without flv", "<conf duration=\"3\">", RV_ERROR_FAILURE, {"Assert failed: !m_flvfilename.empty()"}},
        {"module without name", Record("", "<module id=\"3\"></module>"), RV_ERROR_NOT_FOUND,
         {"CXmlReader::ParseModule, can't find module name"}},
        {"module without end", Record("", "<module name=\"layout\"><layout timestamp=\"1\">"), RV_ERROR_WRONG_STATUS,
         {"CXmlReader::ParseModule, can't find module end, modulename=layout"}},
        {"unsupported module with a command",
         Record("", Module("quiz", "<command timestamp=\"1\"><q/></command>")), RV_ERROR_FAILURE,
         {"CXmlReader::CreateCommPdu, don't support module=quiz", "CXmlReader::ParseModule, modulename=quiz, rv=10001"}},
        {"command without timestamp", Record("", Module("chat", "<chat sender=\"x\">hi</chat>")), RV_ERROR_FAILURE,
         {"CXmlReader::ParseModule, modulename=chat, rv=10001"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        CXmlReader reader;
        LogCapture log;
        int rv;
        if (c.text == "<missing>")
            rv = reader.Init(folder.Path() + "nothing.xml", true, true, true);
        else
            rv = Load(reader, folder, c.text).rv;
        EXPECT_EQ(c.rv, rv);
        for (const std::string& line : c.logs)
            EXPECT_TRUE(log.Contains(line)) << line;
    }
    CXmlReader reader;
    LogCapture log;
    EXPECT_EQ(RV_ERROR_WRONG_STATUS, reader.Init("", true, true, true));
    EXPECT_TRUE(log.Contains("Assert failed: filename.length() > 0"));
}

TEST(RecordXmlText, UnsupportedModuleWithoutCommandIsPassedOver)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder,
                      Record("", Module("quiz", "<question/>") + Module("layout", "<layout timestamp=\"2\" type=\"4\"/>")))
                     .rv);
    auto taken = Drain(reader);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(DATA_LAYOUT, taken[0].item.m_dwType);
    EXPECT_EQ(4u, taken[0].item.m_dwID);
}

TEST(RecordXmlText, RedirectReadsNothingElse)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder,
                      "<conf normal=\"next/record.xml\"><module name=\"layout\"><layout timestamp=\"1\"/></module></conf>")
                     .rv);
    EXPECT_EQ("next/record.xml", reader.GetRedirectPath());
    EXPECT_EQ(0u, reader.GetDuration());
    EXPECT_TRUE(Drain(reader).empty());
}

TEST(RecordXmlText, ModuleForms)
{
    const std::string layout1 = Module("layout", "<layout timestamp=\"1\" type=\"1\"/>");
    const std::string lottery2 = Module("lottery", "<lottery timestamp=\"2\" cmd=\"5\"/>");
    struct Case {
        const char* name;
        std::string modules;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"paired modules", layout1 + lottery2, {DATA_LAYOUT, DATA_LOTTERY}},
        // A self-closing head runs to the next "</module>": the layout is lost.
        {"self-closing in the middle", "<module name=\"recordpause\"/>\n" + layout1 + lottery2, {DATA_LOTTERY}},
        {"self-closing last", layout1 + "<module name=\"recordpause\"/>\n", {DATA_LAYOUT}},
        {"recordpause body skipped", Module("recordpause", "<pause timestamp=\"1\" stop=\"2\"/>") + lottery2,
         {DATA_LOTTERY}},
        {"element beyond its module", "<module name=\"layout\"></module><layout timestamp=\"1\"/>" + lottery2,
         {DATA_LOTTERY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, Record("", c.modules)).rv);
        EXPECT_EQ(c.kinds, Kinds(Drain(reader)));
    }
}

TEST(RecordXmlText, ElementsAndFields)
{
    Folder folder;
    CXmlReader reader;
    std::string modules =
        Module("animationsetting",
               "<docpage docid=\"7\" pageid=\"1\"><slide a=\"1\"><s/></slide></docpage>"
               "<docpage docid=\"7\" pageid=\"1\"><slide a=\"2\"/></docpage>"
               "<docpage docid=\"7\" pageid=\"2\"><slide a=\"3\"/></docpage>") +
        Module("document",
               "<document name=\"Deck\" id=\"7\" type=\"70000\" timestamp=\"0.5\">"
               "<page id=\"1\" title=\"One\" thumb=\"t1.jpg\" content=\"p1.swf\" hls=\"p1.png\" text=\"p1.txt\" "
               "height=\"600\" width=\"800\" starttimestamp=\"0.5\" stoptimestamp=\"1.9999\" speedup=\"true\" "
               "step=\"70000\" url=\"http://127.0.0.1/x\"/>"
               "<page id=\"2\" content=\"p2.swf\" height=\"1\" width=\"2\" starttimestamp=\"2\" "
               "stoptimestamp=\"1\"/></document>") +
        Module("animationsetting", "<docpage docid=\"7\" pageid=\"3\"><slide late=\"1\"/></docpage>") +
        Module("photo", "<photo file=\"ph.jpg\" width=\"70000\" height=\"-4\" starttime=\"3\" stoptime=\"4\"/>") +
        Module("lottery", "<lottery timestamp=\"5\" cmd=\"-1\" info=\"prize\"/><lottery timestamp=\"5.5\"/>") +
        Module("layout", "<layout timestamp=\"6\"/>") +
        Module("browser", "<url timestamp=\"7\"><![CDATA[http://127.0.0.1/a]]></url>"
                          "<url timestamp=\"7.5\"><![CDATA[http://127.0.0.1/b</url>") +
        Module("videoparam", "<videoparam timestamp=\"8\" width=\"320\" height=\"240\"/>");
    ASSERT_EQ(0, Load(reader, folder, Record("videowidth=\"64\" videoheight=\"48\"", modules)).rv);
    auto taken = Drain(reader);
    ASSERT_EQ(9u, taken.size()) << ::testing::PrintToString(Timeline(taken));

    EXPECT_EQ(DATA_VIDEO_PARAM, taken[0].item.m_dwType);   // from the header, at 0
    EXPECT_EQ(0u, taken[0].start);
    EXPECT_EQ(64u, taken[0].item.m_dwWidth);
    EXPECT_EQ(48u, taken[0].item.m_dwHeight);
    EXPECT_EQ(15u, taken[0].item.m_dwFrameRate);

    const CXmlDataItem& doc = taken[1].item;
    EXPECT_EQ(DATA_DOCUMENT, doc.m_dwType);
    EXPECT_EQ(7u, doc.m_dwID);
    EXPECT_EQ("Deck", doc.m_strInfo);
    EXPECT_EQ(0xFFFF, doc.m_wDocType);
    EXPECT_EQ(500u, taken[1].start);

    const CXmlDataItem& page = taken[2].item;
    EXPECT_EQ(DATA_PAGE, page.m_dwType);
    EXPECT_EQ(1u, page.m_dwID);
    EXPECT_EQ("One", page.m_strInfo);
    EXPECT_EQ("t1.jpg", page.m_strThumb);
    EXPECT_EQ(600u, page.m_dwPageHeight);
    EXPECT_EQ(800u, page.m_dwPageWidth);
    EXPECT_EQ("http://127.0.0.1/x", page.m_strUrl);
    EXPECT_EQ(1, page.m_bSpeedUp);
    EXPECT_EQ(0xFFFF, page.m_wStep);
    // The first docpage of a page counts.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><slide a=\"1\"><s/></slide>", page.m_strAnimation);
    EXPECT_EQ(500u, taken[2].start);
    EXPECT_EQ(1999u, taken[2].end);
    EXPECT_EQ("p1.swf", taken[2].file);

    // The second page ends before it starts: the end is its start.
    EXPECT_EQ(2u, taken[3].item.m_dwID);
    EXPECT_EQ(2000u, taken[3].start);
    EXPECT_EQ(2000u, taken[3].end);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><slide a=\"3\"/>", taken[3].item.m_strAnimation);

    EXPECT_EQ(DATA_PHOTO, taken[4].item.m_dwType);
    EXPECT_EQ("ph.jpg", taken[4].item.m_strInfo);
    EXPECT_EQ("ph.jpg", taken[4].file);
    EXPECT_EQ(0xFFFFu, taken[4].item.m_dwWidth);
    EXPECT_EQ(0u, taken[4].item.m_dwHeight);
    EXPECT_EQ(3000u, taken[4].start);
    EXPECT_EQ(4000u, taken[4].end);

    EXPECT_EQ(DATA_LOTTERY, taken[5].item.m_dwType);   // the one without cmd is dropped
    EXPECT_EQ(0u, taken[5].item.m_dwID);
    EXPECT_EQ("prize", taken[5].item.m_strInfo);
    EXPECT_EQ(DATA_LAYOUT, taken[6].item.m_dwType);
    EXPECT_EQ(0u, taken[6].item.m_dwID);
    EXPECT_EQ(DATA_WEB_PAGE, taken[7].item.m_dwType);   // the one without "]]>" gives none
    EXPECT_EQ("http://127.0.0.1/a", taken[7].item.m_strInfo);
    EXPECT_EQ(DATA_VIDEO_PARAM, taken[8].item.m_dwType);
    EXPECT_EQ(320u, taken[8].item.m_dwWidth);
    EXPECT_EQ(20u, taken[8].item.m_dwFrameRate);

    EXPECT_EQ((std::vector<std::string>{"p1.txt", "ph.jpg"}), reader.GetExtraFiles());
}

TEST(RecordXmlText, PagesTakeContentOrHls)
{
    const std::string modules = Module(
        "document", "<document name=\"D\" id=\"3\" type=\"1\" timestamp=\"0\">"
                    "<page id=\"1\" content=\"p.swf\" hls=\"p.png\" height=\"1\" width=\"1\" starttimestamp=\"0\" "
                    "stoptimestamp=\"1\"/></document>");
    for (bool contentPath : {true, false}) {
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, Record("", modules), true, contentPath).rv);
        auto taken = Drain(reader);
        ASSERT_EQ(2u, taken.size());
        EXPECT_EQ(contentPath ? "p.swf" : "p.png", taken[1].file);
    }
}

TEST(RecordXmlText, MissingRequiredAttributesReadZeroOrEmpty)
{
    Folder folder;
    CXmlReader reader;
    LogCapture log;
    ASSERT_EQ(0, Load(reader, folder,
                      Record("", Module("document", "<document timestamp=\"1\"><page starttimestamp=\"1\" "
                                                    "stoptimestamp=\"2\"/></document>")))
                     .rv);
    auto taken = Drain(reader);
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ("", taken[0].item.m_strInfo);
    EXPECT_EQ(0u, taken[1].item.m_dwID);
    EXPECT_EQ(0u, taken[1].item.m_dwPageHeight);
    EXPECT_EQ("", taken[1].file);
    EXPECT_GE(log.Count("Assert failed: RV_SUCCEEDED(rv)"), 6);
}

TEST(RecordXmlText, ModuleTimesAndNumbers)
{
    struct Case {
        const char* value;
        uint32_t ms;
    } cases[] = {{"1.9999", 1999}, {"0.0009", 0}, {"12", 12000}, {" 2.5", 2500}, {"-3", 0}, {"abc", 0},
                 {"", 0},          {"1e3", 1000000}, {"99999999", 0xFFFFFFFFu}, {"nan", 0}, {"0x10", 0}, {"+4", 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder,
                          Record("", Module("layout", std::string("<layout timestamp=\"") + c.value + "\" type=\"" +
                                                           c.value + "\"/>")))
                         .rv);
        auto taken = Drain(reader);
        ASSERT_EQ(1u, taken.size());
        EXPECT_EQ(c.ms, taken[0].start);
    }
    struct IntCase {
        const char* value;
        uint32_t number;
    } ints[] = {{"42", 42}, {"42abc", 42}, {"-42", 0}, {"-0", 0}, {"99999999999", 0xFFFFFFFFu}, {"x", 0}, {" 7", 7}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.value);
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder,
                          Record("", Module("layout", std::string("<layout timestamp=\"1\" type=\"") + c.value + "\"/>")))
                         .rv);
        auto taken = Drain(reader);
        ASSERT_EQ(1u, taken.size());
        EXPECT_EQ(c.number, taken[0].item.m_dwID);
    }
}

TEST(RecordXmlText, KeyIndexes)
{
    Folder folder;
    CXmlReader reader;
    std::string modules =
        Module("videokey", "<videokey timestamp=\"1.001\" filepos=\"100\"/><videokey timestamp=\"2\" filepos=\"-5\" "
                           "isconfig=\"1\"/><videokey filepos=\"9\"/>");
    ASSERT_EQ(0, Load(reader, folder, Record("", modules)).rv);
    const auto& keys = reader.GetKeyList();
    ASSERT_EQ(2u, keys.size());
    // Through single precision: 1.001 s is 1001 ms, not 1000.
    EXPECT_EQ(1001u, keys[0].m_dwTime);
    EXPECT_EQ(100u, keys[0].m_dwFilePos);
    EXPECT_EQ(2, keys[0].m_bIsConfig);
    EXPECT_EQ(2000u, keys[1].m_dwTime);
    EXPECT_EQ(0u, keys[1].m_dwFilePos);
    EXPECT_EQ(1, keys[1].m_bIsConfig);
}

TEST(RecordXmlText, MultiRecords)
{
    Folder folder;
    CXmlReader reader;
    std::string modules = Module(
        "multirecord",
        "<multirecord starttimestamp=\"0\" stoptimestamp=\"10\" multimedia=\"r0.flv\" anno=\"x.xml\">"
        "<videokeys><videokey timestamp=\"0\" filepos=\"13\"/><videokey timestamp=\"4\" filepos=\"900\"/></videokeys>"
        "</multirecord>"
        "<multirecord starttimestamp=\"10\" stoptimestamp=\"20\" multimedia=\"r1.flv\">"
        "<audioindexs><audioindex timestamp=\"10.5\" filepos=\"13\" isconfig=\"0\"/></audioindexs></multirecord>"
        "<multirecord starttimestamp=\"20\" stoptimestamp=\"20.5\" duration=\"0.5\" multimedia=\"short.flv\"/>"
        "<multirecord starttimestamp=\"20\" stoptimestamp=\"30\" multimedia=\"r2.flv\"/>"
        "<multirecord starttimestamp=\"30\" multimedia=\"nostop.flv\"/>");
    ASSERT_EQ(0, Load(reader, folder, Record("ver=\"2\"", modules)).rv);
    const auto& records = reader.GetMultiRecords();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("r0.flv", records[0]->m_strFile);
    EXPECT_EQ(1, records[0]->m_bHasVideo);
    ASSERT_EQ(2u, records[0]->m_keys.size());
    EXPECT_EQ(4000u, records[0]->m_keys[1].m_dwTime);
    EXPECT_EQ(900u, records[0]->m_keys[1].m_dwFilePos);
    EXPECT_EQ(0, records[1]->m_bHasVideo);
    ASSERT_EQ(1u, records[1]->m_keys.size());
    EXPECT_EQ(10500u, records[1]->m_keys[0].m_dwTime);
    EXPECT_EQ(0, records[1]->m_keys[0].m_bIsConfig);
    EXPECT_EQ("r2.flv", records[2]->m_strFile);
    EXPECT_EQ(0, records[2]->m_bHasVideo);
    EXPECT_TRUE(records[2]->m_keys.empty());
    EXPECT_EQ(20000u, records[2]->m_dwStart);
    EXPECT_EQ(30000u, records[2]->m_dwStop);
    EXPECT_TRUE(reader.GetKeyList().empty());

    EXPECT_TRUE(reader.HasVideoAt(0));
    EXPECT_TRUE(reader.HasVideoAt(9999));
    EXPECT_FALSE(reader.HasVideoAt(10000));
    LogCapture log;
    EXPECT_FALSE(reader.HasVideoAt(30000));
    EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
}

TEST(RecordXmlText, VotesNeedTheVoteFlag)
{
    const std::string modules = Module("vote", "<command timestamp=\"1\"><q>a</q></command>") +
                                Module("survey", "<command timestamp=\"2\"><q>b</q></command>") +
                                Module("document action", "<command timestamp=\"3\" action=\"next\"/>");
    for (bool vote : {true, false}) {
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, Record("", modules), vote).rv);
        auto taken = Drain(reader);
        if (vote) {
            ASSERT_EQ(3u, taken.size());
            EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><module name=\"vote\"><command timestamp=\"1\"><q>a"
                      "</q></command></module>",
                      taken[0].item.m_strInfo);
            EXPECT_EQ(DATA_SURVEY, taken[1].item.m_dwType);
            EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><module name=\"document action\"><command "
                      "timestamp=\"3\" action=\"next\"/></module>",
                      taken[2].item.m_strInfo);
        } else {
            EXPECT_EQ(std::vector<uint32_t>{DATA_ACTION}, Kinds(taken));
        }
    }
}

TEST(RecordXmlText, ScreensWhoseStopIsNotAfterTheirStartAreDropped)
{
    Folder folder;
    CXmlReader reader;
    LogCapture log;
    ASSERT_EQ(0, Load(reader, folder,
                      Record("", Module("as", "<screen width=\"640\" height=\"480\" fps=\"5\" timestamp=\"2\" stop=\"2\"/>"
                                              "<screen width=\"640\" height=\"480\" fps=\"5\" timestamp=\"0\" stop=\"0\"/>"
                                              "<screen width=\"64\" height=\"48\" fps=\"5\" timestamp=\"3\" stop=\"1\"/>"
                                              "<screen width=\"320\" height=\"200\" fps=\"8\" timestamp=\"4\" stop=\"6\"/>"
                                              "<screen width=\"320\" height=\"200\" timestamp=\"7\" stop=\"9\"/>")))
                     .rv);
    EXPECT_EQ(3, log.Count("CXmlReader::ReadScreen, stop not after timestamp, dropped"));
    auto taken = Drain(reader);
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ(DATA_AS_START, taken[0].item.m_dwType);
    EXPECT_EQ(4000u, taken[0].start);
    EXPECT_EQ(320u, taken[0].item.m_dwWidth);
    EXPECT_EQ(200u, taken[0].item.m_dwHeight);
    EXPECT_EQ(8u, taken[0].item.m_dwFrameRate);
    EXPECT_EQ(DATA_AS_STOP, taken[1].item.m_dwType);
    EXPECT_EQ(5999u, taken[1].start);
    ASSERT_EQ(1u, reader.GetScreenShares().size());
    EXPECT_EQ(5999u, reader.GetScreenShares()[0].m_dwEnd);
}

TEST(RecordXmlText, LectureFileNames)
{
    struct Case {
        std::string name;
        bool inside;
    } cases[] = {{"a.flv", true},        {"pages/p1.swf", true},  {"a..b/c.flv", true},   {"./a.flv", true},
                 {"", false},            {"/etc/passwd", false},  {"..", false},          {"../a.flv", false},
                 {"a/../../b", false},   {"a/..", false},         {std::string("a\0b", 3), false},
                 {"a\rb", false},        {"a\nb", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, IsLectureFileName(c.name)) << c.name;
}

TEST(RecordXmlText, FileNamesLeavingTheFolderAreRefused)
{
    // Header values are forgotten; version 0 without a usable flv is unreadable.
    for (std::string flv : {std::string("/abs.flv"), std::string("../up.flv"), std::string("a\nb.flv"),
                            std::string("a\0b.flv", 7)}) {
        Folder folder;
        CXmlReader reader;
        EXPECT_EQ(RV_ERROR_FAILURE, Load(reader, folder, "<conf duration=\"1\" flv=\"" + flv + "\">").rv);
    }
    Folder folder;
    CXmlReader reader;
    LogCapture log;
    std::string conf = "ver=\"3\" flv=\"../m.flv\" subflv=\"/s.flv\" annofile=\"../anno.xml\" chatfile=\"/c.xml\" "
                       "livetextfile=\"x/../../l.txt\" hls=\"/h.m3u8\" hlsaudioonly=\"a\rb\"";
    std::string modules =
        Module("document",
               "<document name=\"D\" id=\"1\" type=\"1\" timestamp=\"0\">"
               "<page id=\"1\" content=\"../p1.swf\" height=\"1\" width=\"1\" starttimestamp=\"0\" stoptimestamp=\"1\"/>"
               "<page id=\"2\" content=\"p2.swf\" thumb=\"/t.jpg\" height=\"1\" width=\"1\" starttimestamp=\"1\" "
               "stoptimestamp=\"2\"/>"
               "<page id=\"3\" content=\"p3.swf\" text=\"../t.txt\" height=\"1\" width=\"1\" starttimestamp=\"2\" "
               "stoptimestamp=\"3\"/>"
               "<page id=\"4\" content=\"p4.swf\" height=\"1\" width=\"1\" starttimestamp=\"3\" stoptimestamp=\"4\"/>"
               "</document>") +
        Module("photo", "<photo file=\"/ph.jpg\" width=\"1\" height=\"1\" starttime=\"1\" stoptime=\"2\"/>") +
        Module("multirecord", "<multirecord starttimestamp=\"0\" stoptimestamp=\"1\" multimedia=\"../r.flv\"/>"
                              "<multirecord starttimestamp=\"1\" stoptimestamp=\"2\" multimedia=\"r1.flv\"/>");
    ASSERT_EQ(0, Load(reader, folder, Record(conf, modules)).rv);
    EXPECT_EQ("", reader.GetFlvFileName());
    EXPECT_EQ("", reader.GetSubFlvFileName());
    EXPECT_EQ("", reader.GetAnnoFileName());
    EXPECT_EQ("", reader.GetChatFileName());
    EXPECT_FALSE(reader.HasChatFile());
    EXPECT_EQ("", reader.GetHlsPath());
    EXPECT_EQ("", reader.GetHlsAudioOnlyPath());
    EXPECT_TRUE(reader.GetExtraFiles().empty());
    auto taken = Drain(reader);
    ASSERT_EQ(2u, taken.size()) << ::testing::PrintToString(Timeline(taken));
    EXPECT_EQ(4u, taken[1].item.m_dwID);
    ASSERT_EQ(1u, reader.GetMultiRecords().size());
    EXPECT_EQ("r1.flv", reader.GetMultiRecords()[0]->m_strFile);
    EXPECT_GE(log.Count("file name outside the lecture folder refused"), 12);

    // A redirect out of the folder is no redirect.
    CXmlReader redirected;
    ASSERT_EQ(0, Load(redirected, folder, Record("flv=\"a.flv\" normal=\"../../etc/record.xml\"", "")).rv);
    EXPECT_EQ("", redirected.GetRedirectPath());
}

}  // namespace
