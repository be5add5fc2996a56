/*
 * Opens pages from memory and from files, good ones and refused ones, and checks the return value,
 * the page's reported size and version, the sink's log and the drawn pixels. An open only accepts
 * the page; the first Draw builds it, which is when its size becomes known and OpenComplete is
 * logged with the id given to the open. Other tests close the page, free the render handler, or
 * rebuild the page in a second GL context. The last fixture points HOME at a temporary folder, so
 * that a configuration file written by the test decides which clip is hidden.
 */
#include "player_test_support.h"
#include "util.h"

#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace playertest {
namespace {

class SwfPlayerOpens : public PlayerTest {};

std::string WriteFile(const std::string& name, const void* data, size_t size)
{
    // The process id in the folder name keeps test processes that run at the same time from
    // overwriting each other's files.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("swfplayer-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its path is handed to the player.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

TEST_F(SwfPlayerOpens, TheMemoryFormOpensAndTheFirstRenderBuildsThePage)
{
    // The last argument is the id that comes back in the log, here as "OpenComplete 5".
    ASSERT_EQ(Open(ClipPage(), {}, 5), 1);
    EXPECT_TRUE(m_player->IsLoaded());
    EXPECT_EQ(m_player->GetVersion(), 9);
    EXPECT_EQ(m_player->GetMovieWidth(), 0);  // not built yet
    EXPECT_EQ(m_sink.Count("OpenComplete 5"), 0);
    EXPECT_GE(m_sink.Count("NeedDraw"), 1);
    const auto pixels = Draw();
    EXPECT_EQ(m_sink.Count("OpenComplete 5"), 1);
    EXPECT_EQ(m_player->GetMovieWidth(), kPageWidth);
    EXPECT_EQ(m_player->GetMovieHeight(), kPageHeight);
    EXPECT_EQ(m_player->GetAnimationCount(), 1);
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kRedPx));
    EXPECT_TRUE(NearRgba(At(pixels, 100, 25), kGreenPx));
    EXPECT_TRUE(NearRgba(At(pixels, 100, 100), kWhitePx));
    // Begin before end, both after the build's report.
    const auto open = std::find(m_sink.log.begin(), m_sink.log.end(), "OpenComplete 5");
    // Each search starts where the one before it stopped, which is what proves the order. If an
    // entry is missing, the later searches start at the end of the log and the check fails.
    const auto begin = std::find(open, m_sink.log.end(), "BeginDraw");
    EXPECT_NE(std::find(begin, m_sink.log.end(), "EndDraw"), m_sink.log.end());
}

TEST_F(SwfPlayerOpens, ThePathFormReadsThePageAndItsSidecar)
{
    const swfw::Bytes page = ClipPage();
    // Two effects give three steps, since the count includes step 0, where no effect has run yet.
    const std::string sidecar = Sidecar({}, {{"m1", "OnClick", "Fly", "Left"}, {"m2", "OnClick", "Fly", "Up"}}, {"m1"}, true);
    const std::string pagePath = WriteFile("page.swf", page.data(), page.size());
    const std::string sidecarPath = WriteFile("page.xml", sidecar.data(), sidecar.size());
    ASSERT_EQ(m_player->OpenFile(pagePath.c_str(), sidecarPath.c_str(), 3), 1);
    EXPECT_EQ(m_player->GetAnimationCount(), 3);
    const auto pixels = Draw();
    EXPECT_EQ(m_sink.Count("OpenComplete 3"), 1);
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kWhitePx));  // m1 hidden when loaded
    EXPECT_TRUE(NearRgba(At(pixels, 100, 25), kGreenPx));

    // No sidecar, an unreadable one and an empty one: the page alone.
    const std::string empty = WriteFile("empty.xml", "", 0);
    // A bad sidecar does not fail the open. The count falls from 3 to 1, so the steps of the
    // sidecar read earlier are gone too.
    for (const char* side : {static_cast<const char*>(nullptr), "", "/nonexistent/page.xml", empty.c_str()}) {
        ASSERT_EQ(m_player->OpenFile(pagePath.c_str(), side, 4), 1);
        EXPECT_EQ(m_player->GetAnimationCount(), 1);
    }
    // A page was loaded by the loop above, so the final IsLoaded check also shows that a refused
    // path does not leave the earlier page in place.
    EXPECT_EQ(m_player->OpenFile("/nonexistent/page.swf", nullptr, 6), 0);
    EXPECT_EQ(m_player->OpenFile(nullptr, nullptr, 6), 0);
    EXPECT_EQ(m_player->OpenFile("", nullptr, 6), 0);
    EXPECT_FALSE(m_player->IsLoaded());
}

