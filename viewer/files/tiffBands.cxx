// A TIFF read a band of rows at a time (tiffBands.h): the pages described
// as a whole load describes them, a handle on each at its directory, and
// rows read from them into channels of the samples' own types.
#include "viewer/files/tiffBands.h"

#include <unistd.h>

#include <algorithm>

#include "viewer/files/tiffChannelNames.h"
#include "viewer/files/tiffGdalChannels.h"
#include "viewer/files/tiffHandle.h"
#include "viewer/files/tiffMessages.h"
#include "viewer/files/tiffPage.h"
#include "viewer/files/tiffStack.h"
#include "viewer/files/tiffTags.h"

using namespace tiffRead;

// A page of the file for a band reader: its description, its first channel
// in the image, and a handle of its own at its directory.
struct tiffBands::state {
  // A handle for each plane of separate ones: coded strips are read row
  // by row, in order, which each plane's handle keeps.
  struct bandPage {
    page described;
    int firstChannel;
    // Each handle in `tifs` keeps a pointer to its element here, so this vector gets its full size
    // before the first openOn and must not be resized while a handle is open.
    std::vector<placeInFile> places;
    std::vector<TIFF*> tifs;
  };
  int fd = -1;
  std::vector<std::unique_ptr<bandPage>> pages;
  // The handles' close callback leaves the descriptor alone, so it is closed here, after the last
  // handle that reads through it.
  ~state() {
    for (auto& p : pages)
      for (TIFF* tif : p->tifs)
        if (tif) TIFFClose(tif);
    if (fd >= 0) close(fd);
  }
};

namespace {

// Calls `work` with a zero whose type alone matters: the C++ type of the page's samples. Every
// branch must return the same type, since the return type is deduced.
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
  // Copies one row of a chunk, its samples interleaved, to the channels. With 3 samples per chunk,
  // sample 1 of column 2 is src[2 * 3 + 1], or src[7]. A null channel is not wanted and is passed
  // over.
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
    // `spread` trusts the page's description for how far it reads, so a row that libtiff sizes
    // smaller is refused before it could be read past its end.
    if (rowBytes <= 0 || (uint64_t)rowBytes < (uint64_t)p.width * perChunk * sizeof(T)) return false;
    // The extra element covers a size that is no multiple of the sample: 7 bytes of 2-byte samples
    // give 3 + 1 elements.
    buffer.resize((size_t)rowBytes / sizeof(T) + 1);
    for (int plane = 0; plane < planes; plane++) {
      bool wanted = false;
      for (int s = 0; s < perChunk; s++) wanted = wanted || out[plane + s];
      // A separate plane with no wanted channel is not decoded at all.
      if (!wanted) continue;
      for (uint32_t y = top; y < top + rows; y++) {
        if (TIFFReadScanline(tifs[plane], buffer.data(), y, (uint16_t)plane) < 0) return false;
        spread(buffer.data(), plane, y, 0, p.width);
      }
    }
    return true;
  }
  // Tiles are decoded independently of each other, so one handle serves all planes here.
  const tmsize_t tileBytes = TIFFTileSize(tif);
  if (tileBytes <= 0 || (uint64_t)tileBytes < (uint64_t)p.chunkW * p.chunkH * perChunk * sizeof(T))
    return false;
  buffer.resize((size_t)tileBytes / sizeof(T) + 1);
  for (int plane = 0; plane < planes; plane++) {
    bool wanted = false;
    for (int s = 0; s < perChunk; s++) wanted = wanted || out[plane + s];
    if (!wanted) continue;
    // Starts at the tile row holding `top`. With tiles 256 high, rows 300 to 599 take the tile
    // rows at 256 and 512, giving rows 300 to 511 and then 512 to 599.
    for (uint32_t tileTop = top / p.chunkH * p.chunkH; tileTop < top + rows; tileTop += p.chunkH)
      for (uint32_t left = 0; left < p.width; left += p.chunkW) {
        if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, tileTop, 0, (uint16_t)plane),
                                buffer.data(), tileBytes) < 0)
          return false;
        // Tiles at the right edge are stored full width: at width 1000 with 256-wide tiles, the
        // last has 232 columns of image. The row offset below therefore still steps by chunkW.
        const uint32_t cols = std::min(p.chunkW, p.width - left);
        for (uint32_t y = std::max(top, tileTop); y < std::min(top + rows, tileTop + p.chunkH); y++)
          spread(&buffer[(size_t)(y - tileTop) * p.chunkW * perChunk], plane, y, left, cols);
      }
  }
  return true;
}

}  // namespace

// Defined here, with the destructor, because unique_ptr needs `state` complete to delete it.
tiffBands::tiffBands() {}
tiffBands::~tiffBands() {}

// Everything is built in locals and moved into `header` and `pages` at the end, so a failed open
// leaves the object as it was.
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
  // `file` closes its own descriptor on return; the duplicate outlives it. Sharing a file offset
  // does no harm, as pread ignores it.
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
    // With the offset, each new handle goes straight to this directory.
    const uint64_t offset = TIFFCurrentDirOffset(file.tif);
    const int planes = p.separate() && !p.tiled ? p.samples : 1;
    bp->places.assign(planes, placeInFile{opened->fd, 0});
    // Nulls let the destructor close just the handles opened if a later one fails.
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
  // Names come first because applyMetadata replaces them by index, and loadNotes is set before the
  // two calls that append to it.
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

// Needs a successful open. Counts 8 bytes a sample, the largest type: width 1000 and 2 channels
// make 16000 bytes a row, so 64000000 bytes allow 4000 rows, cut to 3840 for 256-high tiles. One
// tile row is the least, even if it exceeds `bytes`.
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
        // Replaced only when the type differs, so a band passed in again keeps its memory.
        if (!std::holds_alternative<std::vector<T>>(band[c])) band[c] = std::vector<T>();
        std::vector<T>& v = std::get<std::vector<T>>(band[c]);
        v.resize(n);
        out[s] = v.data();
      }
      std::vector<T> buffer;
      return readBandOf<T>(bp->tifs.data(), p, top, rows, out.data(), buffer);
    });
    // An error libtiff reported through its handler fails the read even when its calls returned
    // success. `band` may then be partly filled.
    if (!ok || !lastTiffError.empty()) {
      error = corrupt() + pageName((int)p.directory);
      return false;
    }
  }
  return true;
}
