// Reading image files through FLTK's image library. The format is taken from
// the file's first bytes, not its name, so that the error can say what the
// file really is.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>
#include <new>
#include <utility>

#include <FL/Fl_BMP_Image.H>

#include "viewer/files/imageFiles.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/workProgress.h"


enum fileFormat { UNKNOWN_FORMAT, TIFF_FORMAT, PNG_FORMAT, JPEG_FORMAT, BMP_FORMAT, GIF_FORMAT, PNM_FORMAT };

static fileFormat formatOf(const unsigned char* head, size_t n) {
  if (n >= 4 && (memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0 ||
                 memcmp(head, "II+\0", 4) == 0 || memcmp(head, "MM\0+", 4) == 0))
    return TIFF_FORMAT;
  if (n >= 8 && memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return PNG_FORMAT;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return JPEG_FORMAT;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return BMP_FORMAT;
  if (n >= 6 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0))
    return GIF_FORMAT;
  // The magic ends where the header's first blank or comment starts: readers
  // that take "P15" for kind 15 or for kind 1 would see different sizes.
  if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
      (isspace(head[2]) || head[2] == '#'))
    return PNM_FORMAT;
  return UNKNOWN_FORMAT;
}

static const char* formatName(fileFormat f) {
  switch (f) {
    case PNG_FORMAT: return "PNG";
    case JPEG_FORMAT: return "JPEG";
    case BMP_FORMAT: return "BMP";
    case GIF_FORMAT: return "GIF";
    case PNM_FORMAT: return "PNM";
    default: return "image";
  }
}

static Fl_Image* decode(const char* path, fileFormat f) {
  switch (f) {
    case BMP_FORMAT: return new Fl_BMP_Image(path);
    default: return 0;
  }
}

// Only regular files are read: opening a FIFO for reading waits for a
// writer, for ever, and a device may do something when opened. So the path
// is looked at before it is opened, and the file opened is looked at again
// in case the path has been changed in between.
static bool isRegularFile(const struct stat& info, std::string& error) {
  if (S_ISREG(info.st_mode)) return true;
  error = S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
  return false;
}

static bool readHead(const char* path, unsigned char* head, size_t size, size_t& n,
                     long& fileSize, std::string& error) {
  struct stat info;
  if (stat(path, &info) != 0) {
    error = strerror(errno);
    return false;
  }
  if (!isRegularFile(info, error)) return false;
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    error = strerror(errno);
    return false;
  }
  bool ok = fstat(fd, &info) == 0 ? isRegularFile(info, error) : (error = strerror(errno), false);
  ssize_t got = ok ? read(fd, head, size) : 0;
  if (got < 0) ok = false, error = strerror(errno);
  close(fd);
  if (!ok) return false;
  n = (size_t)got;
  fileSize = (long)info.st_size;
  if (n == 0) {
    error = "the file is empty";
    return false;
  }
  return true;
}

FILE* openRegularFile(const char* path, std::string& error) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = strerror(errno);
    return 0;
  }
  struct stat info;
  FILE* f = 0;
  if (fstat(fd, &info) != 0) error = strerror(errno);
  else if (isRegularFile(info, error) && !(f = fdopen(fd, "rb"))) error = strerror(errno);
  if (!f) close(fd);
  return f;
}

bool imageSizeFits(double width, double height, int channels, int bytesPerSample,
                   std::string& error, double readerBytes) {
  const double pixels = width * height, sampleBytes = pixels * channels * bytesPerSample;
  const double needed =
      imageOpenBytes(pixels, sampleBytes, readerBytes >= 0 ? readerBytes : 2 * sampleBytes);
  // The image readers count an image's bytes, and the viewer its pixels, in an int.
  const bool countable = sampleBytes <= INT_MAX;
  std::string shortfall;
  if (countable && memoryFits(needed, shortfall)) return true;
  char size[64];
  snprintf(size, sizeof size, "%.0f x %.0f", width, height);
  error = std::string("the image is too large: ") + size + " pixels " +
          (!countable ? "would need " + memorySize(needed) + ", more than 2 GB of samples in one piece"
                      : "need " + shortfall);
  return false;
}

