// libmpv with nothing of ours, for the first-frame benchmarks: the time
// from its creation to its first frame with the picture on show, drawn in
// software at a given size.
#ifndef BENCH_CONTROLLERS_MPV_ALONE_H
#define BENCH_CONTROLLERS_MPV_ALONE_H

#include "bench/bench_rounds.h"

#include <QSize>
#include <QtGui/qrgb.h>

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace benchmpv {

using benchrounds::kBoundMs;

// A negative time when it showed none. `options` come after the
// defaults (no user configuration, no sound, no hardware decoding).
class MpvAlone {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;
    // A new peer serves each call, so nothing carries over between rounds. Its destructor runs
    // after the result is computed, which keeps the teardown out of the time. The error text is
    // written only on failure.
    static double firstFrameMs(const std::string& url, QSize size, std::string& error, const Options& options = {}) {
        MpvAlone peer;
        return peer.run(url, size, error, options);
    }

private:
    // libmpv requires the render context to be freed before its core is destroyed. The null checks
    // cover the early returns of run().
    ~MpvAlone() {
        if (m_render)
            mpv_render_context_free(m_render);
        if (m_mpv)
            mpv_terminate_destroy(m_mpv);
    }

    double run(const std::string& url, QSize size, std::string& error, const Options& extra) {
        // Taken before mpv_create, so creating and initialising the core count towards the result.
        const auto start = std::chrono::steady_clock::now();
        m_mpv = mpv_create();
        if (!m_mpv) {
            error = "mpv_create failed";
            return -1;
        }
        // No user configuration; Debian's FFmpeg takes extension-less segments only so.
        const std::pair<const char*, const char*> options[] = {
            {"config", "no"}, {"terminal", "no"}, {"load-scripts", "no"}, {"vo", "libmpv"}, {"ao", "null"},
            {"hwdec", "no"},  {"demuxer-lavf-o", "allowed_segment_extensions=ALL,extension_picky=0"},
        };
        // Set before mpv_initialize, since settings such as "config" are read during it.
        for (const auto& [name, value] : options)
            mpv_set_option_string(m_mpv, name, value);
        for (const auto& [name, value] : extra)
            mpv_set_option_string(m_mpv, name.c_str(), value.c_str());
        if (mpv_initialize(m_mpv) < 0) {
            error = "mpv_initialize failed";
            return -1;
        }
        char apiType[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param create[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_render, m_mpv, create) < 0) {
            // Keeps the destructor from freeing a context that was not made.
            m_render = nullptr;
            error = "no software renderer";
            return -1;
        }
        // Registered before the file is loaded, so that no update goes unnoticed.
        mpv_render_context_set_update_callback(m_render, &MpvAlone::updated, this);
        const char* load[] = {"loadfile", url.c_str(), nullptr};
        mpv_command(m_mpv, load);

        // Four bytes a pixel, rows without padding: 1280x720 gives a stride of 5120 and 3686400
        // bytes.
        std::vector<unsigned char> pixels(size_t(size.width()) * size_t(size.height()) * 4);
        int surface[2] = {size.width(), size.height()};
        char format[] = "bgr0";
        size_t stride = size_t(size.width()) * 4;
        const auto bound = start + std::chrono::milliseconds(kBoundMs);
        std::unique_lock lock(m_mutex);
        while (std::chrono::steady_clock::now() < bound) {
            // The predicate also catches updates counted before the wait began. At the bound the
            // wait ends anyway, and one last check for a frame follows.
            m_wake.wait_until(lock, bound, [this] { return m_updates > 0; });
            // Several updates collapse into one pass. Cleared before the unlock, so one arriving
            // during the drawing still ends the next wait.
            m_updates = 0;
            // The callback takes this mutex too, and would block for as long as the drawing held
            // it.
            lock.unlock();
            if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) {
                mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, surface},
                                             {MPV_RENDER_PARAM_SW_FORMAT, format},
                                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                             {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                // A black frame does not end the loop; it waits for the next update. The time
                // includes the drawing and this check.
                if (mpv_render_context_render(m_render, render) >= 0 && showsPicture(pixels, size))
                    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
            lock.lock();
        }
        error = "no frame within the bound";
        return -1;
    }

    // The same test as the page's: the colour bars, not black.
    static bool showsPicture(const std::vector<unsigned char>& pixels, QSize size) {
        // Samples one pixel, a quarter across and halfway down: at 1280x720 that is x 320, y 360,
        // byte offset (360 * 1280 + 320) * 4 = 1844480.
        const unsigned char* p = pixels.data() + (size_t(size.height() / 2) * size_t(size.width()) + size_t(size.width() / 4)) * 4;
        // "bgr0" stores blue first, hence the reversed indices for qGray's red, green, blue.
        return qGray(p[2], p[1], p[0]) > 32;
    }

    // libmpv may call this from any of its threads and forbids calling its API here, so it only
    // counts and wakes run().
    static void updated(void* peer) {
        auto* self = static_cast<MpvAlone*>(peer);
        {
            std::lock_guard lock(self->m_mutex);
            ++self->m_updates;
        }
        self->m_wake.notify_one();
    }

    MpvAlone() = default;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    int m_updates = 0;
};


}  // namespace benchmpv

#endif
