// Advisory whole-file locking shared by the disk-backed files.
#ifndef HALVIC_UCBASE_UCFILELOCK_H
#define HALVIC_UCBASE_UCFILELOCK_H

#include <cstdio>

// Waits for a write lock on the whole file (lock) or releases it. With retry,
// an interrupted or refused attempt is repeated. 0, or RV_ERROR_FAILURE.
int UCFileLock(FILE* fp, bool lock, bool retry);

#endif
