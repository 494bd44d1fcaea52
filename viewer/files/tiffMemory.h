// What reading TIFF pages holds, and between how many threads a page is read.
#ifndef BIVHIST_VIEWER_FILES_TIFFMEMORY_H
#define BIVHIST_VIEWER_FILES_TIFFMEMORY_H

#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffPage.h"

namespace tiffRead {

unsigned readerThreads(const page& p, const tiffReadPlan& plan);
double readerBytesPerThread(const page& p, const tiffReadPlan& plan);
double bytesToOpen(const std::vector<page>& pages, const tiffReadPlan& plan, int planes = 1);

}  // namespace tiffRead

#endif
