// TIFF through libtiff: 8, 16 and 32-bit integer and 32/64-bit floating
// samples, any number a pixel, contiguous or separate planes, strips or
// tiles. The pages of a multi-page file (a set of bands) become one image
// with the pages' channels one after another; those of an ImageJ or OME
// stack, its channels of every slice and time point (tiffStack.h).
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "viewer/files/gdalMetadata.h"
#include "viewer/files/imageFiles.h"
#include "viewer/store/workProgress.h"
#include "viewer/files/tiffBands.h"
#include "viewer/files/tiffStack.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/channelImage.h"
#include "viewer/store/pixelBands.h"

namespace {

std::string lastTiffError;
std::mutex lastTiffErrorLock;  // the threads that read a page all report here

void keepTiffError(const char* module, const char* format, va_list args) {
  char message[512];
  vsnprintf(message, sizeof message, format, args);
  std::lock_guard<std::mutex> hold(lastTiffErrorLock);
  lastTiffError = module ? std::string(module) + ": " + message : std::string(message);
}

// libtiff warns of what it repairs as it reads a directory, and most of it
// is harmless: a tag it does not know, text without its end. But where a
// strip or tile array has fewer entries than the image has chunks, it pads
// the array with zeros, and the chunks then read from the start of the
// file; that is a corrupt file, and said so.
void keepTiffRepairs(const char* module, const char* format, va_list args) {
  if (!module || strcmp(module, "TIFFFetchStripThing") != 0) return;
  char message[512];
  vsnprintf(message, sizeof message, format, args);
  const char* tag = strchr(message, '"');
  const char* end = tag ? strchr(tag + 1, '"') : 0;
  std::lock_guard<std::mutex> hold(lastTiffErrorLock);
  if (lastTiffError.empty())  // the first: both arrays are often short together
    lastTiffError = end ? std::string(tag + 1, end) + " has fewer entries than the image has " +
                              (strstr(tag, "Tile") ? "tiles" : "strips")
                        : std::string(message);
}

// GDAL's no-data value, which GIS tools write as text ("-9999", "nan"), and
// the GeoTIFF georeferencing: known to libtiff, they read as the values they
// are instead of as unknown tags, and a mask can be given them to write.
const ttag_t gdalNoDataTag = 42113, gdalMetadataTag = 42112;
const TIFFFieldInfo gdalFields[] = {
    {gdalMetadataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GDALMetadata"},
    {gdalNoDataTag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GDALNoDataValue"},
    {33550, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelPixelScaleTag"},
    {33922, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelTiepointTag"},
    {34264, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"ModelTransformationTag"},
    {34735, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_SHORT, FIELD_CUSTOM, 1, 1,
     (char*)"GeoKeyDirectoryTag"},
    {34736, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
     (char*)"GeoDoubleParamsTag"},
    {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
     (char*)"GeoAsciiParamsTag"},
};
TIFFExtendProc previousExtender;

void addGdalTags(TIFF* tif) {
  TIFFMergeFieldInfo(tif, gdalFields, sizeof gdalFields / sizeof gdalFields[0]);
  if (previousExtender) previousExtender(tif);
}

struct tiffHandlers {
  tiffHandlers() {
    TIFFSetErrorHandler(keepTiffError);
    TIFFSetWarningHandler(keepTiffRepairs);
    previousExtender = TIFFSetTagExtender(addGdalTags);
  }
};

void installTiffHandlers() { static tiffHandlers handlers; }

// The georeferencing tags a mask carries, in the order GeoTIFF lists them.
const unsigned geoTiffTags[] = {33550, 33922, 34264, 34735, 34736, 34737};

size_t valueBytes(unsigned tag) { return tag == 34735 ? 2 : tag == 34737 ? 1 : 8; }

// The current page's georeferencing, each tag's values as they are.
void readGeoreferencing(TIFF* tif, std::vector<channelImage::tiffTag>& tags) {
  tags.clear();
  for (unsigned number : geoTiffTags) {
    uint32_t count = 0;
    const void* values = 0;
    bool found;
    if (number == 34737) {
      const char* text = 0;
      found = TIFFGetField(tif, number, &text) && text;
      count = found ? (uint32_t)strlen(text) + 1 : 0, values = text;
    } else {
      found = TIFFGetField(tif, number, &count, &values) && values;
    }
    if (!found || count == 0) continue;
    const unsigned char* bytes = (const unsigned char*)values;
    tags.push_back({number, count, {bytes, bytes + count * valueBytes(number)}});
  }
}

// Each handle's own place in the one file that the load opened: libtiff's
// handles keep state and may not be shared between threads, so every
// thread reading a page has its own, and all of them read that file,
// whatever its path names by then.
struct placeInFile {
  int fd;
  uint64_t at;
};

struct page {
  uint32_t width, height;
  uint16_t samples, bits, format, planar, photometric, compression;
  uint16_t chromaX, chromaY;  // YCbCr subsampling
  bool tiled;
  // Its strips or tiles: their size, how many, what the reader decodes of
  // one (the rows of it that lie in the image), and the largest coded one
  // as far as the file holds it.
  uint32_t chunkW, chunkH;
  size_t chunks;
  double decodedChunkBytes, codedChunkBytes;
  double directoryBytes;  // its entries and the values they point to
  tdir_t directory;  // its place among the file's pages, counted from 0
  std::string name;  // the page's own, cleaned; "" when it has none
  bool hasNoData;
  std::string noDataText;  // GDAL_NODATA as the file writes it
  std::string noDataUnread;  // why a GDAL_NODATA of numbers gives no value
  // Each sample's description, unit, scale and offset from GDAL's metadata
  // tag; empty without one. What of it was left out is said in the notes.
  std::vector<sampleMetadata> metadata;
  std::string metadataNotes;

  bool isYCbCr() const { return photometric == PHOTOMETRIC_YCBCR; }
  bool scaled(int sample) const {
    return sample < (int)metadata.size() && metadata[sample].hasScale &&
           metadata[sample].scale.applies();
  }
  // JPEG gives RGB itself once asked; other YCbCr is converted here.
  bool isJpegYCbCr() const { return isYCbCr() && compression == COMPRESSION_JPEG; }
  bool isSubsampled() const { return chromaX != 1 || chromaY != 1; }
  bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
  int samplesPerChunk() const { return separate() ? 1 : samples; }
  double bytes() const { return (double)width * height * samples * (bits / 8); }
  // As kept: a scaled sample in physical values, a double.
  double keptBytes() const {
    double kept = 0;
    for (int s = 0; s < samples; s++) kept += scaled(s) ? 8 : bits / 8;
    return kept * width * height;
  }
};

// Each page becomes a channel with its own allocation and name. No stack in
// use comes near this many; a file that claims more is refused, not cut.
const size_t mostPages = 100000;

// The length of the valid UTF-8 character at `s` (of `n` bytes left), with
// its code point; 0 for a byte that starts none: a stray continuation, an
// overlong form, a surrogate, a code point past U+10FFFF or a cut sequence.
size_t utf8Character(const unsigned char* s, size_t n, uint32_t& code) {
  const unsigned char c = s[0];
  if (c < 0x80) {
    code = c;
    return 1;
  }
  size_t length = 0;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) length = 3;
  else if (c >= 0xF0 && c <= 0xF4) length = 4;
  if (length == 0 || length > n) return 0;
  code = c & (0x7F >> length);
  for (size_t k = 1; k < length; k++) {
    if ((s[k] & 0xC0) != 0x80) return 0;
    code = code << 6 | (s[k] & 0x3F);
  }
  static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

// Characters that lay text out rather than show: controls, line and
// paragraph breaks, and the marks that turn the direction of what follows.
bool isLayoutCharacter(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

const size_t longestName = 24;  // characters: the dialog's channel text is narrow

// A name the file gives, as the labels can show it: blanks for what lays
// text out, run together; '?' for each byte that is not UTF-8; cut to
// `longestName` characters. Empty when nothing shows. The '@' that FLTK
// labels take for a symbol is left to the labels, which double it.
std::string cleanName(const char* text) {
  std::string name;
  size_t characters = 0;
  bool blank = false;
  const size_t n = strlen(text);
  for (size_t i = 0; i < n;) {
    uint32_t code = 0;
    size_t length = utf8Character((const unsigned char*)text + i, n - i, code);
    const bool invalid = length == 0;
    if (invalid) length = 1;
    if (!invalid && (code == ' ' || isLayoutCharacter(code))) {
      blank = !name.empty();
    } else {
      if (characters + (blank ? 1 : 0) >= longestName) return name + "...";
      if (blank) name += ' ', characters++;
      blank = false;
      name += invalid ? std::string("?") : std::string(text + i, length);
      characters++;
    }
    i += length;
  }
  return name;
}

// Whether a description is one that a program writes of the whole file for
// itself to read back: ImageJ's lines of "key=value" after "ImageJ=", OME's
// XML, tifffile's "shape=(2, 3, 10, 10)" or its JSON. Those name no
// channel; a line that a person wrote does.
bool isMachineDescription(const char* text) {
  if (strpbrk(text, "\r\n")) return true;
  // Programs of Windows may begin their UTF-8 with its byte-order mark.
  const char* start = text + (strncmp(text, "\xef\xbb\xbf", 3) == 0 ? 3 : 0);
  start += strspn(start, " \t");
  for (const char* machine : {"<", "{", "shape=(", "ImageJ="})
    if (strncmp(start, machine, strlen(machine)) == 0) return true;
  return false;
}

// The page's PageName, or else its ImageDescription when a person wrote it.
std::string nameOfPage(TIFF* tif) {
  const char* text = 0;
  if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) && text) {
    std::string name = cleanName(text);
    if (!name.empty()) return name;
  }
  if (!TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) || !text ||
      isMachineDescription(text))
    return "";
  return cleanName(text);
}

// "red", "green", "blue" for a single RGB page, "page 3" or "page 3,
// sample 2" for a stack, "sample 2" for other samples; a page that has a
// name of its own ("pr Jan") is called so instead of "page 3".
void nameChannels(const std::vector<page>& pages, channelImage& image) {
  static const char* rgb[] = {"red", "green", "blue"};
  for (size_t i = 0; i < pages.size(); i++) {
    const page& p = pages[i];
    const bool named = !p.name.empty() && (pages.size() > 1 || p.samples == 1);
    image.namedByFile = image.namedByFile || named;
    const std::string called = named ? p.name : "page " + std::to_string(i + 1);
    for (int s = 0; s < p.samples; s++) {
      std::string sample = "sample " + std::to_string(s + 1);
      if (pages.size() > 1 || named) {
        image.names.push_back(called + (p.samples > 1 ? ", " + sample : ""));
      } else if ((p.photometric == PHOTOMETRIC_RGB || p.isYCbCr()) && p.samples >= 3) {
        image.names.push_back(s < 3 ? rgb[s] : sample);
      } else {
        image.names.push_back(p.samples > 1 ? sample : std::string());
      }
    }
  }
}

std::string corrupt() {
  std::string message = "the TIFF data is corrupt or truncated";
  if (!lastTiffError.empty()) message += " (" + lastTiffError + ")";
  return message;
}

std::string pageName(int index) {
  return index > 0 ? " on page " + std::to_string(index + 1) : std::string();
}

// libtiff's own YCbCr conversion divides by the green coefficient and
// takes the reference values as integers: what it would refuse is refused
// before anything is read.
bool validYCbCr(TIFF* tif) {
  float *luma = 0, *reference = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
  TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
  if (!luma || !reference || !isfinite(luma[0]) || !isfinite(luma[1]) || !isfinite(luma[2]) ||
      luma[1] == 0)
    return false;
  for (int i = 0; i < 6; i++)
    if (!(reference[i] > -2147483520.0f && reference[i] < 2147483520.0f)) return false;
  return true;
}

bool describeYCbCr(TIFF* tif, page& p, std::string& error, int index) {
  p.chromaX = p.chromaY = 1;
  if (p.isJpegYCbCr()) return true;
  if (p.samples != 3 || p.bits != 8 || p.format != SAMPLEFORMAT_UINT) {
    error = "unsupported TIFF: YCbCr of " + std::to_string(p.samples) + " " +
            std::to_string(p.bits) + "-bit samples" + pageName(index);
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &p.chromaX, &p.chromaY);
  if (!validYCbCr(tif)) {
    error = "the TIFF data is corrupt: invalid YCbCr coefficients or reference black and white" +
            pageName(index);
    return false;
  }
  char why[1024] = "";
  if (p.isSubsampled() && !TIFFRGBAImageOK(tif, why)) {
    error = "unsupported TIFF: subsampled YCbCr (" + std::string(why) + ")" + pageName(index);
    return false;
  }
  return true;
}

// An entry of a directory as the file has it: its values where they fit
// in the entry, else where they lie.
struct directoryEntry {
  uint16_t tag, type;
  uint64_t count;
  unsigned char field[8];
};

// The current directory's entries, read from the file: libtiff gives a
// tag's values only as the type it knows the tag by.
std::vector<directoryEntry> readEntries(TIFF* tif) {
  const int fd = ((const placeInFile*)TIFFClientdata(tif))->fd;
  const uint64_t offset = TIFFCurrentDirOffset(tif);
  const bool big = TIFFIsBigTIFF(tif), swapped = TIFFIsByteSwapped(tif);
  const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  uint64_t entries = 0;
  if (pread(fd, &entries, countBytes, (off_t)offset) != (ssize_t)countBytes) return {};
  if (swapped) big ? TIFFSwabLong8(&entries) : TIFFSwabShort((uint16_t*)&entries);
  // libtiff reads no more entries than a classic directory can number.
  std::vector<unsigned char> table(std::min<uint64_t>(entries, 65535) * entryBytes);
  if (pread(fd, table.data(), table.size(), (off_t)(offset + countBytes)) !=
      (ssize_t)table.size())
    return {};
  std::vector<directoryEntry> read(table.size() / entryBytes);
  for (size_t i = 0; i < read.size(); i++) {
    const unsigned char* at = &table[i * entryBytes];
    directoryEntry& e = read[i];
    e.count = 0;
    memcpy(&e.tag, at, 2);
    memcpy(&e.type, at + 2, 2);
    memcpy(&e.count, at + 4, big ? 8 : 4);
    memcpy(e.field, at + (big ? 12 : 8), big ? 8 : 4);
    if (swapped) {
      TIFFSwabShort(&e.tag), TIFFSwabShort(&e.type);
      big ? TIFFSwabLong8(&e.count) : TIFFSwabLong((uint32_t*)&e.count);
    }
  }
  return read;
}

// What a handle reads and keeps of the current directory: its entries and
// the values beyond them, as far as the file holds them. A thread that
// shares the reading of a page reads it again on its own handle.
double directoryBytes(TIFF* tif, const std::vector<directoryEntry>& entries, double fileSize) {
  const bool big = TIFFIsBigTIFF(tif);
  double bytes = (big ? 8 : 2) + (double)entries.size() * (big ? 20 : 12);
  for (const directoryEntry& e : entries) {
    const double values = (double)e.count * TIFFDataWidth((TIFFDataType)e.type);
    if (values > (big ? 8 : 4)) bytes += std::min(values, fileSize);
  }
  return bytes;
}

bool isNumberType(uint16_t type) {
  return (type >= TIFF_BYTE && type <= TIFF_DOUBLE && type != TIFF_ASCII && type != TIFF_UNDEFINED) ||
         type == TIFF_LONG8 || type == TIFF_SLONG8;
}

// One number of a numeric type, where the entry holds it or at its offset.
std::optional<double> entryNumber(TIFF* tif, const directoryEntry& e) {
  const int width = TIFFDataWidth((TIFFDataType)e.type);
  const bool big = TIFFIsBigTIFF(tif), swapped = TIFFIsByteSwapped(tif);
  const bool fraction = e.type == TIFF_RATIONAL || e.type == TIFF_SRATIONAL;
  if (e.count != 1 || width == 0) return std::nullopt;
  unsigned char value[8];
  if (width <= (big ? 8 : 4)) {
    memcpy(value, e.field, (size_t)width);
  } else {
    uint64_t offset = 0;
    memcpy(&offset, e.field, big ? 8 : 4);
    if (swapped) big ? TIFFSwabLong8(&offset) : TIFFSwabLong((uint32_t*)&offset);
    const int fd = ((const placeInFile*)TIFFClientdata(tif))->fd;
    if (pread(fd, value, (size_t)width, (off_t)offset) != width) return std::nullopt;
  }
  if (swapped && width == 2) TIFFSwabShort((uint16_t*)value);
  if (swapped && width == 4) TIFFSwabLong((uint32_t*)value);
  // A fraction is two LONGs, each in the file's order.
  if (swapped && fraction) TIFFSwabArrayOfLong((uint32_t*)value, 2);
  else if (swapped && width == 8) TIFFSwabLong8((uint64_t*)value);
  auto as = [&](auto v) { return memcpy(&v, value, sizeof v), (double)v; };
  if (fraction) {
    uint32_t parts[2];
    memcpy(parts, value, sizeof parts);
    if (parts[1] == 0) return std::nullopt;
    return e.type == TIFF_RATIONAL ? (double)parts[0] / parts[1]
                                   : (double)(int32_t)parts[0] / (int32_t)parts[1];
  }
  switch (e.type) {
    case TIFF_BYTE: return as(uint8_t());
    case TIFF_SBYTE: return as(int8_t());
    case TIFF_SHORT: return as(uint16_t());
    case TIFF_SSHORT: return as(int16_t());
    case TIFF_LONG: return as(uint32_t());
    case TIFF_SLONG: return as(int32_t());
    case TIFF_LONG8: return as(uint64_t());
    case TIFF_SLONG8: return as(int64_t());
    case TIFF_FLOAT: return as(float());
    case TIFF_DOUBLE: return as(double());
    default: return std::nullopt;
  }
}

// GDAL_NODATA as text, as GDAL writes it; other tools write the number
// itself, which libtiff, knowing the tag as text, would give as "" or not
// at all. Such a number is read as the text that says it exactly.
void readNoData(TIFF* tif, const std::vector<directoryEntry>& entries, page& p) {
  const char* text = 0;
  p.hasNoData = false;
  p.noDataUnread = "";
  for (const directoryEntry& e : entries) {
    if (e.tag != gdalNoDataTag || !isNumberType(e.type)) continue;
    const std::optional<double> number = entryNumber(tif, e);
    // libtiff would give such numbers as "" or not at all, and the file
    // would seem to say nothing.
    if (!number) {
      p.hasNoData = true, p.noDataText = "";
      p.noDataUnread = e.count != 1 ? "GDAL_NODATA holds " + std::to_string(e.count) +
                                          " numbers, not one: ignored."
                                    : "GDAL_NODATA is not a number: ignored.";
      return;
    }
    char written[40];
    snprintf(written, sizeof written, "%.17g", *number);
    p.hasNoData = true, p.noDataText = written;
    return;
  }
  p.hasNoData = TIFFGetField(tif, gdalNoDataTag, &text) && text;
  p.noDataText = p.hasNoData ? text : "";
}

// A tile may be larger than a small image, and the reader then decodes
// only its rows that lie in the image. But a tile far wider than the image
// would still make each thread decode gigabytes for its few pixels, as
// would libtiff's own reader of subsampled YCbCr, which takes whole tiles:
// such a layout is refused before anything is allocated for it.
const double mostChunkBeyondImage = 16e6;

bool describeChunks(TIFF* tif, page& p, std::string& error, int index) {
  p.chunkW = p.width, p.chunkH = 0;
  if (p.tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.chunkW);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.chunkH);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.chunkH);
    p.chunkH = std::min(p.chunkH, p.height);
  }
  if (p.chunkW == 0 || p.chunkH == 0) {
    error = corrupt() + pageName(index);
    return false;
  }
  const double rows = std::min(p.chunkH, p.height);
  p.decodedChunkBytes = p.isSubsampled() ? (double)(p.tiled ? TIFFTileSize64(tif)
                                                            : TIFFStripSize64(tif))
                                         : rows * p.chunkW * p.samplesPerChunk() * (p.bits / 8);
  if (p.decodedChunkBytes > std::max(p.bytes(), mostChunkBeyondImage)) {
    error = "unsupported TIFF: " + std::string(p.tiled ? "tiles" : "strips") + " of " +
            std::to_string(p.chunkW) + " x " + std::to_string(p.chunkH) + " pixels, " +
            memorySize(p.decodedChunkBytes) + " each to decode, for a " +
            std::to_string(p.width) + " x " + std::to_string(p.height) + " image" +
            pageName(index);
    return false;
  }
  return true;
}

