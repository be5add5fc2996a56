#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demo {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string fileName;     // empty for plain form fields
    std::string contentType;  // as the part declared it
    std::string content;
};

// One request as the server received it, in arrival order in the log.
struct RecordedRequest {
    std::string method;
    std::string path;         // decoded path, without the query
    std::string rawQuery;     // the query as sent (still escaped), without "?"
    NameValueList query;      // decoded query items, in order
    NameValueList headers;    // as sent
    std::string body;         // raw body (empty for multipart, see parts)
    NameValueList form;       // decoded items of a form-encoded body
    std::vector<RecordedPart> parts;  // multipart/form-data parts
    int remotePort = 0;       // the client's port: one per connection

    // Case-insensitive; empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // First value of the item; empty when absent.
    std::string queryValue(const std::string& name) const;
    // The item as a whole non-negative number; `fallback` when absent or not one.
    int queryCount(const std::string& name, int fallback) const;
    std::string formValue(const std::string& name) const;
    const RecordedPart* part(const std::string& name) const;
};

// "a=1&b=%20x" -> {{"a","1"},{"b"," x"}}; "+" reads as a space, an item
// without "=" has an empty value.
NameValueList parseUrlEncoded(const std::string& text);
std::string percentDecode(const std::string& text, bool plusAsSpace);

}  // namespace demo
