// Repositioning for a seek, the reader's accessors, wall-clock times and
// the reader packages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "datapackage.h"
#include "localxmlreader.h"
#include "logcapture.h"
#include "readerpackage.h"
#include "recordxml_support.h"
#include "resultcode.h"

using namespace xmltest;

namespace {

// Document 21 (type 3) at 0 with pages 1 (0-4 s) and 2 (4-9 s), page 1
// again at 9-10 s; an annotation at 1 s; a photo 1.5-2.5 s; video
// parameters at 0 (header) and 0.5 and 3.5 s; a chat at 5 s; document 22
// at 9.5 s with page 7 (9.5-12 s).
std::string SeekLecture()
{
    return Record(
        "videowidth=\"64\" videoheight=\"48\" annofile=\"anno.xml\" chatfile=\"talk.xml\" livetextfile=\"live.txt\"",
        Module("document",
               "<document name=\"Deck\" id=\"21\" type=\"3\" timestamp=\"0\">"
               "<page id=\"1\" title=\"One\" thumb=\"t1.jpg\" content=\"p1.swf\" text=\"p1.txt\" height=\"1\" "
               "width=\"1\" starttimestamp=\"0\" stoptimestamp=\"4\"/>"
               "<page id=\"2\" content=\"p2.swf\" height=\"1\" width=\"1\" starttimestamp=\"4\" stoptimestamp=\"9\"/>"
               "<page id=\"1\" content=\"p1.swf\" height=\"1\" width=\"1\" starttimestamp=\"9\" stoptimestamp=\"10\"/>"
               "</document>"
               "<document name=\"Sheet\" id=\"22\" type=\"4\" timestamp=\"9.5\">"
               "<page id=\"7\" content=\"p7.swf\" thumb=\"t1.jpg\" height=\"1\" width=\"1\" starttimestamp=\"9.5\" "
               "stoptimestamp=\"12\"/></document>") +
            Module("annotation", "<command timestamp=\"1\"><p>1</p></command>") +
            Module("photo", "<photo file=\"ph.jpg\" width=\"1\" height=\"1\" starttime=\"1.5\" stoptime=\"2.5\"/>") +
            Module("videoparam", "<videoparam timestamp=\"0.5\" width=\"32\" height=\"24\"/>"
                                 "<videoparam timestamp=\"3.5\" width=\"16\" height=\"12\"/>") +
            Module("chat", "<chat timestamp=\"5\">hi</chat>"));
}

// A share 2-3 s between an annotation at 1 s and a chat at 2.5 s, a layout at 4 s.
std::string ShareLecture()
{
    return Record("", Module("annotation", "<command timestamp=\"1\"><p>1</p></command>") +
                          Module("as", "<screen width=\"640\" height=\"480\" fps=\"5\" timestamp=\"2\" stop=\"3\"/>") +
                          Module("chat", "<chat timestamp=\"2.5\">hi</chat>") +
                          Module("layout", "<layout timestamp=\"4\" type=\"1\"/>"));
}

struct SeekCase {
    const char* name;
    int lecture;                        // 0 SeekLecture, 1 ShareLecture
    uint32_t time;
    std::vector<std::string> next;      // the first entries handed out after the seek
    int document;                       // the out value: -1 left as it was, 0 none, else the document id
};

TEST(RecordXmlSeek, SetDataItemTimeStamp)
{
    const std::vector<SeekCase> cases = {
        // The header's video parameter at 0 is added with its module, after the
        // document and page at 0.
        {"0 restarts", 0, 0, {"0@0", "1@0", "12@0"}, -1},
        {"all ones ends", 0, 0xFFFFFFFFu, {}, -1},
        // Page 1 still on show 500 ms later: its document comes back, the
        // video parameter in force and the photo on show come first.
        {"inside a page", 0, 2500, {"12@500", "10@1500", "1@0", "12@0", "12@500", "2@1000"}, 21},
        // Page 1 ends within 500 ms: page 2 is next.
        {"a page ending within 500 ms", 0, 3600, {"12@3500", "1@4000", "18@5000"}, 21},
        {"past the pages", 0, 11000, {"12@3500", "1@9500"}, 22},
        {"just before the share", 1, 1500, {"6@2000", "18@2500", "7@2999", "13@4000"}, 0},
        {"inside the share", 1, 2600, {"6@2000", "18@2500", "7@2999", "13@4000"}, 0},
        {"after the share", 1, 3500, {"13@4000"}, 0},
        {"past everything", 1, 5000, {}, 0},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        CXmlReader reader;
        LogCapture log;
        ASSERT_EQ(0, Load(reader, folder, c.lecture == 0 ? SeekLecture() : ShareLecture()).rv);
        Drain(reader, 3);
        CXmlDataEntry sentinel;
        CXmlDataEntry* doc = &sentinel;
        reader.SetDataItemTimeStamp(c.time, doc);
        EXPECT_TRUE(log.Contains("CXmlReader::SetDataItemTimeStamp  dwTimeStamp=" + std::to_string(c.time) + " this=" +
                                 LoggedAddress(&reader)));
        if (c.document == -1) {
            EXPECT_EQ(&sentinel, doc);
        } else if (c.document == 0) {
            EXPECT_EQ(nullptr, doc);
        } else {
            ASSERT_NE(nullptr, doc);
            ASSERT_NE(&sentinel, doc);
            EXPECT_EQ(DATA_DOCUMENT, doc->m_pItem->m_dwType);
            EXPECT_EQ(static_cast<uint32_t>(c.document), doc->m_pItem->m_dwID);
        }
        auto taken = Drain(reader, c.next.size());
        EXPECT_EQ(c.next, Timeline(taken));
    }
}

TEST(RecordXmlSeek, PendingEntriesComeFirstOnce)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, SeekLecture()).rv);
    CXmlDataEntry* doc = nullptr;
    reader.SetDataItemTimeStamp(2000, doc);
    CXmlDataEntry* entry = nullptr;
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ(32u, entry->m_pItem->m_dwWidth);
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ("ph.jpg", entry->m_strFile);
    // A new seek forgets the pending ones: at 4.5 s no photo is on show.
    reader.SetDataItemTimeStamp(4500, doc);
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ(16u, entry->m_pItem->m_dwWidth);
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ(DATA_PAGE, entry->m_pItem->m_dwType);
    EXPECT_EQ(2u, entry->m_pItem->m_dwID);
    // Before the module's first parameter the header's is in force.
    reader.SetDataItemTimeStamp(400, doc);
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ(64u, entry->m_pItem->m_dwWidth);
    ASSERT_EQ(0, reader.GetNextDataItem(entry));
    EXPECT_EQ(DATA_PAGE, entry->m_pItem->m_dwType);
}

