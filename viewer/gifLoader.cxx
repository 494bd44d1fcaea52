// GIF through giflib rather than FLTK's reader, which loops for ever on a
// file that ends early: giflib reports truncation as an error.
#include <gif_lib.h>

#include <vector>

#include "viewer/channelImage.h"

// The first frame on the logical screen, as red, green and blue.
bool loadGifFile(const char* path, channelImage& image, std::string& error) {
  int status = 0;
  GifFileType* gif = DGifOpenFileName(path, &status);
  if (!gif) {
    error = "the GIF data is corrupt or truncated";
    return false;
  }
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 &&
            gif->SHeight > 0;
  channelImage loaded;
  std::vector<unsigned char> rgb;
  int width = gif->SWidth;
  if (ok) {
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& d = frame.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    ok = map && frame.RasterBits && d.Left >= 0 && d.Top >= 0 && d.Width >= 0 &&
         d.Height >= 0 && d.Left + d.Width <= gif->SWidth && d.Top + d.Height <= gif->SHeight;
    if (ok) {
      rgb.assign((size_t)gif->SWidth * gif->SHeight * 3, 0);
      for (int row = 0; ok && row < d.Height; row++) {
        for (int col = 0; col < d.Width; col++) {
          int index = frame.RasterBits[(size_t)row * d.Width + col];
          if (index >= map->ColorCount) {
            ok = false;
            break;
          }
          const GifColorType& c = map->Colors[index];
          unsigned char* out = &rgb[((size_t)(d.Top + row) * width + d.Left + col) * 3];
          out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
        }
      }
    }
  }
  if (ok) loaded.setInterleaved(gif->SWidth, gif->SHeight, 3, rgb.data());
  DGifCloseFile(gif, &status);
  if (!ok) {
    error = "the GIF data is corrupt or truncated";
    return false;
  }
  image = std::move(loaded);
  return true;
}
