// Preloaded into the viewer by the end-to-end tests of what happens while
// an image is being read: libtiff's tile and strip reads pass through here,
// and those of a file whose name ends in BIVHIST_HOLD_FILE wait, from the
// BIVHIST_HOLD_AFTER-th on (8 unless set), having made the file
// BIVHIST_HOLD_DIR/reached, until the test makes BIVHIST_HOLD_DIR/released.
// The test then knows that the read is under way and stays so, on the
// viewer's own thread for it, however fast the machine reads. Any other
// read, and every read without those variables, passes at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <tiffio.h>

namespace {

int readsSeen;

bool endsWith(const char* text, const char* end) {
  const size_t n = strlen(text), m = strlen(end);
  return n >= m && strcmp(text + n - m, end) == 0;
}

void holdHere(TIFF* tif) {
  const char* folder = getenv("BIVHIST_HOLD_DIR");
  const char* file = getenv("BIVHIST_HOLD_FILE");
  const char* name = TIFFFileName(tif);
  if (!folder || !file || !name || !endsWith(name, file)) return;
  const char* after = getenv("BIVHIST_HOLD_AFTER");
  if (__atomic_add_fetch(&readsSeen, 1, __ATOMIC_SEQ_CST) < (after ? atoi(after) : 8)) return;
  char reached[4096], released[4096];
  snprintf(reached, sizeof reached, "%s/reached", folder);
  snprintf(released, sizeof released, "%s/released", folder);
  const int made = open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made >= 0) close(made);
  const timespec pause = {0, 10 * 1000 * 1000};
  while (access(released, F_OK) != 0) nanosleep(&pause, 0);
}

// The library's own function, found once.
template <class Function>
Function* next(Function*& kept, const char* name) {
  Function* found = __atomic_load_n(&kept, __ATOMIC_ACQUIRE);
  if (!found) {
    found = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(&kept, found, __ATOMIC_RELEASE);
  }
  return found;
}

typedef tmsize_t readChunk(TIFF*, uint32_t, void*, tmsize_t);
readChunk *realTile, *realStrip;

}  // namespace

extern "C" {

tmsize_t TIFFReadEncodedTile(TIFF* tif, uint32_t tile, void* buffer, tmsize_t size) {
  holdHere(tif);
  return next(realTile, "TIFFReadEncodedTile")(tif, tile, buffer, size);
}

tmsize_t TIFFReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
  holdHere(tif);
  return next(realStrip, "TIFFReadEncodedStrip")(tif, strip, buffer, size);
}

}  // extern "C"