TEST(RecordXmlSeek, UnmatchedShareStopIsPassedOver)
{
    // Two overlapping shares: at 4 s the first has stopped and the second's
    // start was closed by it, so the second's stop has no open start.
    Folder folder;
    CXmlReader reader;
    LogCapture log;
    ASSERT_EQ(0, Load(reader, folder,
                      Record("", Module("as", "<screen width=\"1\" height=\"1\" fps=\"1\" timestamp=\"1\" stop=\"3\"/>"
                                              "<screen width=\"2\" height=\"2\" fps=\"1\" timestamp=\"2\" stop=\"6\"/>") +
                                     Module("layout", "<layout timestamp=\"7\" type=\"1\"/>")))
                     .rv);
    CXmlDataEntry* doc = nullptr;
    reader.SetDataItemTimeStamp(4000, doc);
    EXPECT_EQ((std::vector<std::string>{"13@7000"}), Timeline(Drain(reader)));
    EXPECT_TRUE(log.Contains("unmatched screen share stop passed over, stop=5999"));
}

TEST(RecordXmlSeek, EmptyStoreChangesNothing)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, Record("", "")).rv);
    CXmlDataEntry sentinel;
    CXmlDataEntry* doc = &sentinel;
    reader.SetDataItemTimeStamp(1000, doc);
    EXPECT_EQ(&sentinel, doc);
    CXmlDataEntry* entry = nullptr;
    EXPECT_EQ(RV_ERROR_NOT_FOUND, reader.GetNextDataItem(entry));
}

