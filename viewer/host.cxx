// What the viewer supplies to the module: its globals, the debug trace and
// the out-of-line destructors that anchor the interfaces' vtables here.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "host/host.h"

imageIO* IOBlackBox = 0;
imageViewer* mainViewer = 0;
preferences* fileprefs = 0;

imageIO::~imageIO() {}
imageViewer::~imageViewer() {}

void dbgprintf(const char* format, ...) {
  static const bool enabled = getenv("BIVHIST_DEBUG") != 0;
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}
