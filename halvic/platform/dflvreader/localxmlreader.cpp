// Loading the record XML and its companion files into the reader.
#include "localxmlreader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <stdlib.h>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "lecturepath.h"
#include "recordxmlscan.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "timesource.h"
#include "ucfile.h"
#include "util.h"

using namespace recordxml;


// Turns a record XML and its annotation and chat files into one time-ordered map of data items,
// with side lists for keys, photos, video sizes, screen shares, pauses and sub-recordings. Init
// reads the file, ParseHeader takes the attributes of the conf tag, ParseModule hands the elements
// of each module to the Read functions or ParseCommModule, and the companion files are folded in
// last. Items are created by NewItem and enter the map through AddDataItem, which settles equal
// times. m_position marks the next entry to hand out and has to be set again whenever items are
// added.
CXmlReader::CXmlReader()
{
    m_position = m_comm_datas.end();
    m_lastInsert = m_comm_datas.end();
}

CXmlReader::~CXmlReader()
{
    Clear();
}

// Entries point at items inside m_itemBlocks, so the map and the blocks are emptied together, and
// the map is emptied before the pool is released.
void CXmlReader::Clear()
{
    UC_INFO_TRACE("CXmlReader::Clear" << " this=" << static_cast<const void*>(this));
    m_comm_datas.clear();
    m_pool.release();
    m_itemBlocks.clear();
    // Has to go back to 0 with the blocks. NewItem opens a block only when the count is a multiple
    // of 256, so a leftover count of 5 would make it reach for the last block of an empty list.
    m_itemCount = 0;
    m_lastKeys.clear();
    m_position = m_comm_datas.end();
    m_lastInsert = m_comm_datas.end();
    UC_INFO_TRACE("CXmlReader::Clear1" << " this=" << static_cast<const void*>(this));
    m_keys.clear();
    m_animations.clear();
    m_screens.clear();
    m_recordPauses.clear();
    m_pPendingPhoto = nullptr;
    m_pPendingVideoParam = nullptr;
    m_photos.clear();
    m_videoParams.clear();
    m_extraFiles.clear();
    m_multiRecords.clear();
    m_strRedirect.clear();
    m_bAnnotationOpen = false;
    m_strOpenAnnotation.clear();
    m_bContinue = true;
    m_bAnnoFolded = false;
    m_bChatFolded = false;
}

// Loads the whole file into memory, resets the header values, then parses header, modules and
// companion files in this order. bVote decides whether votes and surveys are kept, bContentPath
// which page attribute gives the file name, and bChatFile whether the chat file is named by the
// header or looked for under its default name. A companion file that cannot be read does not fail
// the load.
int CXmlReader::Init(const std::string& path, bool bVote, bool bContentPath, bool bChatFile)
{
    if (path.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "filename.length() > 0");
        return RV_ERROR_WRONG_STATUS;
    }
    Clear();
    m_bVote = bVote;

    CSmartPointer<IUCFile> file(CreateUCFile(UC_FILE_SIMPLE));
    if (!file.Get()) {
        UC_ASSERTE_AS(UC_HERE, false, "pFile.Get()");
        return RV_ERROR_NOT_AVAILABLE;
    }
    if (file->fopen(path, "rb") != 0) {
        UC_WARNING_TRACE("CXmlReader::Init, can't open the file, filename=" << path << " this=" << static_cast<const void*>(this));
        return RV_ERROR_INVALID_ARG;
    }
    file->fseek(0, 2);
    int64_t length = file->ftell();
    file->fseek(0, 0);
    if (length == 0) {
        UC_WARNING_TRACE("CXmlReader::Init, file length is 0, filename=" << path << " this=" << static_cast<const void*>(this));
        file->fclose();
        return RV_ERROR_INVALID_ARG;
    }
    std::string text;
    int64_t nRead = -1;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        nRead = file->fread(text.data(), length);
    }
    file->fclose();
    if (nRead != length) {
        UC_WARNING_TRACE("CXmlReader::Init, read file wrong, nRead=" << static_cast<long long>(nRead)
                         << ", dwfileLength=" << static_cast<long long>(length) << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }

    // Every header value comes from this load, whatever an earlier one left.
    m_flvfilename.clear();
    m_strSubFlvName.clear();
    m_strDocument.clear();
    m_strHeader.clear();
    m_dwDuration = 0;
    m_dwFlvStart = 0;
    m_dwSubFlvStart = kAllOnes;
    m_bNoVideo = true;
    m_dwVideoHeight = m_dwVideoWidth = 0;
    m_byVersion = 0;
    m_wCurDocType = 0;
    m_dwAudioCodec = 2;
    m_strAnnoFile.clear();
    m_strChatFile.clear();
    m_bHasChatFile = true;
    m_llStartTime = m_llEndTime = 0;
    m_strHlsPath.clear();
    m_strHlsAudioOnlyPath.clear();
    m_bContentPath = bContentPath;

    if (text.empty())
        UC_ASSERTE_AS(UC_HERE, false, "strBuf.length() > 0");
    size_t pos = 0;
    int rv = ParseHeader(text, pos, bChatFile);
    if (rv != RV_OK)
        return rv;
    // A redirect name ends the load early but with success. No module has been read at this point,
    // so a caller has to look at m_strRedirect before it relies on any items.
    if (!m_strRedirect.empty())
        return RV_OK;
    rv = ParseModule(text, pos);
    if (rv != RV_OK)
        return rv;

    // Companion files are looked for in the folder of the XML, so a path without a slash gets
    // neither of them. They come after the modules, so that for equal times the items of the main
    // XML stay in front.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        std::string folder = path.substr(0, slash + 1);
        if (!m_strAnnoFile.empty()) {
            NotifyFileDownload(folder + m_strAnnoFile);
            m_position = m_comm_datas.begin();
        }
        if (!m_strChatFile.empty()) {
            std::string chatPath = folder + m_strChatFile;
            // With bChatFile the name came from the header and is taken as present. The default
            // name is only a guess, so the file is opened once as a test, and the name is cleared
            // when that fails.
            bool present = bChatFile;
            if (!present) {
                CSmartPointer<IUCFile> probe(CreateUCFile(UC_FILE_SIMPLE));
                present = probe.Get() && probe->fopen(chatPath, "rb") == 0;
                if (probe.Get())
                    probe->fclose();
            }
            if (present)
                NotifyFileDownload(chatPath);
            else
                m_strChatFile.clear();
            m_position = m_comm_datas.begin();
        }
    }
    return RV_OK;
}