TEST(RecordXmlAccessors, Files)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, SeekLecture()).rv);
    std::vector<std::string> files;
    ASSERT_EQ(0, reader.GetAllDataFiles(files));
    EXPECT_EQ((std::vector<std::string>{"anno.xml", "talk.xml", "p1.swf", "t1.jpg", "ph.jpg", "p2.swf", "p7.swf",
                                        "live.txt", "p1.txt"}),
              files);
    // The "holds" test stops at the first empty name.
    std::vector<std::string> withEmpty = {"x", "", "p1.swf"};
    reader.GetAllDataFiles(withEmpty);
    EXPECT_EQ(12u, withEmpty.size());

    struct Window {
        uint32_t from, to;
        std::vector<std::string> files;
    } windows[] = {
        {0, 100, {"anno.xml", "talk.xml", "p1.swf"}},   // stops after a page ending past "to"
        {1, 9500, {"p2.swf", "p1.swf"}},
        {4000, 4000, {}},
        {4000, 20000, {"p2.swf", "p1.swf", "p7.swf"}},
    };
    for (const Window& w : windows) {
        std::vector<std::string> got;
        ASSERT_EQ(0, reader.GetPageFiles(got, w.from, w.to));
        EXPECT_EQ(w.files, got) << w.from << "-" << w.to;
    }

    std::string file;
    EXPECT_EQ(0, reader.GetPageFileAt(4000, file));
    EXPECT_EQ("p2.swf", file);
    EXPECT_EQ(0, reader.GetPageFileAt(0, file));
    EXPECT_EQ("p1.swf", file);
    EXPECT_EQ(RV_ERROR_NOT_FOUND, reader.GetPageFileAt(12000, file));

    EXPECT_EQ(1, reader.IsCommFile("/x/anno.xml"));
    EXPECT_EQ(1, reader.IsCommFile("/x/talk.xml"));
    EXPECT_EQ(1, reader.IsCommFile("/x/chat.xml"));
    EXPECT_EQ(0, reader.IsCommFile("/x/p1.swf"));
}

TEST(RecordXmlAccessors, DocumentsAndPages)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, SeekLecture()).rv);

    CReaderRecordLists lists;
    ASSERT_EQ(0, reader.GetDocRecordLists(lists));
    ASSERT_EQ(2u, lists.size());
    EXPECT_EQ(21u, lists[0]->m_dwDocID);
    EXPECT_EQ("Deck", lists[0]->m_strName);
    EXPECT_EQ(3u, lists[0]->m_dwValue);
    EXPECT_EQ(2, lists[0]->m_wPageCount);   // page 1 listed twice, kept once
    ASSERT_EQ(2u, lists[0]->m_pages.size());
    EXPECT_EQ("One", lists[0]->m_pages[0].m_strInfo);
    EXPECT_EQ(22u, lists[1]->m_dwDocID);
    EXPECT_EQ(1, lists[1]->m_wPageCount);
    // Appending to lists that hold the documents adds no copies.
    ASSERT_EQ(0, reader.GetDocRecordLists(lists));
    EXPECT_EQ(2u, lists.size());
    EXPECT_EQ(2, lists[0]->m_wPageCount);

    std::vector<CXmlPageRef> pages;
    reader.GetPageList(pages, 0);
    ASSERT_EQ(4u, pages.size());
    EXPECT_EQ(22u, pages[3].m_dwDocID);
    EXPECT_EQ(7u, pages[3].m_dwPageID);
    reader.GetPageList(pages, 5000);
    ASSERT_EQ(3u, pages.size());
    EXPECT_EQ(2u, pages[0].m_dwPageID);   // the page shown at 5 s first
    EXPECT_EQ(4000u, pages[0].m_dwStart);
    EXPECT_EQ("p2.swf", pages[0].m_strFile);
    EXPECT_EQ(1u, pages[1].m_dwPageID);
    EXPECT_EQ(9000u, pages[1].m_dwStart);

    std::vector<CXmlDataEntry*> entries;
    uint32_t docId = 0;
    ASSERT_EQ(0, reader.GetPageAndAnnotations(0, entries, docId));
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(0, reader.GetPageAndAnnotations(3000, entries, docId));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(DATA_PAGE, entries[0]->m_pItem->m_dwType);
    EXPECT_EQ(DATA_ANNOTATION, entries[1]->m_pItem->m_dwType);
    EXPECT_EQ(21u, docId);
    entries.clear();
    ASSERT_EQ(0, reader.GetPageAndAnnotations(900, entries, docId));
    EXPECT_EQ(1u, entries.size());   // the annotation at 1 s is not yet drawn
    entries.clear();
    ASSERT_EQ(0, reader.GetPageAndAnnotations(13000, entries, docId));
    EXPECT_TRUE(entries.empty());

    std::string xml;
    ASSERT_EQ(0, reader.GetDocumentXml(xml, false));
    EXPECT_EQ(0u, xml.find("<module name=\"document\">"));
    EXPECT_EQ(xml.size() - 9, xml.rfind("</module>"));
    std::string whole;
    ASSERT_EQ(0, reader.GetDocumentXml(whole, true));
    EXPECT_EQ(reader.GetHeaderText() + xml + "</conf>", whole);
    EXPECT_EQ(0u, reader.GetHeaderText().find("<?xml"));
    EXPECT_EQ('>', reader.GetHeaderText().back());
}

