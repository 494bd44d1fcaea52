// A page's samples read into channels, a channel a sample.
#ifndef BIVHIST_VIEWER_FILES_TIFFPAGEREADER_H
#define BIVHIST_VIEWER_FILES_TIFFPAGEREADER_H

#include <vector>

#include <tiffio.h>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffPage.h"
#include "viewer/store/channelImage.h"

namespace tiffRead {

// The page being read, and what the threads that share its reading need
// to open handles of their own on it.
struct pageSource {
  TIFF* tif;  // at the page's directory
  int fd;
  const char* path;
  const tiffReadPlan* plan;
};

bool readAnyPage(const pageSource& source, const page& p, std::vector<channelSamples>& out);

}  // namespace tiffRead

#endif
