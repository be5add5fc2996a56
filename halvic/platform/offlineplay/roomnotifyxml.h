// Small XML texts of the room that reach the players whole: the "document
// action" module (a recorded lecture's action data, the RTMP room's
// onXmlNotify) and the RTMP room's chat EMS.
#ifndef HALVIC_OFFLINEPLAY_ROOMNOTIFYXML_H
#define HALVIC_OFFLINEPLAY_ROOMNOTIFYXML_H

#include <cstdint>
#include <optional>
#include <string>

// <module name="document action"><command frameIdx="N"/></module>
struct DocumentAction {
    enum class Kind { kNoModule, kOtherModule, kNoCommand, kCommand };
    Kind kind = Kind::kNoModule;
    // The module's name when it is another module.
    std::string moduleName;
    // The command's animation step; none when it names none.
    std::optional<int32_t> frame;
};

DocumentAction ReadDocumentAction(const std::string& inXml);

// <ems senderId="…" senderRole="…" sender="…">text</ems>
struct ChatEms {
    int64_t senderId = 0;
    int32_t senderRole = 0;
    std::string sender;
    std::string text;
};

// Nothing when the text holds no ems element.
std::optional<ChatEms> ReadChatEms(const std::string& inXml);

#endif
