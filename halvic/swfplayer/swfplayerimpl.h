// The page player: one page, its sidecar's effects and the steps through
// them. Opening only prepares; the first Render builds the movie on the GL
// thread. Split by responsibility: swfplayerfactory.cpp (life and render
// handler), swfplayeropen.cpp (opens, sidecar, close, reopen),
// swfplayersteps.cpp (steps, timer, positions), swfplayerrender.cpp
// (building and drawing), swfplayertrace.cpp (traces).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "swfkit.h"
#include "swfplayer.h"
#include "swfsidecar.h"

class SwfPlayerImpl final : public SwfPlayerBase {
public:
    SwfPlayerImpl();
    ~SwfPlayerImpl();
    SwfPlayerImpl(const SwfPlayerImpl&) = delete;
    SwfPlayerImpl& operator=(const SwfPlayerImpl&) = delete;

    void SetSink(SwfPlayerSink* sink) override;
    int InitRender() override;
    void FreeRender() override;
    bool IsLoaded() override { return m_loaded; }
    int OpenFile(const unsigned char* page, int pageLength, const unsigned char* sidecar, int sidecarLength,
        int pageId) override;
    int OpenFile(const char* pagePath, const char* sidecarPath, int pageId) override;
    void CloseFile() override;
    int ReOpenFile() override;
    void Render() override;
    void SetRenderRect(float x, float y, float width, float height) override;
    void SetBackgroundColor(int red, int green, int blue) override;
    int GetAnimationCount() override { return static_cast<int>(m_clips.size()) + 1; }
    void SetAnimationPosition(float position) override;
    int GetFontTextureMode() override { return SwfGetFontTextureMode(); }
    void SetFontTextureMode(int on) override { SwfSetFontTextureMode(on); }
    void OnTimer() override;
    void GotoAnimation(int step, bool animate) override;
    int NextAnimation() override;
    int PrevAnimation() override;
    int GetVersion() override { return m_version; }
    int GetMovieWidth() override { return m_def ? m_def->Width() : 0; }
    int GetMovieHeight() override { return m_def ? m_def->Height() : 0; }
    void SetKeepAspect(int on) override { SwfSetKeepAspect(on); }
    int GetKeepAspect() override { return SwfGetKeepAspect(); }
    void SetTagLimit(int limit) override { m_tagLimit = limit; }

    // The page and the animation as they stand, for reading back.
    CSwfMovie* Movie() const { return m_movie; }
    float Progress() const { return m_progress; }
    int Tick() const { return m_tick; }
    bool SlideTransitionRunning() const { return m_slideRunning; }
    int SlideTransitionType() const { return m_slideType; }
    bool ClipEffectActive() const { return m_clipEffectActive; }
    int ClipEffectKind() const { return m_clipEffectKind; }
    const std::string& ClipEffectClip() const { return m_clipEffectClip; }

private:
    // Opens.
    bool BeginOpen(int pageId);
    bool AcceptPage(const uint8_t* bytes, size_t size);
    void ApplySidecar(const char* text, size_t size);
    void FinishOpen();
    void TraceOpened();
    // Rendering.
    void ReleaseMovie();
    void ParseMovie();
    bool BuildMovie();
    void HideOnLoad();
    void SaveClipStates();
    // Steps.
    void AutoTrigger(bool animate);
    void ApplyEffect(const SwfClipItem& item);
    void ClearClipEffect();
    void CallSetTimer();
    void CallKillTimer();
    void CallNeedDraw();
    // One trace line: eight spaces, the page id, the text.
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    SwfPlayerSink* m_sink = nullptr;
    bool m_timerActive = false;
    int m_totalTicks = 0;
    int m_tick = 0;
    int m_step = 0;
    int m_red = 0, m_green = 0, m_blue = 0;
    float m_rect[4] = {0, 0, 400, 300};
    CSwfMovieDef* m_def = nullptr;
    CSwfMovie* m_movie = nullptr;
    CSwfRenderHandler* m_handler = nullptr;
    std::vector<SwfClipItem> m_clips;
    bool m_imagePage = false;
    std::vector<uint8_t> m_page;
    bool m_parsePending = false;
    bool m_loaded = false;
    bool m_releasePending = false;
    bool m_reopenPending = false;
    float m_progress = 0;
    bool m_slideRunning = false;
    int m_slideType = 0;
    std::string m_slideName;
    bool m_clipEffectActive = false;
    int m_clipEffectKind = 0;
    std::string m_clipEffectClip;
    int m_pageId = 0;
    std::map<int, int> m_next;
    std::map<int, int> m_prev;
    int m_version = 0;
    int m_tagLimit = 0;
    // The clip the service's converter puts on every page, hidden after
    // each build; its name comes from the setting SwfReservedClip.
    std::string m_reservedClip;
};

// The built-in movie an image page is shown through.
const std::vector<uint8_t>& SwfImagePageTemplate();
// A file's bytes, read whole; nothing when it does not open.
std::optional<std::vector<uint8_t>> ReadSwfFile(const std::string& path);
// A JFIF JPEG (the first 10 bytes): an image page.
bool IsSwfImagePage(const uint8_t* bytes, size_t size);
