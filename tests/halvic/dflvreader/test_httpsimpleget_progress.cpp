// The progress of a simple GET started on the core's main thread, read on
// that thread while the network thread receives the body (the sanitizer
// build for threads checks that nothing here races).
#include <gtest/gtest.h>

#include "heartbeat.h"
#include "runtime_test_support.h"
#include "scripted_peer.h"
#include "simple_get_test_support.h"
#include "test_connector_support.h"

using namespace hvtest;

namespace {

TEST(SimpleGetProgress, ReceivedAndLengthAreReadOnTheMainThreadWhileTheBodyArrives)
{
    const std::string body = PatternBody(200000);
    ScriptedHttpPeer peer;
    SaveFolder folder;
    RecordingSimpleGetSink sink;
    // The first half in many small pieces, so the reads below meet the
    // network thread's writes; the rest once the gate opens.
    std::vector<std::string> pieces;
    for (size_t at = 0; at < 100000; at += 1000)
        pieces.push_back(body.substr(at, 1000));
    peer.AddScript(HttpScript()
                       .ReadRequest()
                       .Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nAccept-Ranges: bytes\r\n\r\n")
                       .SendPieces(pieces)
                       .WaitGate(1)
                       .Send(body.substr(100000))
                       .HoldOpen());
    CSmartPointer<CHttpSimpleGet> get(new CHttpSimpleGet());
    ASSERT_EQ(get->Init(peer.Url("/lecture.flv"), folder.File("f.bin"), &sink, false, false), 0);

    uint64_t last = 0;
    bool neverBack = true;
    ASSERT_TRUE(WaitUntil([&] {
        uint64_t received = get->GetReceived();
        neverBack = neverBack && received >= last;
        last = received;
        return received >= 100000;
    }, 10000));
    EXPECT_TRUE(neverBack);
    EXPECT_EQ(get->GetReceived(), 100000u);
    EXPECT_EQ(get->GetLength(), 200000);

    peer.OpenGate(1);
    ASSERT_TRUE(WaitUntil([&] { return get->GetReceived() == 200000; }, 10000));
    ASSERT_TRUE(sink.PumpCount(2));
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"init:0", "end:0"}));
    EXPECT_EQ(folder.Read("f.bin"), body);
    EXPECT_EQ(get->GetLength(), 200000);

    get->Destroy();
    get = nullptr;
    FlushTimers(NetThread());
    for (int i = 0; i < 3; ++i)
        OPHeartBeat();
}

}  // namespace
