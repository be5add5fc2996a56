#pragma once

#include <map>
#include <optional>
#include <string>

namespace demo {

// A reply read from the fixture folder.
struct FixtureReply {
    int status = 200;
    std::string contentType;
    std::string body;  // with "{{base}}" still in place
};

// The fixture folder's route table, routes.json: an object whose member
// names are "<METHOD> <path>" (the path without a query; a request matches
// whatever its query) and whose values are either a file name relative to
// the folder, or an object {"file": name, "status": n, "contentType": text}.
// The content type defaults by the file's extension. Beside routes.json,
// every "routes-<topic>.json" of the folder adds its routes (a route given
// twice is an error).
class FixtureRoutes {
public:
    // Reads the table and every file it names. An empty folder name gives an
    // empty table. On failure returns false and says why in `error`.
    bool load(const std::string& folder, std::string& error);

    std::optional<FixtureReply> find(const std::string& method, const std::string& path) const;
    size_t size() const { return routes_.size(); }

private:
    bool loadTable(const std::string& folder, const std::string& tableName, std::string& error);

    std::map<std::string, FixtureReply> routes_;  // "<METHOD> <path>"
};

std::string contentTypeForFile(const std::string& fileName);

}  // namespace demo
