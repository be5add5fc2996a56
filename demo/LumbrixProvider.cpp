/*
 * Plays the part of a class provider on the local machine: two HTTPS page hosts with the same
 * routes on one port number, and a plain HTTP media host. Requests are answered from fixture
 * files, with the running ports and addresses filled in. Loading a page queues its class messages,
 * which the page fetches by polling and answers with calls that are recorded for the caller.
 * Handlers and the caller share that page state under one lock. start() makes new certificates and
 * opens the hosts; stop() ends waiting polls and live streams before closing them.
 */
#include "demo/LumbrixProvider.h"

#include "demo/JsonText.h"
#include "demo/live/PeerProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <QRegularExpression>

#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <sys/wait.h>

namespace demo {

namespace {

constexpr int kPortAttempts = 20;
// The RTMP application an operator's server serves the lines under.
constexpr const char* kOperatorApp = "lbdemo-op";
// How long a page's poll waits for a message before it asks again.
constexpr std::chrono::milliseconds kPollWait{1000};

// The search goes on behind the inserted text, so a replacement that itself contains the marker is
// not expanded again and the loop ends. The marker must not be empty.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Only plain names choose a class fixture or reach the page's HTML.
bool plainToken(const std::string& token) {
    // Leaving out dots and slashes keeps "classes/<token>.json" inside its folder: "demo-1"
    // passes, "../keys" and an empty token do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(QString::fromStdString(token)).hasMatch();
}

// Runs one openssl command with the certificate folder as working directory, so the arguments can
// use bare file names. Input comes from the null device, so a prompt cannot hold the run up. A
// program that does not start, runs over 30 seconds, crashes or returns non-zero gives false, with
// its error output in the message.
bool runOpensslIn(const QStringList& args, const QString& folder, std::string& error) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "openssl " + args.join(' ').toStdString() + ": " + process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// A CA and a server certificate for the page hosts (EC P-256).
bool makePageHostCertificates(const QString& folder, std::string& error) {
    QFile ext(folder + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly)) {
        error = "cannot write " + ext.fileName().toStdString();
        return false;
    }
    // Both page hosts use this one certificate, so both loopback addresses must be among its
    // alternative names; a client checking the host name would otherwise refuse one of them.
    ext.write("basicConstraints=critical,CA:FALSE\n"
              "keyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n");
    // Closing writes the buffered text out before openssl, a separate process, reads the file.
    ext.close();
    const QStringList ec = {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-pkeyopt", "ec_param_enc:named_curve"};
    // The order matters, as each step reads files made before it: the CA key, the CA certificate
    // signed with it, the server key, its signing request, and last the server certificate signed
    // by the CA. The chain ends at the first failure, so the error is that step's own.
    return runOpensslIn(QStringList{"genpkey"} + ec + QStringList{"-out", "ca.key"}, folder, error) &&
           runOpensslIn({"req", "-x509", "-new", "-key", "ca.key", "-sha256", "-days", "30", "-subj",
                       "/CN=Lumbrix Demo CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem"},
                      folder, error) &&
           runOpensslIn(QStringList{"genpkey"} + ec + QStringList{"-out", "server.key"}, folder, error) &&
           runOpensslIn({"req", "-new", "-key", "server.key", "-subj", "/CN=127.0.0.1", "-out", "server.csr"}, folder,
                      error) &&
           runOpensslIn({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "1",
                       "-sha256", "-days", "30", "-extfile", "server.ext", "-out", "server.pem"},
                      folder, error);
}

// A file that cannot be opened reads as empty text, which parses to an empty object further on; a
// missing class fixture thus ends in the "no such class" answers instead of an error here. Files
// are read at each call, so an edited fixture counts from the next request.
std::string fixtureText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

QJsonObject fixtureObject(const std::string& path) { return QJsonDocument::fromJson(QByteArray::fromStdString(fixtureText(path))).object(); }

// How long a live stream may take to write its first playlist.
constexpr int kLiveStartMs = 30000;

// ffmpeg at its own pace on a test picture and tone: H.264 and AAC in 1-s
// HLS segments, the playlist rolling over the last four, written whole.
std::vector<std::string> liveStreamArgs(const std::string& folder) {
    // The first entry is the program's own name, as the path to run is given apart from the
    // arguments. "-re" holds ffmpeg to real time, and with no "-t" it runs until stopped. One key
    // frame per 15 frames at 15 frames a second lets each segment be cut at one second.
    return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re",
            "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
            "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p",
            "-g", "15", "-keyint_min", "15", "-sc_threshold", "0",
            "-c:a", "aac", "-b:a", "64k",
            "-f", "hls", "-hls_time", "1", "-hls_list_size", "4", "-hls_flags", "delete_segments+temp_file",
            "-hls_segment_filename", folder + "/seg-%05d.ts", folder + "/index.m3u8"};
}

}  // namespace