TEST_F(SwfPlayerOpens, AJfifSignatureMakesAnImagePageFromTenBytesNotNine)
{
    const swfw::Bytes signature = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
    EXPECT_EQ(Open(signature), 1);
    EXPECT_EQ(m_player->GetVersion(), 9);  // the template's
    // One byte short of the signature, the data is refused, and the version falls back from the
    // template's 9 to 0.
    EXPECT_EQ(Open(swfw::Bytes(signature.begin(), signature.end() - 1)), 0);
    EXPECT_EQ(m_player->GetVersion(), 0);
    EXPECT_FALSE(m_player->IsLoaded());
}

TEST_F(SwfPlayerOpens, AJpegPageIsDrawnThroughTheTemplate)
{
    const swfw::Bytes jpeg = TestJpeg(80, 60);
    const auto reference = TestJpegDecodedByFfmpeg(80, 60);
    ASSERT_EQ(Open(jpeg, {}, 2), 1);
    const auto pixels = Draw();
    // 8 twips a picture pixel.
    EXPECT_EQ(m_player->GetMovieWidth(), (80 * 8 + 19) / 20);
    EXPECT_EQ(m_player->GetMovieHeight(), (60 * 8 + 19) / 20);
    long total = 0;
    int count = 0;
    for (int y = 10; y < 140; y += 7)
        for (int x = 10; x < 190; x += 7) {
            const Rgba got = At(pixels, x, y);
            // The picture is stretched over the whole drawing, so each sample is scaled back to
            // the picture pixel it came from.
            const Rgba want = PixelAt(reference, 80, x * 80 / kPageWidth, y * 60 / kPageHeight);
            total += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
            ++count;
        }
    // The limit is on the mean difference per colour channel, hence the division by 3. Scaling
    // blurs edges, so single pixels may be further off than 12.
    EXPECT_LE(static_cast<double>(total) / (count * 3), 12.0);
}

TEST_F(SwfPlayerOpens, ATagLimitOfFiveRefusesFiveTagsAndOpensFour)
{
    const swfw::Bytes five = PageOfTags(5), four = PageOfTags(4);
    ASSERT_EQ(SwfGetTagCount(five.data(), five.size()), 5);
    ASSERT_EQ(SwfGetTagCount(four.data(), four.size()), 4);
    // The limit itself is already too many: with 5 set, a page of five tags is refused and one of
    // four is opened.
    m_player->SetTagLimit(5);
    EXPECT_EQ(Open(five), 0);
    EXPECT_FALSE(m_player->IsLoaded());
    EXPECT_EQ(Open(four), 1);
    swfw::Bytes broken = four;
    broken.resize(broken.size() - 1);  // the End tag cut
    EXPECT_EQ(Open(broken), 0);
    // Zero lifts the limit, and the page refused above now opens.
    m_player->SetTagLimit(0);
    EXPECT_EQ(Open(five), 1);
}

TEST_F(SwfPlayerOpens, ASecondOpenBeforeTheFirstWasRenderedReportsTheFirstPage)
{
    ASSERT_EQ(Open(ClipPage(), {}, 7), 1);
    ASSERT_EQ(Open(ClipPage(), {}, 8), 1);
    // The second open itself reports page 7, which was never drawn. Page 8 waits for its own first
    // drawing, and that drawing must not report 7 again.
    EXPECT_EQ(m_sink.Count("OpenComplete 7"), 1);
    EXPECT_EQ(m_sink.Count("OpenComplete 8"), 0);
    Draw();
    EXPECT_EQ(m_sink.Count("OpenComplete 7"), 1);
    EXPECT_EQ(m_sink.Count("OpenComplete 8"), 1);
    // A page already drawn is not reported again.
    ASSERT_EQ(Open(ClipPage(), {}, 9), 1);
    EXPECT_EQ(m_sink.Count("OpenComplete 8"), 1);
}

TEST_F(SwfPlayerOpens, CloseFileThenRenderShowsOnlyTheBackground)
{
    m_player->SetBackgroundColor(10, 20, 30);
    ASSERT_EQ(Open(ClipPage()), 1);
    EXPECT_TRUE(NearRgba(At(Draw(), 30, 25), kRedPx));
    m_player->CloseFile();
    EXPECT_FALSE(m_player->IsLoaded());
    // IsLoaded is false right after the close, but the size and version are read after this
    // drawing, which must leave nothing of the page on the surface.
    const auto pixels = Draw();
    EXPECT_EQ(m_player->GetMovieWidth(), 0);
    EXPECT_EQ(m_player->GetVersion(), 0);
    for (int y = 5; y < kPageHeight; y += 20)
        for (int x = 5; x < kPageWidth; x += 20)
            ASSERT_TRUE(NearRgba(At(pixels, x, y), {10, 20, 30, 0})) << x << "," << y;
}

