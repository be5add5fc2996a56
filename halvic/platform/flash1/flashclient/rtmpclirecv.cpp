// What the session does with the messages it receives: connect and stream
// answers, the service's commands and data messages, chunk sizes, audio and
// video.
#include <cmath>
#include <limits>

#include "amf.h"
#include "logwrapper.h"
#include "rtmpcliimp.h"

namespace {

// Values as the handlers read them. A value of another kind counts as
// missing: the message is then dropped rather than read as something else.
bool ValueText(const CAmfType* inValue, std::string& outText)
{
    // A null inValue, which CArgReader::At gives past the end of the list, makes each dynamic_cast
    // here yield null, so a missing argument fails in the same way as one of the wrong kind.
    if (const auto* text = dynamic_cast<const CAmfString*>(inValue)) {
        outText = text->GetString();
        return true;
    }
    if (const auto* bytes = dynamic_cast<const CAmf3ByteArray*>(inValue)) {
        // The bytes are taken as they are, with no check of their encoding. An array without a
        // buffer reads as empty text and still counts as present.
        outText.assign(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetBuffer() ? bytes->GetBufferLength() : 0);
        return true;
    }
    return false;
}

// A boolean is accepted as 1 or 0, so the server may send either kind. Numeric text such as "5" is
// not converted and counts as missing. On failure outNumber keeps its old value.
bool ValueNumber(const CAmfType* inValue, double& outNumber)
{
    if (const auto* number = dynamic_cast<const CAmfNumber*>(inValue)) {
        outNumber = number->GetValue();
        return true;
    }
    if (const auto* flag = dynamic_cast<const CAmfBoolean*>(inValue)) {
        outNumber = flag->GetValue() ? 1 : 0;
        return true;
    }
    return false;
}

// Goes through ValueNumber, so a plain number serves as a flag too: 0 is false, while 2 or -1 is
// true.
bool ValueBool(const CAmfType* inValue, bool& outFlag)
{
    double number = 0;
    if (!ValueNumber(inValue, number))
        return false;
    outFlag = number != 0;
    return true;
}

// Toward zero; out-of-range values are clamped instead of being undefined.
int64_t ToInt64(double inValue)
{
    // NaN fails both range comparisons below and would reach the final cast, which is undefined
    // for it.
    if (std::isnan(inValue))
        return 0;
    double truncated = std::trunc(inValue);
    // The limit is 2^63. The largest int64_t, 2^63 - 1, has no exact double, so the test has to
    // include equality: 2^63 itself would already overflow the cast.
    if (truncated >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (truncated <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(truncated);
}

// Keeps the low 32 bits of the clamped integer: 1.9 gives 1, 4294967297 gives 1 and -1 gives
// 4294967295. Casting straight from double to uint32_t would be undefined for the last two.
uint32_t ToUnsigned(double inValue)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(inValue)));
}

// The "code" (and "details") of the first object argument that has a code.
const CAmfSimpleObject* FindStatusObject(const std::vector<CAmfType*>& inArgs)
{
    // An object without a code is passed over rather than taken as the status, so the caller gets
    // null only when no argument qualifies. The result points at one of the message's arguments
    // and must not be kept beyond them.
    for (const CAmfType* arg : inArgs) {
        const auto* object = dynamic_cast<const CAmfSimpleObject*>(arg);
        if (object && object->GetProperty("code"))
            return object;
    }
    return nullptr;
}

// Reads the values a row needs, in order; false as soon as one is missing.
class CArgReader {
public:
    // Keeps a reference, not a copy: the argument list must outlive the reader.
    explicit CArgReader(const std::vector<CAmfType*>& inValues) : m_values(inValues) {}

