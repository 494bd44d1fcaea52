// The statistics of the marks as CSV: a header row, then a row a class with
// its name, count of pixels with data and their share of all pixels with
// data, and each channel's mean, standard deviation, minimum and maximum;
// then, if any, a row "No data" of the pixels without a measured value in
// any channel, its other fields empty. Numbers in the C locale, each the
// shortest text that reads back as the same double; a channel without a
// measured value in a class leaves its four fields empty.
#ifndef BIVHIST_VIEWER_FILES_STATISTICSFILE_H
#define BIVHIST_VIEWER_FILES_STATISTICSFILE_H

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/classSignatures.h"
#include "viewer/store/colocalization.h"
#include "viewer/store/markStatistics.h"

// `statistics` as update() left them for `image`.
std::string statisticsCsv(const markStatistics& statistics, const channelImage& image);

// One class's row: its overlay value, its pixels with data, and each
// channel's summary over them.
struct statisticsRow {
  int value;
  long long pixels;
  std::vector<channelSummary> channels;
};
// The same text from rows worked out elsewhere (an image read in bands),
// the share of each class being of `dataPixels`.
std::string statisticsCsvOf(const std::vector<statisticsRow>& rows, double dataPixels,
                            long long noDataPixels, const channelImage& image);

// At least the bytes of statisticsCsv() for `image` with `classes` rows
// beside the No data row, from the labels' lengths and the longest number:
// what the text reserves, and the memory an export weighs for it.
double statisticsCsvBound(const channelImage& image, int classes);

// The text written whole beside the file `path` finally names and renamed
// over it; on failure what was there stays and `error` says why.
bool saveStatisticsCsv(const char* path, const std::string& text, std::string& error);

// The colocalization of the plotted pair (when `colocalization` is not
// null), the class signatures and their separations, as CSV: each table
// after a row of its title, a blank line between them, numbers as the
// statistics' are and an empty field where a figure is undefined.
std::string figuresCsv(const colocalizationResult* colocalization, const std::string& pairTitle,
                       const classSignatures& signatures, const channelImage& image);

// A field as CSV has it: quoted, its quotes doubled, when it holds a comma,
// a quote or a line break.
std::string csvField(const std::string& text);

#endif
