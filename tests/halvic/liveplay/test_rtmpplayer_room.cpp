// The RTMP live player in a room: EMS messages and notifies from a server
// of our own, and every command and reply the player sends, decoded from
// the bytes that server received.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "room_test_support.h"
#include "rtmp_test_support.h"
#include "rtmpplayer.h"

namespace {

using namespace hvtest::rtmpwire;
using hvtest::RoomPlayerRig;
using Calls = std::vector<std::string>;

// A recorded command starts with its message type, 0x11 (17) for AMF3 and 0x14 (20) for AMF0. The
// AMF3 form has one more zero byte before the values.
const std::string kAmf3 = std::string(1, '\x11') + std::string(1, '\0');
const std::string kAmf0 = std::string(1, '\x14');
const std::string kUndefined = "\x06";

// Connects the player before each test but does not start play. Tests act on it through `Call` and
// compare the bytes the server received.
class RtmpPlayerRoomTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_rig.Connect()); }
    int Call(const std::function<int(CRtmpPlayer&)>& inFn) { return m_rig.Run(inFn); }
    // Waits until the server has the given number of new commands, then returns everything past
    // `m_seen`, so a surplus command that has arrived makes the comparison fail as well. What it
    // returns counts as seen afterwards.
    std::vector<std::string> NewCommands(size_t inCount)
    {
        // An ASSERT cannot stand here because the function returns a value.
        EXPECT_TRUE(m_rig.WaitCommands(m_seen + inCount));
        std::vector<std::string> all = m_rig.Commands();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }
    // Compares against what `NewCommands` has already taken; it looks once and does not wait.
    bool NothingSent() const { return m_rig.Commands().size() == m_seen; }

    RoomPlayerRig m_rig;
    size_t m_seen = 0;
};

TEST_F(RtmpPlayerRoomTest, MuteChatRepliesWithTheStatusWordAndBlocksChat)
{
    m_rig.SendEms("<ems type=\"muteChat\" on=\"1\"/>", 77, 33);
    EXPECT_EQ((Calls{"OnMute|1"}), m_rig.m_sink.Calls());
    // Muting is answered twice: the status word, here 0x80, and a result whose first argument is
    // the id of the command, 33.
    EXPECT_EQ((std::vector<std::string>{kAmf3 + Command("userStatus", 0, {Null(), Number(0x80)}),
                                        kAmf3 + Command("_result", 0, {Number(33), Null(), kUndefined})}),
              NewCommands(2));
    // While muted, private chat, public chat and questions are all refused with 10001, and none of
    // them may reach the server.
    EXPECT_EQ(10001, Call([](CRtmpPlayer& p) { return p.Chat("hi", "", 5); }));
    EXPECT_EQ(10001, Call([](CRtmpPlayer& p) { return p.ChatToAll("hi", ""); }));
    EXPECT_EQ(10001, Call([](CRtmpPlayer& p) { return p.Question("q1", "why"); }));
    EXPECT_TRUE(NothingSent());

    m_rig.SendEms("<ems type=\"muteChat\" on=\"0\"/>", 77, 34);
    // Takes the two answers to the unmuting out of the way, so that the next check sees the chat
    // alone.
    NewCommands(2);
    // The text contains the CDATA end mark, so it goes out as "a]]" and ">b" in two sections, and
    // the player's name "Me & you" is escaped for the attribute.
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.Chat("a]]>b", "<i>r</i>", 5); }));
    const std::string chat = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><ems type=\"chat\" group=\"0\" "
                             "sender=\"Me &amp; you\" senderId=\"4242\"><![CDATA[a]]]]><![CDATA[>b]]>"
                             "<richtext><![CDATA[<i>r</i>]]></richtext></ems>";
    // A private chat goes to the given user, 5, with `sendEms`, and its element says group 0.
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("sendEms", 0, {Null(), Number(5), String(chat)})}),
              NewCommands(1));
    EXPECT_TRUE(hvtest::XmlLintAccepts(chat));
}

TEST_F(RtmpPlayerRoomTest, PublicChatGoesToTheRoomsChatIdFromItsResources)
{
    // The chat id the server announces, 123, becomes the target of `sendEmsGroup` below;
    // `ChatToAll` itself is given none.
    m_rig.SendData("onResInfoNotify", {String("<ResourceInfo><Resource name=\"PUBLIC_CHAT_ID\" value=\"123\"/>"
                                              "</ResourceInfo>")});
    m_rig.SendEms(std::string());
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.ChatToAll("all", ""); }));
    // An empty rich text is still sent, as an empty section.
    const std::string chat = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><ems type=\"chat\" group=\"1\" "
                             "sender=\"Me &amp; you\" senderId=\"4242\"><![CDATA[all]]>"
                             "<richtext><![CDATA[]]></richtext></ems>";
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("sendEmsGroup", 0, {Null(), Number(123), String(chat)})}),
              NewCommands(1));
    EXPECT_TRUE(hvtest::XmlLintAccepts(chat));
}