bool describePage(TIFF* tif, page& p, std::string& error, int index, double fileSize) {
  uint16_t photometric = 0;
  p.photometric = 0;
  p.chromaX = p.chromaY = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
  p.tiled = TIFFIsTiled(tif);
  p.photometric = photometric;
  p.name = nameOfPage(tif);
  const std::vector<directoryEntry> entries = readEntries(tif);
  readNoData(tif, entries, p);
  const char* metadata = 0;
  if (TIFFGetField(tif, gdalMetadataTag, &metadata) && metadata)
    p.metadata = readGdalMetadata(metadata, p.samples, p.metadataNotes);
  if (p.width == 0 || p.height == 0) {
    error = "the TIFF image has zero width or height" + pageName(index);
    return false;
  }
  if (p.samples == 0) {
    error = "the TIFF image has no samples per pixel" + pageName(index);
    return false;
  }
  // The coded data must be able to hold the samples: no coding libtiff
  // reads packs more than 4096 bytes into one, so a small file claiming a
  // vast image is refused here instead of after the image's allocation.
  uint64_t* counts = 0;
  uint32_t chunks = p.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (!TIFFGetField(tif, p.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      !counts) {
    error = corrupt() + pageName(index);
    return false;
  }
  // The counts are only what the header says: no more than the file holds.
  double coded = 0, largest = 0;
  for (uint32_t i = 0; i < chunks; i++)
    coded += (double)counts[i], largest = std::max(largest, (double)counts[i]);
  if (coded > fileSize) coded = fileSize;
  p.chunks = chunks;
  p.codedChunkBytes = std::min(largest, fileSize);
  p.directoryBytes = directoryBytes(tif, entries, fileSize);
  double raw = (double)p.width * p.height * p.samples * (p.bits ? p.bits : 1) / 8;
  if (coded * 4096 < raw) {
    error = "the TIFF data is corrupt or truncated: " + std::to_string((long long)coded) +
            " bytes cannot hold a " + std::to_string(p.width) + " x " +
            std::to_string(p.height) + " image" + pageName(index);
    return false;
  }
  bool integer = p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_INT;
  bool supported = (integer && (p.bits == 8 || p.bits == 16 || p.bits == 32)) ||
                   (p.format == SAMPLEFORMAT_IEEEFP && (p.bits == 32 || p.bits == 64));
  if (!supported) {
    const char* kind = p.format == SAMPLEFORMAT_UINT     ? "unsigned integer"
                       : p.format == SAMPLEFORMAT_INT    ? "signed integer"
                       : p.format == SAMPLEFORMAT_IEEEFP ? "floating point"
                                                         : "complex or undefined";
    error = "unsupported TIFF sample format: " + std::to_string(p.bits) + "-bit " + kind +
            pageName(index);
    return false;
  }
  if (p.isYCbCr() && !describeYCbCr(tif, p, error, index)) return false;
  return describeChunks(tif, p, error, index);
}

tmsize_t readAt(thandle_t handle, void* buffer, tmsize_t size) {
  placeInFile& file = *(placeInFile*)handle;
  size_t done = 0;
  while (done < (size_t)size) {
    const ssize_t got =
        pread(file.fd, (char*)buffer + done, (size_t)size - done, (off_t)(file.at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && done == 0) return -1;
    if (got <= 0) break;
    done += (size_t)got;
  }
  file.at += done;
  return (tmsize_t)done;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return -1; }

toff_t fileSizeOf(thandle_t handle) {
  struct stat info;
  return fstat(((placeInFile*)handle)->fd, &info) == 0 ? (toff_t)info.st_size : 0;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
  placeInFile& file = *(placeInFile*)handle;
  const uint64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.at : fileSizeOf(handle);
  file.at = from + offset;
  return (toff_t)file.at;
}

// The file is the load's to close, once every handle on it is.
int closeNothing(thandle_t) { return 0; }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// GDAL's TIFF driver takes libtiff's handlers for itself once it has read
// a file: a handle's own keep the messages the viewer's, and off standard
// error.
int handleError(TIFF*, void*, const char* module, const char* format, va_list args) {
  keepTiffError(module, format, args);
  return 1;
}
int handleWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
  keepTiffRepairs(module, format, args);
  return 1;
}

// `mode` "rm" reads the first directory as it opens; "rmh" only the
// header, for a handle that goes to a page's directory itself.
TIFF* openOn(const char* path, placeInFile& file, const char* mode = "rm") {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, handleError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, handleWarning, nullptr);
  TIFF* tif = TIFFClientOpenExt(path, mode, (thandle_t)&file, readAt, writeNothing, seekTo,
                                closeNothing, fileSizeOf, mapNothing, unmapNothing, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

// The page being read, and what the threads that share its reading need
// to open handles of their own on it.
struct pageSource {
  TIFF* tif;  // at the page's directory
  int fd;
  const char* path;
  const tiffReadPlan* plan;
};

// The threads that read a page between them: one for a small page, else
// as many as the plan has, but no more than the page has chunks, nor more
// than have each as many bytes of samples to read as the page's directory,
// which each reads again.
unsigned readerThreads(const page& p, const tiffReadPlan& plan) {
  if (p.bytes() < (double)plan.parallelFrom) return 1;
  const double worth = p.bytes() / std::max(p.directoryBytes, 1.0);
  const size_t most = std::min<size_t>(plan.threads, p.chunks);
  return (unsigned)std::max<double>(1, std::min<double>((double)most, floor(worth)));
}

// What each of those threads holds beside the image while it reads: the
// decoded part of a chunk, where it is not decoded straight into its plane
// (a strip of one sample) or a row at a time (a large coded strip),
// libtiff's copy of the coded chunk, and its handle's copy of the page's
// directory.
double readerBytesPerThread(const page& p, const tiffReadPlan& plan) {
  const bool coded = p.compression != COMPRESSION_NONE;
  const double rowBytes = (double)p.width * p.samplesPerChunk() * (p.bits / 8);
  double decoded = p.decodedChunkBytes;
  if (!p.tiled && coded && decoded > (double)plan.wholeStripBytes)
    decoded = p.samplesPerChunk() > 1 ? rowBytes : 0;
  else if (!p.tiled && p.samplesPerChunk() == 1)
    decoded = 0;
  return decoded + (coded ? p.codedChunkBytes : 0) + p.directoryBytes;
}

// Reads the samples of one page into their planes (a plane a sample):
// where a strip holds the rows of one plane, straight into them; else
// through a buffer of a strip or a tile, taking tiles apart at the image's
// edges and samples apart where a pixel holds several.
template <class T>
class pageReader {
public:
  pageReader(const pageSource& source, const page& p, std::vector<std::vector<T>>& planes)
      : source(source), p(p), planes(planes), failed(false), next(0) {}

  bool read() {
    separate = p.separate();
    perChunk = p.samplesPerChunk();
    chunkW = p.chunkW, chunkH = p.chunkH;
    TIFF* tif = source.tif;
    const tmsize_t chunkBytes = p.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (chunkBytes <= 0 ||
        (uint64_t)chunkBytes < (uint64_t)chunkW * chunkH * perChunk * sizeof(T))
      return false;
    across = (p.width + chunkW - 1) / chunkW;
    down = (p.height + chunkH - 1) / chunkH;
    chunks = (size_t)across * down * (separate ? p.samples : 1);
    compressed = p.compression != COMPRESSION_NONE;
    directory = TIFFCurrentDirOffset(tif);
    std::atomic<unsigned> seats(0);
    runOnThreads(readerThreads(p, *source.plan), [&] { readShare(seats++ == 0); });
    return !failed;
  }

private:
  const pageSource& source;
  const page& p;
  std::vector<std::vector<T>>& planes;
  bool separate, compressed;
  int perChunk;
  uint32_t chunkW, chunkH, across, down;
  size_t chunks;
  uint64_t directory;
  std::atomic<bool> failed;
  std::atomic<size_t> next;

  // Takes chunks until none is left. The first thread in reads through the
  // load's own handle; the others open theirs, and one that cannot leaves
  // its share to the rest. Theirs read no directory but the page's: the
  // first page of a stack may hold megabytes of tags (OME-TIFF keeps its
  // whole XML there), which every thread of every page would read again.
  void readShare(bool first) {
    placeInFile place = {source.fd, 0};
    TIFF* own = 0;
    if (!first) {
      own = openOn(source.path, place, "rmh");
      if (!own) return;
      if (!TIFFSetSubDirectory(own, directory) ||
          (p.isJpegYCbCr() && !TIFFSetField(own, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))) {
        TIFFClose(own);
        return;
      }
    }
    TIFF* tif = first ? source.tif : own;
    std::vector<T> buffer;
    // A cancel stops the page at the next chunk, as a failure would.
    for (size_t k; !failed && (k = next++) < chunks;)
      if (!workGoesOn((double)k / chunks) || !readChunk(tif, k, buffer)) failed = true;
    if (own) TIFFClose(own);
  }

  bool readChunk(TIFF* tif, size_t k, std::vector<T>& buffer) {
    const int plane = (int)(k / ((size_t)across * down));
    const size_t inPlane = k % ((size_t)across * down);
    const uint32_t top = (uint32_t)(inPlane / across) * chunkH,
                   left = (uint32_t)(inPlane % across) * chunkW;
    const uint32_t rows = std::min(chunkH, p.height - top), cols = std::min(chunkW, p.width - left);
    const uint64_t rowsBytes = (uint64_t)rows * chunkW * perChunk * sizeof(T);
    // Rows of one plane lie in the plane as they lie in the strip. libtiff
    // reads uncoded ones straight into place; coded ones it reads whole
    // before decoding, so a large coded strip goes a row at a time.
    const bool inPlace = !p.tiled && perChunk == 1;
    if (!p.tiled && compressed && rowsBytes > source.plan->wholeStripBytes)
      return readRows(tif, plane, top, rows, buffer);
    // Of a tile, only the rows that lie in the image are decoded: whole
    // rows, as libtiff's predictors undo them.
    T* out = inPlace ? &planes[separate ? plane : 0][(size_t)top * p.width] : 0;
    if (!out) buffer.resize((size_t)rowsBytes / sizeof(T));
    const tmsize_t size = (tmsize_t)rowsBytes;
    tmsize_t got =
        p.tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, (uint16_t)plane),
                                      buffer.data(), size)
                : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, (uint16_t)plane),
                                       out ? out : buffer.data(), size);
    if (got < 0) return false;
    // A strip may decode short at the end of the image; tiles never do.
    if ((uint64_t)got < (uint64_t)((rows - 1) * chunkW + cols) * perChunk * sizeof(T)) return false;
    if (!out)
      for (uint32_t r = 0; r < rows; r++)
        spread(&buffer[(size_t)r * chunkW * perChunk], plane, top + r, left, cols);
    return true;
  }

  // A strip row by row, each straight into its plane when it holds one
  // sample, else through a buffer of a row.
  bool readRows(TIFF* tif, int plane, uint32_t top, uint32_t rows, std::vector<T>& buffer) {
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0 || (uint64_t)rowBytes < (uint64_t)p.width * perChunk * sizeof(T))
      return false;
    if (perChunk > 1) buffer.resize((size_t)rowBytes / sizeof(T) + 1);
    for (uint32_t y = top; y < top + rows; y++) {
      if (workCancelled()) return false;
      T* out = perChunk == 1 ? &planes[separate ? plane : 0][(size_t)y * p.width] : buffer.data();
      if (TIFFReadScanline(tif, out, y, (uint16_t)plane) < 0) return false;
      if (perChunk > 1) spread(buffer.data(), plane, y, 0, p.width);
    }
    return true;
  }

  // `cols` pixels of a chunk's row into row y of their planes from x = left.
  void spread(const T* src, int plane, uint32_t y, uint32_t left, uint32_t cols) {
    const size_t dst = (size_t)y * p.width + left;
    if (perChunk == 1) {
      std::copy(src, src + cols, &planes[separate ? plane : 0][dst]);
      return;
    }
    for (int s = 0; s < perChunk; s++) {
      T* out = &planes[s][dst];
      for (uint32_t c = 0; c < cols; c++) out[c] = src[(size_t)c * perChunk + s];
    }
  }
};

