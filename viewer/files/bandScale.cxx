/*
 * Checks a band's scale and offset and turns raw samples of several types into doubles;
 * scaledChannel widens a copy and scales that, leaving its input unchanged.
 */
#include "viewer/files/bandScale.h"

#include <math.h>
#include <stdio.h>

#include <utility>

bool usableScale(const bandScale& s, const std::string& what, std::string& why) {
  if (isfinite(s.scale) && isfinite(s.offset)) return true;
  char text[96];
  snprintf(text, sizeof text, "%s's scale %g and offset %g are not both finite: ignored.",
           what.c_str(), s.scale, s.offset);
  why = text;
  return false;
}

void applyScale(std::vector<double>& values, const bandScale& s, bool hasNoData,
                double rawNoData) {
  // The comparison is made on the raw sample: with scale 0.1, a no-data value of -9999 gives NaN,
  // not -999.9.
  for (double& v : values) v = hasNoData && v == rawNoData ? NAN : v * s.scale + s.offset;
}

channelSamples scaledChannel(const channelSamples& raw, const bandScale& s,
                             const std::optional<double>& rawNoData) {
  std::vector<double> values = std::visit(
      [](const auto& samples) { return std::vector<double>(samples.begin(), samples.end()); }, raw);
  applyScale(values, s, rawNoData.has_value(), rawNoData ? *rawNoData : 0);
  return channelSamples(std::move(values));
}
