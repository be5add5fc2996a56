// A chat message record read back from its archived form as a changed or
// damaged store could hand it over: the archive, every field by kind, the
// pictures' bytes; then the record's copy and archive again.
#include "ChatKit/QVMessage.h"
#include "os/foundation/KeyedArchiver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        QVMessage::registerArchiveClass();
        return true;
    }();
    (void)registered;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QVariant root = os::KeyedArchiver::unarchive(bytes);
    if (!root.canConvert<os::ArchivablePtr>())
        return 0;
    const auto message = std::dynamic_pointer_cast<QVMessage>(root.value<os::ArchivablePtr>());
    if (!message)
        return 0;
    (void)os::KeyedArchiver::archivedData(QVariant::fromValue(os::ArchivablePtr(message)));
    if (const QVMessagePtr copy = message->copy())
        (void)os::KeyedArchiver::archivedData(QVariant::fromValue(os::ArchivablePtr(copy)));
    return 0;
}
