/*
 * Takes a page and its optional sidecar from memory or from files and prepares them without
 * building the movie. Both opens run the same path: BeginOpen closes the previous page, AcceptPage
 * checks the bytes, m_page keeps them, ApplySidecar fills the effects and step tables, and
 * FinishOpen asks for a draw. Building, releasing and rebuilding are left to flags that the next
 * Render acts on. A page refused by the checks leaves nothing loaded, since the old one was closed
 * before them.
 */
#include "swfplayerimpl.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kBuildStamp = "swfplayer: page player, GLES 1.1 renderer";
// Signature, version and length: a page is never shorter.
constexpr int kSwfHeaderBytes = 8;

} // namespace

std::optional<std::vector<uint8_t>> ReadSwfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SwfPlayerImpl::BeginOpen(int pageId)
{
    std::printf("\n");
    Trace("%s", kBuildStamp);
    if (!m_handler) {
        Trace("OpenFile: the renderer is not ready");
        return false;
    }
    // A page opened but never drawn is done with as far as the caller goes.
    if (m_parsePending && m_sink)
        m_sink->OnOpenComplete(this, m_pageId);
    // The old id is still set here, so the traces of the close carry the page being closed.
    CloseFile();
    m_pageId = pageId;
    return true;
}

bool SwfPlayerImpl::AcceptPage(const uint8_t* bytes, size_t size)
{
    m_imagePage = IsSwfImagePage(bytes, size);
    SwfMovieInfo info;
    if (m_imagePage) {
        const std::vector<uint8_t>& movie = SwfImagePageTemplate();
        info = SwfGetMovieInfo(movie.data(), movie.size());
    } else {
        if (m_tagLimit > 0) {
            const int tags = SwfGetTagCount(bytes, size);
            // A count equal to the limit is refused too: with a limit of 500, 499 tags pass and
            // 500 do not. A negative count is refused as well.
            if (tags < 0 || tags >= m_tagLimit) {
                Trace("OpenFile: %d tags refused (limit %d)", tags, m_tagLimit);
                return false;
            }
        }
        info = SwfGetMovieInfo(bytes, size);
    }
    m_version = info.version;
    Trace("OpenFile: version %d, %d x %d pixels%s", info.version, info.width, info.height,
        m_imagePage ? ", image page" : "");
    if (m_version == 0) {
        m_imagePage = false;
        Trace("OpenFile: not a page");
        return false;
    }
    return true;
}

int SwfPlayerImpl::OpenFile(const unsigned char* page, int pageLength, const unsigned char* sidecar,
    int sidecarLength, int pageId)
{
    if (!BeginOpen(pageId))
        return 0;
    if (!page || pageLength < kSwfHeaderBytes) {
        Trace("OpenFile: %d bytes are no page", page ? pageLength : 0);
        return 0;
    }
    const size_t size = static_cast<size_t>(pageLength);
    if (!AcceptPage(page, size))
        return 0;
    // The caller's buffer is not needed after this: the first Render builds from the copy, and a
    // reopen builds from it again.
    m_page.assign(page, page + size);
    // Without a usable sidecar step 0 is the only step; BuildSwfStepTables overwrites these
    // entries when there is one.
    m_next[0] = 0;
    m_prev[0] = 0;
    if (sidecar && sidecarLength > 0)
        ApplySidecar(reinterpret_cast<const char*>(sidecar), static_cast<size_t>(sidecarLength));
    else
        Trace("OpenFile: no sidecar");
    FinishOpen();
    return 1;
}

