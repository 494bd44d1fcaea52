// Microscopy stacks: ImageJ hyperstacks and OME-TIFF written by tifffile,
// read as channels of every voxel, their marks saved as a stack that
// tifffile reads back with its axes, and descriptions that lie.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include <FL/Fl_Hor_Value_Slider.H>
#include <FL/fl_draw.H>

#include "tests/scratchFiles.h"
#include "tests/viewerFixture.h"
#include "viewer/files/imageFiles.h"
#include "tests/composedPicture.h"
#include "viewer/store/viewerIO.h"
#include "viewer/windows/planeSliders.h"

namespace {

const int C = 2, Z = 5, T = 3, Y = 4, X = 6;

// What writeStack.py prints, and whether it ran: Debian's python3, which
// has Debian's tifffile.
bool runWriter(const std::string& arguments, std::string* output = 0) {
  const std::string command = std::string(BIVHIST_PYTHON) + " " BIVHIST_SOURCE_DIR
                              "/tests/writeStack.py " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  if (status != 0) ADD_FAILURE() << command << ":\n" << text;
  return status == 0;
}

// The value the writer gave the voxel.
double written(int c, int z, int t, int y, int x, bool floating) {
  return (c * 7 + z * 3 + t * 11 + y * 2 + x) % 251 + (floating ? 0.5 : 0);
}

}  // namespace

// Both kinds, in each type and in orders of their axes other than ImageJ's:
// the channels are the fluorescence channels, each of every slice and time
// point, plane t * slices + z below the one before, and the plot has a
// point for every voxel.
TEST(StackTest, HyperstacksReadAsChannelsOfEveryVoxel) {
  struct Case {
    const char *kind, *type, *axes, *typeName, *names[2];
  } cases[] = {
      {"imagej", "uint8", "TZCYX", "8-bit", {"channel 1", "channel 2"}},
      {"imagej", "uint16", "TZCYX", "16-bit", {"channel 1", "channel 2"}},
      {"imagej", "float32", "TZCYX", "32-bit float", {"channel 1", "channel 2"}},
      {"ome", "uint8", "TZCYX", "8-bit", {"DAPI", "GFP"}},
      {"ome", "uint16", "TZCYX", "16-bit", {"DAPI", "GFP"}},
      {"ome", "float32", "TZCYX", "32-bit float", {"DAPI", "GFP"}},
      {"ome", "uint16", "ZTCYX", "16-bit", {"DAPI", "GFP"}},
      {"ome", "uint16", "CTZYX", "16-bit", {"DAPI", "GFP"}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.kind) + " " + c.type + " " + c.axes;
    const std::string path = tempPath("stack.tif");
    ASSERT_TRUE(runWriter(std::string(c.kind) + " " + c.type + " " + c.axes + " " + path));
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << what << ": " << error;
    unlink(path.c_str());
    EXPECT_EQ(image.loadNotes, "") << what;
    ASSERT_EQ(image.channelCount(), C) << what;
    ASSERT_EQ(image.width, X) << what;
    ASSERT_EQ(image.height, Y * Z * T) << what;
    EXPECT_EQ(image.slices, Z) << what;
    EXPECT_EQ(image.frames, T) << what;
    EXPECT_EQ(image.planeHeight(), Y) << what;
    const bool floating = std::string(c.type) == "float32";
    for (int ch = 0; ch < C; ch++) {
      EXPECT_EQ(image.channelName(ch), c.names[ch]) << what;
      EXPECT_EQ(image.typeName(ch), c.typeName) << what;
      int wrong = 0;
      for (int t = 0; t < T; t++)
        for (int z = 0; z < Z; z++)
          for (int y = 0; y < Y; y++)
            for (int x = 0; x < X; x++) {
              const int pixel = ((t * Z + z) * Y + y) * X + x;
              wrong += image.value(ch, pixel) != written(ch, z, t, y, x, floating);
            }
      EXPECT_EQ(wrong, 0) << what << ", channel " << ch;
    }
    viewerIO io;
    io.setImage(image);
    std::vector<BHPoint> points;
    double minX, minY, maxX, maxY;
    ASSERT_TRUE(io.subsetForBH(points, 0, 1, minX, minY, maxX, maxY)) << what;
    EXPECT_EQ(points.size(), (size_t)(X * Y * Z * T)) << what;
  }
  // A stack cut short is refused, the image left as it was.
  const std::string path = tempPath("cut.tif");
  ASSERT_TRUE(runWriter("imagej uint16 TZCYX " + path));
  const std::string bytes = readFile(path);
  writeFile(path, bytes.substr(0, bytes.size() / 2));
  channelImage image;
  image.width = 9;
  std::string error;
  EXPECT_FALSE(loadImageFile(path.c_str(), image, error));
  EXPECT_EQ(error.substr(0, 37), "the TIFF data is corrupt or truncated") << error;
  EXPECT_EQ(image.width, 9);
  unlink(path.c_str());
}

