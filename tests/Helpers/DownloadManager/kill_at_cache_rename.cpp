// Preloaded into a download run: the run kills itself (SIGKILL) at the Nth
// rename into a data cache folder ("..._dataCache/"), before that rename,
// N being the environment's KILL_AT_CACHE_RENAME. Each cache list write ends
// in one such rename, so the kill lands between two list writes exactly.
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int> renames{0};
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const char* at = std::getenv("KILL_AT_CACHE_RENAME");
    if (at && to && std::strstr(to, "_dataCache/") && renames.fetch_add(1) + 1 == std::atoi(at)) {
        std::fprintf(stdout, "killed at cache rename %s\n", at);
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    return real(from, to);
}
