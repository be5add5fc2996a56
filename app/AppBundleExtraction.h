#pragma once

#include "Helpers/TLTools.h"

// Fills an empty HTML bundle folder from the built-in package of the
// configured school's generation, as TLTools::unzipHtmlFiles does, but
// inflates the archive off the main thread: the package is extracted into
// a staged folder on a background queue and put in place on the main
// thread only if the bundle folder is still empty then (a bundle put there
// meanwhile, by a school switch or a download, wins). `done` runs on the
// main thread once extraction was tried; it is not called when the folder
// already held a bundle at the start.
void TLExtractBuiltInBundleInBackground(TLTools::UnzipBlock done = {});
