// The signalling live players' module XML: every module and EMS type with its
// sink calls and player reactions, the "send/" messages byte for byte, and
// the document page cache with its downloads.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "livexmlmodules.h"
#include "logcapture.h"
#include "room_test_support.h"

namespace {

using hvtest::RoomRecordingSink;
using Calls = std::vector<std::string>;

// The chat row whose senderId is 4242 relies on this value: a message from the player's own user
// must reach neither the sink nor the player. The row spells the number out, so both have to
// change together.
constexpr uint64_t kOwnUserId = 4242;
// Used when a test passes no stamp of its own. It appears as a literal 500 in the expected
// OnAnnotation and OnDocPageFileEx lines, so a new value has to be carried into those strings too.
constexpr uint32_t kStamp = 500;

// A player whose reactions are written down; page downloads are started
// here and finished by the test.
class RecordingXmlPlayer : public ILiveXmlPlayer {
public:
    // The sink is borrowed, not owned, so it has to outlive the player. Both the fixture and the
    // table loops declare the sink first for that reason.
    explicit RecordingXmlPlayer(RoomRecordingSink* inSink) : m_sink(inSink) {}

    const char* EmsLogName() const override { return "CHttpPlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_sink; }
    uint64_t EmsOwnUserId() const override { return kOwnUserId; }
    // Hands out the member itself by reference, so whatever the modules write there stays with
    // this player until it is destroyed.
    UserStatusRecord& EmsUserStatus() override { return m_status; }
    void OnEmsFetchPage(uint32_t inDocId, uint32_t inPageId) override
    {
        // No expectation in these tests holds this line. The fetchPage rows expect a started
        // download or only a log line, so a call arriving here would appear as an extra reaction
        // and fail the exact comparison.
        Note("emsFetchPage|" + std::to_string(inDocId) + "|" + std::to_string(inPageId));
    }
    void OnEmsEjected() override { Note("ejected"); }
    // std::to_string turns the bool into "1" or "0", which is why the rows read muteChat|1 and
    // muteChat|0. The unnamed second argument is not recorded, so no test checks it.
    void OnEmsMuteChat(bool inMute, uint32_t) override { Note("muteChat|" + std::to_string(inMute)); }
    void OnEmsWebAudio(EmsWebAudio inCommand, uint32_t) override
    {
        // Any command besides invite and close is written as "other"; the row with cmd="ring"
        // depends on that.
        Note(std::string("webAudio|") + (inCommand == EmsWebAudio::kInvite  ? "invite"
                                         : inCommand == EmsWebAudio::kClose ? "close"
                                                                            : "other"));
    }
    void OnEmsRollCall(const std::string& inType, uint32_t inSender, uint32_t) override
    {
        Note("rollCall|" + inType + "|" + std::to_string(inSender));
    }
    void OnXmlJoinResult(const LiveJoinResult& inResult) override
    {
        // The four fields are joined without any check, so an open module with no JoinResult shows
        // up as "join||||", which proves that the player is still called, with empty fields.
        Note("join|" + inResult.result + "|" + inResult.sessionId + "|" + inResult.userId + "|" + inResult.streamUrl);
    }
    void OnXmlRecordFiles(const LiveRecordFiles& inFiles) override
    {
        // Every record adds one group of five comma-separated fields, and absent attributes stay
        // visible as empty places: a record holding only a name gives "b.flv,,,,". Of the list's
        // own attributes just url is written down, so totaltime, segduration and backurl are not
        // covered.
        std::string line = "records|" + inFiles.url;
        for (const LiveRecordFile& file : inFiles.records)
            line += "|" + file.name + "," + file.duration + "," + file.newStream + "," + file.status + "," + file.fileSize;
        Note(line);
    }
    void OnXmlClose() override { Note("close"); }
    bool XmlHasLeft() const override { return m_left; }
    bool StartPageDownload(const std::string& inUrl) override
    {
        // The URL is noted before the answer is given, so a refused start leaves a reaction as
        // well. Nothing is really fetched: a test ends the download itself through
        // OnPageDownloadEnd.
        Note("download|" + inUrl);
        return m_canDownload;
    }
    // Only marks that the fetch was asked for. The test plays the reply by calling
    // OnAnnotationFileEnd.
    void StartAnnotationDownload() override { Note("anno"); }

    void Note(const std::string& inLine) { m_reactions.push_back(inLine); }

    RoomRecordingSink* m_sink;
    UserStatusRecord m_status;
    // Keeps the reactions in call order, and the tests compare the whole list, so a missing, extra
    // or swapped call fails.
    Calls m_reactions;
    // When set to false, StartPageDownload reports that the request could not be started, which is
    // how the refused-download path is reached.
    bool m_canDownload = true;
    // Set by a test to act as a player that has already left; XmlHasLeft hands it to the modules.
    bool m_left = false;
};

// Joins one module handler to a recording player and sink and a temporary folder. State such as
// the page history, the current page and the video state therefore carries over between the calls
// of one test, but not from one test to the next, because gtest builds a new fixture for each.
class LiveXmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_modules.SetDataFolder(m_folder.Path() + "/");
        m_modules.SetRecordBaseUrl("http://cdn.test/rec/");
    }
    void Handle(const std::string& inText, uint32_t inStamp = kStamp)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so later checks still run
        // after a text was refused. The text is printed to show which call it was.
        ASSERT_TRUE(m_modules.HandleXmlText(inText, inStamp)) << inText;
    }
    std::string Document(const std::string& inPage, uint32_t inWidth = 800, const std::string& inSlide = "")
    {
        // The arguments are pasted in without escaping, so a page name or slide must already be
        // valid inside XML. Height 600 and step 0 are fixed; the 600 returns in the expected
        // OnDocPageFileEx lines.
        return "<module name=\"document\" type=\"page\"><page type=\"swf\" content=\"" + inPage + "\" width=\"" +
               std::to_string(inWidth) + "\" height=\"600\" step=\"0\">" + inSlide + "</page></module>";
    }
    // Finishes the running page download with the body (or the failure code).
    void FinishDownload(int inResult = 0, const std::string& inBody = "FWS-page")
    {
        // Ending a download that is not running would make the following checks meaningless, so
        // this is tested first. OnPageDownloadEnd does its work within the call: on return the
        // page is stored and shown or dropped, and the next queued download has been started.
        ASSERT_TRUE(m_modules.PageDownloadRunning());
        m_modules.OnPageDownloadEnd(inResult, inBody);
    }
    std::string Path(const std::string& inName) const { return m_folder.Path() + "/" + inName; }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: the player takes the address of the sink and the modules take the player, so each
    // must come after the one it uses.
    flvtest::TempFolder m_folder;
    RoomRecordingSink m_sink;
    RecordingXmlPlayer m_player{&m_sink};
    CLiveXmlModules m_modules{m_player};
};