    CAmfType* At(size_t inIndex) const { return inIndex < m_values.size() ? m_values[inIndex] : nullptr; }
    std::string Text(size_t inIndex)
    {
        std::string text;
        // Once one read has failed, m_ok stays false and later reads return their defaults without
        // looking at the values. A handler can therefore read its whole row first and test Ok once
        // before it calls the sink.
        m_ok = m_ok && ValueText(At(inIndex), text);
        return text;
    }
    double Number(size_t inIndex)
    {
        double number = 0;
        m_ok = m_ok && ValueNumber(At(inIndex), number);
        return number;
    }
    uint32_t Unsigned(size_t inIndex) { return ToUnsigned(Number(inIndex)); }
    bool Bool(size_t inIndex)
    {
        bool flag = false;
        m_ok = m_ok && ValueBool(At(inIndex), flag);
        return flag;
    }
    bool Ok() const { return m_ok; }

private:
    const std::vector<CAmfType*>& m_values;
    bool m_ok = true;
};

}  // namespace

// Picks the handler by message type. The static_casts rely on each type having the class that
// CreateRtmpPdu builds for it; both invoke types share CRtmpInvoke. A refused chunk size or a
// failure from SendPlayOrPublish goes back to the caller, while types without a case are logged
// and answered with RV_OK so that the session carries on.
int CRtmpClientSession::HandlePdu(CRtmpPduBase* inPdu, const CRtmpHeader& inHeader)
{
    if (!inPdu)
        return RV_OK;  // a message without a body
    switch (inPdu->GetType()) {
    case RTMP_MSG_CHUNK_SIZE:
        return HandleChunk(*static_cast<CRtmpChunkSize*>(inPdu));
    case RTMP_MSG_BYTES_READ:
        UC_INFO_TRACE("CRtmpClientSession::HandleByteRead, pdu=" << static_cast<CRtmpByteRead*>(inPdu)->GetBytes()
                                                                 << " this=" << static_cast<const void*>(this));
        return RV_OK;
    case RTMP_MSG_PING:
        HandleUserControl(*static_cast<CRtmpPing*>(inPdu));
        return RV_OK;
    case RTMP_MSG_SERVER_BW:
    case RTMP_MSG_CLIENT_BW:
        return RV_OK;
    case RTMP_MSG_NOTIFY:
        return HandleNotify(static_cast<CRtmpNotify*>(inPdu), inHeader);
    case RTMP_MSG_FLEX_INVOKE:
    case RTMP_MSG_INVOKE:
        return HandleInvoke(static_cast<CRtmpInvoke*>(inPdu), inHeader);
    default:
        UC_INFO_TRACE("CRtmpClientSession::HandlePdu, don't support this pdu, type=" << static_cast<unsigned>(inPdu->GetType())
                                                                                     << " this=" << static_cast<const void*>(this));
        return RV_OK;
    }
}