// The marks of a stack are saved as an ImageJ hyperstack of the same
// slices and frames, which tifffile reads back with its axes, voxel for
// voxel, and which Open marks reads; a mask of another shape is refused by
// its shape and the image's.
TEST(StackTest, MarksAreSavedAndOpenedAsAStackOfTheSameShape) {
  const std::string stack = tempPath("marked.tif"), marks = tempPath("marks.tif");
  ASSERT_TRUE(runWriter("imagej uint16 TZCYX " + stack));
  viewerIO io;
  channelImage image;
  std::string error, note;
  ASSERT_TRUE(loadImageFile(stack.c_str(), image, error)) << error;
  io.setImage(image);
  // A mark in some voxels of every plane, another where the values say.
  std::vector<unsigned char> values(io.marks.overlay.size());
  for (size_t i = 0; i < values.size(); i++) values[i] = i % 7 == 0 ? 1 : i % 11 == 0 ? 4 : 0;
  std::vector<unsigned char> marked = values;
  io.marks.setMarks(values);
  ASSERT_TRUE(io.marks.saveMarks(marks.c_str(), error)) << error;
  std::string read;
  ASSERT_TRUE(runWriter("marks " + marks, &read));
  std::string expected = "TZYX " + std::to_string(T) + " " + std::to_string(Z) + " " +
                         std::to_string(Y) + " " + std::to_string(X) + " True\n";
  for (size_t i = 0; i < marked.size(); i++)
    expected += std::to_string(marked[i]) + (i + 1 < marked.size() ? " " : "\n");
  EXPECT_EQ(read, expected);

  io.marks.clearMarksWithoutUndo();
  ASSERT_TRUE(io.marks.openMarks(marks.c_str(), note, error)) << error;
  EXPECT_EQ(io.marks.overlay, marked);

  // Another shape, a single plane, and the stack's marks on a flat image.
  const std::string other = tempPath("other.tif"), flat = tempPath("flat.tif");
  channelImage shaped;
  shaped.width = X, shaped.height = Y * 2 * 7, shaped.slices = 2, shaped.frames = 7;
  shaped.channels.push_back(std::vector<uint8_t>(X * Y * 14));
  std::vector<unsigned char> some(X * Y * 14, 2), plane(X * Y * Z * T, 2);
  ASSERT_TRUE(saveMaskTiff(other.c_str(), X, Y * 14, some.data(), "", {}, error, 2, 7)) << error;
  ASSERT_TRUE(saveMaskTiff(flat.c_str(), X, Y * Z * T, plane.data(), "", {}, error)) << error;
  struct Case {
    std::string mask;
    int slices, frames;
    const char* refusal;
  } refusals[] = {
      {other, Z, T, "the marks are a stack of 2 slices and 7 frames; the image is a stack of "
                    "5 slices and 3 frames"},
      {flat, Z, T, "the marks are a single plane; the image is a stack of 5 slices and 3 frames"},
      {marks, 1, 1, "the marks are a stack of 5 slices and 3 frames; the image is a single plane"},
      {stack, Z, T, "the marks are a stack of 2 channels; a mask has one"},
  };
  for (const Case& c : refusals) {
    std::vector<unsigned char> kept(3, 9);
    error.clear();
    EXPECT_FALSE(loadMaskFile(c.mask.c_str(), X, Y * Z * T, kept, note, error, c.slices,
                              c.frames));
    EXPECT_EQ(error, c.refusal);
    EXPECT_EQ(kept, std::vector<unsigned char>(3, 9));
  }
  for (const std::string& p : {stack, marks, other, flat}) unlink(p.c_str());
}

