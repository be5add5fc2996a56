// The items a reader hands out: the same as TinyXML's reading of the
// lecture fixtures, equal starts in insertion order, split annotations, and
// companion files folded in at Init or later.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "demo/halvic/LectureFixtures.h"
#include "localxmlreader.h"
#include "logcapture.h"
#include "recordxml_support.h"
#include "resultcode.h"

using namespace xmltest;

namespace {

// The exact text expected in front of annotations, votes, surveys, document actions and page
// slides; chats are expected without it.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// Works in double and cuts off the fraction of a millisecond: "2.5" gives 2500. A missing
// attribute counts as 0.
uint32_t Ms(const char* seconds) { return seconds ? static_cast<uint32_t>(atof(seconds) * 1000) : 0; }
// Rounds the seconds to float before scaling, which can land on another millisecond than Ms for
// the same text. Key times are compared with this form, so the two helpers are not
// interchangeable.
uint32_t MsSingle(const char* seconds)
{
    return seconds ? static_cast<uint32_t>(static_cast<float>(atof(seconds)) * 1000.0f) : 0;
}
uint32_t Num(const char* text) { return text ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 0; }
// Makes a missing attribute equal to an empty one, which the flag and file name checks below rely
// on.
std::string Text(const char* text) { return text ? text : ""; }

// Stream printing leaves out indentation and line breaks, so elements compare equal whatever their
// layout in the source text.
std::string Printed(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// The element inside an item's XML text ("<module name=...>" + element +
// "</module>", with or without a declaration), printed by TinyXML.
std::string PrintedInner(const std::string& xml, const std::string& module)
{
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    // Errors come back as text rather than as a failure here: the caller's comparison then fails
    // and shows the offending XML.
    if (doc.Error())
        return "parse error: " + xml;
    const TiXmlElement* root = doc.FirstChildElement("module");
    if (!root || Text(root->Attribute("name")) != module || !root->FirstChildElement())
        return "no module " + module + ": " + xml;
    return Printed(*root->FirstChildElement());
}

// What TinyXML's reading of a lecture says the reader should hand out.
struct Expected {
    // Sort key of the final list, in milliseconds.
    uint32_t start = 0;
    // At least start, as Make ensures.
    uint32_t end = 0;
    std::string file;
    // For the XML kinds just m_dwType is filled in; their content is compared through element.
    CXmlDataItem item;
    std::string element;   // XML kinds: the element printed; pages: the slide printed
};

// A second, independent reading of a lecture to hold the reader against. Read collects items in
// document order, adds the companion files and then sorts by start, while keys, sub-records and
// documents stay in document order. The lists are appended to and not cleared, so one object
// serves one Read.
class TinyReading {
public:
    // The flags have the meaning and order of the last three arguments of CXmlReader::Init; both
    // sides must get the same values.
    TinyReading(const std::string& folder, bool vote, bool contentPath, bool chatFile)
        : m_folder(folder), m_vote(vote), m_contentPath(contentPath), m_chatFile(chatFile) {}

    // Returns false when the file can't be loaded or has no "conf" root. Missing companion files
    // don't count as a failure.
    bool Read(const std::string& path) {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str()))
            return false;
        const TiXmlElement* conf = doc.FirstChildElement("conf");
        if (!conf)
            return false;
        // The size sits on the header but becomes an item only if a "videoparam" module turns up
        // below.
        uint32_t width = Num(conf->Attribute("videowidth"));
        uint32_t height = Num(conf->Attribute("videoheight"));
        for (const TiXmlElement* module = conf->FirstChildElement("module"); module;
             module = module->NextSiblingElement("module")) {
            std::string name = Text(module->Attribute("name"));
            // Slides are kept aside for ReadDocuments, which looks them up while reading pages, so
            // this module has to come before the "document" module for its slides to be found.
            if (name == "animationsetting") {
                for (const TiXmlElement* d = module->FirstChildElement("docpage"); d; d = d->NextSiblingElement("docpage")) {
                    auto key = std::make_pair(Num(d->Attribute("docid")), Num(d->Attribute("pageid")));
                    // The first slide for a document and page pair wins; later ones are ignored.
                    if (d->FirstChildElement("slide") && !m_slides.count(key))
                        m_slides[key] = Printed(*d->FirstChildElement("slide"));
                }
            } else if (name == "document") {
                ReadDocuments(*module);
            } else if (name == "as") {
                // One screen element yields two items, a start and a stop.
                for (const TiXmlElement* s = module->FirstChildElement("screen"); s; s = s->NextSiblingElement("screen")) {
                    Expected start = Make(DATA_AS_START, Ms(s->Attribute("timestamp")));
                    start.item.m_dwWidth = Num(s->Attribute("width"));
                    start.item.m_dwHeight = Num(s->Attribute("height"));
                    start.item.m_dwFrameRate = Num(s->Attribute("fps"));
                    m_items.push_back(start);
                    // The stop lies one millisecond before the written time: stop="5" gives 4999,
                    // which sorts ahead of anything that starts at 5000.
                    m_items.push_back(Make(DATA_AS_STOP, Ms(s->Attribute("stop")) - 1));
                }
            } else if (name == "photo") {
                for (const TiXmlElement* p = module->FirstChildElement("photo"); p; p = p->NextSiblingElement("photo")) {
                    Expected e = Make(DATA_PHOTO, Ms(p->Attribute("starttime")), Ms(p->Attribute("stoptime")));
                    // The file name is expected in two places, on the entry and in the item's
                    // info.
                    e.file = e.item.m_strInfo = Text(p->Attribute("file"));
                    e.item.m_dwWidth = Num(p->Attribute("width"));
                    e.item.m_dwHeight = Num(p->Attribute("height"));
                    m_items.push_back(e);
                }
            } else if (name == "lottery") {
                for (const TiXmlElement* l = module->FirstChildElement("lottery"); l; l = l->NextSiblingElement("lottery")) {
                    Expected e = Make(DATA_LOTTERY, Ms(l->Attribute("timestamp")));
                    // The command number travels in the general id field, as the layout type does
                    // below.
                    e.item.m_dwID = Num(l->Attribute("cmd"));
                    e.item.m_strInfo = Text(l->Attribute("info"));
                    m_items.push_back(e);
                }
            } else if (name == "layout") {
                for (const TiXmlElement* l = module->FirstChildElement("layout"); l; l = l->NextSiblingElement("layout")) {
                    Expected e = Make(DATA_LAYOUT, Ms(l->Attribute("timestamp")));
                    e.item.m_dwID = Num(l->Attribute("type"));
                    m_items.push_back(e);
                }
            } else if (name == "videoparam") {
                // A header size gives an extra item at 0 with a fixed rate of 15, ahead of the
                // module's own entries. Both width and height must be non-zero.
                if (width && height) {
                    Expected e = Make(DATA_VIDEO_PARAM, 0);
                    e.item.m_dwWidth = width;
                    e.item.m_dwHeight = height;
                    e.item.m_dwFrameRate = 15;
                    m_items.push_back(e);
                }
                for (const TiXmlElement* v = module->FirstChildElement("videoparam"); v;
                     v = v->NextSiblingElement("videoparam")) {
                    Expected e = Make(DATA_VIDEO_PARAM, Ms(v->Attribute("timestamp")));
                    e.item.m_dwWidth = Num(v->Attribute("width"));
                    e.item.m_dwHeight = Num(v->Attribute("height"));
                    // The default of 20 applies to a missing fps alone; fps="0" stays 0.
                    e.item.m_dwFrameRate = v->Attribute("fps") ? Num(v->Attribute("fps")) : 20;
                    m_items.push_back(e);
                }
            } else if (name == "browser") {
                for (const TiXmlElement* u = module->FirstChildElement("url"); u; u = u->NextSiblingElement("url")) {
                    Expected e = Make(DATA_WEB_PAGE, Ms(u->Attribute("timestamp")));
                    // GetText returns null for an element that doesn't begin with text, which Text
                    // turns into an empty string.
                    e.item.m_strInfo = Text(u->GetText());
                    m_items.push_back(e);
                }
            } else if (name == "vote" || name == "survey" || name == "document action" || name == "chat") {
                // With votes off, both votes and surveys are left out, while document actions and
                // chats still come through.
                if (!m_vote && (name == "vote" || name == "survey"))
                    continue;
                uint32_t type = name == "vote" ? DATA_VOTE : name == "survey" ? DATA_SURVEY
                                : name == "chat" ? DATA_CHAT : DATA_ACTION;
                // Chat entries are named after their module; the other three kinds use "command".
                const char* tag = name == "chat" ? "chat" : "command";
                for (const TiXmlElement* c = module->FirstChildElement(tag); c; c = c->NextSiblingElement(tag))
                    PushXml(type, name, *c);
            } else if (name == "annotation") {
                // An annotation still open at the end of the module stays in m_open, so a later
                // module or the annotation file can continue it.
                ReadAnnotations(*module);
            } else if (name == "videokey") {
                for (const TiXmlElement* k = module->FirstChildElement("videokey"); k; k = k->NextSiblingElement("videokey"))
                    m_keys.push_back(Key(*k));
            } else if (name == "multirecord") {
                for (const TiXmlElement* r = module->FirstChildElement("multirecord"); r;
                     r = r->NextSiblingElement("multirecord")) {
                    CSubRecord record;
                    record.m_dwStart = Ms(r->Attribute("starttimestamp"));
                    record.m_dwStop = Ms(r->Attribute("stoptimestamp"));
                    record.m_strFile = Text(r->Attribute("multimedia"));
                    const TiXmlElement* list = r->FirstChildElement("videokeys");
                    // The presence of the "videokeys" list decides this, even if the list is
                    // empty.
                    record.m_bHasVideo = list != nullptr;
                    const char* entry = "videokey";
                    // Without video keys the audio index takes their place, read into the same key
                    // list.
                    if (!list) {
                        list = r->FirstChildElement("audioindexs");
                        entry = "audioindex";
                    }
                    // With neither list the loop starts at null and the record has no keys.
                    for (const TiXmlElement* k = list ? list->FirstChildElement(entry) : nullptr; k;
                         k = k->NextSiblingElement(entry))
                        record.m_keys.push_back(Key(*k));
                    m_records.push_back({record.m_dwStart, record.m_dwStop, record.m_strFile, record.m_bHasVideo,
                                         record.m_keys});
                }
            }
        }
        // Folder and file name are joined as they are, so the folder has to end with a separator.
        std::string anno = Text(conf->Attribute("annofile"));
        if (!anno.empty())
            ReadCompanion(m_folder + anno, "command");
        // With the flag on, a missing "chatfile" means no chat file. With it off, the attribute is
        // ignored and "chat.xml" is tried.
        std::string chat = m_chatFile ? Text(conf->Attribute("chatfile")) : "chat.xml";
        if (!chat.empty())
            ReadCompanion(m_folder + chat, "chat");
        // Stability keeps equal starts in insertion order: modules first, then the annotation
        // file, then the chat file. The reader's store can depart from this when several items
        // share a start and the next millisecond is taken too, as EqualStartsKeepInsertionOrder
        // shows; this model doesn't imitate that.
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const Expected& a, const Expected& b) { return a.start < b.start; });
        return true;
    }

    // Filled by position in Read, so the order of the fields must match the braces there.
    struct Record {
        uint32_t start, stop;
        std::string file;
        uint8_t hasVideo;
        std::vector<CXmlKeyEntry> keys;
    };
    std::vector<Expected> m_items;
    std::vector<CXmlKeyEntry> m_keys;
    std::vector<Record> m_records;
    // Each document's id with its distinct page ids in order of first appearance.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> m_documents;

