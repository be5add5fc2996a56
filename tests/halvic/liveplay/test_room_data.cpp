// The room's data texts (participants, resources, question history), the
// texts a participant sends (chat lines, roll-call answers) and the wire
// form of the commands, checked against bytes written by hand.
#include <gtest/gtest.h>

#include "roomdata.h"
#include "room_test_support.h"
#include "rtmp_test_support.h"
#include "rtmpcommand.h"
#include "rtmppdu.h"
#include "util.h"

namespace {

using hvtest::CommandCapture;
using hvtest::RoomRecordingSink;
using Calls = std::vector<std::string>;
namespace wire = hvtest::rtmpwire;

// The roster text can hold a change (`RosterInfoNotify`) and a full list (`RosterInfoHistroy`)
// side by side. When the list is there its entries are what the sink gets, wherever it stands in
// the text; a change alone is reported itself.
TEST(RoomDataTest, RosterReadsTheFullListBeforeTheChange)
{
    RoomRecordingSink sink;
    ASSERT_TRUE(DeliverRoster(sink,
                              "<RosterInfoNotify><roster id=\"9\" rostername=\"late\" notifytype=\"1\"/>"
                              "</RosterInfoNotify>"
                              "<RosterInfoHistroy>"
                              "<roster id=\"1\" rostername=\"Ann\" rosterlocation=\"x\" chatuserid=\"11\" "
                              "userRole=\"2\" notifytype=\"0\"/>"
                              "<roster id=\"2\" rostername=\"Bo\" chatuserid=\"12\" userRole=\"1\" notifytype=\"2\"/>"
                              "</RosterInfoHistroy>"));
    // The fields after the name are notifytype, chatuserid and userRole, so Bo's 2, 12 and 1 come
    // out as "2|12|1". The change for id 9 stands first in the text and still gives no call.
    EXPECT_EQ((Calls{"OnUserStatus|1|Ann|0|11|2", "OnUserStatus|2|Bo|2|12|1"}), sink.Calls());

    sink.Clear();
    ASSERT_TRUE(DeliverRoster(sink, "<RosterInfoNotify><roster id=\"9\" rostername=\"late\" notifytype=\"1\"/>"
                                    "</RosterInfoNotify>"));
    // Attributes the entry lacks read as 0, here chatuserid and userRole.
    EXPECT_EQ((Calls{"OnUserStatus|9|late|1|0|0"}), sink.Calls());
    // Both refusals return false: a root that is neither of the two known elements, and a list
    // whose tags are never closed.
    EXPECT_FALSE(DeliverRoster(sink, "<Roster/>"));
    EXPECT_FALSE(DeliverRoster(sink, "<RosterInfoHistroy><roster id=\"1\">"));
}

TEST(RoomDataTest, ResourcesNameThePublicChatAndStopAtAnIncompleteOne)
{
    RoomResources resources;
    // An unknown name such as OTHER is passed over without ending the read, and an entry may close
    // itself or have its own end tag.
    EXPECT_TRUE(ReadRoomResources("<ResourceInfo><Resource name=\"OTHER\" value=\"5\"/>"
                                  "<Resource name=\"PUBLIC_CHAT_ID\" value=\"123\"/>"
                                  "<Resource name=\"PUBLIC_ASK_ID\" value=\"77\"></Resource></ResourceInfo>",
                                  resources));
    EXPECT_EQ(123u, resources.publicChatId);
    EXPECT_EQ(77u, resources.publicAskId);

    // The second entry has no value, so reading ends there with false. The 4 read before it stays
    // in the result, and the complete entry with 9 behind it is not reached, which leaves
    // `hasPublicChatId` unset.
    RoomResources cut;
    EXPECT_FALSE(ReadRoomResources("<ResourceInfo><Resource name=\"PUBLIC_ASK_ID\" value=\"4\"/>"
                                   "<Resource name=\"PUBLIC_CHAT_ID\"/>"
                                   "<Resource name=\"PUBLIC_CHAT_ID\" value=\"9\"/></ResourceInfo>",
                                   cut));
    EXPECT_FALSE(cut.hasPublicChatId);
    EXPECT_EQ(4u, cut.publicAskId);
    RoomResources none;
    // A Resource outside a ResourceInfo element is refused, even though it is complete.
    EXPECT_FALSE(ReadRoomResources("<Resource name=\"PUBLIC_CHAT_ID\" value=\"9\"/>", none));
}

TEST(RoomDataTest, QuestionHistoryGivesOneRecordPerQuestion)
{
    RoomRecordingSink sink;
    // The answer time is one more than 2^32, so it shows what is left of a value wider than 32
    // bits: 4294967297 - 4294967296 = 1. The owner id 5000000000 is also above 2^32 but must
    // arrive whole.
    ASSERT_TRUE(DeliverQaHistory(sink, "<QaHistroy><qa id=\"q1\" question=\"why\" questionowner=\"Ann\" "
                                       "answerid=\"a1\" answer=\"because\" answerowner=\"T\" "
                                       "questiontimestamp=\"100\" qaanswertimestamp=\"4294967297\" "
                                       "qaownerid=\"5000000000\"/><qa id=\"q2\"/></QaHistroy>"));
    // A question with nothing but an id still gives its record, with empty texts and zeros for
    // what is absent.
    EXPECT_EQ((Calls{"OnQa|q1|why|Ann|a1|because|T|100|1|5000000000|0", "OnQa|q2||||||0|0|0|0"}), sink.Calls());
    EXPECT_FALSE(DeliverQaHistory(sink, "<qa id=\"q3\"/>"));
}

TEST(RoomDataTest, ChatElementsAreWellFormedWhateverTheText)
{
    std::string escapedName;
    XmlEscape("A&B \"<x>\"", escapedName);
    // The name goes into the attribute as it is handed in, so the caller has to escape it first;
    // escaping it again inside would turn "&amp;" into "&amp;amp;". The two texts are passed raw
    // because their CDATA sections take care of them.
    const std::string xml = BuildChatElement(true, escapedName, 4242, "a ]]> b ]]>", "<p>]]></p>");
    // Each "]]>" is cut between "]]" and ">": "a ]]> b ]]>" becomes the sections "a ]]", "> b ]]"
    // and ">", which a parser joins back into the same text.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><ems type=\"chat\" group=\"1\" sender=\"" + escapedName +
                  "\" senderId=\"4242\"><![CDATA[a ]]]]><![CDATA[> b ]]]]><![CDATA[>]]>"
                  "<richtext><![CDATA[<p>]]]]><![CDATA[></p>]]></richtext></ems>",
              xml);
    EXPECT_TRUE(hvtest::XmlLintAccepts(xml));
    EXPECT_TRUE(hvtest::XmlLintAccepts(BuildChatElement(false, "Bo", 1, "plain", "")));
    // Without the split the first "]]>" would end the section early.
    EXPECT_FALSE(hvtest::XmlLintAccepts("<ems><![CDATA[a ]]> b]]></ems>"));
    EXPECT_EQ("<![CDATA[plain]]>", CDataSection("plain"));
    // A text that is nothing but the end mark still needs two sections, "]]" and ">".
    EXPECT_EQ("<![CDATA[]]]]><![CDATA[>]]>", CDataSection("]]>"));
}

