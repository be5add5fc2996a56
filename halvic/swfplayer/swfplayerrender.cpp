/*
 * Draws one frame and does the work that opening and closing put off. Render first drops a closed
 * page's movie, then lets ParseMovie build a pending page or rebuild the current one, then draws
 * clip masks, the movie and the slide transition in that order. A first build also saves the
 * clips' states, tells the sink and, unless a step was already chosen, starts step 0; a rebuild
 * only hides clips and jumps back to the step in m_step.
 */
#include "swfplayerimpl.h"

#include <GLES/gl.h>

#include "swfeffects.h"

void SwfPlayerImpl::Render()
{
    if (!m_handler) {
        Trace("Render: the renderer is not ready");
        return;
    }
    glClearColor(m_red / 255.0f, m_green / 255.0f, m_blue / 255.0f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // This comes before ParseMovie: afterwards it would drop the movie just built.
    if (m_releasePending) {
        m_releasePending = false;
        ReleaseMovie();
    }
    ParseMovie();
    if (m_movie)
        m_movie->SetDisplayViewport(static_cast<int>(m_rect[0]), static_cast<int>(m_rect[1]),
            static_cast<int>(m_rect[2]), static_cast<int>(m_rect[3]));
    // A slide transition shows the bare background until it has run two ticks.
    if (m_slideType != 0 && m_tick <= 1 && m_step == 0)
        return;
    if (m_movie)
        m_movie->BeginFrame();
    if (m_sink)
        m_sink->OnBeginDraw(this);
    if (m_movie) {
        DrawClipMasks(SwfClipEffectState{m_clipEffectActive, m_clipEffectKind, m_clipEffectClip, m_progress}, *m_movie);
        m_movie->Display();
    }
    if (m_sink)
        m_sink->OnEndDraw(this);
    if (m_movie) {
        DrawSlideTransition(
            SwfSlideTransitionState{m_slideRunning, m_slideType, m_progress, m_tick, m_red, m_green, m_blue}, *m_movie);
        m_movie->EndFrame();
    }
}

void SwfPlayerImpl::ReleaseMovie()
{
    if (m_movie)
        m_movie->DropRef();
    if (m_def)
        m_def->DropRef();
    m_movie = nullptr;
    m_def = nullptr;
}

// A new definition and instance from the kept page (or the template of an
// image page, with the page as its picture), run to its first frame.
bool SwfPlayerImpl::BuildMovie()
{
    const std::vector<uint8_t>& bytes = m_imagePage ? SwfImagePageTemplate() : m_page;
    if (m_imagePage)
        SwfSetReplacementPicture(m_page.data(), m_page.size());
    else
        SwfClearReplacementPicture();
    CSwfMovieDef* def = SwfCreateMovieDefinition(bytes.data(), bytes.size());
    if (!def) {
        Trace("Render: the kit refused the page");
        return false;
    }
    CSwfMovie* movie = CSwfMovie::Create(def);
    if (!movie) {
        def->DropRef();
        Trace("Render: no movie instance");
        return false;
    }
    // Only now that both new objects exist is the old pair dropped, so a failed rebuild leaves the
    // current movie in place.
    ReleaseMovie();
    m_def = def;
    m_movie = movie;
    m_movie->Advance(0);
    return true;
}

void SwfPlayerImpl::ParseMovie()
{
    if (m_reopenPending) {
        // Lowered before the build, so a failed rebuild is not tried again, while a failed first
        // build keeps m_parsePending and is retried by the next Render.
        m_reopenPending = false;
        Trace("Render: building the page again");
        if (!BuildMovie())
            return;
        HideOnLoad();
        GotoAnimation(m_step, false);
        return;
    }
    if (!m_parsePending)
        return;
    Trace("Render: building the page");
    if (!BuildMovie())
        return;
    Trace("Render: %zu characters, %zu frames, %d x %d pixels", m_def->CharacterCount(), m_def->Frames().size(),
        m_def->Width(), m_def->Height());
    // Taken before any effect moves or fades a clip: SetAnimationPosition restores these states
    // and ApplyEffect starts from them.
    SaveClipStates();
    HideOnLoad();
    m_parsePending = false;
    if (m_sink) {
        Trace("Render: page %d built", m_pageId);
        m_sink->OnOpenComplete(this, m_pageId);
    }
    if (m_step == 0) {
        AutoTrigger(false);
        GotoAnimation(0, true);
    }
}

void SwfPlayerImpl::HideOnLoad()
{
    if (!m_reservedClip.empty())
        m_movie->SetClipVisible(m_reservedClip, false);
    for (const SwfClipItem& clip : m_clips)
        if (!clip.visibleWhenLoad)
            m_movie->SetClipVisible(clip.name, false);
}

void SwfPlayerImpl::SaveClipStates()
{
    for (SwfClipItem& clip : m_clips) {
        const SwfClipState* state = m_movie->GetClipState(clip.name);
        // A clip the page lacks has found false, and SetAnimationPosition then restores nothing
        // for it.
        clip.found = state != nullptr;
        if (state) {
            clip.saved = *state;
            m_movie->GetClipRegion(clip.name, clip.bounds);
        }
    }
}