private:
    // The end is raised to the start if it is smaller. Kinds without an end pass 0 and so get end
    // equal to start: 3000 and 0 give 3000 and 3000.
    static Expected Make(uint32_t type, uint32_t start, uint32_t end = 0) {
        Expected e;
        e.item.m_dwType = type;
        e.start = start;
        e.end = std::max(start, end);
        return e;
    }
    static CXmlKeyEntry Key(const TiXmlElement& k) {
        CXmlKeyEntry key;
        key.m_dwTime = MsSingle(k.Attribute("timestamp"));
        key.m_dwFilePos = Num(k.Attribute("filepos"));
        // 2 marks a key with no "isconfig" attribute, which keeps it apart from an explicit 0.
        key.m_bIsConfig = k.Attribute("isconfig") ? static_cast<uint8_t>(Num(k.Attribute("isconfig"))) : 2;
        return key;
    }
    // Keeps the whole element, attributes included, as printed text; the item itself carries no
    // more than its type.
    void PushXml(uint32_t type, const std::string& module, const TiXmlElement& element) {
        (void)module;
        Expected e = Make(type, Ms(element.Attribute("timestamp")));
        e.element = Printed(element);
        m_items.push_back(e);
    }
    void ReadDocuments(const TiXmlElement& module) {
        for (const TiXmlElement* d = module.FirstChildElement("document"); d; d = d->NextSiblingElement("document")) {
            Expected doc = Make(DATA_DOCUMENT, Ms(d->Attribute("timestamp")));
            doc.item.m_dwID = Num(d->Attribute("id"));
            doc.item.m_strInfo = Text(d->Attribute("name"));
            doc.item.m_wDocType = static_cast<uint16_t>(Num(d->Attribute("type")));
            // The document goes in before its pages, so it comes first when a page has the same
            // start.
            m_items.push_back(doc);
            std::vector<uint32_t> pageIds;
            for (const TiXmlElement* p = d->FirstChildElement("page"); p; p = p->NextSiblingElement("page")) {
                Expected e = Make(DATA_PAGE, Ms(p->Attribute("starttimestamp")), Ms(p->Attribute("stoptimestamp")));
                e.item.m_dwID = Num(p->Attribute("id"));
                e.item.m_strInfo = Text(p->Attribute("title"));
                e.item.m_strThumb = Text(p->Attribute("thumb"));
                e.item.m_dwPageHeight = Num(p->Attribute("height"));
                e.item.m_dwPageWidth = Num(p->Attribute("width"));
                e.item.m_strUrl = Text(p->Attribute("url"));
                // Exactly "true" counts; "1" or "True" leave it false.
                e.item.m_bSpeedUp = Text(p->Attribute("speedup")) == "true";
                e.item.m_wStep = static_cast<uint16_t>(Num(p->Attribute("step")));
                // The flag picks which attribute supplies the page's file; there is no fallback to
                // the other one.
                e.file = Text(p->Attribute(m_contentPath ? "content" : "hls"));
                // Page ids are unique just within a document, hence the lookup by both ids. A page
                // without a slide keeps an empty element.
                auto slide = m_slides.find({doc.item.m_dwID, e.item.m_dwID});
                if (slide != m_slides.end())
                    e.element = slide->second;
                // A repeated page id still yields an item each time but is listed once: pages 1,
                // 2, 1 give three items and the ids 1, 2.
                if (std::find(pageIds.begin(), pageIds.end(), e.item.m_dwID) == pageIds.end())
                    pageIds.push_back(e.item.m_dwID);
                m_items.push_back(e);
            }
            m_documents.push_back({doc.item.m_dwID, pageIds});
        }
    }
    // Joins annotations split over several commands. "begin" opens one in m_open, later flagged
    // commands add their children, and "end" or another "begin" turns it into an item. The state
    // outlives the call, so pieces may be spread over several parents.
    void ReadAnnotations(const TiXmlNode& parent) {
        for (const TiXmlElement* c = parent.FirstChildElement("command"); c; c = c->NextSiblingElement("command")) {
            uint32_t time = Ms(c->Attribute("timestamp"));
            std::string flag = Text(c->Attribute("flag"));
            // An unflagged command is an item by itself and leaves an open annotation untouched.
            if (flag.empty()) {
                Expected e = Make(DATA_ANNOTATION, time);
                e.element = Printed(*c);
                m_items.push_back(e);
                continue;
            }
            // A flagged command without a direct "p" child is skipped whole, so such an "end"
            // closes nothing and a following "end" still can.
            if (!c->FirstChildElement("p"))
                continue;
            if (flag == "begin") {
                // The earlier annotation had no "end"; it is closed at the time of the new
                // "begin", before m_open is overwritten.
                if (m_open)
                    CloseAnnotation(time);
                // A copy, because the source element must stay as it is while the loop goes on
                // walking from it.
                m_open = std::make_unique<TiXmlElement>(*c);
                m_open->RemoveAttribute("flag");
                // Drops the copied children but keeps the attributes. The loop below adds the
                // children for "begin" as well, so without this they would appear twice.
                m_open->Clear();
            } else if (!m_open) {
                // A piece with nothing open has no annotation to join and is dropped.
                continue;
            }
            // InsertEndChild stores a clone. All child nodes are taken, not just paragraphs; the
            // "p" above is merely the condition for looking at the command.
            for (const TiXmlNode* child = c->FirstChild(); child; child = child->NextSibling())
                m_open->InsertEndChild(*child);
            if (flag == "end")
                CloseAnnotation(time);
        }
    }
    // Needs an open annotation. The item starts at the closing time while the printed element
    // keeps the timestamp of its "begin": opened at 1 and closed at 3, it starts at 3000 and still
    // says timestamp="1".
    void CloseAnnotation(uint32_t time) {
        Expected e = Make(DATA_ANNOTATION, time);
        e.element = Printed(*m_open);
        m_items.push_back(e);
        m_open.reset();
    }
    // A file that is absent or can't be parsed adds nothing, and m_open then stays as it was.
    void ReadCompanion(const std::string& path, const char* tag) {
        TiXmlDocument doc;
        if (!doc.LoadFile(path.c_str()))
            return;
        // TinyXML accepts several top-level elements, so each one is searched for children.
        for (const TiXmlElement* root = doc.FirstChildElement(); root; root = root->NextSiblingElement()) {
            if (std::string(tag) == "command") {
                ReadAnnotations(*root);
            } else {
                for (const TiXmlElement* c = root->FirstChildElement(tag); c; c = c->NextSiblingElement(tag))
                    PushXml(DATA_CHAT, "chat", *c);
            }
        }
        // An annotation left open when the file ends is discarded and doesn't become an item.
        m_open.reset();
    }

    std::string m_folder;
    bool m_vote, m_contentPath, m_chatFile;
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_slides;
    // The annotation being joined, null when none is open.
    std::unique_ptr<TiXmlElement> m_open;
};