template <class T>
bool readPage(const pageSource& source, const page& p, std::vector<channelSamples>& out) {
  const size_t pixels = (size_t)p.width * p.height;
  std::vector<std::vector<T>> planes;
  for (int s = 0; s < p.samples; s++)
    planes.push_back(zerosFaultedInParallel<T>(pixels, source.plan->threads));
  pageReader<T> reader(source, p, planes);
  if (!reader.read()) return false;
  for (std::vector<T>& plane : planes) out.push_back(std::move(plane));
  return true;
}

// The last three channels of `out`, read as Y, Cb and Cr, become red,
// green and blue. libtiff lays its tables out after the struct, in one block.
void convertYCbCr(TIFF* tif, std::vector<channelSamples>& out) {
  float *luma = 0, *reference = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
  TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference);
  const size_t head = (sizeof(TIFFYCbCrToRGB) + sizeof(long) - 1) / sizeof(long) * sizeof(long);
  const size_t bytes = head + 4 * 256 * sizeof(TIFFRGBValue) + 2 * 256 * sizeof(int) +
                       3 * 256 * sizeof(int32_t);
  std::vector<long> block(bytes / sizeof(long) + 1);
  TIFFYCbCrToRGB* table = (TIFFYCbCrToRGB*)block.data();
  TIFFYCbCrToRGBInit(table, luma, reference);
  std::vector<uint8_t>& y = std::get<std::vector<uint8_t>>(out[out.size() - 3]);
  std::vector<uint8_t>& cb = std::get<std::vector<uint8_t>>(out[out.size() - 2]);
  std::vector<uint8_t>& cr = std::get<std::vector<uint8_t>>(out[out.size() - 1]);
  for (size_t i = 0; i < y.size(); i++) {
    uint32_t r, g, b;
    TIFFYCbCrtoRGB(table, y[i], cb[i], cr[i], &r, &g, &b);
    y[i] = (uint8_t)r, cb[i] = (uint8_t)g, cr[i] = (uint8_t)b;
  }
}

