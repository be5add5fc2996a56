/*
 * Creates file objects by type number and implements the whole-file lock that the disk-backed
 * files share.
 */
#include "ucfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "ucbufferfile.h"
#include "ucfilelock.h"
#include "ucfilesimple.h"

// The caller owns the new, still unopened object; an unknown type gives null.
IUCFile* CreateUCFile(int type)
{
    switch (type) {
    case UC_FILE_SIMPLE:
        return new CUCFileSimple();
    case UC_FILE_BUFFER:
        return new CUCBufferFile();
    case UC_FILE_MEMORY:
        return new CUCFileMemory();
    default:
        return nullptr;
    }
}

int UCFileLock(FILE* fp, bool lock, bool retry)
{
    struct flock fl {};
    fl.l_type = lock ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;   // to the end, however far the file grows
    int fd = fileno(fp);
    for (;;) {
        // F_SETLKW sleeps until the lock is free; a signal can end that sleep with EINTR.
        if (fcntl(fd, F_SETLKW, &fl) == 0)
            return RV_OK;
        if (!retry)
            return RV_ERROR_FAILURE;
        if (errno != EINTR && errno != EAGAIN)
            return RV_ERROR_FAILURE;   // e.g. EBADF, EDEADLK: retrying cannot help
    }
}