// Names the module that wraps an XML kind's text. Null means the kind has plain fields, which
// ExpectSameItems uses to choose its way of comparing.
const char* ModuleOf(uint32_t type)
{
    switch (type) {
    case DATA_ANNOTATION: return "annotation";
    case DATA_VOTE: return "vote";
    case DATA_SURVEY: return "survey";
    case DATA_ACTION: return "document action";
    case DATA_CHAT: return "chat";
    default: return nullptr;
    }
}

// An ASSERT in here ends this helper but not the calling test, which goes on with its later
// checks.
void ExpectSameItems(const std::vector<Expected>& expected, const std::vector<Taken>& taken)
{
    // The loop indexes both lists by the same counter, so the sizes must agree first. The timeline
    // in the message shows what the reader gave.
    ASSERT_EQ(expected.size(), taken.size()) << ::testing::PrintToString(Timeline(taken));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const Expected& e = expected[i];
        const Taken& t = taken[i];
        // Fatal, since the type decides how the remaining fields are read.
        ASSERT_EQ(e.item.m_dwType, t.item.m_dwType);
        EXPECT_EQ(e.start, t.start);
        EXPECT_EQ(e.end, t.end);
        EXPECT_EQ(e.file, t.file);
        // The reader gives these kinds as XML text, so it is parsed and printed again to compare
        // content instead of spacing.
        if (const char* module = ModuleOf(t.item.m_dwType)) {
            EXPECT_EQ(e.element, PrintedInner(t.item.m_strInfo, module));
            // Position 0 matters: a chat text has to begin with its module element, the others
            // with the declaration.
            if (t.item.m_dwType == DATA_CHAT)
                EXPECT_EQ(0u, t.item.m_strInfo.find("<module name=\"chat\">"));
            else
                EXPECT_EQ(0u, t.item.m_strInfo.find(kDeclaration));
            continue;
        }
        EXPECT_EQ(e.item.m_dwID, t.item.m_dwID);
        EXPECT_EQ(e.item.m_strInfo, t.item.m_strInfo);
        EXPECT_EQ(e.item.m_dwWidth, t.item.m_dwWidth);
        EXPECT_EQ(e.item.m_dwHeight, t.item.m_dwHeight);
        EXPECT_EQ(e.item.m_dwFrameRate, t.item.m_dwFrameRate);
        EXPECT_EQ(e.item.m_dwPageHeight, t.item.m_dwPageHeight);
        EXPECT_EQ(e.item.m_dwPageWidth, t.item.m_dwPageWidth);
        EXPECT_EQ(e.item.m_strThumb, t.item.m_strThumb);
        EXPECT_EQ(e.item.m_strUrl, t.item.m_strUrl);
        EXPECT_EQ(e.item.m_bSpeedUp, t.item.m_bSpeedUp);
        EXPECT_EQ(e.item.m_wStep, t.item.m_wStep);
        EXPECT_EQ(e.item.m_wDocType, t.item.m_wDocType);
        if (t.item.m_dwType == DATA_PAGE) {
            // No slide for the page means the animation text has to be empty, without even a
            // declaration.
            if (e.element.empty()) {
                EXPECT_EQ("", t.item.m_strAnimation);
            } else {
                ASSERT_EQ(0u, t.item.m_strAnimation.find(kDeclaration));
                TiXmlDocument slide;
                slide.Parse(t.item.m_strAnimation.c_str());
                // Checked before the dereference two lines down.
                ASSERT_TRUE(slide.FirstChildElement("slide"));
                EXPECT_EQ(e.element, Printed(*slide.FirstChildElement("slide")));
            }
        }
    }
}