// The state behind the provider and the handlers that use it. pagesLock guards the members from
// "stopping" to "operatorAddress"; the fixture path, error text, port number and live streams are
// used without it. Handlers keep a pointer to this object, so it must stay at one address while a
// server can call them.
struct LumbrixProvider::Impl {
    std::string fixturesDir;
    // Holds the keys and certificates of the current run. It is null after stop(), and the
    // certificate path getters then return empty strings.
    std::unique_ptr<QTemporaryDir> certDir;
    SchoolServer primary{""};
    SchoolServer secondary{""};
    SchoolServer media{""};
    // One set of scripts is attached to the three servers, so a fault is set in one place
    // whichever host is to show it.
    std::shared_ptr<FaultScripts> faults = std::make_shared<FaultScripts>();
    std::string error;
    int pagePort = -1;

    // Mutable because const handlers, such as those that fill in the RTMP address, must lock it
    // too.
    mutable std::mutex pagesLock;
    std::condition_variable pagesChanged;
    bool stopping = false;
    // Messages waiting per token, oldest first. They stay here until a poll of the current page
    // load takes them or clearPages() drops them.
    std::map<std::string, std::deque<QJsonObject>> outbox;
    // Loads of each token's page: a poll of an earlier load (its page gone,
    // its request still held here) leaves the messages to the page now.
    std::map<std::string, std::uint64_t> pageLoads;
    std::map<std::string, std::vector<std::string>> calls;
    std::set<std::string> wrongVerification;
    std::string rtmpAddress;
    std::string operatorAddress;

    // A stream is put in the map only once its playlist exists, so an entry there has an address
    // to play.
    struct LiveStream {
        pid_t pid = -1;
        std::string address;
    };
    // Only the caller's thread starts and stops live streams.
    std::map<std::string, LiveStream> liveStreams;
    std::unique_ptr<QTemporaryDir> liveDir;

    std::string startLive(const std::string& name);
    void stopLive();

    // Takes pagesLock itself, so a caller must not hold it. Polls of different tokens wait on the
    // same condition, so all are woken: waking a single one could pick a poll that this message
    // does not concern.
    void queueMessage(const std::string& token, const QJsonObject& message) {
        std::lock_guard guard(pagesLock);
        outbox[token].push_back(message);
        pagesChanged.notify_all();
    }

    // A class fixture with its media host and the test's RTMP address in place.
    QJsonObject classFixture(const std::string& token) const {
        std::string text = fixtureText(fixture("classes/" + token + ".json"));
        std::string rtmp;
        {
            // The address is copied and the lock given back before the parsing. As it is taken
            // here, this method must not be called with pagesLock held.
            std::lock_guard guard(pagesLock);
            rtmp = rtmpAddress;
        }
        text = replaceAll(text, "{{media}}", "http://127.0.0.1:" + std::to_string(media.port()));
        text = replaceAll(text, "{{page}}", "https://127.0.0.1:" + std::to_string(primary.port()));
        text = replaceAll(text, "{{rtmp}}", rtmp);
        return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    }