namespace {

// A file of `pages` 2 x 2 8-bit pages, page i all i, the first described
// by `description`.
void writeDescribed(const std::string& path, int pages, const std::string& description,
                    int width = 2, int height = 2) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  for (int i = 0; i < pages; i++) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)height);
    if (i == 0) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
    std::vector<unsigned char> row(width, (unsigned char)i);
    for (int y = 0; y < height; y++) TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0);
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

std::string imagej(const char* counts) { return std::string("ImageJ=1.54f\n") + counts; }

std::string ome(const char* pixels, const char* inside = "<TiffData/>") {
  return std::string("<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/"
                     "Schemas/OME/2016-06\"><Image ID=\"Image:0\"><Pixels ") +
         pixels + ">" + inside + "</Pixels></Image></OME>";
}

}  // namespace

// A description that does not agree with the pages, or cannot be read, is
// told of, and every page is read as it is, a channel each: nothing is
// lost, nothing is guessed.
TEST(StackTest, DescriptionsThatLieLeaveThePagesAsTheyAre) {
  struct Case {
    const char* what;
    int pages;
    std::string description;
    const char* note;
  } cases[] = {
      {"a page fewer", 29, imagej("images=30\nchannels=2\nslices=5\nframes=3\nhyperstack=true\n"),
       "its ImageJ hyperstack description tells of 2 channels x 5 slices x 3 frames, 30 pages, "
       "but the file has 29"},
      {"a page more", 31, imagej("images=30\nchannels=2\nslices=5\nframes=3\n"),
       "its ImageJ hyperstack description tells of 2 channels x 5 slices x 3 frames, 30 pages, "
       "but the file has 31"},
      {"images against the axes", 30, imagej("images=24\nchannels=2\nslices=5\nframes=3\n"),
       "its ImageJ description tells of 24 images, but of 2 channels x 5 slices x 3 frames"},
      {"no channels", 6, imagej("images=6\nchannels=0\nslices=6\n"),
       "its ImageJ description says channels is 0"},
      {"huge channels", 6, imagej("channels=4294967298\nslices=3\n"),
       "its ImageJ description says channels is 4294967298, more than the 100000 pages this "
       "viewer reads"},
      {"a product that wraps", 6, imagej("channels=65536\nslices=65536\nframes=2\n"),
       "its ImageJ description tells of 8589934592 planes, more than the 100000 pages this "
       "viewer reads"},
      {"a count that is not one", 6, imagej("channels=-2\nslices=3\n"),
       "its ImageJ description says channels=\"-2\", which is not a count"},
      {"an order of other axes", 6, imagej("channels=2\nslices=3\norder=cqz\n"),
       "its ImageJ description gives the order \"cqz\", not \"czt\""},
      {"another order", 6, imagej("channels=2\nslices=3\norder=zct\n"),
       "its ImageJ description gives the order \"zct\", not \"czt\""},
      {"malformed XML", 6, "<?xml version=\"1.0\"?><OME><Image><Pixels SizeC=\"2\"</OME>",
       "its OME-XML cannot be read"},
      {"sizes that lie", 6, ome("DimensionOrder=\"XYCZT\" SizeX=\"2\" SizeY=\"2\" SizeC=\"2\" "
                                "SizeZ=\"4\" SizeT=\"1\""),
       "its OME-TIFF description tells of 2 channels x 4 slices x 1 frames, 8 pages, but the "
       "file has 6"},
      {"a plane's size that lies", 6, ome("DimensionOrder=\"XYCZT\" SizeX=\"3\" SizeY=\"2\" "
                                          "SizeC=\"2\" SizeZ=\"3\""),
       "its OME-TIFF description gives planes of 3 x 2 pixels, but page 1 is 2 x 2"},
      {"an unknown order", 6, ome("DimensionOrder=\"XYQZT\" SizeC=\"2\" SizeZ=\"3\""),
       "its OME-XML gives the DimensionOrder \"XYQZT\""},
      {"no order", 6, ome("SizeC=\"2\" SizeZ=\"3\""), "its OME-XML gives the DimensionOrder \"\""},
      {"a size that is no count", 6, ome("DimensionOrder=\"XYCZT\" SizeC=\"two\" SizeZ=\"3\""),
       "its OME-XML gives SizeC as \"two\""},
      {"a zero size", 6, ome("DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"0\""),
       "its OME-XML says SizeZ is 0"},
      {"planes on other pages", 6,
       ome("DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"3\"",
           "<TiffData IFD=\"0\" FirstZ=\"1\"/>"),
       "its OME-XML places its planes on pages other than their order gives"},
      {"colour channels", 6,
       ome("DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"3\"", "<Channel SamplesPerPixel=\"3\"/>"),
       "its OME-XML gives a channel of \"3\" samples"},
      {"two images", 6,
       "<OME><Image><Pixels DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"3\"/></Image>"
       "<Image><Pixels DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"3\"/></Image></OME>",
       "its OME-XML holds 2 images"},
  };
  for (const Case& c : cases) {
    const std::string path = tempPath("lies.tif");
    writeDescribed(path, c.pages, c.description);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << c.what << ": " << error;
    unlink(path.c_str());
    // GDAL's own words on XML it cannot read come between.
    const std::string starts = "Not read as a stack: " + std::string(c.note),
                      ends = "; the " + std::to_string(c.pages) +
                             " pages are read as they are, one after another.";
    EXPECT_EQ(image.loadNotes.substr(0, starts.size()), starts) << c.what;
    EXPECT_GE(image.loadNotes.size(), starts.size() + ends.size()) << c.what;
    EXPECT_EQ(image.loadNotes.substr(image.loadNotes.size() - std::min(image.loadNotes.size(), ends.size())), ends) << c.what;
    EXPECT_FALSE(image.isStack()) << c.what;
    ASSERT_EQ(image.channelCount(), c.pages) << c.what;
    EXPECT_EQ(image.height, 2) << c.what;
    for (int i = 0; i < c.pages; i++) EXPECT_EQ(image.value(i, 3), i) << c.what;
  }
  // Names the file gives its channels are cleaned as a page's are.
  {
    const std::string path = tempPath("named.tif");
    writeDescribed(path, 6,
                   ome("DimensionOrder=\"XYCZT\" SizeC=\"2\" SizeZ=\"3\"",
                       "<Channel Name=\"GFP&#x9;&#x1;\xff\"/><Channel Name=\"  \"/>"));
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
    unlink(path.c_str());
    EXPECT_EQ(image.channelName(0), "GFP ?");
    EXPECT_EQ(image.channelName(1), "channel 2");
    EXPECT_EQ(image.slices, 3);
  }
  // A stack of one channel would leave nothing to plot against it: its
  // planes are channels instead.
  struct OneChannel {
    std::string description;
    const char* note;
  } oneChannel[] = {
      {imagej("images=6\nslices=3\nframes=2\nhyperstack=true\n"),
       "An ImageJ hyperstack of one channel: its 6 planes (3 slices and 2 frames) are read as "
       "channels, one a page in the file's order, to be plotted against each other."},
      {imagej("images=6\n"),
       "An ImageJ hyperstack of one channel: its 6 planes (6 slices) are read as channels, one a "
       "page in the file's order, to be plotted against each other."},
      {ome("DimensionOrder=\"XYZCT\" SizeZ=\"2\" SizeT=\"3\""),
       "An OME-TIFF of one channel: its 6 planes (2 slices and 3 frames) are read as channels, "
       "one a page in the file's order, to be plotted against each other."},
  };
  for (const OneChannel& c : oneChannel) {
    const std::string path = tempPath("one.tif");
    writeDescribed(path, 6, c.description);
    channelImage image;
    std::string error;
    ASSERT_TRUE(loadImageFile(path.c_str(), image, error)) << error;
    unlink(path.c_str());
    EXPECT_EQ(image.loadNotes, c.note);
    EXPECT_FALSE(image.isStack());
    EXPECT_EQ(image.channelCount(), 6);
  }
}

