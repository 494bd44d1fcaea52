// libtiff's errors and warnings as the TIFF reader keeps them (the
// process's handlers and each handle's), and the messages made of them.
#ifndef BIVHIST_VIEWER_FILES_TIFFMESSAGES_H
#define BIVHIST_VIEWER_FILES_TIFFMESSAGES_H

#include <stdarg.h>

#include <string>

#include <tiffio.h>

namespace tiffRead {

// The last error libtiff gave, or the repair that means a corrupt file;
// cleared as a load or a band starts.
extern std::string lastTiffError;

// "the TIFF data is corrupt or truncated", with what libtiff said.
std::string corrupt();
// " on page 3" for the page of directory `index`; "" for the first.
std::string pageName(int index);

// A handle's own handlers, which keep the messages as the process's do.
int handleError(TIFF*, void*, const char* module, const char* format, va_list args);
int handleWarning(TIFF*, void*, const char* module, const char* format, va_list args);

// The process's handlers and the tags libtiff is taught, set once.
void installTiffHandlers();

}  // namespace tiffRead

#endif
