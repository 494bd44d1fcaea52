/*
 * Turns one image file into a mask with its statistics CSV, a class map, or both. applyToImageFile
 * names the outputs, refuses those that exist unless forced, then takes one of two routes:
 * applyInBands for a TIFF read a strip of rows at a time, or applyLoaded for an image held whole.
 * Either way the channels of selection and signatures are matched to the image first, and marks
 * and classes are computed as one byte a pixel. The saving helpers are shared by both routes, and
 * an imageOutcome carries paths, counts and the error between the steps.
 */
#include "batch/applyRun.h"

#include <sys/stat.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffBands.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/files/statisticsFile.h"
#include "viewer/store/markLegend.h"
#include "viewer/store/markStatistics.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/selectionMarks.h"

void outputPaths(const std::string& image, const applyOptions& options, std::string& mask,
                 std::string& statistics) {
  // "a/b/scan.ome.tif" splits into the folder "a/b/", its slash kept, and the name "scan.ome.tif";
  // only the last extension goes, leaving "scan.ome".
  const size_t slash = image.rfind('/');
  std::string folder = slash == std::string::npos ? "" : image.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot that begins the name (".scan") starts no extension.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  // A given folder replaces the image's own, so images of one name from different folders get the
  // same output paths.
  if (!options.outputFolder.empty()) {
    folder = options.outputFolder;
    if (folder.back() != '/') folder += '/';
  }
  mask = folder + name + "-marks.tif";
  statistics = folder + name + "-statistics.csv";
}

std::string classesPath(const std::string& image, const applyOptions& options) {
  std::string mask, statistics;
  outputPaths(image, options, mask, statistics);
  // Cut back from the mask's path, so the folder and extension rules stay in outputPaths alone;
  // the suffix here must be the one appended there.
  return mask.substr(0, mask.size() - strlen("-marks.tif")) + "-classes.tif";
}

bool marksOf(const selection& chosen, const channelImage& image, unsigned threads,
             std::vector<unsigned char>& overlay, std::string& error) {
  // Matching changes the selection it is given, so it works on a copy: the caller's is applied to
  // further images with other channels.
  selection matched = chosen;
  if (!matchChannels(matched, image, error)) return false;
  // Zero is the unmarked value, so pixels no shape covers need no write. The overlay is replaced
  // only once the match has succeeded.
  overlay = zerosFaultedInParallel<unsigned char>(image.pixelCount(), threads);
  markSelection(indexSelection(matched), image, overlay, threads);
  return true;
}

namespace {

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an
  // existing output.
  return lstat(path.c_str(), &st) == 0;
}

// The classifier's options for the image, or false with why not.
bool classifyOptionsFor(const applyOptions& options, const channelImage& image, unsigned threads,
                        classifyOptions& chosen, std::string& error) {
  if (!signatureOptions(*options.signatures, image, chosen, error)) return false;
  chosen.threads = threads;
  return true;
}

// A mask or a class map, its pixels of each value counted into `counts`,
// written as Save marks writes marks: with its legend, the image's
// georeferencing and its stack's shape.
bool saveCountedMap(const std::string& path, const char* what, const channelImage& image,
                    const std::vector<unsigned char>& values, size_t* counts, std::string& error) {
  // `counts` must have room for 256 entries, one for each byte value. They are cleared first
  // because the loop adds to them, and must be complete before the legend is made from them.
  std::fill(counts, counts + 256, 0);
  for (unsigned char v : values) counts[v]++;
  if (saveMaskTiff(path.c_str(), image.width, image.height, values.data(), marksLegendOf(counts),
                   image.georeferencing, error, image.slices, image.frames))
    return true;
  error = std::string(what) + " '" + path + "' cannot be written: " + error;
  return false;
}

bool saveClassMap(const channelImage& image, const std::vector<unsigned char>& classes,
                  imageOutcome& outcome) {
  outcome.classified = saveCountedMap(outcome.classes, "the class map", image, classes,
                                      outcome.classCounts, outcome.error);
  return outcome.classified;
}

