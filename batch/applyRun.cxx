#include "batch/applyRun.h"

#include <sys/stat.h>

#include <new>

#include "viewer/files/imageFiles.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/selectionMarks.h"

void outputPaths(const std::string& image, const applyOptions& options, std::string& mask,
                 std::string& statistics) {
  const size_t slash = image.rfind('/');
  std::string folder = slash == std::string::npos ? "" : image.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot that begins the name (".scan") starts no extension.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (!options.outputFolder.empty()) {
    folder = options.outputFolder;
    if (folder.back() != '/') folder += '/';
  }
  mask = folder + name + "-marks.tif";
  statistics = folder + name + "-statistics.csv";
}

bool marksOf(const selection& chosen, const channelImage& image, unsigned threads,
             std::vector<unsigned char>& overlay, std::string& error) {
  selection matched = chosen;
  if (!matchChannels(matched, image, error)) return false;
  overlay = zerosFaultedInParallel<unsigned char>(image.pixelCount(), threads);
  markSelection(indexSelection(matched), image, overlay, threads);
  return true;
}

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool applyLoaded(const selection& chosen, const channelImage& image, unsigned threads,
                 imageOutcome& outcome) {
  std::vector<unsigned char> overlay;
  if (!marksOf(chosen, image, threads, overlay, outcome.error)) return false;
  std::fill(outcome.counts, outcome.counts + 256, 0);
  for (unsigned char v : overlay) outcome.counts[v]++;
  if (!saveMaskTiff(outcome.mask.c_str(), image.width, image.height, overlay.data(),
                    marksLegendOf(outcome.counts), image.georeferencing, outcome.error)) {
    outcome.error = "the mask '" + outcome.mask + "' cannot be written: " + outcome.error;
    return false;
  }
  markStatistics statistics;
  statistics.update(image, overlay.data(), outcome.counts);
  if (!saveStatisticsCsv(outcome.statistics.c_str(), statisticsCsv(statistics, image),
                         outcome.error)) {
    outcome.error = "the statistics '" + outcome.statistics + "' cannot be written: " + outcome.error;
    return false;
  }
  return true;
}

}  // namespace

bool applyToImageFile(const selection& chosen, const std::string& path, const applyOptions& options,
                      imageOutcome& outcome) {
  outcome = imageOutcome();
  outcome.image = path;
  outputPaths(path, options, outcome.mask, outcome.statistics);
  if (!options.force)
    for (const std::string* out : {&outcome.mask, &outcome.statistics})
      if (exists(*out)) {
        outcome.error = "'" + *out + "' exists; --force replaces it";
        return false;
      }
  const unsigned threads = options.threads ? options.threads : usableThreads();
  try {
    channelImage image;
    if (!loadImageFile(path.c_str(), image, outcome.error)) {
      outcome.error = "cannot be opened: " + outcome.error;
      return false;
    }
    outcome.done = applyLoaded(chosen, image, threads, outcome);
  } catch (const std::bad_alloc&) {
    outcome.error = "there is not enough memory for it";
    outcome.done = false;
  }
  return outcome.done;
}
