#pragma once

// The line rules of HLS playlists, without Qt: the download side's parse
// and the player's rewrite share them, and they are fuzzed on their own.
// Playlists are outside input: every function takes any bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace M3U8Lines {

// The lines of a playlist body, split at "\n"; a "\r" ending a line is
// dropped, so CRLF bodies read like LF ones. The text after the last "\n"
// is a line too (empty when the body ends with one). Views into `body`.
std::vector<std::string_view> splitLines(std::string_view body);

// What a media playlist line is, by the first rule that matches; the tests
// are substring tests except Empty.
enum class LineKind {
    Skipped,         // contains "#EXT-X-ENDLIST" or "#EXTM3U"
    Inf,             // contains "#EXTINF:"
    Key,             // contains "#EXT-X-KEY:"
    TargetDuration,  // contains "#EXT-X-TARGETDURATION:"
    Version,         // contains "#EXT-X-VERSION:"
    MediaSequence,   // contains "#EXT-X-MEDIA-SEQUENCE:"
    AllowCache,      // contains "#EXT-X-ALLOW-CACHE:"
    Discontinuity,   // contains "#EXT-X-DISCONTINUITY"
    Empty,           // the empty line
    Segment,         // anything else: a segment address
};
LineKind classify(std::string_view line);

// A media playlist as plain lines, each a whole line as text (tag included).
// After a discontinuity line only what follows the last one is kept in the
// three lists; index i of segmentUrl, inf and key belongs to segment i.
struct MediaPlaylist {
    std::vector<std::string> segmentUrl;
    std::vector<std::string> key;
    std::vector<std::string> inf;
    std::optional<std::string> duration;       // the "#EXT-X-TARGETDURATION:" line
    std::optional<std::string> version;        // the "#EXT-X-VERSION:" line
    std::optional<std::string> sequence;       // the "#EXT-X-MEDIA-SEQUENCE:" line
    std::optional<std::string> cache;          // the "#EXT-X-ALLOW-CACHE:" line
    std::optional<std::string> discontinuity;  // the last "#EXT-X-DISCONTINUITY" line
};
MediaPlaylist parseMediaPlaylist(std::string_view body);

// The rendition line a master playlist names for downloads: its last line
// containing "/hd/", else its last containing "/sd/"; none when it has
// neither. The line as written (not resolved against any address).
std::optional<std::string> chooseRendition(std::string_view masterBody);

// One attribute of a tag line's attribute list ("#EXT-X-KEY:METHOD=AES-128,
// URI=\"...\""), found by its exact name. `begin`/`end` delimit the value in
// the line (inside the quotes of a quoted value), so a caller can replace it.
struct Attribute {
    std::string value;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool quoted = false;
};
// None when the line has no ":" list, the name is absent, or a quoted value
// is not closed.
std::optional<Attribute> findAttribute(std::string_view line, std::string_view name);

}  // namespace M3U8Lines
