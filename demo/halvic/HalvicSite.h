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
#include <thread>
#include <vector>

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
};

class HalvicSite {
public:
    static constexpr const char* kLiveRoom = "2001";
    static constexpr const char* kLiveClass = "demo-live-1";
    static constexpr const char* kDesktopOnlyRoom = "2002";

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
    };
    Reply Answer(const SiteRequest& inRequest) const;
    Reply StoreUpload(const SiteRequest& inRequest);
    Reply ServeStored(const std::string& inPath) const;

    std::string m_error;
    std::unique_ptr<hvtest::TestCa> m_ca;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
    std::string m_ablServer;
    std::string m_storeFolder;  // uploaded diagnosis archives
    unsigned m_stored = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SiteRequest> m_requests;
    std::map<std::string, Reply> m_replies;
};

}  // namespace demo

#endif
