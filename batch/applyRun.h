// A selection applied to one image file after another, without a display:
// each image's mask, as Save marks writes it, and its statistics CSV; and
// class signatures, each image's class map, as Save classes writes it.
#ifndef BIVHIST_BATCH_APPLYRUN_H
#define BIVHIST_BATCH_APPLYRUN_H

#include <stddef.h>

#include <string>
#include <vector>

#include "viewer/files/signatureFile.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/selection.h"

struct applyOptions {
  std::string outputFolder;  // "": beside each image
  bool force = false;        // outputs that exist are replaced
  unsigned threads = 0;      // 0: every core this process may use
  // A TIFF is read a band of rows at a time when it does not fit in the
  // memory whole, or always when asked; a band holds about this many bytes
  // of samples.
  bool inBands = false;
  double bandBytes = 64e6;
  // Each image classified by these as well, into its class map; may be null.
  const signatureSet* signatures = nullptr;
};

struct imageOutcome {
  std::string image, mask, statistics;
  std::string classes;        // the class map's path, where signatures are given
  bool marked = false;        // a selection was applied: mask and statistics written
  bool classified = false;    // the class map written
  size_t classCounts[256] = {};  // pixels of each class value
  bool done = false;
  std::string error;  // why not, when not done
  size_t counts[256] = {};  // pixels under each overlay value
  bool readInBands = false;
};

// Where an image's outputs go: "<folder>/<name>-marks.tif" and
// "<folder>/<name>-statistics.csv", the name without its extension.
void outputPaths(const std::string& image, const applyOptions& options, std::string& mask,
                 std::string& statistics);
// "<folder>/<name>-classes.tif", beside those.
std::string classesPath(const std::string& image, const applyOptions& options);

// The marks of an image that is open: its pixels under the selection,
// whose channels are matched to the image's here. False, and `error`, when
// the image lacks one of them.
bool marksOf(const selection& chosen, const channelImage& image, unsigned threads,
             std::vector<unsigned char>& overlay, std::string& error);

// Opens `path` with the viewer's readers, marks it and writes both files;
// a file that exists is not replaced unless the options force it.
bool applyToImageFile(const selection& chosen, const std::string& path, const applyOptions& options,
                      imageOutcome& outcome);
// The same where `chosen` may be null: then no mask or statistics, only
// the class map of the options' signatures (one of the two is given).
// The channels of both are matched to the image before anything is
// written, so that an image lacking one writes nothing.
bool applyToImageFile(const selection* chosen, const std::string& path,
                      const applyOptions& options, imageOutcome& outcome);

#endif
