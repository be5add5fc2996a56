/*
 * Plays a cloud store in three steps tied together by a counted key: uploadUrl hands out addresses
 * carrying a new key, put stores the bytes under it, and succeed looks the key up again. The mutex
 * guards the maps and the hold state. While uploads are held, put sleeps on the condition variable
 * until a release call from another thread wakes it.
 */
#include "demo/ImCloudService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QJsonArray>

#include <algorithm>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace demo {

std::shared_ptr<ImCloudService> ImCloudService::install(SchoolServer& server, const std::string& uid) {
    auto service = std::make_shared<ImCloudService>(server, uid);
    // Each handler owns a share of the service, which keeps it alive when the caller drops the
    // returned pointer.
    server.setHandler("GET", urlPath(uid), [service](const RecordedRequest& r) { return service->uploadUrl(r); });
    server.setHandler("PUT", kPutPath, [service](const RecordedRequest& r) { return service->put(r); });
    server.setHandler("POST", succeedPath(uid), [service](const RecordedRequest& r) { return service->succeed(r); });
    return service;
}

ImCloudService::ImCloudService(const SchoolServer& server, std::string uid) : server_(server), uid_(std::move(uid)) {}

std::map<std::string, ImCloudService::StoredFile> ImCloudService::storedFiles() const {
    std::lock_guard lock(mutex_);
    return files_;
}

Reply ImCloudService::uploadUrl(const RecordedRequest& request) {
    const QString fileName = QString::fromStdString(request.queryValue("filename"));
    if (fileName.isEmpty())
        return Reply::error(400, "filename missing", 400);
    int key = 0;
    {
        // The lock covers only the counter and the name map; the first key is 1.
        std::lock_guard lock(mutex_);
        key = ++next_;
        fileNames_[std::to_string(key)] = fileName.toStdString();
    }
    const QString base = QString::fromStdString(server_.baseUrl());
    const QString keyText = QString::number(key);
    // The base address must end in a slash. Encoding keeps the name one path segment: for key 1,
    // "a/b.jpg" becomes "1-a%2Fb.jpg".
    const QString getUrl = base + QStringLiteral("im-files/") + QString::fromStdString(uid_) + QLatin1Char('/') +
                           QString::fromUtf8(QUrl::toPercentEncoding(keyText + QLatin1Char('-') + fileName));
    const QString putUrl = base + QStringLiteral("im-put?key=") + keyText;
    const QJsonArray headers{QStringLiteral("Content-Type: application/octet-stream"),
                             QStringLiteral("X-Cloud-Key: ") + keyText, QStringLiteral("X-Malformed-Line")};
    return Reply::json(200, compactJson({{QStringLiteral("getUrl"), getUrl},
                                         {QStringLiteral("putUrl"), putUrl},
                                         {QStringLiteral("headers"), headers}}));
}

Reply ImCloudService::put(const RecordedRequest& request) {
    const std::string key = request.queryValue("key");
    if (key.empty())
        return Reply::error(400, "key missing", 400);
    // Waiting needs a lock it can give up, so that release calls and other PUTs can get in
    // meanwhile.
    std::unique_lock lock(mutex_);
    if (holding_) {
        const std::string name = fileNames_[key];
        waiting_.push_back(name);
        // Bounded, so that a test that forgot its release cannot keep the
        // server from stopping.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !holding_ || released_.count(name) > 0; });
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), name));
        // Only a refusal by name, while holding is still on, drops the bytes. After
        // releaseUploads() or the timeout the upload is stored and answered 200.
        if (holding_ && released_.count(name) > 0 && !released_[name])
            return Reply::json(500, "{}");
    }
    files_[key] = StoredFile{request.body, request.headers};
    return Reply::json(200, "{}");
}

// Names released earlier stay released, so their PUTs still pass without waiting.
void ImCloudService::holdUploads() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void ImCloudService::releaseUpload(const std::string& fileName, bool accept) {
    std::lock_guard lock(mutex_);
    released_[fileName] = accept;
    // Waiters look for different names, so waking just one could wake the wrong one.
    changed_.notify_all();
}

void ImCloudService::releaseUploads() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

std::vector<std::string> ImCloudService::heldUploads() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

Reply ImCloudService::succeed(const RecordedRequest& request) const {
    // Only the key counts here: "/im-put?key=3" looks up "3", whatever the host. A failure is
    // still an HTTP 200.
    const QUrl putUrl(QString::fromStdString(request.formValue("putUrl")));
    const std::string key = QUrlQuery(putUrl).queryItemValue(QStringLiteral("key")).toStdString();
    std::lock_guard lock(mutex_);
    const bool stored = !key.empty() && files_.count(key) > 0 && !request.formValue("getUrl").empty();
    return Reply::json(200, compactJson({{QStringLiteral("result"),
                                          stored ? QStringLiteral("success") : QStringLiteral("failure")}}));
}

}  // namespace demo
