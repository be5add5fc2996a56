/*
 * Keeps tuning entries in the order they were first set and translates them into libmpv option
 * names and values. Both mpvOptions() and ignoredKeys() go through mapEntry(), so what counts as
 * translated is decided in one place. mapEntry() has three results: options to set, an empty list
 * for a known key that needs nothing changed, and nullopt for an entry with no counterpart. Only
 * the last is listed as ignored.
 */
#include "os/media/MediaPlayerOptions.h"

#include <optional>

namespace os {

namespace {

// FFmpeg's AVDiscard levels by name.
QString discardLevel(std::int64_t value) {
    switch (value) {
    case -16:
        return QStringLiteral("none");
    case 8:
        return QStringLiteral("nonref");
    case 16:
        return QStringLiteral("bidir");
    case 24:
        return QStringLiteral("nonintra");
    case 32:
        return QStringLiteral("nonkey");
    case 48:
        return QStringLiteral("all");
    default:
        // Zero and every number without a case above end here.
        return QStringLiteral("default");
    }
}

// Ten significant digits with a dot as the decimal sign, whatever the locale: 1500000 µs divided
// by 1e6 gives "1.5".
QString seconds(double value) { return QString::number(value, 'g', 10); }

using Category = MediaPlayerOptions::Category;

// The one mapping: an entry's libmpv options, or none when it has no counterpart.
std::optional<QList<MediaPlayerOptions::MpvOption>> mapEntry(const MediaPlayerOptions::Entry& entry) {
    const QString& key = entry.key;
    const std::int64_t v = entry.value.toLongLong();
    using List = QList<MediaPlayerOptions::MpvOption>;
    // The value's type is checked before the key: a text under a numeric key such as "timeout"
    // gives nullopt, and so does a number under "fflags". The flags are put after
    // baseLavfOptions() because the new demuxer-lavf-o value replaces the one set when the player
    // started.
    if (entry.value.typeId() == QMetaType::QString) {
        // Text values: only the demuxer's flags.
        if (entry.category == Category::Format && key == QLatin1String("fflags"))
            return List{{QStringLiteral("demuxer-lavf-o"),
                         MediaPlayerOptions::baseLavfOptions() + QStringLiteral(",fflags=+") + entry.value.toString()}};
        return std::nullopt;
    }
    if (entry.category == Category::Format) {
        if (key == QLatin1String("analyzeduration"))
            return List{{QStringLiteral("demuxer-lavf-analyzeduration"), seconds(double(v) / 1e6)}};
        if (key == QLatin1String("timeout"))
            return List{{QStringLiteral("network-timeout"), seconds(double(v) / 1e3)}};
    } else if (entry.category == Category::Codec) {
        if (key == QLatin1String("skip_loop_filter"))
            return List{{QStringLiteral("vd-lavc-skiploopfilter"), discardLevel(v)}};
        if (key == QLatin1String("skip_frame"))
            return List{{QStringLiteral("vd-lavc-skipframe"), discardLevel(v)}};
    } else {
        if (key == QLatin1String("videotoolbox"))
            return List{{QStringLiteral("hwdec"), v ? QStringLiteral("auto-safe") : QStringLiteral("no")}};
        if (key == QLatin1String("framedrop"))
            return List{{QStringLiteral("framedrop"), v > 0 ? QStringLiteral("decoder+vo") : QStringLiteral("no")}};
        if (key == QLatin1String("max_cached_duration"))
            return List{{QStringLiteral("cache"), QStringLiteral("yes")},
                        {QStringLiteral("cache-secs"), seconds(double(v) / 1e3)}};
        // This key and the next are opposite switches for one option: infbuf 1 and
        // packet-buffering 0 each give cache-pause=no. Their other settings give an empty list,
        // which leaves cache-pause alone and keeps the key out of ignoredKeys().
        if (key == QLatin1String("infbuf"))
            return v ? List{{QStringLiteral("cache-pause"), QStringLiteral("no")}} : List{};
        if (key == QLatin1String("packet-buffering"))
            return v ? List{} : List{{QStringLiteral("cache-pause"), QStringLiteral("no")}};
    }
    return std::nullopt;
}

}  // namespace

QString MediaPlayerOptions::baseLavfOptions() {
    return QStringLiteral("allowed_segment_extensions=ALL,extension_picky=0");
}

void MediaPlayerOptions::set(Category category, const QString& key, const QVariant& value) {
    for (Entry& entry : m_entries)
        if (entry.category == category && entry.key == key) {
            // Overwrites in place, so the entry keeps the position of its first set() and a
            // category and key pair occurs once.
            entry.value = value;
            return;
        }
    m_entries.append({category, key, value});
}

QList<MediaPlayerOptions::MpvOption> MediaPlayerOptions::mpvOptions() const {
    QList<MpvOption> options;
    for (const Entry& entry : m_entries) {
        const auto mapped = mapEntry(entry);
        if (!mapped)
            continue;
        for (const MpvOption& option : *mapped) {
            // A later entry of the same libmpv option wins.
            options.removeIf([&](const MpvOption& o) { return o.first == option.first; });
            // With infbuf 1 and packet-buffering 0 both set, the list holds a single
            // cache-pause=no.
            options.append(option);
        }
    }
    return options;
}

QStringList MediaPlayerOptions::ignoredKeys() const {
    QStringList keys;
    for (const Entry& entry : m_entries)
        if (!mapEntry(entry))
            keys.append(entry.key);
    return keys;
}

}  // namespace os