// Order counts, and the index in each message tells which key differs.
void ExpectSameKeys(const std::vector<CXmlKeyEntry>& expected, const std::vector<CXmlKeyEntry>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].m_dwTime, actual[i].m_dwTime) << i;
        EXPECT_EQ(expected[i].m_dwFilePos, actual[i].m_dwFilePos) << i;
        EXPECT_EQ(expected[i].m_bIsConfig, actual[i].m_bIsConfig) << i;
    }
}

struct LectureCase {
    int version;
    hvtest::LectureAudio audio;
};

class RecordXmlAgreesWithTinyXml : public ::testing::TestWithParam<LectureCase> {};

// Reads one generated lecture with both TinyReading and the reader and compares all they produce,
// for each version and audio format listed below.
TEST_P(RecordXmlAgreesWithTinyXml, ItemsKeysAndDocuments)
{
    hvtest::LectureOptions options;
    options.version = GetParam().version;
    options.audio = GetParam().audio;
    std::string error;
    hvtest::Lecture lecture = hvtest::MakeLecture(options, &error);
    ASSERT_FALSE(lecture.xmlPath.empty()) << error;

    struct Flags {
        bool vote, contentPath, chatFile;
    };
    // Once with the three flags on and once with them off. They change together, so naming the
    // vote flag in the trace is enough to tell the runs apart.
    for (Flags flags : {Flags{true, true, true}, Flags{false, false, false}}) {
        SCOPED_TRACE(std::string("vote ") + (flags.vote ? "on" : "off"));
        TinyReading tiny(lecture.folder, flags.vote, flags.contentPath, flags.chatFile);
        ASSERT_TRUE(tiny.Read(lecture.xmlPath));
        CXmlReader reader;
        ASSERT_EQ(0, reader.Init(lecture.xmlPath, flags.vote, flags.contentPath, flags.chatFile));
        EXPECT_EQ(static_cast<uint32_t>(options.version), reader.GetVersion());
        EXPECT_EQ(lecture.durationMs, reader.GetDuration());
        // Drain has to follow Init directly to start at the first entry.
        ExpectSameItems(tiny.m_items, Drain(reader));
        ExpectSameKeys(tiny.m_keys, reader.GetKeyList());
        // Fatal, because the loop uses the index on both lists.
        ASSERT_EQ(tiny.m_records.size(), reader.GetMultiRecords().size());
        for (size_t i = 0; i < tiny.m_records.size(); ++i) {
            const CSubRecord& actual = *reader.GetMultiRecords()[i];
            EXPECT_EQ(tiny.m_records[i].start, actual.m_dwStart);
            EXPECT_EQ(tiny.m_records[i].stop, actual.m_dwStop);
            EXPECT_EQ(tiny.m_records[i].file, actual.m_strFile);
            EXPECT_EQ(tiny.m_records[i].hasVideo, actual.m_bHasVideo);
            ExpectSameKeys(tiny.m_records[i].keys, actual.m_keys);
        }
        CReaderRecordLists lists;
        ASSERT_EQ(0, reader.GetDocRecordLists(lists));
        ASSERT_EQ(tiny.m_documents.size(), lists.size());
        for (size_t i = 0; i < lists.size(); ++i) {
            EXPECT_EQ(tiny.m_documents[i].first, lists[i]->m_dwDocID);
            std::vector<uint32_t> ids;
            for (const CXmlDataItem& page : lists[i]->m_pages)
                ids.push_back(page.m_dwID);
            EXPECT_EQ(tiny.m_documents[i].second, ids);
            // The count is of distinct pages, matching the deduplicated ids of the model.
            EXPECT_EQ(ids.size(), lists[i]->m_wPageCount);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RecordXmlAgreesWithTinyXml,
                         ::testing::Values(LectureCase{0, hvtest::LectureAudio::Aac},
                                           LectureCase{2, hvtest::LectureAudio::Aac},
                                           LectureCase{3, hvtest::LectureAudio::Mp3},
                                           LectureCase{4, hvtest::LectureAudio::Aac},
                                           LectureCase{5, hvtest::LectureAudio::Aac},
                                           LectureCase{0, hvtest::LectureAudio::Speex}),
                         [](const auto& info) {
                             // Version 0 appears twice, and test names must be unique within a
                             // suite: the suffix makes them "Ver0" and "Ver0Speex".
                             return "Ver" + std::to_string(info.param.version) +
                                    (info.param.audio == hvtest::LectureAudio::Speex ? "Speex" : "");
                         });

TEST(RecordXmlItems, EqualStartsKeepInsertionOrder)
{
    // Keys probe up from the last key given for a start: a later item at 5
    // takes the key after those of the item at 6, as the store's keys say.
    Folder folder;
    CXmlReader reader;
    std::string layouts;
    // The second number is the place in the insertion order, stored as the layout type so that it
    // can be read back from m_dwID.
    const std::pair<const char*, int> order[] = {{"0.005", 1}, {"0.005", 2}, {"0.005", 3}, {"0.006", 4},
                                                 {"0.005", 5}, {"0.004", 6}, {"0.009", 7}};
    for (const auto& [time, type] : order)
        layouts += std::string("<layout timestamp=\"") + time + "\" type=\"" + std::to_string(type) + "\"/>";
    ASSERT_EQ(0, Load(reader, folder, Record("", Module("layout", layouts))).rv);
    std::vector<uint32_t> types;
    for (const Taken& t : Drain(reader))
        types.push_back(t.item.m_dwID);
    // A plain stable sort would give 6, 1, 2, 3, 5, 4, 7. Here the fourth item at 0.005 comes
    // after the one at 0.006.
    EXPECT_EQ((std::vector<uint32_t>{6, 1, 2, 3, 4, 5, 7}), types);

    // Many items of one start come out in insertion order.
    std::string chats;
    // The number goes into an attribute so that each otherwise equal chat can be recognised.
    for (int i = 0; i < 3000; ++i)
        chats += "<chat timestamp=\"1\" n=\"" + std::to_string(i) + "\">x</chat>";
    // The same reader is loaded again; the exact count below also shows that no layouts from the
    // first load remain.
    ASSERT_EQ(0, Load(reader, folder, Record("", Module("chat", chats))).rv);
    auto taken = Drain(reader);
    ASSERT_EQ(3000u, taken.size());
    // The quotes are part of the search, so 5 doesn't match an entry numbered 15 or 50.
    for (int i = 0; i < 3000; ++i)
        ASSERT_NE(std::string::npos, taken[i].item.m_strInfo.find("n=\"" + std::to_string(i) + "\"")) << i;
}

// Commands of one "annotation" module and the entries they should become; an empty list means that
// nothing comes out.
struct AnnotationCase {
    const char* name;
    std::string commands;
    std::vector<std::pair<uint32_t, std::string>> items;   // time, annotation text after the declaration
};

TEST(RecordXmlItems, SplitAnnotations)
{
    const std::string M = "<module name=\"annotation\">";
    // The texts are compared byte for byte, not through TinyXML. Cutting out the flag leaves the
    // spaces on both sides of it, hence the double space before type="pen" and the single one
    // before ">". Flagged pieces after "begin" give their children but not their attributes, so
    // timestamps 2 and 3 don't show in the joined text. An empty flag stays in the text because
    // that command is passed on whole.
    const std::vector<AnnotationCase> cases = {
        {"begin, middle, end",
         "<command timestamp=\"1\" flag=\"begin\" type=\"pen\"><p>a</p></command>"
         "<command timestamp=\"2\" flag=\"middle\"><p>b</p></command>"
         "<command timestamp=\"3\" flag=\"end\"><p>c</p></command>",
         {{3000, M + "<command timestamp=\"1\"  type=\"pen\"><p>a</p><p>b</p><p>c</p></command></module>"}}},
        {"without end: closed by the next begin",
         "<command timestamp=\"1\" flag=\"begin\"><p>a</p></command>"
         "<command timestamp=\"2\" flag=\"begin\"><p>b</p></command>"
         "<command timestamp=\"3\" flag=\"end\"><p>c</p></command>",
         {{2000, M + "<command timestamp=\"1\" ><p>a</p></command></module>"},
          {3000, M + "<command timestamp=\"2\" ><p>b</p><p>c</p></command></module>"}}},
        {"without end at all: never added", "<command timestamp=\"1\" flag=\"begin\"><p>a</p></command>", {}},
        {"middle without begin", "<command timestamp=\"1\" flag=\"middle\"><p>a</p></command>", {}},
        {"no paragraph changes nothing",
         "<command timestamp=\"1\" flag=\"begin\"><p>a</p></command>"
         "<command timestamp=\"2\" flag=\"end\"><q/></command>"
         "<command timestamp=\"3\" flag=\"end\"><p>c</p><x/><p>d</p></command>",
         {{3000, M + "<command timestamp=\"1\" ><p>a</p><p>c</p><x/><p>d</p></command></module>"}}},
        {"no flag or an empty one: whole",
         "<command timestamp=\"1\" type=\"line\"><p>1</p></command><command timestamp=\"2\" flag=\"\"><p>2</p></command>",
         {{1000, M + "<command timestamp=\"1\" type=\"line\"><p>1</p></command></module>"},
          {2000, M + "<command timestamp=\"2\" flag=\"\"><p>2</p></command></module>"}}},
        {"a flag name must be whole",
         "<command timestamp=\"1\" subflag=\"begin\"><p>1</p></command>",
         {{1000, M + "<command timestamp=\"1\" subflag=\"begin\"><p>1</p></command></module>"}}},
    };
    for (const AnnotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and reader for each case, so no open annotation carries over from the case
        // before.
        Folder folder;
        CXmlReader reader;
        ASSERT_EQ(0, Load(reader, folder, Record("", Module("annotation", c.commands))).rv);
        auto taken = Drain(reader);
        ASSERT_EQ(c.items.size(), taken.size());
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(DATA_ANNOTATION, taken[i].item.m_dwType);
            EXPECT_EQ(c.items[i].first, taken[i].start);
            // The declaration and the module follow each other with no line break between them.
            EXPECT_EQ(kDeclaration + c.items[i].second, taken[i].item.m_strInfo);
        }
    }
}

// Layouts at 1, 2 and 3 s; the annotation file holds annotations at the given times.
std::string LayoutLecture()
{
    // The chat file has a name other than "chat.xml", so a test can tell the named file from the
    // default one.
    return Record("annofile=\"anno.xml\" chatfile=\"talk.xml\"",
                  Module("layout", "<layout timestamp=\"1\" type=\"1\"/><layout timestamp=\"2\" type=\"2\"/>"
                                   "<layout timestamp=\"3\" type=\"3\"/>"));
}

// The commands carry no flag, so each time becomes one whole annotation; the time is also the
// paragraph's text.
std::string Annotations(const std::vector<const char*>& times)
{
    std::string text = "<module name=\"annotation\">";
    for (const char* t : times)
        text += std::string("<command timestamp=\"") + t + "\"><p>" + t + "</p></command>";
    return text + "</module>";
}

TEST(RecordXmlItems, CompanionFilesFoldInAtInit)
{
    Folder folder;
    // Both files must be in place before Load, since Init does the folding here.
    folder.Write("anno.xml", Annotations({"2.5"}));
    folder.Write("talk.xml", "<chat timestamp=\"0.5\">hi</chat>");
    CXmlReader reader;
    // Has to exist before Load in order to catch the lines that Init logs.
    LogCapture log;
    ASSERT_EQ(0, Load(reader, folder, LayoutLecture()).rv);
    EXPECT_TRUE(log.Contains("CXmlReader::NotifyFileDownload, download anno file"));
    EXPECT_TRUE(log.Contains("CXmlReader::NotifyFileDownload, download chat file"));
    // The numbers before the "@" are kinds: 18 is the chat, 13 a layout and 2 the annotation.
    EXPECT_EQ((std::vector<std::string>{"18@500", "13@1000", "13@2000", "2@2500", "13@3000"}), Timeline(Drain(reader)));
    // Folded: the names are forgotten.
    EXPECT_EQ("", reader.GetAnnoFileName());
    EXPECT_EQ("", reader.GetChatFileName());

    // Not told to honour "chatfile": "chat.xml" folds in only when it is there.
    CXmlReader withoutChat;
    // "talk.xml" is still in the folder, but with the flag off it is passed over.
    ASSERT_EQ(0, Load(withoutChat, folder, LayoutLecture(), true, true, false).rv);
    EXPECT_EQ("", withoutChat.GetChatFileName());
    // Written after the first of the two loads, so the two readers differ just in whether this
    // file was there.
    folder.Write("chat.xml", "<chat timestamp=\"0.7\">hey</chat>");
    CXmlReader withChatXml;
    ASSERT_EQ(0, Load(withChatXml, folder, LayoutLecture(), true, true, false).rv);
    // The chat at 700 comes from "chat.xml"; the one at 500 from "talk.xml" must not appear.
    EXPECT_EQ((std::vector<std::string>{"18@700", "13@1000", "13@2000", "2@2500", "13@3000"}),
              Timeline(Drain(withChatXml)));
}

struct LateFoldCase {
    const char* name;
    size_t takenBefore;                   // entries handed out before the file arrives
    std::vector<const char*> annotations;
    std::vector<std::string> after;       // what comes after the fold
};

TEST(RecordXmlItems, LateFoldKeepsThePosition)
{
    // The layouts start at 1000, 2000 and 3000. With two taken the next entry is 3000, so 0.5 and
    // also 2.5 fall behind the position and are not handed out, while 3 follows the layout of
    // equal start. With all taken, an annotation at 3 still comes, after the layout already given.
    // With none taken, even 0.5 comes out, ahead of the former first entry.
    const std::vector<LateFoldCase> cases = {
        {"at the first entry", 0, {"0.5", "2.5"}, {"2@500", "13@1000", "13@2000", "2@2500", "13@3000"}},
        {"around the position", 2, {"0.5", "3", "2.5", "4"}, {"13@3000", "2@3000", "2@4000"}},
        {"at the end", 3, {"0.5", "3", "9"}, {"2@3000", "2@9000"}},
    };
    for (const LateFoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        CXmlReader reader;
        // "anno.xml" doesn't exist yet, so Init can't fold it and its name stays pending.
        ASSERT_EQ(0, Load(reader, folder, LayoutLecture()).rv);
        EXPECT_EQ("anno.xml", reader.GetAnnoFileName());
        // The drain also moves the reader to the position under test.
        EXPECT_EQ(c.takenBefore, Drain(reader, c.takenBefore).size());
        // The path is recognised by name, before the file has been written.
        EXPECT_EQ(1, reader.IsCommFile(folder.Path() + "anno.xml"));
        std::string path = folder.Write("anno.xml", Annotations(c.annotations));
        // The file must be complete on disk before the reader is notified.
        EXPECT_EQ(0, reader.NotifyFileDownload(path));
        EXPECT_EQ(c.after, Timeline(Drain(reader)));
    }
}

TEST(RecordXmlItems, CompanionFileFoldsInOncePerLoad)
{
    Folder folder;
    CXmlReader reader;
    ASSERT_EQ(0, Load(reader, folder, LayoutLecture(), true, true, false).rv);
    EXPECT_EQ("", reader.GetChatFileName());   // "chat.xml" was not there
    // Arrives after the load, so it takes a notification to fold it in.
    std::string chat = folder.Write("chat.xml", "<chat timestamp=\"1.5\">hi</chat><chat timestamp=\"2.5\">yo</chat>");
    // An empty file folds nothing and leaves the file to come.
    std::string anno = folder.Write("anno.xml", "");
    CXmlReader annoReader;
    // This reader meets the empty "anno.xml" during Init, unlike the first one, which was loaded
    // before the file existed.
    ASSERT_EQ(0, Load(annoReader, folder, LayoutLecture()).rv);
    EXPECT_EQ("anno.xml", annoReader.GetAnnoFileName());

    EXPECT_EQ(1, reader.IsCommFile(chat));
    EXPECT_EQ(0, reader.IsCommFile(folder.Path() + "other.xml"));
    // A file that isn't a companion is no error: the call returns 0 and adds nothing.
    EXPECT_EQ(0, reader.NotifyFileDownload(folder.Path() + "other.xml"));
    EXPECT_EQ(0, reader.NotifyFileDownload(chat));
    // The second notification also returns 0; the two chats instead of four in the list below show
    // that it folded nothing.
    EXPECT_EQ(0, reader.NotifyFileDownload(chat));
    CXmlDataEntry* doc = nullptr;
    // Puts the reader at time 0 so the whole list is compared; doc is just the required output
    // argument.
    reader.SetDataItemTimeStamp(0, doc);
    EXPECT_EQ((std::vector<std::string>{"13@1000", "18@1500", "13@2000", "18@2500", "13@3000"}), Timeline(Drain(reader)));

    // A new load may fold it again.
    ASSERT_EQ(0, Load(reader, folder, LayoutLecture(), true, true, false).rv);
    // Three layouts and two chats: Init found "chat.xml" this time, and the empty "anno.xml" added
    // nothing.
    EXPECT_EQ(5u, Drain(reader).size());
    EXPECT_EQ(0, reader.NotifyFileDownload(chat));
    // The drain above left the reader at its end, so it has to go back before counting again. Five
    // and not seven means that the chats were not added twice.
    reader.SetDataItemTimeStamp(0, doc);
    EXPECT_EQ(5u, Drain(reader).size());

    folder.Write("anno.xml", Annotations({"0.2"}));
    // The file that was empty at Init is accepted now that it has content.
    EXPECT_EQ(0, annoReader.NotifyFileDownload(anno));
    // Nothing has been taken from this reader yet, so the annotation at 200 comes first, ahead of
    // the layout at 1000.
    EXPECT_EQ("2@200", Timeline(Drain(annoReader)).front());
}

}  // namespace
