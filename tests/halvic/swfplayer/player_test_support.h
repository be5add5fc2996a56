// What the page player's tests share: a sink that logs the six callbacks
// in order, page and sidecar makers over the test-side SWF writer, and a
// player drawing on one offscreen surface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glsurface.h"
#include "swf_writer.h"
#include "swfkit_test_support.h"
#include "swfplayerimpl.h"

namespace playertest {

// Logs "BeginDraw", "EndDraw", "SetTimer", "KillTimer", "NeedDraw" and
// "OpenComplete <id>"; fails the test on a second OnSetTimer before
// OnKillTimer.
class RecordingSink final : public SwfPlayerSink {
public:
    void OnBeginDraw(SwfPlayerBase*) override { log.push_back("BeginDraw"); }
    void OnEndDraw(SwfPlayerBase*) override { log.push_back("EndDraw"); }
    void OnSetTimer(SwfPlayerBase*) override;
    void OnKillTimer(SwfPlayerBase*) override;
    void NeedDraw(SwfPlayerBase*) override { log.push_back("NeedDraw"); }
    void OnOpenComplete(SwfPlayerBase*, int pageId) override { log.push_back("OpenComplete " + std::to_string(pageId)); }

    int Count(const std::string& entry) const;
    std::vector<std::string> log;
    bool timerRunning = false;
};

extern const swfw::Color kPageWhite, kRed, kGreen, kBlue;
extern const Rgba kRedPx, kGreenPx, kBluePx, kWhitePx;

constexpr int kPageWidth = 200, kPageHeight = 150;  // pixels
constexpr int kTwips = 20;

// A 200 x 150 white page with the named clips "m1" (red, 0-60 x 0-50
// pixels), "m2" (green, 70-130) and "m3" (blue, 140-200), each a sprite
// holding its rectangle.
swfw::Bytes ClipPage();
// A page of exactly tagCount tags (End included, at least 3).
swfw::Bytes PageOfTags(int tagCount);

struct Effect {
    std::string clip, trigger, type, dir;
    bool isExit = false;
};
// A sidecar: slide with the transition type (none when empty), its effects
// and the clips invisible when the page loads; under conf/module/docpage
// when nested.
std::string Sidecar(const std::string& transition, const std::vector<Effect>& effects,
    const std::vector<std::string>& invisible = {}, bool nested = false);

// A player with a recording sink, drawing on a 200 x 150 surface of its own.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int Open(const swfw::Bytes& page, const std::string& sidecar = {}, int id = 0);
    // One Render into the surface (cleared to magenta first); its pixels.
    std::vector<uint8_t> Draw();
    // OnTimer until the player kills its timer (at most 40 ticks); the count.
    int RunTimer();
    Rgba At(const std::vector<uint8_t>& pixels, int x, int y) const { return PixelAt(pixels, kPageWidth, x, y); }
    SwfPlayerImpl& Impl() { return *static_cast<SwfPlayerImpl*>(m_player); }
    const SwfClipState* Clip(const std::string& name);

    std::unique_ptr<CSwfGlSurface> m_surface;
    SwfPlayerBase* m_player = nullptr;
    RecordingSink m_sink;
};

} // namespace playertest