// Subsampled chroma through libtiff's RGBA reader, which knows every block
// layout; its alpha is always opaque here and is left out.
bool readThroughRgba(TIFF* tif, const page& p, std::vector<channelSamples>& out) {
  const size_t pixels = (size_t)p.width * p.height;
  std::vector<uint32_t> raster(pixels);
  if (!TIFFReadRGBAImageOriented(tif, p.width, p.height, raster.data(), ORIENTATION_TOPLEFT, 1))
    return false;
  std::vector<uint8_t> red(pixels), green(pixels), blue(pixels);
  for (size_t i = 0; i < pixels; i++) {
    red[i] = (uint8_t)TIFFGetR(raster[i]);
    green[i] = (uint8_t)TIFFGetG(raster[i]);
    blue[i] = (uint8_t)TIFFGetB(raster[i]);
  }
  out.push_back(std::move(red));
  out.push_back(std::move(green));
  out.push_back(std::move(blue));
  return true;
}

bool readYCbCrPage(const pageSource& source, const page& p, std::vector<channelSamples>& out) {
  if (p.isJpegYCbCr()) {
    // Set on the directory being read: reading a directory resets it.
    return TIFFSetField(source.tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
           readPage<uint8_t>(source, p, out);
  }
  if (p.isSubsampled()) return readThroughRgba(source.tif, p, out);
  if (!readPage<uint8_t>(source, p, out)) return false;
  convertYCbCr(source.tif, out);
  return true;
}

bool readAnyPage(const pageSource& source, const page& p, std::vector<channelSamples>& out) {
  if (p.isYCbCr()) return readYCbCrPage(source, p, out);
  if (p.format == SAMPLEFORMAT_IEEEFP)
    return p.bits == 32 ? readPage<float>(source, p, out) : readPage<double>(source, p, out);
  bool sign = p.format == SAMPLEFORMAT_INT;
  switch (p.bits) {
    case 8: return sign ? readPage<int8_t>(source, p, out) : readPage<uint8_t>(source, p, out);
    case 16: return sign ? readPage<int16_t>(source, p, out) : readPage<uint16_t>(source, p, out);
    default: return sign ? readPage<int32_t>(source, p, out) : readPage<uint32_t>(source, p, out);
  }
}

// A single palette page shows through its map, while its channel keeps the
// indices that the plot and the readout speak in. Maps whose entries all fit
// in 8 bits were written unscaled, as libtiff's own reader also assumes.
void readColourMap(TIFF* tif, const page& p, std::vector<unsigned char>& map) {
  uint16_t *red = 0, *green = 0, *blue = 0;
  if (p.photometric != PHOTOMETRIC_PALETTE || p.samples != 1 || p.format != SAMPLEFORMAT_UINT ||
      (p.bits != 8 && p.bits != 16) || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
    return;
  const size_t entries = (size_t)1 << p.bits;
  bool unscaled = true;
  for (size_t i = 0; i < entries && unscaled; i++)
    unscaled = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  const int shift = unscaled ? 0 : 8;
  map.resize(entries * 3);
  for (size_t i = 0; i < entries; i++) {
    map[i * 3] = (unsigned char)(red[i] >> shift);
    map[i * 3 + 1] = (unsigned char)(green[i] >> shift);
    map[i * 3 + 2] = (unsigned char)(blue[i] >> shift);
  }
}

// libtiff stops counting at 2^20 directories of its own accord.
const tdir_t libtiffMostDirectories = 1u << 20;

std::string tooManyPages(tdir_t count) {
  return "the TIFF has " + std::string(count >= libtiffMostDirectories ? "at least " : "") +
         std::to_string(count) + " pages, more than the " + std::to_string(mostPages) +
         " this viewer reads";
}

// The pages that hold the image. Overviews, pyramid levels and thumbnails
// (reduced-resolution images) and transparency masks, which GIS tools write
// as pages beside the full-resolution ones, of other sizes and types, are
// counted and left out; a file of nothing else is read whole, as a reader
// that knows no kinds of page would read it.
bool describePages(TIFF* tif, double fileSize, std::vector<page>& pages, int& reduced,
                   int& masks, std::string& error) {
  std::vector<tdir_t> skipped;
  bool ok = true, more = true;
  for (tdir_t directory = 0; ok && more; directory++) {
    if (!lastTiffError.empty()) {
      error = corrupt() + pageName((int)directory);
      return false;
    }
    uint32_t kind = 0;
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind);
    if (kind & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) {
      skipped.push_back(directory);
      (kind & FILETYPE_REDUCEDIMAGE ? reduced : masks)++;
    } else if (pages.size() == mostPages) {
      // Only the pages that become channels count: overviews beside them
      // take no allocation, and libtiff bounds the walk itself.
      error = tooManyPages(TIFFNumberOfDirectories(tif));
      ok = false;
    } else {
      page p;
      p.directory = directory;
      ok = describePage(tif, p, error, (int)directory, fileSize);
      if (ok) pages.push_back(p);
    }
    more = ok && TIFFReadDirectory(tif);
    // Where libtiff stops, it says so as an error, which would read as a
    // corrupt file.
    if (ok && !more && directory + 1 >= libtiffMostDirectories) {
      error = tooManyPages(directory + 1);
      ok = false;
    }
  }
  if (!ok || !pages.empty()) return ok;
  if (skipped.size() > mostPages) {
    error = tooManyPages((tdir_t)skipped.size());
    return false;
  }
  reduced = masks = 0;
  for (tdir_t directory : skipped) {
    page p;
    p.directory = directory;
    if (!TIFFSetDirectory(tif, directory)) {
      error = corrupt() + pageName((int)directory);
      return false;
    }
    if (!describePage(tif, p, error, (int)directory, fileSize)) return false;
    pages.push_back(p);
  }
  return true;
}

std::string skippedNote(int reduced, int masks) {
  if (reduced == 0 && masks == 0) return "";
  auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? " page" : " pages");
  };
  std::string note = reduced ? count(reduced, "reduced-resolution") : "";
  if (reduced && masks) note += " and ";
  if (masks) note += count(masks, "mask");
  return note + " skipped.";
}

