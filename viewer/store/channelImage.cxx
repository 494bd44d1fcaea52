#include "viewer/store/channelImage.h"

#include <math.h>

#include <charconv>
#include <limits>
#include <type_traits>

double channelImage::value(int channel, int pixel) const {
  return std::visit([pixel](const auto& samples) { return (double)samples[pixel]; },
                    channels[channel]);
}

std::string channelImage::valueText(int channel, int pixel) const {
  return std::visit(
      [pixel](const auto& samples) {
        auto v = samples[pixel];
        if constexpr (std::is_floating_point<decltype(v)>::value) {
          if (isnan(v)) return std::string("NaN");
          char text[32];
          return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
        } else {
          return std::to_string(v);
        }
      },
      channels[channel]);
}

bool channelImage::isFloating(int channel) const {
  return std::visit(
      [](const auto& samples) {
        return std::is_floating_point<typename std::decay_t<decltype(samples)>::value_type>::value;
      },
      channels[channel]);
}

std::string channelImage::typeName(int channel) const {
  return std::visit(
      [](const auto& samples) {
        typedef typename std::decay_t<decltype(samples)>::value_type T;
        std::string bits = std::to_string(8 * sizeof(T)) + "-bit";
        if (std::is_floating_point<T>::value) return bits + " float";
        return std::is_signed<T>::value ? bits + " signed" : bits;
      },
      channels[channel]);
}

void channelImage::channelRange(int channel, double& minimum, double& maximum) const {
  std::visit(
      [&](const auto& samples) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        const bool noDataToSkip = hasNoData(channel);
        for (auto v : samples) {
          double d = (double)v;
          if (!isfinite(d) || (noDataToSkip && isNoData(channel, d))) continue;
          if (d < lo) lo = d;
          if (d > hi) hi = d;
        }
        if (lo > hi) lo = hi = 0;
        minimum = lo;
        maximum = hi;
      },
      channels[channel]);
}

bool channelImage::allEightBit() const {
  for (const channelSamples& c : channels)
    if (!std::holds_alternative<std::vector<uint8_t>>(c)) return false;
  return true;
}

bool channelImage::isPicture() const {
  if (!allEightBit()) return false;
  return channelCount() <= 3 || channelName(3) == "alpha" ||
         (channelName(0) == "red" && channelName(1) == "green" && channelName(2) == "blue");
}

void channelImage::setInterleaved(int w, int h, int channelCount,
                                  const unsigned char* samples) {
  width = w;
  height = h;
  channels.assign(channelCount, std::vector<uint8_t>());
  size_t n = (size_t)w * h;
  for (int c = 0; c < channelCount; c++) {
    std::vector<uint8_t> plane(n);
    for (size_t i = 0; i < n; i++) plane[i] = samples[i * channelCount + c];
    channels[c] = std::move(plane);
  }
  static const char* layouts[5][4] = {{},
                                      {"grey"},
                                      {"grey", "alpha"},
                                      {"red", "green", "blue"},
                                      {"red", "green", "blue", "alpha"}};
  names.clear();
  namedByFile = false;
  noData.clear();
  loadNotes.clear();
  colourMap.clear();
  if (channelCount <= 4)
    for (int c = 0; c < channelCount; c++) names.push_back(layouts[channelCount][c]);
}