// Stacks given as the bands of one image join when their planes are alike;
// a stack and a plane of as many pixels, or stacks of other shapes, do not.
TEST(StackTest, StacksJoinOnlyStacksOfTheirShape) {
  const std::string a = tempPath("a.tif"), b = tempPath("b.tif"), flat = tempPath("tall.tif"),
                    other = tempPath("other.tif");
  ASSERT_TRUE(runWriter("imagej uint8 TZCYX " + a));
  ASSERT_TRUE(runWriter("ome uint16 TZCYX " + b));
  writeDescribed(flat, 1, "one tall plane", X, Y * Z * T);
  writeDescribed(other, 2 * 15, imagej("images=30\nchannels=2\nslices=3\nframes=5\n"), X, Y);
  channelImage image;
  std::string error;
  ASSERT_TRUE(loadBandFiles({a, b}, image, error)) << error;
  EXPECT_EQ(image.channelCount(), 4);
  EXPECT_EQ(image.slices, Z);
  EXPECT_EQ(image.frames, T);
  EXPECT_EQ(image.channelName(3), "bivhist-" + std::to_string(getpid()) + "-b:GFP");
  EXPECT_FALSE(loadBandFiles({a, flat}, image, error));
  EXPECT_EQ(error, flat + " is 6 x 60, " + a + " is 6 x 4 in 5 slices and 3 frames");
  EXPECT_FALSE(loadBandFiles({a, other}, image, error));
  EXPECT_EQ(error, other + " is 6 x 4 in 3 slices and 5 frames, " + a +
                       " is 6 x 4 in 5 slices and 3 frames");
  for (const std::string& p : {a, b, flat, other}) unlink(p.c_str());
}

