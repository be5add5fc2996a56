#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// The names the room page, the class drivers and the player speak in, each
// table in one place: what the page asks ("qzsdk://METHOD#JSON"), what the
// page view commands its driver, what the player reports to its driver, and
// what the SDK itself tells the app's subscribers. The classes pass the
// enumerators; the names exist only on the wire, in the logs and for the
// app's subscribers (who subscribe by name).

// A name that no table holds, handed back as a value so that its reader
// reports it (by name) rather than dropping it unseen.
struct LumbrixUnknownName {
    QString name;
    bool operator==(const LumbrixUnknownName&) const = default;
};

// The page's methods the bridge acts on. `RoomEvent` is a room event (for
// example "room:init") that the bridge only passes on to its subscribers,
// under its own name.
enum class LumbrixPageMethod {
    Config,
    AudioStart,
    AudioStop,
    CameraStart,
    CameraStop,
    DesktopStart,
    DesktopStop,
    VideoSections,
    CameraSections,
    ModeChange,
    CameraShow,
    CameraHide,
    MediaStop,
    Play,
    Callback,
    Broadcast,
    LiveStart,
    LiveStop,
    GetOperators,
    SetOperator,
    LiveInfo,
    RoomEvent,
};

// What the page view commands the class driver it was made by.
enum class LumbrixDriverCommand {
    Config,
    AudioStart,
    AudioStop,
    CameraStart,
    CameraStop,
    CameraShow,
    CameraHide,
    Stop,
    Play,
    DesktopStart,
    DesktopStop,
    VideoSections,
    CameraSections,
    ModeChange,
    ForceOut,
    Kick,
    LiveStart,
    LiveStop,
    SetOperator,
    LiveInfo,
};

// What the player reports to its driver, with the value each carries:
// PlayStatus the new status (number), NetworkStatus {"num": -1 or 1}, Seek
// the position reached (seconds), DownloadProgress what the download tells;
// the others carry none.
enum class LumbrixPlayerReport {
    PlayStatus,
    Play,
    CameraShow,
    CameraHide,
    InvalidateTimer,
    NetworkStatus,
    Seek,
    DesktopPause,
    DownloadProgress,
};

// What the SDK itself (the class drivers and the session) tells the app's
// subscribers, beside the room events the page sends.
enum class LumbrixSdkEvent {
    Play,
    CameraShow,
    CameraHide,
    DesktopStart,
    DesktopStop,
    DesktopPause,
    ModeChange,
    VodStart,
    VodStop,
    LiveDuration,
    NetworkSpeed,
    NetworkSelect,
    DownloadProgress,
};

// The wire name of each enumerator (RoomEvent has none of its own: "").
QString lumbrixWireName(LumbrixPageMethod method);
QString lumbrixWireName(LumbrixDriverCommand command);
QString lumbrixWireName(LumbrixPlayerReport report);
QString lumbrixWireName(LumbrixSdkEvent event);

// The enumerator a wire name stands for, compared exactly. A page method is
// also found in any case (the engine lower-cases the host), and a room
// event's name gives RoomEvent.
std::variant<LumbrixPageMethod, LumbrixUnknownName> lumbrixPageMethodNamed(QStringView name);
std::variant<LumbrixDriverCommand, LumbrixUnknownName> lumbrixDriverCommandNamed(QStringView name);
std::variant<LumbrixPlayerReport, LumbrixUnknownName> lumbrixPlayerReportNamed(QStringView name);
std::variant<LumbrixSdkEvent, LumbrixUnknownName> lumbrixSdkEventNamed(QStringView name);

// The room event's own spelling of `name` (found in any case), or nothing.
std::optional<QString> lumbrixRoomEventNamed(QStringView name);

// True the first time `name` is reported under `table` (and marks it): an
// unknown name goes to the log once, not once per message. The record is
// bounded; past it, every report counts as a first.
bool lumbrixFirstReportOf(const QString& table, const QString& name);
