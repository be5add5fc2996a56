/*
 * Reads an audio file's length through a function looked up by name at run time. A failed lookup
 * is passed on unchanged.
 */
#include "os/audio/AudioCodecsModule.h"
#include "os/audio/AudioRecorder.h"
#include "os/module/ModuleLoader.h"

namespace os {

std::variant<double, Error> audioFileDuration(const QString& path) {
    std::variant<void*, Error> entry = modules::entryPoint(kAudioCodecsModuleName, kAudioFileDurationEntry);
    if (const Error* error = std::get_if<Error>(&entry))
        return *error;
    using Entry = bool (*)(const QString&, double*);
    double seconds = 0;
    // The cast is unchecked: Entry has to match the signature given in AudioCodecsModule.h. A
    // false result becomes an error that carries the path.
    if (!reinterpret_cast<Entry>(std::get<void*>(entry))(path, &seconds))
        return Error(kCocoaErrorDomain, 259 /* the file is not in a format it can read */,
                     {{kLocalizedDescriptionKey, QStringLiteral("The file does not open as audio")},
                      {kFilePathKey, path}});
    return seconds;
}

}  // namespace os
