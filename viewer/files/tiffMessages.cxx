// What libtiff says as it reads: its errors, kept for the message a failed
// load gives, and of its warnings the one that means a corrupt file; both
// kept off standard error, from the process's handlers and each handle's.
#include "viewer/files/tiffMessages.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "viewer/files/tiffTags.h"

namespace tiffRead {

std::string lastTiffError;

namespace {

std::mutex lastTiffErrorLock;  // the threads that read a page all report here

void keepTiffError(const char* module, const char* format, va_list args) {
  char message[512];
  vsnprintf(message, sizeof message, format, args);
  std::lock_guard<std::mutex> hold(lastTiffErrorLock);
  lastTiffError = module ? std::string(module) + ": " + message : std::string(message);
}

// libtiff warns of what it repairs as it reads a directory, and most of it
// is harmless: a tag it does not know, text without its end. But where a
// strip or tile array has fewer entries than the image has chunks, it pads
// the array with zeros, and the chunks then read from the start of the
// file; that is a corrupt file, and said so.
void keepTiffRepairs(const char* module, const char* format, va_list args) {
  if (!module || strcmp(module, "TIFFFetchStripThing") != 0) return;
  char message[512];
  vsnprintf(message, sizeof message, format, args);
  const char* tag = strchr(message, '"');
  const char* end = tag ? strchr(tag + 1, '"') : 0;
  std::lock_guard<std::mutex> hold(lastTiffErrorLock);
  if (lastTiffError.empty())  // the first: both arrays are often short together
    lastTiffError = end ? std::string(tag + 1, end) + " has fewer entries than the image has " +
                              (strstr(tag, "Tile") ? "tiles" : "strips")
                        : std::string(message);
}

}  // namespace

std::string corrupt() {
  std::string message = "the TIFF data is corrupt or truncated";
  if (!lastTiffError.empty()) message += " (" + lastTiffError + ")";
  return message;
}

std::string pageName(int index) {
  return index > 0 ? " on page " + std::to_string(index + 1) : std::string();
}

// GDAL's TIFF driver takes libtiff's handlers for itself once it has read
// a file: a handle's own keep the messages the viewer's, and off standard
// error.
int handleError(TIFF*, void*, const char* module, const char* format, va_list args) {
  keepTiffError(module, format, args);
  return 1;
}
int handleWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
  keepTiffRepairs(module, format, args);
  return 1;
}

struct tiffHandlers {
  tiffHandlers() {
    TIFFSetErrorHandler(keepTiffError);
    TIFFSetWarningHandler(keepTiffRepairs);
    previousExtender = TIFFSetTagExtender(addGdalTags);
  }
};

void installTiffHandlers() { static tiffHandlers handlers; }

}  // namespace tiffRead
