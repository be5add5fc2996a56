#pragma once

// What the study notification views share: their dates, their kind numbers
// and their taps.

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

namespace os {
class View;
}

namespace tl_study {

// The kind number a view passes on a tap; a kind outside the views' tables
// passes every bit set.
using MessageKind = std::uint64_t;
inline constexpr MessageKind kUnknownKind = std::numeric_limits<MessageKind>::max();

// `seconds` since 1970 in `pattern`, with the app's locale and time zone.
QString dateText(qint64 seconds, const QString& pattern);

// Runs `tapped` on each tap on `view` (the block is looked up at the tap).
void onTap(os::View* view, std::function<void()> tapped);

}  // namespace tl_study