    void queueClassMessages(const std::string& token) {
        const QJsonObject classFile = classFixture(token);
        for (const QJsonValue& item : classFile.value("messages").toArray()) {
            const QJsonObject entry = item.toObject();
            const QJsonValue message = entry.value("message");
            // The fragment travels as JSON text within a string, not as a nested object: a message
            // {"a":1} is queued as the seven characters {"a":1}. A message that is missing or not
            // an object becomes "{}".
            QJsonObject queued{{"method", entry.value("method")},
                               {"fragment", QString::fromUtf8(QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact))}};
            // A message the page sends later, from a timer of its own.
            if (entry.contains("after"))
                queued.insert("after", entry.value("after"));
            // The lock is taken anew for each message, so a poll may get the first few and the
            // next poll the rest; the order stays the same.
            queueMessage(token, queued);
        }
    }

    Reply messagesFor(const RecordedRequest& r) {
        // Answers a page's poll. It remembers which load of the page is current, then waits for a
        // message, a newer load or stop(), for at most kPollWait. When time runs out with nothing
        // queued the answer is an empty array, and the page asks again.
        const std::string token = r.queryValue("access_token");
        QJsonArray batch;
        std::unique_lock guard(pagesLock);
        const std::uint64_t load = pageLoads[token];
        pagesChanged.wait_for(guard, kPollWait,
                              [&] { return stopping || !outbox[token].empty() || pageLoads[token] != load; });
        // Checked before the messages are touched. If a poll began at load 1 and the page was
        // loaded again meanwhile, the count is 2: the old poll returns nothing and the queue is
        // left for the new page.
        if (pageLoads[token] != load)
            return Reply::json(200, "[]");
        for (const QJsonObject& message : outbox[token])
            batch.append(message);
        // Emptied under the same lock as the copying above, so no message can slip in between and
        // be lost, and none is handed out twice.
        outbox[token].clear();
        return Reply::json(200, QJsonDocument(batch).toJson(QJsonDocument::Compact).toStdString());
    }

    Reply recordCall(const RecordedRequest& r) {
        std::lock_guard guard(pagesLock);
        // The body is kept as it came, unparsed, in order of arrival, for pageCalls() to return.
        calls[r.queryValue("access_token")].push_back(r.body);
        return Reply::json(200, "{}");
    }

    std::string fixture(const std::string& name) const { return fixturesDir + "/" + name; }

    // Builds the room page for a token and starts its message flow. The token is checked first, as
    // it goes into both the HTML and a fixture path; one that is not plain gets a 403 answer and
    // changes no state.
    Reply page(const RecordedRequest& r) {
        const std::string token = r.queryValue("access_token");
        if (!plainToken(token))
            return Reply::json(403, compactJson({{"code", 403}, {"msg", "invalid access token"}}));
        bool wrong = false;
        {
            // The wrong-code flag is read once per load, so setVerificationWrong() has effect from
            // the next load and a page already served keeps the code it got.
            std::lock_guard guard(pagesLock);
            wrong = wrongVerification.count(token) > 0;
            ++pageLoads[token];
        }
        // Wakes polls still held for an earlier load. The count was raised before the class
        // messages are queued below; the other way round, an old poll could take messages meant
        // for this page.
        pagesChanged.notify_all();
        Reply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = replaceAll(fixtureText(fixture("room.html")), "{{token}}", token);
        reply.body = replaceAll(reply.body, "{{verification}}", wrong ? "000000000000000" : verificationCode());
        reply.body = replaceAll(reply.body, "{{pageData}}", classFixture(token).contains("pageData") ? "true" : "false");
        // Queued before the page is returned, so its first poll finds them waiting. A reload
        // queues the class messages again, behind any that are still undelivered.
        queueClassMessages(token);
        return reply;
    }

    // Looks the access key up in keys.json, which maps each key to a token string. Refusals are
    // told by "code" in the body, 2 for another "act" and 1 for an unknown key, where a missing
    // key gives a value that is not a string.
    Reply accessToken(const RecordedRequest& r) const {
        if (r.formValue("act") != "getAccessToken")
            return Reply::json(200, compactJson({{"code", 2}, {"msg", "unknown act"}}));
        const QJsonObject keys = fixtureObject(fixture("keys.json"));
        const QJsonValue token = keys.value(QString::fromStdString(r.formValue("accessAuth")));
        if (!token.isString())
            return Reply::json(200, compactJson({{"code", 1}, {"msg", "invalid access key"}}));
        return Reply::json(200, compactJson({{"code", 0}, {"data", QJsonObject{{"access_token", token}}}}));
    }

    // Both page hosts get the same routes, bound to the same Impl, so a page loaded from one host
    // may poll or report through the other and still meet its own queue.
    void installRoutes(SchoolServer& server) {
        auto pageHandler = [this](const RecordedRequest& r) { return page(r); };
        server.setHandler("GET", "/room.php", pageHandler);
        server.setHandler("GET", "/playback.php", pageHandler);
        server.setHandler("GET", "/room.js", [this](const RecordedRequest&) {
            Reply reply;
            reply.contentType = "application/javascript; charset=utf-8";
            reply.body = fixtureText(fixture("room.js"));
            return reply;
        });
        server.setHandler("GET", "/page-messages", [this](const RecordedRequest& r) { return messagesFor(r); });
        server.setHandler("POST", "/page-calls", [this](const RecordedRequest& r) { return recordCall(r); });
        server.setHandler("POST", "/apps/access.php", [this](const RecordedRequest& r) { return accessToken(r); });
        const auto ok = [](const RecordedRequest&) { return Reply::json(200, compactJson({{"code", 0}})); };
        server.setHandler("POST", "/app/logger.php", ok);
        server.setHandler("*", "/stats/play.html", ok);
        installPageDataRoutes(server);
        installCommandRoutes(server);
        installNetworkRoutes(server);
        FaultScripts::attach(faults, server);
    }

    // The page's own data, which a download keeps as page files: the class
    // description listing them, the questions as a JSONP script, the
    // thumbnail and the notes the page reads by XHR. Each answers only for a
    // class whose fixture has them ("description", "pageData"; thumbnails are
    // the files of "thumbs/").
    static Reply notFound() { return Reply::json(404, compactJson({{"code", 404}, {"msg", "no such class"}})); }

    Reply description(const RecordedRequest& r) const {
        const std::string token = r.queryValue("access_token");
        // A token that is not plain is treated like a class without a description: both get code 1
        // in the body, where the other page data routes answer 404.
        const QJsonObject classFile = plainToken(token) ? classFixture(token) : QJsonObject();
        if (!classFile.contains("description"))
            return Reply::json(200, compactJson({{"code", 1}, {"msg", "no such recorded class"}}));
        return Reply::json(200, QJsonDocument(classFile.value("description").toObject()).toJson(QJsonDocument::Compact).toStdString());
    }

    // An empty object stands for a bad token, a missing fixture and a class without page data
    // alike, so callers need a single test for their 404.
    QJsonObject pageData(const RecordedRequest& r) const {
        const std::string token = r.queryValue("access_token");
        return plainToken(token) ? classFixture(token).value("pageData").toObject() : QJsonObject();
    }

    Reply questions(const RecordedRequest& r) const {
        const QJsonObject data = pageData(r);
        const std::string callback = r.queryValue("callback");
        // The callback name is copied into the script as code, so it must be a simple identifier
        // of at most 64 characters: "cb1" passes, "a.b" and "1cb" get the 404.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
        if (data.isEmpty() || !name.match(QString::fromStdString(callback)).hasMatch())
            return notFound();
        Reply reply;
        reply.contentType = "application/javascript; charset=utf-8";
        // Questions that are missing or not an array become an empty one: callback "cb" then gives
        // "cb([]);".
        reply.body = callback + "(" + QJsonDocument(data.value("questions").toArray()).toJson(QJsonDocument::Compact).toStdString() + ");";
        return reply;
    }

    Reply notes(const RecordedRequest& r) const {
        const QJsonObject data = pageData(r);
        if (data.isEmpty())
            return notFound();
        return Reply::json(200, QJsonDocument(data.value("notes").toObject()).toJson(QJsonDocument::Compact).toStdString());
    }

    // The class's own messages (its sections, chapters, chat...), which a
    // page with page data reads by XHR and sends on, in their order.
    Reply messages(const RecordedRequest& r) const {
        // Entries have the same "method" and "fragment" shape as the polled messages, without
        // "after". They are read from the fixture and not from the outbox, so asking twice gives
        // the same batch twice.
        const QJsonObject data = pageData(r);
        if (data.isEmpty())
            return notFound();
        QJsonArray batch;
        for (const QJsonValue& item : data.value("messages").toArray()) {
            const QJsonObject entry = item.toObject();
            batch.append(QJsonObject{
                {"method", entry.value("method")},
                {"fragment", QString::fromUtf8(QJsonDocument(entry.value("message").toObject()).toJson(QJsonDocument::Compact))}});
        }
        return Reply::json(200, QJsonDocument(batch).toJson(QJsonDocument::Compact).toStdString());
    }

    void installPageDataRoutes(SchoolServer& server) {
        server.setHandler("GET", "/live/messages.php", [this](const RecordedRequest& r) { return messages(r); });
        server.setHandler("*", "/live/preLoad.php", [this](const RecordedRequest& r) { return description(r); });
        server.setHandler("GET", "/live/questions.php", [this](const RecordedRequest& r) { return questions(r); });
        server.setHandler("GET", "/live/notes.php", [this](const RecordedRequest& r) { return notes(r); });
        // The thumbnails ("<class>_s.jpg"), one route per file.
        const QString thumbs = QString::fromStdString(fixture("thumbs"));
        // The folder is listed when the routes are installed, so a thumbnail added later has no
        // route, while the bytes of a listed one are read at each request. The path is captured by
        // value because the loop variable is gone when the handler runs.
        for (const QString& name : QDir(thumbs).entryList({"*_s.jpg"}, QDir::Files)) {
            const std::string path = (thumbs + "/" + name).toStdString();
            server.setHandler("GET", "/thumbs/" + name.toStdString(), [path](const RecordedRequest&) {
                Reply reply;
                reply.contentType = "image/jpeg";
                reply.body = fixtureText(path);
                return reply;
            });
        }
    }

    // The signed command API: "sdk.php" takes form fields "params" (JSON),
    // "timestamp", "cmd", "format" and "APP_ID" or "access_token", signed by
    // "sign": lower-case MD5 of the other fields sorted by name, each name
    // followed by its value, then the app's secret (apps.json) or the token.
    static Reply commandError(int code, const char* message) {
        return Reply::json(200, compactJson({{"code", code}, {"msg", message}}));
    }

    // APP_ID decides when both fields are sent. An app without a secret string in apps.json gives
    // no key, which command() answers with 401.
    std::optional<std::string> signKeyOf(const RecordedRequest& r) const {
        if (const std::string app = r.formValue("APP_ID"); !app.empty()) {
            const QJsonValue secret = fixtureObject(fixture("apps.json")).value(QString::fromStdString(app));
            return secret.isString() ? std::optional(secret.toString().toStdString()) : std::nullopt;
        }
        return r.formValue("access_token");
    }

    // The map sorts by byte value, so capitals come before small letters. APP_ID=a1,
    // cmd=user.access, format=json, params={} and timestamp=7 with the secret "s" are hashed as
    // "APP_IDa1cmduser.accessformatjsonparams{}timestamp7s". The "sign" field is left out, as it
    // cannot cover itself.
    static std::string signOf(const RecordedRequest& r, const std::string& key) {
        std::map<std::string, std::string> sorted;
        for (const auto& [name, value] : r.form)
            if (name != "sign")
                sorted[name] = value;
        std::string text;
        for (const auto& [name, value] : sorted)
            text += name + value;
        text += key;
        return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
    }

    // The checks run in a fixed order: key, signature, plain fields, parameters, command name. A
    // request with several faults is answered for the first, so a badly signed one gets 403
    // whatever its "cmd" says.
    Reply command(const RecordedRequest& r) const {
        const std::optional<std::string> key = signKeyOf(r);
        if (!key)
            return commandError(401, "unknown app");
        if (r.formValue("sign") != signOf(r, *key))
            return commandError(403, "bad sign");
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
        if (!digits.match(QString::fromStdString(r.formValue("timestamp"))).hasMatch() || r.formValue("format") != "json")
            return commandError(400, "bad request fields");
        const QJsonDocument params = QJsonDocument::fromJson(QByteArray::fromStdString(r.formValue("params")));
        if (!params.isObject())
            return commandError(400, "params is not a JSON object");
        const std::string cmd = r.formValue("cmd");
        if (cmd == "sdk.config")
            return Reply::json(200, compactJson({{"code", 0}, {"data", QJsonObject{{"chat", QJsonObject{{"enable", 1}}}}}}));
        if (cmd == "user.access")
            return userAccess(params.object());
        if (cmd == "letv.urls")
            return letvUrls(params.object());
        return commandError(404, "unknown cmd");
    }

    // A role gets the token of the class its "roomid" names (a plain name).
    static Reply userAccess(const QJsonObject& role) {
        const std::string room = role.value("roomid").toString().toStdString();
        if (!plainToken(room))
            return commandError(1, "no such room");
        return Reply::json(200, compactJson({{"code", 0}, {"data", QJsonObject{{"access_token", QString::fromStdString(room)}}}}));
    }

    // A class on the outside video cloud plays from the provider's own media
    // folder ("letv/<uu>_<vu>.mp4", a mirror beside it); "uu" "none" has none.
    Reply letvUrls(const QJsonObject& ids) const {
        const std::string uu = ids.value("uu").toString().toStdString();
        const std::string vu = ids.value("vu").toString().toStdString();
        if (!plainToken(uu) || !plainToken(vu))
            return commandError(1, "no such video");
        QJsonArray urls;
        if (uu != "none") {
            const std::string name = "letv/" + uu + "_" + vu + ".mp4";
            const std::string base = "http://127.0.0.1:" + std::to_string(media.port());
            urls = {QString::fromStdString(base + "/media/" + name), QString::fromStdString(base + "/mirror/" + name)};
        }
        return Reply::json(200, compactJson({{"code", 0}, {"data", urls}}));
    }

    void installCommandRoutes(SchoolServer& server) {
        server.setHandler("POST", "/sdk.php", [this](const RecordedRequest& r) { return command(r); });
    }

    // The live network page: "act" "list" answers the lines of the class's
    // RTMP stream (the test's RTMP address, else the "pullUrl" when it is an
    // rtmp address), "act" "get" the operator's address for a line's key.
    // A line's operator address is "rtmp://<operator>/<host>/<app>/<path>".
    QJsonArray networkLines(const std::string& pullUrl) const {
        std::string rtmp;
        {
            std::lock_guard guard(pagesLock);
            rtmp = rtmpAddress;
        }
        const QUrl url(QString::fromStdString(rtmp.empty() ? pullUrl : rtmp));
        const QString path = url.path().mid(1);
        const qsizetype slash = path.indexOf('/');
        // A slash position of -1 means there is no stream path and 0 an empty app name; neither
        // makes a line, and network() turns the empty list into an error.
        if (url.scheme() != "rtmp" || url.host().isEmpty() || slash <= 0)
            return {};
        // QUrl gives port -1 when the address names none, and the host then stands alone.
        const QString hostPort = url.port() > 0 ? QString("%1:%2").arg(url.host()).arg(url.port()) : url.host();
        const QJsonObject stream{{"hosts", QJsonObject{{"rtmp", hostPort}}}, {"domain", ""}, {"app", path.left(slash)},
                                 {"path", path.mid(slash + 1)}, {"query", url.query()}};
        QJsonArray lines;
        // The lines differ in name and key but share one stream. The keys must match the "type"
        // values that network() accepts for "get", or a listed line could not be resolved.
        for (const auto& [name, key] : std::vector<std::pair<QString, QString>>{{QStringLiteral("电信"), "telecom"},
                                                                               {QStringLiteral("联通"), "unicom"}})
            lines.append(QJsonObject{{"name", name}, {"key", key}, {"sourceName", "lbdemo-" + key},
                                     {"host", QString::fromStdString(kOperatorApp)}, {"stream", stream}});
        return lines;
    }

    Reply network(const RecordedRequest& r) const {
        if (r.queryValue("access_token").empty())
            return commandError(401, "no access token");
        const std::string act = r.queryValue("act");
        if (act == "list") {
            const QJsonArray lines = networkLines(r.queryValue("pullUrl"));
            if (lines.isEmpty())
                return commandError(1, "no lines for this stream");
            return Reply::json(200, compactJson({{"code", 0}, {"data", lines}}));
        }
        if (act == "get") {
            std::string address;
            {
                std::lock_guard guard(pagesLock);
                address = operatorAddress;
            }
            const std::string type = r.queryValue("type");
            if (address.empty() || (type != "telecom" && type != "unicom"))
                return commandError(1, "no such operator");
            return Reply::json(200, compactJson({{"code", 0}, {"data", QJsonArray{QString::fromStdString(address)}}}));
        }
        return commandError(2, "unknown act");
    }

    void installNetworkRoutes(SchoolServer& server) {
        server.setHandler("GET", "/live/network.php", [this](const RecordedRequest& r) { return network(r); });
    }

    // Opens both page hosts on the same port number and returns it, or -1 with the error set. Port
    // 0 lets the first host take a free port, which the second must then get on its own address.
    int startPageHosts(int port) {
        for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
            const int got = primary.start(port, "127.0.0.1");
            if (got < 0) {
                error = primary.lastError();
                return -1;
            }
            if (secondary.start(got, "127.0.0.2") == got)
                return got;
            // The first host gives its port up before the next try, which starts it again and may
            // get another number.
            primary.stop();
            if (port != 0)
                break;  // a fixed port must be free on both hosts
        }
        error = "no port free on both 127.0.0.1 and 127.0.0.2";
        return -1;
    }
};