// Works out the classifier's options anew from the image, so it needs nothing kept from the check
// in applyLoaded. The map is saved only when every pixel was classified.
bool classifyLoaded(const applyOptions& options, const channelImage& image, unsigned threads,
                    imageOutcome& outcome) {
  classifyOptions chosen;
  std::vector<unsigned char> classes;
  if (!classifyOptionsFor(options, image, threads, chosen, outcome.error) ||
      !classifyPixels(image, options.signatures->classes, chosen, classes, outcome.error))
    return false;
  return saveClassMap(image, classes, outcome);
}

// The order matters: saveCountedMap fills outcome.counts while writing the mask, and the
// statistics then take those counts rather than counting the overlay again.
bool markLoaded(const selection& chosen, const channelImage& image, unsigned threads,
                imageOutcome& outcome) {
  std::vector<unsigned char> overlay;
  if (!marksOf(chosen, image, threads, overlay, outcome.error) ||
      !saveCountedMap(outcome.mask, "the mask", image, overlay, outcome.counts, outcome.error))
    return false;
  markStatistics statistics;
  statistics.update(image, overlay.data(), outcome.counts);
  if (!saveStatisticsCsv(outcome.statistics.c_str(), statisticsCsv(statistics, image),
                         outcome.error)) {
    outcome.error = "the statistics '" + outcome.statistics + "' cannot be written: " + outcome.error;
    return false;
  }
  return true;
}

bool applyLoaded(const selection* given, const applyOptions& options, const channelImage& image,
                 unsigned threads, imageOutcome& outcome) {
  // Both matched before either is written.
  classifyOptions unused;
  // Only the answer matters here; the options are dropped and classifyLoaded makes its own.
  // Without this check a signature channel the image lacks would be found after the mask was
  // written.
  if (options.signatures && !classifyOptionsFor(options, image, threads, unused, outcome.error))
    return false;
  if (given) {
    // A check on a copy that is then dropped: markLoaded gets the selection as given, and marksOf
    // matches it again.
    selection matched = *given;
    if (!matchChannels(matched, image, outcome.error) ||
        !markLoaded(*given, image, threads, outcome))
      return false;
    outcome.marked = true;
  }
  return !options.signatures || classifyLoaded(options, image, threads, outcome);
}

// One class's summaries, merged band by band: counts, means and the sums
// of squared differences from them (Chan's update), and the ranges.
struct mergedClass {
  long long pixels = 0;
  std::vector<channelSummary> channels;
  // The sums are kept beside the summaries because a channelSummary holds the deviation, not the
  // sum that merging adds to.
  std::vector<double> squares;

  // Merges one band's summaries of this class. The first call sets the number of channels, and
  // later calls must bring no more than that, in the same order.
  void add(long long morePixels, const std::vector<channelSummary>& more) {
    pixels += morePixels;
    if (channels.empty()) {
      channels.assign(more.size(), channelSummary{0, 0, 0, 0, 0});
      squares.assign(more.size(), 0);
    }
    for (size_t c = 0; c < more.size(); c++) {
      const channelSummary& b = more[c];
      // A channel without values in this band has no range or mean to merge; its zeros would pull
      // the low and the mean.
      if (b.count == 0) continue;
      channelSummary& a = channels[c];
      // Undoes sd = sqrt(squares / count), the same division by the full count that is used below.
      const double moreSquares = b.sd * b.sd * (double)b.count;
      if (a.count == 0) {
        a = b, squares[c] = moreSquares;
        continue;
      }
      const double n = (double)a.count + (double)b.count, delta = b.mean - a.mean;
      // Example: values 0, 2 (mean 1, squares 2) merged with 4, 6 (mean 5, squares 2) give delta 4
      // and squares 2 + 2 + 16 * 2 * 2 / 4 = 20; the mean becomes 1 + 4 * 2 / 4 = 3 and the sd
      // sqrt(20 / 4). The old count is needed here and so is updated afterwards.
      squares[c] += moreSquares + delta * delta * (double)a.count * (double)b.count / n;
      a.mean += delta * (double)b.count / n;
      a.count += b.count;
      a.low = std::min(a.low, b.low), a.high = std::max(a.high, b.high);
      a.sd = sqrt(squares[c] / (double)a.count);
    }
  }
};

