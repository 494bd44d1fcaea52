/*
 * Turns the text of a TIFF's ImageDescription into counts of channels, slices and frames with a
 * page stride for each axis, and puts the pages' samples where these say. readStackDescription
 * picks the ImageJ or the OME-XML reader by how the text opens; both fill the same tiffStack, and
 * give a note when they refuse. pagesFormStack has to pass before pages are placed, because place
 * wraps a page number beyond the stack round to an earlier plane instead of refusing it.
 * placeStackPage then takes the pages one at a time, and finishStack gives the image its names and
 * shape. The rest words notes and the description of a saved mask.
 */
#include "viewer/files/tiffStack.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "viewer/files/gdalXmlTree.h"
#include "viewer/store/memoryBudget.h"
#include "viewer/store/pixelBands.h"

#include <cpl_minixml.h>

namespace {

// No stack in use comes near this many pages; the loader reads no more.
const uint64_t mostStackPages = 100000;

// A count as the description writes it: digits alone, blanks around them.
bool readCount(const char* text, uint64_t& count) {
  text += strspn(text, " \t\r");
  size_t digits = strspn(text, "0123456789");
  // Twelve digits at most, so that strtoull cannot overflow. A sign is no digit either, which
  // keeps out "-1"; strtoull itself would take it and wrap it round to a huge count.
  if (digits == 0 || digits > 12) return false;
  const char* end = text + digits;
  // Only blanks may follow the digits: "5 " is 5, while "5.0" and "3 4" are refused. `count` is
  // written on success alone, so callers must not read it after false.
  if (end[strspn(end, " \t\r")] != 0) return false;
  count = strtoull(text, 0, 10);
  return true;
}

// Text of the file made fit for a one-line note: cut to 40 bytes, with line breaks and other
// control characters turned into blanks.
std::string quoted(const std::string& text) {
  std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
  for (char& c : shown)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  return "\"" + shown + "\"";
}

// The strides of the three axes from their order, fastest first ("czt").
void setStrides(const char order[3], tiffStack& stack) {
  // Needs the stack's three counts set already. For 2 channels, 5 slices and 3 frames in the order
  // "czt" the strides become 1, 2 and 10; in the order "zct" slices get 1, channels 5 and frames
  // again 10.
  size_t stride = 1;
  for (int i = 0; i < 3; i++) {
    const char axis = order[i];
    // Every letter but 'c' and 'z' is taken for the frames, so a caller must pass each of c, z and
    // t once. Both readers check their order before they call.
    size_t& s = axis == 'c'   ? stack.channelStride
                : axis == 'z' ? stack.sliceStride
                              : stack.frameStride;
    s = stride;
    stride *= axis == 'c' ? stack.channels : axis == 'z' ? stack.slices : stack.frames;
  }
}

// Each of the three counts 1 or more, their product within what the loader
// reads; else why not.
std::string countsFault(const char* kind, const char* names[3], const uint64_t counts[3]) {
  uint64_t product = 1;
  for (int i = 0; i < 3; i++) {
    if (counts[i] == 0)
      return std::string("its ") + kind + " says " + names[i] + " is 0";
    // Checked before multiplying: three counts of at most 100000 have a product of at most 10^15,
    // which fits 64 bits. It also lets the readers narrow the counts to int without loss.
    if (counts[i] > mostStackPages)
      return std::string("its ") + kind + " says " + names[i] + " is " +
             std::to_string(counts[i]) + ", more than the " + std::to_string(mostStackPages) +
             " pages this viewer reads";
    product *= counts[i];
  }
  if (product > mostStackPages)
    return std::string("its ") + kind + " tells of " + std::to_string(product) +
           " planes, more than the " + std::to_string(mostStackPages) + " pages this viewer reads";
  return "";
}

// Goes through the description line by line as key=value. Lines without '=' and keys it has no use
// for are passed over, and a key given twice counts with its last value. `stack` is written only
// after every check, so it is unchanged unless the result is a stack.
stackReading readImageJ(const char* description, tiffStack& stack, std::string& note) {
  uint64_t images = 0, counts[3] = {1, 1, 1};  // channels, slices, frames
  bool given[3] = {false, false, false}, imagesGiven = false;
  std::string order = "czt";
  static const char* keys[3] = {"channels", "slices", "frames"};
  const char* line = description;
  while (*line) {
    const char* end = line + strcspn(line, "\n");
    const std::string text(line, end);
    line = *end ? end + 1 : end;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = text.substr(0, equals), value = text.substr(equals + 1);
    int which = -1;
    for (int i = 0; i < 3; i++)
      if (key == keys[i]) which = i;
    if (key == "order") {
      // Trims blanks and a '\r' from the end. Where nothing else is there, npos + 1 is 0 and the
      // order comes out empty, which the comparison with "czt" below refuses.
      order = value.substr(0, value.find_last_not_of(" \t\r") + 1);
      continue;
    }
    if (which < 0 && key != "images") continue;
    uint64_t count;
    if (!readCount(value.c_str(), count)) {
      note = "its ImageJ description says " + key + "=" + quoted(value) + ", which is not a count";
      return stackReading::ignored;
    }
    // A `which` below 0 can only mean the key "images" here, as other unknown keys were passed
    // over above.
    if (which < 0) images = count, imagesGiven = true;
    else counts[which] = count, given[which] = true;
  }
  // A stack of ImageJ's without its axes is one of slices.
  if (!given[0] && !given[1] && !given[2] && imagesGiven) counts[1] = images;
  // The counts are checked first, so the products below cannot overflow. An axis not given counts
  // as 1: images=30 with channels=2 and slices=5 but no frames makes 10, and is refused.
  std::string fault = countsFault("ImageJ description", keys, counts);
  if (fault.empty() && imagesGiven && images != counts[0] * counts[1] * counts[2])
    fault = "its ImageJ description tells of " + std::to_string(images) + " images, but of " +
            std::to_string(counts[0]) + " channels x " + std::to_string(counts[1]) +
            " slices x " + std::to_string(counts[2]) + " frames";
  // ImageJ writes its pages in this order alone; another is not guessed at.
  if (fault.empty() && order != "czt")
    fault = "its ImageJ description gives the order " + quoted(order) + ", not \"czt\"";
  if (!fault.empty()) {
    note = fault;
    return stackReading::ignored;
  }
  // A single plane of a single channel needs no placing, so it is read like a file without a
  // stack's description.
  if (counts[0] * counts[1] * counts[2] == 1) return stackReading::none;
  stack.kind = "ImageJ hyperstack";
  stack.channels = (int)counts[0], stack.slices = (int)counts[1], stack.frames = (int)counts[2];
  setStrides(order.c_str(), stack);
  return stackReading::stack;
}

// Counts direct children only, and elements only, since the tree keeps attributes and text in the
// same list of children. A null node has none.
int childCount(const CPLXMLNode* node, const char* name) {
  int n = 0;
  for (const CPLXMLNode* c = node ? node->psChild : 0; c; c = c->psNext)
    if (c->eType == CXT_Element && strcmp(c->pszValue, name) == 0) n++;
  return n;
}

// An attribute that is a count, `fallback` where it is not given; false
// when it is given and is not one.
bool attributeCount(const CPLXMLNode* node, const char* name, uint64_t fallback, uint64_t& v) {
  // The null default tells an attribute that is absent from one that is there but empty; the
  // latter is refused as no count.
  const char* text = CPLGetXMLValue(node, name, 0);
  if (!text) {
    v = fallback;
    return true;
  }
  return readCount(text, v);
}

std::string omeFault(const std::string& what) { return "its OME-XML " + what; }

// Checks the document from the outside in: the root, its one Image, the Pixels, their sizes and
// order, the channels, and last where the planes lie. `stack` is filled before that last check, so
// its fields mean something only when the result is stackReading::stack.
stackReading readOme(const char* description, tiffStack& stack, std::string& note) {
  gdalXmlTree tree(description);
  if (!tree.root) {
    note = omeFault("cannot be read") + (tree.error.empty() ? "" : " (" + tree.error + ")");
    return stackReading::ignored;
  }
  // Prefixes go from every element, so that "ome:Image" is found by the bare name "Image" in the
  // lookups below.
  CPLStripXMLNamespace(tree.root, 0, TRUE);
  // The '=' makes the search begin at the root and its siblings rather than among its children; an
  // XML declaration may stand before the OME element.
  const CPLXMLNode* ome = CPLGetXMLNode(tree.root, "=OME");
  if (!ome) return stackReading::none;  // XML of another kind
  const int images = childCount(ome, "Image");
  // A tiffStack has room for one set of axes, so several images, each with sizes of its own,
  // cannot be told by it.
  if (images != 1) {
    note = images == 0 ? omeFault("holds no image")
                       : omeFault("holds " + std::to_string(images) + " images");
    return stackReading::ignored;
  }
  const CPLXMLNode* pixels = CPLGetXMLNode(ome, "Image.Pixels");
  if (!pixels) {
    note = omeFault("gives its image no Pixels");
    return stackReading::ignored;
  }
  static const char* names[3] = {"SizeC", "SizeZ", "SizeT"};
  uint64_t counts[3], width, height;
  for (int i = 0; i < 3; i++)
    if (!attributeCount(pixels, names[i], 1, counts[i])) {
      note = omeFault("gives " + std::string(names[i]) + " as " +
                      quoted(CPLGetXMLValue(pixels, names[i], "")));
      return stackReading::ignored;
    }
  // A size not given becomes 0, and a width of 0 makes pagesFormStack skip its comparison of
  // sizes. The upper limit guards the casts to uint32_t below, where 2^32 would turn into 0.
  if (!attributeCount(pixels, "SizeX", 0, width) || !attributeCount(pixels, "SizeY", 0, height) ||
      width > UINT32_MAX || height > UINT32_MAX) {
    note = omeFault("gives a plane's size as " + quoted(CPLGetXMLValue(pixels, "SizeX", "")) +
                    " x " + quoted(CPLGetXMLValue(pixels, "SizeY", "")));
    return stackReading::ignored;
  }
  std::string fault = countsFault("OME-XML", names, counts);
  const std::string order = CPLGetXMLValue(pixels, "DimensionOrder", "");
  // Being one of these six makes sure that the order has five letters and that the last three are
  // C, Z and T once each, which the reading of order[2] to order[4] and setStrides rely on. A
  // missing DimensionOrder is refused too.
  static const char* orders[] = {"XYCZT", "XYCTZ", "XYZCT", "XYZTC", "XYTCZ", "XYTZC"};
  const bool known =
      std::find_if(std::begin(orders), std::end(orders),
                   [&](const char* o) { return order == o; }) != std::end(orders);
  if (fault.empty() && !known) fault = omeFault("gives the DimensionOrder " + quoted(order));
  // A channel of several samples is a colour picture's, whose pages hold
  // its samples together.
  for (const CPLXMLNode* c = pixels->psChild; fault.empty() && c; c = c->psNext) {
    // Set only when attributeCount returns true; the || below keeps it from being read otherwise.
    uint64_t samples;
    if (c->eType == CXT_Element && strcmp(c->pszValue, "Channel") == 0 &&
        (!attributeCount(c, "SamplesPerPixel", 1, samples) || samples != 1))
      fault = omeFault("gives a channel of " +
                       quoted(CPLGetXMLValue(c, "SamplesPerPixel", "")) + " samples");
  }
  if (!fault.empty()) {
    note = fault;
    return stackReading::ignored;
  }
  stack.kind = "OME-TIFF";
  stack.channels = (int)counts[0], stack.slices = (int)counts[1], stack.frames = (int)counts[2];
  stack.width = (uint32_t)width, stack.height = (uint32_t)height;
  // The letters after XY, fastest first: "XYZCT" gives z, c, t, so all slices of a channel come
  // before the next channel.
  const char axes[3] = {(char)tolower(order[2]), (char)tolower(order[3]), (char)tolower(order[4])};
  setStrides(axes, stack);
  // Where the file says which page holds a plane, it must be the page the
  // order gives: a file whose planes lie elsewhere, or in other files, is
  // not followed.
  for (const CPLXMLNode* d = pixels->psChild; d; d = d->psNext) {
    if (d->eType != CXT_Element || strcmp(d->pszValue, "TiffData") != 0) continue;
    uint64_t ifd, c, z, t;
    const bool read = attributeCount(d, "IFD", 0, ifd) && attributeCount(d, "FirstC", 0, c) &&
                      attributeCount(d, "FirstZ", 0, z) && attributeCount(d, "FirstT", 0, t);
    // `read` is tested first because the four numbers may be unset when it is false. With the
    // order XYCZT and 2 channels, an element with FirstC=1 and FirstZ=1 must have IFD 1 * 1 + 1 *
    // 2 = 3. Attributes left out count as 0.
    if (!read || c >= counts[0] || z >= counts[1] || t >= counts[2] ||
        ifd != c * stack.channelStride + z * stack.sliceStride + t * stack.frameStride) {
      note = omeFault("places its planes on pages other than their order gives");
      return stackReading::ignored;
    }
  }
  // Names are taken only when there is one Channel element for each channel, so that a name's
  // position is its channel's number; one without a Name holds its position with an empty string.
  // They are appended, so `stack` must come in without names.
  const int named = childCount(pixels, "Channel");
  if (named == stack.channels)
    for (const CPLXMLNode* c = pixels->psChild; c; c = c->psNext)
      if (c->eType == CXT_Element && strcmp(c->pszValue, "Channel") == 0)
        stack.names.push_back(CPLGetXMLValue(c, "Name", ""));
  if (stack.pages() == 1) return stackReading::none;
  return stackReading::stack;
}

}  // namespace

