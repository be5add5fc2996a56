// The IM records as a changed or damaged store, archive or server could
// hand them over: an archived record read back (every IM record class),
// a JSON object read as each record, and the text of a stored message's
// body column read as a chat body, a live-room body and a voice file; each
// read record then gives its dictionary form, copy, preview and archive.
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLLiveMssageBody.h"
#include "TolvaneIM/TLMBFile.h"
#include "TolvaneIM/TLMBTarget.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "TolvaneIM/TLMessagePreview.h"
#include "os/foundation/KeyedArchiver.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray archived(const os::ArchivablePtr& record) {
    return os::KeyedArchiver::archivedData(QVariant::fromValue(record));
}

// A record read is kept as its archive: it must read back whole, the same
// in its dictionary form.
template <class Record>
void useRecord(const std::shared_ptr<Record>& record) {
    if (!record)
        return;
    (void)record->description();
    (void)record->copy();
    const QByteArray data = archived(record);
    if (data.isEmpty())
        __builtin_trap();
    const QVariant back = os::KeyedArchiver::unarchive(data);
    const auto restored = back.canConvert<os::ArchivablePtr>()
                              ? std::dynamic_pointer_cast<Record>(back.value<os::ArchivablePtr>())
                              : nullptr;
    if (!restored || restored->dictionaryRepresentation() != record->dictionaryRepresentation())
        __builtin_trap();
}

void useBody(const std::shared_ptr<TLMessageBody>& body) {
    if (!body)
        return;
    (void)TLMessagePreviewOf(body->type, body->body);
    (void)TLMessagePreviewCut(TLMessageBodyText(body->body));
    if (const auto file = TLMBFile::modelObjectWithJsonString(body->body.toString())) {
        (void)file->audioDurationMilliseconds();
        useRecord(file);
    }
    useRecord(body);
}

void useMessage(const std::shared_ptr<TLMessage>& message) {
    if (!message)
        return;
    useBody(message->messageBody());
    useRecord(message->liveMessageBody());
    useRecord(message);
}

// Whichever IM record the archive holds.
void readArchive(const QByteArray& bytes) {
    const QVariant root = os::KeyedArchiver::unarchive(bytes);
    if (!root.canConvert<os::ArchivablePtr>())
        return;
    const os::ArchivablePtr record = root.value<os::ArchivablePtr>();
    useMessage(std::dynamic_pointer_cast<TLMessage>(record));
    useBody(std::dynamic_pointer_cast<TLMessageBody>(record));
    useRecord(std::dynamic_pointer_cast<TLMBTarget>(record));
    useRecord(std::dynamic_pointer_cast<TLMBFile>(record));
    useRecord(std::dynamic_pointer_cast<TLLiveMssageBody>(record));
    useRecord(std::dynamic_pointer_cast<TLConversation>(record));
}

void readDictionary(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QJsonValue object = document.object();
    useMessage(TLMessage::modelObjectWithDictionary(object));
    useBody(TLMessageBody::modelObjectWithDictionary(object));
    useRecord(TLMBTarget::modelObjectWithDictionary(object));
    useRecord(TLMBFile::modelObjectWithDictionary(object));
    useRecord(TLLiveMssageBody::modelObjectWithDictionary(object));
    useRecord(TLConversation::modelObjectWithDictionary(object));
}

// The message store keeps a message's body as its JSON text.
void readStoredBody(const QByteArray& bytes) {
    auto message = std::make_shared<TLMessage>();
    message->msg = QString::fromUtf8(bytes);
    useMessage(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        TLMessage::registerArchiveClass();
        TLMessageBody::registerArchiveClass();
        TLMBTarget::registerArchiveClass();
        TLMBFile::registerArchiveClass();
        TLLiveMssageBody::registerArchiveClass();
        TLConversation::registerArchiveClass();
        return true;
    }();
    (void)registered;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readArchive(bytes);
    readDictionary(bytes);
    readStoredBody(bytes);
    return 0;
}