// One table row: the text to handle and everything it may cause. The call lists are compared in
// full, so an empty list states that nothing may be called.
struct ModuleCase {
    const char* xml;
    Calls sinkCalls;
    Calls reactions;
    const char* errorLine;  // a log line holding this text, or nullptr for none at all
};


// Runs every row against fresh objects, so no row can depend on state left by an earlier one and
// rows may be added or moved freely.
TEST_F(LiveXmlTest, EveryModuleAndEmsTypeCallsItsSinkSlotOrLogsWhatIsMissing)
{
    const std::string unknownChild = "<module name=\"%s\"><other/></module>";
    // Several rows pin which spelling counts as true. For chat only group="1" is public; "true"
    // gives a private message. muteChat on="true" gives 0, whereas qaenable needs "true", and
    // chatenable="1" gives 0. A chat's first id is senderId, or senderid when that is absent, and
    // the last field is senderid: 11 and 12 in the first chat row, 12 and 12 in the "true" one.
    // Missing numbers become 0 and missing texts stay empty.
    const ModuleCase cases[] = {
        {"<module name=\"open\"><JoinResult result=\"0\" sessionid=\"s1\" userid=\"9\" streamurl=\"live/x/\"/></module>",
         {}, {"join|0|s1|9|live/x/"}, nullptr},
        {"<module name=\"open\"/>", {}, {"join||||"}, nullptr},
        {"<module name=\"recordfiles\"><recordfiles totaltime=\"9\" segduration=\"2\" url=\"http://r/\" backurl=\"b\">"
         "<record name=\"a.flv\" duration=\"2\" newstream=\"1\" status=\"0\" filesize=\"10\"/>"
         "<record name=\"b.flv\"/></recordfiles></module>",
         {}, {"records|http://r/|a.flv,2,1,0,10|b.flv,,,,"}, nullptr},
        {"<module name=\"recordfiles\"/>", {}, {},
         "CHttpPlayer::HandleXmlData module recordfiles get recordfiles fail,data:<module name=\"recordfiles\"/>"},
        {"<module name=\"videoparam\"><video type=\"video\" width=\"640\" height=\"480\" vod=\"0\"/></module>",
         {"OnVideoBegin"}, {}, nullptr},
        {"<module name=\"videoparam\"/>", {}, {}, "CHttpPlayer::HandleXmlData module videoparam get video fail,data:"},
        {"<module name=\"document\" type=\"close\"/>", {}, {}, nullptr},
        {"<module name=\"document\" type=\"page\"/>", {}, {},
         "CHttpPlayer::HandleXmlData module document get page fail,data:"},
        {"<module name=\"document action\"><command type=\"next\" frameIdx=\"3\"/></module>", {"OnAnimationStep|3"}, {},
         nullptr},
        {"<module name=\"document action\"/>", {}, {},
         "CHttpPlayer::HandleXmlData module document action get command fail,data:"},
        {"<module name=\"annotation\"><command type=\"line\" p=\"1,2\"/><skip/><command type=\"clear\"><pt x=\"1\"/>"
         "</command></module>",
         {"OnAnnotation|500|<command type=\"line\" p=\"1,2\" />\n",
          "OnAnnotation|500|<command type=\"clear\">\n    <pt x=\"1\" />\n</command>\n"},
         {}, nullptr},
        {"<module name=\"livetext\"><LiveTextItem lang=\"en\">hello</LiveTextItem></module>", {"OnLiveText|en|hello"},
         {}, nullptr},
        {"<module name=\"livetext\"/>", {}, {}, "CHttpPlayer::HandleXmlData module livetext get LiveTextItem fail,data:"},
        {"<module name=\"lottery\"><lottery cmd=\"2\" info=\"prize\"/></module>", {"OnLottery|2|prize"}, {}, nullptr},
        {"<module name=\"lottery\"/>", {}, {}, "CHttpPlayer::HandleXmlData module lottery get lottery fail,data:"},
        {"<module name=\"qa\"><qa><question id=\"q1\" user=\"ann\" questionownerid=\"77\" timestamp=\"100\">why"
         "</question><answer user=\"bob\" timestamp=\"200\">because</answer></qa></module>",
         {"OnQa|q1|why|ann||because|bob|100|200|77|0"}, {}, nullptr},
        {"<module name=\"qa\"><qa><question id=\"q2\" removed=\"true\">gone</question></qa></module>",
         {"OnQa|q2||||||0|0|0|1"}, {}, nullptr},
        {"<module name=\"qa\"/>", {}, {}, "CHttpPlayer::HandleXmlData module qa get qa fail,data:"},
        {"<module name=\"qa\"><qa/></module>", {}, {}, "CHttpPlayer::HandleXmlData module qa get question fail,data:"},
        {"<module name=\"qahistroy\"><qa id=\"1\" question=\"q\" questionowner=\"o\" questionownerid=\"5\" "
         "answerid=\"a1\" answer=\"ans\" answerowner=\"t\" questiontimestamp=\"10\" qaanswertimestamp=\"20\"/>"
         "<qa id=\"2\"/></module>",
         {"OnQa|1|q|o|a1|ans|t|10|20|5|0", "OnQa|2||||||0|0|0|0"}, {}, nullptr},
        {"<module name=\"vote\"><vote id=\"v\"/></module>",
         {"OnVote|<module name=\"vote\">\n    <vote id=\"v\" />\n</module>\n"}, {}, nullptr},
        {"<module name=\"usernum\"><usernum num=\"31\" timestamp=\"1\"/></module>", {"OnOnlineNum|31"}, {}, nullptr},
        {"<module name=\"usernum\"/>", {}, {}, "CHttpPlayer::HandleXmlData module usernum get usernum fail,data:"},
        {"<module name=\"layout\"><layout type=\"2\"/></module>", {"OnModuleFocus|2"}, {}, nullptr},
        {"<module name=\"layout\"/>", {}, {}, "CHttpPlayer::HandleXmlData module layout get layout fail,data:"},
        {"<module name=\"null\"><usernum num=\"1\"/></module>", {}, {}, nullptr},
        {"<module name=\"foo\"/>", {}, {}, "CHttpPlayer::HandleXmlData unknow moduleName:foo metaData:<module"},
        {"<bar/>", {}, {}, "CHttpPlayer::HandleXmlData unknow element:bar metaData:<bar/>"},
        // EMS types on the signalling channel.
        {"<ems type=\"onRosterInfolist\"><RosterInfoHistroy rosterlocation=\"0\"><roster id=\"8\" rostername=\"ann\" "
         "notifytype=\"0\" chatuserid=\"81\" userRole=\"2\"/></RosterInfoHistroy></ems>",
         {"OnUserStatus|8|ann|0|81|2"}, {}, nullptr},
        {"<ems type=\"onRosterInfolist\"><RosterInfoNotify><roster id=\"9\" rostername=\"bo\" notifytype=\"1\"/>"
         "</RosterInfoNotify></ems>",
         {"OnUserStatus|9|bo|1|0|0"}, {}, nullptr},
        {"<ems type=\"onRosterInfolist\"/>", {}, {},
         "CHttpPlayer::HandleXmlData ems onRosterInfolist get RosterInfoHistroy or RosterInfoNotify fail,data:"},
        {"<ems type=\"onResInfoNotify\"/>", {}, {},
         "CHttpPlayer::HandleXmlData ems onResInfoNotify get ResourceInfo fail,data:"},
        {"<ems type=\"close\"/>", {}, {"close"}, nullptr},
        {"<ems type=\"chat\" group=\"1\" sender=\"ann\" senderId=\"11\" senderid=\"12\" senderRole=\"3\">hi"
         "<richtext>rich</richtext></ems>",
         {"OnPublicChat|11|ann|3|hi|rich|12"}, {}, nullptr},
        {"<ems type=\"chat\" group=\"0\" sender=\"ann\" senderId=\"11\" senderid=\"12\">hi</ems>",
         {"OnPrivateChat|11|ann|0|hi||12"}, {}, nullptr},
        {"<ems type=\"chat\" group=\"true\" sender=\"ann\" senderid=\"12\">hi</ems>", {"OnPrivateChat|12|ann|0|hi||12"},
         {}, nullptr},
        {"<ems type=\"chat\" group=\"1\" sender=\"me\" senderId=\"4242\" senderid=\"1\">mine</ems>", {}, {}, nullptr},
        {"<ems type=\"publicMsg\" senderid=\"33\">notice</ems>", {"OnBroadcastMessage|33|notice"}, {}, nullptr},
        {"<ems type=\"muteChat\" on=\"1\"/>", {}, {"muteChat|1"}, nullptr},
        {"<ems type=\"muteChat\" on=\"true\"/>", {}, {"muteChat|0"}, nullptr},
        {"<ems type=\"webAudio\" cmd=\"invite\"/>", {"OnInvite|1|1"}, {"webAudio|invite"}, nullptr},
        {"<ems type=\"webAudio\" cmd=\"close\"/>", {"OnInvite|1|0"}, {"webAudio|close"}, nullptr},
        {"<ems type=\"webAudio\" cmd=\"ring\"/>", {}, {"webAudio|other"}, "webAudio"},
        {"<ems type=\"rollCall\" senderid=\"55\" timeout=\"30\"/>", {"OnRollCall|30"}, {"rollCall|rollCall|55"},
         nullptr},
        {"<ems type=\"rollCall2\" senderid=\"56\" timeout=\"x\"/>", {"OnRollCall|0"}, {"rollCall|rollCall2|56"},
         nullptr},
        {"<ems type=\"ejectUser\"/>", {"OnLeave|2"}, {"ejected"}, nullptr},
        {"<ems type=\"ejectdup\"/>", {"OnLeave|14"}, {"ejected"}, nullptr},
        {"<ems type=\"RoleStatus\"/>", {}, {}, nullptr},
        {"<ems type=\"webvoice\" senderid=\"3\"/>", {}, {}, nullptr},
        {"<ems type=\"fileArrived\" action=\"append\"><filename>a.pdf</filename><fileurl>http://f/a.pdf</fileurl></ems>",
         {"OnFileArrived|1|a.pdf|http://f/a.pdf"}, {}, nullptr},
        {"<ems type=\"fileArrived\" action=\"append\"><filename>a.pdf</filename></ems>", {}, {}, "is null"},
        {"<ems type=\"chatenable\" enable=\"1\"/>", {"OnChatEnable|0"}, {}, nullptr},
        {"<ems type=\"qaenable\" enable=\"true\"/>", {"OnQaEnable|1"}, {}, nullptr},
        {"<ems type=\"text\" lang=\"de\">Hallo</ems>", {"OnLiveText|de|Hallo"}, {}, nullptr},
        {"<ems type=\"fetchPage\" docId=\"12\" pageId=\"3\"/>", {}, {"download|http://cdn.test/rec/12_3.swf"}, nullptr},
        {"<ems type=\"zzz\"/>", {}, {}, "CHttpPlayer::HandleXmlData unknow emsType:zzz metaData:<ems type=\"zzz\"/>"},
    };
    for (const ModuleCase& c : cases) {
        // Adds the row's XML to any failure message inside the loop; without it a failed check
        // would not tell which row it belongs to.
        SCOPED_TRACE(c.xml);
        RoomRecordingSink sink;
        RecordingXmlPlayer player(&sink);
        CLiveXmlModules modules(player);
        // Needed by the fetchPage row, where docId 12 and pageId 3 become 12_3.swf behind this
        // base URL. No data folder is set because no row finishes a download.
        modules.SetRecordBaseUrl("http://cdn.test/rec/");
        LogCapture log;
        // Unknown modules and elements must return true as well: the result tells whether the text
        // could be parsed, not whether something handled it. A failure here ends the whole test,
        // while the checks below let the remaining rows run.
        ASSERT_TRUE(modules.HandleXmlText(c.xml, kStamp));
        EXPECT_EQ(sink.Calls(), c.sinkCalls);
        EXPECT_EQ(player.m_reactions, c.reactions);
        const int errors = log.Count("ERROR") + log.Count("WARN");
        // A row with a text needs just one matching line and does not limit further errors. A row
        // with nullptr allows neither an ERROR nor a WARN, though other log lines are fine.
        if (c.errorLine) {
            EXPECT_TRUE(log.Contains(c.errorLine)) << ::testing::PrintToString(log.Lines());
        } else {
            EXPECT_EQ(errors, 0) << ::testing::PrintToString(log.Lines());
        }
    }
}