TEST(RecordXmlAccessors, ScreenShares)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, ShareLecture()).rv);
    uint32_t value = 0;
    EXPECT_EQ(1, reader.GetScreenShareAt(2000, 1, &value));
    EXPECT_EQ(640u, value);
    EXPECT_EQ(1, reader.GetScreenShareAt(2997, 2, &value));
    EXPECT_EQ(480u, value);
    EXPECT_EQ(1, reader.GetScreenShareAt(2500, 1, nullptr));
    EXPECT_EQ(0, reader.GetScreenShareAt(2999, 1, &value));   // one ms before "stop"
    EXPECT_EQ(0, reader.GetScreenShareAt(1999, 1, &value));
    EXPECT_TRUE(reader.HasVideoAt(0));   // no multi-record: the inverse of "novideo"
    ASSERT_EQ(0, Load(reader, folder, Record("novideo=\"true\"", "")).rv);
    EXPECT_FALSE(reader.HasVideoAt(0));
}

// Sets TZ for the scope and restores it.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = getenv("TZ"))
            m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(RecordXmlAccessors, GetTimeReadsLocalStandardTime)
{
    {
        TimeZone zone("CST-8");   // eight hours east of UTC, no daylight saving
        EXPECT_EQ(1709251200, CXmlReader::GetTime("2024-03-01 08:00:00"));
        EXPECT_EQ(1709251200 + 3661, CXmlReader::GetTime("2024-3-1 9:1:1"));
    }
    {
        TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        // Summer, but read as standard time: 05:00 UTC, not 04:00.
        EXPECT_EQ(1719810000, CXmlReader::GetTime("2024-07-01 00:00:00"));
        EXPECT_EQ(1704085200, CXmlReader::GetTime("2024-01-01 00:00:00"));
    }
    EXPECT_EQ(0, CXmlReader::GetTime(""));
    LogCapture log;
    TimeZone zone("UTC0");
    EXPECT_EQ(1583316000, CXmlReader::GetTime("2020-03-04 10:00:00"));
    EXPECT_TRUE(log.Contains("CXmlReader::GetTime,strTime=2020-03-04 10:00:00,HOUR=10,value=1583316000"));
}

