/*
 * Builds the reply to a GET of a file already in memory, whole or as one byte range.
 * fileValidators() makes the entity tag and date from size and time; fileReply() sends them with
 * each reply and compares If-Range with them. It then lets parseRange() choose between 200, 206
 * and 416. No state is kept, so the caller must pass validators that belong to the content.
 */
#include "demo/ByteRanges.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace demo {

namespace {

// Both ends are included, so the length is last - first + 1 and an empty range can't be expressed.
struct ByteRange {
    size_t first = 0;
    size_t last = 0;  // inclusive
};

// At most 19 digits: the largest such number, just under 10^19, fits in 64 unsigned bits, so
// stoull() can't throw.
std::optional<unsigned long long> number(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
        return std::nullopt;
    return std::stoull(text);
}

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" against `size`; none for
// anything else (several ranges included: they are served whole).
enum class RangeOutcome { Whole, Partial, Unsatisfiable };
// Fills `range` for use only when it returns Partial. Whole means the header is ignored, not that
// it is an error.
RangeOutcome parseRange(const std::string& header, size_t size, ByteRange& range) {
    const std::string unit = "bytes=";
    if (header.rfind(unit, 0) != 0) return RangeOutcome::Whole;
    const std::string spec = header.substr(unit.size());
    const size_t dash = spec.find('-');
    if (dash == std::string::npos || spec.find(',') != std::string::npos) return RangeOutcome::Whole;
    const auto first = number(spec.substr(0, dash));
    const auto last = number(spec.substr(dash + 1));
    if (!first && !last) return RangeOutcome::Whole;
    if (!first) {  // the last n bytes
        if (*last == 0) return RangeOutcome::Unsatisfiable;
        // For 1000 bytes, "bytes=-200" gives 800 to 999; "bytes=-5000" asks for more than there is
        // and starts at 0.
        range.first = *last >= size ? 0 : size - size_t(*last);
        range.last = size - 1;
        // With size 0 the subtraction above wraps around, so this outcome keeps the range from
        // being used.
        return size == 0 ? RangeOutcome::Unsatisfiable : RangeOutcome::Partial;
    }
    if (*first >= size) return RangeOutcome::Unsatisfiable;
    if (last && *last < *first) return RangeOutcome::Whole;
    range.first = size_t(*first);
    // An end past the file is cut to the last byte: "bytes=900-2000" of 1000 bytes gives 900 to
    // 999.
    range.last = last && *last < size ? size_t(*last) : size - 1;
    return RangeOutcome::Partial;
}

}  // namespace

FileValidators fileValidators(size_t size, std::time_t modified) {
    char tag[64];
    // Both numbers are in hex and the quotes are part of the tag: size 255 and time 16 give
    // "ff-10".
    std::snprintf(tag, sizeof tag, "\"%zx-%llx\"", size, static_cast<unsigned long long>(modified));
    std::tm utc{};
    // gmtime_r() fills the caller's own struct, where gmtime() would share one between threads.
    gmtime_r(&modified, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return {tag, date};
}

Reply fileReply(const RecordedRequest& request, std::string content, const std::string& contentType,
                const FileValidators& validators) {
    Reply reply;
    reply.contentType = contentType;
    // Set before the first return, so the 200, 206 and 416 replies all carry it.
    reply.rangesApplied = true;
    reply.headers = {{"ETag", validators.etag}, {"Last-Modified", validators.lastModified}, {"Accept-Ranges", "bytes"}};
    const std::string rangeHeader = request.header("Range");
    // Compared as exact text with both validators, so a date written in another form counts as a
    // different version.
    const std::string ifRange = request.header("If-Range");
    // An If-Range that names another version of the file asks for all of it.
    const bool sameFile = ifRange.empty() || ifRange == validators.etag || ifRange == validators.lastModified;
    ByteRange range;
    const RangeOutcome outcome =
        rangeHeader.empty() || !sameFile ? RangeOutcome::Whole : parseRange(rangeHeader, content.size(), range);
    if (outcome == RangeOutcome::Unsatisfiable) {
        reply.status = 416;
        reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(content.size())});
        return reply;
    }
    if (outcome == RangeOutcome::Partial) {
        reply.status = 206;
        reply.headers.push_back({"Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                      std::to_string(range.last) + "/" +
                                                      std::to_string(content.size())});
        reply.body = content.substr(range.first, range.last - range.first + 1);
        return reply;
    }
    reply.body = std::move(content);
    return reply;
}

}  // namespace demo
