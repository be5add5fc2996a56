// The Halvic provider's site on 127.0.0.1 over TLS (a certificate of its own
// test CA): the live pre-flight's "/<service>/site/accessInfo" and the logins
// "/<service>/site/loginInfo" and ".../loginInfoEnhanced", for the services
// "webcast" and "training", answered as JSON from fixtures, with a log of
// every request and replies a test may program per path.
//
// Fixtures: room "2001" is the class "demo-live-1" (mobile joining allowed),
// room "2002" the class "demo-live-2" (mobile joining not allowed); other
// rooms give result 0. A login to a known class gives result 1 with the
// user's values and "ablServer", the provider's service; an unknown class
// gives result 2.
//
// Recorded lectures (GETs, the query's values decoded): room "3001" is the
// lecture "demo-1" (mobile playing allowed, no site login required, its own
// password kVodPassword required), room "3002" the lecture "demo-2" (mobile
// playing not allowed); other rooms give result 0.
// "/<service>/site/accessVodInfo?number=&domain=" answers "vodId", "subject",
// "ipad", "loginRequired" and "pwdRequired" (no "sc"); "site/loginVod" and
// "site/loginVodEnhanced" log in to "demo-1" (by its id or, as a webcast
// replay does, by the room number; another id: result 2; a wrong
// lecture password: result 4) with the user's values ("userId" the query's
// "uid" when given), "tid", "siteId", "vodSubject", and the lecture as
// SetLecture() describes it: "xmlUrl", "connectSvr", "cdnList", "hostId".
// "/clientapi/apichannel" takes a POSTed "chatHistory" or "qaHistory" XML
// body and answers the history pages of "demo-1" (text/xml): chat in
// kChatPages pages of kChatPerPage messages, questions in one page; a page
// beyond the last, or another lecture, is an empty last page.
//
// Diagnosis: "/diagnosis/upload" (the logins' "diagnoseUploadUrl") and
// "/traupload" take a multipart form whose part "file1" is an archive; the
// site stores it and answers its address ("https://<domain>/diagnosis/files/
// <name>", served back by GET). An XML body "clientDiagnosis" posted to the
// web API (the site's root, the logins' "webUrl") is logged and answered
// "<result>1</result>".
#ifndef DEMO_HALVIC_HALVIC_SITE_H
#define DEMO_HALVIC_HALVIC_SITE_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/live/ServerLoop.h"

namespace httplib {
class SSLServer;
}

namespace hvtest {
class TestCa;
}

namespace demo {

// One part of a multipart form the site received.
struct SitePart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
    bool operator==(const SitePart& inOther) const = default;
};

// One request the site received.
struct SiteRequest {
    std::string path;                         // "/webcast/site/accessInfo"
    std::string body;                         // as sent
    std::map<std::string, std::string> form;  // the body's decoded fields
    std::multimap<std::string, std::string> allFields;
    // "traceUpload" (a diagnosis archive), "clientDiagnosis" (the web API's
    // announcement of one) or empty.
    std::string kind;
    std::vector<SitePart> parts;  // a multipart body's parts, as parsed
    std::string target;           // the request line's target, as sent
    std::multimap<std::string, std::string> query;  // the query's decoded fields
};

// The recorded lecture room "3001" stands for, as the logins describe it.
struct SiteLecture {
    std::string xmlUrl;      // its record XML on the provider's CDN
    std::string connectSvr;  // the provider's service: "host:port"
    std::string cdnList;     // JSON text: [{"cdn": "<base>"}, ...]
    int64_t hostId = 0;
};

class HalvicSite {
public:
    static constexpr const char* kLiveRoom = "2001";
    static constexpr const char* kLiveClass = "demo-live-1";
    static constexpr const char* kDesktopOnlyRoom = "2002";
    static constexpr const char* kVodRoom = "3001";
    static constexpr const char* kVodLecture = "demo-1";
    static constexpr const char* kDesktopOnlyVodRoom = "3002";
    static constexpr const char* kVodPassword = "demo-vod";
    static constexpr const char* kVodSubject = "演示点播课";
    static constexpr int64_t kVodUserId = 100000002;
    static constexpr const char* kVodSiteId = "9001";
    static constexpr const char* kVodTid = "t-3001";
    static constexpr int kChatPages = 2;
    static constexpr int kChatPerPage = 3;

    HalvicSite();
    ~HalvicSite();
    HalvicSite(const HalvicSite&) = delete;
    HalvicSite& operator=(const HalvicSite&) = delete;

    // Makes the CA and starts the site (port 0: a free one); false with the
    // reason in Error(). `ablServer` is what logins answer as "ablServer".
    bool Start(uint16_t inPort, const std::string& inAblServer);
    void Stop();
    const std::string& Error() const { return m_error; }

    uint16_t Port() const { return m_port; }
    // "127.0.0.1:<port>": the domain a client joins with.
    std::string Domain() const;
    // The PEM file of the CA that signed the site's certificate.
    std::string CaFile() const;

    // What the logins say of "demo-1" from now on.
    void SetLecture(const SiteLecture& inLecture);

    // Answers `inPath` with this status and body from now on (instead of the
    // fixtures); ClearReplies() returns to the fixtures.
    void SetReply(const std::string& inPath, int inStatus, const std::string& inBody);
    void ClearReplies();

    std::vector<SiteRequest> Requests() const;
    void ClearRequests();
    // Waits (at most inMaxMs) until the log holds inCount requests.
    bool WaitRequests(size_t inCount, int inMaxMs = 30000) const;

    // Writes what a client needs into inFolder: "settings.json" (the app's
    // "CAFiles") and the core's "conf/setup.cfg" (CAFile, RtmpPort,
    // LiveHttpPort; a zero port is left out). False when it cannot write.
    bool WriteRunFolder(const std::string& inFolder, uint16_t inRtmpPort, uint16_t inLiveHttpPort) const;

private:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json; charset=utf-8";
    };
    Reply Answer(const SiteRequest& inRequest) const;
    Reply AnswerVod(const SiteRequest& inRequest) const;
    static Reply AnswerHistory(const SiteRequest& inRequest);
    Reply StoreUpload(const SiteRequest& inRequest);
    Reply ServeStored(const std::string& inPath) const;

    std::string m_error;
    std::unique_ptr<hvtest::TestCa> m_ca;
    std::unique_ptr<httplib::SSLServer> m_server;
    ServerLoop m_loop;  // runs m_server
    uint16_t m_port = 0;
    std::string m_ablServer;
    SiteLecture m_lecture;  // under m_mutex
    std::string m_storeFolder;  // uploaded diagnosis archives
    unsigned m_stored = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SiteRequest> m_requests;
    std::map<std::string, Reply> m_replies;
};

}  // namespace demo

#endif
