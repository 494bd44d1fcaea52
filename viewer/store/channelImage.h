// An image as the viewer keeps it: each channel's samples in the file's own
// type, so that the plot and the readout speak in the file's units.
#ifndef BIVHIST_VIEWER_CHANNELIMAGE_H
#define BIVHIST_VIEWER_CHANNELIMAGE_H

#include <math.h>
#include <stdint.h>

#include <optional>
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
  // The names are the file's own for its pages ("pr Jan"), which the
  // readouts show beside the values, rather than the viewer's "page 2".
  bool namedByFile;
  // The unit each channel's values are in ("K", "W m-2"), where the file
  // says; a channel past the end has none.
  std::vector<std::string> units;
  // Each channel's "no data" value where the file gives one, already in the
  // channel's own type (a float channel's as a float): a sample equal to it
  // holds no measurement. A channel past the end has none.
  std::vector<std::optional<double>> noData;
  // What the loader left out or could not use, told when the image opens:
  // "3 reduced-resolution pages skipped."
  std::string loadNotes;
  // Red, green and blue of each value of the one channel of a palette image,
  // which shows through it; empty for any other image.
  std::vector<unsigned char> colourMap;
  // The GeoTIFF georeferencing of the file's first full-resolution page, each
  // tag's values as libtiff reads them, so that a mask saved for the image
  // carries them and lies over it in a GIS tool. Empty for other files.
  struct tiffTag {
    unsigned number;
    uint32_t count;              // values, or bytes with the NUL for text
    std::vector<unsigned char> values;
    bool operator==(const tiffTag& o) const {
      return number == o.number && count == o.count && values == o.values;
    }
  };
  std::vector<tiffTag> georeferencing;
  // A microscopy stack's planes: its slices in z and its time points, each
  // a width x planeHeight() plane of every channel, one below the other,
  // slices of a time point together (plane t * slices + z). `height` holds
  // them all, so that the plot, the marks and the statistics take in every
  // voxel as they take in pixels; 1 and 1 for any other image.
  int slices;
  int frames;

  channelImage() : width(0), height(0), namedByFile(false), slices(1), frames(1) {}

  int pixelCount() const { return width * height; }
  int planes() const { return slices * frames; }
  bool isStack() const { return planes() > 1; }
  int planeHeight() const { return planes() > 0 ? height / planes() : height; }
  int channelCount() const { return (int)channels.size(); }
  double value(int channel, int pixel) const;
  bool hasNoData(int channel) const {
    return channel >= 0 && channel < (int)noData.size() && noData[channel].has_value();
  }
  // Whether a sample of `channel` is its no-data value. The samples of every
  // type are exact as doubles, so the test in doubles is the test in the
  // channel's type; a NaN no-data value stands for every NaN.
  bool isNoData(int channel, double sample) const {
    if (!hasNoData(channel)) return false;
    const double noDataValue = *noData[channel];
    return sample == noDataValue || (isnan(sample) && isnan(noDataValue));
  }
  // The sample as text that loses nothing: an integer whole, a floating
  // value as the shortest text that reads back as the same value, "NaN".
  std::string valueText(int channel, int pixel) const;
  bool isFloating(int channel) const;
  // "8-bit", "16-bit signed", "32-bit float", ...
  std::string typeName(int channel) const;
  // Over the measured values only; 0 and 0 when there are none. Worked
  // out on `threads` threads (0: as many as the machine gives), with the
  // same result on any number.
  void channelRange(int channel, double& minimum, double& maximum, unsigned threads = 0) const;
  // Whether a sample is a value the picture and its stretch take in: not a
  // NaN, an infinity or the channel's no-data value. Integers of a channel
  // without one always are, said so before any comparison, since the
  // stretch asks once a sample.
  template <class T>
  bool shown(int channel, T v) const {
    if constexpr (std::is_integral<T>::value) {
      if (!hasNoData(channel)) return true;
    } else if (!isfinite((double)v)) {
      return false;
    }
    return !isNoData(channel, (double)v);
  }
  // The values below which `share` of the channel's shown samples lie, and
  // above which as many lie (0.005: the 0.5 % and 99.5 % percentiles): the
  // samples of ranks floor(share (n - 1)) and n - 1 less that, exactly, in
  // one pass over the samples for 8 and 16 bits, two for 32 and four for
  // 64. False, 0 and 0, when none is shown. Threads as for channelRange.
  bool percentiles(int channel, double share, double& low, double& high,
                   unsigned threads = 0) const;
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

  std::string channelUnits(int channel) const {
    return channel >= 0 && channel < (int)units.size() ? units[channel] : std::string();
  }

  // An image of 8 or 16-bit channels from samples interleaved pixel by
  // pixel, named as the usual layouts of 1 to 4 samples are.
  void setInterleaved(int w, int h, int channelCount, const unsigned char* samples);
  void setInterleaved(int w, int h, int channelCount, const uint16_t* samples);
};

// "5 slices and 3 frames", "a single plane": a stack's shape in words.
std::string stackShapeText(int slices, int frames);

// A three-channel picture of a few regions, each drawn from its own cluster
// of channel values, so that one cluster in the plot is one region.
void makeDemoImage(channelImage& image);

#endif
