/*
 * Translates between the enumerators the classes pass around and the names used on the wire,
 * through one constant table per enumeration. nameIn() searches a table by enumerator and kindIn()
 * by name; the public functions pick the table and whether case matters. A page method missing
 * from its table is also tried against the room events. A name found nowhere comes back as
 * LumbrixUnknownName, and lumbrixFirstReportOf() tells a caller whether it still needs logging.
 * The record behind that answer is the one piece of changing state here, and a lock guards it.
 */
#include "Lumbrix/LumbrixWireNames.h"

#include <QSet>

#include <array>
#include <mutex>
#include <utility>

namespace {

// One table row. The name points to a string literal, which lives as long as the program, so the
// tables can be constexpr and need no set-up at start.
template <class Kind>
struct Entry {
    Kind kind;
    const char* name;
};

// Change the size together with the rows, here and in the tables below. Too many rows do not
// compile, but too few leave a zeroed row at the end: its kind is the first enumerator (Config
// here) and its name is null, which an empty name would match. RoomEvent has no row because it
// stands for many names.
constexpr std::array<Entry<LumbrixPageMethod>, 21> kPageMethods{{
    {LumbrixPageMethod::Config, "config"},
    {LumbrixPageMethod::AudioStart, "audioStart"},
    {LumbrixPageMethod::AudioStop, "audioStop"},
    {LumbrixPageMethod::CameraStart, "cameraStart"},
    {LumbrixPageMethod::CameraStop, "cameraStop"},
    {LumbrixPageMethod::DesktopStart, "live:desktop:start"},
    {LumbrixPageMethod::DesktopStop, "live:desktop:stop"},
    {LumbrixPageMethod::VideoSections, "live:video:sections"},
    {LumbrixPageMethod::CameraSections, "live:camera:sections"},
    {LumbrixPageMethod::ModeChange, "live:mode:change"},
    {LumbrixPageMethod::CameraShow, "cameraShow"},
    {LumbrixPageMethod::CameraHide, "cameraHide"},
    {LumbrixPageMethod::MediaStop, "mediaStop"},
    {LumbrixPageMethod::Play, "play"},
    {LumbrixPageMethod::Callback, "callback"},
    {LumbrixPageMethod::Broadcast, "broadcast"},
    {LumbrixPageMethod::LiveStart, "live:start"},
    {LumbrixPageMethod::LiveStop, "live:stop"},
    {LumbrixPageMethod::GetOperators, "getOperators"},
    {LumbrixPageMethod::SetOperator, "setOperator"},
    {LumbrixPageMethod::LiveInfo, "live:info"},
}};

// The room events the page sends (as methods or broadcasts) that the SDK
// passes on to the app's subscribers.
constexpr std::array<const char*, 37> kRoomEvents{{
    "room:init",         "member:join:me",     "member:join:other", "member:leave",      "member:total",
    "member:kick",       "member:forceout",    "chat:send",         "chat:private",      "chat:disable",
    "chat:group:create", "chat:group:send",    "chat:group:remove", "question:list",     "question:ask",
    "question:reply",    "question:delete",    "vote:new",          "vote:pub",          "lottery:start",
    "lottery:stop",      "flower:send",        "flower:get:init",   "flower:total",      "flower:time:left",
    "announce:notice",   "announce:roll",      "broadcast",         "live:start",        "live:stop",
    "live:info",         "live:questions:append", "live:message:append", "live:chapter:list", "play",
    "live:mode:change",  "network:select",
}};

// Commands do not share every name with the page methods: the page's "mediaStop" becomes the
// command "stop". ForceOut and Kick have no page method; the bridge compares the names of
// broadcasts with these two rows.
constexpr std::array<Entry<LumbrixDriverCommand>, 20> kDriverCommands{{
    {LumbrixDriverCommand::Config, "config"},
    {LumbrixDriverCommand::AudioStart, "audioStart"},
    {LumbrixDriverCommand::AudioStop, "audioStop"},
    {LumbrixDriverCommand::CameraStart, "cameraStart"},
    {LumbrixDriverCommand::CameraStop, "cameraStop"},
    {LumbrixDriverCommand::CameraShow, "cameraShow"},
    {LumbrixDriverCommand::CameraHide, "cameraHide"},
    {LumbrixDriverCommand::Stop, "stop"},
    {LumbrixDriverCommand::Play, "play"},
    {LumbrixDriverCommand::DesktopStart, "live:desktop:start"},
    {LumbrixDriverCommand::DesktopStop, "live:desktop:stop"},
    {LumbrixDriverCommand::VideoSections, "live:video:sections"},
    {LumbrixDriverCommand::CameraSections, "live:camera:sections"},
    {LumbrixDriverCommand::ModeChange, "live:mode:change"},
    {LumbrixDriverCommand::ForceOut, "member:forceout"},
    {LumbrixDriverCommand::Kick, "member:kick"},
    {LumbrixDriverCommand::LiveStart, "live:start"},
    {LumbrixDriverCommand::LiveStop, "live:stop"},
    {LumbrixDriverCommand::SetOperator, "setOperator"},
    {LumbrixDriverCommand::LiveInfo, "live:info"},
}};

constexpr std::array<Entry<LumbrixPlayerReport>, 9> kPlayerReports{{
    {LumbrixPlayerReport::PlayStatus, "playStatus"},
    {LumbrixPlayerReport::Play, "play"},
    {LumbrixPlayerReport::CameraShow, "cameraShow"},
    {LumbrixPlayerReport::CameraHide, "cameraHide"},
    {LumbrixPlayerReport::InvalidateTimer, "invalidate:timer"},
    {LumbrixPlayerReport::NetworkStatus, "network:status"},
    {LumbrixPlayerReport::Seek, "seek"},
    {LumbrixPlayerReport::DesktopPause, "live:desktop:pause"},
    {LumbrixPlayerReport::DownloadProgress, "download:progress"},
}};

// Spellings differ between tables: the player reports "cameraShow" where this table has
// "camera:show". Convert through the enumerators; a player's name passed on as it is could miss
// the subscriber.
constexpr std::array<Entry<LumbrixSdkEvent>, 13> kSdkEvents{{
    {LumbrixSdkEvent::Play, "play"},
    {LumbrixSdkEvent::CameraShow, "camera:show"},
    {LumbrixSdkEvent::CameraHide, "camera:hide"},
    {LumbrixSdkEvent::DesktopStart, "live:desktop:start"},
    {LumbrixSdkEvent::DesktopStop, "live:desktop:stop"},
    {LumbrixSdkEvent::DesktopPause, "live:desktop:pause"},
    {LumbrixSdkEvent::ModeChange, "live:mode:change"},
    {LumbrixSdkEvent::VodStart, "vod:start"},
    {LumbrixSdkEvent::VodStop, "vod:stop"},
    {LumbrixSdkEvent::LiveDuration, "live:duration"},
    {LumbrixSdkEvent::NetworkSpeed, "network:speed"},
    {LumbrixSdkEvent::NetworkSelect, "network:select"},
    {LumbrixSdkEvent::DownloadProgress, "download:progress"},
}};

// Gives a null string for an enumerator without a row, as for LumbrixPageMethod::RoomEvent.
template <class Kind, std::size_t N>
QString nameIn(const std::array<Entry<Kind>, N>& table, Kind kind) {
    for (const Entry<Kind>& entry : table)
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    return {};
}

// The first matching row wins. An unknown name is copied out of the view, so the result may
// outlive the caller's text.
template <class Kind, std::size_t N>
std::variant<Kind, LumbrixUnknownName> kindIn(const std::array<Entry<Kind>, N>& table, QStringView name,
                                              Qt::CaseSensitivity sensitivity) {
    for (const Entry<Kind>& entry : table)
        if (name.compare(QLatin1String(entry.name), sensitivity) == 0)
            return entry.kind;
    return LumbrixUnknownName{name.toString()};
}

}  // namespace

