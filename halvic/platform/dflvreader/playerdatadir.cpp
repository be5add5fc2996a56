/*
 * Works out the player folders on first request and keeps them in file-level strings under one
 * mutex. GetPlayerDataDir returns a copy of the string asked for; ResetPlayerDataDir empties both,
 * so the next call works them out anew.
 */
#include "playerdatadir.h"

#include <sys/stat.h>

#include <mutex>

#include "util.h"

namespace {

std::mutex s_mutex;
bool s_haveCache = false;
bool s_haveRecord = false;
std::string s_cache;
std::string s_record;

std::string WithSlash(const std::string& inPath)
{
    if (inPath.empty() || inPath.back() == '/')
        return inPath;
    return inPath + "/";
}

std::string MakeCacheDir()
{
    std::string home = GetHomeDir();
    if (home.empty())
        return std::string();
    std::string path = home + "/cache";
    mkdir(path.c_str(), 0755);
    path += "/recordplay";
    mkdir(path.c_str(), 0755);
    // The mkdir results are ignored because mkdir also fails on an existing folder; this check
    // decides.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    return WithSlash(path);
}

}  // namespace

std::string GetPlayerDataDir(int inCache)
{
    std::lock_guard<std::mutex> guard(s_mutex);
    if (inCache) {
        if (!s_haveCache) {
            s_cache = MakeCacheDir();
            // An empty result is not marked as kept, so the next call tries again.
            s_haveCache = !s_cache.empty();
        }
        return s_cache;
    }
    if (!s_haveRecord) {
        s_record = WithSlash(GetRecordPath());
        s_haveRecord = !s_record.empty();
    }
    return s_record;
}

void ResetPlayerDataDir()
{
    std::lock_guard<std::mutex> guard(s_mutex);
    s_haveCache = s_haveRecord = false;
    s_cache.clear();
    s_record.clear();
}
