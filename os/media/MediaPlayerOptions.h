#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace os {

// Tuning a screen gives a player before load(), in the terms live players
// are commonly tuned in: a category, a key and a number. mpvOptions() maps
// them onto the libmpv player in one place; keys it has no counterpart for
// are listed by ignoredKeys().
class MediaPlayerOptions {
public:
    enum class Category { Player, Format, Codec };
    struct Entry {
        Category category;
        QString key;
        std::int64_t value;
    };

    // No tuning: the player's own behaviour.
    static MediaPlayerOptions defaultOptions() { return {}; }

    void setPlayerOption(std::int64_t value, const QString& key) { set(Category::Player, key, value); }
    void setFormatOption(std::int64_t value, const QString& key) { set(Category::Format, key, value); }
    void setCodecOption(std::int64_t value, const QString& key) { set(Category::Codec, key, value); }

    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The libmpv options (name, value) for the entries, in their order:
    //   format "analyzeduration" (µs)   → demuxer-lavf-analyzeduration (s)
    //   player "videotoolbox"            → hwdec (0: no hardware decoding)
    //   codec "skip_loop_filter"         → vd-lavc-skiploopfilter (FFmpeg's discard levels)
    //   codec "skip_frame"               → vd-lavc-skipframe
    //   player "framedrop" (> 0)         → framedrop=decoder+vo
    //   player "max_cached_duration" (ms) → cache=yes, cache-secs (s)
    //   player "infbuf" 1, "packet-buffering" 0 → cache-pause=no
    //   format "timeout" (ms)            → network-timeout (s): FFmpeg's own rtmp
    //                                      "timeout" would make it listen for a publisher
    using MpvOption = std::pair<QString, QString>;
    QList<MpvOption> mpvOptions() const;
    // The entries' keys that mean nothing to the libmpv player ("r", "vol", "probsize", …).
    QStringList ignoredKeys() const;

private:
    void set(Category category, const QString& key, std::int64_t value);
    QList<Entry> m_entries;
};

}  // namespace os