TEST_F(RtmpPlayerRoomTest, OwnChatComesBackDroppedAndTheGroupCommandMakesItPublic)
{
    // `senderId` and `senderid` are two attributes that differ only in case. The first names the
    // user: 4242 is the player's own id, so this message gives no call.
    m_rig.SendEms("<ems type=\"chat\" sender=\"Me\" senderId=\"4242\" senderid=\"3\">mine</ems>", 77, 1, true);
    m_rig.SendEms("<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderid=\"3\">x</ems>", 77, 1, true);
    m_rig.SendEms("<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderid=\"3\">y</ems>", 0, 1, false);
    // The last field is the sender given with the command, 77. When that is 0, as for "y", the
    // element's `senderid` takes its place, here 3. The flag on the command, not the element,
    // makes "x" public and "y" private.
    EXPECT_EQ((Calls{"OnPublicChat|6|Bo|0|x||77", "OnPrivateChat|6|Bo|0|y||3"}), m_rig.m_sink.Calls());
}

TEST_F(RtmpPlayerRoomTest, WebAudioInviteAndCloseAnswerWithTheirWords)
{
    m_rig.SendEms("<ems type=\"webAudio\" cmd=\"invite\"/>", 77, 41);
    // Unlike the mute answer, this result has no number in front, and the command's id 41 travels
    // as the id of `userStatus`.
    EXPECT_EQ((std::vector<std::string>{kAmf3 + Command("_result", 0, {Null(), kUndefined}),
                                        kAmf0 + Command("userStatus", 41, {Null(), Number(0x800)})}),
              NewCommands(2));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandUp(1); }));
    // The word is 0x8000 + 0x800: raising the hand keeps the bit the invitation set.
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("userStatus", 0, {Null(), Number(0x8800)})}), NewCommands(1));
    // Closing always reports 2304, whatever the flags.
    m_rig.SendEms("<ems type=\"webAudio\" cmd=\"close\"/>", 77, 42);
    EXPECT_EQ((std::vector<std::string>{kAmf3 + Command("_result", 0, {Null(), kUndefined}),
                                        kAmf0 + Command("userStatus", 42, {Null(), Number(2304)})}),
              NewCommands(2));
    EXPECT_EQ((Calls{"OnInvite|1|1", "OnInvite|1|0"}), m_rig.m_sink.Calls());
}

TEST_F(RtmpPlayerRoomTest, RollCallsAreAnsweredAsTheirTypeAsks)
{
    m_rig.SendEms("<ems type=\"rollCall\" timeout=\"60\"/>", 88, 5);
    // The id 5 of the roll call comes back as the id of the status command, as it does for the
    // invitation.
    EXPECT_EQ((std::vector<std::string>{kAmf3 + Command("_result", 0, {Null(), kUndefined}),
                                        kAmf0 + Command("userStatus", 5, {Null(), Number(1024)})}),
              NewCommands(2));
    // The player's answer is a status word for this type: 512 for 1 and 1536 for 0. Both go out
    // with id 0.
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleRollCall(1); }));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleRollCall(0); }));
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("userStatus", 0, {Null(), Number(512)}),
                                        kAmf0 + Command("userStatus", 0, {Null(), Number(1536)})}),
              NewCommands(2));

    m_rig.SendEms("<ems type=\"rollCall2\" timeout=\"30\"/>", 66, 6);
    // The second type gets its result but no status word.
    EXPECT_EQ((std::vector<std::string>{kAmf3 + Command("_result", 0, {Null(), kUndefined})}), NewCommands(1));
    // For this type an answer of 0 succeeds without sending anything; only the 1 below produces a
    // command.
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleRollCall(0); }));
    EXPECT_TRUE(NothingSent());
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleRollCall(1); }));
    const std::vector<std::string> ack = NewCommands(1);
    ASSERT_EQ(1u, ack.size());
    // The answer goes to 66, the sender of the roll call. Only this head is compared as a whole,
    // because the element behind it contains the current time.
    const std::string head = kAmf3 + Command("sendEms", 0, {Null(), Number(66)});
    ASSERT_EQ(head, ack[0].substr(0, head.size()));
    const std::string element = ack[0].substr(head.size() + 3);  // string marker and length
    // The check ends where the time begins, since its value changes from run to run.
    EXPECT_EQ(0u, element.find("<ems type=\"rollCall2Ack\" senderId=\"4242\" time=\""));
    EXPECT_EQ((Calls{"OnRollCall|60", "OnRollCall|30"}), m_rig.m_sink.Calls());
}

