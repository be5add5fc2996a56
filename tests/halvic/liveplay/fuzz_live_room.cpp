// The room's texts from the service as a hostile server could send them:
// EMS messages (every type, any attributes), participant lists, resources
// and question histories.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emsmessages.h"
#include "roomdata.h"
#include "room_recording_sink.h"

namespace {

class FuzzEmsPlayer : public IEmsPlayer {
public:
    explicit FuzzEmsPlayer(IRtmpPlayerSink* inSink) : m_sink(inSink) {}
    const char* EmsLogName() const override { return "CRtmpPlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_sink; }
    uint64_t EmsOwnUserId() const override { return 7; }
    UserStatusRecord& EmsUserStatus() override { return m_status; }
    void OnEmsFetchPage(uint32_t, uint32_t) override {}
    void OnEmsEjected() override {}
    void OnEmsMuteChat(bool, uint32_t) override {}
    void OnEmsWebAudio(EmsWebAudio, uint32_t) override {}
    void OnEmsRollCall(const std::string&, uint32_t, uint32_t) override {}

private:
    IRtmpPlayerSink* m_sink;
    UserStatusRecord m_status;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the reader and the group flag; the rest is the text.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    hvtest::RoomRecordingSink sink;
    switch (data[0] % 4) {
    case 0: {
        FuzzEmsPlayer player(&sink);
        HandleEmsText(player, text, EmsOrigin{data[0] & 0x10u ? 0u : 5u, 1, (data[0] & 0x20) != 0});
        break;
    }
    case 1:
        DeliverRoster(sink, text);
        break;
    case 2: {
        RoomResources resources;
        ReadRoomResources(text, resources);
        break;
    }
    default:
        DeliverQaHistory(sink, text);
        break;
    }
    return 0;
}
