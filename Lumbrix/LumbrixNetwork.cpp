/*
 * Moves the player's stream to another server and turns byte totals into a speed text. A move
 * works out the new address from a page reply, and for operator changes from the current path,
 * sets it on the media object, clears the reconnecting flag and then reconnects; when no address
 * can be made the path stays as it is. The speed side samples a 32-bit byte total, read from the
 * set source or counted up from the stream's rate, and answers on every sixth successful sample.
 * Its counters are process-wide, so samples taken through different objects count together.
 */
#include "Lumbrix/LumbrixNetwork.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixProviderReplies.h"
#include "Lumbrix/LumbrixStream.h"
#include "Lumbrix/LumbrixTools.h"

#include "os/foundation/Clock.h"

#include <QJsonArray>
#include <QList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Shared by every driver's component for the life of the process.
struct TrafficCounters {
    LumbrixNetwork::ByteSource source;
    std::int32_t calls = 0;
    std::uint32_t lastTotal = 0;
    // Keeps lastTotal's initial 0 from passing for a reading, which would count the whole first
    // total as new traffic.
    bool hasBaseline = false;
    std::int64_t accumulated = 0;
    // The streams' bytes, counted up from their rates between samples.
    double streamBytes = 0;
    std::optional<os::TimePoint> lastStreamSample;
};

TrafficCounters& counters() {
    static TrafficCounters shared;
    return shared;
}

// The address of the same stream on operator `ip`, or empty when none can
// be made. Only the first "//" parts the scheme from the rest, so a "//"
// further on stays in the path.
QString operatorAddress(const QString& path, const QString& ip) {
    const int slashes = path.indexOf(QStringLiteral("//"));
    if (slashes < 0)
        return {};
    const QString scheme = path.left(slashes);
    const QString rest = path.mid(slashes + 2);
    if (rest.isEmpty())
        return {};
    QStringList segments = rest.split(QLatin1Char('/'));
    const QString host = segments.first();
    const QString serviceDomain = LumbrixConfig::serviceDomain();
    if (serviceDomain.isEmpty() || !host.contains(serviceDomain)) {
        segments[0] = ip;
        return scheme + QStringLiteral("//") + segments.join(QLatin1Char('/'));
    }
    const QString secondPullHost = LumbrixConfig::secondPullHost();
    if (!secondPullHost.isEmpty() && path.contains(secondPullHost))
        return QStringLiteral("%1//%2/%3").arg(scheme, ip, rest);
    QString tail;
    for (const QString& segment : segments.mid(1))
        tail += QLatin1Char('/') + segment;
    const bool hls = path.contains(QStringLiteral("hls"));
    // The old query is still at the end of tail, so new items join it with "&"; a second "?" would
    // not start another query.
    const QChar joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    // HLS pulls name the host alone; the others also ask for the operator's IP line.
    const QString items = hls ? QStringLiteral("wsHost=") + host : QStringLiteral("wsiphost=ipdbm&wsHost=") + host;
    return scheme + QStringLiteral("//") + ip + tail + joiner + items;
}

QString kindOf(const QString& path) {
    // The first match wins, so an rtmp address that also contains "flv" counts as rtmp.
    for (const char* kind : {"rtmp", "flv", "m3u8"})
        if (path.contains(QLatin1String(kind)))
            return QLatin1String(kind);
    return {};
}

}  // namespace

QString LumbrixNetwork::lineAddress(const QJsonObject& lines, qint64 index) {
    return LumbrixProviderReplies::lineAddress(lines, index);
}

void LumbrixNetwork::setPacket(const QJsonObject& packet, const QJsonObject& lines, qint64 index) {
    const QString address = LumbrixProviderReplies::operatorAddress(packet, lines, index);
    if (!m_media || address.isEmpty())
        return;
    LUMBRIX_LOG("LumbrixNetwork", "组装的地址是=======>%s", qPrintable(address));
    m_media->setPath(address);
    m_media->setReconnecting(false);
    m_media->reconnect();
}

