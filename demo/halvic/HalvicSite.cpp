#include "demo/halvic/HalvicSite.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "demo/halvic/TestCa.h"

namespace demo {

namespace {

// JSON text of a plain string (the fixtures' values are short texts).
std::string Quoted(const std::string& inText)
{
    std::string out = "\"";
    for (const char c : inText) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Control characters are dropped, not escaped. The cast matters: where char is signed, the
        // bytes of UTF-8 Chinese text are negative and would be dropped here as well.
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

std::string Field(const std::map<std::string, std::string>& inForm, const char* inName)
{
    const auto it = inForm.find(inName);
    return it == inForm.end() ? std::string() : it->second;
}

bool EndsWith(const std::string& inText, const std::string& inTail)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return inText.size() >= inTail.size() && inText.compare(inText.size() - inTail.size(), inTail.size(), inTail) == 0;
}

bool StartsWith(const std::string& inText, const std::string& inHead)
{
    // Searching backwards from position 0 can match at the start alone, so the rest of a long body
    // is not scanned.
    return inText.rfind(inHead, 0) == 0;
}

// A stored upload's name: the sender's base name with only letters, digits,
// ".", "-" and "_" kept, so no name leads outside the store.
std::string SafeName(const std::string& inName)
{
    const size_t slash = inName.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? inName : inName.substr(slash + 1);
    std::string out;
    for (const char c : base) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            out += c;
    }
    // Leading dots go last, after the filter, since dropping other characters can expose one:
    // "?.trace.zip" becomes ".trace.zip" and then "trace.zip". A name like ".." ends up empty and
    // is stored as "upload".
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    return out.empty() ? "upload" : out;
}

constexpr const char* kStorePath = "/diagnosis/files/";
constexpr const char* kHistoryPath = "/clientapi/apichannel";

std::string QueryField(const std::multimap<std::string, std::string>& inQuery, const char* inName)
{
    const auto it = inQuery.find(inName);
    return it == inQuery.end() ? std::string() : it->second;
}

std::string XmlEscaped(const std::string& inText)
{
    std::string out;
    for (const char c : inText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XmlUnescaped(const std::string& inText)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // One pass from left to right, so text that an entity produced is not decoded again:
    // "&amp;lt;" gives "&lt;", not "<". An ampersand that starts none of the listed entities is
    // copied as it is.
    for (size_t i = 0; i < inText.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (inText.compare(i, std::strlen(entity), entity) == 0) {
                out += c;
                i += std::strlen(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += inText[i++];
    }
    return out;
}

// The value of `inName="..."` in the first element of an XML body.
std::string XmlAttribute(const std::string& inXml, const std::string& inName)
{
    // The leading space keeps a short name from matching the end of a longer one: "id" does not
    // match inside "confid". Values must be in double quotes; a missing attribute and an unclosed
    // one both give an empty string.
    const std::string key = " " + inName + "=\"";
    const size_t start = inXml.find(key);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + key.size();
    const size_t end = inXml.find('"', from);
    return end == std::string::npos ? std::string() : XmlUnescaped(inXml.substr(from, end - from));
}

std::string XmlAttr(const char* inName, const std::string& inValue)
{
    return std::string(" ") + inName + "=\"" + XmlEscaped(inValue) + "\"";
}

}  // namespace

// Defined here rather than in the header, which just declares SSLServer and TestCa: the unique_ptr
// members need the complete types to destroy them.
HalvicSite::HalvicSite() = default;

// The handler uses m_mutex, m_changed and m_requests, which are declared after m_loop and so are
// destroyed before it. The loop must therefore be stopped before member destruction begins.
HalvicSite::~HalvicSite()
{
    Stop();
}

bool HalvicSite::Start(uint16_t inPort, const std::string& inAblServer)
{
    // A second Start() replaces the server and the CA, so callers must fetch CaFile() and Domain()
    // again. The request log, programmed replies and upload counter carry over.
    Stop();
    m_error.clear();
    m_ablServer = inAblServer;
    m_ca = std::make_unique<hvtest::TestCa>(std::vector<std::string>{"127.0.0.1"});
    if (!m_ca->Ok()) {
        m_error = "site: " + m_ca->Error();
        return false;
    }
    m_storeFolder = m_ca->Folder() + "/uploads";
    std::error_code made;
    // The error code overload does not throw. If the folder is missing, an upload later fails to
    // open its file and is answered with 500.
    std::filesystem::create_directories(m_storeFolder, made);
    m_server = std::make_unique<httplib::SSLServer>(m_ca->ServerCertFile().c_str(), m_ca->ServerKeyFile().c_str());
    if (!m_server->is_valid()) {
        m_error = "site: cannot read the certificate " + m_ca->ServerCertFile();
        m_server.reset();
        return false;
    }
    const auto handler = [this](const httplib::Request& inRequest, httplib::Response& outResponse) {
        SiteRequest request;
        request.path = inRequest.path;
        request.body = inRequest.body;
        // The body's fields as sent (cpp-httplib decodes "+" as a space).
        httplib::Params fields;
        // The body is parsed as form fields whatever its content type, so for an XML or multipart
        // body these fields mean little; body and parts are the ones to read there.
        httplib::detail::parse_query_text(inRequest.body, fields);
        for (const auto& [name, value] : fields) {
            // The map keeps the first value of a repeated name and the multimap keeps them all:
            // "a=1&a=2" gives form a=1 and two entries in allFields.
            request.form.emplace(name, value);
            request.allFields.emplace(name, value);
        }
        // httplib keeps the parts in a multimap keyed by part name, so they arrive here sorted by
        // name and not in the order sent.
        for (const auto& [name, part] : inRequest.files)
            request.parts.push_back(SitePart{part.name, part.filename, part.content_type, part.content});
        request.target = inRequest.target;
        for (const auto& [name, value] : inRequest.params)
            request.query.emplace(name, value);
        Reply reply;
        // The order of these branches decides who answers. StoreUpload() and Answer() look at the
        // programmed replies first; the clientDiagnosis and stored file branches do not consult
        // them. m_mutex must not be held here, because the functions called lock it themselves.
        if (inRequest.method == "POST" && (request.path == "/diagnosis/upload" || request.path == "/traupload")) {
            request.kind = "traceUpload";
            reply = StoreUpload(request);
        } else if (inRequest.method == "POST" && StartsWith(request.body, "<?xml") &&
                   request.body.find("<clientDiagnosis") != std::string::npos) {
            request.kind = "clientDiagnosis";
            reply = Reply{200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result>1</result>"};
        } else if (inRequest.method == "GET" && StartsWith(request.path, kStorePath)) {
            reply = ServeStored(request.path);
        } else {
            reply = Answer(request);
        }
        {
            // The request is logged after its reply is worked out and before the response goes
            // out. When WaitRequests() sees an upload, the attempt to store it is over, and a
            // client that has its answer finds its request in the log.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(std::move(request));
        }
        m_changed.notify_all();
        // One request per connection: a client's idle connection would
        // otherwise hold Stop() for the keep-alive time.
        outResponse.set_header("Connection", "close");
        outResponse.status = reply.status;
        outResponse.set_content(reply.body, reply.contentType);
    };
    // A single catch-all handler also sees unknown paths, so these are logged too and get their
    // 404 from Answer().
    m_server->Post(".*", handler);
    m_server->Get(".*", handler);
    // Both ways of binding are brought to one form: the port on success, a value of zero or less
    // on failure. Binding before the loop starts lets Start() report a port already in use.
    const int bound = inPort == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                  : (m_server->bind_to_port("127.0.0.1", inPort) ? inPort : -1);
    if (bound <= 0) {
        m_error = "site: cannot listen on 127.0.0.1:" + std::to_string(inPort);
        m_server.reset();
        return false;
    }
    // Set before the loop runs, because Domain() reads m_port without a lock from the server's
    // threads when it builds addresses for replies.
    m_port = static_cast<uint16_t>(bound);
    m_loop.Start(*m_server);
    return true;
}

void HalvicSite::Stop()
{
    // The loop works on *m_server, so it has to end before the server is destroyed. m_ca stays,
    // which keeps CaFile() usable after Stop(); Domain() then ends in ":0".
    m_loop.Stop();
    m_server.reset();
    m_port = 0;
}

std::string HalvicSite::Domain() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string HalvicSite::CaFile() const
{
    return m_ca ? m_ca->CaFile() : std::string();
}

void HalvicSite::SetReply(const std::string& inPath, int inStatus, const std::string& inBody)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later reply for the same path replaces the earlier one. The content type stays at Reply's
    // default, JSON.
    m_replies[inPath] = Reply{inStatus, inBody};
}

void HalvicSite::ClearReplies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.clear();
}

std::vector<SiteRequest> HalvicSite::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HalvicSite::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool HalvicSite::WaitRequests(size_t inCount, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first wait, so requests already logged count and may end
    // the call at once. The count covers the whole log since the last ClearRequests(), and the
    // result is false when the time runs out first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(inMaxMs), [&] { return m_requests.size() >= inCount; });
}

HalvicSite::Reply HalvicSite::StoreUpload(const SiteRequest& inRequest)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto programmed = m_replies.find(inRequest.path);
        if (programmed != m_replies.end())
            return programmed->second;
    }
    // The part is found by its form name "file1", not by its file name; further parts are logged
    // but not stored.
    const auto file = std::find_if(inRequest.parts.begin(), inRequest.parts.end(),
                                   [](const SitePart& inPart) { return inPart.name == "file1"; });
    if (file == inRequest.parts.end())
        return Reply{400, "no file1"};
    std::string name;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The running number keeps two uploads with the same name apart: "trace.zip" sent twice is
        // stored as "1-trace.zip" and "2-trace.zip". The lock covers just the counter, and the
        // file is written outside it.
        name = std::to_string(++m_stored) + "-" + SafeName(file->fileName);
    }
    std::ofstream out(m_storeFolder + "/" + name, std::ios::binary);
    out.write(file->content.data(), static_cast<std::streamsize>(file->content.size()));
    // Closing flushes the buffer, so a write that fails late still shows in the stream state
    // tested next.
    out.close();
    if (!out)
        return Reply{500, "cannot store"};
    return Reply{200, "https://" + Domain() + kStorePath + name};
}

