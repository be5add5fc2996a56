/*
 * Encodes a wave file as MP3 through a function looked up in the codecs' module, and gathers a
 * failed lookup and a failed encode into one error that also decides the clean-up.
 */
#include "ChatKit/QVMp3Conversion.h"

#include "ChatKit/QVCodecsModule.h"

#include <QFile>

std::optional<os::Error> convertWaveToMp3(const QString& wavePath, const QString& mp3Path) {
    std::optional<os::Error> error;
    std::variant<void*, os::Error> entry = chatKitCodecsEntry(kChatKitWaveToMp3Entry);
    if (const os::Error* missing = std::get_if<os::Error>(&entry)) {
        error = *missing;
    } else {
        using Encode = bool (*)(const QString&, const QString&, QString*);
        QString why;
        if (!reinterpret_cast<Encode>(std::get<void*>(entry))(wavePath, mp3Path, &why))
            error = os::Error(os::kCocoaErrorDomain, 259 /* the file is not in a format it can read */,
                              {{os::kLocalizedDescriptionKey, why}});
    }
    // A failed lookup ends here too, so an MP3 that already stood at this path is then removed as
    // well.
    if (error)
        QFile::remove(mp3Path);
    return error;
}