// The image a band of rows at a time: the mask and the class map whole (a
// byte a pixel each, those asked for), besides which only a band of the
// channels read is held: every channel for the statistics, else those the
// signatures are over.
bool applyInBands(const selection* given, tiffBands& file, const applyOptions& options,
                  unsigned threads, imageOutcome& outcome) {
  const channelImage& header = file.header;
  selection matched;
  if (given) matched = *given;
  classifyOptions chosen;
  if (options.signatures && !classifyOptionsFor(options, header, threads, chosen, outcome.error))
    return false;
  if (given && !matchChannels(matched, header, outcome.error)) return false;
  // The shapes are indexed once for all bands; without a selection `matched` is empty and the runs
  // go unused.
  const std::vector<shapeIndex> runs = indexSelection(matched);
  // Starts all true with a selection and all false without one; the signatures' channels are then
  // switched on, which changes nothing in the first case.
  std::vector<bool> wanted(header.channelCount(), given != nullptr);
  for (int c : chosen.channels) wanted[c] = true;
  const int channelsRead = (int)std::count(wanted.begin(), wanted.end(), true);
  const size_t pixels = (size_t)header.width * header.height;
  const uint32_t rows = file.bandRows(options.bandBytes, channelsRead);
  const double maps = (given ? 1.0 : 0.0) + (options.signatures ? 1.0 : 0.0);
  std::string shortfall;
  // Checked before the maps are allocated: a byte a pixel for each map, plus twice a band with
  // every sample taken as 8 bytes. Two maps of 1000 x 1000 pixels with bands of 100 rows and 3
  // channels come to 2,000,000 + 4,800,000 bytes.
  if (!memoryFits(maps * (double)pixels + 2.0 * rows * header.width * 8 * channelsRead, shortfall)) {
    outcome.error = std::string(given && options.signatures ? "its mask, its class map"
                                : given                     ? "its mask"
                                                            : "its class map") +
                    " and a band of its rows need " + shortfall;
    return false;
  }
  std::vector<unsigned char> overlay, classes;
  if (given) overlay = zerosFaultedInParallel<unsigned char>(pixels, threads);
  if (options.signatures) classes = zerosFaultedInParallel<unsigned char>(pixels, threads);
  std::vector<mergedClass> summaries(256);
  long long noData = 0, withData = 0;
  channelImage band;
  // Reading a band fills only its channels, so what describes them is carried over from the
  // header.
  band.names = header.names, band.units = header.units, band.noData = header.noData;
  for (uint32_t top = 0; top < (uint32_t)header.height; top += rows) {
    // The last band may be shorter: 1000 rows in bands of 300 give 300, 300, 300 and 100.
    const uint32_t n = std::min<uint32_t>(rows, header.height - top);
    if (!file.read(top, n, wanted, band.channels, outcome.error)) return false;
    band.width = header.width, band.height = (int)n;
    // Where the band's first pixel lies in the whole maps, widened before multiplying so that
    // large images do not overflow 32 bits.
    const size_t first = (size_t)top * header.width;
    if (options.signatures &&
        !classifyPixels(band, options.signatures->classes, chosen, classes.data() + first,
                        outcome.error))
      return false;
    if (given) {
      unsigned char* marks = overlay.data() + first;
      markSelection(runs, band, marks, threads);
      // This band's counts only, cleared on each turn; the whole image's are taken from the
      // finished overlay by saveCountedMap.
      size_t counts[256] = {};
      for (size_t i = 0; i < (size_t)n * header.width; i++) counts[marks[i]]++;
      markStatistics statistics;
      statistics.update(band, marks, counts);
      for (int value : statistics.classesUsed()) {
        std::vector<channelSummary> channels;
        for (int c = 0; c < band.channelCount(); c++)
          channels.push_back(statistics.summary(band, value, c));
        summaries[value].add(statistics.pixelsWithData(value), channels);
      }
      noData += statistics.noDataPixels(), withData += statistics.dataPixels();
    }
    // A line at every tenth of the image.
    if ((uint64_t)(top + n) * 10 / header.height != (uint64_t)top * 10 / header.height)
      fprintf(stderr, "  rows %u of %d\n", top + n, header.height);
  }
  if (given) {
    // Nothing is written until all bands have been read, so a read that fails midway leaves no
    // output of this image.
    if (!saveCountedMap(outcome.mask, "the mask", header, overlay, outcome.counts, outcome.error))
      return false;
    std::vector<statisticsRow> table;
    // The marks in order, then the unmarked, as the viewer's table has them.
    for (int k = 1; k <= 256; k++) {
      // Runs through 1 to 255 and then 0, as 256 % 256 is 0. A value found in no band has no
      // channels and gets no row.
      const int v = k % 256;
      if (!summaries[v].channels.empty())
        table.push_back(statisticsRow{v, summaries[v].pixels, summaries[v].channels});
    }
    if (!saveStatisticsCsv(outcome.statistics.c_str(),
                           statisticsCsvOf(table, (double)withData, noData, header), outcome.error)) {
      outcome.error = "the statistics '" + outcome.statistics + "' cannot be written: " + outcome.error;
      return false;
    }
    outcome.marked = true;
  }
  return !options.signatures || saveClassMap(header, classes, outcome);
}

