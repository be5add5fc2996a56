// The script tag of the HTTP live player's FLV segments: an AMF name and one
// ECMA array (or object) whose first member's string is the room's module
// XML.
#ifndef HALVIC_OFFLINEPLAY_HTTPMETADATA_H
#define HALVIC_OFFLINEPLAY_HTTPMETADATA_H

#include <cstddef>
#include <optional>
#include <string>

struct SegmentMetaData {
    bool decoded = false;
    size_t paramCount = 0;
    size_t memberCount = 0;
    // The first member's string; none when the tag carries none.
    std::optional<std::string> xml;
};

// inBody: the tag's body with its end code.
SegmentMetaData ReadSegmentMetaData(const std::string& inBody);

#endif