// Starts ffmpeg for a named stream and returns its playlist address once there is something to
// play, or an empty string with the error set. A name that is already in the map gets its existing
// address and no second process. The media host must be started first, as the address contains its
// port.
std::string LumbrixProvider::Impl::startLive(const std::string& name) {
    if (!plainToken(name)) {
        error = "not a live stream name: " + name;
        return {};
    }
    if (const auto running = liveStreams.find(name); running != liveStreams.end())
        return running->second.address;
    if (media.port() < 0) {
        error = "the provider is not started";
        return {};
    }
    // Made with the first stream and shared by later ones, each in a subfolder of its own, so
    // "/live/" is mapped to a folder once until stopLive().
    if (!liveDir) {
        liveDir = std::make_unique<QTemporaryDir>();
        if (!liveDir->isValid()) {
            error = "no folder for live streams";
            liveDir.reset();
            return {};
        }
        media.setFolder("/live/", liveDir->path().toStdString());
    }
    const std::string folder = liveDir->filePath(QString::fromStdString(name)).toStdString();
    // The log lies beside the stream's folder, outside the playlist and segments. Stream names
    // cannot contain a dot, so "cam.log" cannot clash with another stream's folder.
    const std::string log = folder + ".log";
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error = "cannot make " + folder;
        return {};
    }
    LiveStream stream;
    stream.pid = hvtest::SpawnPeerProcess("/usr/bin/ffmpeg", liveStreamArgs(folder), log, true);
    const std::string playlist = folder + "/index.m3u8";
    // waitpid with WNOHANG returns 0 while the process runs. Any other result means it has ended
    // or is no child to wait for, and the pid is dropped because the system may give a reaped
    // number to another process.
    const auto exited = [&] {
        if (stream.pid > 0 && waitpid(stream.pid, nullptr, WNOHANG) != 0)
            stream.pid = -1;  // reaped: nothing left to stop
        return stream.pid <= 0;
    };
    const auto hasPlaylist = [&] { return QFileInfo::exists(QString::fromStdString(playlist)); };
    // An early exit ends the wait too, so a failing ffmpeg is reported at once and not after the
    // full 30 seconds.
    hvtest::WaitFor([&] { return hasPlaylist() || exited(); }, kLiveStartMs, 20);
    // Both conditions are tested again, as the wait also ends on a timeout or an exit, and ffmpeg
    // may have written a playlist and then died.
    const bool written = !exited() && hasPlaylist();
    if (!written) {
        hvtest::StopPeerProcess(stream.pid, SIGTERM, true);
        error = "the live stream " + name + " did not start: " + hvtest::ReadWholeFile(log);
        return {};
    }
    stream.address = "http://127.0.0.1:" + std::to_string(media.port()) + "/live/" + name + "/index.m3u8";
    liveStreams[name] = stream;
    return stream.address;
}