TEST_F(LiveXmlTest, NullModuleWritesNoLogLineAndRoleStatusOnlyItsDispatchLine)
{
    // One capture covers all three texts, so the counts add up: still empty after the null module,
    // then exactly one line after RoleStatus.
    LogCapture log;
    Handle("<module name=\"null\"/>");
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    Handle("<ems type=\"RoleStatus\"/>");
    EXPECT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
    Handle("<module name=\"foo\"/>");
    EXPECT_EQ(log.Count("unknow moduleName:foo"), 1);
}

TEST_F(LiveXmlTest, SiblingElementsOfOneTextAreDispatchedInOrder)
{
    // Three elements stand side by side without a common root. The usernum values 1 and 2 enclose
    // the text, so a handler that stopped after the first element or grouped them by type would
    // give another list.
    Handle("<module name=\"usernum\"><usernum num=\"1\"/></module><ems type=\"text\" lang=\"en\">a</ems>"
           "<module name=\"usernum\"><usernum num=\"2\"/></module>");
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnOnlineNum|1", "OnLiveText|en|a", "OnOnlineNum|2"}));
    // Text without an element, and empty text, are refused with false. The count of three
    // afterwards shows that neither reached the sink.
    EXPECT_FALSE(m_modules.HandleXmlText("not xml", kStamp));
    EXPECT_FALSE(m_modules.HandleXmlText("", kStamp));
    EXPECT_TRUE(m_sink.Calls().size() == 3);
}