void tiffStack::place(size_t page, int& channel, int& plane) const {
  // Undoes the sum of strides: the division drops the faster axes, the remainder the slower ones.
  // With 2 channels, 5 slices, 3 frames and strides 1, 2, 10, page 13 is channel 13 % 2 = 1, slice
  // 6 % 5 = 1 and frame 1 % 3 = 1, thus plane 1 * 5 + 1 = 6.
  channel = (int)(page / channelStride % channels);
  const int z = (int)(page / sliceStride % slices), t = (int)(page / frameStride % frames);
  plane = t * slices + z;
}

stackReading readStackDescription(const char* description, tiffStack& stack, std::string& note) {
  // Cleared at the start, so text in `note` afterwards means that a description was refused.
  note.clear();
  if (!description) return stackReading::none;
  // A UTF-8 byte order mark and blanks may stand before the text; without skipping them neither
  // opening below would match.
  const char* start = description + (strncmp(description, "\xef\xbb\xbf", 3) == 0 ? 3 : 0);
  start += strspn(start, " \t\r\n");
  if (strncmp(start, "ImageJ=", 7) == 0) return readImageJ(start, stack, note);
  // A cheap look before parsing; readOme still returns none when the root element turns out not to
  // be OME.
  if (*start == '<' && strstr(start, "OME")) return readOme(start, stack, note);
  return stackReading::none;
}