// Reads the attributes of the conf tag and leaves pos just behind it, where ParseModule starts.
// Unless there is a redirect, the duration is required in each version and the flv name only in
// version 0. A file name that SafeFileName turns down is treated as absent.
int CXmlReader::ParseHeader(const std::string& text, size_t& pos, bool bChatFile)
{
    size_t conf = text.find("<conf", pos);
    if (conf == std::string::npos || text.size() - pos < 5) {
        UC_INFO_TRACE("CXmlReader::ParseHeader, can't find header" << " this=" << static_cast<const void*>(this));
        return RV_ERROR_NOT_FOUND;
    }
    size_t end = text.find('>', conf);
    if (end == std::string::npos) {
        UC_ASSERTE_AS(UC_HERE, false, "nEnd != CStringWrapper::npos");
        end = text.size() - 1;
    }
    pos = end + 1;
    m_strHeader = text.substr(0, end + 1);
    Head head(std::string_view(text).substr(conf, end + 1 - conf));
    std::string_view value;

    if (head.Get("normal", value) && !value.empty() && SafeFileName(value, "normal", this)) {
        m_strRedirect = std::string(value);
        return RV_OK;
    }
    if (!head.Get("duration", value)) {
        UC_ASSERTE_AS(UC_HERE, false, kAssertAttribute);
        return RV_ERROR_NOT_FOUND;
    }
    m_dwDuration = MsRounded(value);
    m_bNoVideo = head.Get("novideo", value) && value == "true";
    if (head.Get("starttime", value)) {
        m_llStartTime = GetTime(std::string(value));
        // A missing end is derived from the start. The duration is in ms while these times count
        // seconds, so a duration of 3600500 adds 3600.
        if (head.Get("endtime", value))
            m_llEndTime = GetTime(std::string(value));
        else
            m_llEndTime = m_llStartTime + m_dwDuration / 1000;
    } else {
        m_llStartTime = m_llEndTime = 0;
    }
    m_dwVideoHeight = head.Get("videoheight", value) ? ToU32(value) : 0;
    m_dwVideoWidth = head.Get("videowidth", value) ? ToU32(value) : 0;
    m_flvfilename = head.Text("flv");
    if (!SafeFileName(m_flvfilename, "flv", this))
        m_flvfilename.clear();

    // A missing version counts as 0. Versions 2 and 5 go without a main FLV name even when the
    // header gives one, and any version other than 0 has its FLV start at 0.
    m_byVersion = head.Get("ver", value) ? ToU8(value) : 0;
    if (m_byVersion == 5 || m_byVersion == 2)
        m_flvfilename.clear();
    if (m_byVersion != 0) {
        m_dwFlvStart = 0;
    } else {
        if (m_flvfilename.empty()) {
            UC_ASSERTE_AS(UC_HERE, false, "!m_flvfilename.empty()");
            return RV_ERROR_FAILURE;
        }
        m_dwFlvStart = head.Get("flvstarttimestamp", value) ? MsSingle(value) : 0;
    }

    m_dwAudioCodec = head.Get("audiocodec", value) ? ToU32(value) : 2;
    std::string liveText = head.Text("livetextfile");
    if (SafeFileName(liveText, "livetextfile", this))
        AddExtraFile(liveText);
    m_strAnnoFile = head.Text("annofile");
    if (!SafeFileName(m_strAnnoFile, "annofile", this))
        m_strAnnoFile.clear();

    // With bChatFile the header decides, and m_bHasChatFile tells whether it named a file.
    // Otherwise the default name is entered here, and Init clears it again if that file cannot be
    // opened.
    if (bChatFile) {
        std::string chat;
        bool present = head.Get("chatfile", value) && SafeFileName(value, "chatfile", this);
        if (present) {
            m_strChatFile = std::string(value);
            m_bHasChatFile = true;
        } else {
            m_bHasChatFile = false;
        }
    } else {
        m_strChatFile = "chat.xml";
        m_bHasChatFile = false;
    }

    m_strHlsPath = head.Text("hls");
    if (!SafeFileName(m_strHlsPath, "hls", this))
        m_strHlsPath.clear();
    m_strHlsAudioOnlyPath = head.Text("hlsaudioonly");
    if (!SafeFileName(m_strHlsAudioOnlyPath, "hlsaudioonly", this))
        m_strHlsAudioOnlyPath.clear();
    if (head.Get("continue", value) && value == "false")
        m_bContinue = false;

    m_dwSubFlvStart = kAllOnes;
    m_strSubFlvName.clear();
    // When only the name is given, the start stays at kAllOnes, which keeps a missing start apart
    // from a start at 0.
    if (head.Get("subflv", value) && SafeFileName(value, "subflv", this)) {
        m_strSubFlvName = std::string(value);
        if (head.Get("subflvstarttimestamp", value))
            m_dwSubFlvStart = MsSingle(value);
    }
    return RV_OK;
}