TEST_F(LiveXmlTest, ResourcesSetThePublicChatAndQuestionIds)
{
    // The ids are picked by resource name, not by position: the unrelated entry in the middle must
    // not disturb the two around it.
    Handle("<ems type=\"onResInfoNotify\"><ResourceInfo><Resource name=\"PUBLIC_CHAT_ID\" value=\"701\"/>"
           "<Resource name=\"OTHER\" value=\"1\"/><Resource name=\"PUBLIC_ASK_ID\" value=\"702\"/></ResourceInfo></ems>");
    EXPECT_EQ(m_modules.PublicChatId(), 701u);
    EXPECT_EQ(m_modules.PublicAskId(), 702u);
    // The ids can be read only through the getters; the sink is not told about them.
    EXPECT_TRUE(m_sink.Calls().empty());
}

// Calls follow changes of state, not messages. The first "as" begins the video and turns the
// screen on, its repeat does nothing, "video" only turns the screen off, and "no" ends the video
// once although it is sent twice.
TEST_F(LiveXmlTest, VideoParamsSwitchVideoAndScreenOncePerChange)
{
    const std::string as = "<module name=\"videoparam\"><video type=\"as\"/></module>";
    const std::string video = "<module name=\"videoparam\"><video type=\"video\"/></module>";
    const std::string no = "<module name=\"videoparam\"><video type=\"no\"/></module>";
    Handle(as);
    Handle(as);
    Handle(video);
    Handle(no);
    Handle(no);
    Handle("<module name=\"videoparam\"><video type=\"other\"/></module>");
    Handle(video);
    // Reset forgets the remembered video state. Without it the last "video" would be a repeat and
    // bring no call; with it a second OnVideoBegin is expected.
    m_modules.Reset();
    Handle(video);
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnVideoBegin", "OnScreenStatus|1", "OnScreenStatus|0", "OnVideoEnd",
                                     "OnVideoBegin", "OnVideoBegin"}));
}

TEST_F(LiveXmlTest, ElementsWithoutTimeStampPassTheAllOnesValue)
{
    // The stamp must reach the sink unchanged as 4294967295, the largest 32-bit unsigned value,
    // and must not be replaced by 0 or by a time of its own.
    Handle("<module name=\"annotation\"><command a=\"1\"/></module>", kNoXmlTimeStamp);
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnAnnotation|4294967295|<command a=\"1\" />\n"}));
}