void LumbrixProvider::Impl::stopLive() {
    // The processes are stopped before the folder goes, since they write into it; resetting
    // liveDir deletes it with the segments and logs. The next startLive() makes a new one.
    for (auto& [name, stream] : liveStreams)
        hvtest::StopPeerProcess(stream.pid, SIGTERM, true);
    liveStreams.clear();
    media.setFolder("/live/", "");
    liveDir.reset();
}

std::string LumbrixProvider::defaultFixturesDir() { return SchoolServer::defaultFixturesDir() + "/lumbrix"; }

// Routes are installed once here and not by start(), so the provider can be stopped and started
// again. The media host gets only the fault scripts now; its folders and moved addresses are set
// later.
LumbrixProvider::LumbrixProvider(std::string fixturesDir) : impl_(std::make_unique<Impl>()) {
    impl_->fixturesDir = std::move(fixturesDir);
    impl_->installRoutes(impl_->primary);
    impl_->installRoutes(impl_->secondary);
    FaultScripts::attach(impl_->faults, impl_->media);
}

// The servers are stopped while Impl still exists, as their handlers use it.
LumbrixProvider::~LumbrixProvider() { stop(); }

// Returns the page port, or -1 with the reason in lastError(). A running provider is stopped
// first, so a restart gives new certificates, a new media port and, with pagePort 0, possibly a
// new page port: addresses and settings read earlier must be read again.
int LumbrixProvider::start(int pagePort) {
    stop();
    Impl& d = *impl_;
    d.error.clear();
    d.certDir = std::make_unique<QTemporaryDir>();
    if (!d.certDir->isValid() || !makePageHostCertificates(d.certDir->path(), d.error))
        return -1;
    const std::string cert = serverCertificateFile();
    const std::string key = serverKeyFile();
    d.primary.useTls(cert, key);
    d.secondary.useTls(cert, key);
    {
        // Cleared before the hosts open: with the flag still set from stop(), each poll would
        // return at once and the page would ask without pause.
        std::lock_guard guard(d.pagesLock);
        d.stopping = false;
    }
    d.pagePort = d.startPageHosts(pagePort);
    if (d.pagePort < 0)
        return -1;
    if (d.media.start(0, "127.0.0.1") < 0) {
        // The reason is saved first; stop() then closes the page hosts that are already open and
        // leaves the error text as it is.
        d.error = d.media.lastError();
        stop();
        return -1;
    }
    return d.pagePort;
}

