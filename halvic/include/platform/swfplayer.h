// The document page player: shows one page of a class (an SWF movie of the
// service's document converter, or a JPEG picture) with the slide
// transition and the animation steps its sidecar XML names.
//
// Everything runs on the one thread that owns the caller's OpenGL ES 1.1
// context: Render draws into the context current at the call (with an
// 8-bit stencil), and the sink's timer calls OnTimer on that thread. The
// player has no threads and no locks. Traces go to the standard output.
#ifndef HALVIC_PLATFORM_SWFPLAYER_H
#define HALVIC_PLATFORM_SWFPLAYER_H

class SwfPlayerBase;

// What the player asks of its caller. Every callback gets the player.
class SwfPlayerSink {
public:
    // Inside Render: the frame has begun and the page is about to be drawn.
    virtual void OnBeginDraw(SwfPlayerBase* player) = 0;
    // Inside Render: the page is drawn, the slide-transition cover is next.
    virtual void OnEndDraw(SwfPlayerBase* player) = 0;
    // Call OnTimer periodically (on the player's thread) until OnKillTimer.
    virtual void OnSetTimer(SwfPlayerBase* player) = 0;
    virtual void OnKillTimer(SwfPlayerBase* player) = 0;
    // The page must be drawn again: arrange a Render.
    virtual void NeedDraw(SwfPlayerBase* player) = 0;
    // A page was built by Render, or was replaced by a new open before it
    // was ever rendered.
    virtual void OnOpenComplete(SwfPlayerBase* player, int pageId) = 0;

protected:
    ~SwfPlayerSink() = default;
};

// Results of int operations: 1 success, 0 failure, unless said otherwise.
// Steps run from 0 (no effect played) to the number of effects.
class SwfPlayerBase {
public:
    // Held, never deleted; null: no callbacks.
    virtual void SetSink(SwfPlayerSink* sink) = 0;
    // A new render handler replaces the current one (for a new GL context); 1.
    virtual int InitRender() = 0;
    // Drops the render handler: opens, renders and reopens fail until InitRender.
    virtual void FreeRender() = 0;
    virtual bool IsLoaded() = 0;
    // A page in memory (copied) with its sidecar bytes (may be null or empty).
    virtual int OpenFile(const unsigned char* page, int pageLength, const unsigned char* sidecar,
        int sidecarLength, int pageId) = 0;
    // A page file with its sidecar file (may be null or empty).
    virtual int OpenFile(const char* pagePath, const char* sidecarPath, int pageId) = 0;
    virtual void CloseFile() = 0;
    // Builds the movie again from the kept page bytes at the next Render.
    virtual int ReOpenFile() = 0;
    // Draws one frame into the current context; the first one builds the page.
    virtual void Render() = 0;
    // The drawing rectangle in view pixels (default 0, 0, 400, 300).
    virtual void SetRenderRect(float x, float y, float width, float height) = 0;
    // The clear and cover colour, and the movie's background once built.
    virtual void SetBackgroundColor(int red, int green, int blue) = 0;
    // Effects + 1.
    virtual int GetAnimationCount() = 0;
    // Shows the page at a fractional step position (-1 to the last step).
    virtual void SetAnimationPosition(float position) = 0;
    // Process-wide: glyph textures built while a movie is created.
    virtual int GetFontTextureMode() = 0;
    virtual void SetFontTextureMode(int on) = 0;
    // One tick of the step transition in progress.
    virtual void OnTimer() = 0;
    virtual void GotoAnimation(int step, bool animate) = 0;
    // One click step forward or back; the target step, or -1 at either end.
    virtual int NextAnimation() = 0;
    virtual int PrevAnimation() = 0;
    // SWF version of the open page, 0 when none.
    virtual int GetVersion() = 0;
    // The built movie's size in pixels, 0 before it is built.
    virtual int GetMovieWidth() = 0;
    virtual int GetMovieHeight() = 0;
    // Process-wide: keep the movie's aspect, centred, inside the rectangle.
    virtual void SetKeepAspect(int on) = 0;
    virtual int GetKeepAspect() = 0;
    // Pages with this many tags or more are refused; 0: no limit.
    virtual void SetTagLimit(int limit) = 0;

protected:
    ~SwfPlayerBase() = default;
};

// A new player, ready to render; destroy it only with DestroySwfPlayer.
SwfPlayerBase* CreateSwfPlayer();
// Destroys a player made by CreateSwfPlayer with all it holds; null is ignored.
void DestroySwfPlayer(SwfPlayerBase* player);

#endif
