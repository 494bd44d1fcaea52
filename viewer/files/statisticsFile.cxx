/*
 * Builds CSV text for mark statistics and for tables of figures, and saves such text whole.
 * Statistics taken from an image in memory are first gathered into rows, then formatted by the
 * same function that takes rows worked out elsewhere, so both give one layout. That function
 * reserves its memory from a bound which must stay in step with the columns it writes.
 */
#include "viewer/files/statisticsFile.h"

#include <charconv>

#include "viewer/files/wholeFile.h"
#include "viewer/store/figureTables.h"

namespace {

// std::to_chars writes the same in every locale: a decimal point, never a comma.
std::string number(double v) {
  // The shortest form of a double takes at most 24 characters. to_chars adds no terminating zero,
  // so the returned pointer marks the end.
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// `content` must point to a std::string, as saveStatisticsCsv passes it.
bool writeText(fileWriter& writer, const void* content) {
  const std::string& text = *(const std::string*)content;
  return writeBytes(writer, text.data(), text.size());
}

}  // namespace

// The text 5" lens, raw becomes "5"" lens, raw"; text without special characters is returned as it
// is.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? "\"\"" : std::string(1, c);
  return quoted + "\"";
}

std::string statisticsCsv(const markStatistics& statistics, const channelImage& image) {
  std::vector<statisticsRow> rows;
  for (int value : statistics.classesUsed()) {
    statisticsRow row;
    row.value = value;
    row.pixels = statistics.pixelsWithData(value);
    for (int c = 0; c < image.channelCount(); c++)
      row.channels.push_back(statistics.summary(image, value, c));
    rows.push_back(std::move(row));
  }
  return statisticsCsvOf(rows, statistics.dataPixels(), statistics.noDataPixels(), image);
}

// Each row must hold a summary for every channel of `image`, in channel order. A `total` of zero
// leaves the shares empty instead of dividing by it. The No data row has as many fields as the
// header: with 2 channels, its 2 commas and 8 more make 11 fields.
std::string statisticsCsvOf(const std::vector<statisticsRow>& rows, double total,
                            long long noDataPixels, const channelImage& image) {
  std::string text;
  // Held at once, rather than grown by doubling through three times its
  // size: the budget weighs this bound.
  text.reserve((size_t)statisticsCsvBound(image, (int)rows.size()));
  text += "class,pixels,share";
  for (int c = 0; c < image.channelCount(); c++)
    for (const char* what : {" mean", " sd", " min", " max"})
      text += "," + csvField(statisticsChannelLabel(image, c) + what);
  text += "\n";
  for (const statisticsRow& row : rows) {
    const long long pixels = row.pixels;
    text += csvField(markClassName(row.value)) + "," + std::to_string(pixels) + "," +
            (total > 0 ? number(pixels / total) : "");
    for (int c = 0; c < image.channelCount(); c++) {
      // A channel with no values adds four commas, just as four filled fields would, so later
      // columns stay in place.
      const channelSummary& s = row.channels[c];
      if (s.count == 0) text += ",,,,";
      else text += "," + number(s.mean) + "," + number(s.sd) + "," + number(s.low) + "," + number(s.high);
    }
    text += "\n";
  }
  // What the shares leave out, with no value to tell.
  if (noDataPixels > 0)
    text += "No data," + std::to_string(noDataPixels) + "," +
            std::string(4 * image.channelCount(), ',') + "\n";
  return text;
}

double statisticsCsvBound(const channelImage& image, int classes) {
  // The shortest text of a double is 24 characters at most
  // ("-2.2250738585072014e-308"), a count 19 digits, and a class's name
  // 10 ("Colour 255"); each field has its comma.
  const double field = 1 + 24;
  // The fixed header text and its line break take 19 characters. " mean" is the longest of the
  // four suffixes, so its length serves for all of them.
  double header = 20;
  for (int c = 0; c < image.channelCount(); c++)
    header += 4 * (csvField(statisticsChannelLabel(image, c) + " mean").size() + 1);
  // With 2 channels a row is 10 + 50 + 200 + 1 = 261 bytes. One row more than `classes` is counted
  // for No data.
  const double row = 10 + 2 * field + 4.0 * image.channelCount() * field + 1;
  return header + (classes + 1) * row;
}

bool saveStatisticsCsv(const char* path, const std::string& text, std::string& error) {
  return writeFileWhole(path, writeText, &text, error);
}

namespace {

// The title is a row of one field. Every row ends in a line break, so the extra one figuresCsv
// adds makes the blank line between tables.
std::string gridCsv(const std::string& title, const textGrid& grid) {
  std::string text = csvField(title) + "\n";
  auto row = [&](const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); i++) text += (i ? "," : "") + csvField(fields[i]);
    text += "\n";
  };
  row(grid.header);
  for (const auto& r : grid.rows) row(r);
  return text;
}

}  // namespace

std::string figuresCsv(const colocalizationResult* colocalization, const std::string& pairTitle,
                       const classSignatures& signatures, const channelImage& image) {
  std::string text;
  if (colocalization) text += gridCsv(pairTitle, colocalizationGrid(*colocalization, exactNumbers)) + "\n";
  text += gridCsv("Class signatures", signatureGrid(signatures, image, exactNumbers)) + "\n";
  text += gridCsv("Separations", separationGrid(signatures, exactNumbers));
  return text;
}
