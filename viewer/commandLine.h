// What bivhist-viewer is asked to do by its arguments.
#ifndef BIVHIST_VIEWER_COMMANDLINE_H
#define BIVHIST_VIEWER_COMMANDLINE_H

#include <string>
#include <vector>

struct commandLine {
  enum action { run, help, version, mistake };
  action what = run;
  const char* image = 0;  // null: the demo image
  // Every image given, `image` the first: files of one size whose channels
  // open one after another as one image.
  std::vector<const char*> images;
  const char* marks = 0;  // --marks MASK
  const char* subdataset = 0;  // -s NAME: which of a GDAL file's subdatasets
  // -x N and -y N: the plot's channels, filled in and computed at once;
  // -1 where not given.
  int xChannel = -1, yChannel = -1;
  std::string mistakeText;  // what was wrong, for `mistake`
};

commandLine readCommandLine(int argc, char** argv);

// Usage, options and keys, as --help prints them.
extern const char* const helpText;

#endif