TEST(ReaderPackage, DataItemsCopyDeeply)
{
    CXmlDataItem page;
    page.m_dwType = DATA_PAGE;
    page.m_dwID = 4;
    page.m_strInfo = "title";
    page.m_strThumb = "t.jpg";
    page.m_strAnimation = "<slide/>";
    page.m_dwPageWidth = 800;
    page.m_wStep = 3;
    auto original = std::make_unique<CReaderPackage>(page, 1234);
    EXPECT_EQ(CReaderPackage::KIND_DATA, original->m_dwType);
    EXPECT_EQ(CReaderPackage::FLAG_MAIN, original->m_wFlag);
    EXPECT_EQ(1234u, original->m_dwTimeStamp);
    EXPECT_EQ(nullptr, original->m_pData);
    ASSERT_TRUE(original->m_pRecord);

    CReaderPackage copy(*original);
    ASSERT_TRUE(copy.m_pRecord);
    EXPECT_NE(original->m_pRecord.get(), copy.m_pRecord.get());
    original.reset();
    EXPECT_EQ("title", copy.m_pRecord->m_strInfo);
    EXPECT_EQ("t.jpg", copy.m_pRecord->m_strThumb);
    EXPECT_EQ("<slide/>", copy.m_pRecord->m_strAnimation);
    EXPECT_EQ(800u, copy.m_pRecord->m_dwPageWidth);
    EXPECT_EQ(3, copy.m_pRecord->m_wStep);

    // A source puts the page's path into its own copy only.
    CReaderPackage second = copy;
    second.m_pRecord->m_strInfo = "/lecture/p.swf";
    EXPECT_EQ("title", copy.m_pRecord->m_strInfo);

    CReaderPackage& self = copy;
    copy = self;
    ASSERT_TRUE(copy.m_pRecord);
    EXPECT_EQ("title", copy.m_pRecord->m_strInfo);

    copy.m_wFlag = 2;
    copy.Clear();
    EXPECT_EQ(0u, copy.m_dwType);
    EXPECT_EQ(nullptr, copy.m_pRecord);
    EXPECT_EQ(1234u, copy.m_dwTimeStamp);
    EXPECT_EQ(2, copy.m_wFlag);
}

TEST(ReaderPackage, MediaCopiesShareNoReadPosition)
{
    const char bytes[] = "0123456789";
    CDataPackage payload(10, bytes, CDataPackage::DONT_DELETE, 10);
    CReaderPackage media(40, CReaderPackage::KIND_KEY_FRAME, CReaderPackage::FLAG_SUB, &payload);
    ASSERT_NE(nullptr, media.m_pData);
    EXPECT_EQ(10u, payload.GetPackageLength());   // the caller's package is untouched
    EXPECT_EQ(nullptr, media.m_pRecord);

    CReaderPackage copy(media);
    ASSERT_NE(nullptr, copy.m_pData);
    EXPECT_NE(media.m_pData, copy.m_pData);
    char four[4];
    ASSERT_EQ(0, copy.m_pData->Read(four, 4));
    EXPECT_EQ(6u, copy.m_pData->GetPackageLength());
    EXPECT_EQ(10u, media.m_pData->GetPackageLength());
    EXPECT_EQ("0123456789", media.m_pData->FlattenPackage());

    CReaderPackage assigned;
    assigned = media;
    EXPECT_EQ(40u, assigned.m_dwTimeStamp);
    EXPECT_EQ(CReaderPackage::KIND_KEY_FRAME, assigned.m_dwType);
    EXPECT_EQ(CReaderPackage::FLAG_SUB, assigned.m_wFlag);
    EXPECT_EQ("0123456789", assigned.m_pData->FlattenPackage());
    assigned = CReaderPackage();
    EXPECT_EQ(nullptr, assigned.m_pData);

    std::vector<CReaderPackage> list;
    list.push_back(media);
    list.push_back(std::move(copy));
    EXPECT_EQ(nullptr, copy.m_pData);
    EXPECT_EQ("456789", list[1].m_pData->FlattenPackage());
}

TEST(ReaderPackage, RecordListKeepsPagesInOrder)
{
    CReaderRecordList list(9, "Deck", 2);
    EXPECT_EQ(0, list.m_wPageCount);
    CXmlDataItem page;
    page.m_dwType = DATA_PAGE;
    for (uint32_t id : {3u, 1u}) {
        page.m_dwID = id;
        list.Add(page);
    }
    EXPECT_EQ(2, list.m_wPageCount);
    EXPECT_EQ(3u, list.m_pages[0].m_dwID);
    EXPECT_TRUE(list.HasPage(1));
    EXPECT_FALSE(list.HasPage(2));
}

}  // namespace
