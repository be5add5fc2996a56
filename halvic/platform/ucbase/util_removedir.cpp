#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"
#include "util.h"
#include "util_strings.h"

namespace {

// Empties the folder open on dirFd (which this call closes). Entries are
// examined without following links and removed by name relative to the
// folder, so a link swapped in mid-way is removed, not entered.
bool EmptyFolder(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !EmptyFolder(child))
                ok = false;
            if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

} // namespace

int RemoveDirectory(const std::string& strPath, bool removeSelf)
{
    UC_ASSERTE_RETURN(strPath.length() > 0, RV_ERROR_INVALID_ARG);
    std::string folder = WithoutTrailingSlash(strPath);
    // O_NOFOLLOW: a link given as the folder is refused rather than entered.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return RV_ERROR_INVALID_ARG;
    bool ok = EmptyFolder(fd);
    if (removeSelf && rmdir(folder.c_str()) != 0)
        ok = false;
    if (!ok)
        UC_WARNING_TRACE("RemoveDirectory, some entries were not removed, path=" << folder);
    return ok ? RV_OK : RV_ERROR_FAILURE;
}
