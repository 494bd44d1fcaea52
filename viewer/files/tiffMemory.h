// What reading TIFF pages holds, and between how many threads a page is read.
#ifndef BIVHIST_VIEWER_FILES_TIFFMEMORY_H
#define BIVHIST_VIEWER_FILES_TIFFMEMORY_H

#include <string>
#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffPage.h"

namespace tiffRead {

unsigned readerThreads(const page& p, const tiffReadPlan& plan);
double readerBytesPerThread(const page& p, const tiffReadPlan& plan);
double bytesToOpen(const std::vector<page>& pages, const tiffReadPlan& plan, int planes = 1);
// Whether the pages, `planes` planes of a stack (" x 4 planes" in
// `planesText`), can be opened: their pixels countable in an int, and what
// opening them needs within the memory left. When not, `error` says so.
bool pagesFit(const std::vector<page>& pages, const tiffReadPlan& plan, int planes,
              const std::string& planesText, std::string& error);

}  // namespace tiffRead

#endif