// `note` must come in empty, since the loop takes any text in it for a fault of the page at hand.
bool pagesFormStack(const tiffStack& stack, const std::vector<stackPage>& pages,
                    std::string& note) {
  const std::string described = "its " + stack.kind + " description";
  if (pages.size() != stack.pages()) {
    note = described + " tells of " + std::to_string(stack.channels) + " channels x " +
           std::to_string(stack.slices) + " slices x " + std::to_string(stack.frames) +
           " frames, " + std::to_string(stack.pages()) + " pages, but the file has " +
           std::to_string(pages.size());
    return false;
  }
  for (size_t i = 0; i < pages.size(); i++) {
    // Pages are compared with the first in type, but with the description in size. Where that
    // gives no size, as with ImageJ, sizes are not compared here; placeStackPage then refuses a
    // page that has not planePixels samples.
    const stackPage& p = pages[i];
    const std::string page = "page " + std::to_string(i + 1);
    if (p.samples != 1)
      note = page + " holds " + std::to_string(p.samples) + " samples a pixel";
    else if (p.bits != pages[0].bits || p.format != pages[0].format)
      note = page + " is of another type than page 1";
    else if (stack.width && (p.width != stack.width || p.height != stack.height))
      note = described + " gives planes of " + std::to_string(stack.width) + " x " +
             std::to_string(stack.height) + " pixels, but " + page + " is " +
             std::to_string(p.width) + " x " + std::to_string(p.height);
    if (!note.empty()) return false;
  }
  return true;
}

