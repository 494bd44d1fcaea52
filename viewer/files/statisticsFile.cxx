#include "viewer/files/statisticsFile.h"

#include <charconv>

#include "viewer/files/wholeFile.h"

namespace {

// std::to_chars writes the same in every locale: a decimal point, never a comma.
std::string number(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

bool writeText(fileWriter& writer, const void* content) {
  const std::string& text = *(const std::string*)content;
  return writeBytes(writer, text.data(), text.size());
}

}  // namespace

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? "\"\"" : std::string(1, c);
  return quoted + "\"";
}

std::string statisticsCsv(const markStatistics& statistics, const channelImage& image) {
  std::string text = "class,pixels,share";
  for (int c = 0; c < image.channelCount(); c++)
    for (const char* what : {" mean", " sd", " min", " max"})
      text += "," + csvField(statisticsChannelLabel(image, c) + what);
  text += "\n";
  const double total = statistics.dataPixels();
  for (int value : statistics.classesUsed()) {
    const long long pixels = statistics.pixelsWithData(value);
    text += csvField(markClassName(value)) + "," + std::to_string(pixels) + "," +
            (total > 0 ? number(pixels / total) : "");
    for (int c = 0; c < image.channelCount(); c++) {
      const channelSummary s = statistics.summary(image, value, c);
      if (s.count == 0) text += ",,,,";
      else text += "," + number(s.mean) + "," + number(s.sd) + "," + number(s.low) + "," + number(s.high);
    }
    text += "\n";
  }
  // What the shares leave out, with no value to tell.
  if (statistics.noDataPixels() > 0)
    text += "No data," + std::to_string(statistics.noDataPixels()) + "," +
            std::string(4 * image.channelCount(), ',') + "\n";
  return text;
}

bool saveStatisticsCsv(const char* path, const std::string& text, std::string& error) {
  return writeFileWhole(path, writeText, &text, error);
}
