// An image as the viewer keeps it: each channel's samples in the file's own
// type, so that the plot and the readout speak in the file's units.
#ifndef BIVHIST_VIEWER_CHANNELIMAGE_H
#define BIVHIST_VIEWER_CHANNELIMAGE_H

#include <math.h>
#include <stdint.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

typedef std::variant<std::vector<uint8_t>, std::vector<int8_t>, std::vector<uint16_t>,
                     std::vector<int16_t>, std::vector<uint32_t>, std::vector<int32_t>,
                     std::vector<float>, std::vector<double>>
    channelSamples;

class channelImage {
public:
  int width;
  int height;
  std::vector<channelSamples> channels;  // each of width x height samples, row after row
  std::vector<std::string> names;        // what each channel is, where the file says
  // Red, green and blue of each value of the one channel of a palette image,
  // which shows through it; empty for any other image.
  std::vector<unsigned char> colourMap;

  channelImage() : width(0), height(0) {}

  int pixelCount() const { return width * height; }
  int channelCount() const { return (int)channels.size(); }
  double value(int channel, int pixel) const;
  // The sample as text that loses nothing: an integer whole, a floating
  // value as the shortest text that reads back as the same value, "NaN".
  std::string valueText(int channel, int pixel) const;
  bool isFloating(int channel) const;
  // "8-bit", "16-bit signed", "32-bit float", ...
  std::string typeName(int channel) const;
  // Over the finite values only; 0 and 0 when there are none.
  void channelRange(int channel, double& minimum, double& maximum) const;
  // Whether a sample is a value the picture and its stretch take in: not a
  // NaN or an infinity. Integers always are, said so at compile time, since
  // the stretch asks once a sample.
  template <class T>
  bool shown(int /*channel*/, T v) const {
    if constexpr (std::is_integral<T>::value) return true;
    else return isfinite((double)v);
  }
  // The values below which `share` of the channel's shown samples lie, and
  // above which as many lie (0.005: the 0.5 % and 99.5 % percentiles), from
  // a histogram of the channel: exact for integers of a span up to 65536,
  // else within one 65536th of the range. False, 0 and 0, when none is shown.
  bool percentiles(int channel, double share, double& low, double& high) const;
  // Every sample an 8-bit value.
  bool allEightBit() const;
  // An 8-bit grey or colour picture, with its alpha or other samples beside
  // its colours: shown with its own values. Four 8-bit pages of a stack are
  // not one.
  bool isPicture() const;

  // "red", "page 2", ... or "" when the file does not say.
  std::string channelName(int channel) const {
    return channel < (int)names.size() ? names[channel] : std::string();
  }

  // An image of 8-bit channels from samples interleaved pixel by pixel,
  // named as the usual layouts of 1 to 4 samples are.
  void setInterleaved(int w, int h, int channelCount, const unsigned char* samples);
};

// A three-channel picture of a few regions, each drawn from its own cluster
// of channel values, so that one cluster in the plot is one region.
void makeDemoImage(channelImage& image);

#endif