std::string flatPagesNote(const std::string& why, size_t pages) {
  return "Not read as a stack: " + why + "; the " + std::to_string(pages) +
         (pages == 1 ? " page is read as it is." : " pages are read as they are, one after another.");
}

std::string oneChannelNote(const tiffStack& stack) {
  const std::string kind = stack.kind == "OME-TIFF" ? "An OME-TIFF" : "An " + stack.kind;
  return kind + " of one channel: its " + std::to_string(stack.planes()) + " planes (" +
         stackShapeText(stack.slices, stack.frames) +
         ") are read as channels, one a page in the file's order, to be plotted against each "
         "other.";
}

bool placeStackPage(const tiffStack& stack, size_t page, size_t planePixels,
                    std::vector<channelSamples>& read, std::vector<channelSamples>& channels) {
  int channel, plane;
  stack.place(page, channel, plane);
  // Only the list grows here, on the first page; a channel's samples are allocated when its own
  // first page comes.
  if (channels.size() < (size_t)stack.channels) channels.resize(stack.channels);
  if (read.size() != 1) return false;
  const bool placed = std::visit(
      [&](auto& samples) {
        typedef std::decay_t<decltype(samples)> samplesType;
        channelSamples& into = channels[channel];
        // Every plane of the channel in one block. Pages of 100 x 100 pixels in 5 slices and 3
        // frames make 150000 samples, and plane 6 begins at sample 60000.
        const size_t total = planePixels * stack.planes();
        // The fresh memory of a channel of every plane, faulted in by all
        // threads: a stack of 400 MB opens in nearly the time its pages as
        // channels of their own would.
        if (std::visit([](const auto& v) { return v.empty(); }, into))
          into = zerosFaultedInParallel<typename samplesType::value_type>(total, usableThreads());
        // The channel took its sample type from its first page, so a later page of another type
        // finds no vector of its own type here and is refused.
        samplesType* all = std::get_if<samplesType>(&into);
        if (!all || all->size() != total || samples.size() != planePixels) return false;
        std::copy(samples.begin(), samples.end(), all->begin() + plane * planePixels);
        return true;
      },
      read[0]);
  // Emptied whether or not the page was placed; samples left here would make the next page fail
  // the test for exactly one channel if it were added to them.
  read.clear();
  return placed;
}

