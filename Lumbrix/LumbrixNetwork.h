#pragma once

#include "Lumbrix/LumbrixStreamMedia.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A class driver's network lines and traffic: rebinds the player's stream to
// the operator line (pull server address) the room page chose, and measures
// how fast the class's stream arrives for the network status. Main thread only.
class LumbrixNetwork {
public:
    // Received bytes as one 32-bit counter, or nothing when they cannot be read.
    using ByteSource = std::function<std::optional<std::uint32_t>()>;
    // Bytes per second the class's stream is read at now, as its player measures.
    using StreamRate = std::function<std::int64_t()>;

    std::shared_ptr<LumbrixStreamMedia> media() const { return m_media; }
    void setMedia(std::shared_ptr<LumbrixStreamMedia> media) { m_media = std::move(media); }
    bool isStart() const { return m_isStart; }
    void setIsStart(bool started) { m_isStart = started; }
    // Where the samples' bytes come from when no byte source is set: the
    // stream's rate, counted up on os::clock between samples. The stream
    // plays from wherever its server is, loopback too; the device's
    // interface counters would tell of other traffic, or none of the stream.
    void setStreamRate(StreamRate rate) { m_streamRate = std::move(rate); }

    // The page's "setOperator" packet: its "data" lists operator addresses,
    // the first of which the player is moved to while the class runs; before
    // that the player goes back to a source of the same kind.
    void setOperatorWithPacket(const QJsonObject& packet);

    // One traffic sample: every sixth call over the process answers the rate
    // of the samples since the last answer; other calls answer nothing. The
    // first sample is only the baseline the next ones grow from.
    // An operator reply of the network page: the player is moved to its
    // first server, rtmp://<server>/<line host>/<app>/<path> of line `index`
    // of the line list `lines` (the network page's "list" reply), and
    // reconnects even to the address it has. A reply or line lacking a
    // part of that address changes nothing.
    void setPacket(const QJsonObject& packet, const QJsonObject& lines, qint64 index);
    // The address of line `index` of `lines` in its own form:
    // rtmp://<hosts.rtmp><domain>/<app>/<path>[?<query>]; empty when the line
    // or a part of it is missing.
    static QString lineAddress(const QJsonObject& lines, qint64 index);

    std::optional<QString> checkNetworkflow();
    static QString bytesToAvaiUnit(std::int32_t bytesPerSecond);

    // Where samples come from for every component (nothing: each one's
    // stream). Replacing the source starts the process-wide counters afresh.
    static void setByteSource(ByteSource source);

private:
    // The bytes the stream brought since the process's first sample.
    std::uint32_t streamReceivedBytes() const;

    std::shared_ptr<LumbrixStreamMedia> m_media;
    bool m_isStart = false;
    StreamRate m_streamRate;
};