// Can be called on a provider that is not running, as start() and the destructor do. The flag is
// set first so that waiting polls answer now and do not sit out kPollWait while the servers are
// being stopped.
void LumbrixProvider::stop() {
    {
        std::lock_guard guard(impl_->pagesLock);
        impl_->stopping = true;
        impl_->pagesChanged.notify_all();
    }
    impl_->stopLive();
    impl_->primary.stop();
    impl_->secondary.stop();
    impl_->media.stop();
    impl_->pagePort = -1;
    // Its keys go with it: a provider kept for a whole program is never destroyed.
    impl_->certDir.reset();
}

std::string LumbrixProvider::lastError() const { return impl_->error; }
int LumbrixProvider::pagePort() const { return impl_->pagePort; }
int LumbrixProvider::mediaPort() const { return impl_->media.port(); }
// The host strings contain the page port, so they are usable only after a successful start();
// before that the port is -1.
std::string LumbrixProvider::primaryHost() const { return "127.0.0.1:" + std::to_string(pagePort()); }
std::string LumbrixProvider::secondaryHost() const { return "127.0.0.2:" + std::to_string(pagePort()); }
std::string LumbrixProvider::caFile() const {
    return impl_->certDir ? impl_->certDir->filePath("ca.pem").toStdString() : std::string();
}