TEST_F(SwfPlayerOpens, WithoutARenderHandlerNothingOpensOrDraws)
{
    ASSERT_EQ(Open(ClipPage()), 1);
    Draw();
    m_player->FreeRender();
    EXPECT_TRUE(NearRgba(At(Draw(), 30, 25), {255, 0, 255, 255}));  // the surface as it was
    // With the handler freed, both ways of opening return 0, yet the page opened before is kept.
    // That is what lets ReOpenFile bring it back after InitRender, without the data being passed
    // again.
    EXPECT_EQ(m_player->ReOpenFile(), 0);
    EXPECT_EQ(Open(ClipPage(), {}, 4), 0);
    EXPECT_TRUE(m_player->IsLoaded());  // the page stays as it was
    EXPECT_EQ(m_player->InitRender(), 1);
    EXPECT_EQ(m_player->ReOpenFile(), 1);
    EXPECT_TRUE(NearRgba(At(Draw(), 30, 25), kRedPx));
}

TEST_F(SwfPlayerOpens, TheBackgroundColourClearsBeforeTheBuildAndTintsTheMovieAfter)
{
    m_player->SetBackgroundColor(0, 0, 255);
    // The page gets the left 100 pixels only, so x = 50 lies on the page and x = 150 beside it.
    m_player->SetRenderRect(0, 0, 100, 150);
    ASSERT_EQ(Open(ClipPage()), 1);
    auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 50, 100), kWhitePx));  // the movie's own background
    EXPECT_TRUE(NearRgba(At(pixels, 150, 100), {0, 0, 255, 0}));  // outside the rectangle: the clear colour
    // The same call has a second effect once the movie is built: the colour now replaces the
    // movie's own white as well as clearing the area around it.
    m_player->SetBackgroundColor(0, 255, 0);
    pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 50, 100), kGreenPx));
    EXPECT_TRUE(NearRgba(At(pixels, 150, 100), {0, 255, 0, 0}));
}

TEST_F(SwfPlayerOpens, ReOpenFileRebuildsTheKeptPageForANewContext)
{
    EXPECT_EQ(m_player->ReOpenFile(), 1);  // nothing opened: nothing pending
    const swfw::Bytes jpeg = TestJpeg(80, 60);
    ASSERT_EQ(Open(jpeg, Sidecar({}, {{"m1", "OnClick", "Fly", "Left"}})), 1);
    const auto first = Draw();
    // Without animation this is a jump, and RunTimer carries it to its end, so the page rests at
    // step 1 before the context changes.
    m_player->GotoAnimation(1, false);
    RunTimer();
    // Marks the end of the log so far, so that the counts at the end of the test cover the rebuild
    // alone.
    const size_t opens = m_sink.log.size();
    {
        // A new context has none of the old one's textures.
        auto other = CSwfGlSurface::Create(kPageWidth, kPageHeight);
        ASSERT_NE(other, nullptr);
        CSwfGlSurface::Scope draw(*other);
        // The order matters: the handler is set up in the new current context first, then the kept
        // page is reopened, and Render builds it there.
        EXPECT_EQ(m_player->InitRender(), 1);
        EXPECT_EQ(m_player->ReOpenFile(), 1);
        m_player->Render();
        const auto again = other->ReadPixels();
        for (int y = 10; y < 140; y += 31)
            for (int x = 10; x < 190; x += 31)
                EXPECT_TRUE(NearRgba(PixelAt(again, kPageWidth, x, y), PixelAt(first, kPageWidth, x, y), 3));
        DestroySwfPlayer(m_player);  // its textures belong to this context
        // A new player takes the place of the destroyed one, so m_player does not dangle when the
        // test ends.
        m_player = CreateSwfPlayer();
    }
    const std::vector<std::string> after(m_sink.log.begin() + static_cast<long>(opens), m_sink.log.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "OpenComplete 0"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "SetTimer"), 1);  // back to its step, without a transition
}

TEST_F(SwfPlayerOpens, PagesShorterThanAHeaderAreRefusedBeforeTheyAreRead)
{
    const swfw::Bytes page = ClipPage();
    EXPECT_EQ(m_player->OpenFile(page.data(), -1, nullptr, 0, 1), 0);
    EXPECT_EQ(m_player->OpenFile(page.data(), 0, nullptr, 0, 1), 0);
    // An SWF file starts with eight bytes of signature, version and length, so seven cannot hold
    // them.
    EXPECT_EQ(m_player->OpenFile(page.data(), 7, nullptr, 0, 1), 0);
    EXPECT_EQ(m_player->OpenFile(nullptr, 100, nullptr, 0, 1), 0);
    EXPECT_FALSE(m_player->IsLoaded());
    // A negative sidecar size counts as no sidecar; the page still opens.
    EXPECT_EQ(m_player->OpenFile(page.data(), static_cast<int>(page.size()), nullptr, -5, 1), 1);
}