// An accepted size is used in both directions: when the server announces 4096, the reader and the
// writer are both set to 4096 and the server is sent a chunk size message with 4096 in return. A
// refused size changes neither side.
int CRtmpClientSession::HandleChunk(const CRtmpChunkSize& inChunkSize)
{
    uint32_t size = inChunkSize.GetChunkSize();
    // 0 would make every chunk empty and the reader spin; the top bit must
    // be clear.
    if (size == 0 || size > 0x7FFFFFFFu) {
        UC_WARNING_TRACE("CRtmpClientSession::HandleChunk, refused chunk size=" << size
                                                                                << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    m_reader.SetChunkSize(size);
    UC_INFO_TRACE("CRtmpClientSession::HandleChunk, m_dwRecvChunkSize=" << size << " this=" << static_cast<const void*>(this));
    m_writer.SetChunkSize(size);
    CRtmpChunkSize answer(size);
    // RTMP sends its protocol control messages on chunk stream 2 with message stream 0.
    m_writer.SendPduOnChannel(answer, 2, 0, 0);
    return RV_OK;
}

// Answers and the commands with their own sink calls are picked out first. What remains is
// repacked as a notify, so the list of names in HandleNotify serves both kinds of message: an
// invoke named onVoteData ends in OnVoteData just as a notify of that name does.
int CRtmpClientSession::HandleInvoke(CRtmpInvoke* inInvoke, const CRtmpHeader& inHeader)
{
    const std::string& name = inInvoke->GetName();
    UC_INFO_TRACE("CRtmpClientSession::HandleInvoke, streamid=" << inHeader.GetStreamId() << " invoke=" << name
                                                                << ",m_state=" << m_state << " this=" << static_cast<const void*>(this));
    if (name == "_result" || name == "onStatus")
        return HandleResultOrStatus(inInvoke, inHeader);
    if (name == "onEms") {
        HandleEms(inInvoke, 1, false);
        return RV_OK;
    }
    if (name == "onEmsGroup") {
        HandleEms(inInvoke, 2, true);
        return RV_OK;
    }
    if (name == "onJoinResult") {
        double result = 0;
        if (!m_pSink || inInvoke->GetParamNum() == 0 || !ValueNumber(inInvoke->GetParam(0), result)) {
            UC_ASSERTE_AS(UC_HERE, false, "m_pSink && pdu->GetParamNum()>0");
            return RV_OK;
        }
        // The low 32 bits are read as a signed value, so a result sent as -1 and one sent as
        // 4294967295 both reach the sink as -1.
        m_pSink->OnJoinResult(static_cast<int>(static_cast<int32_t>(ToInt64(result))));
        return RV_OK;
    }
    CRtmpNotify notify(name, false);
    for (CAmfType* arg : inInvoke->GetParams())
        notify.AddParam(arg);
    return HandleNotify(&notify, inHeader);
}

// The state decides what an answer means. While the connect is outstanding, the answer settles it,
// and a missing code counts as a refusal. Once connected, an answer on stream 0 is taken as the
// one to createStream, and one on another stream as that stream's status. In the other states it
// is dropped.
int CRtmpClientSession::HandleResultOrStatus(CRtmpInvoke* inInvoke, const CRtmpHeader& inHeader)
{
    if (m_state == RTMP_CLI_CONNECT_SENT) {
        const CAmfSimpleObject* status = FindStatusObject(inInvoke->GetParams());
        std::string code;
        if (status && ValueText(status->GetProperty("code"), code) && code == "NetConnection.Connect.Success") {
            // The timer goes first, as the connect it guards has now been answered. The state is
            // set before OnConnect, so a sink that calls back into the session from there finds it
            // connected.
            m_connectTimer.Cancel();
            m_state = RTMP_CLI_PROTOL_CONNECTED;
            if (m_pSink)
                m_pSink->OnConnect(RV_OK);
            return RV_OK;
        }
        // Refused: the connection goes too, so nothing more is reported for it
        // and a new Connect finds no transport left over.
        UC_WARNING_TRACE("CRtmpClientSession::HandleInvoke, connect refused, code=" << code
                                                                                    << " this=" << static_cast<const void*>(this));
        m_connectTimer.Cancel();
        CloseConnection();
        // Set before the sink is told: a write after the call would wipe out the state of a new
        // Connect made from inside OnConnect.
        m_state = RTMP_CLI_NONE;
        if (m_pSink)
            m_pSink->OnConnect(RV_ERROR_FAILURE);
        return RV_OK;
    }
    if (m_state != RTMP_CLI_PROTOL_CONNECTED)
        return RV_OK;
    if (inHeader.GetStreamId() != 0)
        return HandleStreamStatus(inInvoke);

    // The createStream answer: the stream id follows the null command object.
    double streamId = 0;
    if (!ValueNumber(inInvoke->GetParam(0), streamId)) {
        UC_WARNING_TRACE("CRtmpClientSession::HandleInvoke, no stream id in the answer"
                         << " this=" << static_cast<const void*>(this));
        // m_bPlay selects the callback, so the failure arrives where the sink expects the outcome
        // of its request and it is not left waiting for a stream that will not start.
        if (m_pSink) {
            if (m_bPlay)
                m_pSink->OnPlay(RV_ERROR_FAILURE);
            else
                m_pSink->OnPublish(RV_ERROR_FAILURE, std::string());
        }
        return RV_OK;
    }
    // Stored before play or publish is sent, because HandleUserControl compares the server's
    // events with it. After an answer of 1.0, only events with the value 1 concern this stream.
    m_dwStreamId = ToUnsigned(streamId);
    return SendPlayOrPublish();
}

// Translates the status code of the stream into a sink call. Codes that match no branch, such as
// NetStream.Play.Reset, are ignored and the session goes on.
int CRtmpClientSession::HandleStreamStatus(CRtmpInvoke* inInvoke)
{
    if (inInvoke->GetName() == "_result") {
        UC_ASSERTE(FALSE);
        return RV_OK;
    }
    const CAmfSimpleObject* status = FindStatusObject(inInvoke->GetParams());
    std::string code;
    if (!status || !ValueText(status->GetProperty("code"), code)) {
        UC_WARNING_TRACE("CRtmpClientSession::HandleInvoke, status without a code" << " this=" << static_cast<const void*>(this));
        return RV_OK;
    }
    // This check also covers EndPlay, which calls the sink without testing it.
    if (!m_pSink)
        return RV_OK;
    // Codes containing this text all go to OnPublish, but only the exact Start code is a success:
    // NetStream.Publish.BadName is reported as a failure.
    if (code.find("NetStream.Publish.") != std::string::npos) {
        std::string details;
        // The details are optional, so the result is not tested; without them the sink gets an
        // empty text.
        ValueText(status->GetProperty("details"), details);
        m_pSink->OnPublish(code == "NetStream.Publish.Start" ? RV_OK : RV_ERROR_FAILURE, details);
    } else if (code == "NetStream.Play.Start") {
        // Cleared before OnPlay, so that the end of this new run is reported again.
        m_bPlayEnded = false;
        m_pSink->OnPlay(RV_OK);
    } else if (code == "NetStream.Play.Stop") {
        EndPlay();
    } else if (code == "NetStream.Play.StreamNotFound") {
        // The server may keep the connection open after this: the player
        // must not wait for a close to learn that nothing will come.
        UC_WARNING_TRACE("CRtmpClientSession::HandleInvoke, stream not found, name=" << m_strStreamName
                                                                                    << " this=" << static_cast<const void*>(this));
        m_pSink->OnPlay(RV_ERROR_FAILURE);
    }
    return RV_OK;
}

// Events count only for the stream being played. The test for a nonzero id keeps an event with the
// value 0 from matching while createStream is still unanswered and m_dwStreamId is 0.
void CRtmpClientSession::HandleUserControl(const CRtmpPing& inControl)
{
    // The stream id is the event's value for both events handled here.
    bool ours = m_bPlay && m_dwStreamId != 0 && inControl.GetValue() == m_dwStreamId;
    switch (inControl.GetEvent()) {
    case kUserControlStreamBegin:
        if (ours)
            m_bPlayEnded = false;
        break;
    case kUserControlStreamEof:
        // nginx-rtmp ends a live play with this alone when its publisher
        // leaves (no status unless play_restart is on).
        UC_INFO_TRACE("CRtmpClientSession::HandleUserControl, stream EOF, stream=" << inControl.GetValue()
                                                                                 << " this=" << static_cast<const void*>(this));
        if (ours && m_pSink)
            EndPlay();
        break;
    default:
        break;
    }
}

// The caller must have checked that m_pSink is not null.
void CRtmpClientSession::EndPlay()
{
    // A server may send both the Stream EOF and NetStream.Play.Stop: the
    // sink hears of the end once until the stream begins again.
    if (m_bPlayEnded)
        return;
    // Set before the sink call, so a second end that arrives while OnStop is still running is not
    // reported.
    m_bPlayEnded = true;
    m_pSink->OnStop(RV_OK);
}

// The sender comes first in both forms. The text is argument 1 for onEms and argument 2 for
// onEmsGroup, whose argument 1 is not read. If either value is missing, the sink hears nothing.
void CRtmpClientSession::HandleEms(CRtmpInvoke* inInvoke, size_t inTextIndex, bool inIsGroup)
{
    CArgReader args(inInvoke->GetParams());
    uint32_t sender = args.Unsigned(0);
    std::string text = args.Text(inTextIndex);
    if (!args.Ok()) {
        UC_WARNING_TRACE("CRtmpClientSession::HandleInvoke, missing argument, invoke=" << inInvoke->GetName()
                                                                                       << " this=" << static_cast<const void*>(this));
        return;
    }
    if (m_pSink)
        m_pSink->OnEms(sender, text, ToUnsigned(inInvoke->GetTransactionId()), inIsGroup);
}

// Both forms end in OnQaResponse. onQaPublish needs all ten arguments, 0 to 9; the other form
// reads 0, 1, 2, 4 and 5, skips 3, and passes empty texts and zeros for what it does not carry.
// The caller has already checked m_pSink.
void CRtmpClientSession::HandleQa(CRtmpNotify* inNotify, bool inPublish)
{
    CArgReader args(inNotify->GetParams());
    if (inPublish) {
        std::string questionId = args.Text(0), question = args.Text(1), questionOwner = args.Text(2);
        std::string answerId = args.Text(3), answer = args.Text(4), answerOwner = args.Text(5);
        uint32_t questionTime = args.Unsigned(6), answerTime = args.Unsigned(7);
        // Only the low eight bits are kept: 257 becomes 1.
        uint8_t flag = static_cast<uint8_t>(args.Unsigned(8));
        // AMF numbers are doubles, so an id is exact only up to 2^53.
        int64_t ownerId = ToInt64(args.Number(9));
        if (args.Ok())
            m_pSink->OnQaResponse(questionId, question, questionOwner, answerId, answer, answerOwner, questionTime,
                                  answerTime, ownerId, flag);
    } else {
        std::string questionId = args.Text(0), answerId = args.Text(1), answer = args.Text(2);
        uint32_t answerTime = args.Unsigned(4);
        int64_t ownerId = ToInt64(args.Number(5));
        if (args.Ok())
            m_pSink->OnQaResponse(questionId, std::string(), std::string(), answerId, answer, std::string(), 0,
                                  answerTime, ownerId, 0);
    }
    if (!args.Ok())
        UC_WARNING_TRACE("CRtmpClientSession::HandleNotify, missing argument, notify=" << inNotify->GetName()
                                                                                       << " this=" << static_cast<const void*>(this));
}

// Finds the sink call by the message's name. Each branch reads its whole row before testing Ok, so
// a message with a missing or mistyped argument is dropped as a whole and logged. That still
// returns RV_OK, since one bad message is no reason to end the session.
int CRtmpClientSession::HandleNotify(CRtmpNotify* inNotify, const CRtmpHeader& inHeader)
{
    const std::string& name = inNotify->GetName();
    UC_INFO_TRACE("CRtmpClientSession::HandleNotify, streamid=" << inHeader.GetStreamId() << " notify=" << name
                                                                << " this=" << static_cast<const void*>(this));
    // Checked once here for all branches below and for HandleQa.
    if (!m_pSink)
        return RV_OK;
    uint32_t timestamp = inHeader.GetTimestamp();
    CArgReader args(inNotify->GetParams());
    if (name == "onAnnoData") {
        std::string text = args.Text(0);
        if (args.Ok())
            m_pSink->OnAnnotation(text, timestamp);
    } else if (name == "onQaSubmit" || name == "onQaPublish") {
        // HandleQa uses a reader of its own and logs its own missing arguments, hence the direct
        // return.
        HandleQa(inNotify, name == "onQaPublish");
        return RV_OK;
    } else if (name == "onQaHistory") {
        std::string text = args.Text(0);
        if (args.Ok())
            m_pSink->OnQaHistory(text);
    } else if (name == "onDocumentSwitch") {
        uint32_t first = args.Unsigned(0), document = args.Unsigned(1);
        std::string documentName = args.Text(2);
        if (args.Ok())
            m_pSink->OnDocumentSwitch(first, document, documentName);
    } else if (name == "onDocumentClear") {
        // Clearing has no callback of its own: the sink sees it as a switch to document 0 with an
        // empty name.
        m_pSink->OnDocumentSwitch(0, 0, std::string());
    } else if (name == "onShowVideo") {
        bool show = args.Bool(0);
        if (args.Ok())
            m_pSink->OnShowVideo(show);
    } else if (name == "onVoteData") {
        std::string text = args.Text(0);
        if (args.Ok())
            m_pSink->OnVoteData(text);
    } else if (name == "onAVSetting") {
        // Width and height are the third and fourth arguments. The first two are not read, so
        // their kind does not matter, but they must be there to hold the places.
        uint32_t width = args.Unsigned(2), height = args.Unsigned(3);
        if (args.Ok()) {
            UC_INFO_TRACE("CRtmpClientSession::HandleOnAvSetting,width=" << width << ",height=" << height
                                                                         << " this=" << static_cast<const void*>(this));
            m_pSink->OnAVSetting(width, height);
        }
    } else if (name == "onBroadStatusNotify") {
        uint32_t status = args.Unsigned(0);
        if (args.Ok())
            m_pSink->OnBroadcastStatus(status);
    } else if (name == "onResInfoNotify") {
        std::string text = args.Text(0);
        if (args.Ok())
            m_pSink->OnResource(text);
    } else if (name == "onRosterInfolist") {
        std::string text = args.Text(0);
        if (args.Ok())
            m_pSink->OnRoster(text);
    } else if (name == "onOpenUrl" || name == "OnSendReport" || name == "onStartInterval") {
        // known, nothing to do
    } else {
        // An unlisted name goes to the sink as the whole message with its arguments unread, which
        // is how the usual onMetaData gets through.
        m_pSink->OnMetaData(inNotify, timestamp);
    }
    // Shared by the branches above. A branch that reads no arguments leaves the reader Ok, so
    // nothing is logged for it.
    if (!args.Ok())
        UC_WARNING_TRACE("CRtmpClientSession::HandleNotify, missing argument, notify=" << name
                                                                                       << " this=" << static_cast<const void*>(this));
    return RV_OK;
}

// Passes audio and video on with a time step where it can work one out. Each kind keeps its own
// last time, in 64 bits so that -1 can mean "none yet" while 0 stays a valid time.
int CRtmpClientSession::HandleData(CDataPackage& inBody, const CRtmpHeader& inHeader)
{
    if (!m_pSink)
        return RV_OK;
    bool isAudio = inHeader.GetObjectType() == RTMP_MSG_AUDIO;
    int64_t& last = isAudio ? m_lastRecvAudioTs : m_lastRecvVideoTs;
    int64_t other = isAudio ? m_lastRecvVideoTs : m_lastRecvAudioTs;
    uint32_t timestamp = inHeader.GetTimestamp();
    uint32_t callback = timestamp;
    // In RTMP a full header carries an absolute timestamp and the shorter ones carry a delta, so
    // only the full form needs converting.
    if (inHeader.GetHeaderType() == RTMP_HEADER_FULL) {
        if (last == -1) {
            last = timestamp;
        } else if (timestamp >= last) {
            // With a last time of 1000, a full header at 1040 gives the sink 40 and moves the last
            // time to 1040.
            callback = static_cast<uint32_t>(timestamp - last);
            last = timestamp;
        } else {
            UC_WARNING_TRACE("CRtmpClientSession::HandleData error TimeStamp avtype="
                             << static_cast<unsigned>(inHeader.GetObjectType()) << " bIsDelta=" << 0
                             << " HeaderType=" << static_cast<unsigned>(inHeader.GetHeaderType()) << " dwTimeStamp=" << timestamp
                             << " m_dwLastVideoTimeStamp=" << static_cast<long long>(m_lastRecvVideoTs)
                             << " m_dwLastAudioTimeStamp=" << static_cast<long long>(m_lastRecvAudioTs)
                             << " callback dwTimeStamp=" << timestamp << " data len=" << inBody.GetPackageLength()
                             << " this=" << static_cast<const void*>(this));
        }
    } else if (last == -1) {
        last = other;
    } else {
        // The delta is added to keep the absolute time current for the next full header: 1040 and
        // a delta of 20 make 1060, while the sink gets the 20.
        last += timestamp;
    }
    // Tested after the bookkeeping, so a message with an empty body still moves the last time
    // although the sink is not called.
    if (inBody.GetPackageLength() == 0)
        return RV_OK;
    m_pSink->OnRecvAVData(inBody, isAudio ? 1 : 0, callback);
    return RV_OK;
}