std::string LumbrixProvider::serverCertificateFile() const {
    return impl_->certDir ? impl_->certDir->filePath("server.pem").toStdString() : std::string();
}

std::string LumbrixProvider::serverKeyFile() const {
    return impl_->certDir ? impl_->certDir->filePath("server.key").toStdString() : std::string();
}

// Gives a client the settings to reach this provider and accept its CA. The ports and the CA path
// belong to the current run, so it must be called after start() and again after a restart.
std::string LumbrixProvider::appSettings() const {
    const QString primary = QString::fromStdString(primaryHost());
    return compactJson({
        {"LumbrixPageHosts", QJsonArray{primary, QString::fromStdString(secondaryHost())}},
        {"LumbrixLogHost", primary},
        {"LumbrixOpenPlatformHost", primary},
        {"LumbrixDomain", "lumbrix.test"},
        {"LumbrixPlayPageName", "d4f0c1a9b27e5a3c"},
        {"LumbrixVerificationCode", QString::fromStdString(verificationCode())},
        {"CAFiles", QJsonArray{QString::fromStdString(caFile())}},
    });
}

// The list is grouped by server, first the primary, then the secondary, then the media host. Its
// order therefore says nothing about which of two requests to different hosts came first.
std::vector<RecordedRequest> LumbrixProvider::requests() const {
    std::vector<RecordedRequest> all;
    for (const SchoolServer* server : {&impl_->primary, &impl_->secondary, &impl_->media})
        for (RecordedRequest& r : server->requests())
            all.push_back(std::move(r));
    return all;
}

// Method and path must match exactly. The host is not compared, so a request counts whether it
// went to the primary, the secondary or the media host.
std::vector<RecordedRequest> LumbrixProvider::requestsTo(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& r : requests())
        if (r.method == method && r.path == path)
            matching.push_back(std::move(r));
    return matching;
}

