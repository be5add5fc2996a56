#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <utility>

namespace os {

// Tuning a screen gives a player before load(), in the terms live players
// are commonly tuned in: a category, a key and a number or a text.
// mpvOptions() maps them onto the libmpv player in one table; keys it has
// no counterpart for are listed by ignoredKeys(), never dropped unsaid.
class MediaPlayerOptions {
public:
    enum class Category { Player, Format, Codec };
    struct Entry {
        Category category;
        QString key;
        QVariant value;  // qint64 or QString
    };

    // No tuning: the player's own behaviour.
    static MediaPlayerOptions defaultOptions() { return {}; }

    void setPlayerOption(std::int64_t value, const QString& key) { set(Category::Player, key, qint64(value)); }
    void setFormatOption(std::int64_t value, const QString& key) { set(Category::Format, key, qint64(value)); }
    void setCodecOption(std::int64_t value, const QString& key) { set(Category::Codec, key, qint64(value)); }
    void setFormatOption(const QString& value, const QString& key) { set(Category::Format, key, value); }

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
    //   format "fflags" (text)           → the demuxer's own "fflags" (added to its
    //                                      flags: "nobuffer" reads with no probe buffer),
    //                                      in demuxer-lavf-o after baseLavfOptions()
    // Listed, with no counterpart: player "r", "vol"; format "probsize" (FFmpeg
    // knows no option of that name), "max-buffer-size" (a player's own queue
    // size, not a demuxer's; libmpv's queues are demuxer-max-bytes).
    using MpvOption = std::pair<QString, QString>;
    QList<MpvOption> mpvOptions() const;
    // The entries' keys that mean nothing to the libmpv player ("r", "vol", "probsize", …).
    QStringList ignoredKeys() const;
    // The demuxer options every medium is opened with: Debian's FFmpeg opens
    // HLS segments only with media file extensions, and cached lessons name
    // them without one.
    static QString baseLavfOptions();

private:
    void set(Category category, const QString& key, const QVariant& value);
    QList<Entry> m_entries;
};

}  // namespace os
