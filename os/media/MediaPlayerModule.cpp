/*
 * Gets media players from a module loaded at run time, and turns a failure to get that module into
 * players that report it. ModuleMediaPlayerFactory::makePlayer() asks mpvMediaPlayerFactory() for
 * the module's factory and passes the request on to it. If an Error comes back instead, the caller
 * still gets a player, one that keeps the Error and delivers it through the usual failure report
 * after load().
 */
#include "os/media/MediaPlayerModule.h"

#include "os/module/ModuleLoader.h"

#include <QMetaObject>

namespace os {
namespace {

// A player without an engine: every load fails with why the module is missing.
class UnavailableMediaPlayer : public MediaPlayer {
public:
    explicit UnavailableMediaPlayer(Error cause) : m_cause(std::move(cause)) {}

    void load(const QString& address) override {
        reportStoppedByUs();
        beginMedium();
        setAddress(address);
        clearError();
        updateLoadState(MediaLoadState::Loading);
        const Error error = mediaPlayerError(
            MediaPlayerErrorStartFailed,
            QStringLiteral("The media player cannot start: %1").arg(m_cause.localizedDescription()), address);
        // Reported later, never inside the call, as every player does.
        QMetaObject::invokeMethod(
            this,
            [this, error, serial = ++m_serial] {
                // Each load() and stop() raises m_serial, so only the latest request may report.
                // After two loads in a row the first lambda holds 1 while m_serial is 2, and only
                // the second one fails.
                if (serial == m_serial)
                    reportFailure(error);
            },
            Qt::QueuedConnection);
    }
    void play() override {}
    void pause() override {}
    void stop() override {
        // Drops a failure still queued by load(), which would otherwise arrive after the player
        // went Idle.
        ++m_serial;
        reportStoppedByUs();
        updateLoadState(MediaLoadState::Idle);
        updatePlaybackState(MediaPlaybackState::Stopped);
    }
    void seek(double) override {}
    std::optional<Error> setRate(double rate) override {
        if (rate < kMediaPlayerMinRate || rate > kMediaPlayerMaxRate)
            return mediaPlayerError(MediaPlayerErrorInvalidRate,
                                    QStringLiteral("The rate %1 is outside the player's range").arg(rate));
        updateRate(rate);
        return std::nullopt;
    }

private:
    Error m_cause;
    quint64 m_serial = 0;
};

}  // namespace

std::variant<MediaPlayerFactory*, Error> mpvMediaPlayerFactory() {
    std::variant<void*, Error> entry = modules::entryPoint(kMpvMediaModuleName, kMpvMediaModuleEntry);
    if (const Error* error = std::get_if<Error>(&entry))
        return *error;
    using Entry = MediaPlayerFactory* (*)();
    // The entry point comes as an untyped pointer, so Entry must match the signature of the
    // exported function; the compiler cannot check it.
    MediaPlayerFactory* factory = reinterpret_cast<Entry>(std::get<void*>(entry))();
    if (!factory)
        return Error(kModuleErrorDomain, ModuleErrorEntryMissing,
                     {{kLocalizedDescriptionKey,
                       QStringLiteral("The module %1 made no media player factory").arg(kMpvMediaModuleName)},
                      {kModuleNameKey, kMpvMediaModuleName}});
    return factory;
}

std::unique_ptr<MediaPlayer> ModuleMediaPlayerFactory::makePlayer() {
    std::variant<MediaPlayerFactory*, Error> factory = mpvMediaPlayerFactory();
    if (const Error* error = std::get_if<Error>(&factory))
        return std::make_unique<UnavailableMediaPlayer>(*error);
    return std::get<MediaPlayerFactory*>(factory)->makePlayer();
}

}  // namespace os
