// What the picture of an image shows: which channels are its red, green and
// blue, or the one channel shown in grey, and for each the values that go
// from black to full colour.
#ifndef BIVHIST_VIEWER_DISPLAYCHOICE_H
#define BIVHIST_VIEWER_DISPLAYCHOICE_H

#include <string>

class channelImage;

class displayChoice {
public:
  bool grey;          // channels[0] alone, in grey
  int channels[3];    // red, green and blue
  // A stretch from low to high; without one, the values as they are: 8-bit
  // ones over 0 to 255 (a palette through its colours), wider ones over
  // their whole range.
  bool stretch;
  double low[3], high[3];

  // The stretch's percentiles: 0.5 % and 99.5 % of the shown values.
  static const double stretchShare;

  displayChoice();
  int shownCount() const { return grey ? 1 : 3; }
  // As the viewer shows an image of its own: a photograph (or a palette
  // image) with its own colours, from its first three channels or in grey;
  // any other image from the same channels, stretched.
  void setDefault(const channelImage& image);
  // Every shown channel is one of the image's.
  bool fits(const channelImage& image) const;
  // low[row] and high[row] for the channel now in that row: its
  // percentiles when stretched, else its values as they are.
  void setRange(const channelImage& image, int row);
  void setRanges(const channelImage& image);
  // "channels 4, 3, 2" or "channel 1 in grey".
  std::string describe() const;
};

#endif