HalvicSite::Reply HalvicSite::ServeStored(const std::string& inPath) const
{
    // Relies on the handler having checked that the path starts with kStorePath; substr() would
    // throw on a shorter path.
    const std::string name = inPath.substr(std::string(kStorePath).size());
    // A name that SafeName() would change cannot be one StoreUpload() made, so "a/b" and "..x" are
    // refused before the disk is touched. Stored names start with a digit and pass unchanged.
    if (name.empty() || name != SafeName(name))
        return Reply{404, "{\"result\":404}"};
    std::ifstream in(m_storeFolder + "/" + name, std::ios::binary);
    if (!in)
        return Reply{404, "{\"result\":404}"};
    return Reply{200, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

HalvicSite::Reply HalvicSite::Answer(const SiteRequest& inRequest) const
{
    {
        // The lock ends with this block. AnswerVod() locks the same non-recursive mutex, so
        // calling it with the lock still held would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto programmed = m_replies.find(inRequest.path);
        if (programmed != m_replies.end())
            return programmed->second;
    }
    const std::string& path = inRequest.path;
    if (path == kHistoryPath)
        return AnswerHistory(inRequest);
    if (EndsWith(path, "/site/accessVodInfo") || EndsWith(path, "/site/loginVod") ||
        EndsWith(path, "/site/loginVodEnhanced"))
        return AnswerVod(inRequest);
    const bool known = path.rfind("/webcast/site/", 0) == 0 || path.rfind("/training/site/", 0) == 0;
    if (!known)
        return Reply{404, "{\"result\":404}"};
    if (EndsWith(path, "/site/accessInfo")) {
        const std::string room = Field(inRequest.form, "number");
        if (room == kLiveRoom)
            return Reply{200, std::string("{\"result\":1,\"ipad\":true,\"webcastId\":") + Quoted(kLiveClass) + "}"};
        if (room == kDesktopOnlyRoom)
            return Reply{200, "{\"result\":1,\"ipad\":false,\"webcastId\":\"demo-live-2\"}"};
        return Reply{200, "{\"result\":0}"};
    }
    if (EndsWith(path, "/site/loginInfo") || EndsWith(path, "/site/loginInfoEnhanced")) {
        const std::string webcastId = Field(inRequest.form, "webcastId");
        // "demo-live-2" counts as unknown here too: its room is listed by accessInfo, but a login
        // to it gives result 2.
        if (webcastId != kLiveClass)
            return Reply{200, "{\"result\":2}"};
        std::string nickName = Field(inRequest.form, "nickName");
        if (nickName.empty())
            nickName = "学员";
        const std::string site = "https://" + Domain();
        std::string body = "{\"result\":1,\"userId\":100000001,\"nickName\":" + Quoted(nickName) +
                           ",\"webcastId\":" + Quoted(webcastId) + ",\"siteId\":\"9001\"" +
                           ",\"webcastSubject\":\"演示直播课\",\"webUrl\":" + Quoted(site) +
                           ",\"ablServer\":" + Quoted(m_ablServer) +
                           ",\"mainIDC\":{\"diagnoseUploadUrl\":" + Quoted(site + "/diagnosis/upload") + "}}";
        return Reply{200, body};
    }
    return Reply{404, "{\"result\":404}"};
}

void HalvicSite::SetLecture(const SiteLecture& inLecture)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lecture = inLecture;
}

HalvicSite::Reply HalvicSite::AnswerVod(const SiteRequest& inRequest) const
{
    const std::string& path = inRequest.path;
    if (!StartsWith(path, "/webcast/site/") && !StartsWith(path, "/training/site/"))
        return Reply{404, "{\"result\":404}"};
    if (EndsWith(path, "/site/accessVodInfo")) {
        const std::string room = QueryField(inRequest.query, "number");
        if (room == kVodRoom)
            return Reply{200, std::string("{\"result\":1,\"ipad\":1,\"loginRequired\":false,\"pwdRequired\":true,") +
                                  "\"subject\":" + Quoted(kVodSubject) + ",\"vodId\":" + Quoted(kVodLecture) + "}"};
        if (room == kDesktopOnlyVodRoom)
            return Reply{200, "{\"result\":1,\"ipad\":0,\"loginRequired\":false,\"pwdRequired\":false,"
                              "\"subject\":\"demo-2\",\"vodId\":\"demo-2\"}"};
        return Reply{200, "{\"result\":0}"};
    }
    // A webcast replay logs in directly with its room number as the lecture id.
    const std::string vodId = QueryField(inRequest.query, "vodId");
    // The id is checked before the password, so an unknown lecture gives 2 even when the password
    // is wrong as well. Both accepted ids lead to the same answer, with kVodLecture as "vodId".
    if (vodId != kVodLecture && vodId != kVodRoom)
        return Reply{200, "{\"result\":2}"};
    if (QueryField(inRequest.query, "password") != kVodPassword)
        return Reply{200, "{\"result\":4}"};
    const std::string uid = QueryField(inRequest.query, "uid");
    SiteLecture lecture;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A copy taken under the lock keeps the fields of one answer consistent if SetLecture()
        // runs meanwhile.
        lecture = m_lecture;
    }
    // "userId" is a number when the default is used and a string when the query gives "uid".
    // "siteId" is written without quotes here, unlike in the live login.
    std::string body = "{\"result\":1,\"userId\":" + (uid.empty() ? std::to_string(kVodUserId) : Quoted(uid)) +
                       ",\"tid\":" + Quoted(kVodTid) + ",\"siteId\":" + kVodSiteId + ",\"vodId\":" + Quoted(kVodLecture) +
                       ",\"vodSubject\":" + Quoted(kVodSubject) + ",\"xmlUrl\":" + Quoted(lecture.xmlUrl) +
                       ",\"connectSvr\":" + Quoted(lecture.connectSvr) + ",\"hostId\":" + std::to_string(lecture.hostId);
    // cdnList is inserted as raw JSON, so it must be valid JSON text. When empty the key is left
    // out, since a key without a value would break the body.
    if (!lecture.cdnList.empty())
        body += ",\"cdnList\":" + lecture.cdnList;
    return Reply{200, body + "}"};
}