bool readsAsNumber(const char* text) {
  char* end;
  strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') end++;
  return *end == 0;
}

// A no-data text as a value of T, the samples' type: parsed as a float for
// a float channel, so that "-3.4e38" is the float its pixels hold, and for an
// integer type only as a whole number within its range. Empty when no
// sample of type T can hold it.
template <class T>
std::optional<double> noDataAs(const char* text) {
  errno = 0;
  char* end;
  const double v = std::is_same<T, float>::value ? strtof(text, &end) : strtod(text, &end);
  // Out of range is beyond the largest value; a denormal, which the C
  // library also calls so, is one the samples can hold.
  if (errno == ERANGE && (!isfinite(v) || v == 0)) return std::nullopt;
  if (std::is_floating_point<T>::value) return v;
  if (!isfinite(v) || floor(v) != v || v < (double)std::numeric_limits<T>::lowest() ||
      v > (double)std::numeric_limits<T>::max())
    return std::nullopt;
  return v;
}

// Each channel's no-data value from its page's GDAL_NODATA. A text that is
// not a number is ignored with a note rather than refused: the image itself
// is sound, and its every pixel is then plotted.
void setNoData(const std::vector<page>& pages, channelImage& image, std::string& notes) {
  size_t channel = 0;
  std::string unread;
  for (const page& p : pages) {
    for (int s = 0; s < p.samples; s++, channel++) {
      if (!p.hasNoData) continue;
      if (!p.noDataUnread.empty()) {
        if (unread.empty()) unread = p.noDataUnread;
        continue;
      }
      if (!readsAsNumber(p.noDataText.c_str())) {
        if (unread.empty()) unread = "GDAL_NODATA \"" + cleanName(p.noDataText.c_str()) +
                                     "\" is not a number: ignored.";
        continue;
      }
      image.noData.resize(image.channels.size());
      image.noData[channel] = std::visit(
          [&](const auto& samples) {
            return noDataAs<typename std::decay_t<decltype(samples)>::value_type>(
                p.noDataText.c_str());
          },
          image.channels[channel]);
    }
  }
  if (!unread.empty()) notes += (notes.empty() ? "" : " ") + unread;
}

