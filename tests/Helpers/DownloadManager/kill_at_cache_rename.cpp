// Preloaded into a download run: the run kills itself (SIGKILL) at a chosen
// file step, before that step is taken:
//   KILL_AT_CACHE_RENAME=N       the Nth rename into a data cache folder
//                                ("..._dataCache/"); each cache list write
//                                ends in one, so the kill lands between two
//                                list writes exactly;
//   KILL_AT_DOWNLOADS_REMOVAL=N  the Nth removal (unlink, rmdir) of a file
//                                or folder under "/Downloads/";
//   KILL_AT_PLAYLIST_RENAME=N    the Nth rename onto a lesson's "movie.m3u8":
//                                its temporary file is whole and in place.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> renames{0};
std::atomic<int> removals{0};
std::atomic<int> playlistRenames{0};

// Kills the run when `path` matches and this is the step `variable` names.
void killAt(const char* variable, const char* path, const char* part, std::atomic<int>& count, const char* step) {
    const char* at = std::getenv(variable);
    if (!at || !path || !std::strstr(path, part) || count.fetch_add(1) + 1 != std::atoi(at))
        return;
    std::fprintf(stdout, "killed at %s %s\n", step, at);
    std::fflush(stdout);
    std::raise(SIGKILL);
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    killAt("KILL_AT_CACHE_RENAME", to, "_dataCache/", renames, "cache rename");
    killAt("KILL_AT_PLAYLIST_RENAME", to, "/movie.m3u8", playlistRenames, "playlist rename");
    return next(from, to);
}

extern "C" int unlink(const char* path) {
    static const auto next = real<int (*)(const char*)>("unlink");
    killAt("KILL_AT_DOWNLOADS_REMOVAL", path, "/Downloads/", removals, "downloads removal");
    return next(path);
}

extern "C" int rmdir(const char* path) {
    static const auto next = real<int (*)(const char*)>("rmdir");
    killAt("KILL_AT_DOWNLOADS_REMOVAL", path, "/Downloads/", removals, "downloads removal");
    return next(path);
}

// Paths relative to a folder: counted by the name alone.
extern "C" int unlinkat(int folder, const char* path, int flags) {
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    if (folder == AT_FDCWD || path[0] == '/')
        killAt("KILL_AT_DOWNLOADS_REMOVAL", path, "/Downloads/", removals, "downloads removal");
    return next(folder, path, flags);
}