namespace {

class StackWindowTest : public computedPlotFixture {};

}  // namespace

// Opened in the window, a stack shows its first plane with sliders under
// it; a slider shows another plane, drawn from that plane's pixels, and
// the status line names it and the voxel under the pointer. Another image
// takes the sliders' room back.
TEST_F(StackWindowTest, SlidersChooseThePlaneShown) {
  const std::string path = tempPath("shown.tif");
  ASSERT_TRUE(runWriter("imagej uint8 TZCYX " + path));
  ASSERT_TRUE(window->openImage(path.c_str()));
  unlink(path.c_str());
  planeSliders* planes = window->planes;
  imageView* view = window->view;
  EXPECT_TRUE(planes->visible());
  EXPECT_TRUE(planes->frame->visible());
  EXPECT_EQ(view->y() + view->h(), planes->y());
  EXPECT_EQ(planes->y() + planes->h(), window->status->y());
  // The plot of the channels the dialog had takes in every voxel.
  EXPECT_EQ(window->statusText, "Channels 0 and 1: 360 points.");
  window->greet();
  EXPECT_EQ(window->statusText.substr(0, 48), "6 x 4 pixels, 5 slices and 3 frames, 2 channels.");
  struct Case {
    int z, t;
    const char* named;
  } cases[] = {{1, 1, "z 1/5, t 1/3"}, {3, 2, "z 3/5, t 2/3"}, {5, 3, "z 5/5, t 3/3"}};
  std::vector<int> greys;
  for (const Case& c : cases) {
    planes->slice->value(c.z);
    planes->frame->value(c.t);
    planes->slice->do_callback();
    const int plane = (c.t - 1) * Z + c.z - 1;
    EXPECT_EQ(view->shownPlane(), plane) << c.named;
    EXPECT_EQ(window->statusText, "Showing " + std::string(c.named) + ".");
    Fl::flush();
    int ox, oy;
    view->imageOrigin(ox, oy);
    // The plane's last pixel, at the drawn image's bottom right corner.
    const double s = view->scale();
    const int ex = ox + (int)(X * s) - 1, ey = oy + (int)(Y * s) - 1;
    const int pixel = view->pixelAt(ex, ey);
    EXPECT_EQ(pixel, (plane * Y + Y - 1) * X + X - 1) << c.named;
    window->make_current();
    uchar* shown = fl_read_image(0, ex, ey, 1, 1);
    EXPECT_EQ(memcmp(shown, io.picture.base.data() + (size_t)pixel * 3, 3), 0) << c.named;
    greys.push_back(shown[0]);
    delete[] shown;
    window->showPixel(pixel);
    const auto value = [&](int channel) {
      return std::to_string((int)written(channel, c.z - 1, c.t - 1, Y - 1, X - 1, false));
    };
    EXPECT_EQ(std::string(window->status->label()),
              "x 5, y 3, " + std::string(c.named) + ": " + value(0) + ", " + value(1));
  }
  EXPECT_NE(greys[0], greys[1]);
  EXPECT_NE(greys[1], greys[2]);
  // A larger window (read back no more) gives the image the room, the row keeping its height.
  window->size(window->w() + 40, window->h() + 30);
  EXPECT_EQ(view->y() + view->h(), planes->y());
  EXPECT_EQ(planes->h(), planeSliders::rowHeight);
  EXPECT_EQ(planes->y() + planes->h(), window->status->y());
  EXPECT_EQ(planes->w(), window->w());

  const std::string flat = tempPath("flat.tif");
  writeDescribed(flat, 1, "a single page");
  ASSERT_TRUE(window->openImage(flat.c_str()));
  unlink(flat.c_str());
  EXPECT_FALSE(planes->visible());
  EXPECT_EQ(view->y() + view->h(), window->status->y());
  window->size(window->w() - 40, window->h() - 30);
  EXPECT_EQ(view->y() + view->h(), window->status->y());
  EXPECT_EQ(view->shownPlane(), 0);
}