// GDAL's descriptions name the channels, its units go with them, and its
// scale and offset turn a sample into physical values, as GDAL's own
// reader of the file gives them.
void applyMetadata(const std::vector<page>& pages, channelImage& image, std::string& notes) {
  size_t channel = 0;
  for (size_t i = 0; i < pages.size(); i++) {
    const page& p = pages[i];
    if (!p.metadataNotes.empty())
      notes += (notes.empty() ? "" : " ") + p.metadataNotes +
               (pages.size() > 1 ? " (page " + std::to_string(i + 1) + ")" : "");
    for (int s = 0; s < p.samples; s++, channel++) {
      if (s >= (int)p.metadata.size()) continue;
      const sampleMetadata& m = p.metadata[s];
      const std::string name = cleanName(m.description.c_str());
      if (!name.empty()) image.names[channel] = name, image.namedByFile = true;
      if (!m.units.empty()) {
        image.units.resize(image.channels.size());
        image.units[channel] = cleanName(m.units.c_str());
      }
      std::string where = "Sample " + std::to_string(s + 1) +
                          (pages.size() > 1 ? " of page " + std::to_string(i + 1) : "");
      std::string unusable;
      if (!p.scaled(s)) continue;
      if (!usableScale(m.scale, where, unusable)) {
        notes += (notes.empty() ? "" : " ") + unusable;
        continue;
      }
      std::optional<double> rawNoData = image.hasNoData((int)channel)
                                            ? image.noData[channel] : std::nullopt;
      image.channels[channel] = scaledChannel(image.channels[channel], m.scale, rawNoData);
      // Whatever the raw no-data value, GDAL's reader gives one: NaN.
      if (p.hasNoData && readsAsNumber(p.noDataText.c_str())) {
        image.noData.resize(image.channels.size());
        image.noData[channel] = NAN;
      }
    }
  }
}

// What opening the pages needs at its peak: their channels, and beside
// them what the reader holds for the page that takes most: its threads'
// buffers (readPage), or for subsampled YCbCr libtiff's RGBA raster and
// the chunk it decodes into it. A stack's pages are `planes` planes of
// its channels, each read on its own before it goes to its place.
double bytesToOpen(const std::vector<page>& pages, const tiffReadPlan& plan, int planes = 1) {
  const double pixels = (double)pages[0].width * pages[0].height * planes;
  double channels = 0, reader = 0;
  for (const page& p : pages) {
    channels += p.keptBytes();
    reader = std::max(reader, p.isYCbCr() && p.isSubsampled()
                                  ? pixels * 4 + p.decodedChunkBytes + p.codedChunkBytes
                                  : readerThreads(p, plan) * readerBytesPerThread(p, plan) +
                                        threadStacksBytes(readerThreads(p, plan)));
  }
  // A channel turned into physical values is read first as it is stored.
  for (const page& p : pages)
    if (p.keptBytes() != p.bytes()) reader = std::max(reader, pixels * (p.bits / 8));
  if (planes > 1) reader += pages[0].bytes();
  return imageOpenBytes(pixels, channels, reader);
}

// Whether the pages are a stack that the first one's description tells of;
// one that they do not follow is noted, and they are read as they are. So
// is an image's stack of one channel, which would leave nothing to plot it
// against, where its planes as channels can be plotted against each other;
// marks are of one channel.
bool readsAsStack(TIFF* tif, const std::vector<page>& pages, tiffStack& stack,
                  std::string& notes, bool marks = false) {
  const char* description = 0;
  if (!TIFFSetDirectory(tif, pages[0].directory) ||
      !TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description))
    return false;
  std::string why;
  const stackReading reading = readStackDescription(description, stack, why);
  std::vector<stackPage> shapes;
  for (const page& p : pages) shapes.push_back({p.width, p.height, p.samples, p.bits, p.format});
  // Its channels' names are the file's, as a page's are.
  for (std::string& name : stack.names) name = cleanName(name.c_str());
  if (reading == stackReading::stack && pagesFormStack(stack, shapes, why)) {
    if (marks || stack.channels > 1) return true;
    notes += (notes.empty() ? "" : " ") + oneChannelNote(stack);
    return false;
  }
  if (!why.empty()) notes += (notes.empty() ? "" : " ") + flatPagesNote(why, pages.size());
  return false;
}

}  // namespace

void knowGeoTiffTags() { installTiffHandlers(); }

namespace {

// The file a load reads and libtiff's handle on it, closed together
// however the load ends.
struct tiffFile {
  int fd = -1;
  placeInFile place = {-1, 0};
  TIFF* tif = 0;