TEST_F(RtmpPlayerRoomTest, EachCommandHasItsWireForm)
{
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.Question("q1", "why?"); }));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.VoteSubmit("<vote id=\"1\"/>"); }));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.CloseVideo(1); }));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleInvite(1, 1); }));
    // Three of the four `HandleInvite` calls return 0, yet together they send one `userStatus`;
    // type 4 is refused with 10001. Seven calls in this test thus give four commands.
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleInvite(2, 0); }));
    ASSERT_EQ(10001, Call([](CRtmpPlayer& p) { return p.HandleInvite(4, 1); }));
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.HandleInvite(1, 0); }));
    // The question carries the user's id as a string and the name as "Me & you", unescaped,
    // because it travels as an AMF string and not inside XML.
    EXPECT_EQ((std::vector<std::string>{
                  kAmf0 + Command("qaSubmit", 0, {Null(), String("q1"), String("why?"), String("4242"),
                                                  String("Me & you")}),
                  kAmf3 + Command("voteSubmit", 0, {Null(), String("<vote id=\"1\"/>")}),
                  kAmf0 + Command("disableVideo", 0, {Null(), String("1.flv"), Boolean(true)}),
                  kAmf0 + Command("userStatus", 0, {Null(), Number(0)})}),
              NewCommands(4));
}

TEST_F(RtmpPlayerRoomTest, SpeakingSendsOneStatusAndRestoresTheAudioChoice)
{
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.StartSpeaker(true, 3); }));
    // Starting again while already speaking succeeds but must not send the status a second time.
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.StartSpeaker(true, 3); }));
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("userStatus", 0, {Null(), Number(0x800 | 0x1000 | 0x0A)})}),
              NewCommands(1));
    EXPECT_TRUE(NothingSent());
    ASSERT_EQ(0, Call([](CRtmpPlayer& p) { return p.StartSpeaker(false, 1); }));
    // Stopping clears 0x800 and 0x1000 and leaves 0x0A, so the word goes from 0x180A to 0x000A.
    EXPECT_EQ((std::vector<std::string>{kAmf0 + Command("userStatus", 0, {Null(), Number(0x0A)})}), NewCommands(1));
    bool aac = true;
    // Once speaking has stopped there is no speaker audio type to ask for, and the call returns
    // 10001.
    EXPECT_EQ(10001, Call([&](CRtmpPlayer& p) { return p.GetSpeakerAudioType(aac); }));
}

TEST_F(RtmpPlayerRoomTest, RoomNotifiesReachTheSink)
{
    // The empty change element behind the list adds no call; Ann's entry is the one reported.
    m_rig.SendData("onRosterInfolist", {String("<RosterInfoHistroy><roster id=\"1\" rostername=\"Ann\" "
                                               "chatuserid=\"11\" userRole=\"2\" notifytype=\"0\"/>"
                                               "</RosterInfoHistroy><RosterInfoNotify/>")});
    m_rig.SendData("onQaHistory", {String("<QaHistroy><qa id=\"q1\" question=\"why\"/></QaHistroy>")});
    m_rig.SendData("onVoteData", {String("<vote/>")});
    // The status is reduced to on or off: 3 is reported as 0 and 1 as 1.
    m_rig.SendData("onBroadStatusNotify", {Number(3)});
    m_rig.SendData("onBroadStatusNotify", {Number(1)});
    m_rig.SendEms(std::string());
    EXPECT_EQ((Calls{"OnUserStatus|1|Ann|0|11|2", "OnQa|q1|why|||||0|0|0|0", "OnVote|<vote/>", "OnPublish|0",
                     "OnPublish|1"}),
              m_rig.m_sink.Calls());
}

TEST_F(RtmpPlayerRoomTest, AnEjectedPlayerStillDeliversTheRestThenLeaves)
{
    // Both elements are in one message. The ejection must not end its handling early, or the chat
    // behind it would be lost.
    m_rig.SendEms("<ems type=\"ejectUser\" reason=\"x\"/><ems type=\"chat\" sender=\"Bo\" senderId=\"6\" "
                  "senderid=\"3\">after</ems>");
    EXPECT_EQ((Calls{"OnLeave|2", "OnPrivateChat|6|Bo|0|after||77"}), m_rig.m_sink.Calls());
    // The player counts as stopped as soon as the message is handled; the connection is checked
    // after time has moved on.
    EXPECT_EQ(CRtmpPlayer::STATUS_STOPPED, Call([](CRtmpPlayer& p) { return p.GetPlayStatus(); }));
    m_rig.Advance(1000);
    EXPECT_TRUE(m_rig.m_server.WaitClosedByClient(1));
}

TEST_F(RtmpPlayerRoomTest, AChatElementHandedInDirectlyReachesTheSinkWithoutRichText)
{
    const std::string xml = "<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderRole=\"3\">hey"
                            "<richtext>r</richtext></ems>";
    // `Call` expects a number back, so the lambda returns 0 although `OnChatXml` gives nothing to
    // check.
    Call([&](CRtmpPlayer& p) {
        p.OnChatXml(xml, true);
        p.OnChatXml(xml, false);
        p.OnChatXml("<broken", false);
        return 0;
    });
    // The flag reads the other way round from the one on `SendEms`: true is a private chat and
    // false a public one. The rich text field stays empty although the element has one, the sender
    // from the command is 0, and the broken element gives no call.
    EXPECT_EQ((Calls{"OnPrivateChat|6|Bo|3|hey||0", "OnPublicChat|6|Bo|3|hey||0"}), m_rig.m_sink.Calls());
}

}  // namespace