TEST_F(LiveXmlTest, AnEjectionAfterTheLeaveChangesNothing)
{
    // With this flag unset the same two elements give OnLeave|2 and OnLeave|14 plus two "ejected"
    // notes, as the module table shows. Once the player has left, both have to stay silent.
    m_player.m_left = true;
    Handle("<ems type=\"ejectUser\"/><ems type=\"ejectdup\"/>");
    EXPECT_TRUE(m_sink.Calls().empty());
    EXPECT_TRUE(m_player.m_reactions.empty());
}

// The HLS channel: the same table where it agrees, its own rows where not.
TEST(LiveXmlHlsTest, TheHlsDialectReadsItsOwnModulesAndEmsTypes)
{
    // EMS elements count here only inside a module named "ems"; at top level they are an unknown
    // element. A chat is public when it carries a groupid, whatever group says: groupid="5"
    // group="0" is public, while group="1" without groupid is private. Screen status comes from
    // isas, and a repeated value of isas or usernum brings no second call: 3, 3, 4 is reported as
    // 3 and 4.
    const ModuleCase cases[] = {
        {"<ems type=\"text\" lang=\"en\">a</ems>", {}, {}, "CHlsLivePlayer::HandleXmlData unknow element:ems"},
        {"<module name=\"ems\"><ems type=\"text\" lang=\"en\">a</ems></module>", {"OnLiveText|en|a"}, {}, nullptr},
        {"<module name=\"ems\"/>", {}, {}, "CHlsLivePlayer::HandleXmlData module ems get ems fail,data:"},
        {"<module name=\"videoparam\"><videoparam isas=\"true\"/></module>"
         "<module name=\"videoparam\"><videoparam isas=\"true\"/></module>"
         "<module name=\"videoparam\"><videoparam isas=\"false\"/></module>"
         "<module name=\"videoparam\"><video type=\"video\"/></module>",
         {"OnScreenStatus|1", "OnScreenStatus|0"}, {}, "get videoparam fail"},
        {"<module name=\"document\" type=\"page\"><page content=\"p.swf\"/></module>", {}, {},
         "CHlsLivePlayer::HandleXmlData module document todo ..."},
        {"<module name=\"usernum\"><usernum num=\"3\"/></module><module name=\"usernum\"><usernum num=\"3\"/>"
         "</module><module name=\"usernum\"><usernum num=\"4\"/></module>",
         {"OnOnlineNum|3", "OnOnlineNum|4"}, {}, nullptr},
        {"<module name=\"ems\"><ems type=\"fetchPage\" docId=\"1\" pageId=\"2\"/></module>", {}, {},
         "CHlsLivePlayer::HandleXmlData ems fetchPage todo ..."},
        {"<module name=\"ems\"><ems type=\"pause\"/></module><module name=\"ems\"><ems type=\"resume\"/></module>",
         {"OnPublish|0", "OnPublish|1"}, {}, nullptr},
        {"<module name=\"ems\"><ems type=\"chat\" groupid=\"5\" group=\"0\" sender=\"a\" senderId=\"1\" "
         "senderid=\"2\">x</ems></module><module name=\"ems\"><ems type=\"chat\" group=\"1\" sender=\"a\" "
         "senderId=\"1\" senderid=\"2\">y</ems></module>",
         {"OnPublicChat|1|a|0|x||2", "OnPrivateChat|1|a|0|y||2"}, {}, nullptr},
        {"<module name=\"ems\"><ems type=\"onRosterInfolist\"><RosterInfoDisable><roster id=\"4\" "
         "rostername=\"z\"/></RosterInfoDisable></ems></module>",
         {"OnUserStatus|4|z|0|0|0"}, {}, nullptr},
        {"<module name=\"ems\"><ems type=\"webvoice\"/></module><module name=\"ems\"><ems type=\"close\"/></module>",
         {}, {"close"}, nullptr},
        {"<module name=\"foo\"/>", {}, {}, "CHlsLivePlayer::HandleXmlData unknow moduleName:foo"},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.xml);
        RoomRecordingSink sink;
        // Changes only the log name, so the expected lines can begin with CHlsLivePlayer; the
        // recording is inherited. The using line takes over the base constructor that receives the
        // sink.
        struct HlsPlayer : RecordingXmlPlayer {
            using RecordingXmlPlayer::RecordingXmlPlayer;
            const char* EmsLogName() const override { return "CHlsLivePlayer"; }
        } player(&sink);
        // The dialect is chosen at construction. No record base URL is needed, since no row here
        // expects a download.
        CLiveXmlModules modules(player, LiveXmlDialect::kHls);
        LogCapture log;
        ASSERT_TRUE(modules.HandleXmlText(c.xml, kStamp));
        EXPECT_EQ(sink.Calls(), c.sinkCalls);
        EXPECT_EQ(player.m_reactions, c.reactions);
        // A row may expect sink calls and a log line together: the videoparam row first switches
        // the screen on and off, and then its last module, with a video child in place of
        // videoparam, logs the failure.
        if (c.errorLine)
            EXPECT_TRUE(log.Contains(c.errorLine)) << ::testing::PrintToString(log.Lines());
        else
            EXPECT_EQ(log.Count("ERROR") + log.Count("WARN"), 0) << ::testing::PrintToString(log.Lines());
    }
}

// --- The page cache -------------------------------------------------------------------