QString lumbrixWireName(LumbrixPageMethod method) { return nameIn(kPageMethods, method); }
QString lumbrixWireName(LumbrixDriverCommand command) { return nameIn(kDriverCommands, command); }
QString lumbrixWireName(LumbrixPlayerReport report) { return nameIn(kPlayerReports, report); }
QString lumbrixWireName(LumbrixSdkEvent event) { return nameIn(kSdkEvents, event); }

// The method table must be asked first. "play", "broadcast", "live:start", "live:stop",
// "live:info" and "live:mode:change" are room events as well; asked the other way round they would
// become RoomEvent, and the bridge would pass them to subscribers without commanding the driver.
// "room:init" is in the second list alone and gives RoomEvent.
std::variant<LumbrixPageMethod, LumbrixUnknownName> lumbrixPageMethodNamed(QStringView name) {
    auto found = kindIn(kPageMethods, name, Qt::CaseInsensitive);
    if (std::holds_alternative<LumbrixUnknownName>(found) && lumbrixRoomEventNamed(name))
        return LumbrixPageMethod::RoomEvent;
    return found;
}

// Exact match: "audiostart" is unknown here, though lumbrixPageMethodNamed() accepts it.
std::variant<LumbrixDriverCommand, LumbrixUnknownName> lumbrixDriverCommandNamed(QStringView name) {
    return kindIn(kDriverCommands, name, Qt::CaseSensitive);
}

std::variant<LumbrixPlayerReport, LumbrixUnknownName> lumbrixPlayerReportNamed(QStringView name) {
    return kindIn(kPlayerReports, name, Qt::CaseSensitive);
}

std::variant<LumbrixSdkEvent, LumbrixUnknownName> lumbrixSdkEventNamed(QStringView name) {
    return kindIn(kSdkEvents, name, Qt::CaseSensitive);
}

// Answers with the table's spelling rather than the caller's, so "ROOM:INIT" gives "room:init".
std::optional<QString> lumbrixRoomEventNamed(QStringView name) {
    for (const char* event : kRoomEvents)
        if (name.compare(QLatin1String(event), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(event);
    return std::nullopt;
}

bool lumbrixFirstReportOf(const QString& table, const QString& name) {
    // Page messages arrive on the main thread; the readers stay usable from
    // any thread all the same.
    // A page that sends ever new names fills no more than this; past it,
    // each is reported every time.
    constexpr qsizetype kRemembered = 1024;
    // One record serves all callers and tables. The lock spans both the look-up and the insertion,
    // so while there is room, two threads bringing the same new name get one true between them.
    static std::mutex lock;
    static QSet<QString> reported;
    std::lock_guard guard(lock);
    // The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // share a key.
    const QString key = table + QLatin1Char('\n') + name;
    if (reported.contains(key))
        return false;
    // With 1024 keys held, a new one gives true without being stored, while those already held
    // still give false.
    if (reported.size() < kRemembered)
        reported.insert(key);
    return true;
}
