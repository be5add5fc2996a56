#pragma once

#include "demo/FaultScripts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>
#include <vector>

namespace demo {

// The Lumbrix live-class provider on loopback: https on 127.0.0.1 and
// 127.0.0.2 at one port (the two page hosts, with a certificate of a CA it
// makes at start) and http on 127.0.0.1 (media). It serves the room and
// playback pages, the access-key page, the log endpoint and the play
// statistics, the descriptions of recorded classes ("/live/preLoad.php") and
// the page files they list (the questions as JSONP, "_s.jpg" thumbnails, the
// notes the page reads by XHR: a class's page loads them and sends what it
// got as "page:files"; "/live/messages.php", the class's own messages, which
// the page reads by XHR and sends on), the signed command API ("sdk.php": the sign checked
// against the app secrets of apps.json or the access token), logs every
// request of every host, and plays fault scripts per path on all of them.
class LumbrixProvider {
public:
    // The provider's fixtures (keys, pages, classes) in the source tree.
    static std::string defaultFixturesDir();
    explicit LumbrixProvider(std::string fixturesDir = defaultFixturesDir());
    ~LumbrixProvider();
    LumbrixProvider(const LumbrixProvider&) = delete;
    LumbrixProvider& operator=(const LumbrixProvider&) = delete;

    // Makes the certificates and starts the three servers: the page hosts on
    // `pagePort` (0: a free one), media on a free port. Returns the page
    // port, or -1 (see lastError()).
    int start(int pagePort = 0);
    void stop();
    std::string lastError() const;

    int pagePort() const;
    int mediaPort() const;
    std::string primaryHost() const;    // "127.0.0.1:PORT"
    std::string secondaryHost() const;  // "127.0.0.2:PORT"
    // The PEM file of the CA that signed the page hosts' certificate.
    std::string caFile() const;
    // The page hosts' certificate and its key (PEM), for a further TLS peer
    // under the same CA (the tests' wss echo).
    std::string serverCertificateFile() const;
    std::string serverKeyFile() const;
    // The user defaults (a JSON object's text) that point the app at it.
    std::string appSettings() const;

    // Requests of every host, each host's in arrival order (the page hosts first).
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const;
    // Blocks until `done` holds for the media host's request log or `timeout` passed.
    bool waitForMediaRequests(const SchoolServer::LogCondition& done, std::chrono::milliseconds timeout) const;
    void clearRequests();
    // The substitute room page. Each call the page's scripts received from
    // the SDK, as {"name", "args"} JSON texts, in order, per access token.
    std::vector<std::string> pageCalls(const std::string& token) const;
    // Queues a message the page of `token` sends to the SDK: a navigation to
    // "qzsdk://<method>#<fragment>" (no "#" when `fragment` is empty). The
    // page's class fixture (classes/<token>.json) queues its own at load; those
    // with "after" (ms) the page sends from timers of its own, that much later.
    void sendPageMessage(const std::string& token, const std::string& method, const std::string& fragment);
    // Queues a move of the page of `token`'s main frame to `address` (its
    // script sets location.href), sent in turn with the page's messages.
    void navigatePage(const std::string& token, const std::string& address);
    // The page of `token` answers its verification wrongly (or rightly again).
    void setVerificationWrong(const std::string& token, bool wrong);
    // The verification code the page answers with.
    static std::string verificationCode();
    // Forgets the calls and queued messages of every page.
    void clearPages();

    // The media host, "http://127.0.0.1:PORT": the class fixtures' "{{media}}".
    std::string mediaBase() const;
    // The recorded media of the classes: the files under `folder` (mp4
    // sections, HLS laid out as "video/N/index.m3u8") answer at
    // mediaBase() + "/media/". Empty: none.
    void setMediaFolder(const std::string& folder);
    // The address at which the media file `name` (under the media folder)
    // has moved: a GET there answers 302 with its mediaBase() + "/media/"
    // address. Media files answer with ETag, Last-Modified and Range
    // (If-Range honoured: another validator gets the whole file).
    std::string movedMediaAddress(const std::string& name);
    // What the class fixtures' "{{rtmp}}" stands for (a test's RTMP address).
    void setRtmpAddress(const std::string& address);
    // The live network page ("/live/network.php"): "act" "list" answers two
    // lines (keys "telecom", "unicom") of the RTMP address above, or of the
    // request's "pullUrl"; "act" "get" answers {"data": [hostPort]}, the
    // operator's server ("host:port", empty: none), which serves a line at
    // "rtmp://<hostPort>/lbdemo-op/<app>/<path>".
    void setOperatorAddress(const std::string& hostPort);

    // Runs ffmpeg at its own pace on a test picture and tone (H.264/AAC,
    // 1-s HLS segments, a rolling playlist) into a folder of the provider,
    // served at mediaBase() + "/live/<name>/index.m3u8". Returns that address once the
    // first playlist is written, or "" (see lastError()); the same address
    // when the stream runs already. `name`: letters, digits, "-" and "_".
    std::string startLiveStream(const std::string& name);
    // The live stream's address ("" when it does not run).
    std::string liveStreamAddress(const std::string& name) const;
    // Ends every live stream; stop() does too.
    void stopLiveStreams();

    // Faults for all hosts, by path (demo/FaultScripts.h).
    FaultScripts& faults();
    // Requests every host holds now (held faults), and lets them answer.
    int heldCount() const;
    void releaseHeld();

    // Replies for fault scripts: the 502 HTML page of a broken gateway, a
    // 200 whose body is not JSON, and a redirect.
    static Reply badGatewayPage();
    static Reply notJson();
    static Reply redirect(const std::string& location);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