TEST_F(LiveXmlTest, APageIsDownloadedStoredShownAndThenTheAnnotationsFetchedOncePerJoin)
{
    // Arming allows a single annotation fetch, which is used up by the next page shown. That is
    // why "anno" follows p1 and does not follow p2.
    m_modules.ArmAnnotationDownload();
    Handle(Document("p1.swf", 800, "<slide><step n=\"1\"/></slide>"), 1000);
    EXPECT_EQ(m_player.m_reactions, (Calls{"download|http://cdn.test/rec/p1.swf"}));
    // While the download runs the sink hears nothing, because the page file it would be pointed to
    // is not there yet.
    EXPECT_TRUE(m_sink.Calls().empty());
    FinishDownload(0, "SWF-one");
    EXPECT_EQ(flvtest::ReadFile(Path("p1.swf")), "SWF-one");
    // The slide child is written beside the page under the same name with .xml, printed anew with
    // four spaces of indentation, so the text differs from the input though the content is the
    // same.
    EXPECT_EQ(flvtest::ReadFile(Path("p1.xml")), "<slide>\n    <step n=\"1\" />\n</slide>\n");
    // The fields are stamp, page file, width, height and slide file. The stamp is the 1000 given
    // with the document text, not a time taken when the download ended.
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnDocPageFileEx|1000|" + Path("p1.swf") + "|800|600|" + Path("p1.xml")}));
    EXPECT_EQ(m_modules.CurrentPage(), "p1.swf");
    EXPECT_FALSE(m_modules.PageDownloadRunning());

    Handle(Document("p2.swf"), 2000);
    FinishDownload(0, "SWF-two");
    EXPECT_EQ(m_player.m_reactions, (Calls{"download|http://cdn.test/rec/p1.swf", "anno",
                                           "download|http://cdn.test/rec/p2.swf"}));
    // This page came without a slide, so the last field is empty and no .xml path is passed.
    EXPECT_EQ(m_sink.Calls().back(), "OnDocPageFileEx|2000|" + Path("p2.swf") + "|800|600|");

    // The annotation file's root goes to the dispatcher without a time stamp.
    m_sink.Clear();
    m_modules.OnAnnotationFileEnd(0, "<module name=\"annotation\"><command k=\"1\"/></module>");
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnAnnotation|4294967295|<command k=\"1\" />\n"}));
    LogCapture log;
    // The two ways to fail are kept apart in the log: a body without any element, and a request
    // that ended with an error code.
    m_modules.OnAnnotationFileEnd(0, "no xml");
    m_modules.OnAnnotationFileEnd(404, "");
    EXPECT_TRUE(log.Contains("OnRequestEnd XML get FirstChildElement fail,data:no xml"));
    EXPECT_TRUE(log.Contains("http dowonload anno.xml failed, code = 404"));

    // A new join fetches it again, with the next page shown.
    m_modules.ArmAnnotationDownload();
    // p1 is already in the history, so it is shown within this call and no download is started.
    // "anno" as the last reaction shows that a page taken from the history uses up the arming too.
    Handle(Document("p1.swf"), 3000);
    EXPECT_EQ(m_player.m_reactions.back(), "anno");
}

TEST_F(LiveXmlTest, TheCurrentPageIsIgnoredEvenWithAnotherStepOrSlide)
{
    Handle(Document("p1.swf"));
    FinishDownload();
    // Drops the calls of the first showing, so the checks below see only what the repeated
    // document causes.
    m_sink.Clear();
    m_player.m_reactions.clear();
    // Width and slide differ on purpose: the current page is recognised by its file name alone, so
    // the new values are neither stored nor reported.
    Handle(Document("p1.swf", 1024, "<slide s=\"2\"/>"));
    EXPECT_TRUE(m_sink.Calls().empty());
    EXPECT_TRUE(m_player.m_reactions.empty());
}

TEST_F(LiveXmlTest, APrefetchedPageAskedForWhileItDownloadsIsShownOnceWithTheDocumentsValues)
{
    // docId 7 and pageId 2 form the name 7_2.swf, the same name the document asks for below. That
    // match lets both requests share one queue entry.
    Handle("<ems type=\"fetchPage\" docId=\"7\" pageId=\"2\"/>", 100);
    Handle("<ems type=\"fetchPage\" docId=\"7\" pageId=\"2\"/>", 100);
    // Turns the waiting prefetch into a page to be shown and gives it the document's stamp, size
    // and slide. The stamp 100 of the prefetch must not appear in the sink call.
    Handle(Document("7_2.swf", 1280, "<slide/>"), 4000);
    Handle(Document("7_2.swf", 1280), 4000);  // already queued, nothing changes
    EXPECT_EQ(m_player.m_reactions, (Calls{"download|http://cdn.test/rec/7_2.swf"}));
    FinishDownload(0, "SWF");
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnDocPageFileEx|4000|" + Path("7_2.swf") + "|1280|600|" + Path("7_2.xml")}));
}

TEST_F(LiveXmlTest, APrefetchedPageInTheHistoryIsShownWhenAskedForAndAHistoryPageKeepsItsFirstTimeStamp)
{
    Handle("<ems type=\"fetchPage\" docId=\"7\" pageId=\"3\"/>", 100);
    FinishDownload(0, "SWF");
    EXPECT_TRUE(m_sink.Calls().empty());  // prefetched pages are not shown
    // The first request for a prefetched page supplies its values, stamp 5000 and width 640, and
    // shows it at once from the history.
    Handle(Document("7_3.swf", 640), 5000);
    // Another page has to become the current one in between, otherwise the next request for
    // 7_3.swf would be ignored as a repeat.
    Handle(Document("p9.swf"), 6000);
    FinishDownload();
    // Width 999 and stamp 7000 are discarded: the third expected call repeats 5000 and 640 from
    // the history entry.
    Handle(Document("7_3.swf", 999), 7000);
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnDocPageFileEx|5000|" + Path("7_3.swf") + "|640|600|",
                                     "OnDocPageFileEx|6000|" + Path("p9.swf") + "|800|600|",
                                     "OnDocPageFileEx|5000|" + Path("7_3.swf") + "|640|600|"}));
    // Two downloads, 7_3.swf and p9.swf, for three showings; the other requests were served from
    // the history.
    EXPECT_EQ(m_player.m_reactions.size(), 2u);
}