  tiffFile() {}
  tiffFile(const tiffFile&) = delete;
  tiffFile& operator=(const tiffFile&) = delete;
  ~tiffFile() {
    if (tif) TIFFClose(tif);
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// Opens the file and describes its pages, so that nothing large is
// allocated for a file that is then refused. Read, not mapped: a file that
// shrinks under a mapping kills the process, where a read just comes back
// short. False when it cannot be opened; else `ok` says whether the pages
// could be described.
static bool openDescribed(const char* path, tiffFile& file, std::vector<page>& pages,
                          int& reduced, int& masks, bool& ok, std::string& error) {
  installTiffHandlers();
  lastTiffError.clear();
  // Not blocking: should the path name a FIFO by now, the open does not
  // wait for a writer, and reading it fails.
  file.fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) {
    error = strerror(errno);
    return false;
  }
  struct stat info;
  const double fileSize = fstat(file.fd, &info) == 0 ? (double)info.st_size : 0;
  file.place = {file.fd, 0};
  file.tif = openOn(path, file.place);
  if (!file.tif) {
    error = corrupt();
    return false;
  }
  ok = describePages(file.tif, fileSize, pages, reduced, masks, error);
  if (ok && !lastTiffError.empty()) {
    error = corrupt();
    ok = false;
  }
  return true;
}

tiffReadPlan defaultTiffReadPlan() {
  // A page of 4 MB takes about a millisecond to read: less is not worth
  // the threads' handles. A coded strip is read whole, and decoded in one
  // go, up to 1 MB; larger ones a row at a time, so that the threads
  // together hold little beside the image.
  return tiffReadPlan{usableThreads(), (size_t)4 << 20, (size_t)1 << 20};
}

bool loadTiffFile(const char* path, channelImage& image, std::string& error) {
  return loadTiffFile(path, image, error, defaultTiffReadPlan());
}

bool loadTiffFile(const char* path, channelImage& image, std::string& error,
                  const tiffReadPlan& plan) {
  std::vector<page> pages;
  int reduced = 0, masks = 0;
  bool ok;
  tiffFile file;
  if (!openDescribed(path, file, pages, reduced, masks, ok, error)) return false;
  TIFF* tif = file.tif;
  const pageSource source = {tif, file.fd, path, &plan};
  for (size_t i = 1; ok && i < pages.size(); i++) {
    if (pages[i].width != pages[0].width || pages[i].height != pages[0].height) {
      error = "its pages differ in size: page " + std::to_string(pages[0].directory + 1) +
              " is " + std::to_string(pages[0].width) + " x " +
              std::to_string(pages[0].height) + ", page " +
              std::to_string(pages[i].directory + 1) + " is " +
              std::to_string(pages[i].width) + " x " + std::to_string(pages[i].height);
      ok = false;
    }
  }
  tiffStack stack;
  std::string stackNote;
  const bool isStack = ok && readsAsStack(tif, pages, stack, stackNote);
  const int planes = isStack ? stack.planes() : 1;
  const std::string planesText = isStack ? " x " + std::to_string(planes) + " planes" : "";
  if (ok) {
    const double pixels = (double)pages[0].width * pages[0].height * planes;
    std::string shortfall;
    if (pixels > INT_MAX) {
      error = "the image is too large: " + std::to_string(pages[0].width) + " x " +
              std::to_string(pages[0].height) + planesText + " pixels would need " +
              memorySize(bytesToOpen(pages, plan, planes)) +
              ", and more pixels than can be numbered";
      ok = false;
    } else if (!memoryFits(bytesToOpen(pages, plan, planes), shortfall)) {
      error = "the image is too large: " + std::to_string(pages[0].width) + " x " +
              std::to_string(pages[0].height) + planesText + " pixels need " + shortfall;
      ok = false;
    }
  }
  // Then the pages in one pass from the first: seeking a directory walks
  // the chain from the start every time.
  channelImage loaded;
  std::vector<channelSamples> stackPageRead;
  const size_t planePixels = ok ? (size_t)pages[0].width * pages[0].height : 0;
  tdir_t current = 0;
  for (size_t i = 0; ok && i < pages.size(); i++) {
    if (i == 0) {
      current = pages[0].directory;
      ok = TIFFSetDirectory(tif, current);
    }
    for (; ok && current < pages[i].directory; current++) ok = TIFFReadDirectory(tif);
    if (ok && i == 0) readGeoreferencing(tif, loaded.georeferencing);
    const workPart page((double)i / pages.size(), 1.0 / pages.size());
    ok = ok && workGoesOn(0);
    ok = ok && readAnyPage(source, pages[i], isStack ? stackPageRead : loaded.channels);
    ok = ok && (!isStack ||
                placeStackPage(stack, i, planePixels, stackPageRead, loaded.channels));
    if (!ok) error = corrupt() + pageName((int)pages[i].directory);
  }
  if (ok && pages.size() == 1) readColourMap(tif, pages[0], loaded.colourMap);
  if (!ok) return false;
  nameChannels(pages, loaded);
  loaded.loadNotes = skippedNote(reduced, masks);
  // A stack's channel takes the no-data value and the metadata of its
  // first page.
  std::vector<page> channelPages = pages;
  if (isStack) channelPages.resize(stack.channels);
  for (int c = 0; isStack && c < stack.channels; c++)
    channelPages[c] = pages[c * stack.channelStride];
  if (isStack) finishStack(stack, loaded);
  setNoData(channelPages, loaded, loaded.loadNotes);
  applyMetadata(channelPages, loaded, loaded.loadNotes);
  if (!stackNote.empty()) loaded.loadNotes += (loaded.loadNotes.empty() ? "" : " ") + stackNote;
  loaded.width = (int)pages[0].width;
  loaded.height = (int)pages[0].height * planes;
  image = std::move(loaded);
  return true;
}

namespace {

std::string sizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Why the pages cannot be the marks of a width x height image of `planes`
// planes: the first of their layout that differs from a mask's, "" when
// none does.
std::string maskMismatch(const std::vector<page>& pages, int width, int height, int planes) {
  if (pages.size() != (size_t)planes)
    return "the file has " + std::to_string(pages.size()) + " pages; a mask" +
           (planes == 1 ? " has one" : " of this stack has " + std::to_string(planes));
  for (const page& p : pages) {
    if (p.samples != 1)
      return "the marks have " + std::to_string(p.samples) + " samples a pixel; a mask has one";
    if (p.bits != 8 || p.format != SAMPLEFORMAT_UINT || p.isYCbCr())
      return "the marks have " + std::to_string(p.bits) + "-bit " +
             (p.format == SAMPLEFORMAT_INT      ? "signed integer"
              : p.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                                                : "unsigned integer") +
             " samples; a mask has 8-bit unsigned ones";
    if (p.width != (uint32_t)width || p.height != (uint32_t)(height / planes))
      return "the marks are " + sizeText(p.width, p.height) + " pixels; the image is " +
             sizeText(width, height / planes);
  }
  return "";
}

}  // namespace

bool loadMaskTiff(const char* path, int width, int height, std::vector<unsigned char>& values,
                  std::string& note, std::string& error, int slices, int frames) {
  // The layout is checked before the samples are read: a file that is not
  // the image's mask costs no allocation of its size.
  std::vector<page> pages;
  int reduced = 0, masks = 0;
  bool ok;
  tiffFile file;
  if (!openDescribed(path, file, pages, reduced, masks, ok, error)) return false;
  tiffStack stack;
  std::string stackNote;
  const bool isStack = ok && readsAsStack(file.tif, pages, stack, stackNote, true);
  if (ok) error = maskShapeMismatch(isStack, stack, slices, frames), ok = error.empty();
  if (ok) error = maskMismatch(pages, width, height, slices * frames), ok = error.empty();
  std::vector<channelSamples> read, planes;
  const tiffReadPlan plan = defaultTiffReadPlan();
  const pageSource source = {file.tif, file.fd, path, &plan};
  const size_t planePixels = (size_t)width * (height / (slices * frames));
  tdir_t current = 0;
  for (size_t i = 0; ok && i < pages.size(); i++) {
    if (i == 0) {
      current = pages[0].directory;
      ok = TIFFSetDirectory(file.tif, current);
    }
    for (; ok && current < pages[i].directory; current++) ok = TIFFReadDirectory(file.tif);
    ok = ok && readAnyPage(source, pages[i], isStack ? read : planes);
    ok = ok && (!isStack || placeStackPage(stack, i, planePixels, read, planes));
    if (!ok) error = corrupt() + pageName((int)pages[i].directory);
  }
  if (!ok) return false;
  values.swap(std::get<std::vector<uint8_t>>(planes[0]));
  note = skippedNote(reduced, masks);
  return true;
}

// A page of the file for a band reader: its description, its first channel
// in the image, and a handle of its own at its directory.
struct tiffBands::state {
  // A handle for each plane of separate ones: coded strips are read row
  // by row, in order, which each plane's handle keeps.
  struct bandPage {
    page described;
    int firstChannel;
    std::vector<placeInFile> places;
    std::vector<TIFF*> tifs;
  };
  int fd = -1;
  std::vector<std::unique_ptr<bandPage>> pages;
  ~state() {
    for (auto& p : pages)
      for (TIFF* tif : p->tifs)
        if (tif) TIFFClose(tif);
    if (fd >= 0) close(fd);
  }
};

namespace {

template <class F>
auto withSampleType(const page& p, F work) {
  if (p.format == SAMPLEFORMAT_IEEEFP) return p.bits == 32 ? work(float()) : work(double());
  const bool sign = p.format == SAMPLEFORMAT_INT;
  switch (p.bits) {
    case 8: return sign ? work(int8_t()) : work(uint8_t());
    case 16: return sign ? work(int16_t()) : work(uint16_t());
    default: return sign ? work(int32_t()) : work(uint32_t());
  }
}

// Rows [top, top + rows) of one page's samples into their channels.
template <class T>
bool readBandOf(TIFF* const* tifs, const page& p, uint32_t top, uint32_t rows, T* const* out,
                std::vector<T>& buffer) {
  TIFF* tif = tifs[0];
  const int perChunk = p.samplesPerChunk();
  const int planes = p.separate() ? p.samples : 1;
  auto spread = [&](const T* src, int plane, uint32_t y, uint32_t left, uint32_t cols) {
    const size_t at = (size_t)(y - top) * p.width + left;
    for (int s = 0; s < perChunk; s++) {
      T* dst = out[plane + s];
      if (!dst) continue;
      for (uint32_t c = 0; c < cols; c++) dst[at + c] = src[(size_t)c * perChunk + s];
    }
  };
  if (!p.tiled) {
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0 || (uint64_t)rowBytes < (uint64_t)p.width * perChunk * sizeof(T)) return false;
    buffer.resize((size_t)rowBytes / sizeof(T) + 1);
    for (int plane = 0; plane < planes; plane++) {
      bool wanted = false;
      for (int s = 0; s < perChunk; s++) wanted = wanted || out[plane + s];
      if (!wanted) continue;
      for (uint32_t y = top; y < top + rows; y++) {
        if (TIFFReadScanline(tifs[plane], buffer.data(), y, (uint16_t)plane) < 0) return false;
        spread(buffer.data(), plane, y, 0, p.width);
      }
    }
    return true;
  }
  const tmsize_t tileBytes = TIFFTileSize(tif);
  if (tileBytes <= 0 || (uint64_t)tileBytes < (uint64_t)p.chunkW * p.chunkH * perChunk * sizeof(T))
    return false;
  buffer.resize((size_t)tileBytes / sizeof(T) + 1);
  for (int plane = 0; plane < planes; plane++) {
    bool wanted = false;
    for (int s = 0; s < perChunk; s++) wanted = wanted || out[plane + s];
    if (!wanted) continue;
    for (uint32_t tileTop = top / p.chunkH * p.chunkH; tileTop < top + rows; tileTop += p.chunkH)
      for (uint32_t left = 0; left < p.width; left += p.chunkW) {
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, tileTop, 0, (uint16_t)plane),
                                buffer.data(), tileBytes) < 0)
          return false;
        const uint32_t cols = std::min(p.chunkW, p.width - left);
        for (uint32_t y = std::max(top, tileTop); y < std::min(top + rows, tileTop + p.chunkH); y++)
          spread(&buffer[(size_t)(y - tileTop) * p.chunkW * perChunk], plane, y, left, cols);
      }
  }
  return true;
}

}  // namespace

