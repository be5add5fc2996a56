// The recorded-lecture players' folders, each worked out once per process.
#ifndef HALVIC_DFLVREADER_PLAYERDATADIR_H
#define HALVIC_DFLVREADER_PLAYERDATADIR_H

#include <string>

// Non-zero: the cache folder "<home>/cache/recordplay/" (made when missing).
// Zero: the record folder ("recordpath" of the configuration file, else
// HV_RECORD_HOME, else "record" in the core's private folder). Both end in
// '/'; empty when no such folder can be had (never a shared "/tmp").
std::string GetPlayerDataDir(int inCache);

// Forgets the kept folders (tests).
void ResetPlayerDataDir();

#endif