HalvicSite::Reply HalvicSite::AnswerHistory(const SiteRequest& inRequest)
{
    const std::string& xml = inRequest.body;
    const bool chat = xml.find("<chatHistory") != std::string::npos;
    const bool qa = xml.find("<qaHistory") != std::string::npos;
    if (!chat && !qa)
        return Reply{400, "<error>unknown request</error>", "text/xml; charset=utf-8"};
    const bool known = XmlAttribute(xml, "confid") == kVodLecture;
    // A missing or non-numeric page becomes 0 in atoi() and is raised to 1, as are negative pages.
    const int page = std::max(1, std::atoi(XmlAttribute(xml, "page").c_str()));
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    if (chat) {
        const bool inRange = known && page <= kChatPages;
        std::string items;
        static const char* const kSenders[] = {"王老师", "小明"};
        for (int i = 0; inRange && i < kChatPerPage; ++i) {
            // Messages are numbered from 1 across pages: page 2 with i = 0 gives n = 4, time
            // "14.5" and sender kSenders[0].
            const int n = (page - 1) * kChatPerPage + i + 1;
            char time[16];
            std::snprintf(time, sizeof(time), "%d.5", 2 + 3 * n);
            // Message 2 holds characters that XML must escape; it goes out as "1 &lt; 2 &amp; 3",
            // which tests a client's decoding.
            const std::string text = n == 2 ? "1 < 2 & 3" : "第" + std::to_string(n) + "条消息";
            items += "<chat" + XmlAttr("sender", kSenders[n % 2]) + XmlAttr("time", time) + ">" + XmlEscaped(text) +
                     "</chat>";
        }
        // True on page 1 and false on page 2, the last. Pages beyond it, or another lecture, give
        // an empty list with "more" false, so a client's paging ends.
        const bool more = inRange && page < kChatPages;
        return Reply{200,
                     head + "<chatHistoryResponse><chatlist" + XmlAttr("more", more ? "true" : "false") +
                         XmlAttr("page", std::to_string(page)) + ">" + items + "</chatlist></chatHistoryResponse>",
                     "text/xml; charset=utf-8"};
    }
    std::string items;
    if (known && page == 1) {
        items = "<qa" + XmlAttr("id", "1") + XmlAttr("question", "怎么预习？") + XmlAttr("questioner", "小明") +
                XmlAttr("answer", "先看讲义。") + XmlAttr("answerer", "王老师") + XmlAttr("time", "30") + "/>" +
                "<qa" + XmlAttr("id", "2") + XmlAttr("question", "作业什么时候交？") + XmlAttr("questioner", "小红") +
                XmlAttr("answer", "周五之前。") + XmlAttr("answerer", "王老师") + XmlAttr("time", "45") + "/>";
    }
    return Reply{200,
                 head + "<qaHistoryResponse><qalist" + XmlAttr("more", "false") + XmlAttr("page", std::to_string(page)) +
                     "/>" + items + "</qaHistoryResponse>",
                 "text/xml; charset=utf-8"};
}

bool HalvicSite::WriteRunFolder(const std::string& inFolder, uint16_t inRtmpPort, uint16_t inLiveHttpPort) const
{
    std::error_code ec;
    // Creating the "conf" folder creates inFolder as well. Call this after a successful Start(),
    // as CaFile() is empty before a CA exists.
    std::filesystem::create_directories(inFolder + "/conf", ec);
    if (ec)
        return false;
    std::ofstream settings(inFolder + "/settings.json");
    // The path is quoted for JSON here, while setup.cfg takes it as plain text.
    settings << "{\"CAFiles\":[" << Quoted(CaFile()) << "]}\n";
    std::ofstream cfg(inFolder + "/conf/setup.cfg");
    cfg << "[general]\nCAFile=" << CaFile() << "\n";
    if (inRtmpPort != 0)
        cfg << "RtmpPort=" << inRtmpPort << "\n";
    if (inLiveHttpPort != 0)
        cfg << "LiveHttpPort=" << inLiveHttpPort << "\n";
    // Both files are closed before the check so that a failed flush also makes the result false.
    settings.close();
    cfg.close();
    return settings && cfg;
}

}  // namespace demo