tiffBands::tiffBands() {}
tiffBands::~tiffBands() {}

bool tiffBands::open(const char* path, std::string& error) {
  std::vector<page> described;
  int reduced = 0, masks = 0;
  bool ok;
  tiffFile file;
  if (!openDescribed(path, file, described, reduced, masks, ok, error)) return false;
  if (!ok) return false;
  // A microscopy stack's pages are planes of its channels, not channels:
  // it is read whole.
  tiffStack stack;
  std::string stackNote;
  if (readsAsStack(file.tif, described, stack, stackNote)) {
    error = "a " + stack.kind + " is read whole";
    return false;
  }
  // Scaled samples become other values, in floats, when read whole.
  for (const page& p : described)
    for (int k = 0; k < p.samples; k++)
      if (p.scaled(k)) {
        error = "its scaled samples are read whole";
        return false;
      }
  std::unique_ptr<state> opened(new state);
  opened->fd = dup(file.fd);
  channelImage head;
  int channel = 0;
  for (size_t i = 0; i < described.size(); i++) {
    const page& p = described[i];
    if (p.width != described[0].width || p.height != described[0].height) {
      error = "its pages differ in size";
      return false;
    }
    if (p.isYCbCr()) {
      error = "its YCbCr page is converted only when read whole";
      return false;
    }
    std::unique_ptr<state::bandPage> bp(new state::bandPage);
    bp->described = p;
    bp->firstChannel = channel;
    if (!TIFFSetDirectory(file.tif, p.directory)) {
      error = corrupt() + pageName((int)p.directory);
      return false;
    }
    if (i == 0) readGeoreferencing(file.tif, head.georeferencing);
    const uint64_t offset = TIFFCurrentDirOffset(file.tif);
    const int planes = p.separate() && !p.tiled ? p.samples : 1;
    bp->places.assign(planes, placeInFile{opened->fd, 0});
    bp->tifs.assign(planes, nullptr);
    for (int k = 0; k < planes; k++) {
      bp->tifs[k] = openOn(path, bp->places[k], "rmh");
      if (!bp->tifs[k] || !TIFFSetSubDirectory(bp->tifs[k], offset)) {
        error = corrupt() + pageName((int)p.directory);
        return false;
      }
    }
    for (int s = 0; s < p.samples; s++, channel++)
      withSampleType(p, [&](auto t) { head.channels.push_back(std::vector<decltype(t)>()); });
    opened->pages.push_back(std::move(bp));
  }
  nameChannels(described, head);
  head.loadNotes = skippedNote(reduced, masks);
  setNoData(described, head, head.loadNotes);
  applyMetadata(described, head, head.loadNotes);
  head.width = (int)described[0].width;
  head.height = (int)described[0].height;
  header = std::move(head);
  pages = std::move(opened);
  return true;
}

uint32_t tiffBands::bandRows(double bytes, int channelsRead) const {
  uint32_t step = 1;
  for (const auto& p : pages->pages)
    if (p->described.tiled) step = std::max(step, p->described.chunkH);
  const double rowBytes = std::max(1.0, (double)header.width * 8 * std::max(1, channelsRead));
  const uint32_t rows = (uint32_t)std::max(1.0, bytes / rowBytes);
  return std::max(step, rows / step * step);
}

bool tiffBands::read(uint32_t top, uint32_t rows, const std::vector<bool>& wanted,
                     std::vector<channelSamples>& band, std::string& error) {
  lastTiffError.clear();
  band.resize(header.channels.size());
  const size_t n = (size_t)rows * header.width;
  for (const auto& bp : pages->pages) {
    const page& p = bp->described;
    const bool ok = withSampleType(p, [&](auto t) {
      typedef decltype(t) T;
      std::vector<T*> out(p.samples, nullptr);
      for (int s = 0; s < p.samples; s++) {
        const int c = bp->firstChannel + s;
        if (c >= (int)wanted.size() || !wanted[c]) {
          band[c] = std::vector<T>();
          continue;
        }
        if (!std::holds_alternative<std::vector<T>>(band[c])) band[c] = std::vector<T>();
        std::vector<T>& v = std::get<std::vector<T>>(band[c]);
        v.resize(n);
        out[s] = v.data();
      }
      std::vector<T> buffer;
      return readBandOf<T>(bp->tifs.data(), p, top, rows, out.data(), buffer);
    });
    if (!ok || !lastTiffError.empty()) {
      error = corrupt() + pageName((int)p.directory);
      return false;
    }
  }
  return true;
}
