/*
 * Records session callbacks, runs a client session on its own thread, and builds and takes apart
 * RTMP bytes for the server side of a test. Callbacks become text events in m_events, or entries
 * in m_av for media; both lists share one mutex and condition variable, on which the Wait methods
 * block. SessionRig sends every session call through m_thread and connects the session to m_sink.
 * In rtmpwire, small value encoders feed Command and Data, whose result Message wraps in chunks;
 * SplitMessages does the reverse for captured bytes.
 */
#include "rtmp_test_support.h"

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "rtmpcliimp.h"
#include "test_connector_support.h"

namespace hvtest {

// ---- recording sink ----------------------------------------------------------

void RecordingRtmpSink::Add(const std::string& inEvent)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(inEvent);
        m_cv.notify_all();
    }
}

void RecordingRtmpSink::OnConnect(int inResult)
{
    // Runs before the event is recorded and without the mutex held, so the callback may use the
    // sink's locking methods, and a test that has waited for OnConnect knows the callback has
    // finished.
    if (m_onConnect)
        m_onConnect(inResult);
    Add("OnConnect(" + std::to_string(inResult) + ")");
}

void RecordingRtmpSink::OnPlay(int inResult)
{
    Add("OnPlay(" + std::to_string(inResult) + ")");
}

void RecordingRtmpSink::OnPublish(int inResult, const std::string& inDetails)
{
    Add("OnPublish(" + std::to_string(inResult) + "," + inDetails + ")");
}

void RecordingRtmpSink::OnRecvNotifyData(CDataPackage&, uint32_t)
{
    Add("OnRecvNotifyData");
}

void RecordingRtmpSink::OnRecvAVData(CDataPackage& inData, int inIsAudio, uint32_t inTimestamp)
{
    // Media goes to m_av and adds nothing to m_events, so WaitEvents doesn't count it; WaitAv
    // does.
    AvMessage message;
    message.audio = inIsAudio != 0;
    message.timestamp = inTimestamp;
    message.body = inData.FlattenPackage();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_av.push_back(std::move(message));
        m_cv.notify_all();
    }
}

void RecordingRtmpSink::OnStop(int inResult)
{
    Add("OnStop(" + std::to_string(inResult) + ")");
}

void RecordingRtmpSink::OnReserved()
{
    Add("OnReserved");
}

void RecordingRtmpSink::OnMetaData(CRtmpNotify* inNotify, uint32_t inTimestamp)
{
    // The notify is dereferenced unchecked, so it must not be null.
    Add("OnMetaData(" + inNotify->GetName() + "," + std::to_string(inNotify->GetParamNum()) + "," +
        std::to_string(inTimestamp) + ")");
}

void RecordingRtmpSink::OnEms(uint32_t inSender, const std::string& inText, uint32_t inTransactionId, bool inIsGroup)
{
    Add("OnEms(" + std::to_string(inSender) + "," + inText + "," + std::to_string(inTransactionId) + "," +
        (inIsGroup ? "1" : "0") + ")");
}

void RecordingRtmpSink::OnAnnotation(const std::string& inText, uint32_t inTimestamp)
{
    Add("OnAnnotation(" + inText + "," + std::to_string(inTimestamp) + ")");
}

void RecordingRtmpSink::OnQaResponse(const std::string& inQuestionId, const std::string& inQuestion,
                                     const std::string& inQuestionOwner, const std::string& inAnswerId,
                                     const std::string& inAnswer, const std::string& inAnswerOwner, uint32_t inQuestionTime,
                                     uint32_t inAnswerTime, int64_t inQaOwnerId, uint8_t inFlag)
{
    std::ostringstream out;
    // The flag is widened because a uint8_t would be streamed as a character: 1 must appear as the
    // digit, not as byte 0x01.
    out << "OnQaResponse(" << inQuestionId << "," << inQuestion << "," << inQuestionOwner << "," << inAnswerId << ","
        << inAnswer << "," << inAnswerOwner << "," << inQuestionTime << "," << inAnswerTime << "," << inQaOwnerId << ","
        << static_cast<unsigned>(inFlag) << ")";
    Add(out.str());
}

void RecordingRtmpSink::OnQaHistory(const std::string& inText)
{
    Add("OnQaHistory(" + inText + ")");
}

void RecordingRtmpSink::OnResource(const std::string& inText)
{
    Add("OnResource(" + inText + ")");
}

