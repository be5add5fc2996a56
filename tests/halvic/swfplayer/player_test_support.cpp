/*
 * Builds the pages and sidecars for the player tests and drives a player on an off-screen GL
 * surface. The fixture creates surface and player in SetUp, and tests then open a page, run the
 * timer and read back what was drawn. RecordingSink logs the player's timer calls and holds the
 * running flag that RunTimer loops on. The player needs the surface's context current both to draw
 * and to be destroyed, so the surface must outlive it.
 */
#include "player_test_support.h"

#include <GLES/gl.h>

#include <algorithm>


namespace playertest {

const swfw::Color kPageWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
const Rgba kRedPx{255, 0, 0, 255}, kGreenPx{0, 255, 0, 255}, kBluePx{0, 0, 255, 255}, kWhitePx{255, 255, 255, 255};

void RecordingSink::OnSetTimer(SwfPlayerBase*)
{
    // Starting and stopping must alternate strictly. The flag is set after the check, so one
    // double start is reported once and the log stays complete.
    EXPECT_FALSE(timerRunning) << "OnSetTimer twice without OnKillTimer";
    timerRunning = true;
    log.push_back("SetTimer");
}

void RecordingSink::OnKillTimer(SwfPlayerBase*)
{
    EXPECT_TRUE(timerRunning) << "OnKillTimer without OnSetTimer";
    timerRunning = false;
    log.push_back("KillTimer");
}

int RecordingSink::Count(const std::string& entry) const
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

namespace {

swfw::Bytes Finish(std::vector<swfw::Bytes> tags)
{
    tags.push_back(swfw::ShowFrame());
    tags.push_back(swfw::End());
    swfw::MovieOptions options;
    options.width = kPageWidth;
    options.height = kPageHeight;
    return swfw::Movie(tags, options);
}

// Returns two tags joined in one byte string, the sprite's definition and its placement. The name
// goes on the outer placement, which makes the sprite the clip that Clip finds by name.
swfw::Bytes NamedSprite(unsigned spriteId, unsigned shapeId, unsigned depth, const std::string& name)
{
    swfw::Place inner;
    inner.characterId = static_cast<int>(shapeId);
    inner.depth = 1;
    swfw::Place outer;
    outer.characterId = static_cast<int>(spriteId);
    outer.depth = depth;
    outer.hasMatrix = true;
    outer.name = name;
    swfw::Bytes tags = swfw::DefineSprite(spriteId, 1, {swfw::PlaceObject2(inner), swfw::ShowFrame(), swfw::End()});
    const swfw::Bytes place = swfw::PlaceObject2(outer);
    tags.insert(tags.end(), place.begin(), place.end());
    return tags;
}

// An empty text leaves the element out altogether, so a test can drop a field by leaving it empty.
// The text is not escaped and must contain no markup characters.
std::string Element(const std::string& name, const std::string& text)
{
    return text.empty() ? std::string() : "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

// Three 60 x 50 pixel clips stand side by side with gaps of 10 pixels, at x = 0, 70 and 140, so
// each can be checked by its own colour.
swfw::Bytes ClipPage()
{
    return Finish({swfw::SetBackgroundColor(kPageWhite),
        swfw::DefineShape(1, swfw::RectShape(0, 0, 60 * kTwips, 50 * kTwips, swfw::Solid(kRed))),
        swfw::DefineShape(2, swfw::RectShape(70 * kTwips, 0, 130 * kTwips, 50 * kTwips, swfw::Solid(kGreen))),
        swfw::DefineShape(3, swfw::RectShape(140 * kTwips, 0, 200 * kTwips, 50 * kTwips, swfw::Solid(kBlue))),
        NamedSprite(11, 1, 1, "m1"), NamedSprite(12, 2, 2, "m2"), NamedSprite(13, 3, 3, "m3")});
}

// Finish adds ShowFrame and End, so 5 gives three background tags and those two. Counts below 2
// still give two tags.
swfw::Bytes PageOfTags(int tagCount)
{
    std::vector<swfw::Bytes> tags;
    for (int i = 0; i < tagCount - 2; ++i)
        tags.push_back(swfw::SetBackgroundColor(kPageWhite));
    return Finish(tags);
}

std::string Sidecar(const std::string& transition, const std::vector<Effect>& effects,
    const std::vector<std::string>& invisible, bool nested)
{
    std::string slide = transition.empty() ? "<slide>" : "<slide type=\"" + transition + "\">";
    slide += "<animations>";
    for (const Effect& e : effects)
        slide += "<Effect>" + Element("MovieClip", e.clip) + Element("Trigger", e.trigger) + Element("Type", e.type) +
            Element("Direction", e.dir) + "<Speed>Fast</Speed>" + Element("IsExit", e.isExit ? "true" : "false") +
            "</Effect>";
    slide += "</animations><InvisibleWhenLoad>";
    for (const std::string& clip : invisible)
        slide += Element("MovieClip", clip);
    slide += "</InvisibleWhenLoad></slide>";
    return nested ? "<?xml version=\"1.0\"?><conf><module><docpage>" + slide + "</docpage></module></conf>" : slide;
}

void PlayerTest::SetUp()
{
    SwfResetForTests();
    std::string error;
    // If this fails, the assertion leaves SetUp before a player exists, which is why TearDown
    // tests m_surface first.
    m_surface = CSwfGlSurface::Create(kPageWidth, kPageHeight, &error);
    ASSERT_NE(m_surface, nullptr) << error;
    m_player = CreateSwfPlayer();
    m_player->SetSink(&m_sink);
    m_player->SetRenderRect(0, 0, kPageWidth, kPageHeight);
}

void PlayerTest::TearDown()
{
    if (m_surface) {
        // The scope ends before the surface is reset, so the context is not in use when it goes.
        CSwfGlSurface::Scope draw(*m_surface);
        DestroySwfPlayer(m_player);
    }
    m_surface.reset();
    SwfResetForTests();
}

int PlayerTest::Open(const swfw::Bytes& page, const std::string& sidecar, int id)
{
    return m_player->OpenFile(page.data(), static_cast<int>(page.size()),
        reinterpret_cast<const unsigned char*>(sidecar.data()), static_cast<int>(sidecar.size()), id);
}

std::vector<uint8_t> PlayerTest::Draw()
{
    {
        CSwfGlSurface::Scope draw(*m_surface);
        // Magenta is none of the page colours, so pixels the player leaves undrawn stand out.
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        m_player->Render();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    return m_surface->ReadPixels();
}

int PlayerTest::RunTimer()
{
    int ticks = 0;
    // The limit stops a timer that is never killed from hanging the test. A result of 40 can
    // therefore mean that it was still running.
    while (m_sink.timerRunning && ticks < 40) {
        m_player->OnTimer();
        ++ticks;
    }
    return ticks;
}

// Null when no movie is open, so callers must check before reading the state.
const SwfClipState* PlayerTest::Clip(const std::string& name)
{
    return Impl().Movie() ? Impl().Movie()->GetClipState(name) : nullptr;
}

} // namespace playertest
