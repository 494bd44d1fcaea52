// What GDAL's tags say of each channel: its no-data value (GDAL_NODATA),
// and from its metadata tag the channel's name, unit, scale and offset.
#include "viewer/files/tiffGdalChannels.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <optional>
#include <type_traits>

#include "viewer/files/bandScale.h"
#include "viewer/files/tiffChannelNames.h"
#include "viewer/files/tiffTags.h"

namespace tiffRead {

// GDAL_NODATA as text, as GDAL writes it; other tools write the number
// itself, which libtiff, knowing the tag as text, would give as "" or not
// at all. Such a number is read as the text that says it exactly.
void readNoData(TIFF* tif, const std::vector<directoryEntry>& entries, page& p) {
  const char* text = 0;
  p.hasNoData = false;
  p.noDataUnread = "";
  for (const directoryEntry& e : entries) {
    if (e.tag != gdalNoDataTag || !isNumberType(e.type)) continue;
    const std::optional<double> number = entryNumber(tif, e);
    // libtiff would give such numbers as "" or not at all, and the file
    // would seem to say nothing.
    if (!number) {
      p.hasNoData = true, p.noDataText = "";
      p.noDataUnread = e.count != 1 ? "GDAL_NODATA holds " + std::to_string(e.count) +
                                          " numbers, not one: ignored."
                                    : "GDAL_NODATA is not a number: ignored.";
      return;
    }
    char written[40];
    snprintf(written, sizeof written, "%.17g", *number);
    p.hasNoData = true, p.noDataText = written;
    return;
  }
  p.hasNoData = TIFFGetField(tif, gdalNoDataTag, &text) && text;
  p.noDataText = p.hasNoData ? text : "";
}

namespace {

bool readsAsNumber(const char* text) {
  char* end;
  strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') end++;
  return *end == 0;
}

// A no-data text as a value of T, the samples' type: parsed as a float for
// a float channel, so that "-3.4e38" is the float its pixels hold, and for an
// integer type only as a whole number within its range. Empty when no
// sample of type T can hold it.
template <class T>
std::optional<double> noDataAs(const char* text) {
  errno = 0;
  char* end;
  const double v = std::is_same<T, float>::value ? strtof(text, &end) : strtod(text, &end);
  // Out of range is beyond the largest value; a denormal, which the C
  // library also calls so, is one the samples can hold.
  if (errno == ERANGE && (!isfinite(v) || v == 0)) return std::nullopt;
  if (std::is_floating_point<T>::value) return v;
  if (!isfinite(v) || floor(v) != v || v < (double)std::numeric_limits<T>::lowest() ||
      v > (double)std::numeric_limits<T>::max())
    return std::nullopt;
  return v;
}

}  // namespace

// Each channel's no-data value from its page's GDAL_NODATA. A text that is
// not a number is ignored with a note rather than refused: the image itself
// is sound, and its every pixel is then plotted.
void setNoData(const std::vector<page>& pages, channelImage& image, std::string& notes) {
  size_t channel = 0;
  std::string unread;
  for (const page& p : pages) {
    for (int s = 0; s < p.samples; s++, channel++) {
      if (!p.hasNoData) continue;
      if (!p.noDataUnread.empty()) {
        if (unread.empty()) unread = p.noDataUnread;
        continue;
      }
      if (!readsAsNumber(p.noDataText.c_str())) {
        if (unread.empty()) unread = "GDAL_NODATA \"" + cleanName(p.noDataText.c_str()) +
                                     "\" is not a number: ignored.";
        continue;
      }
      image.noData.resize(image.channels.size());
      image.noData[channel] = std::visit(
          [&](const auto& samples) {
            return noDataAs<typename std::decay_t<decltype(samples)>::value_type>(
                p.noDataText.c_str());
          },
          image.channels[channel]);
    }
  }
  if (!unread.empty()) notes += (notes.empty() ? "" : " ") + unread;
}

// GDAL's descriptions name the channels, its units go with them, and its
// scale and offset turn a sample into physical values, as GDAL's own
// reader of the file gives them.
void applyMetadata(const std::vector<page>& pages, channelImage& image, std::string& notes) {
  size_t channel = 0;
  for (size_t i = 0; i < pages.size(); i++) {
    const page& p = pages[i];
    if (!p.metadataNotes.empty())
      notes += (notes.empty() ? "" : " ") + p.metadataNotes +
               (pages.size() > 1 ? " (page " + std::to_string(i + 1) + ")" : "");
    for (int s = 0; s < p.samples; s++, channel++) {
      if (s >= (int)p.metadata.size()) continue;
      const sampleMetadata& m = p.metadata[s];
      const std::string name = cleanName(m.description.c_str());
      if (!name.empty()) image.names[channel] = name, image.namedByFile = true;
      if (!m.units.empty()) {
        image.units.resize(image.channels.size());
        image.units[channel] = cleanName(m.units.c_str());
      }
      std::string where = "Sample " + std::to_string(s + 1) +
                          (pages.size() > 1 ? " of page " + std::to_string(i + 1) : "");
      std::string unusable;
      if (!p.scaled(s)) continue;
      if (!usableScale(m.scale, where, unusable)) {
        notes += (notes.empty() ? "" : " ") + unusable;
        continue;
      }
      std::optional<double> rawNoData = image.hasNoData((int)channel)
                                            ? image.noData[channel] : std::nullopt;
      image.channels[channel] = scaledChannel(image.channels[channel], m.scale, rawNoData);
      // Whatever the raw no-data value, GDAL's reader gives one: NaN.
      if (p.hasNoData && readsAsNumber(p.noDataText.c_str())) {
        image.noData.resize(image.channels.size());
        image.noData[channel] = NAN;
      }
    }
  }
}

}  // namespace tiffRead