static void copyPixels(const Fl_Image& img, channelImage& out) {
  int d = img.d();
  int ld = img.ld() ? img.ld() : img.w() * d;
  const unsigned char* data = (const unsigned char*)img.data()[0];
  std::vector<unsigned char> packed((size_t)img.w() * img.h() * d);
  for (int row = 0; row < img.h(); row++)
    memcpy(&packed[(size_t)row * img.w() * d], data + (size_t)row * ld, (size_t)img.w() * d);
  out.setInterleaved(img.w(), img.h(), d, packed.data());
}

// The size a header claims, and the samples a pixel its reader makes.
struct claimedSize {
  double width, height;
  int channels;
};

static unsigned readLittleEndian(const unsigned char* p, int bytes) {
  unsigned v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// FLTK's reader fills what is missing with zeros and calls it a success, so
// uncompressed BMP data must be all there before it is read.
static bool rawDataIsComplete(const unsigned char* head, size_t n, long fileSize,
                              fileFormat format, claimedSize& size) {
  if (format == BMP_FORMAT) {
    // Only the Windows header kinds, with the usual depths and codings:
    // FLTK reads on through the end of the file for whatever else it is
    // told, a pixel at a time.
    if (n < 54 || fileSize < 54) return false;
    unsigned offset = readLittleEndian(head + 10, 4);
    unsigned headerSize = readLittleEndian(head + 14, 4);
    long width = (int)readLittleEndian(head + 18, 4);
    long height = (int)readLittleEndian(head + 22, 4);
    unsigned bits = readLittleEndian(head + 28, 2);
    unsigned compression = readLittleEndian(head + 30, 4);
    // FLTK reads as many palette entries as the header claims, past the
    // end of the file if need be: billions take it minutes.
    unsigned colours = readLittleEndian(head + 46, 4);
    bool knownHeader = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                       headerSize == 108 || headerSize == 124;
    bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // Pixels that start inside the headers would be the headers read as pixels.
    if (!knownHeader || !knownDepth || compression > 3 || offset > (unsigned long)fileSize ||
        offset < 14 + headerSize)
      return false;
    if (colours > 256 || 54.0 + 4.0 * colours > (double)fileSize) return false;
    if (width <= 0 || height == 0 || width > 65535 || height > 65535 || height < -65535)
      return false;
    const double rows = height < 0 ? -height : height, remaining = (double)fileSize - offset;
    size = {(double)width, rows, bits == 32 ? 4 : 3};
    // A run of the RLE codings gives at most 255 pixels for its 2 bytes.
    if (compression == 1 || compression == 2) return width * rows <= 128 * remaining;
    double rowBytes = (double)((width * bits + 31) / 32 * 4);
    return rowBytes * rows <= remaining;
  }
  return true;
}

// A Sentinel-2 product's SAFE folder stands for its metadata file, which
// GDAL opens.
static std::string productMetadataIn(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return path;
  for (const char* name : {"MTD_MSIL2A.xml", "MTD_MSIL1C.xml"}) {
    const std::string inside = std::string(path) + "/" + name;
    if (stat(inside.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return inside;
  }
  return path;
}

static bool loadAnyImage(const char* given, const char* subdataset, channelImage& image,
                         std::string& error) {
  const std::string metadata = productMetadataIn(given);
  const char* path = metadata.c_str();
  unsigned char head[64];
  size_t n = 0;
  long fileSize = 0;
  if (!readHead(path, head, sizeof head, n, fileSize, error)) return false;
  fileFormat format = formatOf(head, n);
  if (format == UNKNOWN_FORMAT && !isLandsatMetadata(head, n))
    return loadGdalFile(path, subdataset, image, error);
  if (subdataset && *subdataset) {
    error = "the file has no subdatasets to choose '" + std::string(subdataset) + "' from";
    return false;
  }
  if (format == UNKNOWN_FORMAT) return loadLandsatScene(path, image, error);
  if (format == GIF_FORMAT) return loadGifFile(path, image, error);
  if (format == TIFF_FORMAT) return loadTiffFile(path, image, error);
  if (format == PNG_FORMAT) return loadPngFile(path, (double)fileSize, image, error);
  if (format == JPEG_FORMAT) return loadJpegFile(path, image, error);
  if (format == PNM_FORMAT) return loadPnmFile(path, (double)fileSize, image, error);
  // FLTK's reader allocates for the size the header claims, and counts its
  // bytes in an int: the size is checked before it reads.
  claimedSize size = {0, 0, 0};
  bool sound = rawDataIsComplete(head, n, fileSize, format, size);
  if (sound && !imageSizeFits(size.width, size.height, size.channels, 1, error)) return false;
  std::unique_ptr<Fl_Image> decoded;
  if (sound) {
    try {
      decoded.reset(decode(path, format));
    } catch (const std::bad_alloc&) {
      // A reader that believed a corrupt header's size.
    }
  }
  if (!decoded || decoded->fail() || decoded->w() <= 0 || decoded->h() <= 0) {
    error = decoded && decoded->fail() == Fl_Image::ERR_FILE_ACCESS
                ? std::string("the file cannot be read")
                : std::string("the ") + formatName(format) + " data is corrupt or truncated";
    return false;
  }
  // FLTK's reader takes the end of a file that shrinks under it for
  // zeros, as it takes a short file's, and calls it a success.
  struct stat after;
  if (stat(path, &after) != 0 || after.st_size < fileSize) {
    error = std::string("the file shrank while it was read");
    return false;
  }
  channelImage loaded;
  copyPixels(*decoded, loaded);
  image = std::move(loaded);
  return true;
}

// The sizes are weighed before a reader allocates, but an estimate is no
// promise: another program can take the memory meanwhile, and a reader
// can still run out.
bool loadImageFile(const char* path, channelImage& image, std::string& error,
                   const char* subdataset) {
  try {
    // A cancel before the file is read, or while it was (the readers
    // that see their blocks stop there), leaves the image as it was.
    if (!workGoesOn(0)) {
      error = "the opening was cancelled";
      return false;
    }
    channelImage loaded;
    if (!loadAnyImage(path, subdataset, loaded, error)) {
      if (workCancelled()) error = "the opening was cancelled";
      return false;
    }
    if (!workGoesOn(1)) {
      error = "the opening was cancelled";
      return false;
    }
    image = std::move(loaded);
    return true;
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory for the image";
    return false;
  }
}

std::vector<subdatasetEntry> subdatasetsToChoose(const char* given) {
  const std::string metadata = productMetadataIn(given);
  const char* path = metadata.c_str();
  unsigned char head[64];
  size_t n = 0;
  long fileSize = 0;
  std::string error;
  if (!readHead(path, head, sizeof head, n, fileSize, error) || formatOf(head, n) != UNKNOWN_FORMAT ||
      isLandsatMetadata(head, n))
    return {};
  std::vector<subdatasetEntry> list = gdalSubdatasets(path);
  if (list.size() < 2) list.clear();
  return list;
}

bool loadMaskFile(const char* path, int width, int height, std::vector<unsigned char>& values,
                  std::string& note, std::string& error, int slices, int frames) {
  unsigned char head[64];
  size_t n = 0;
  long fileSize = 0;
  if (!readHead(path, head, sizeof head, n, fileSize, error)) return false;
  if (formatOf(head, n) != TIFF_FORMAT) {
    error = "not a TIFF mask";
    return false;
  }
  try {
    return loadMaskTiff(path, width, height, values, note, error, slices, frames);
  } catch (const std::bad_alloc&) {
    error = "there is not enough memory for the marks";
    return false;
  }
}
