// What reading a TIFF holds at its peak, and so how many threads share a
// page; and whether that fits, so that a load is refused before its
// allocations when it does not.
#include "viewer/files/tiffMemory.h"

#include <limits.h>
#include <math.h>

#include <algorithm>

#include "viewer/store/memoryBudget.h"

namespace tiffRead {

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

// What opening the pages needs at its peak: their channels, and beside
// them what the reader holds for the page that takes most: its threads'
// buffers (readPage), or for subsampled YCbCr libtiff's RGBA raster and
// the chunk it decodes into it. A stack's pages are `planes` planes of
// its channels, each read on its own before it goes to its place.
double bytesToOpen(const std::vector<page>& pages, const tiffReadPlan& plan, int planes) {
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

bool pagesFit(const std::vector<page>& pages, const tiffReadPlan& plan, int planes,
              const std::string& planesText, std::string& error) {
  const double pixels = (double)pages[0].width * pages[0].height * planes;
  std::string shortfall;
  if (pixels > INT_MAX) {
    error = "the image is too large: " + std::to_string(pages[0].width) + " x " +
            std::to_string(pages[0].height) + planesText + " pixels would need " +
            memorySize(bytesToOpen(pages, plan, planes)) +
            ", and more pixels than can be numbered";
    return false;
  }
  if (!memoryFits(bytesToOpen(pages, plan, planes), shortfall)) {
    error = "the image is too large: " + std::to_string(pages[0].width) + " x " +
            std::to_string(pages[0].height) + planesText + " pixels need " + shortfall;
    return false;
  }
  return true;
}

}  // namespace tiffRead
