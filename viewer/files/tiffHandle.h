// libtiff's handles on the file a load opened, each at a place of its own.
#ifndef BIVHIST_VIEWER_FILES_TIFFHANDLE_H
#define BIVHIST_VIEWER_FILES_TIFFHANDLE_H

#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/tiffPage.h"

namespace tiffRead {

// Each handle's own place in the one file that the load opened: libtiff's
// handles keep state and may not be shared between threads, so every
// thread reading a page has its own, and all of them read that file,
// whatever its path names by then.
struct placeInFile {
  int fd;
  uint64_t at;
};

TIFF* openOn(const char* path, placeInFile& file, const char* mode = "rm");

// The file a load reads and libtiff's handle on it, closed together
// however the load ends.
struct tiffFile {
  int fd = -1;
  placeInFile place = {-1, 0};
  TIFF* tif = 0;

  tiffFile() {}
  tiffFile(const tiffFile&) = delete;
  tiffFile& operator=(const tiffFile&) = delete;
  ~tiffFile() {
    if (tif) TIFFClose(tif);
    if (fd >= 0) close(fd);
  }
};

bool openDescribed(const char* path, tiffFile& file, std::vector<page>& pages, int& reduced,
                   int& masks, bool& ok, std::string& error);

}  // namespace tiffRead

#endif