TEST_F(LiveXmlTest, TheHistoryDropsItsOldestPageBeforeA52ndIsQueued)
{
    // Fills the history with h0 to h50. Each download is finished before the next page is asked
    // for, since a page enters the history only when its download has ended.
    for (int i = 0; i < 51; ++i) {
        Handle(Document("h" + std::to_string(i) + ".swf"), static_cast<uint32_t>(i));
        FinishDownload();
    }
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(m_modules.HistoryList().size(), 51u);
    EXPECT_EQ(m_modules.HistoryList().front().fileName, "h0.swf");
    // Room is made when the page is queued, not when it arrives: h0 goes at once and h51 is still
    // in the download list, so the history falls from 51 to 50.
    Handle(Document("h51.swf"));
    EXPECT_EQ(m_modules.HistoryList().size(), 50u);
    EXPECT_EQ(m_modules.HistoryList().front().fileName, "h1.swf");
    m_player.m_reactions.clear();
    Handle(Document("h0.swf"));  // dropped: queued again
    EXPECT_EQ(m_player.m_reactions, Calls{});  // behind the running download
    // Ends h51, which was still running. Only one download runs at a time, so the request for h0
    // is sent from within this call.
    FinishDownload();
    EXPECT_EQ(m_player.m_reactions, (Calls{"download|http://cdn.test/rec/h0.swf"}));
}

TEST_F(LiveXmlTest, FailedDownloadsAndWritesDropTheEntryAndTheNextPageFollows)
{
    LogCapture log;
    Handle(Document("bad.swf"));
    // Waits behind bad.swf. The failure of the first must not block the queue, so ending it with
    // 404 has to start this one.
    Handle(Document("good.swf"));
    FinishDownload(404, "");
    EXPECT_TRUE(log.Contains("http request page info failed, code = 404  url: http://cdn.test/rec/bad.swf"));
    FinishDownload(0, "ok");
    EXPECT_EQ(m_sink.Calls(), (Calls{"OnDocPageFileEx|500|" + Path("good.swf") + "|800|600|"}));
    // This folder does not exist, so the download succeeds but the file cannot be opened for
    // writing. The entry has to be dropped just as after a failed request.
    m_modules.SetDataFolder(m_folder.Path() + "/missing/");
    Handle(Document("lost.swf"));
    FinishDownload(0, "x");
    EXPECT_TRUE(log.Contains("OnRequestEnd, open file fail,filename:" + m_folder.Path() + "/missing/lost.swf"));
    EXPECT_TRUE(m_modules.DownloadList().empty());
    EXPECT_FALSE(m_modules.PageDownloadRunning());
    // Asked for again, it is queued again.
    Handle(Document("bad.swf"));
    EXPECT_EQ(m_player.m_reactions.back(), "download|http://cdn.test/rec/bad.swf");

    // bad.swf is still running at this point, so it is ended first. Only then does the request for
    // nope.swf try to start at once and meet the refusal.
    m_player.m_canDownload = false;
    FinishDownload(500, "");
    Handle(Document("nope.swf"));
    EXPECT_TRUE(log.Contains("CHttpPlayer::HandleXmlData CreateHttpRequest dowonload page error"));
    // A refused start must not leave the handler marked as busy, or later pages would wait for an
    // end that never comes.
    EXPECT_FALSE(m_modules.PageDownloadRunning());
}

