// A text frame of the IM server or of a live room's chat as a hostile or
// broken server could send it, through the reader both clients use; then
// what the clients and the message manager do with what it read: an
// offline batch's times (sortable), the message's body (as a chat body and
// as a live-room body), its preview and voice file, its dictionary form
// and archive.
#include "TolvaneIM/TLIMFrame.h"
#include "TolvaneIM/TLLiveMssageBody.h"
#include "TolvaneIM/TLMBFile.h"
#include "TolvaneIM/TLMessagePreview.h"
#include "os/foundation/KeyedArchiver.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void readMessage(const std::shared_ptr<TLMessage>& message) {
    if (!message)
        return;
    (void)message->dictionaryRepresentation();
    (void)os::KeyedArchiver::archivedData(QVariant::fromValue<os::ArchivablePtr>(message));
    if (const std::shared_ptr<TLMessageBody> body = message->messageBody()) {
        (void)TLMessagePreviewOf(body->type, body->body);
        (void)TLMBFile::modelObjectWithJsonString(body->body.toString());
        (void)body->jsonString();
    }
    if (const std::shared_ptr<TLLiveMssageBody> live = message->liveMessageBody())
        (void)live->jsonString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TLIMFrameReading reading = TLIMReadFrame(bytes);
    const TLIMFrame* frame = std::get_if<TLIMFrame>(&reading);
    if (!frame)
        return 0;
    readMessage(frame->message);
    if (frame->sentBody)
        (void)frame->sentBody->dictionaryRepresentation();
    if (frame->offlineMessages) {
        for (const TLIMOfflineMessage& offline : *frame->offlineMessages) {
            // The client sorts a collection by these times: any two must compare.
            if (std::isnan(offline.time))
                __builtin_trap();
            readMessage(offline.message);
        }
    }
    return 0;
}