// Whether the image is to be read in bands: asked for, or too large to
// hold whole with its mask.
bool readsInBands(const tiffBands& file, const applyOptions& options) {
  if (options.inBands) return true;
  double bytes = 0;
  // Two 16-bit channels make 4 bytes a pixel, and 2 more are allowed for maps, so 100 million
  // pixels must find 600 MB. The sample size comes from the type alone; no sample is read.
  const double pixels = (double)file.header.width * file.header.height;
  for (const channelSamples& c : file.header.channels)
    bytes += pixels * std::visit([](const auto& v) { return (double)sizeof(v[0]); }, c);
  std::string shortfall;
  return !memoryFits(bytes + 2 * pixels, shortfall);
}

}  // namespace

bool applyToImageFile(const selection& chosen, const std::string& path, const applyOptions& options,
                      imageOutcome& outcome) {
  return applyToImageFile(&chosen, path, options, outcome);
}

bool applyToImageFile(const selection* chosen, const std::string& path,
                      const applyOptions& options, imageOutcome& outcome) {
  // Cleared so that an outcome used before carries nothing over; the paths are then set even for a
  // run that fails.
  outcome = imageOutcome();
  outcome.image = path;
  outputPaths(path, options, outcome.mask, outcome.statistics);
  if (options.signatures) outcome.classes = classesPath(path, options);
  if (!chosen && !options.signatures) {
    outcome.error = "neither a selection nor signatures are given";
    return false;
  }
  std::vector<const std::string*> outputs;
  if (chosen) outputs = {&outcome.mask, &outcome.statistics};
  if (options.signatures) outputs.push_back(&outcome.classes);
  // Only outputs this run would write are checked, all of them before the image is opened.
  if (!options.force)
    for (const std::string* out : outputs)
      if (exists(*out)) {
        outcome.error = "'" + *out + "' exists; --force replaces it";
        return false;
      }
  const unsigned threads = options.threads ? options.threads : usableThreads();
  try {
    {
      tiffBands file;
      std::string notTiff;
      // A file that does not open as a TIFF is no failure yet: its message is dropped and
      // loadImageFile tries it. The enclosing block closes the TIFF before the image is loaded
      // whole.
      if (file.open(path.c_str(), notTiff) && readsInBands(file, options)) {
        outcome.readInBands = true;
        outcome.done = applyInBands(chosen, file, options, threads, outcome);
        if (!outcome.done && outcome.error.empty()) outcome.error = "it cannot be read";
        return outcome.done;
      }
    }
    channelImage image;
    if (!loadImageFile(path.c_str(), image, outcome.error)) {
      outcome.error = "cannot be opened: " + outcome.error;
      return false;
    }
    outcome.done = applyLoaded(chosen, options, image, threads, outcome);
  } catch (const std::bad_alloc&) {
    // An allocation that fails on either route becomes this image's error, so a caller working
    // through many images can go on to the next.
    outcome.error = "there is not enough memory for it";
    outcome.done = false;
  }
  return outcome.done;
}
