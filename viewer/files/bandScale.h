// A band's scale and offset, which turn the samples a file stores into the
// physical values they stand for: value = sample x scale + offset.
#ifndef BIVHIST_VIEWER_FILES_BANDSCALE_H
#define BIVHIST_VIEWER_FILES_BANDSCALE_H

#include <optional>
#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

struct bandScale {
  double scale = 1, offset = 0;
  // Whether the values differ from the samples: a scale of 1 and an offset
  // of 0 leave an integer band integer.
  bool applies() const { return scale != 1 || offset != 0; }
};

// Whether a scale or an offset a file gives can be used: a NaN or an
// infinity would make every value one, which reads as data. When not,
// `why` says so of `what` ("Band 2").
bool usableScale(const bandScale& s, const std::string& what, std::string& why);

// Scaled samples are physical values in doubles; a raw sample equal to the
// no-data value becomes NaN, which stands for it whatever the scale does.
void applyScale(std::vector<double>& values, const bandScale& s, bool hasNoData,
                double rawNoData);

// A channel of any type as its physical values, `rawNoData` (in the
// channel's own type) becoming NaN.
channelSamples scaledChannel(const channelSamples& raw, const bandScale& s,
                             const std::optional<double>& rawNoData);

#endif
