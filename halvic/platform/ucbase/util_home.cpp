/*
 * Finds the folders and files the program works with: home, configuration, private data and
 * recordings. GetHomeDir tries HOME, then HV_RUN_HOME, then the private data folder, and its
 * answer is kept under g_homeLock until ResetHomeDir; the configuration path starts from it. The
 * other paths are worked out at each call. An empty string means that no usable place was found.
 */
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "logwrapper.h"
#include "resultcode.h"
#include "util.h"
#include "util_strings.h"

namespace {

std::mutex g_homeLock;
// Kept apart from g_home because an empty home is also an answer that is remembered.
bool g_homeKnown = false;
std::string g_home;

std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AccountHome()
{
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // A missing account returns 0 with a null result, so both are tested. An entry too large for
    // the buffer counts as not found.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir)
        return std::string();
    // The text lies in buf, so it is copied into the returned string before buf is freed.
    return found->pw_dir;
}

// Creates the missing folders of an absolute path; new ones get `mode`.
bool MakeFolders(const std::string& path, mode_t mode)
{
    if (path.empty() || path[0] != '/')
        return false;
    // "/a/b/c" makes "/a", "/a/b" and "/a/b/c" in turn. The search starts at 1 to skip the root,
    // and when no slash is left, substr takes the whole path for the last round.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // mkdir reports EEXIST for a plain file as well, so the final path is checked to be a folder.
    return IsFolder(path);
}

// The folder must be ours and closed to everyone else; a link is not accepted.
bool MakePrivateFolder(const std::string& path)
{
    if (!MakeFolders(path, 0700))
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // An existing folder may be open to others: 0755 & 0077 is 0055, so it is narrowed to 0700,
    // while 0700 gives 0 and is left alone.
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string GetPrivateDataDir()
{
    std::string base = Env("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored. With HOME at "/home/user" the result is then
    // "/home/user/.local/share/halvic".
    if (base.empty() || base[0] != '/') {
        std::string home = Env("HOME");
        if (!IsFolder(home))
            home = AccountHome();
        if (!IsFolder(home))
            return std::string();
        base = WithoutTrailingSlash(home) + "/.local/share";
    }
    std::string dir = WithoutTrailingSlash(base) + "/halvic";
    if (!MakePrivateFolder(dir)) {
        UC_WARNING_TRACE("GetPrivateDataDir, cannot make a private folder, path=" << dir);
        return std::string();
    }
    return dir;
}

std::string GetHomeDir()
{
    {
        std::lock_guard<std::mutex> guard(g_homeLock);
        if (g_homeKnown)
            return g_home;
    }
    // Looked up without the lock: the look-up may log, and the logger's first
    // use asks for the home folder to place its file.
    std::string home = Env("HOME");
    if (!IsFolder(home))
        home = Env("HV_RUN_HOME");
    if (IsFolder(home))
        home = WithoutTrailingSlash(home);
    else
        home = GetPrivateDataDir();
    if (home.size() > 1023)
        home.clear();   // the core keeps paths below 1 KB
    std::lock_guard<std::mutex> guard(g_homeLock);
    if (!g_homeKnown) {   // the first answer is kept
        g_home = home;
        g_homeKnown = true;
    }
    // Two threads can look up the home at the same time; returning the stored value gives both the
    // same answer.
    return g_home;
}

void ResetHomeDir()
{
    std::lock_guard<std::mutex> guard(g_homeLock);
    g_homeKnown = false;
    g_home.clear();
}

std::string GetConfigFilePath()
{
    std::string home = GetHomeDir();
    std::string path = home;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "conf/setup.cfg";
    struct stat st {};
    // HV_RUN_HOME is used when the file is missing under the home folder. Its path is returned
    // without a check that the file exists, so callers must cope with a failed open.
    if (home.empty() || stat(path.c_str(), &st) != 0) {
        const char* runHome = getenv("HV_RUN_HOME");
        if (runHome && *runHome) {
            std::string alt = runHome;
            if (alt.back() == '/')
                alt.pop_back();
            return alt + "/conf/setup.cfg";
        }
    }
    // Without a home folder there is no configuration file (never "/conf/...").
    return home.empty() ? std::string() : path;
}

int GetConfigFilePath(char* out, size_t size)
{
    if (!out || size == 0)
        return RV_ERROR_INVALID_ARG;
    std::string path = GetConfigFilePath();
    // The terminator needs room too: a path of 20 characters fits only when size is at least 21. A
    // path that does not fit is not cut; the caller gets an empty string and an error.
    if (path.size() >= size) {
        out[0] = '\0';
        return RV_ERROR_PARTIAL_DATA;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return RV_OK;
}

std::string GetRecordPath()
{
    char configured[511] = {};
    std::string path;
    // The configured folder wins over HV_RECORD_HOME, and both are returned without being created
    // or checked. Only the fallback below the private data folder is made here.
    if (GetProfileString("general", "recordpath", configured, sizeof configured) > 0)
        path = configured;
    else
        path = Env("HV_RECORD_HOME");
    if (path.empty()) {
        std::string data = GetPrivateDataDir();
        if (data.empty())
            return std::string();
        path = data + "/record";
        if (!MakePrivateFolder(path))
            return std::string();
    }
    if (path.back() != '/')
        path += '/';
    return path;
}
