#include "viewer/commandLine.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

const char* const helpText =
    "usage: bivhist-viewer [OPTION]... [IMAGE]...\n"
    "Shows IMAGE (TIFF, PNG, JPEG, BMP, GIF, PNM or any raster format GDAL reads; a\n"
    "built-in demo image when none is given) and opens its bivariate histogram: two\n"
    "channels plotted against each other, one point a pixel. Painting over the plot\n"
    "marks the points' pixels in the image.\n"
    "Several images of one size, such as a scene's bands in a file each, open as one:\n"
    "their channels one after another in the order given, named by their files.\n"
    "\n"
    "Options:\n"
    "  -x N           plot channel N (0 is the first, counted over all the images)\n"
    "                 along X, and compute the plot\n"
    "  -y N           plot channel N along Y, and compute the plot\n"
    "  --marks MASK   open the marks saved for IMAGE in the TIFF mask MASK\n"
    "  -s NAME        open the subdataset NAME of IMAGE (a NetCDF variable, ...)\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  --             end of options: the arguments after it are images\n"
    "\n"
    "Keys (in both windows):\n"
    "  Ctrl+O open an image       Ctrl+S save marks         Ctrl+Q quit\n"
    "  Ctrl+Z undo stroke         Ctrl+B show the dialog    Ctrl+D what the image shows\n"
    "  Ctrl+T statistics          Ctrl++ / Ctrl+- zoom the image, Ctrl+1 1:1, Ctrl+0 fit\n"
    "Keys in the dialog: Enter compute, + zoom the plot in, - out, 0 fit it.\n"
    "Mouse: drag on the plot to paint, Ctrl + wheel zooms it about the pointer; on the\n"
    "image the wheel zooms about the pointer and a middle drag, or a left drag with Space\n"
    "held, pans.\n"
    "\n"
    "Set BIVHIST_DEBUG=1 for the dialog's trace on standard error.\n"
    "Exit status: 0 done, 1 a file or the display could not be opened, 2 a wrong\n"
    "command line, 128 + N ended by signal N (SIGINT, SIGTERM, SIGHUP: marks not\n"
    "saved are kept beside the image, and offered when it is next opened).\n";

namespace {

// A channel number as the whole argument: digits only, within an int.
bool readChannel(const char* text, int& channel) {
  // strtol would also accept leading blanks, a sign or trailing text; this refuses " 3", "+3" and
  // "3a", and the empty argument, whose two lengths would agree.
  if (!*text || strspn(text, "0123456789") != strlen(text)) return false;
  // strtol leaves errno alone on success, so an older ERANGE would otherwise reject a good number.
  errno = 0;
  long value = strtol(text, 0, 10);
  // Where long has 64 bits, 3000000000 converts without ERANGE and only the INT_MAX test stops it.
  if (errno == ERANGE || value > INT_MAX) return false;
  channel = (int)value;
  return true;
}

commandLine mistake(const std::string& text) {
  commandLine wrong;
  wrong.what = commandLine::mistake;
  wrong.mistakeText = text;
  return wrong;
}

}  // namespace

commandLine readCommandLine(int argc, char** argv) {
  commandLine line;
  bool options = true;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (options && arg[0] == '-' && arg[1]) {
      if (!strcmp(arg, "--")) {
        options = false;
      } else if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
        line.what = commandLine::help;
        return line;
      } else if (!strcmp(arg, "-V") || !strcmp(arg, "--version")) {
        line.what = commandLine::version;
        return line;
      } else if (!strcmp(arg, "--marks")) {
        if (i + 1 == argc) return mistake("--marks needs the mask to open");
        line.marks = argv[++i];
      } else if (!strcmp(arg, "-s")) {
        if (i + 1 == argc || !*argv[i + 1]) return mistake("-s needs the name of a subdataset");
        line.subdataset = argv[++i];
      } else if (!strcmp(arg, "-x") || !strcmp(arg, "-y")) {
        if (i + 1 == argc) return mistake(std::string(arg) + " needs a channel number");
        int& channel = arg[1] == 'x' ? line.xChannel : line.yChannel;
        if (!readChannel(argv[++i], channel))
          return mistake(std::string(arg) + " takes a channel number (0, 1, ...), not '" +
                         argv[i] + "'");
      } else {
        return mistake("unknown option '" + std::string(arg) + "'");
      }
    } else {
      if (!line.image) line.image = arg;
      line.images.push_back(arg);
    }
  }
  // Each file's subdatasets are its own: a name for all of them would be a guess.
  if (line.subdataset && line.images.size() > 1)
    return mistake("-s chooses a subdataset of one image, not of several");
  return line;
}
