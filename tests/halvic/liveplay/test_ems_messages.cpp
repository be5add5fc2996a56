// The room's EMS vocabulary as every live player shares it: which element
// leads to which sink call and which player reaction, in document order.
#include <gtest/gtest.h>

#include "emsmessages.h"
#include "logcapture.h"
#include "room_test_support.h"

namespace {

using hvtest::RoomRecordingSink;
using Calls = std::vector<std::string>;

// A chat element whose senderId equals this number counts as the player's own.
constexpr uint64_t kOwnUserId = 4242;

// A player whose reactions are written down beside the sink's calls.
class FakeEmsPlayer : public IEmsPlayer {
public:
    explicit FakeEmsPlayer(RoomRecordingSink* inSink) : m_sink(inSink) {}

    // Log lines begin with this name, so the texts the tests count start with
    // "CRtmpPlayer::OnEms".
    const char* EmsLogName() const override { return "CRtmpPlayer"; }
    // May return null: one test clears m_sink to see what happens without a sink.
    IRtmpPlayerSink* EmsSink() const override { return m_sink; }
    uint64_t EmsOwnUserId() const override { return kOwnUserId; }
    // Hands out a reference, so the handler changes the flags in m_status itself and a test can
    // read them afterwards.
    UserStatusRecord& EmsUserStatus() override { return m_status; }
    void OnEmsFetchPage(uint32_t inDocId, uint32_t inPageId) override
    {
        m_reactions.push_back("fetchPage|" + std::to_string(inDocId) + "|" + std::to_string(inPageId));
    }
    void OnEmsEjected() override { m_reactions.push_back("ejected"); }
    void OnEmsMuteChat(bool inMute, uint32_t inTransactionId) override
    {
        m_reactions.push_back("muteChat|" + std::to_string(inMute) + "|" + std::to_string(inTransactionId));
    }
    // The status word is taken at the moment of the call. It therefore shows whether the flags had
    // been changed before the player was told, which the final state could not tell.
    void OnEmsWebAudio(EmsWebAudio inCommand, uint32_t inTransactionId) override
    {
        const char* name = inCommand == EmsWebAudio::kInvite ? "invite"
                           : inCommand == EmsWebAudio::kClose ? "close"
                                                              : "other";
        m_reactions.push_back(std::string("webAudio|") + name + "|" + std::to_string(inTransactionId) + "|word=" +
                              std::to_string(GetUserStatusWord(m_status)));
    }
    void OnEmsRollCall(const std::string& inType, uint32_t inSender, uint32_t inTransactionId) override
    {
        m_reactions.push_back("rollCall|" + inType + "|" + std::to_string(inSender) + "|" +
                              std::to_string(inTransactionId));
    }

    RoomRecordingSink* m_sink;
    UserStatusRecord m_status;
    // Kept apart from the sink's lines, so the order between a sink call and a reaction cannot be
    // read from the two lists.
    std::vector<std::string> m_reactions;
};

// Messages go straight into HandleEmsText on the test's thread, with no server and no clock, so
// the results can be checked as soon as Handle returns.
class EmsMessagesTest : public ::testing::Test {
protected:
    // The defaults 77 and 9 turn up in the expected lines as the sender's chat id and the
    // transaction id.
    void Handle(const std::string& inText, uint32_t inSender = 77, uint32_t inTransactionId = 9, bool inGroup = false)
    {
        HandleEmsText(m_player, inText, EmsOrigin{inSender, inTransactionId, inGroup});
    }

