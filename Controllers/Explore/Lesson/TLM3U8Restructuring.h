#pragma once

#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Errors of the playlist rewrite; the player shows their description.
inline const QString kTLM3U8RestructuringErrorDomain = QStringLiteral("TLM3U8RestructuringErrorDomain");
enum TLM3U8RestructuringErrorCode {
    TLM3U8KeyUnreadable = 1,      // a key could not be fetched
    TLM3U8KeyUnusable = 2,        // a key text the unscrambling rule does not take
    TLM3U8KeyAddressRefused = 3,  // a key address that is not http(s)
    TLM3U8TooManyKeys = 4,        // a third key, or a second one without a discontinuity before it
    TLM3U8WriteFailed = 5,        // the key files or the playlist could not be written
    TLM3U8WrongThread = 6,        // asked on the main thread, which it would block
};

// Rewrites an online lesson's encrypted playlist so that the player reads
// plain keys from the loopback media server: the key texts the school sends
// are unscrambled into "segmentKey" (the first key address) and
// "discontinutyKey" (a second one, after a discontinuity), written beside
// "playVideo.m3u8" in "Downloads/TLPlayM3u8" of the documents folder, which
// the media server publishes. Every segment of the rewritten playlist points
// at the school again (absolute against the playlist's address).
class TLM3U8Restructuring {
public:
    static inline const QString kPlayFolderName = TLDownloadTasks::kOnlinePlayFolderName;
    static inline const QString kPlaylistFileName = QStringLiteral("playVideo.m3u8");
    static inline const QString kSegmentKeyFileName = QStringLiteral("segmentKey");
    static inline const QString kDiscontinuityKeyFileName = QStringLiteral("discontinutyKey");

    struct Result {
        QString address;                // what to play (none after an error)
        std::optional<os::Error> error;  // why the lesson cannot play
    };

    // The rule that turns a key text the school sends into the 16 bytes of
    // the AES-128 key; an error when the text is none it knows.
    struct UnscrambledKey {
        QByteArray key;
        std::optional<os::Error> error;
    };
    using KeyUnscrambler = std::function<UnscrambledKey(const QByteArray& keyText)>;
    // The rule in force: 16 bytes are the key itself, 32 hex digits its hex
    // form; anything else is an error.
    static UnscrambledKey unscrambleKeyText(const QByteArray& keyText);
    // Replaces the rule for the whole process; none goes back to the default.
    static void setKeyUnscrambler(KeyUnscrambler unscrambler);

    // "<documents>/Downloads/TLPlayM3u8"
    static QString playFolder();
    // The address of the rewritten playlist that the player is handed.
    static QString playAddress();

    // Reads the playlist at `url` and rewrites it (blocking: never on the
    // main thread). A media server address as the cached lessons store it
    // is read where the server runs (TLDownloadTasks::servedAddress). The
    // address comes back so (else unchanged) when it is no
    // http(s) ".m3u8" address, its text cannot be read as a playlist, it
    // holds no key, or its first key text is already the 16-byte key. Key
    // files are written before the playlist, each atomically (0600); a key
    // file the playlist no longer names is removed.
    static Result restructuringM3u8WithMediaUrl(const QString& url);

    // The same on the rewrite's serial queue, reported on the main thread.
    static void restructureInBackground(const QString& url, std::function<void(Result)> completion);
    // The serial queue all rewrites run on, one at a time.
    static os::Queue& queue();
};