TEST_F(LiveXmlTest, PageNamesThatAreNotOneFileNameAreDroppedWithAnError)
{
    // The last name holds no separator and is refused all the same: two dots in a row are rejected
    // anywhere in the name, not only as a path step.
    for (const std::string name : {"../evil.swf", "a/b.swf", "..", "x..y.swf"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        m_player.m_reactions.clear();
        // The text itself is still accepted, as Handle asserts; only the page is dropped, with one
        // error and no download.
        Handle(Document(name));
        EXPECT_TRUE(m_player.m_reactions.empty());
        EXPECT_EQ(log.Count("ERROR"), 1);
    }
    LogCapture log;
    // The ids of a prefetch become part of a file name too, so a separator or a parent step in
    // either docId or pageId has to be caught before anything is requested.
    Handle("<ems type=\"fetchPage\" docId=\"../x\" pageId=\"1\"/>");
    Handle("<ems type=\"fetchPage\" docId=\"a\" pageId=\"/etc/passwd\"/>");
    EXPECT_TRUE(m_player.m_reactions.empty());
    EXPECT_EQ(log.Count("ERROR"), 2);
}

// --- The "send/" messages -------------------------------------------------------------

std::string FormDecoded(const std::string& inText)
{
    std::string out;
    for (size_t i = 0; i < inText.size(); ++i) {
        // In form encoding a plus sign stands for a space; a real plus arrives as %2B and is
        // restored by the branch below.
        if (inText[i] == '+') {
            out += ' ';
        } else if (inText[i] == '%' && i + 2 < inText.size() + 0) {
            // Reads two hex digits, so %3C becomes 60, which is '<'. std::stoi throws when they
            // are not hex, so the input has to be properly encoded. A percent sign with fewer than
            // two characters after it is copied as it stands.
            out += static_cast<char>(std::stoi(inText.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step then moves past the percent sign.
            i += 2;
        } else {
            out += inText[i];
        }
    }
    return out;
}

// A std::string and not a bare literal, so that it can stand at the left of a + with the literals
// that follow it.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST(LiveSendMessagesTest, TemplatesAreByteExactAndOnlyChatIsUrlEncoded)
{
    // The conference name is form-encoded in the address part: in "conf/1 a" the slash becomes %2F
    // and the space a plus.
    const std::string prefix = "send/conf%2F1+a?sessionid=77&data=";
    // The status is given in hex and sent in decimal: 0x800A is 32768 + 10 = 32778.
    EXPECT_EQ(LiveFocusMessage("conf/1 a", "77", 0x800A),
              prefix + kHead + "<module name='ems'><focus userstatus='32778' /></module>");
    EXPECT_EQ(LiveRollCallStatusMessage("conf/1 a", "77", 1536),
              prefix + kHead + "<module name='ems'><rollcall userstatus='1536' /></module>");
    EXPECT_EQ(LiveRollCall2AckMessage("conf/1 a", "77", 4242, "5\"<x>", 1700000000),
              prefix + kHead +
                  "<module name=\"rollCall2Ack\"><ems type=\"rollCall2Ack\" senderId=\"4242\" "
                  "destid=\"5&quot;&lt;x&gt;\" time=\"1700000000\" /></module>");
    // Attributes are escaped with entities, the question text goes into CDATA. CDATA cannot hold
    // "]]>", so the text is split there: the first section ends after "]]" and a second one starts
    // with ">". A parser joins both back into the original text.
    EXPECT_EQ(LiveQuestionMessage("conf/1 a", "77", 4242, "q'1", "A&B", "why ]]> so?"),
              prefix + kHead +
                  "<module name=\"qa\" userid=\"4242\"><qamsg id=\"q&apos;1\" name=\"A&amp;B\">"
                  "<![CDATA[why ]]]]><![CDATA[> so?]]></qamsg></module>");
    // The vote XML is passed on exactly as given, with neither an XML header nor any escaping.
    EXPECT_EQ(LiveVoteMessage("c", "1", "<module name=\"vote\"/>"), "send/c?sessionid=1&data=<module name=\"vote\"/>");

    // The order is name, senderid, senderId, text, rich text. The two ids differ only in the case
    // of one letter in the output, so 81 and 4242 are chosen to reveal a swap.
    const LiveChatLine line{"Ann <T>", 81, 4242, "hi & ]]> bye", "<b>rich</b>"};
    const std::string privateChat = LivePrivateChatMessage("conf/1 a", "77", 9, line);
    // rfind with position 0 tests for a prefix. It is an ASSERT because the next line cuts the
    // string at that length.
    ASSERT_EQ(privateChat.rfind(prefix, 0), 0u);
    const std::string privateBody = privateChat.substr(prefix.size());
    // Checked before decoding, since decoding would hide a raw character. An unencoded & would end
    // the data field early.
    EXPECT_EQ(privateBody.find_first_of("<>\"& "), std::string::npos);
    EXPECT_EQ(FormDecoded(privateBody),
              kHead + "<module name=\"chat\" userid=\"9\"><ems type=\"chat\" group=\"0\" sender=\"Ann &lt;T&gt;\" "
                      "senderid=\"81\" senderId=\"4242\"><![CDATA[hi & ]]]]><![CDATA[> bye]]>"
                      "<richtext><![CDATA[<b>rich</b>]]></richtext></ems></module>");
    // The group id 701 is written twice, as userid of the module and as groupid of the chat.
    const std::string groupChat = LiveGroupChatMessage("conf/1 a", "77", 701, line);
    EXPECT_EQ(FormDecoded(groupChat.substr(prefix.size())),
              kHead + "<module name=\"groupchat\" userid=\"701\"><ems type=\"chat\" group=\"1\" groupid=\"701\" "
                      "sender=\"Ann &lt;T&gt;\" senderid=\"81\" senderId=\"4242\"><![CDATA[hi & ]]]]><![CDATA[> bye]]>"
                      "<richtext><![CDATA[<b>rich</b>]]></richtext></ems></module>");
    // This variant differs from the two above: the body is not URL-encoded, the text is escaped
    // with entities and not put in CDATA, and only senderId is sent. The rich text stays in CDATA.
    EXPECT_EQ(LiveHlsChatMessage("c 1", 77, false, 9, line),
              "send/c+1?sessionid=77&data=" + kHead +
                  "<module name=\"chat\" userid=\"9\"><ems type=\"chat\" sender=\"Ann &lt;T&gt;\" senderId=\"4242\">"
                  "hi &amp; ]]&gt; bye<richtext><![CDATA[<b>rich</b>]]></richtext></ems></module>");
    // With true the module becomes groupchat. Comparing the position found with the length of
    // everything before it proves that the element follows the header directly.
    EXPECT_EQ(LiveHlsChatMessage("c", 1, true, 701, line).find("<module name=\"groupchat\" userid=\"701\">"),
              std::string("send/c?sessionid=1&data=").size() + kHead.size());
}

TEST(LiveSendMessagesTest, EveryFrameBodyIsWellFormedXmlWhateverTheTexts)
{
    // Holds the characters that can break each context: "]]>" for CDATA, angle brackets and & for
    // text, and both quotes for attributes.
    const std::string hostile = "a]]>b<c>&\"'";
    const LiveChatLine line{hostile, 1, 2, hostile, hostile};
    // The private and group chats are decoded first because their percent-encoded form is not XML.
    // The vote message is left out, as its body is simply the XML handed in.
    const std::string bodies[] = {
        LiveFocusMessage("c", "s", 1),
        LiveRollCallStatusMessage("c", "s", 2),
        LiveRollCall2AckMessage("c", "s", 3, hostile, 4),
        LiveQuestionMessage("c", "s", 5, hostile, hostile, hostile),
        FormDecoded(LivePrivateChatMessage("c", "s", 6, line)),
        FormDecoded(LiveGroupChatMessage("c", "s", 7, line)),
        LiveHlsChatMessage("c", 8, true, 9, line),
    };
    for (const std::string& frame : bodies) {
        // The 6 is the length of "&data=". The conference and session arguments contain no such
        // text, so the first match is the real start of the body.
        const std::string xml = frame.substr(frame.find("&data=") + 6);
        EXPECT_TRUE(hvtest::XmlLintAccepts(xml)) << xml;
    }
}

}  // namespace
