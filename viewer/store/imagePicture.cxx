#include "viewer/store/imagePicture.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <variant>

#include "viewer/store/pixelBands.h"

imagePicture::imagePicture(const channelImage& image, const unsigned& threads)
    : showOverlay(true), userChose(false), displayVersion(0), image(image), threads(threads) {
  takeChanges();
}

imagePicture::room imagePicture::roomFor(const channelImage& next) const {
  room fresh;
  fresh.base = zerosFaultedInParallel<unsigned char>(next.pixelCount() * 3, threads);
  fresh.shown = displayFor(next, fresh.note);
  return fresh;
}

void imagePicture::showImage(room& fresh) {
  base.swap(fresh.base);
  displayed = fresh.shown;
  displayNote.swap(fresh.note);
  makeBase();
  forgetDisplay();
}

displayChoice imagePicture::displayFor(const channelImage& next, std::string& note) const {
  note.clear();
  displayChoice shown = chosen;
  const bool stack = next.channelCount() >= 4 && !next.isPicture();
  if (userChose && stack && chosen.fits(next)) {
    shown.setRanges(next);
    return shown;
  }
  shown.setDefault(next);
  // Short enough for the status line of the narrowest window.
  for (int row = 0; userChose && row < chosen.shownCount() && note.empty(); row++)
    if (chosen.channels[row] >= next.channelCount())
      note = "Display: no channel " + std::to_string(chosen.channels[row]) +
             " in this image; it shows " + shown.describe() + ".";
  return shown;
}

void imagePicture::setDisplay(const displayChoice& choice) {
  chosen = displayed = choice;
  userChose = true;
  makeBase();
  forgetDisplay();
}

namespace {

// A channel shown from `lo` (black) to `hi` (full colour), into every
// third byte from `out`, or into all three of a pixel's for a grey
// picture; what the image does not show (not a finite number, or no data)
// is black. 8-bit values over 0 to 255 come out as they are. A range wider
// than the doubles go (hi - lo overflows) is scaled by halves, and one so
// narrow that 255 / (hi - lo) overflows by dividing. Each pixel's bytes
// depend on its sample alone, so the threads share the pixels out freely.
template <class T>
void toBytes(const channelImage& image, int channel, const std::vector<T>& samples, double lo,
             double hi, unsigned char* out, bool grey, unsigned threads) {
  const double factor = hi > lo ? 255.0 / (hi - lo) : 0;
  const bool careful = hi > lo && !(isfinite(hi - lo) && isfinite(factor));
  const double halfLo = lo / 2, halfWidth = hi / 2 - lo / 2;
  inPixelBands(samples.size(), threads, [&](size_t from, size_t to, size_t) {
    unsigned char* pixel = out + from * 3;
    for (size_t i = from; i < to; i++, pixel += 3) {
      double v = (double)samples[i];
      unsigned char byte = 0;
      if (image.shown(channel, samples[i])) {
        // A stretch of no width (most of a channel at one value) is a
        // threshold: what lies above it is as bright as above any stretch.
        double s = !(hi > lo) ? (v > hi ? 255 : 0)
                   : !careful ? (v - lo) * factor
                   : isfinite(hi - lo) ? (v - lo) / (hi - lo) * 255
                                       : (v / 2 - halfLo) / halfWidth * 255;
        byte = (unsigned char)(s < 0 ? 0 : s > 255 ? 255 : s + 0.5);
      }
      pixel[0] = byte;
      if (grey) pixel[1] = pixel[2] = byte;
    }
  });
}

// A palette image shows its indices' colours; an index past the map, black.
template <class T>
void throughColourMap(const std::vector<T>& indices, const std::vector<unsigned char>& map,
                      unsigned char* out, unsigned threads) {
  const size_t entries = map.size() / 3;
  inPixelBands(indices.size(), threads, [&](size_t from, size_t to, size_t) {
    for (size_t i = from; i < to; i++) {
      if ((size_t)indices[i] < entries) memcpy(out + i * 3, &map[(size_t)indices[i] * 3], 3);
      else memset(out + i * 3, 0, 3);
    }
  });
}

}  // namespace

void imagePicture::makeBase() {
  const size_t n = image.pixelCount();
  // Written whole below, but for an image without the channels to show,
  // which shows black.
  base.resize(n * 3);
  if (image.channelCount() == 0 || !displayed.fits(image)) {
    inPixelBands(base.size(), threads,
                 [&](size_t from, size_t to, size_t) { memset(base.data() + from, 0, to - from); });
    return;
  }
  if (!image.colourMap.empty() && image.channelCount() == 1 && !displayed.stretch) {
    if (auto* eight = std::get_if<std::vector<uint8_t>>(&image.channels[0])) {
      throughColourMap(*eight, image.colourMap, base.data(), threads);
      return;
    }
    if (auto* sixteen = std::get_if<std::vector<uint16_t>>(&image.channels[0])) {
      throughColourMap(*sixteen, image.colourMap, base.data(), threads);
      return;
    }
  }
  for (int row = 0; row < displayed.shownCount(); row++) {
    const int c = displayed.channels[row];
    std::visit(
        [&](const auto& s) {
          toBytes(image, c, s, displayed.low[row], displayed.high[row], base.data() + row,
                  displayed.grey, threads);
        },
        image.channels[c]);
  }
}

void imagePicture::marksChangedIn(int left, int top, int right, int bottom) {
  if (changedRight < changedLeft) {
    changedLeft = left, changedRight = right, changedTop = top, changedBottom = bottom;
  } else {
    changedLeft = std::min(changedLeft, left), changedRight = std::max(changedRight, right);
    changedTop = std::min(changedTop, top), changedBottom = std::max(changedBottom, bottom);
  }
}
