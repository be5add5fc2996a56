/*
 * Loads route tables from a folder of JSON files and answers lookups from memory. load() reads
 * "routes.json" and then the "routes-*.json" tables through loadTable(), which also reads every
 * named fixture whole, so find() never touches the disk and later edits to a fixture need another
 * load(). The first problem stops loading with a message in `error`, while routes stored before it
 * stay in routes_.
 */
#include "demo/FixtureRoutes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace demo {

namespace {

bool readFile(const std::string& path, std::string& out) {
    // Binary mode keeps images and archives byte for byte on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file sets the fail bit on `ss`, not on `in`; the result is then an empty string and
    // still true.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a short `s`.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool validRouteKey(const std::string& key) {
    size_t space = key.find(' ');
    // In "GET /a" the first space is at 3 and key[4] is '/'. Two spaces, a missing method or a
    // query all fail; the method's spelling is not checked.
    return space != std::string::npos && space > 0 && space + 1 < key.size() && key[space + 1] == '/' &&
           key.find('?') == std::string::npos;
}

}  // namespace

// The match is case-sensitive, so "a.PNG" gets the generic binary type.
std::string contentTypeForFile(const std::string& fileName) {
    if (endsWith(fileName, ".json")) return "application/json; charset=utf-8";
    if (endsWith(fileName, ".html")) return "text/html; charset=utf-8";
    if (endsWith(fileName, ".txt")) return "text/plain; charset=utf-8";
    if (endsWith(fileName, ".png")) return "image/png";
    if (endsWith(fileName, ".jpg") || endsWith(fileName, ".jpeg")) return "image/jpeg";
    if (endsWith(fileName, ".m3u8")) return "application/vnd.apple.mpegurl";
    if (endsWith(fileName, ".zip")) return "application/zip";
    return "application/octet-stream";
}

bool FixtureRoutes::load(const std::string& folder, std::string& error) {
    routes_.clear();
    if (folder.empty()) return true;
    if (!loadTable(folder, "routes.json", error)) return false;
    // Further tables, one per topic, so that fixtures of separate topics
    // never share one file: "routes-<topic>.json".
    std::vector<std::string> extra;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // rfind() from position 0 tests only the prefix. "routes.json" lacks the hyphen, so it is
        // not loaded twice.
        if (name.rfind("routes-", 0) == 0 && endsWith(name, ".json")) extra.push_back(name);
    }
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified; sorting makes it repeatable which of two clashing tables is
    // reported.
    std::sort(extra.begin(), extra.end());
    for (const std::string& name : extra)
        if (!loadTable(folder, name, error)) return false;
    return true;
}

bool FixtureRoutes::loadTable(const std::string& folder, const std::string& tableName, std::string& error) {
    std::string tableText;
    const std::string tablePath = folder + "/" + tableName;
    if (!readFile(tablePath, tableText)) {
        error = "cannot read " + tablePath;
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(tableText), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = tablePath + ": " + parseError.errorString().toStdString() + " at offset " +
                std::to_string(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        error = tablePath + ": not a JSON object";
        return false;
    }
    const QJsonObject table = document.object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const std::string key = it.key().toStdString();
        const QJsonValue spec = it.value();
        if (!validRouteKey(key)) {
            error = tablePath + ": route \"" + key + "\" is not \"<METHOD> /path\" without a query";
            return false;
        }
        // This catches a clash between tables, since a QJsonObject holds each key only once.
        if (routes_.count(key)) {
            error = tablePath + ": route \"" + key + "\" is already given by another table";
            return false;
        }
        FixtureReply reply;
        std::string file;
        // A route is either a plain file name or an object with "file" and optional "status" and
        // "contentType". An optional value of the wrong type is ignored and the default stays.
        if (spec.isString()) {
            file = spec.toString().toStdString();
        } else if (spec.isObject() && spec["file"].isString()) {
            file = spec["file"].toString().toStdString();
            if (const QJsonValue status = spec["status"]; status.isDouble()) reply.status = int(status.toDouble());
            if (const QJsonValue type = spec["contentType"]; type.isString())
                reply.contentType = type.toString().toStdString();
        } else {
            error = tablePath + ": route \"" + key + "\" names no file";
            return false;
        }
        // The ".." test is a plain substring search, so a name like "a..b.json" is refused too.
        if (file.find("..") != std::string::npos || file.empty() || file[0] == '/') {
            error = tablePath + ": route \"" + key + "\" names a file outside the folder";
            return false;
        }
        if (!readFile(folder + "/" + file, reply.body)) {
            error = "cannot read fixture " + folder + "/" + file + " of route \"" + key + "\"";
            return false;
        }
        // An explicit type wins over the one from the extension; an empty one counts as not given.
        if (reply.contentType.empty()) reply.contentType = contentTypeForFile(file);
        routes_[key] = std::move(reply);
    }
    return true;
}

std::optional<FixtureReply> FixtureRoutes::find(const std::string& method, const std::string& path) const {
    // The key is rebuilt just as the tables spell it, so `path` must come without its query. The
    // caller gets its own copy of the reply.
    auto it = routes_.find(method + " " + path);
    if (it == routes_.end()) return std::nullopt;
    return it->second;
}

}  // namespace demo
