// libtiff's handles on the one file a load opened, read with pread so that
// each thread's handle has its own place in it, and the opening of that
// file with its pages described.
#include "viewer/files/tiffHandle.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "viewer/files/tiffMessages.h"

namespace tiffRead {

namespace {

tmsize_t readAt(thandle_t handle, void* buffer, tmsize_t size) {
  placeInFile& file = *(placeInFile*)handle;
  size_t done = 0;
  while (done < (size_t)size) {
    const ssize_t got =
        pread(file.fd, (char*)buffer + done, (size_t)size - done, (off_t)(file.at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && done == 0) return -1;
    if (got <= 0) break;
    done += (size_t)got;
  }
  file.at += done;
  return (tmsize_t)done;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t fileSizeOf(thandle_t handle) {
  struct stat info;
  return fstat(((placeInFile*)handle)->fd, &info) == 0 ? (toff_t)info.st_size : 0;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
  placeInFile& file = *(placeInFile*)handle;
  const uint64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : fileSizeOf(handle);
  file.at = from + offset;
  return (toff_t)file.at;
}

// The file is the load's to close, once every handle on it is.
int closeNothing(thandle_t) { return 0; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

}  // namespace

// `mode` "rm" reads the first directory as it opens; "rmh" only the
// header, for a handle that goes to a page's directory itself.
TIFF* openOn(const char* path, placeInFile& file, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, handleError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, handleWarning, nullptr);
  TIFF* tif = TIFFClientOpenExt(path, mode, (thandle_t)&file, readAt, writeNothing, seekTo,
                                closeNothing, fileSizeOf, mapNothing, unmapNothing, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// Opens the file and describes its pages, so that nothing large is
// allocated for a file that is then refused. Read, not mapped: a file that
// shrinks under a mapping kills the process, where a read just comes back
// short. False when it cannot be opened; else `ok` says whether the pages
// could be described.
bool openDescribed(const char* path, tiffFile& file, std::vector<page>& pages,
                          int& reduced, int& masks, bool& ok, std::string& error) {
  installTiffHandlers();
  lastTiffError.clear();
  // Not blocking: should the path name a FIFO by now, the open does not
  // wait for a writer, and reading it fails.
  file.fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) {
    error = strerror(errno);
    return false;
  }
  struct stat info;
  const double fileSize = fstat(file.fd, &info) == 0 ? (double)info.st_size : 0;
  file.place = {file.fd, 0};
  file.tif = openOn(path, file.place);
  if (!file.tif) {
    error = corrupt();
    return false;
  }
  ok = describePages(file.tif, fileSize, pages, reduced, masks, error);
  if (ok && !lastTiffError.empty()) {
    error = corrupt();
    ok = false;
  }
  return true;
}

}  // namespace tiffRead
