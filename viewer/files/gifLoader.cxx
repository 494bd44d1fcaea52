// GIF through giflib rather than FLTK's reader, which loops for ever on a
// file that ends early: giflib reports truncation as an error. The first
// frame is read record by record, so that its size is checked against the
// screen's before any allocation.
#include <gif_lib.h>
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"

namespace {

const double mostPixels = 1 << 26;

// Reads the first image record into `indices` (one colour index a pixel of
// the frame, rows in display order); false when the file ends first or is
// corrupt, or the frame does not lie within the screen.
bool readFirstFrame(GifFileType* gif, std::vector<GifPixelType>& indices) {
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    } else if (record == TERMINATE_RECORD_TYPE) {
      return false;
    }
  } while (record != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  const GifImageDesc& d = gif->Image;
  if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 ||
      d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
    return false;
  indices.assign((size_t)d.Width * d.Height, 0);
  static const int firstRow[] = {0, 4, 2, 1}, rowStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (d.Interlace ? 4 : 1); pass++) {
    int from = d.Interlace ? firstRow[pass] : 0, step = d.Interlace ? rowStep[pass] : 1;
    for (int row = from; row < d.Height; row += step)
      if (DGifGetLine(gif, &indices[(size_t)row * d.Width], d.Width) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

// The first frame on the logical screen, as red, green and blue.
bool loadGifFile(const char* path, channelImage& image, std::string& error) {
  int status = 0;
  FILE* f = openRegularFile(path, error);
  if (!f) return false;
  // giflib reads from a descriptor of its own, which it closes, also when
  // it fails.
  const int fd = dup(fileno(f));
  fclose(f);
  GifFileType* gif = fd >= 0 ? DGifOpenFileHandle(fd, &status) : 0;
  if (!gif) {
    error = "the GIF data is corrupt or truncated";
    return false;
  }
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || (double)gif->SWidth * gif->SHeight > mostPixels) {
    error = "the GIF image is too large or has no size: " + std::to_string(gif->SWidth) +
            " x " + std::to_string(gif->SHeight);
    DGifCloseFile(gif, &status);
    return false;
  }
  // Weighed like the other formats' sizes: a file of a few bytes can claim
  // a screen that this process has no memory for.
  if (!imageSizeFits(gif->SWidth, gif->SHeight, 3, 1, error)) {
    DGifCloseFile(gif, &status);
    return false;
  }
  std::vector<GifPixelType> indices;
  bool ok = readFirstFrame(gif, indices);
  const GifImageDesc d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  ok = ok && map;
  std::vector<unsigned char> rgb;
  if (ok) {
    rgb.assign((size_t)gif->SWidth * gif->SHeight * 3, 0);
    for (int row = 0; ok && row < d.Height; row++) {
      for (int col = 0; col < d.Width; col++) {
        int index = indices[(size_t)row * d.Width + col];
        if (index >= map->ColorCount) {
          ok = false;
          break;
        }
        const GifColorType& c = map->Colors[index];
        unsigned char* out = &rgb[((size_t)(d.Top + row) * gif->SWidth + d.Left + col) * 3];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
      }
    }
  }
  channelImage loaded;
  if (ok) loaded.setInterleaved(gif->SWidth, gif->SHeight, 3, rgb.data());
  DGifCloseFile(gif, &status);
  if (!ok) {
    error = "the GIF data is corrupt or truncated";
    return false;
  }
  image = std::move(loaded);
  return true;
}
