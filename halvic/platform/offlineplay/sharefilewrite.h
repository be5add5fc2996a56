// The end of a live player's share-file download: the body written to the
// local path, every step logged under the player's name. The live players
// share it so a share file is stored one way.
#ifndef HALVIC_OFFLINEPLAY_SHAREFILEWRITE_H
#define HALVIC_OFFLINEPLAY_SHAREFILEWRITE_H

#include <string>

class CDataPackage;

// True when the download succeeded (nResult 0) and the whole body reached
// strPath (opened "wb").
bool WriteDownloadedShareFile(const char* szPlayer, const void* pPlayer, int nResult, CDataPackage& inBody,
                              const std::string& strUrl, const std::string& strPath);

#endif
