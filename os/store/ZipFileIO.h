#pragma once

#include <ioapi.h>

namespace os::store::zipio {

// minizip file functions over QFile, so that archives can be Qt resources.
// The "file name" handed to unzOpen2_64 / zipOpen2_64 is a pointer to a
// QString holding the path.
void fillQFileFunctions(zlib_filefunc64_def* functions);

}  // namespace os::store::zipio