TEST_F(SwfPlayerOpens, TheKitSwitchesAreSharedByEveryPlayer)
{
    EXPECT_EQ(m_player->GetFontTextureMode(), 1);  // set on by construction
    EXPECT_EQ(m_player->GetKeepAspect(), 0);
    SwfPlayerBase* other = CreateSwfPlayer();
    // The values are set through one player and read through the other, which shows that they are
    // not kept per player.
    other->SetFontTextureMode(0);
    other->SetKeepAspect(1);
    EXPECT_EQ(m_player->GetFontTextureMode(), 0);
    EXPECT_EQ(m_player->GetKeepAspect(), 1);
    DestroySwfPlayer(other);
    DestroySwfPlayer(nullptr);
    // The other player's handler went with it: this one installs its own again.
    EXPECT_EQ(m_player->InitRender(), 1);
    ASSERT_EQ(Open(ClipPage()), 1);
    // Keeping the aspect centres the 4:3 page in a wider rectangle.
    m_player->SetBackgroundColor(0, 0, 0);
    // At 4:3 a height of 75 gives a width of 100, so the page covers x from 50 to 150. The sample
    // at 10 falls beside it and the one at 100 on it.
    m_player->SetRenderRect(0, 0, 200, 75);
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 10, 40), {0, 0, 0, 0}));  // beside the page: the clear colour
    EXPECT_TRUE(NearRgba(At(pixels, 100, 40), kWhitePx));
    // The switch does not belong to this player alone, so it is put back to the value found at the
    // start.
    m_player->SetKeepAspect(0);
}

} // namespace
} // namespace playertest

namespace playertest {
namespace {

// The converter's reserved clip comes from the core's configuration file.
class SwfPlayerReservedClip : public PlayerTest {
protected:
    void SetUp() override
    {
        const char* home = getenv("HOME");
        // Remembers whether HOME was set at all, because an empty HOME and an unset one have to be
        // restored differently.
        m_hadHome = home != nullptr;
        if (home)
            m_oldHome = home;
        m_home = std::filesystem::path(::testing::TempDir()) / ("swfplayer-home-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_home / "conf");
        setenv("HOME", m_home.c_str(), 1);
        ResetHomeDir();
        // Runs last, so whatever the base sets up already finds the temporary home.
        PlayerTest::SetUp();
    }
    void TearDown() override
    {
        // Runs first, while the temporary home still exists; only then is HOME put back and the
        // folder removed.
        PlayerTest::TearDown();
        if (m_hadHome)
            setenv("HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        ResetHomeDir();
        std::filesystem::remove_all(m_home);
    }
    // A new player that reads the configuration as written now.
    void Configure(const std::string& text)
    {
        std::ofstream(m_home / "conf" / "setup.cfg") << text;
        {
            // The old player is destroyed with the surface current, because its textures belong to
            // that context.
            CSwfGlSurface::Scope draw(*m_surface);
            DestroySwfPlayer(m_player);
        }
        m_player = CreateSwfPlayer();
        // The sink and the render rectangle were set on the destroyed player, so the new one needs
        // them again.
        m_player->SetSink(&m_sink);
        m_player->SetRenderRect(0, 0, kPageWidth, kPageHeight);
    }

    std::filesystem::path m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

TEST_F(SwfPlayerReservedClip, TheNamedClipIsHiddenAfterEveryBuild)
{
    Configure("[general]\nSwfReservedClip=m3\n");
    ASSERT_EQ(Open(ClipPage()), 1);
    auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 170, 25), kWhitePx));
    EXPECT_TRUE(NearRgba(At(pixels, 100, 25), kGreenPx));
    // A rebuild starts from the page's own data, in which m3 is visible, so the hiding has to
    // happen again.
    EXPECT_EQ(m_player->ReOpenFile(), 1);
    pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 170, 25), kWhitePx));
}

TEST_F(SwfPlayerReservedClip, WithoutTheSettingNothingIsHidden)
{
    // The file exists and has the same section, but not the clip setting, so all three clips must
    // show.
    Configure("[general]\nrecordpath=/tmp/x/\n");
    ASSERT_EQ(Open(ClipPage()), 1);
    const auto pixels = Draw();
    EXPECT_TRUE(NearRgba(At(pixels, 30, 25), kRedPx));
    EXPECT_TRUE(NearRgba(At(pixels, 100, 25), kGreenPx));
    EXPECT_TRUE(NearRgba(At(pixels, 170, 25), kBluePx));
}

} // namespace
} // namespace playertest