void LumbrixNetwork::setOperatorWithPacket(const QJsonObject& packet) {
    // The local copy keeps the media object alive through the calls below, even if setMedia()
    // replaces the member meanwhile.
    const std::shared_ptr<LumbrixStreamMedia> player = m_media;
    if (!player || player->path().isEmpty())
        return;
    player->setQualityCount(0);
    const QString path = player->path();
    const QString hlsPullHost = LumbrixConfig::hlsPullHost();
    // The empty test matters: without it an unset host would match every path and each m3u8 stream
    // would be refused.
    if (!hlsPullHost.isEmpty() && path.contains(hlsPullHost) && path.contains(QStringLiteral("m3u8"))) {
        postLumbrixError(LumbrixErrorRoomOrAccess, QStringLiteral("该资源不支持指定IP"));
        return;
    }
    const QJsonArray ips = packet.value(QStringLiteral("data")).toArray();
    const QString ip = ips.isEmpty() ? QString() : ips.first().toString();
    // A missing or empty "data" list leaves ip empty, so even a started class then goes on to the
    // source search below.
    if (m_isStart && !ip.isEmpty()) {
        const QString next = operatorAddress(path, ip);
        if (next.isEmpty() || next == path)
            return;
        LUMBRIX_LOG("LumbrixNetwork", "设置的地址%s", qPrintable(next));
        player->setPath(next);
        player->setReconnecting(false);
        player->reconnect();
        return;
    }
    // Before the class runs the player returns to a source of its own kind.
    const QStringList sources = player->sourcePath();
    const QString kind = kindOf(path);
    // A path that is already a source needs no move. An empty kind has to stop here, because it
    // would match the first source whatever its type.
    if (sources.contains(path) || kind.isEmpty())
        return;
    const auto source = std::find_if(sources.begin(), sources.end(), [&](const QString& s) { return s.contains(kind); });
    if (source == sources.end())
        return;
    QString next = *source;
    // An audio-only or video-only choice is carried over to the new address, so changing the
    // source does not undo it. Only the first item found is added.
    for (const QString& item : {LumbrixStream::kOnlyAudio, LumbrixStream::kOnlyVideo})
        if (path.contains(item)) {
            next += (next.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + item;
            break;
        }
    player->setPath(next);
    player->setReconnecting(false);
    player->reconnect();
}

std::optional<QString> LumbrixNetwork::checkNetworkflow() {
    TrafficCounters& c = counters();
    const std::optional<std::uint32_t> total = c.source ? c.source() : streamReceivedBytes();
    if (!total)
        return std::nullopt;
    ++c.calls;
    // A total below the last one, as after a wrap, adds nothing but becomes the new base: 100,
    // 250, 40, 90 adds 150, 0 and 50.
    if (c.hasBaseline && c.lastTotal < *total)
        c.accumulated += *total - c.lastTotal;
    c.lastTotal = *total;
    c.hasBaseline = true;
    if (c.calls % 6 != 0)
        return std::nullopt;
    // For 6000 bytes over six samples this gives 1000 * 12 = 12000, shown as "11.7KB/s". The
    // 64-bit sum is capped before the narrowing cast, which could otherwise turn negative.
    const std::int64_t rate = c.accumulated / 6 * 12;
    c.accumulated = 0;
    return bytesToAvaiUnit(static_cast<std::int32_t>(std::min<std::int64_t>(rate, std::numeric_limits<std::int32_t>::max())));
}

QString LumbrixNetwork::bytesToAvaiUnit(std::int32_t n) {
    constexpr std::int32_t kKB = 1024;
    constexpr std::int32_t kMB = 1024 * 1024;
    constexpr std::int32_t kGB = 1024 * 1024 * 1024;
    if (n < kKB)
        return QString::asprintf("%dB/s", n);
    if (n < kMB)
        return QString::asprintf("%.1fKB/s", n / 1024.0);
    if (n < kGB)
        return n / kMB > 10 ? QStringLiteral("10.0MB/s") : QString::asprintf("%.1fMB/s", n / 1048576.0);
    return QString::asprintf("%.1fGB/s", n / 1073741824.0);
}

void LumbrixNetwork::setByteSource(ByteSource source) {
    counters() = TrafficCounters();
    counters().source = std::move(source);
}

std::uint32_t LumbrixNetwork::streamReceivedBytes() const {
    TrafficCounters& c = counters();
    const os::TimePoint now = os::clock::now();
    const double rate = m_streamRate ? double(std::max<std::int64_t>(0, m_streamRate())) : 0.0;
    // The current rate stands for the whole gap since the last sample: 1000 bytes per second after
    // half a second adds 500. The first sample only sets the time.
    if (c.lastStreamSample)
        c.streamBytes += rate * std::chrono::duration<double>(now - *c.lastStreamSample).count();
    c.lastStreamSample = now;
    // A 32-bit counter, as the samples take it: it wraps.
    return static_cast<std::uint32_t>(std::fmod(c.streamBytes, 4294967296.0));
}
