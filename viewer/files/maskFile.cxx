// The marks saved as a TIFF mask: 8-bit, one channel, the image's size, 0
// where there is no mark and the mark's FLTK colour index elsewhere, with the
// image's georeferencing so that GIS tools lay it over the image. It is
// written whole beside the target and renamed over it (wholeFile.h). A
// stack's marks are an ImageJ hyperstack of one channel, a page a plane.
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffStack.h"
#include "viewer/files/wholeFile.h"
#include "viewer/store/viewerIO.h"

namespace {

// libtiff on our own descriptor, keeping the errno of the first write that
// failed: the one that says why, where libtiff would only name its step.
tmsize_t writeMaskBytes(thandle_t handle, void* data, tmsize_t size) {
  return writeBytes(*(fileWriter*)handle, data, size) ? size : -1;
}

tmsize_t readMaskBytes(thandle_t handle, void* data, tmsize_t size) {
  return read(((fileWriter*)handle)->fd, data, size);
}

toff_t seekMask(thandle_t handle, toff_t offset, int whence) {
  fileWriter* writer = (fileWriter*)handle;
  off_t at = lseek(writer->fd, (off_t)offset, whence);
  if (at < 0 && !writer->firstError) writer->firstError = errno;
  return (toff_t)at;
}

// The descriptor is the caller's: it is synced before it is closed.
int keepMaskOpen(thandle_t) { return 0; }

toff_t maskSize(thandle_t handle) {
  struct stat st;
  return fstat(((fileWriter*)handle)->fd, &st) == 0 ? (toff_t)st.st_size : 0;
}

int noMapping(thandle_t, void**, toff_t*) { return 0; }
void noUnmapping(thandle_t, void*, toff_t) {}

// Said through the error, not printed: the handler is this file's alone, so
// the loader's handlers stay as they are.
int quietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct maskContent {
  int width, height;
  const unsigned char* values;
  const std::string& description;
  const std::vector<channelImage::tiffTag>& georeferencing;
  int slices, frames;
};

void setGeoreferencing(TIFF* tif, const std::vector<channelImage::tiffTag>& tags) {
  for (const channelImage::tiffTag& tag : tags) {
    if (tag.number == 34737) TIFFSetField(tif, tag.number, (const char*)tag.values.data());
    else TIFFSetField(tif, tag.number, tag.count, tag.values.data());
  }
}

const std::vector<channelImage::tiffTag> noTags;

// One page of the mask: its rows and tags, without the directory's end;
// no description where `description` is null.
bool writeMaskPage(TIFF* tif, int width, int height, const unsigned char* values,
                   const char* description,
                   const std::vector<channelImage::tiffTag>& georeferencing) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // PackBits is the one coding of baseline TIFF, which every reader has:
  // Deflate would make a mask of a few classes smaller still, but some
  // readers need a codec for it that they may lack.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (description) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description);
  setGeoreferencing(tif, georeferencing);
  bool ok = true;
  std::vector<unsigned char> row(width);
  for (int y = 0; ok && y < height; y++) {
    memcpy(row.data(), values + (size_t)y * width, width);
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  return ok;
}

bool writeMask(fileWriter& writer, const void* content) {
  const maskContent& mask = *(const maskContent*)content;
  const int width = mask.width, height = mask.height;
  const unsigned char* values = mask.values;
  knowGeoTiffTags();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
  TIFF* tif = TIFFClientOpenExt("marks", "w", &writer, readMaskBytes, writeMaskBytes, seekMask,
                                keepMaskOpen, maskSize, noMapping, noUnmapping, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return false;
  const int planes = mask.slices * mask.frames, planeHeight = height / planes;
  // ImageJ reads its description from the first page alone.
  const std::string description =
      planes == 1 ? mask.description
                  : stackMaskDescription(mask.slices, mask.frames, mask.description);
  bool ok = true;
  for (int plane = 0; ok && plane < planes; plane++) {
    ok = writeMaskPage(tif, width, planeHeight, values + (size_t)plane * planeHeight * width,
                       plane == 0 ? description.c_str() : 0,
                       plane == 0 ? mask.georeferencing : noTags) &&
         (planes == 1 || TIFFWriteDirectory(tif) == 1);
  }
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  return ok && !writer.firstError;
}

}  // namespace

bool saveMaskTiff(const char* path, int width, int height, const unsigned char* values,
                  const std::string& description,
                  const std::vector<channelImage::tiffTag>& georeferencing, std::string& error,
                  int slices, int frames) {
  const maskContent content = {width, height, values, description, georeferencing, slices,
                               frames};
  return writeFileWhole(path, writeMask, &content, error);
}
