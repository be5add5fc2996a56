/*
 * Registers one GET route per media file; the file is opened at each request, so it may be made or
 * replaced after the routes are set.
 */
#include "demo/ImMedia.h"

#include "demo/HlsLessons.h"

#include <fstream>
#include <sstream>

namespace demo {

void serveImMedia(SchoolServer& server, const std::string& folder) {
    const std::pair<const char*, const char*> files[] = {{kImPhotoFile, "image/jpeg"}, {kImVoiceFile, "audio/mpeg"}};
    for (const auto& [name, contentType] : files) {
        const std::string path = folder + "/" + name;
        // The handler runs after this function has returned, so it keeps its own copies of path
        // and type.
        const std::string type = contentType;
        server.setHandler("GET", std::string("/files/im/") + name, [path, type](const RecordedRequest&) {
            std::ifstream in(path, std::ios::binary);
            if (!in.is_open())
                return Reply::error(404, "not found", 404);
            std::ostringstream content;
            content << in.rdbuf();
            Reply reply;
            reply.contentType = type;
            reply.body = content.str();
            return reply;
        });
    }
}

}  // namespace demo