TEST(RoomDataTest, RollCallAnswerCarriesTheUserAndTheTime)
{
    // The largest 64-bit id checks that it is printed unsigned; a signed conversion would write
    // -1.
    EXPECT_EQ("<ems type=\"rollCall2Ack\" senderId=\"18446744073709551615\" time=\"1700000000\"></ems>",
              BuildRollCall2Ack(UINT64_MAX, 1700000000));
}

TEST(RtmpCommandTest, BothFormsCarryTheNameTheIdAndTheArguments)
{
    CommandCapture session;
    ASSERT_EQ(0, SendRtmpCommand(&session, "userStatus", 7, RtmpForm::kAmf0,
                                 {RtmpArg::Null(), RtmpArg::Number(0x880)}));
    // The call id and the arguments are separate: the id here is 0, and the 9 is simply the first
    // argument.
    ASSERT_EQ(0, SendRtmpCommand(&session, "_result", 0, RtmpForm::kAmf3,
                                 {RtmpArg::Number(9), RtmpArg::Null(), RtmpArg::Undefined()}));
    ASSERT_EQ(0, SendRtmpCommand(&session, "disableVideo", 0, RtmpForm::kAmf0,
                                 {RtmpArg::Null(), RtmpArg::String("1.flv"), RtmpArg::Boolean(true)}));
    ASSERT_EQ(3u, session.m_sent.size());
    // In RTMP, message type 20 is an AMF0 command and 17 an AMF3 one.
    EXPECT_EQ(20, session.m_sent[0].type);
    EXPECT_EQ(wire::Command("userStatus", 7, {wire::Null(), wire::Number(0x880)}), session.m_sent[0].body);
    EXPECT_EQ(17, session.m_sent[1].type);
    // The AMF3 form puts one zero byte before values that are still encoded as AMF0. That byte is
    // built with a count because the literal "\0" would convert to an empty string. Undefined is
    // its marker 6 with no value behind it.
    EXPECT_EQ(std::string(1, '\0') + wire::Command("_result", 0, {wire::Number(9), wire::Null(), std::string("\x06")}),
              session.m_sent[1].body);
    EXPECT_EQ(wire::Command("disableVideo", 0, {wire::Null(), wire::String("1.flv"), wire::Boolean(true)}),
              session.m_sent[2].body);
    // Without a session the call must report an error instead of using the pointer.
    EXPECT_NE(0, SendRtmpCommand(nullptr, "userStatus", 0, RtmpForm::kAmf0, {RtmpArg::Null()}));
}

}  // namespace