bool LumbrixProvider::waitForMediaRequests(const SchoolServer::LogCondition& done,
                                           std::chrono::milliseconds timeout) const {
    return impl_->media.waitForRequests(done, timeout);
}

int LumbrixProvider::heldCount() const {
    return impl_->primary.heldCount() + impl_->secondary.heldCount() + impl_->media.heldCount();
}

void LumbrixProvider::releaseHeld() {
    impl_->primary.releaseHeld();
    impl_->secondary.releaseHeld();
    impl_->media.releaseHeld();
}

void LumbrixProvider::clearRequests() {
    impl_->primary.clearRequests();
    impl_->secondary.clearRequests();
    impl_->media.clearRequests();
}

std::string LumbrixProvider::verificationCode() { return "7c1e0a94b3f25d8"; }

// Returns a copy made under the lock, so calls that arrive later do not change it. Looking up an
// unknown token gives an empty list and adds no entry.
std::vector<std::string> LumbrixProvider::pageCalls(const std::string& token) const {
    std::lock_guard guard(impl_->pagesLock);
    const auto found = impl_->calls.find(token);
    return found == impl_->calls.end() ? std::vector<std::string>() : found->second;
}

// May be called before the page is loaded; the message then waits in the outbox. The fragment is
// passed on as text without being parsed, and an empty one is sent as JSON null, not as an empty
// string.
void LumbrixProvider::sendPageMessage(const std::string& token, const std::string& method, const std::string& fragment) {
    impl_->queueMessage(token, {{"method", QString::fromStdString(method)},
                                {"fragment", fragment.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(fragment))}});
}

// Goes through the same queue as the messages, so the page gets it after those sent before. The
// entry has "navigate" in place of "method" and "fragment".
void LumbrixProvider::navigatePage(const std::string& token, const std::string& address) {
    impl_->queueMessage(token, {{"navigate", QString::fromStdString(address)}});
}

void LumbrixProvider::setVerificationWrong(const std::string& token, bool wrong) {
    std::lock_guard guard(impl_->pagesLock);
    if (wrong)
        impl_->wrongVerification.insert(token);
    else
        impl_->wrongVerification.erase(token);
}

// The load counts are kept, so a poll now waiting still belongs to its page and receives what is
// queued next. The RTMP and operator addresses stay as well.
void LumbrixProvider::clearPages() {
    std::lock_guard guard(impl_->pagesLock);
    impl_->outbox.clear();
    impl_->calls.clear();
    impl_->wrongVerification.clear();
}

std::string LumbrixProvider::mediaBase() const { return "http://127.0.0.1:" + std::to_string(mediaPort()); }

// The addresses from movedMediaAddress() and the first address of each "letv.urls" answer lead to
// this "/media/" folder.
void LumbrixProvider::setMediaFolder(const std::string& folder) { impl_->media.setFolder("/media/", folder); }

// Adds a route that redirects to the real file. The target is put together at each request and so
// follows the media port after a restart, while the returned address holds the port of the time of
// this call.
std::string LumbrixProvider::movedMediaAddress(const std::string& name) {
    const std::string moved = "/moved/media/" + name;
    impl_->media.setHandler("GET", moved, [this, name](const RecordedRequest&) {
        return redirect(mediaBase() + "/media/" + name);
    });
    return mediaBase() + moved;
}

// Overrides the "pullUrl" of a network request while it is not empty, and fills "{{rtmp}}" in
// class fixtures read from now on; messages already queued keep the old address.
void LumbrixProvider::setRtmpAddress(const std::string& address) {
    std::lock_guard guard(impl_->pagesLock);
    impl_->rtmpAddress = address;
}

void LumbrixProvider::setOperatorAddress(const std::string& hostPort) {
    std::lock_guard guard(impl_->pagesLock);
    impl_->operatorAddress = hostPort;
}

std::string LumbrixProvider::startLiveStream(const std::string& name) { return impl_->startLive(name); }

// Only looks the stream up and starts nothing; a name that was not started, or was stopped since,
// gives an empty string.
std::string LumbrixProvider::liveStreamAddress(const std::string& name) const {
    const auto found = impl_->liveStreams.find(name);
    return found == impl_->liveStreams.end() ? std::string() : found->second.address;
}

void LumbrixProvider::stopLiveStreams() { impl_->stopLive(); }

FaultScripts& LumbrixProvider::faults() { return *impl_->faults; }

// An HTML error page with status 502, as a gateway would send it, for a caller that expects JSON.
Reply LumbrixProvider::badGatewayPage() {
    Reply reply;
    reply.status = 502;
    reply.contentType = "text/html";
    reply.body = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>\n";
    return reply;
}

Reply LumbrixProvider::notJson() {
    Reply reply;
    reply.contentType = "text/plain";
    reply.body = "not json\n";
    return reply;
}

// The location is sent as given, so the caller passes a complete address, as movedMediaAddress()
// does.
Reply LumbrixProvider::redirect(const std::string& location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/plain";
    reply.headers.emplace_back("Location", location);
    return reply;
}

}  // namespace demo
