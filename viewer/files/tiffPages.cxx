// The walk over a TIFF's directories: each page described (its size,
// samples, layout, names and GDAL values) and checked before anything is
// allocated for it, the pages that hold the image told from overviews and
// masks, and whether they form a microscopy stack.
#include "viewer/files/tiffPage.h"

#include <algorithm>

#include "viewer/files/gdalMetadata.h"
#include "viewer/files/tiffChannelNames.h"
#include "viewer/files/tiffColour.h"
#include "viewer/files/tiffGdalChannels.h"
#include "viewer/files/tiffMessages.h"
#include "viewer/files/tiffStack.h"
#include "viewer/files/tiffTags.h"
#include "viewer/store/memoryBudget.h"

namespace tiffRead {

namespace {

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

// libtiff stops counting at 2^20 directories of its own accord.
const tdir_t libtiffMostDirectories = 1u << 20;

std::string tooManyPages(tdir_t count) {
  return "the TIFF has " + std::string(count >= libtiffMostDirectories ? "at least " : "") +
         std::to_string(count) + " pages, more than the " + std::to_string(mostPages) +
         " this viewer reads";
}

}  // namespace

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

// Whether the pages are a stack that the first one's description tells of;
// one that they do not follow is noted, and they are read as they are. So
// is an image's stack of one channel, which would leave nothing to plot it
// against, where its planes as channels can be plotted against each other;
// marks are of one channel.
bool readsAsStack(TIFF* tif, const std::vector<page>& pages, tiffStack& stack,
                  std::string& notes, bool marks) {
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

}  // namespace tiffRead
