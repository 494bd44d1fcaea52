// An image as the viewer keeps it: every pixel's value in each channel.
#ifndef BIVHIST_VIEWER_CHANNELIMAGE_H
#define BIVHIST_VIEWER_CHANNELIMAGE_H

#include <string>
#include <vector>

class channelImage {
public:
  int width;
  int height;
  int channels;
  std::vector<unsigned char> samples;  // interleaved, row after row

  channelImage() : width(0), height(0), channels(0) {}

  int pixelCount() const { return width * height; }
  unsigned char sample(int pixel, int channel) const {
    return samples[(size_t)pixel * channels + channel];
  }
  void channelRange(int channel, double& minimum, double& maximum) const;
};

// PNG, JPEG, BMP, GIF or PNM, told apart by their content. On failure the
// image is left as it was and `error` says why.
bool loadImageFile(const char* path, channelImage& image, std::string& error);

// A three-channel picture of a few regions, each drawn from its own cluster
// of channel values, so that one cluster in the plot is one region.
void makeDemoImage(channelImage& image);

#endif