// A stroke's marks are drawn where their plane shows, and only there: a
// stroke in another plane leaves the screen as it was, and that plane shows
// its marks once chosen, each pixel as the whole picture composes it.
TEST_F(StackWindowTest, MarksShowInTheirOwnPlane) {
  const std::string path = tempPath("marked.tif");
  ASSERT_TRUE(runWriter("imagej uint16 TZCYX " + path));
  ASSERT_TRUE(window->openImage(path.c_str()));
  unlink(path.c_str());
  imageView* view = window->view;
  // The first pixel of the plane shown, on the screen and as composed.
  auto cornerShown = [&](std::vector<unsigned char>& rgb) {
    Fl::flush();
    int ox, oy;
    view->imageOrigin(ox, oy);
    window->make_current();
    uchar* shown = fl_read_image(0, ox, oy, 1, 1);
    rgb.assign(shown, shown + 3);
    delete[] shown;
    const std::vector<unsigned char> display = composedDisplay(io, prefs.transparency);
    const size_t pixel = (size_t)view->shownPlane() * Y * X;
    return memcmp(rgb.data(), display.data() + pixel * 3, 3) == 0;
  };
  auto strokeAt = [&](int plane) {
    io.setPixelInOverlay(plane * Y * X, FL_RED);
    io.marks.endStroke();
    window->redisplay(false);
  };
  std::vector<unsigned char> before, after, marked;
  window->choosePlane(7);
  ASSERT_TRUE(cornerShown(before));
  strokeAt(12);
  EXPECT_TRUE(cornerShown(after));
  EXPECT_EQ(after, before);
  strokeAt(7);
  EXPECT_TRUE(cornerShown(marked));
  EXPECT_NE(marked, before);
  window->choosePlane(12);
  EXPECT_TRUE(cornerShown(marked));
  window->choosePlane(0);
  EXPECT_TRUE(cornerShown(after));
}
