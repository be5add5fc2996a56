#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Errors of reading the quality levels.
inline const QString kTLVideoLevelErrorDomain = QStringLiteral("TLVideoLevelErrorDomain");
enum TLVideoLevelErrorCode {
    TLVideoLevelAddressRefused = 1,  // not an http(s) address
    TLVideoLevelNotAPlaylist = 2,    // the reply is no HLS playlist
};

// One quality level of a lesson's video: a variant of its master playlist.
class TLVideoLevelData {
public:
    QString src;  // the variant playlist's absolute address

    using Levels = QList<std::shared_ptr<TLVideoLevelData>>;
    using Callback = std::function<void(std::optional<Levels> levels, std::optional<os::Error> error)>;

    // The levels of a playlist text read from `url`, in the playlist's
    // order; a media playlist has none. No list and an error when the text
    // is no playlist.
    static std::optional<Levels> levelsFromPlaylist(const QByteArray& text, const QString& url,
                                                    std::optional<os::Error>* error);
    // Fetches `url` (http(s) only) and reads its levels: the callback gets
    // the levels and no error, or no levels and the error; once, on the
    // main thread.
    static void requestVideoLevelsFromURL(const QString& url, Callback callback);
};