// Goes from module to module and picks the element name and form to scan for by the module's name.
// An element is taken only if it ends inside the module. The Read functions report no error, so a
// bad element there does not stop the load, whereas an error from ParseCommModule ends it.
int CXmlReader::ParseModule(const std::string& text, size_t pos)
{
    Finder moduleOpen(text, "<module", std::string::npos);
    Finder moduleClose(text, "</module>", std::string::npos);
    Finder selfClose(text, "/>", std::string::npos);
    const size_t closeLength = std::strlen("</module>");
    // The opening text searched for has seven characters, so six or fewer left over cannot hold
    // another module.
    while (pos < text.size() && text.size() - pos > 6) {
        size_t begin = moduleOpen.From(pos);
        if (begin == std::string::npos)
            break;
        size_t headEnd = text.find('>', begin);
        if (headEnd == std::string::npos) {
            UC_ASSERTE_AS(UC_HERE, false, "nEnd != CStringWrapper::npos");
            headEnd = text.size() - 1;
        }
        Head head(text, begin, headEnd);
        std::string_view nameView;
        if (!head.Get("name", nameView)) {
            UC_INFO_TRACE("CXmlReader::ParseModule, can't find module name" << " this=" << static_cast<const void*>(this));
            return RV_ERROR_NOT_FOUND;
        }
        std::string name(nameView);
        size_t close = moduleClose.From(headEnd + 1);
        size_t moduleEnd;
        if (close != std::string::npos) {
            moduleEnd = close + closeLength;
            int rv = RV_OK;
            size_t bodyBegin = headEnd + 1;
            if (name == "document") {
                m_strDocument = text.substr(begin, moduleEnd - begin);
                ElementScanner scanner(text, "document", Form::Paired, moduleEnd);
                // An element runs from b up to but not including e, and the search goes on at e.
                // HeadEnd gives the index of the bracket that closes the start tag, which is why
                // the branches below add 1 when they cut the head out.
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadDocument(text, b, e, HeadEnd(text, b, e));
            } else if (name == "as") {
                ElementScanner scanner(text, "screen", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadScreen(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "videokey") {
                ElementScanner scanner(text, "videokey", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadKey(text.substr(b, HeadEnd(text, b, e) + 1 - b), m_keys);
            } else if (name == "animationsetting") {
                // ReadPage looks an animation up while it builds the page, so this module has to
                // stand before the document module for its slides to be used.
                ElementScanner scanner(text, "docpage", Form::Paired, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadAnimation(text, b, e, HeadEnd(text, b, e));
            } else if (name == "photo") {
                ElementScanner scanner(text, "photo", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadPhoto(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "lottery") {
                ElementScanner scanner(text, "lottery", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadLottery(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "layout") {
                ElementScanner scanner(text, "layout", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadLayout(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "recordpause") {
                // Only the spans are kept: seeking out of one ends it.
                ElementScanner scanner(text, "pause", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadRecordPause(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "videoparam") {
                // The size from the header becomes an entry at time 0, added before the module's
                // own elements so that it comes ahead of another one at 0. Values are capped at
                // 65535, so a width of 70000 is stored as 65535.
                if (m_dwVideoWidth != 0 && m_dwVideoHeight != 0) {
                    CXmlDataItem* item = NewItem(DATA_VIDEO_PARAM);
                    item->m_dwWidth = std::min<uint32_t>(m_dwVideoWidth, 0xFFFF);
                    item->m_dwHeight = std::min<uint32_t>(m_dwVideoHeight, 0xFFFF);
                    item->m_dwFrameRate = 15;
                    m_videoParams.push_back(*AddDataItem(item, 0, 0));
                }
                ElementScanner scanner(text, "videoparam", Form::SelfClosing, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadVideoParam(text.substr(b, HeadEnd(text, b, e) + 1 - b));
            } else if (name == "multirecord") {
                ElementScanner scanner(text, "multirecord", Form::Either, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadMultiRecord(text, b, e, HeadEnd(text, b, e));
            } else if (name == "browser") {
                ElementScanner scanner(text, "url", Form::Paired, moduleEnd);
                for (size_t b, e, at = bodyBegin; scanner.Next(at, b, e) && e <= moduleEnd; at = e)
                    ReadWebPage(text, b, e, HeadEnd(text, b, e));
            } else {
                // Modules of any other name end up here too. One without command elements passes
                // unnoticed, but a timed command in an unknown module is an error in CreateCommPdu
                // and fails the load.
                rv = ParseCommModule(text, bodyBegin, moduleEnd, name);
            }
            if (rv != RV_OK) {
                UC_WARNING_TRACE("CXmlReader::ParseModule, modulename=" << name << ", rv=" << rv
                                 << " this=" << static_cast<const void*>(this));
                return rv;
            }
        } else {
            size_t self = selfClose.From(begin + 1);
            if (self == std::string::npos) {
                UC_INFO_TRACE("CXmlReader::ParseModule, can't find module end, modulename=" << name
                              << " this=" << static_cast<const void*>(this));
                return RV_ERROR_WRONG_STATUS;
            }
            moduleEnd = self + 2;
        }
        pos = moduleEnd;
    }
    m_position = m_comm_datas.begin();
    return RV_OK;
}

// Works on a range of text rather than on a module, so that FoldFile can pass a companion file
// from its first character to its last. The first element that gives an error stops the scan;
// items made before it stay in the map.
int CXmlReader::ParseCommModule(const std::string& text, size_t from, size_t to, const std::string& name)
{
    UC_INFO_TRACE("CXmlReader::ParseCommModule, modulename=" << name << " this=" << static_cast<const void*>(this));
    bool chat = name == "chat";
    Form form = name == "document action" ? Form::SelfClosing : Form::Paired;
    ElementScanner scanner(text, chat ? "chat" : "command", form, to);
    for (size_t b, e, at = from; scanner.Next(at, b, e) && e <= to; at = e) {
        if (CreateCommPdu(text, b, e, HeadEnd(text, b, e), name) != RV_OK)
            return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

// Makes one item of one element and wraps it in a module tag of its own, so that the text can
// stand alone. The timestamp is checked before the vote switch, so an element without one is an
// error even in a vote module that is switched off.
int CXmlReader::CreateCommPdu(const std::string& text, size_t begin, size_t end, size_t headEnd,
                              const std::string& name)
{
    Head head(text, begin, headEnd);
    std::string_view value;
    if (!head.Get("timestamp", value))
        return RV_ERROR_NOT_FOUND;
    if (!m_bVote && (name == "vote" || name == "survey"))
        return RV_OK;
    uint32_t time = MsTruncated(value);
    if (name == "annotation")
        return CreateAnnotationPdu(text, begin, end, headEnd, time);

    uint32_t type;
    if (name == "vote")
        type = DATA_VOTE;
    else if (name == "survey")
        type = DATA_SURVEY;
    else if (name == "document action")
        type = DATA_ACTION;
    else if (name == "chat")
        type = DATA_CHAT;
    else {
        UC_WARNING_TRACE("CXmlReader::CreateCommPdu, don't support module=" << name
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_WRONG_STATUS;
    }
    CXmlDataItem* item = NewItem(type);
    std::string_view element(text.data() + begin, end - begin);
    std::string& xml = item->m_strInfo;
    if (type == DATA_CHAT) {
        // The wrapper adds 20 characters in front and 9 behind, which the 32 extra characters
        // reserved above cover without a second allocation. Unlike the other kinds here, chat gets
        // no XML declaration.
        xml.reserve(element.size() + 32);
        xml.append("<module name=\"chat\">");
    } else {
        xml.reserve(element.size() + 96);
        xml.append(kXmlDeclaration).append("<module name=\"").append(name).append("\">");
    }
    xml.append(element).append("</module>");
    AddDataItem(item, time, time);
    return RV_OK;
}

// An element without a flag becomes an item by itself. Flagged elements are pieces of one
// annotation: begin opens it, later pieces append their paragraphs, and end closes it. Pieces at
// 1000, 2000 and 3000 give a single item at 3000 with the paragraphs of all three. A later piece
// without an open annotation is dropped.
int CXmlReader::CreateAnnotationPdu(const std::string& text, size_t begin, size_t end, size_t headEnd,
                                    uint32_t time)
{
    std::string_view element(text.data() + begin, end - begin);
    std::string_view head = element.substr(0, headEnd + 1 - begin);
    std::string_view flag;
    size_t flagAt = 0;
    bool hasFlag = FindAttributeValue(head, "flag", flag, &flagAt) == RV_OK && !flag.empty();
    if (!hasFlag) {
        CXmlDataItem* item = NewItem(DATA_ANNOTATION);
        item->m_strInfo.reserve(element.size() + 96);
        item->m_strInfo.append(kXmlDeclaration).append("<module name=\"annotation\">").append(element).append("</module>");
        AddDataItem(item, time, time);
        return RV_OK;
    }
    // The span runs from the first opening paragraph tag through the last closing one, 4 being the
    // length of the closing tag. A flagged element without such a pair adds nothing.
    size_t p = element.find("<p>");
    size_t q = element.rfind("</p>");
    if (p == std::string_view::npos || q == std::string_view::npos || q < p)
        return RV_OK;
    std::string_view span = element.substr(p, q + 4 - p);

    // The item takes the time of the element being read: the end piece or, for an annotation that
    // never got one, the next begin. The command tag closed here was opened by the head of the
    // begin piece. The string is cleared after the move because its content is unspecified then.
    auto close = [&]() {
        CXmlDataItem* item = NewItem(DATA_ANNOTATION);
        item->m_strInfo = std::move(m_strOpenAnnotation);
        item->m_strInfo.append("</command></module>");
        AddDataItem(item, time, time);
        m_strOpenAnnotation.clear();
        m_bAnnotationOpen = false;
    };
    if (flag == "begin") {
        if (m_bAnnotationOpen)
            close();
        // The head without its flag attribute: the text before the name and
        // the text after the value's closing quote.
        size_t afterValue = static_cast<size_t>(flag.data() - head.data()) + flag.size() + 1;
        // For a head that consists of the tag name command, then flag="begin" and t="1", flagAt is
        // 9 and the value starts at 15, so afterValue is 15 + 5 + 1 = 21. The second append then
        // continues with the blank before t.
        m_strOpenAnnotation.assign(kXmlDeclaration).append("<module name=\"annotation\">");
        m_strOpenAnnotation.append(head.substr(0, flagAt));
        if (afterValue < head.size())
            m_strOpenAnnotation.append(head.substr(afterValue));
        m_strOpenAnnotation.append(span);
        m_bAnnotationOpen = true;
        return RV_OK;
    }
    if (!m_bAnnotationOpen)
        return RV_OK;
    m_strOpenAnnotation.append(span);
    if (flag == "end")
        close();
    return RV_OK;
}

// Adds the document before its pages, so that with equal times the document comes out first: in an
// empty map a document at 0 gets key 0 and a page that also starts at 0 gets key 1. An id of 0 is
// replaced by the tick count, and the animation lookup of the pages uses that replacement too.
void CXmlReader::ReadDocument(const std::string& text, size_t begin, size_t end, size_t headEnd)
{
    Head head(text, begin, headEnd);
    bool ok = true;
    std::string name(head.Required("name", ok));
    uint32_t id = ToU32(head.Required("id", ok));
    uint16_t type = ToU16(head.Required("type", ok));
    uint32_t time = MsTruncated(head.Required("timestamp", ok));
    if (id == 0)
        id = GetTickCount();
    CXmlDataItem* item = NewItem(DATA_DOCUMENT);
    item->m_dwID = id;
    item->m_strInfo = std::move(name);
    item->m_wDocType = type;
    AddDataItem(item, time, time);

    ElementScanner pages(text, "page", Form::SelfClosing, end);
    for (size_t b, e, at = headEnd + 1; pages.Next(at, b, e) && e <= end; at = e)
        ReadPage(text, b, HeadEnd(text, b, e), id);
}

// The page file comes from the content or the hls attribute, depending on what Init was told. A
// single name turned down by SafeFileName drops the whole page. A stop time before the start is
// tolerated, as AddDataItem then uses the start for both.
void CXmlReader::ReadPage(const std::string& text, size_t begin, size_t headEnd, uint32_t docId)
{
    Head head(text, begin, headEnd);
    bool ok = true;
    uint32_t id = ToU32(head.Required("id", ok));
    uint32_t height = ToU32(head.Required("height", ok));
    uint32_t width = ToU32(head.Required("width", ok));
    uint32_t start = MsTruncated(head.Required("starttimestamp", ok));
    uint32_t stop = MsTruncated(head.Required("stoptimestamp", ok));
    std::string file = m_bContentPath ? std::string(head.Required("content", ok)) : head.Text("hls");
    std::string thumb = head.Text("thumb");
    std::string pageText = head.Text("text");
    if (!SafeFileName(file, m_bContentPath ? "content" : "hls", this) || !SafeFileName(thumb, "thumb", this)
        || !SafeFileName(pageText, "text", this))
        return;
    AddExtraFile(pageText);

    CXmlDataItem* item = NewItem(DATA_PAGE);
    item->m_dwID = id;
    item->m_strInfo = head.Text("title");
    item->m_strThumb = std::move(thumb);
    item->m_dwPageHeight = height;
    item->m_dwPageWidth = width;
    item->m_strUrl = head.Text("url");
    auto animation = m_animations.find({docId, id});
    if (animation != m_animations.end())
        item->m_strAnimation = kXmlDeclaration + animation->second;
    std::string_view value;
    item->m_bSpeedUp = head.Get("speedup", value) && value == "true";
    item->m_wStep = head.Get("step", value) ? ToU16(value) : 0;
    AddDataItem(item, start, stop, file);
}

// Incomplete and empty spans are dropped, so a kept pause has its start before its stop and can be
// tested as a half-open range.
void CXmlReader::ReadRecordPause(const std::string& element)
{
    Head head(element);
    bool ok = true;
    const uint32_t start = MsTruncated(head.Required("timestamp", ok));
    const uint32_t stop = MsTruncated(head.Required("stop", ok));
    if (ok && start < stop)
        m_recordPauses.emplace_back(start, stop);
}

// The stop itself is outside: for a pause from 1000 to 2000, time 1999 is in it and 2000 is not.
// The whole list is searched, so the pauses may be in any order and may overlap.
bool CXmlReader::IsInRecordPause(uint32_t timeStamp) const
{
    for (const auto& [start, stop] : m_recordPauses) {
        if (start <= timeStamp && timeStamp < stop)
            return true;
    }
    return false;
}

// Makes a start item, a stop item and an entry in m_screens whose end is inclusive. A share from
// 1000 to 5000 is kept as 1000 to 4999 with its stop item at 4999, so another share that starts at
// 5000 follows the stop. The start item is inserted first, which keeps it in front even for a
// share of 1 ms, where both have the same time.
void CXmlReader::ReadScreen(const std::string& element)
{
    Head head(element);
    bool ok = true;
    uint32_t width = ToU32(head.Required("width", ok));
    uint32_t height = ToU32(head.Required("height", ok));
    uint32_t fps = ToU32(head.Required("fps", ok));
    uint32_t start = MsTruncated(head.Required("timestamp", ok));
    uint32_t stop = MsTruncated(head.Required("stop", ok));
    if (!ok)
        return;
    if (stop <= start) {
        // Its stop entry would come before (or, at 0, wrap behind) its start.
        UC_WARNING_TRACE("CXmlReader::ReadScreen, stop not after timestamp, dropped, timestamp=" << start
                         << ", stop=" << stop << " this=" << static_cast<const void*>(this));
        return;
    }
    m_screens.push_back({start, stop - 1, width, height});
    CXmlDataItem* begin = NewItem(DATA_AS_START);
    begin->m_dwWidth = width;
    begin->m_dwHeight = height;
    begin->m_dwFrameRate = fps;
    AddDataItem(begin, start, start);
    AddDataItem(NewItem(DATA_AS_STOP), stop - 1, stop - 1);
}

// Serves the videokey module as well as the key and index lists of ReadMultiRecord. An entry that
// lacks its time or file position is dropped. Without an isconfig attribute the value is 2, which
// keeps an unstated flag apart from a stated 0 or 1.
void CXmlReader::ReadKey(const std::string& element, std::vector<CXmlKeyEntry>& keys)
{
    if (element.empty()) {
        UC_ASSERTE_AS(UC_HERE, false, "strElement.length() > 0");
        return;
    }
    Head head(element);
    bool ok = true;
    CXmlKeyEntry key;
    key.m_dwTime = MsSingle(head.Required("timestamp", ok));
    key.m_dwFilePos = ToU32(head.Required("filepos", ok));
    if (!ok)
        return;
    std::string_view value;
    key.m_bIsConfig = head.Get("isconfig", value) ? ToU8(value) : 2;
    keys.push_back(key);
}

// Keeps the text of the first slide element only, filed under document and page id for ReadPage.
// emplace does not overwrite, so for a page that is listed twice the first entry holds.
void CXmlReader::ReadAnimation(const std::string& text, size_t begin, size_t end, size_t headEnd)
{
    Head head(text, begin, headEnd);
    bool ok = true;
    uint32_t docId = ToU32(head.Required("docid", ok));
    uint32_t pageId = ToU32(head.Required("pageid", ok));
    ElementScanner slides(text, "slide", Form::Either, end);
    size_t b, e;
    if (!slides.Next(headEnd + 1, b, e) || e > end) {
        UC_ASSERTE_AS(UC_HERE, false, kAssertAttribute);
        return;
    }
    if (!ok)
        return;
    m_animations.emplace(std::make_pair(docId, pageId), text.substr(b, e - b));
}

// A photo goes to three places: the timed map, m_photos as a copy of the map entry, and the list
// of extra files. The copy points to the same item, so both hold until Clear frees the blocks.
void CXmlReader::ReadPhoto(const std::string& element)
{
    Head head(element);
    bool ok = true;
    std::string file(head.Required("file", ok));
    uint16_t width = ToU16(head.Required("width", ok));
    uint16_t height = ToU16(head.Required("height", ok));
    uint32_t start = MsTruncated(head.Required("starttime", ok));
    uint32_t stop = MsTruncated(head.Required("stoptime", ok));
    if (!ok || !SafeFileName(file, "file", this))
        return;
    CXmlDataItem* item = NewItem(DATA_PHOTO);
    item->m_strInfo = file;
    item->m_dwWidth = width;
    item->m_dwHeight = height;
    m_photos.push_back(*AddDataItem(item, start, stop, file));
    AddExtraFile(file);
}

void CXmlReader::ReadLottery(const std::string& element)
{
    Head head(element);
    bool ok = true;
    uint32_t time = MsTruncated(head.Required("timestamp", ok));
    uint32_t command = ToU32(head.Required("cmd", ok));
    if (!ok)
        return;
    CXmlDataItem* item = NewItem(DATA_LOTTERY);
    item->m_dwID = command;
    item->m_strInfo = head.Text("info");
    AddDataItem(item, time, time);
}

void CXmlReader::ReadLayout(const std::string& element)
{
    Head head(element);
    bool ok = true;
    uint32_t time = MsTruncated(head.Required("timestamp", ok));
    if (!ok)
        return;
    CXmlDataItem* item = NewItem(DATA_LAYOUT);
    std::string_view value;
    item->m_dwID = head.Get("type", value) ? ToU32(value) : 0;
    AddDataItem(item, time, time);
}

// Time and size are required, while a missing frame rate becomes 20. As with photos, the entry is
// also copied, here into m_videoParams.
void CXmlReader::ReadVideoParam(const std::string& element)
{
    Head head(element);
    bool ok = true;
    uint32_t time = MsTruncated(head.Required("timestamp", ok));
    uint16_t width = ToU16(head.Required("width", ok));
    uint16_t height = ToU16(head.Required("height", ok));
    if (!ok)
        return;
    std::string_view value;
    CXmlDataItem* item = NewItem(DATA_VIDEO_PARAM);
    item->m_dwWidth = width;
    item->m_dwHeight = height;
    item->m_dwFrameRate = head.Get("fps", value) ? ToU16(value) : 20;
    m_videoParams.push_back(*AddDataItem(item, time, time));
}

// Reads one file of a multi-file lecture together with its keys. An entry that states a duration
// under one second is skipped, while one that states none is kept. m_keys serves as the collecting
// buffer for ReadKey; it is moved into the record and cleared, so that the next record starts
// empty.
void CXmlReader::ReadMultiRecord(const std::string& text, size_t begin, size_t end, size_t headEnd)
{
    Head head(text, begin, headEnd);
    std::string_view start, stop, media, duration;
    if (!head.Get("starttimestamp", start) || !head.Get("stoptimestamp", stop) || !head.Get("multimedia", media))
        return;
    if (head.Get("duration", duration) && ReadSeconds(duration) < 1)
        return;
    if (!SafeFileName(media, "multimedia", this))
        return;
    CSmartPointer<CSubRecord> record(new CSubRecord);
    record->m_dwStart = MsTruncated(start);
    record->m_dwStop = MsTruncated(stop);
    record->m_strFile = std::string(media);

    // Entries are searched after the list's own head: "<videokeys" also
    // begins with "<videokey".
    auto readList = [&](const char* list, const char* entry) {
        ElementScanner lists(text, list, Form::Paired, end);
        size_t b, e;
        if (headEnd + 1 >= end || !lists.Next(headEnd + 1, b, e) || e > end)
            return false;
        size_t listHeadEnd = HeadEnd(text, b, e);
        ElementScanner entries(text, entry, Form::SelfClosing, e);
        for (size_t eb, ee, at = listHeadEnd + 1; entries.Next(at, eb, ee) && ee <= e; at = ee)
            ReadKey(text.substr(eb, HeadEnd(text, eb, ee) + 1 - eb), m_keys);
        return true;
    };
    // A video key list makes the record count as video even if the list has no entries. The audio
    // indexes are read only when there is no such list.
    record->m_bHasVideo = readList("videokeys", "videokey") ? 1 : 0;
    if (!record->m_bHasVideo)
        readList("audioindexs", "audioindex");
    record->m_keys = std::move(m_keys);
    m_keys.clear();
    m_multiRecords.push_back(record);
}

// The text is taken unchanged from the CDATA section, up to the first end mark. An element without
// a time or without a complete section is dropped.
void CXmlReader::ReadWebPage(const std::string& text, size_t begin, size_t end, size_t headEnd)
{
    Head head(text, begin, headEnd);
    bool ok = true;
    uint32_t time = MsTruncated(head.Required("timestamp", ok));
    if (!ok)
        return;
    std::string_view element(text.data() + begin, end - begin);
    size_t open = element.find("<![CDATA[");
    if (open == std::string_view::npos)
        return;
    open += std::strlen("<![CDATA[");
    size_t close = element.find("]]>", open);
    if (close == std::string_view::npos)
        return;
    CXmlDataItem* item = NewItem(DATA_WEB_PAGE);
    item->m_strInfo = std::string(element.substr(open, close - open));
    AddDataItem(item, time, time);
}

// Items live in blocks of 256 that stay where they are: when m_itemBlocks grows, only the pointers
// to the blocks move. Item pointers held by entries are therefore good until Clear. When 256 items
// exist, the next call opens the second block and hands out its slot 0.
CXmlDataItem* CXmlReader::NewItem(uint32_t type)
{
    constexpr size_t kBlock = 256;
    if (m_itemCount % kBlock == 0)
        m_itemBlocks.push_back(std::make_unique<CXmlDataItem[]>(kBlock));
    CXmlDataItem* item = &m_itemBlocks.back()[m_itemCount++ % kBlock];
    item->m_dwType = type;
    return item;
}

// Files the item under its start time, or under the next free number when that is taken. Three
// items at 1000 get the keys 1000, 1001 and 1002; a first item at 1001 then probes on to 1003.
// Equal starts keep their order of insertion, and m_dwStart holds the true time. The key has 64
// bits so that probing near the 32-bit limit does not wrap to the front.
CXmlDataEntry* CXmlReader::AddDataItem(CXmlDataItem* item, uint32_t start, uint32_t end, const std::string& file)
{
    uint64_t key = start;
    if (!m_lastKeys.empty()) {
        auto last = m_lastKeys.find(start);
        if (last != m_lastKeys.end())
            key = last->second + 1;   // the keys from start up to it are all taken
    }
    DataMap::iterator hint = LowerBound(key);
    // The hint moves along with the key, so it ends on the first entry behind the new one, which
    // is the place emplace_hint needs for a cheap insertion.
    while (hint != m_comm_datas.end() && hint->first == key) {
        ++key;
        ++hint;
    }
    // Only starts that collided are remembered: a start's first item needs no probing.
    if (key != start)
        m_lastKeys[start] = key;
    CXmlDataEntry entry;
    entry.m_pItem = item;
    entry.m_dwStart = start;
    entry.m_dwEnd = std::max(end, start);
    entry.m_strFile = file;
    m_lastInsert = m_comm_datas.emplace_hint(hint, key, std::move(entry));
    return &m_lastInsert->second;
}

// If the last inserted entry is smaller than the key, so is everything in front of it. The first
// entry at or above the key within the next four is therefore the same one a full search would
// find. Items that arrive in time order are placed this way without that search.
CXmlReader::DataMap::iterator CXmlReader::LowerBound(uint64_t key)
{
    // A few steps on from the last insertion before a search from the root.
    if (m_lastInsert != m_comm_datas.end() && m_lastInsert->first < key) {
        DataMap::iterator it = std::next(m_lastInsert);
        for (int step = 0; step < 4; ++step, ++it) {
            if (it == m_comm_datas.end() || it->first >= key)
                return it;
        }
    }
    return m_comm_datas.lower_bound(key);
}

void CXmlReader::AddExtraFile(const std::string& name)
{
    if (!name.empty())
        m_extraFiles.push_back(name);
}

// Tells by the path which companion file has arrived, trying the annotation file first. Each kind
// is folded in at most once, and a path that matches nothing still open is a success without
// effect.
int CXmlReader::NotifyFileDownload(const std::string& path)
{
    if (!m_bAnnoFolded && Contains(path, m_strAnnoFile))
        return FoldFile(path, "annotation", "CXmlReader::NotifyFileDownload, download anno file");
    if (!m_bChatFolded && (Contains(path, m_strChatFile) || path.find("chat.xml") != std::string::npos))
        return FoldFile(path, "chat", "CXmlReader::NotifyFileDownload, download chat file");
    return RV_OK;
}

// Merges a companion file into the map at a time when m_position may already be in use. A file
// that is empty or cannot be opened leaves its folded flag unset, so a later notice can try again.
// An error while parsing is not passed on: the items made until then stay and the file counts as
// folded.
int CXmlReader::FoldFile(const std::string& path, const char* module, const char* notice)
{
    UC_INFO_TRACE(notice << " this=" << static_cast<const void*>(this));
    CSmartPointer<IUCFile> file(CreateUCFile(UC_FILE_SIMPLE));
    if (!file.Get() || file->fopen(path, "rb") != 0)
        return RV_ERROR_INVALID_ARG;
    file->fseek(0, 2);
    int64_t length = file->ftell();
    file->fseek(0, 0);
    if (length <= 0) {
        file->fclose();
        return RV_OK;
    }
    std::string text(static_cast<size_t>(length), '\0');
    int64_t nRead = file->fread(text.data(), length);
    file->fclose();
    if (nRead <= 0)
        return RV_ERROR_WRONG_STATUS;
    text.resize(static_cast<size_t>(nRead));

    // Keep the position by key: new items before it are not handed out.
    // At the end, only items after everything handed out or passed come.
    bool atFirst = m_position == m_comm_datas.begin();
    bool atEnd = !atFirst && m_position == m_comm_datas.end();
    uint64_t key = 0;
    if (atEnd)
        key = std::prev(m_comm_datas.end())->first;
    else if (!atFirst)
        key = m_position->first;

    ParseCommModule(text, 0, text.size(), module);

    // With the position at 5000, a chat line at 3000 goes in behind the reader's back and is not
    // handed out, while one at 7000 is. If all entries up to 9000 had been passed, a new line at
    // 9500 becomes the next one; a kept end position would have missed it.
    if (atFirst)
        m_position = m_comm_datas.begin();
    else if (atEnd)
        m_position = m_comm_datas.upper_bound(key);
    else
        m_position = m_comm_datas.lower_bound(key);
    if (std::strcmp(module, "annotation") == 0) {
        m_strAnnoFile.clear();
        m_bAnnoFolded = true;
    } else {
        m_strChatFile.clear();
        m_bChatFolded = true;
    }
    // An annotation whose end piece never came is given up with the file, so that pieces read
    // later cannot be joined to it.
    m_bAnnotationOpen = false;
    m_strOpenAnnotation.clear();
    return RV_OK;
}