void finishStack(const tiffStack& stack, channelImage& image) {
  image.names.clear();
  for (int c = 0; c < stack.channels; c++) {
    // The list of names is empty for ImageJ and for OME-XML whose Channel elements do not match
    // the count, hence the test of its size.
    const std::string own = c < (int)stack.names.size() ? stack.names[c] : "";
    image.names.push_back(own.empty() ? "channel " + std::to_string(c + 1) : own);
    // One name from the file is enough to set this, and it is not unset if it was true before.
    image.namedByFile = image.namedByFile || !own.empty();
  }
  image.slices = stack.slices;
  image.frames = stack.frames;
}

std::string maskShapeMismatch(bool isStack, const tiffStack& stack, int slices, int frames) {
  if (isStack && stack.channels != 1)
    return "the marks are a stack of " + std::to_string(stack.channels) +
           " channels; a mask has one";
  // A file that is no stack counts as 1 slice and 1 frame. The axes are compared one by one, so 5
  // slices x 3 frames does not match 3 x 5 though both have 15 planes.
  const int maskSlices = isStack ? stack.slices : 1, maskFrames = isStack ? stack.frames : 1;
  if (maskSlices == slices && maskFrames == frames) return "";
  auto shape = [](int z, int t) {
    return z * t > 1 ? "a stack of " + stackShapeText(z, t) : stackShapeText(z, t);
  };
  return "the marks are " + shape(maskSlices, maskFrames) + "; the image is " +
         shape(slices, frames);
}

std::string stackMaskDescription(int slices, int frames, const std::string& legend) {
  // The legend is a line of its own.
  std::string line = legend;
  // A line break inside the legend would start a new line, and a part such as "slices=9" would
  // then be read as a count.
  std::replace(line.begin(), line.end(), '\n', ' ');
  // Must stay readable by readImageJ: "ImageJ=" comes first, and images is the product of the
  // counts, 15 for 5 slices and 3 frames. No order is written, which stands for "czt".
  return "ImageJ=1.11a\nimages=" + std::to_string(slices * frames) + "\nchannels=1\nslices=" +
         std::to_string(slices) + "\nframes=" + std::to_string(frames) +
         "\nhyperstack=true\nmode=grayscale\nloop=false\nmarks=" + line + "\n";
}