int SwfPlayerImpl::OpenFile(const char* pagePath, const char* sidecarPath, int pageId)
{
    if (!BeginOpen(pageId))
        return 0;
    if (!pagePath || !*pagePath) {
        CloseFile();
        Trace("OpenFile: no page path");
        return 0;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadSwfFile(pagePath);
    if (!bytes) {
        CloseFile();
        Trace("OpenFile: cannot open %s", pagePath);
        return 0;
    }
    if (bytes->size() < kSwfHeaderBytes) {
        Trace("OpenFile: %zu bytes are no page", bytes->size());
        return 0;
    }
    if (!AcceptPage(bytes->data(), bytes->size()))
        return 0;
    m_page = std::move(*bytes);
    m_next[0] = 0;
    m_prev[0] = 0;
    if (!sidecarPath || !*sidecarPath) {
        Trace("OpenFile: no sidecar");
    } else if (std::optional<std::vector<uint8_t>> sidecar = ReadSwfFile(sidecarPath); !sidecar) {
        Trace("OpenFile: cannot open the sidecar %s", sidecarPath);
    } else if (sidecar->empty()) {
        Trace("OpenFile: the sidecar is empty");
    } else {
        ApplySidecar(reinterpret_cast<const char*>(sidecar->data()), sidecar->size());
    }
    FinishOpen();
    return 1;
}

void SwfPlayerImpl::ApplySidecar(const char* text, size_t size)
{
    m_clips.clear();
    SwfSidecar sidecar = ParseSwfSidecar(text, size);
    if (!sidecar.found) {
        Trace("OpenFile: the sidecar has no slide");
        // The page still opens, just without effects or a transition.
        return;
    }
    m_slideName = sidecar.transitionName;
    m_slideType = sidecar.transitionType;
    m_clips = std::move(sidecar.clips);
    BuildSwfStepTables(m_clips, m_next, m_prev);
}

void SwfPlayerImpl::FinishOpen()
{
    const int n = static_cast<int>(m_clips.size());
    // NextAnimation looks up m_step + 1 and PrevAnimation m_step - 1, so these end entries give
    // -1, meaning no move. With 3 effects, step 3 looks up m_next[4]. A missing key would be
    // created by the map as 0 and send the player to step 0.
    m_next[-1] = -1;
    m_next[n + 1] = -1;
    m_prev[-1] = -1;
    m_prev[n + 1] = -1;
    TraceOpened();
    m_parsePending = true;
    m_loaded = true;
    CallNeedDraw();
}

void SwfPlayerImpl::TraceOpened()
{
    const int n = static_cast<int>(m_clips.size());
    for (int step = -1; step <= n + 1; ++step)
        Trace("step %d: previous %d, next %d", step, m_prev[step], m_next[step]);
    if (m_slideType != 0)
        Trace("slide transition %s (%d)", m_slideName.c_str(), m_slideType);
    else
        Trace("no slide transition%s%s", m_slideName.empty() ? "" : ", unknown ", m_slideName.c_str());
    for (size_t i = 0; i < m_clips.size(); ++i) {
        const SwfClipItem& clip = m_clips[i];
        Trace("effect %zu: clip %s, type %s, dir %s, visible when loaded %d", i, clip.name.c_str(),
            clip.type.c_str(), clip.dir.c_str(), clip.visibleWhenLoad ? 1 : 0);
    }
}

void SwfPlayerImpl::CloseFile()
{
    Trace("CloseFile: loaded %d", m_loaded ? 1 : 0);
    m_slideRunning = false;
    m_progress = 0;
    m_version = 0;
    m_slideType = 0;
    m_slideName.clear();
    ClearClipEffect();
    CallKillTimer();
    SwfClearLibrary();
    m_imagePage = false;
    SwfClearReplacementPicture();
    m_parsePending = false;
    m_loaded = false;
    m_clips.clear();
    m_step = 0;
    // The movie is not dropped here but near the start of the next Render, so m_movie and m_def
    // stay set until then.
    m_releasePending = true;
    m_next.clear();
    m_prev.clear();
    m_totalTicks = 0;
    m_tick = 0;
    CallNeedDraw();
}

int SwfPlayerImpl::ReOpenFile()
{
    Trace("ReOpenFile");
    if (!m_handler) {
        Trace("ReOpenFile: the renderer is not ready");
        return 0;
    }
    if (!m_loaded) {
        Trace("ReOpenFile: nothing was opened");
        // Counts as success, with no draw requested.
        return 1;
    }
    // m_step and the clips stay as they are, so the rebuilt page returns to the step it was on.
    m_reopenPending = true;
    CallNeedDraw();
    return 1;
}
