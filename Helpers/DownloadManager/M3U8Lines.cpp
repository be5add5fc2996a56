/*
 * Splits HLS playlists into lines and interprets them by plain text tests. parseMediaPlaylist()
 * runs splitLines() and sorts each line by classify() into lists or single fields, while
 * chooseRendition() scans a master playlist for a download address and findAttribute() reads
 * inside one tag line. Splitting yields views into the caller's text, so the body must outlive
 * them; the parsed results are copied into strings of their own.
 */
#include "Helpers/DownloadManager/M3U8Lines.h"

namespace M3U8Lines {

namespace {

bool contains(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

}  // namespace

std::vector<std::string_view> splitLines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = body.find('\n', start);
        // When the body ends with a newline, start equals its size here; substr() allows that and
        // gives the final empty line. An empty body likewise gives one empty line.
        std::string_view line = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

LineKind classify(std::string_view line) {
    // The order of the tests decides when a line contains several tags: one holding both "#EXTM3U"
    // and "#EXTINF:" is skipped.
    if (contains(line, "#EXT-X-ENDLIST") || contains(line, "#EXTM3U"))
        return LineKind::Skipped;
    if (contains(line, "#EXTINF:"))
        return LineKind::Inf;
    if (contains(line, "#EXT-X-KEY:"))
        return LineKind::Key;
    if (contains(line, "#EXT-X-TARGETDURATION:"))
        return LineKind::TargetDuration;
    if (contains(line, "#EXT-X-VERSION:"))
        return LineKind::Version;
    if (contains(line, "#EXT-X-MEDIA-SEQUENCE:"))
        return LineKind::MediaSequence;
    if (contains(line, "#EXT-X-ALLOW-CACHE:"))
        return LineKind::AllowCache;
    if (contains(line, "#EXT-X-DISCONTINUITY"))
        return LineKind::Discontinuity;
    if (line.empty())
        return LineKind::Empty;
    return LineKind::Segment;
}

MediaPlaylist parseMediaPlaylist(std::string_view body) {
    MediaPlaylist playlist;
    for (const std::string_view line : splitLines(body)) {
        switch (classify(line)) {
        case LineKind::Skipped:
        case LineKind::Empty:
            break;
        case LineKind::Inf:
            playlist.inf.emplace_back(line);
            break;
        case LineKind::Key:
            playlist.key.emplace_back(line);
            break;
        case LineKind::TargetDuration:
            // A repeated single-value tag overwrites the earlier one, so the last line wins.
            playlist.duration = std::string(line);
            break;
        case LineKind::Version:
            playlist.version = std::string(line);
            break;
        case LineKind::MediaSequence:
            playlist.sequence = std::string(line);
            break;
        case LineKind::AllowCache:
            playlist.cache = std::string(line);
            break;
        case LineKind::Discontinuity:
            // Only the part after the last discontinuity is downloaded.
            playlist.discontinuity = std::string(line);
            // The three lists are cleared together so that their entries keep describing the same
            // segments. With "a.ts", a discontinuity and "b.ts", segmentUrl ends as just "b.ts";
            // the single fields such as version survive.
            playlist.inf.clear();
            playlist.key.clear();
            playlist.segmentUrl.clear();
            break;
        case LineKind::Segment:
            playlist.segmentUrl.emplace_back(line);
            break;
        }
    }
    return playlist;
}

std::optional<std::string> chooseRendition(std::string_view masterBody) {
    std::optional<std::string_view> hd;
    std::optional<std::string_view> sd;
    for (const std::string_view line : splitLines(masterBody)) {
        // Later matches overwrite earlier ones, and a line containing both parts counts as hd
        // only.
        if (contains(line, "/hd/"))
            hd = line;
        else if (contains(line, "/sd/"))
            sd = line;
    }
    if (hd)
        return std::string(*hd);
    if (sd)
        return std::string(*sd);
    return std::nullopt;
}

std::optional<Attribute> findAttribute(std::string_view line, std::string_view name) {
    // The first colon ends the tag name. In #EXT-X-KEY:METHOD=AES-128,URI="k" it is at index 10,
    // so the list starts at 11; METHOD's value spans 18 to 25 and URI's spans 31 to 32, with end
    // exclusive.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || name.empty())
        return std::nullopt;
    std::size_t at = colon + 1;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const std::size_t equals = line.find('=', at);
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string_view key = line.substr(at, equals - at);
        // Spaces before the "=" are trimmed, so "URI =" still matches the name "URI".
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        Attribute attribute;
        std::size_t next = 0;
        if (equals + 1 < line.size() && line[equals + 1] == '"') {
            const std::size_t close = line.find('"', equals + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            attribute.begin = equals + 2;
            attribute.end = close;
            attribute.quoted = true;
            // The comma is searched for only after the closing quote, so commas inside a quoted
            // value do not split it.
            const std::size_t comma = line.find(',', close + 1);
            next = comma == std::string_view::npos ? line.size() : comma + 1;
        } else {
            const std::size_t comma = line.find(',', equals + 1);
            attribute.begin = equals + 1;
            attribute.end = comma == std::string_view::npos ? line.size() : comma;
            next = comma == std::string_view::npos ? line.size() : comma + 1;
        }
        if (key == name) {
            attribute.value = std::string(line.substr(attribute.begin, attribute.end - attribute.begin));
            return attribute;
        }
        // next always lies beyond the "=" just read, so each round advances and the loop ends on
        // any input.
        at = next;
    }
    return std::nullopt;
}

}  // namespace M3U8Lines
