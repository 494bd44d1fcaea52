// Microscopy stacks in TIFF: ImageJ's hyperstacks and OME-TIFF, told by
// what the first page's ImageDescription says of the pages. Their
// fluorescence channels become the image's channels, and their slices and
// time points more pixels of each (channelImage's planes), so that a plot
// takes in every voxel.
#ifndef BIVHIST_VIEWER_FILES_TIFFSTACK_H
#define BIVHIST_VIEWER_FILES_TIFFSTACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "viewer/store/channelImage.h"

struct tiffStack {
  std::string kind;  // "ImageJ hyperstack", "OME-TIFF": what the file calls itself
  int channels = 1, slices = 1, frames = 1;
  // The page of channel c, slice z and time point t, counted from 0 among
  // the pages that hold the image, is c * channelStride + z * sliceStride
  // + t * frameStride.
  size_t channelStride = 1, sliceStride = 1, frameStride = 1;
  // The plane's size the description gives; 0 where it gives none (ImageJ).
  uint32_t width = 0, height = 0;
  std::vector<std::string> names;  // each channel's own, where the file names them

  size_t pages() const { return (size_t)channels * slices * frames; }
  int planes() const { return slices * frames; }
  // The channel and the plane (t * slices + z) a page holds.
  void place(size_t page, int& channel, int& plane) const;
};

enum class stackReading {
  none,     // the description is not one of a stack
  stack,    // it is, laid out as `stack` says
  ignored,  // it says it is one, but cannot be followed: `note` says why
};

// The stack an ImageDescription tells of: ImageJ's "ImageJ=" lines of
// images=, channels=, slices=, frames= (pages in channel, slice, frame
// order, as ImageJ writes them), or OME-XML's Pixels (SizeC, SizeZ, SizeT,
// DimensionOrder) and Channel names. A description of a single plane and
// channel is none.
stackReading readStackDescription(const char* description, tiffStack& stack, std::string& note);

// What the loader knows of each page that holds the image.
struct stackPage {
  uint32_t width, height;
  int samples, bits, format;
};

// Whether the pages are those the stack tells of: as many, each of one
// sample, all of one type and of the size the description gives. When not,
// `note` says why.
bool pagesFormStack(const tiffStack& stack, const std::vector<stackPage>& pages,
                    std::string& note);

// The note for a stack that is not followed: the pages are read as they
// would be without the description.
std::string flatPagesNote(const std::string& why, size_t pages);

// The note for a stack of one channel read as its planes, a channel each:
// "An ImageJ hyperstack of one channel: its 15 planes (5 slices and 3
// frames) are read as channels, page 1 as channel 0, to be plotted against
// each other."
std::string oneChannelNote(const tiffStack& stack);

// The one channel of page `page`, just read into `read`, moved into its
// channel's place among `channels`, each of planePixels x planes samples,
// allocated as the channel's first page comes. False when the page is not
// of the type of the channel's other pages.
bool placeStackPage(const tiffStack& stack, size_t page, size_t planePixels,
                    std::vector<channelSamples>& read, std::vector<channelSamples>& channels);

// The image's names and planes once every page is placed: "DAPI" where the
// file names a channel, else "channel 2".
void finishStack(const tiffStack& stack, channelImage& image);

// Why marks whose file is (`isStack`) or is not that stack are not of an
// image of `slices` x `frames` planes, by the shapes of both; "" when they
// are.
std::string maskShapeMismatch(bool isStack, const tiffStack& stack, int slices, int frames);

// What a mask saved for a stack says in its ImageDescription, so that ImageJ
// and tifffile read it back with its axes: one channel, the image's slices
// and frames, and the marks' legend on a line of its own.
std::string stackMaskDescription(int slices, int frames, const std::string& legend);

#endif