void RecordingRtmpSink::OnRoster(const std::string& inText)
{
    Add("OnRoster(" + inText + ")");
}

void RecordingRtmpSink::OnDocumentSwitch(uint32_t inFirst, uint32_t inDocumentId, const std::string& inDocumentName)
{
    Add("OnDocumentSwitch(" + std::to_string(inFirst) + "," + std::to_string(inDocumentId) + "," + inDocumentName + ")");
}

void RecordingRtmpSink::OnShowVideo(bool inShow)
{
    Add(std::string("OnShowVideo(") + (inShow ? "1" : "0") + ")");
}

void RecordingRtmpSink::OnVoteData(const std::string& inText)
{
    Add("OnVoteData(" + inText + ")");
}

void RecordingRtmpSink::OnBroadcastStatus(uint32_t inStatus)
{
    Add("OnBroadcastStatus(" + std::to_string(inStatus) + ")");
}

void RecordingRtmpSink::OnJoinResult(int inResult)
{
    Add("OnJoinResult(" + std::to_string(inResult) + ")");
}

void RecordingRtmpSink::OnAVSetting(uint32_t inWidth, uint32_t inHeight)
{
    Add("OnAVSetting(" + std::to_string(inWidth) + "," + std::to_string(inHeight) + ")");
}

std::vector<std::string> RecordingRtmpSink::Events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

std::vector<AvMessage> RecordingRtmpSink::AvMessages() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_av;
}

// The predicate runs with m_mutex held, so it must read the members directly; calling Events() or
// AvMessages() from it would lock the same mutex twice. On timeout the result is the predicate's
// last value.
bool RecordingRtmpSink::WaitFor(const std::function<bool()>& inPred, int inMaxMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(inMaxMs), inPred);
}

bool RecordingRtmpSink::WaitEvents(size_t inCount, int inMaxMs) const
{
    // Counts from the start of the list, so events that arrived before the call count too.
    return WaitFor([&] { return m_events.size() >= inCount; }, inMaxMs);
}

// Compares the whole formatted text, arguments included, as in "OnPlay(0)". An event recorded
// earlier satisfies the wait at once.
bool RecordingRtmpSink::WaitEvent(const std::string& inEvent, int inMaxMs) const
{
    return WaitFor(
        [&] {
            for (const std::string& event : m_events)
                if (event == inEvent)
                    return true;
            return false;
        },
        inMaxMs);
}

bool RecordingRtmpSink::WaitAv(size_t inCount, int inMaxMs) const
{
    return WaitFor([&] { return m_av.size() >= inCount; }, inMaxMs);
}

// ---- session rig -------------------------------------------------------------

SessionRig::SessionRig() : m_thread(std::make_unique<TaskThread>(true)) {}

SessionRig::~SessionRig()
{
    // The session is disconnected and released on the thread that used it. Finish comes last
    // because the earlier steps still need that thread.
    m_thread->Run([this] {
        if (m_session)
            m_session->Disconnect();
        m_session = nullptr;
        return 0;
    });
    FlushTimers(m_thread->Get());
    FlushTimers(NetThread());
    m_thread->Finish();
}

int SessionRig::Connect(const std::string& inTcUrl)
{
    // The first call creates the session and later calls reuse it. The return value is only the
    // immediate result; the outcome reported through OnConnect lands in m_sink.
    return m_thread->Run([&] {
        if (!m_session)
            m_session = CreateRtmpClientSession();
        return m_session->Connect(inTcUrl, std::string(), &m_sink);
    });
}

int SessionRig::Run(std::function<int(IUCRtmpCliSession&)> inFn) const
{
    // Dereferences the session, so Connect must have been called first. The same holds for State,
    // StreamId and Buffered.
    return m_thread->Run([&] { return inFn(*m_session.Get()); });
}

int SessionRig::State() const
{
    return m_thread->Run([&] { return static_cast<CRtmpClientSession*>(m_session.Get())->GetState(); });
}

uint32_t SessionRig::StreamId() const
{
    // Run carries an int, so the unsigned id passes through int and is cast back; 0xFFFFFFFF
    // travels as -1 and returns unchanged.
    return static_cast<uint32_t>(
        m_thread->Run([&] { return static_cast<int>(static_cast<CRtmpClientSession*>(m_session.Get())->GetStreamId()); }));
}

uint32_t SessionRig::Buffered() const
{
    return static_cast<uint32_t>(m_thread->Run(
        [&] { return static_cast<int>(static_cast<CRtmpClientSession*>(m_session.Get())->GetBufferedLength()); }));
}

