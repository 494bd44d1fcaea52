// A channel worked out from the others: an expression over the image's
// channels, "(c4 - c3) / (c4 + c3)", read by muParser and evaluated for
// every pixel into 32-bit floats.
//
// Floats rather than doubles: the channel is 4 bytes a pixel where a double
// is 8 (480 MB against 960 MB for 120 megapixels), and what such a channel
// holds (an index, a ratio, a difference of bands of at most 16 bits) needs
// no more than a float's seven digits. A 32-bit integer channel taken
// through loses what lies below its 24th bit, and a result beyond a float's
// range becomes infinite; those are counted, and told.
#ifndef BIVHIST_VIEWER_STORE_CHANNELFORMULA_H
#define BIVHIST_VIEWER_STORE_CHANNELFORMULA_H

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "viewer/store/channelImage.h"
#include "viewer/store/memoryBudget.h"

class viewerIO;

// What an evaluation gave that is not a plain value.
struct formulaCounts {
  size_t noData = 0;       // a channel it reads is no data there, or NaN: NaN
  size_t notFinite = 0;    // the arithmetic gave an infinity or a NaN (a division by zero)
  size_t beyondFloat = 0;  // finite, but past a float's range: infinite
};

class channelFormula {
public:
  std::string text;                // as typed
  std::vector<int> used;           // the channels it reads, in order
  // Each variable it reads, and which of `used` it names: "c0" and "red"
  // may name the same channel.
  std::vector<std::pair<std::string, int>> variables;
  // Why compile() refused it, and the characters of `text` it points at
  // (errorAt -1 when it points nowhere).
  std::string error;
  int errorAt, errorLength;

  channelFormula() : errorAt(-1), errorLength(0) {}

  // Reads `expression` over the channels of `image`; false, with `error`,
  // when muParser or the viewer refuses it.
  bool compile(const channelImage& image, const std::string& expression);
  // The samples of the compiled expression for every pixel of `image`, on
  // `threads` threads; `samples` holds one a pixel.
  void evaluate(const channelImage& image, std::vector<float>& samples, unsigned threads,
                formulaCounts& counts) const;
  // Bytes the evaluation needs: the channel, and each thread's buffers.
  double bytesNeeded(const channelImage& image, unsigned threads) const;
};

// The names an expression may use for each channel: "c0", "c1", ..., and
// the channel's own name where it is one muParser reads as a variable
// ("red", "nir") and no other channel or function has it.
std::vector<std::pair<std::string, int>> channelVariables(const channelImage& image);

// "This image has channels c0 to c4; by name red, nir.": what an expression
// may read, the first few names only.
std::string channelsOffered(const channelImage& image);

// The channel `expression` makes, added to the image of `io` under the
// expression's text, when `memory` leaves room for it. False, with `refusal`
// said and the image as it was, when the expression is wrong (`formula`
// then points at the place) or the memory is short.
bool addFormulaChannel(viewerIO& io, const std::string& expression, const memorySources& memory,
                       channelFormula& formula, std::string& refusal, formulaCounts& counts);

// "Channel 3 added: ..." with what it holds that the plot leaves out.
std::string formulaReport(int channel, const std::string& name, const formulaCounts& counts);

#endif
