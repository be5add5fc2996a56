// The chat history of a recorded lecture: the process-wide settings of the
// client API it is fetched from, and the callback that ends a fetch.
#ifndef HALVIC_PLATFORM_VODCHATSINK_H
#define HALVIC_PLATFORM_VODCHATSINK_H

#include <cstdint>
#include <string>

class IVodChatGetSink {
public:
    // Once per fetch, with the chat file's path (also when nothing was written).
    virtual void OnChatGetEnd(const std::string& strChatFile) = 0;

protected:
    virtual ~IVodChatGetSink() = default;
};

// Overwrites the process-wide chat-history settings; 0.
int SetChatDownloadInfo(const std::string& strURL, int64_t llSiteID, int64_t llUserID);
// The settings of the last SetChatDownloadInfo (empty and 0 before any).
void GetChatDownloadInfo(std::string& strURL, int64_t& llSiteID, int64_t& llUserID);

#endif
