/*
 * Takes apart the text frames of the HLS signalling server and reads the JSON objects inside them.
 * ReadJsonpFrame finds the frame's kind and cuts out the JSON, which the caller then passes to the
 * reader for that kind. The readers copy what they need into plain structs, so no cJSON memory
 * outlives a call. Missing or mistyped fields become defaults; only text that is not a JSON object
 * makes a reader fail.
 */
#include "livejsonp.h"

#include <cJSON.h>

#include <cmath>
#include <memory>

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr ParseObject(const std::string& inJson)
{
    // The pointer owns the tree and frees it with cJSON_Delete, also when reset drops a root that
    // is an array or a plain value.
    JsonPtr root(cJSON_ParseWithLength(inJson.data(), inJson.size()), &cJSON_Delete);
    if (root && !cJSON_IsObject(root.get()))
        root.reset();
    return root;
}

uint32_t NumberField(const cJSON& inObject, const char* inName, uint32_t inDefault)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(&inObject, inName);
    if (!cJSON_IsNumber(item))
        return inDefault;
    const double value = item->valuedouble;
    // The negated range test also rejects NaN, and it runs before the cast because converting an
    // out-of-range double is undefined. So 7 is read as 7, while -1 and 1.5 give the default.
    if (!(value >= 0 && value <= 4294967295.0) || std::floor(value) != value)
        return inDefault;
    return static_cast<uint32_t>(value);
}

std::string StringField(const cJSON& inObject, const char* inName)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(&inObject, inName);
    return cJSON_IsString(item) && item->valuestring ? std::string(item->valuestring) : std::string();
}

}  // namespace

JsonpFrame ReadJsonpFrame(const std::string& inFrame)
{
    static const struct {
        const char* name;
        JsonpKind kind;
    } kKinds[] = {{"joinresult", JsonpKind::kJoinResult}, {"metadata", JsonpKind::kMetaData}};
    JsonpFrame frame;
    for (const auto& known : kKinds) {
        const std::string name = known.name;
        if (inFrame.compare(0, name.size(), name) != 0)
            continue;
        frame.kind = known.kind;
        const size_t n = name.size();
        // The shortest complete frame is the name plus four characters: "joinresult({})" has 10 +
        // 4 = 14.
        if (inFrame.size() < n + 4) {
            frame.error = JsonpError::kShort;
        } else if (inFrame.compare(n, 2, "({") != 0 || inFrame.compare(inFrame.size() - 2, 2, "})") != 0) {
            frame.error = JsonpError::kNoBraces;
        } else {
            // Only the round brackets are cut off. For "joinresult({})" this takes 2 characters
            // from position 11, which is "{}".
            frame.json = inFrame.substr(n + 1, inFrame.size() - n - 2);
        }
        return frame;
    }
    return frame;
}

bool ReadHlsJoinAnswer(const std::string& inJson, HlsJoinAnswer& outAnswer)
{
    const JsonPtr root = ParseObject(inJson);
    if (!root)
        return false;
    outAnswer.result = NumberField(*root, "result", kJsonpNoNumber);
    outAnswer.sessionId = NumberField(*root, "sessionid", 0);
    outAnswer.streamUrl = StringField(*root, "streamurl");
    outAnswer.audioOnlyUrl = StringField(*root, "audioonlyurl");
    outAnswer.lowVideoUrl = StringField(*root, "lowvideourl");
    return true;
}

bool ReadHlsMetaData(const std::string& inJson, HlsMetaData& outData)
{
    const JsonPtr root = ParseObject(inJson);
    if (!root)
        return false;
    outData.timestamp = NumberField(*root, "timestamp", kJsonpNoNumber);
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
    outData.hasData = cJSON_IsArray(data);
    // Missing data is not a failure: the caller gets true and tells the cases apart by hasData.
    if (!outData.hasData)
        return true;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, data)
    {
        // Elements that are not objects are skipped. Items are appended, so outData should come in
        // empty.
        if (cJSON_IsObject(element))
            outData.items.push_back({StringField(*element, "type"), StringField(*element, "content")});
    }
    return true;
}

// Works on the raw text rather than parsed JSON, so broken frames can be logged too. For example
// {"sessionid":42,"a":1} becomes {"sessionid":***,"a":1}.
std::string JsonpForLog(const std::string& inText)
{
    static const std::string kKey = "\"sessionid\"";
    std::string out = inText;
    for (size_t at = out.find(kKey); at != std::string::npos; at = out.find(kKey, at)) {
        size_t value = at + kKey.size();
        while (value < out.size() && (out[value] == ' ' || out[value] == ':'))
            ++value;
        size_t end = value;
        while (end < out.size() && out[end] != ',' && out[end] != '}')
            ++end;
        out.replace(value, end - value, "***");
        // The search resumes at the inserted stars, past the key just handled, so the loop moves
        // forward and ends.
        at = value;
    }
    return out;
}
