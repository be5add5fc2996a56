/*
 * Keeps whole files on disk with plain stdio calls and no state between calls. A save goes through
 * a temporary name and a rename, so the presence test, which looks only at size, can take a
 * non-empty file as complete. Reads gather the file in blocks.
 */
#include "hlscache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "logwrapper.h"
#include "resultcode.h"

bool IsCachedFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // A failed ftell gives -1, so it counts as not filled, just like an empty file.
    const bool filled = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) > 0;
    std::fclose(file);
    return filled;
}

int SaveCacheFile(const std::string& path, const std::string& bytes)
{
    if (path.empty() || bytes.empty())
        return RV_OK;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        // The slash stays in, so "/a.ts" yields "/" and not an empty name. A failed mkdir is not
        // checked here; it shows when the file cannot be opened.
        const std::string folder = path.substr(0, slash + 1);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            ::mkdir(folder.c_str(), 0755);
            UC_INFO_TRACE("CHlsPlayer::SaveFileData Create directory:" << folder);
        }
    }
    // Written under a name of its own and renamed when whole: a file at the
    // cache path is always a whole one, whatever cut the write short. The
    // cache is emptied when a player is made, so nothing is synced to disk.
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        UC_ERROR_TRACE("CHlsPlayer::SaveFileData, can't open the file:" << path << ", errorno =" << errno);
        return RV_ERROR_FAILURE;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only now, so closing can fail after a good fwrite. It runs
    // after a short write too, to release the handle.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // Kept before remove, which may overwrite errno.
        const int error = errno;
        std::remove(partial.c_str());
        UC_ERROR_TRACE("CHlsPlayer::SaveFileData, fail write the file:" << path << ", errorno =" << error);
        return RV_ERROR_FAILURE;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(partial.c_str());
        UC_ERROR_TRACE("CHlsPlayer::SaveFileData, can't open the file:" << path << ", errorno =" << error);
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

int ReadCacheFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    if (path.empty())
        return RV_OK;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        UC_ERROR_TRACE("CHlsPlayer::GetFileData, can't open the file:" << path << ", errorno =" << errno);
        return RV_ERROR_FAILURE;
    }
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        UC_ERROR_TRACE("CHlsPlayer::GetFileData, fail read the file:" << path << ", errorno =" << errno);
        // What was read before the failure is dropped, so a caller gets the whole file or nothing.
        bytes.clear();
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}