    RoomRecordingSink m_sink;
    FakeEmsPlayer m_player{&m_sink};
};

TEST(UserStatusWordTest, EveryFlagAddsItsMaskToTheBase)
{
    struct Case {
        // A pointer to member lets one loop set a different flag for each row.
        uint8_t UserStatusRecord::*flag;
        uint32_t mask;
    };
    const Case cases[] = {
        {&UserStatusRecord::bChatMuted, 0x80},   {&UserStatusRecord::bHandUp, 0x8000},
        {&UserStatusRecord::bAudioOpen, 0x800},  {&UserStatusRecord::bSpeakAudio, 0x1000},
        {&UserStatusRecord::bSpeakVideo, 0x0A},  {&UserStatusRecord::bReserved, 0x2000},
    };
    UserStatusRecord all;
    // 1024 is 0x400, a bit that none of the masks uses, so the base stays visible in the result.
    // With all flags set the word is 0xBC8A.
    all.dwBase = 1024;
    uint32_t expected = 1024;
    for (const Case& c : cases) {
        UserStatusRecord one;
        // With 3 instead of 1, code that multiplied or shifted the byte instead of testing it
        // would give a wrong mask.
        one.*c.flag = 3;  // any non-zero byte counts
        EXPECT_EQ(c.mask, GetUserStatusWord(one));
        all.*c.flag = 1;
        expected |= c.mask;
    }
    EXPECT_EQ(0u, GetUserStatusWord(UserStatusRecord{}));
    EXPECT_EQ(expected, GetUserStatusWord(all));
}

// Two attributes differ only in case: senderId=5 is the user id and comes first in the line, while
// senderid=31 gives way to the command's sender, 77, at its end. The rich text is cut out of the
// plain text, which stays "hi".
TEST_F(EmsMessagesTest, ElementsOfOneMessageReachTheSinkInOrder)
{
    Handle("<ems type=\"chat\" sender=\"Ann\" senderId=\"5\" senderid=\"31\" senderRole=\"2\">hi"
           "<richtext><![CDATA[<b>hi</b>]]></richtext></ems>"
           "<ems type=\"qaenable\" enable=\"true\"/>"
           "<ems type=\"text\" lang=\"en\">caption</ems>");
    EXPECT_EQ((Calls{"OnPrivateChat|5|Ann|2|hi|<b>hi</b>|77", "OnQaEnable|1", "OnLiveText|en|caption"}),
              m_sink.Calls());
}

TEST_F(EmsMessagesTest, OwnChatIsDroppedAndTheGroupFlagChoosesPublic)
{
    const std::string own = "<ems type=\"chat\" sender=\"me\" senderId=\"4242\" senderid=\"1\">mine</ems>";
    // Says group="0" and yet comes out as public chat when the command is a group one. The missing
    // role reads as 0 and the missing rich text as empty.
    const std::string other = "<ems type=\"chat\" group=\"0\" sender=\"Bo\" senderId=\"6\" senderid=\"1\">x</ems>";
    Handle(own, 77, 9, true);
    EXPECT_TRUE(m_sink.Calls().empty());
    // The command decides public or private, whatever the element says.
    Handle(other, 77, 9, true);
    Handle(other, 77, 9, false);
    EXPECT_EQ((Calls{"OnPublicChat|6|Bo|0|x||77", "OnPrivateChat|6|Bo|0|x||77"}), m_sink.Calls());
}

// The command names no sender, so 55 is taken from the chat element. The roll call behind it has
// no senderid of its own and still reports 55.
TEST_F(EmsMessagesTest, SenderZeroTakesTheElementsChatIdForTheWholeMessage)
{
    Handle("<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderid=\"55\">x</ems>"
           "<ems type=\"rollCall2\" timeout=\"30\"/>",
           0);
    EXPECT_EQ((Calls{"OnPrivateChat|6|Bo|0|x||55", "OnRollCall|30"}), m_sink.Calls());
    EXPECT_EQ((Calls{"rollCall|rollCall2|55|9"}), m_player.m_reactions);
}

// Only "1" mutes the chat and only "true", in lower case, enables chat or questions; other values
// switch off. A number is read up to the first character that is not a digit, so pageId "3x" gives
// 3.
TEST_F(EmsMessagesTest, SwitchesCompareTheirValuesExactly)
{
    struct Case {
        const char* xml;
        const char* call;
        // Null in call or reaction means that none is expected. The last three rows have null in
        // both.
        const char* reaction;
    };
    const Case cases[] = {
        {"<ems type=\"muteChat\" on=\"1\"/>", nullptr, "muteChat|1|9"},
        {"<ems type=\"muteChat\" on=\"true\"/>", nullptr, "muteChat|0|9"},
        {"<ems type=\"muteChat\" on=\"0\"/>", nullptr, "muteChat|0|9"},
        {"<ems type=\"chatenable\" enable=\"true\"/>", "OnChatEnable|1", nullptr},
        {"<ems type=\"chatenable\" enable=\"TRUE\"/>", "OnChatEnable|0", nullptr},
        {"<ems type=\"qaenable\" enable=\"false\"/>", "OnQaEnable|0", nullptr},
        {"<ems type=\"publicMsg\">to all</ems>", "OnBroadcastMessage|0|to all", nullptr},
        {"<ems type=\"fetchPage\" docId=\"12\" pageId=\"3x\"/>", nullptr, "fetchPage|12|3"},
        {"<ems type=\"RoleStatus\"/>", nullptr, nullptr},
        {"<ems type=\"webvoice\" status=\"1\" globaluserid=\"2\" username=\"u\"/>", nullptr, nullptr},
        {"<ems type=\"nosuchtype\"/>", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // All rows share one sink and one player, so both lists are emptied before each row.
        m_sink.Clear();
        m_player.m_reactions.clear();
        Handle(c.xml);
        EXPECT_EQ(c.call ? Calls{c.call} : Calls{}, m_sink.Calls());
        EXPECT_EQ(c.reaction ? Calls{c.reaction} : Calls{}, m_player.m_reactions);
    }
}

// Speaking is already on, so the invite adds 0x800 to 0x1000 and the reply sees both. Closing
// clears both flags and the reply sees 0. An unknown command still reaches the player as "other",
// but makes no sink call and leaves one log line.
TEST_F(EmsMessagesTest, WebAudioSetsTheAudioFlagsBeforeThePlayerReplies)
{
    m_player.m_status.bSpeakAudio = 1;
    Handle("<ems type=\"webAudio\" cmd=\"invite\"/>", 77, 21);
    EXPECT_EQ(1, m_player.m_status.bAudioOpen);
    Handle("<ems type=\"webAudio\" cmd=\"close\"/>", 77, 22);
    EXPECT_EQ(0, m_player.m_status.bAudioOpen);
    EXPECT_EQ(0, m_player.m_status.bSpeakAudio);
    LogCapture log;
    Handle("<ems type=\"webAudio\" cmd=\"mute\"/>", 77, 23);
    EXPECT_EQ((Calls{"webAudio|invite|21|word=" + std::to_string(0x800 | 0x1000), "webAudio|close|22|word=0",
                     "webAudio|other|23|word=0"}),
              m_player.m_reactions);
    EXPECT_EQ((Calls{"OnInvite|1|1", "OnInvite|1|0"}), m_sink.Calls());
    EXPECT_EQ(1, log.Count("CRtmpPlayer::OnEms unknown webAudio cmd type mute"));
}

// Sender 88 and transaction 5 differ from the defaults, so the reaction proves that the command's
// own values are passed on.
TEST_F(EmsMessagesTest, RollCallsKeepTheirSenderAndReportTheTimeout)
{
    Handle("<ems type=\"rollCall\" timeout=\"60\"/>", 88, 5);
    EXPECT_EQ((Calls{"OnRollCall|60"}), m_sink.Calls());
    EXPECT_EQ((Calls{"rollCall|rollCall|88|5"}), m_player.m_reactions);
}

// Append becomes action 1 and remove becomes 2. The third element has no address and the fourth an
// unknown action, so each leaves a log line and no sink call.
TEST_F(EmsMessagesTest, SharedFilesNeedANameAndAnAddress)
{
    LogCapture log;
    Handle("<ems type=\"fileArrived\" action=\"append\"><filename>a.pdf</filename>"
           "<fileurl>http://127.0.0.1/a.pdf</fileurl></ems>"
           "<ems type=\"fileArrived\" action=\"remove\"><filename>a.pdf</filename>"
           "<fileurl>http://127.0.0.1/a.pdf</fileurl></ems>"
           "<ems type=\"fileArrived\" action=\"append\"><filename>b.pdf</filename></ems>"
           "<ems type=\"fileArrived\" action=\"rename\"><filename>c</filename><fileurl>u</fileurl></ems>");
    EXPECT_EQ((Calls{"OnFileArrived|1|a.pdf|http://127.0.0.1/a.pdf", "OnFileArrived|2|a.pdf|http://127.0.0.1/a.pdf"}),
              m_sink.Calls());
    EXPECT_EQ(1, log.Count("CRtmpPlayer::OnEms ems fileArrived filename or fileurl is null,action=append"));
    // The text is matched exactly as the program writes it, double space included.
    EXPECT_EQ(1, log.Count("CRtmpPlayer::OnEms ems fileArrived  unknow action=rename"));
}

// The two kinds of ejection report different reasons, 2 and 14, but cause the same reaction. The
// chat between them is still delivered in its place.
TEST_F(EmsMessagesTest, AnEjectionStillLetsTheRestOfTheMessageThrough)
{
    Handle("<ems type=\"ejectUser\" reason=\"bye\"/>"
           "<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderid=\"1\">after</ems>"
           "<ems type=\"ejectdup\"/>");
    EXPECT_EQ((Calls{"OnLeave|2", "OnPrivateChat|6|Bo|0|after||77", "OnLeave|14"}), m_sink.Calls());
    EXPECT_EQ((Calls{"ejected", "ejected"}), m_player.m_reactions);
}

TEST_F(EmsMessagesTest, BrokenTextsAndMissingSinksDeliverNothing)
{
    LogCapture log;
    Handle("<ems type=\"chat\" senderId=\"6\">unclosed");
    Handle("<other type=\"chat\"/>");
    Handle("");
    // Three texts were handled but only two count as parse failures.
    EXPECT_EQ(2, log.Count("CRtmpPlayer::OnEms, parse xml failed"));
    m_player.m_sink = nullptr;
    // Fetching a page normally causes a reaction and no sink call. Without a sink even that
    // reaction stays away.
    Handle("<ems type=\"fetchPage\" docId=\"1\" pageId=\"2\"/>");
    EXPECT_TRUE(m_sink.Calls().empty());
    EXPECT_TRUE(m_player.m_reactions.empty());
}

TEST_F(EmsMessagesTest, ChatTextsStayOutOfTheLog)
{
    LogCapture log;
    Handle("<ems type=\"chat\" sender=\"Bo\" senderId=\"6\" senderid=\"1\">secret words"
           "<richtext>secret rich</richtext></ems>");
    // Makes sure the chat really went through; otherwise the check for "secret" would pass without
    // proving anything.
    ASSERT_EQ(1u, m_sink.Calls().size());
    EXPECT_EQ(0, log.Count("secret"));
    // The ids are still logged, with the rich text replaced by "***".
    EXPECT_EQ(1, log.Count("CRtmpPlayer::OnEms chat call to up,bIsGroup=0,senderId=6,senderid=1,richText=***"));
}

}  // namespace
