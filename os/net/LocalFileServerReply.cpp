/*
 * Builds the text of an HTTP/1.1 reply's head. replyHead() joins the reply's own fields with the
 * framing ones, sorts them by name and writes them after the status line, while bareHead() writes
 * the fixed heads that have no body. Both take the status line and the keep-alive wording from the
 * same helpers, so the two kinds of head agree. The body is not touched here; the head only
 * announces its length.
 */
#include "os/net/LocalFileServerReply.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace os::net::localfileserver {

namespace {

// A status without a case of its own reads "Internal Server Error", so a newly used status needs a
// line here.
std::string_view reasonOf(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Internal Server Error";
    }
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Names that differ only in case come neither before nor after each other, which leaves their
// order to the stable sort in replyHead().
bool nameBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return asciiLower(x) < asciiLower(y); });
}

void appendStatusLine(std::string& head, int status) {
    head += "HTTP/1.1 ";
    head += std::to_string(status);
    head += ' ';
    head += reasonOf(status);
    head += "\r\n";
}

std::string keepAliveTerms(int seconds, int max) {
    return "timeout=" + std::to_string(seconds) + ", max=" + std::to_string(max);
}

}  // namespace

OpenFile::~OpenFile() {
    if (fd >= 0)
        ::close(fd);
}

// The whole field is dropped without notice; the rest of the reply is still sent.
void addField(Reply& reply, std::string name, std::string value) {
    const auto breaksLine = [](const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; };
    if (breaksLine(name) || breaksLine(value))
        return;
    reply.fields.emplace_back(std::move(name), std::move(value));
}

std::string replyHead(const Reply& reply, bool closing, int keepAliveSeconds, int keepAliveMax) {
    using Field = std::pair<std::string_view, std::string_view>;
    // These are views into `reply` and into the locals `length`, `range` and `terms`, which must
    // therefore stay alive until the head is written.
    std::vector<Field> fields;
    fields.reserve(reply.fields.size() + 4);
    for (const auto& [name, value] : reply.fields)
        fields.emplace_back(name, value);
    const std::string length = std::to_string(reply.length);
    std::string range;
    if (reply.status == 206) {
        // The last byte is named inclusively: first 100, length 50 and total 1000 give "bytes
        // 100-149/1000".
        range = "bytes " + std::to_string(reply.first) + "-" + std::to_string(reply.first + reply.length - 1) + "/" +
                std::to_string(reply.total);
        fields.emplace_back("Content-Range", range);
    }
    const std::string terms = closing ? std::string() : keepAliveTerms(keepAliveSeconds, keepAliveMax);
    fields.emplace_back(closing ? Field("Connection", "close") : Field("Keep-Alive", terms));
    fields.emplace_back("Content-Length", length);
    if (!reply.contentType.empty())
        fields.emplace_back("Content-Type", reply.contentType);
    // Stable, so fields of the same name keep the order in which they were added.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const Field& a, const Field& b) { return nameBefore(a.first, b.first); });

    std::string head;
    head.reserve(256);
    appendStatusLine(head, reply.status);
    for (const auto& [name, value] : fields) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

std::string bareHead(int status, bool closing, int keepAliveSeconds, int keepAliveMax) {
    std::string head;
    appendStatusLine(head, status);
    // 100 is an interim answer with the real reply still to come, so it gets no fields.
    if (status != 100) {
        // The two lines swap places to keep the name order of replyHead(): Connection,
        // Content-Length, Keep-Alive.
        head += closing ? "Connection: close\r\n" : "Content-Length: 0\r\n";
        head += closing ? "Content-Length: 0\r\n" : "Keep-Alive: " + keepAliveTerms(keepAliveSeconds, keepAliveMax) + "\r\n";
    }
    head += "\r\n";
    return head;
}

}  // namespace os::net::localfileserver
