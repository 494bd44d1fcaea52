// TIFF through libtiff: 8, 16 and 32-bit integer and 32/64-bit floating
// samples, any number a pixel, contiguous or separate planes, strips or
// tiles. The pages of a multi-page file (a set of bands) become one image
// with the pages' channels one after another; those of an ImageJ or OME
// stack, its channels of every slice and time point (tiffStack.h). Here
// the whole load and the marks' load; the steps they take lie in the
// tiff*.cxx beside it, a step a file.
#include <string>
#include <vector>

#include "viewer/files/imageFiles.h"
#include "viewer/files/tiffChannelNames.h"
#include "viewer/files/tiffColour.h"
#include "viewer/files/tiffGdalChannels.h"
#include "viewer/files/tiffHandle.h"
#include "viewer/files/tiffMemory.h"
#include "viewer/files/tiffMessages.h"
#include "viewer/files/tiffPage.h"
#include "viewer/files/tiffPageReader.h"
#include "viewer/files/tiffStack.h"
#include "viewer/files/tiffTags.h"
#include "viewer/store/pixelBands.h"
#include "viewer/store/workProgress.h"

using namespace tiffRead;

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
  if (ok) ok = pagesFit(pages, plan, planes, planesText, error);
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

