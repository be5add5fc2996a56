// A live player sink that takes every call and does nothing: the base of the
// tests' and benchmarks' sinks, which override only what they look at.
#ifndef TESTS_HALVIC_PEERS_NULL_PLAYER_SINK_H
#define TESTS_HALVIC_PEERS_NULL_PLAYER_SINK_H

#include <cstdint>
#include <string>

#include "rtmpplayersink.h"

namespace hvtest {

// Nothing is stored or forwarded, so a derived sink can override a single call without calling the
// base. The override markers make a changed signature in IRtmpPlayerSink break the build here,
// instead of leaving a method that is no longer called. A new pure virtual method there needs an
// empty body here, or this class turns abstract.
class NullPlayerSink : public IRtmpPlayerSink {
public:
    NullPlayerSink() = default;
    // Virtual, so deleting a derived sink through a pointer to this class runs the derived
    // destructor too.
    virtual ~NullPlayerSink() = default;

    void OnJoin(int32_t, const std::string&) override {}
    // The pointer is never read, so any length, zero included, is accepted.
    void OnAudioData(uint32_t, const uint8_t*, uint32_t, uint32_t) override {}
    // The one call with a result: it reports an empty queue however much OnAudioData was given,
    // since nothing is kept. A test that needs a backlog overrides it.
    int32_t GetAudioQueueLength() override { return 0; }
    void OnVideoData(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void OnVideoBegin() override {}
    void OnVideoEnd() override {}
    void OnDocPageData(uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnDocPageFile(uint32_t, const std::string&, uint32_t, uint32_t) override {}
    // Does not pass on to OnDocPageFile, so a sink interested in both calls has to override both.
    void OnDocPageFileEx(uint32_t, const std::string&, uint32_t, uint32_t, const std::string&) override {}
    void OnAnnotation(uint32_t, const char*) override {}
    void OnAnimationStep(int32_t) override {}
    void OnUserStatus(int64_t, const std::string&, int32_t, uint32_t, uint32_t) override {}
    void OnOnlineNum(uint32_t) override {}
    void OnPrivateChat(int64_t, const std::string&, int32_t, const std::string&, const std::string&, uint32_t) override
    {
    }
    void OnPublicChat(int64_t, const std::string&, int32_t, const std::string&, const std::string&, uint32_t) override
    {
    }
    void OnChatList(uint32_t, const void*) override {}
    void OnQa(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
              const std::string&, uint32_t, uint32_t, int64_t, bool) override
    {
    }
    void OnQaList(uint32_t, const void*) override {}
    void OnDocSwitch(uint32_t, const std::string&) override {}
    void OnMute(bool) override {}
    void OnVote(const std::string&) override {}
    void OnChatEnable(bool) override {}
    void OnQaEnable(bool) override {}
    void OnBuffer(bool) override {}
    void OnReconnecting() override {}
    void OnLeave(int32_t) override {}
    void OnPublish(bool) override {}
    void OnBroadcastMessage(int64_t, const std::string&) override {}
    void OnLiveText(const std::string&, const std::string&) override {}
    void OnRollCall(uint32_t) override {}
    void OnLottery(uint32_t, const std::string&) override {}
    void OnFileArrived(int32_t, const std::string&, const std::string&) override {}
    void OnFileDownloaded(bool, const std::string&, const std::string&) override {}
    void OnInvite(uint32_t, int32_t) override {}
    void OnModuleFocus(uint32_t) override {}
    void OnScreenStatus(int32_t) override {}
};

}  // namespace hvtest

#endif
