// The answers of the HLS signalling server: JSONP text frames
// "joinresult({...})" and "metadata({...})", and the two JSON objects they
// carry, read with cJSON.
#ifndef HALVIC_OFFLINEPLAY_LIVEJSONP_H
#define HALVIC_OFFLINEPLAY_LIVEJSONP_H

#include <cstdint>
#include <string>
#include <vector>

enum class JsonpKind { kJoinResult, kMetaData, kUnknown };
enum class JsonpError {
    kNone,
    kShort,      // shorter than its name plus "({" and "})"
    kNoBraces,   // no "({" after the name or no "})" at the end
};

struct JsonpFrame {
    JsonpKind kind = JsonpKind::kUnknown;
    JsonpError error = JsonpError::kNone;
    std::string json;  // from the opening brace to the closing one
};

// Splits a frame by its name ("joinresult" is tried before "metadata").
JsonpFrame ReadJsonpFrame(const std::string& inFrame);

inline constexpr uint32_t kJsonpNoNumber = 0xFFFFFFFFu;

struct HlsJoinAnswer {
    uint32_t result = kJsonpNoNumber;
    uint32_t sessionId = 0;
    std::string streamUrl;
    std::string audioOnlyUrl;
    std::string lowVideoUrl;
};

// False when the text is not a JSON object. Numbers outside 0 to 2^32-1 or
// with a fraction count as missing.
bool ReadHlsJoinAnswer(const std::string& inJson, HlsJoinAnswer& outAnswer);

struct HlsMetaItem {
    std::string type;
    std::string content;
};

struct HlsMetaData {
    uint32_t timestamp = kJsonpNoNumber;
    bool hasData = false;  // "data" is an array
    std::vector<HlsMetaItem> items;
};

bool ReadHlsMetaData(const std::string& inJson, HlsMetaData& outData);

// The text for a log line: every "sessionid" value replaced by ***.
std::string JsonpForLog(const std::string& inText);

#endif
