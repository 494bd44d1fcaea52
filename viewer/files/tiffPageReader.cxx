// A page's samples read strip by strip or tile by tile, shared between
// threads that each take chunks on a handle of their own, into a plane a
// sample.
#include "viewer/files/tiffPageReader.h"

#include <atomic>

#include "viewer/files/tiffColour.h"
#include "viewer/files/tiffHandle.h"
#include "viewer/files/tiffMemory.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/workProgress.h"

namespace tiffRead {

namespace {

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

}  // namespace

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

}  // namespace tiffRead