// ---- server-side bytes -------------------------------------------------------

namespace rtmpwire {

std::string Be16(uint32_t inValue)
{
    // Keeps the low 16 bits, high byte first: 0x1234 gives 12 34, while 65536 would give 00 00.
    return std::string{static_cast<char>(inValue >> 8), static_cast<char>(inValue)};
}

std::string Be24(uint32_t inValue)
{
    return std::string{static_cast<char>(inValue >> 16), static_cast<char>(inValue >> 8), static_cast<char>(inValue)};
}

std::string Be32(uint32_t inValue)
{
    return std::string{static_cast<char>(inValue >> 24), static_cast<char>(inValue >> 16), static_cast<char>(inValue >> 8),
                       static_cast<char>(inValue)};
}

std::string Number(double inValue)
{
    // Marker 0 followed by the double's bits, highest byte first: 1.0 becomes 00 3F F0 and six
    // zero bytes.
    uint64_t bits = 0;
    std::memcpy(&bits, &inValue, sizeof bits);
    std::string out(1, '\x00');
    for (int shift = 56; shift >= 0; shift -= 8)
        out += static_cast<char>(bits >> shift);
    return out;
}

std::string Boolean(bool inValue)
{
    return std::string{'\x01', static_cast<char>(inValue ? 1 : 0)};
}

std::string String(const std::string& inText)
{
    // "ab" becomes 02 00 02 61 62. The length has two bytes, so the text may hold at most 65535.
    return std::string(1, '\x02') + Be16(static_cast<uint32_t>(inText.size())) + inText;
}

std::string Null()
{
    return std::string(1, '\x05');
}

std::string Object(const std::vector<std::pair<std::string, std::string>>& inProperties)
{
    std::string out(1, '\x03');
    for (const auto& [key, value] : inProperties)
        out += Be16(static_cast<uint32_t>(key.size())) + key + value;
    // The explicit length 3 is needed because the literal starts with a zero byte and would
    // otherwise yield an empty string.
    return out + std::string("\x00\x00\x09", 3);
}

std::string ByteArray(const std::string& inBytes)
{
    // The length is shifted left with the low bit set, so 5 bytes give 0x0B. It is written as a
    // single byte, which holds for at most 63 bytes (127); longer lengths need the multi-byte
    // form.
    return std::string{'\x11', '\x0c', static_cast<char>(inBytes.size() * 2 + 1)} + inBytes;
}

std::string Command(const std::string& inName, double inTransactionId, const std::vector<std::string>& inArgs)
{
    // Arguments must already be encoded, for example by Number or Object; they are joined as they
    // stand.
    std::string out = String(inName) + Number(inTransactionId);
    for (const std::string& arg : inArgs)
        out += arg;
    return out;
}

std::string Data(const std::string& inName, const std::vector<std::string>& inValues)
{
    std::string out = String(inName);
    for (const std::string& value : inValues)
        out += value;
    return out;
}

// Writes a full type 0 header, then the body in pieces. With chunk size 128 a 300-byte body goes
// out as 128, 128 and 44 bytes, with C3 before the second and third on channel 3. The channel must
// fit in six bits, and inChunkSize must be above zero or the loop would not advance.
std::string Message(uint8_t inChannel, uint8_t inType, uint32_t inTimestamp, uint32_t inStreamId, const std::string& inBody,
                    uint32_t inChunkSize)
{
    std::string out(1, static_cast<char>(inChannel));
    out += Be24(inTimestamp) + Be24(static_cast<uint32_t>(inBody.size()));
    out += static_cast<char>(inType);
    // The stream id is the one header field sent low byte first.
    out += std::string{static_cast<char>(inStreamId), static_cast<char>(inStreamId >> 8), static_cast<char>(inStreamId >> 16),
                       static_cast<char>(inStreamId >> 24)};
    for (size_t offset = 0; offset < inBody.size(); offset += inChunkSize) {
        if (offset > 0)
            out += static_cast<char>(0xC0 | inChannel);
        out += inBody.substr(offset, inChunkSize);
    }
    return out;
}

// Builds one chunk with a chosen header type, so tests can use the shortened headers: type 1 on
// channel 3 starts with 0x43, type 2 with 0x83. No stream id is written and the body isn't split,
// so it must fit the reader's current chunk size.
std::string Chunk(uint8_t inHeaderType, uint8_t inChannel, uint32_t inTimestamp, uint8_t inType, const std::string& inBody)
{
    std::string out(1, static_cast<char>((inHeaderType << 6) | inChannel));
    if (inHeaderType <= 2)
        out += Be24(inTimestamp);
    if (inHeaderType <= 1)
        out += Be24(static_cast<uint32_t>(inBody.size())) + std::string(1, static_cast<char>(inType));
    return out + inBody;
}

std::string HandshakeAnswer()
{
    // One version byte and two 1536-byte blocks, 3073 bytes in total.
    return std::string(1, '\x03') + std::string(2 * 1536, '\x07');
}

std::string ConnectResult(const std::string& inCode)
{
    // Transaction id 1 is the one RTMP assigns to the connect command, which this answers.
    return Message(3, 20, 0, 0,
                   Command("_result", 1,
                           {Object({{"fmsVer", String("FMS/3,0,1,123")}, {"capabilities", Number(31)}}),
                            Object({{"level", String("status")}, {"code", String(inCode)}, {"description", String("d")}})}));
}

std::string StreamStatus(uint32_t inStreamId, const std::string& inCode, const std::string& inDetails)
{
    std::vector<std::pair<std::string, std::string>> info{{"level", String("status")}, {"code", String(inCode)}};
    if (!inDetails.empty())
        info.emplace_back("details", String(inDetails));
    return Message(5, 20, 0, inStreamId, Command("onStatus", 0, {Null(), Object(info)}));
}

// Reassembles messages from chunks that may interleave across channels, returning them in order of
// completion. It stops at the first chunk that is cut short, and an unfinished message is left
// out.
std::vector<WireMessage> SplitMessages(const std::string& inBytes, size_t inOffset, uint32_t inChunkSize)
{
    std::vector<WireMessage> out;
    std::map<uint8_t, WireMessage> last;      // header fields per channel
    std::map<uint8_t, std::string> partial;   // body collected per channel
    uint32_t chunkSize = inChunkSize;
    size_t pos = inOffset;
    auto byte = [&](size_t at) { return static_cast<uint8_t>(inBytes[at]); };
    auto be = [&](size_t at, int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | byte(at + i);
        return value;
    };
    while (pos < inBytes.size()) {
        uint8_t first = byte(pos++);
        uint8_t type = first >> 6;
        uint8_t channel = first & 0x3F;
        // Shorter headers overwrite only the fields they carry; the rest keep the values of the
        // channel's previous chunk.
        WireMessage& header = last[channel];
        header.channel = channel;
        size_t need = type == 0 ? 11 : type == 1 ? 7 : type == 2 ? 3 : 0;
        if (pos + need > inBytes.size())
            break;
        if (type <= 2)
            header.timestamp = be(pos, 3);
        if (type <= 1) {
            // Until the message completes, this body serves only to hold the announced length; the
            // real bytes gather in partial.
            header.body.resize(be(pos + 3, 3));
            header.type = byte(pos + 6);
        }
        if (type == 0)
            header.streamId = byte(pos + 7) | byte(pos + 8) << 8 | byte(pos + 9) << 16 | static_cast<uint32_t>(byte(pos + 10)) << 24;
        // Nothing collected yet means a message starts here, so continuation chunks don't replace
        // its header type.
        if (partial[channel].empty())
            header.headerType = type;
        pos += need;
        size_t length = header.body.size();
        // A chunk carries a full chunk size or whatever the message still lacks: at 128, a
        // 300-byte message ends with 44.
        size_t piece = std::min<size_t>(chunkSize, length - partial[channel].size());
        if (pos + piece > inBytes.size())
            break;
        partial[channel] += inBytes.substr(pos, piece);
        pos += piece;
        if (partial[channel].size() == length) {
            WireMessage message = header;
            message.body = partial[channel];
            partial[channel].clear();
            // A Set Chunk Size message changes the size for every later chunk, on all channels.
            // pos is already past the body, so its four bytes begin at pos - 4.
            if (message.type == 1 && message.body.size() == 4)
                chunkSize = be(pos - 4, 4);
            out.push_back(message);
        }
    }
    return out;
}

std::vector<WireMessage> MessagesAfterHandshake(const std::string& inBytes)
{
    // 128 is the RTMP chunk size in force until the sender announces another.
    return SplitMessages(inBytes, kAfterHandshake, 128);
}

}  // namespace rtmpwire

}  // namespace hvtest
