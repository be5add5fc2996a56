// The tables of the names the room page, the page view and the player speak
// in, and the page messages read from their addresses once, at the bridge.
#include "Lumbrix/LumbrixBridgeMessage.h"
#include "Lumbrix/LumbrixWireNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace lumbrix_wire_names_test {
namespace {

using Method = LumbrixPageMethod;
using Command = LumbrixDriverCommand;
using Report = LumbrixPlayerReport;

// get_if gives null when the variant holds a known method, so the result is then an empty string
// and nothing is thrown.
QString unknownName(const std::variant<Method, LumbrixUnknownName>& method) {
    const LumbrixUnknownName* unknown = std::get_if<LumbrixUnknownName>(&method);
    return unknown ? unknown->name : QString();
}

TEST(LumbrixWireNames, PageAddressesReadAsTypedMessages) {
    // Host and fragment are the raw bytes of the page's address; name and body are what must come
    // out after decoding.
    struct Row {
        QByteArray host;
        QByteArray fragment;
        std::optional<Method> method;  // none: a name no table holds
        const char* name;
        const char* body;  // compact JSON
    };
    // Dots in the host become colons, so live.desktop.start reads as live:desktop:start. The hosts
    // are all lower case, and the table gives the proper spelling back: audiostart becomes
    // audioStart. A fragment may be percent-encoded, as in the first row, or plain JSON. A room
    // event is typed as RoomEvent, and only the message's name tells which one it is.
    const Row rows[] = {
        {"config", "%7B%22a%22%3A1%7D", Method::Config, "config", R"({"a":1})"},
        {"audiostart", "{}", Method::AudioStart, "audioStart", "{}"},
        {"live.desktop.start", "{}", Method::DesktopStart, "live:desktop:start", "{}"},
        {"live.video.sections", R"({"videoList":[]})", Method::VideoSections, "live:video:sections", R"({"videoList":[]})"},
        {"live.mode.change", R"({"beforeMode":2})", Method::ModeChange, "live:mode:change", R"({"beforeMode":2})"},
        {"mediastop", "{}", Method::MediaStop, "mediaStop", "{}"},
        {"play", "{}", Method::Play, "play", "{}"},
        {"callback", R"({"acks":1})", Method::Callback, "callback", R"({"acks":1})"},
        {"broadcast", R"({"cmd":"x"})", Method::Broadcast, "broadcast", R"({"cmd":"x"})"},
        {"live.start", "{}", Method::LiveStart, "live:start", "{}"},
        {"live.stop", "{}", Method::LiveStop, "live:stop", "{}"},
        {"getoperators", "{}", Method::GetOperators, "getOperators", "{}"},
        {"setoperator", "{}", Method::SetOperator, "setOperator", "{}"},
        {"live.info", R"({"duration":5})", Method::LiveInfo, "live:info", R"({"duration":5})"},
        // Room events the bridge only passes on, under their own names.
        {"room.init", R"({"roomInfo":{}})", Method::RoomEvent, "room:init", R"({"roomInfo":{}})"},
        {"chat.group.remove", "{}", Method::RoomEvent, "chat:group:remove", "{}"},
        {"live.chapter.list", "{}", Method::RoomEvent, "live:chapter:list", "{}"},
        // Names no table holds come back as the page wrote them, as errors.
        {"teacher.wave", R"({"w":1})", std::nullopt, "teacher:wave", R"({"w":1})"},
        {"%E4%BD%A0", "{}", std::nullopt, "你", "{}"},
        {"", "{}", std::nullopt, "", "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host.toStdString());
        const std::optional<LumbrixPageMessage> message = lumbrixReadPageMessage(row.host, row.fragment);
        ASSERT_TRUE(message.has_value());
        if (row.method) {
            // Must be an ASSERT: std::get on the next line throws if the variant holds the other
            // type.
            ASSERT_TRUE(std::holds_alternative<Method>(message->method));
            EXPECT_EQ(std::get<Method>(message->method), *row.method);
        } else {
            EXPECT_EQ(unknownName(message->method), QString::fromUtf8(row.name));
        }
        EXPECT_EQ(message->name, QString::fromUtf8(row.name));
        // The separate name lookup has to agree with the full reading for every row, including
        // names that no table holds.
        EXPECT_EQ(lumbrixBridgeMethod(row.host), message->name);
        // Compares parsed objects, so spacing and key order in the fragment do not matter.
        EXPECT_EQ(message->body, QJsonDocument::fromJson(row.body).object());
    }
}

TEST(LumbrixWireNames, AFragmentThatHoldsNoObjectIsNoMessage) {
    // The method name is a valid one, so only the fragment can be the reason for refusal. The
    // cases are an empty fragment, an array, a number, a string, null and an object that breaks
    // off before its value.
    for (const QByteArray& fragment : {QByteArray(), QByteArray("%5B1%5D"), QByteArray("1"), QByteArray("%22text%22"),
                                      QByteArray("null"), QByteArray("%7B%22a%22")})
        EXPECT_FALSE(lumbrixReadPageMessage("config", fragment).has_value()) << fragment.toStdString();
}

TEST(LumbrixWireNames, BroadcastsNameTheirEventInText) {
    struct Row {
        const char* body;
        // nullptr and "" are different results: a missing or non-text cmd is no broadcast at all,
        // while an empty text is a broadcast with an unlisted name.
        const char* name;  // nullptr: no broadcast
        bool listed;
        const char* args;  // compact JSON of ["args"], "undefined" when absent
    };
    // An unlisted name still yields a broadcast, with listed false. Arguments are handed on as
    // they came, whatever their type: the array [1] shows as [[1]] once the test has wrapped it.
    const Row rows[] = {
        {R"({"cmd":"member:kick","args":{"xid":"7"}})", "member:kick", true, R"([{"xid":"7"}])"},
        {R"({"cmd":"chat:send","args":[1]})", "chat:send", true, "[[1]]"},
        {R"({"cmd":"broadcast"})", "broadcast", true, "undefined"},
        {R"({"cmd":"teacher:wave","args":2})", "teacher:wave", false, "[2]"},
        {R"({"cmd":"MEMBER:KICK","args":{}})", "MEMBER:KICK", false, "[{}]"},  // compared exactly
        {R"({"cmd":""})", "", false, "undefined"},
        {R"({"cmd":7,"args":{}})", nullptr, false, ""},
        {R"({"cmd":null})", nullptr, false, ""},
        {R"({"cmd":["member:kick"]})", nullptr, false, ""},
        {R"({"args":{}})", nullptr, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        const std::optional<LumbrixBroadcast> broadcast =
            lumbrixReadBroadcast(QJsonDocument::fromJson(row.body).object());
        if (!row.name) {
            EXPECT_FALSE(broadcast.has_value());
            // There is no value to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(broadcast.has_value());
        EXPECT_EQ(broadcast->name, QString::fromUtf8(row.name));
        EXPECT_EQ(broadcast->listed, row.listed);
        // A JSON document holds only an array or an object at the top, so the value is wrapped in
        // an array to print numbers as well. An undefined value would turn into null in that
        // array, so it is told apart first.
        const QString args = broadcast->args.isUndefined()
                                 ? QStringLiteral("undefined")
                                 : QString::fromUtf8(QJsonDocument(QJsonArray{broadcast->args}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(args, QString::fromUtf8(row.args));
    }
}

// Every enumerator has a name of its own that reads back as itself; the
// names of commands and reports are compared exactly.
template <class Kind, class Named>
void expectRoundTrip(std::initializer_list<Kind> kinds, Named named) {
    // Fresh for each call, so uniqueness is asked only within one table; the same name may stand
    // in several.
    QSet<QString> names;
    for (Kind kind : kinds) {
        const QString name = lumbrixWireName(kind);
        // A failed ASSERT leaves only this function, so the tables passed in later calls are still
        // checked.
        ASSERT_FALSE(name.isEmpty()) << int(kind);
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        // The way back: kind to name, name through the table's own lookup, and then to the same
        // kind again.
        const auto found = named(name);
        ASSERT_TRUE(std::holds_alternative<Kind>(found)) << name.toStdString();
        EXPECT_EQ(std::get<Kind>(found), kind) << name.toStdString();
    }
}

TEST(LumbrixWireNames, EachTableNamesEachOfItsKindsOnce) {
    // The kinds are listed by hand. A new enumerator is checked only once it is added to its list
    // here.
    expectRoundTrip({Method::Config, Method::AudioStart, Method::AudioStop, Method::CameraStart, Method::CameraStop,
                     Method::DesktopStart, Method::DesktopStop, Method::VideoSections, Method::CameraSections,
                     Method::ModeChange, Method::CameraShow, Method::CameraHide, Method::MediaStop, Method::Play,
                     Method::Callback, Method::Broadcast, Method::LiveStart, Method::LiveStop, Method::GetOperators,
                     Method::SetOperator, Method::LiveInfo},
                    lumbrixPageMethodNamed);
    expectRoundTrip({Command::Config, Command::AudioStart, Command::AudioStop, Command::CameraStart, Command::CameraStop,
                     Command::CameraShow, Command::CameraHide, Command::Stop, Command::Play, Command::DesktopStart,
                     Command::DesktopStop, Command::VideoSections, Command::CameraSections, Command::ModeChange,
                     Command::ForceOut, Command::Kick, Command::LiveStart, Command::LiveStop, Command::SetOperator,
                     Command::LiveInfo},
                    lumbrixDriverCommandNamed);
    expectRoundTrip({Report::PlayStatus, Report::Play, Report::CameraShow, Report::CameraHide, Report::InvalidateTimer,
                     Report::NetworkStatus, Report::Seek, Report::DesktopPause, Report::DownloadProgress},
                    lumbrixPlayerReportNamed);
    using Event = LumbrixSdkEvent;
    expectRoundTrip({Event::Play, Event::CameraShow, Event::CameraHide, Event::DesktopStart, Event::DesktopStop,
                     Event::DesktopPause, Event::ModeChange, Event::VodStart, Event::VodStop, Event::LiveDuration,
                     Event::NetworkSpeed, Event::NetworkSelect, Event::DownloadProgress},
                    lumbrixSdkEventNamed);
    // Left out of the list above because it stands for many events, such as room:init and
    // chat:group:remove, and so has no single name to return.
    EXPECT_TRUE(lumbrixWireName(Method::RoomEvent).isEmpty());
}

TEST(LumbrixWireNames, NamesNoTableHoldsAreErrorsThatKeepTheName) {
    // Case counts here, unlike for the page's host names, where audiostart finds AudioStart. The
    // error keeps the spelling it was given.
    const auto command = lumbrixDriverCommandNamed(u"PLAY");
    ASSERT_TRUE(std::holds_alternative<LumbrixUnknownName>(command));
    EXPECT_EQ(std::get<LumbrixUnknownName>(command).name, "PLAY");
    // A page's own method names are not the player's.
    const auto report = lumbrixPlayerReportNamed(u"mediaStop");
    ASSERT_TRUE(std::holds_alternative<LumbrixUnknownName>(report));
    EXPECT_EQ(std::get<LumbrixUnknownName>(report).name, "mediaStop");
    // The player's reports are no page method.
    EXPECT_EQ(unknownName(lumbrixPageMethodNamed(u"invalidate:timer")), "invalidate:timer");
    // Room events are found whatever their case and come back in lower case. The next check shows
    // that the first part of a name is not enough for a match.
    EXPECT_EQ(lumbrixRoomEventNamed(u"Vote:New"), QString("vote:new"));
    EXPECT_FALSE(lumbrixRoomEventNamed(u"vote").has_value());
}

TEST(LumbrixWireNames, EachUnknownNameIsReportedOncePerTable) {
    // Names of this run only: the record lasts the process.
    static int run = 0;
    // When the tests are repeated within one process, the counter gives each run a new name; a
    // fixed one would already be recorded, and the first check would fail.
    const QString name = QStringLiteral("wire-names-test-%1").arg(++run);
    EXPECT_TRUE(lumbrixFirstReportOf("page method", name));
    EXPECT_FALSE(lumbrixFirstReportOf("page method", name));
    // The record is kept by table and name together, so a name already reported for page methods
    // is still new for broadcasts.
    EXPECT_TRUE(lumbrixFirstReportOf("broadcast", name));
    EXPECT_FALSE(lumbrixFirstReportOf("broadcast", name));
    // The whole name is compared: sharing a beginning with a reported name does not count as a
    // repeat.
    EXPECT_TRUE(lumbrixFirstReportOf("page method", name + "-other"));
}

}  // namespace
}  // namespace lumbrix_wire_names_test
