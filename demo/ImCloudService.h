#pragma once

#include "demo/SchoolServer.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// The maker's cloud for IM files of one user (routes under "/v2/"):
// - GET "/v2/file/<uid>/upload/url" ("length", "filename"): {"getUrl":
//   "<base>/im-files/<uid>/<n>-<filename>", "putUrl": "<base>/im-put?key=<n>",
//   "headers": ["Content-Type: application/octet-stream",
//   "X-Cloud-Key: <n>", a line without ": "]}; no filename: a 400 error.
// - PUT "/im-put" ("key"): keeps the bytes and headers under the key, 200.
// - POST "/v2/file/<uid>/upload/succeed" ("putUrl", "getUrl"):
//   {"result": "success"} when bytes arrived for that putUrl, else
//   {"result": "failure"}.
// Uploads can be held (holdUploads): each PUT then waits until it is
// released by the name of its file, so that tests let uploads end in an
// order of their choosing, or refuse one.
class ImCloudService {
public:
    static constexpr const char* kPutPath = "/im-put";

    // Answers the routes for user `uid` on `server` from now on.
    static std::shared_ptr<ImCloudService> install(SchoolServer& server, const std::string& uid);

    ImCloudService(const SchoolServer& server, std::string uid);

    static std::string urlPath(const std::string& uid) { return "/v2/file/" + uid + "/upload/url"; }
    static std::string succeedPath(const std::string& uid) { return "/v2/file/" + uid + "/upload/succeed"; }

    struct StoredFile {
        std::string bytes;
        NameValueList headers;
    };
    // The PUTs received, by key.
    std::map<std::string, StoredFile> storedFiles() const;

    // From now on each PUT waits until releaseUpload() names its file (the
    // "filename" its addresses were asked for) or releaseUploads() runs.
    void holdUploads();
    // Lets the PUT of `fileName`, held now or later, answer: 200 when
    // `accept`, else 500 (the bytes are not kept).
    void releaseUpload(const std::string& fileName, bool accept = true);
    // Lets every PUT answer 200 and holds none from now on.
    void releaseUploads();
    // The file names of the PUTs waiting now.
    std::vector<std::string> heldUploads() const;

    Reply uploadUrl(const RecordedRequest& request);
    Reply put(const RecordedRequest& request);
    Reply succeed(const RecordedRequest& request) const;

private:
    const SchoolServer& server_;
    std::string uid_;
    mutable std::mutex mutex_;
    int next_ = 0;
    std::map<std::string, StoredFile> files_;
    std::map<std::string, std::string> fileNames_;  // by key
    bool holding_ = false;
    std::map<std::string, bool> released_;  // by file name: accepted
    std::vector<std::string> waiting_;
    std::condition_variable changed_;
};

}  // namespace demo
